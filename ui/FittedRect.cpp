/*
 * Divides by the larger picture-to-area ratio, so the other dimension cannot overflow and its
 * leftover is split into equal margins.
 */
#include "ui/FittedRect.h"

#include <cmath>

namespace zephrion {

QRect FittedRect(const QRect& area, const QSizeF& pictureSize) {
  const double sw = pictureSize.width();
  const double sh = pictureSize.height();
  const double dw = area.width();
  const double dh = area.height();
  // Keeps zero sizes out of the divisions below.
  if (sw * sh <= 0 || dw <= 0 || dh <= 0) return {};
  const double rx = sw / dw;
  const double ry = sh / dh;
  // std::nearbyint rounds in the default mode: to nearest, ties to even.
  if (rx >= ry) {
    // A 384x288 picture in 345x260 scales to 258.75 high: margin 0.625 rounds to 1, height becomes
    // 258.
    const int margin = static_cast<int>(std::nearbyint((dh - sh / rx) / 2));
    return QRect(area.left(), area.top() + margin, area.width(), area.height() - 2 * margin);
  }
  const int margin = static_cast<int>(std::nearbyint((dw - sw / ry) / 2));
  return QRect(area.left() + margin, area.top(), area.width() - 2 * margin, area.height());
}

}  // namespace zephrion
