#include "model/PictureFit.h"

#include <algorithm>
#include <cmath>

namespace zephrion {
namespace {

// The nearest even number (at least 2).
int EvenNear(double value) { return std::max(2, static_cast<int>(std::lround(value / 2)) * 2); }

// Half of a cut, even on both sides.
void SplitEven(int total, int& first, int& second) {
  first = total / 4 * 2;
  second = first;
}

}  // namespace

TZoom ZoomOf(const std::string& value) {
  if (value == "letterbox") return TZoom::Letterbox;
  if (value == "crop") return TZoom::Crop;
  return TZoom::Stretch;
}

int EvenDown(int value) { return std::max(2, value / 2 * 2); }

TPictureFit FitPicture(TZoom zoom, int sourceWidth, int sourceHeight, double sourcePixelAspect, int frameWidth,
                       int frameHeight, double frameDisplayAspect) {
  TPictureFit fit;
  fit.Width = frameWidth;
  fit.Height = frameHeight;
  if (zoom == TZoom::Stretch || sourceWidth <= 0 || sourceHeight <= 0 || frameWidth <= 0 || frameHeight <= 0)
    return fit;
  const double sourceAspect = sourceWidth * (sourcePixelAspect > 0 ? sourcePixelAspect : 1.0) / sourceHeight;
  const double frameAspect =
      frameDisplayAspect > 0 ? frameDisplayAspect : static_cast<double>(frameWidth) / frameHeight;
  const bool wider = sourceAspect > frameAspect;

  if (zoom == TZoom::Letterbox) {
    // Pictures of 4:2:0 codecs are padded in whole chroma samples: an odd frame is only scaled.
    if (frameWidth % 2 != 0 || frameHeight % 2 != 0) return fit;
    if (wider)
      fit.Height = std::min(frameHeight, EvenNear(frameHeight * frameAspect / sourceAspect));
    else
      fit.Width = std::min(frameWidth, EvenNear(frameWidth * sourceAspect / frameAspect));
    fit.Padded = fit.Width != frameWidth || fit.Height != frameHeight;
    fit.PadLeft = (frameWidth - fit.Width) / 4 * 2;
    fit.PadTop = (frameHeight - fit.Height) / 4 * 2;
    return fit;
  }

  // Crop: the part of the source with the frame's shape stays.
  if (wider) {
    const int kept = EvenNear(sourceWidth * frameAspect / sourceAspect);
    SplitEven(std::max(0, sourceWidth - kept), fit.CropLeft, fit.CropRight);
  } else {
    const int kept = EvenNear(sourceHeight * sourceAspect / frameAspect);
    SplitEven(std::max(0, sourceHeight - kept), fit.CropTop, fit.CropBottom);
  }
  return fit;
}

}  // namespace zephrion
