// Picture-geometry rectangles <-> Qt rectangles.
#pragma once

#include <QRect>

#include "media/PictureGeometry.h"

namespace zephrion {

// Both conversions carry position, width and height, so QRect's inclusive right and bottom edges
// never come into play.
inline TPictureRect PictureRectOf(const QRect& rect) { return {rect.x(), rect.y(), rect.width(), rect.height()}; }
inline QRect QRectOf(const TPictureRect& rect) { return QRect(rect.X, rect.Y, rect.W, rect.H); }

}  // namespace zephrion
