// The panel a player draws into: a native X11 window that Qt leaves alone while a player is bound to it
// (no paint engine, no painting over it); unbound it shows black with its caption. Mouse and keyboard
// stay with Qt.
#pragma once

#include <QPaintEngine>
#include <QString>
#include <QWidget>
#include <cstdint>

namespace zephrion {

class TVideoPanel : public QWidget {
  Q_OBJECT
 public:
  explicit TVideoPanel(QWidget* parent);

  // The native window id the player binds to.
  uint64_t NativeWindow();
  // While bound, the player owns the pixels; unbound, the panel paints black and its caption.
  void SetBound(bool bound);
  void SetCaption(const QString& caption);
  const QString& Caption() const { return CaptionText; }
  // The panel's size in the native window's pixels.
  QSize DeviceSize() const;

  QPaintEngine* paintEngine() const override;

 signals:
  void Resized();
  void DoubleClicked();
  // Qt was asked to paint the panel while a player owns it: the window was uncovered and the player has to
  // draw its picture again.
  void Exposed();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  bool IsBound = false;
  QString CaptionText;
};

}  // namespace zephrion
