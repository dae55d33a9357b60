// Glue between the media layer's Bitmap and Qt's QImage.
#pragma once

#include <QImage>

#include "media/Bitmap.h"

namespace zephrion {

// A deep copy of the bitmap's pixels as a QImage (null for an empty bitmap). 8-bit pictures (3-3-2
// bits) become 32-bit ones; every other depth keeps its layout.
QImage BitmapToImage(const Bitmap& bitmap);

// The image as a 24-bit bitmap (B, G, R bytes).
Bitmap ImageToBitmap(const QImage& image);

}  // namespace zephrion
