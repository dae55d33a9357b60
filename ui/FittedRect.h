// Where a picture goes when it is fitted into an area: it spans the whole width or the whole height,
// keeps its shape and is centred; the margins are rounded to the nearest pixel, ties to even.
#pragma once

#include <QRect>
#include <QSizeF>

namespace zephrion {

// Empty when the picture has no pixels. PictureSize is the picture's display size (its sample aspect
// applied), so a 352x288 picture with 12:11 pixels is fitted as 384x288.
QRect FittedRect(const QRect& area, const QSizeF& pictureSize);

}  // namespace zephrion
