/*
 * Draws a picture scaled into the widget and reports left clicks. The target rectangle is worked
 * out from the widget's current size at each paint, so a resize needs no extra step.
 */
#include "ui/ThumbnailView.h"

#include <QMouseEvent>
#include <QPainter>

#include "media/PictureGeometry.h"

namespace zephrion {

TThumbnailView::TThumbnailView(QWidget* parent) : QWidget(parent) { setCursor(Qt::PointingHandCursor); }

void TThumbnailView::SetPicture(const QImage& picture, const QSizeF& displaySize) {
  Image = picture;
  // For 720x576 pixels with a display size of 1024x576, the picture is drawn at 16:9, not 5:4.
  Shape = displaySize.isEmpty() ? QSizeF(picture.size()) : displaySize;
  update();
}

QRect TThumbnailView::PictureRect() const {
  // Also keeps the division below from a height of zero.
  if (Shape.isEmpty()) return {};
  const TPictureRect fitted = FitRect({width(), height()}, Shape.width() / Shape.height());
  return QRect(fitted.X, fitted.Y, fitted.W, fitted.H);
}

void TThumbnailView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), QColor(0x20, 0x20, 0x20));
  if (Image.isNull()) return;
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.drawImage(PictureRect(), Image);
}

void TThumbnailView::mouseReleaseEvent(QMouseEvent* event) {
  // Letting go outside the widget does not count, so a press can be taken back by dragging away.
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) emit Clicked();
  QWidget::mouseReleaseEvent(event);
}

}  // namespace zephrion
