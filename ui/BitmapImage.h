// Bitmap <-> QImage glue: a QImage over a bitmap's own pixels (to paint on it in place) and deep copies
// both ways.
#pragma once

#include <QImage>

#include "media/Bitmap.h"

namespace zephrion {

// The QImage format that matches the bitmap's depth (8-bit pictures have none: Format_Invalid).
QImage::Format ImageFormatOf(const Bitmap& bitmap);
// A QImage that paints straight into the bitmap's memory; valid while the bitmap keeps its size.
QImage WrapBitmap(Bitmap& bitmap);
// An independent copy in a format every Qt painter takes (RGB32).
QImage CopyToImage(const Bitmap& bitmap);

}  // namespace zephrion
