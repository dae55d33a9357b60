// The crop frame of the effects editor: a frame with eight handles inside the edit area, moved or resized
// with the mouse through a dotted rubber band. What it cuts from the picture is the picture geometry's
// (CropPercentsOf and CropFrameRect of media/PictureGeometry.h).
#pragma once

#include <QRect>
#include <QString>
#include <QWidget>

namespace zephrion {

// The first four characters of the number's decimal text ("3.84" for 3.846..., "25" for 25).
QString PercentText(double value);

class TCropRubberBand;

class TCropFrame : public QWidget {
  Q_OBJECT
 public:
  // Area: the edit area the frame lives in (its parent); the frame starts as the whole area.
  explicit TCropFrame(QWidget* area);

  // The frame back to the whole picture (where it is shown in the area).
  void Reset(const QRect& picture);
  QWidget* RubberBand() const;

  // Resize cursor of the handle under Point (frame coordinates), else the move cursor.
  Qt::CursorShape HitTest(const QPoint& point) const;

 signals:
  // The mouse was released: the frame may have moved or changed size.
  void Released();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  QSize AreaSize() const { return parentWidget()->size(); }
  QRect Inner() const { return rect().adjusted(2, 2, -2, -2); }

  TCropRubberBand* Band;
  bool Pressed = false;
  bool Resizing = false;
  Qt::CursorShape ResizeCursor = Qt::SizeAllCursor;
  int PressX = 0;
  int PressY = 0;
};

}  // namespace zephrion
