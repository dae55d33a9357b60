/*
 * Paints a category's picture in code: a coloured rounded tile first, then a white sign chosen by
 * the same index. Coordinates are logical pixels, which the pixmap's device pixel ratio scales, so
 * the same drawing code stays sharp on scaled screens. An index outside the range gives a null
 * pixmap.
 */
#include "ui/CategoryPictures.h"

#include <QPainter>
#include <QPainterPath>

namespace zephrion {
namespace {

// Drawn on a 24x24 grid: a rounded tile in the category's colour and a white sign.
void DrawSign(QPainter& p, int index) {
  const QColor white(Qt::white);
  // The round cap matters for the single points below: each becomes a dot 1.6 wide.
  p.setPen(QPen(white, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.setBrush(Qt::NoBrush);
  switch (index) {
    case 0: {  // common formats: a film strip
      p.drawRect(QRectF(6, 6, 12, 12));
      p.setBrush(white);
      // Three rows of holes, one at each side of the strip.
      for (double y : {7.5, 11.0, 14.5}) {
        p.drawRect(QRectF(7, y, 1.2, 1.5));
        p.drawRect(QRectF(15.8, y, 1.2, 1.5));
      }
      break;
    }
    case 1: {  // high definition: "HD"
      QFont font(QStringLiteral("DejaVu Sans"));
      // A pixel size follows the grid, 10 of its 24 units, where a point size would vary with the
      // screen's resolution.
      font.setPixelSize(10);
      font.setBold(true);
      p.setFont(font);
      p.drawText(QRectF(0, 0, 24, 24), Qt::AlignCenter, QStringLiteral("HD"));
      break;
    }
    case 2:  // discs
      p.drawEllipse(QPointF(12, 12), 6.5, 6.5);
      p.drawEllipse(QPointF(12, 12), 1.8, 1.8);
      break;
    case 3:  // phones with one button
    case 4: {
      p.drawRoundedRect(QRectF(8, 4.5, 8, 15), 1.5, 1.5);
      // The two phones differ only here: 3 has a dot for its button, 4 a short bar.
      if (index == 3)
        p.drawPoint(QPointF(12, 17.3));
      else
        p.drawLine(QPointF(10.5, 17.3), QPointF(13.5, 17.3));
      break;
    }
    case 5: {  // consoles: a game pad
      p.drawRoundedRect(QRectF(4.5, 8, 15, 8.5), 4, 4);
      p.drawLine(QPointF(8, 12.2), QPointF(10.6, 12.2));
      p.drawLine(QPointF(9.3, 10.9), QPointF(9.3, 13.5));
      p.drawPoint(QPointF(15.5, 11.3));
      p.drawPoint(QPointF(15.5, 13.3));
      break;
    }
    case 6:  // television
      p.drawRect(QRectF(4.5, 6, 15, 10));
      p.drawLine(QPointF(9, 19), QPointF(15, 19));
      break;
    case 7:  // handheld players: a screen above a wheel
      p.drawRoundedRect(QRectF(7.5, 4.5, 9, 15), 2, 2);
      p.drawRect(QRectF(9.5, 6.5, 5, 4.5));
      p.drawEllipse(QPointF(12, 15.5), 1.8, 1.8);
      break;
    case 8:  // web: a globe
      p.drawEllipse(QPointF(12, 12), 7, 7);
      p.drawEllipse(QPointF(12, 12), 3, 7);
      p.drawLine(QPointF(5, 12), QPointF(19, 12));
      break;
    default: {  // audio: a note
      // The brush is on for the two note heads only; the stems and the beam are lines.
      p.setBrush(white);
      p.drawEllipse(QPointF(9.5, 16.5), 2.4, 1.9);
      p.drawEllipse(QPointF(16, 15), 2.4, 1.9);
      p.setBrush(Qt::NoBrush);
      p.drawLine(QPointF(11.7, 16.3), QPointF(11.7, 6.5));
      p.drawLine(QPointF(18.2, 14.8), QPointF(18.2, 5));
      p.drawLine(QPointF(11.7, 6.5), QPointF(18.2, 5));
      break;
    }
  }
}

}  // namespace

QPixmap CategoryPicture(int index, qreal devicePixelRatio) {
  if (index < 0 || index >= kCategoryPictureCount) return {};
  // The order has to match the cases in DrawSign, since one index picks both the tile's colour and
  // the sign.
  static const QColor kTiles[kCategoryPictureCount] = {
      QColor(0x2B, 0x6B, 0xB0), QColor(0xC0, 0x39, 0x2B), QColor(0x7D, 0x5B, 0xA6), QColor(0x55, 0x5F, 0x6B),
      QColor(0x3D, 0x9B, 0x48), QColor(0x2C, 0x3E, 0x50), QColor(0xD3, 0x7A, 0x1F), QColor(0x16, 0x8A, 0x8F),
      QColor(0x1F, 0x8F, 0xD8), QColor(0xB0, 0x3A, 0x84)};
  // Sized in device pixels: a side of 24 at a ratio of 2 makes 48.
  QPixmap picture(QSize(kCategoryPictureSize, kCategoryPictureSize) * devicePixelRatio);
  // Set before the painter opens, so that it draws in logical coordinates.
  picture.setDevicePixelRatio(devicePixelRatio);
  // A new pixmap's content is undefined; the corners outside the tile must be clear.
  picture.fill(Qt::transparent);
  QPainter painter(&picture);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(kTiles[index]);
  // From 1 to 23, which leaves a margin of one unit on the grid.
  painter.drawRoundedRect(QRectF(1, 1, 22, 22), 5, 5);
  DrawSign(painter, index);
  return picture;
}

}  // namespace zephrion
