/*
 * Previews a watermark by drawing it in output-picture coordinates through a painter mapped onto
 * the edit area. SetMark and SetPlacement store the state and request a repaint; paintEvent and
 * TextOrigin both derive the position from it through WatermarkPosition.
 */
#include "ui/WatermarkSample.h"

#include <QPainter>
#include <cmath>

#include "ui/WatermarkText.h"

namespace zephrion {

TWatermarkSample::TWatermarkSample(QWidget* area) : QWidget(area) {
  setObjectName("lblWMInfo");
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setGeometry(QRect(QPoint(0, 0), area->size()));
}

void TWatermarkSample::SetMark(const TWarterMarkEft& mark) {
  Sample = mark;
  update();
}

void TWatermarkSample::SetPlacement(TPictureSize output, const QRectF& shown, const QRect& visible) {
  // An empty size leaves the previous placement in force, because painting and TextOrigin divide
  // by the output's width and height.
  if (output.Empty() || shown.isEmpty()) return;
  Output = output;
  Shown = shown;
  Visible = visible;
  update();
}

QPoint TWatermarkSample::TextOrigin() const {
  const TPicturePoint place = WatermarkPosition(Output, Sample.Left, Sample.Top);
  return QPoint(static_cast<int>(std::floor(Shown.x() + place.X * Shown.width() / Output.Width)),
                static_cast<int>(std::floor(Shown.y() + place.Y * Shown.height() / Output.Height)));
}

void TWatermarkSample::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::TextAntialiasing);
  // Set before the translate and scale, so Visible is read in widget coordinates, not output
  // pixels.
  painter.setClipRect(Visible);
  painter.translate(Shown.topLeft());
  painter.scale(Shown.width() / Output.Width, Shown.height() / Output.Height);
  DrawWatermark(painter, Sample, WatermarkPosition(Output, Sample.Left, Sample.Top));
}

}  // namespace zephrion
