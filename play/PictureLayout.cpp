// Picture placement by aspect ratio.
#include "play/PictureLayout.h"

#include <cmath>

namespace zephrion {

TPlayerRect PlacePicture(int areaWidth, int areaHeight, float aspectSetting, AVRational sampleAspect, int pictureWidth,
                         int pictureHeight) {
  if (areaWidth <= 0 || areaHeight <= 0 || pictureWidth <= 0 || pictureHeight <= 0) return {};
  double aspect;
  if (aspectSetting < 0) {
    aspect = static_cast<double>(areaWidth) / areaHeight;
  } else if (aspectSetting > 0) {
    aspect = aspectSetting;
  } else {
    double pixel = sampleAspect.num > 0 && sampleAspect.den > 0 ? av_q2d(sampleAspect) : 1.0;
    if (pixel <= 0) pixel = 1.0;
    aspect = pixel * pictureWidth / pictureHeight;
  }
  int height = areaHeight;
  int width = static_cast<int>(std::lrint(height * aspect)) & ~1;
  if (width > areaWidth) {
    width = areaWidth;
    height = static_cast<int>(std::lrint(width / aspect)) & ~1;
  }
  return {(areaWidth - width) / 2, (areaHeight - height) / 2, width, height};
}

}  // namespace zephrion
