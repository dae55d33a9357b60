/*
 * Turns a watermark's settings into a font and colour and draws its text at a size independent of
 * the painter's device. PaintOutputWatermark wraps the bitmap as an image and passes it to
 * DrawWatermark, which takes its font from WatermarkFont.
 */
#include "ui/WatermarkText.h"

#include <QImage>
#include <cmath>

#include "ui/BitmapImage.h"

namespace zephrion {
namespace {

// Red is the low byte: 0x0000FF gives red, 0xFF0000 blue.
QColor ColorOf(int bgr) { return QColor(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF); }

// The resolution of the pictures the hook draws on (a QImage over the bitmap's memory).
int PictureDpi() {
  static const int dpi = QImage(1, 1, QImage::Format_BGR888).logicalDpiY();
  return dpi;
}

}  // namespace

QFont WatermarkFont(const TWarterMarkEft& mark, QColor* color) {
  // All or nothing: a name with size 0 still takes the default name, size, style and colour.
  const bool ownFont = !mark.FontName.empty() && mark.FontSize != 0;
  QFont font(QString::fromStdString(ownFont ? mark.FontName : kDefaultWatermarkFontName));
  font.setPointSize(ownFont ? mark.FontSize : kDefaultWatermarkFontSize);
  const TFontStyles style = ownFont ? mark.FontStyle : kDefaultWatermarkFontStyle;
  font.setBold(style & fsBold);
  font.setItalic(style & fsItalic);
  font.setUnderline(style & fsUnderline);
  font.setStrikeOut(style & fsStrikeOut);
  if (color != nullptr) *color = ColorOf(ownFont ? mark.FontColor : kDefaultWatermarkFontColor);
  return font;
}

void DrawWatermark(QPainter& painter, const TWarterMarkEft& mark, TPicturePoint place) {
  QColor color;
  QFont font = WatermarkFont(mark, &color);
  // Pixels replace points here, so the target's own resolution has no effect: 12 points at 96 dpi
  // give 16. Qt rejects pixel sizes below 1.
  font.setPixelSize(std::max(1, static_cast<int>(std::lround(font.pointSizeF() * PictureDpi() / 72.0))));
  painter.setFont(font);
  painter.setPen(color);
  // drawText expects the baseline, so the ascent moves it down from the top edge.
  painter.drawText(QPoint(place.X, place.Y + QFontMetrics(font).ascent()), QString::fromStdString(mark.Text));
}

void PaintOutputWatermark(Bitmap& picture, const TWarterMarkEft& mark, TPicturePoint place, int) {
  QImage image = WrapBitmap(picture);
  if (image.isNull()) return;
  QPainter painter(&image);
  DrawWatermark(painter, mark, place);
}

}  // namespace zephrion
