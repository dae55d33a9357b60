// The effects editor's sample watermark (lblWMInfo): the text drawn as the output picture will get it,
// with the output's geometry and scale, over the edit area where that output picture is shown.
#pragma once

#include <QRectF>
#include <QString>
#include <QWidget>

#include "media/PictureGeometry.h"
#include "model/Effects.h"

namespace zephrion {

class TWatermarkSample : public QWidget {
  Q_OBJECT
 public:
  // Area: the edit area; the sample covers it and lets the mouse through to the crop frame.
  explicit TWatermarkSample(QWidget* area);

  // The watermark to show (its text, place and font).
  void SetMark(const TWarterMarkEft& mark);
  const TWarterMarkEft& Mark() const { return Sample; }
  QString Text() const { return QString::fromStdString(Sample.Text); }
  // Output: the output picture's size; Shown: where that whole picture lies in the area (it may reach past
  // the area); Visible: the part of the area the output shows (the text is cut there, as the output cuts it).
  void SetPlacement(TPictureSize output, const QRectF& shown, const QRect& visible);
  // Where the text's top-left corner is drawn in the area.
  QPoint TextOrigin() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  TWarterMarkEft Sample;
  TPictureSize Output{1, 1};
  QRectF Shown{0, 0, 1, 1};
  QRect Visible;
};

}  // namespace zephrion
