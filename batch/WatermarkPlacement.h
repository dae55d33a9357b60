// Where a watermark's text goes on a picture.
#pragma once

#include "model/Effects.h"

namespace zephrion {

struct TWatermarkPlace {
  int X = 0;  // pixels from the left edge of the picture
  int Y = 0;  // pixels from the top edge
};

// The watermark's percentages of the picture it is drawn on (the output picture the hook receives, so
// that it lands inside whatever the output size is), truncated to whole pixels.
TWatermarkPlace PlaceWatermark(const TWarterMarkEft& watermark, int pictureWidth, int pictureHeight);

}  // namespace zephrion
