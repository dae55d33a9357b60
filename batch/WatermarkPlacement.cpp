/*
 * Scales percentages to pixels: Left 25 on a picture 1279 wide gives 319.75, so X is 319.
 */
#include "batch/WatermarkPlacement.h"

namespace zephrion {

TWatermarkPlace PlaceWatermark(const TWarterMarkEft& watermark, int pictureWidth, int pictureHeight) {
  TWatermarkPlace place;
  place.X = static_cast<int>(static_cast<long double>(pictureWidth) * watermark.Left / 100);
  place.Y = static_cast<int>(static_cast<long double>(pictureHeight) * watermark.Top / 100);
  return place;
}

}  // namespace zephrion
