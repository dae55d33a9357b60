/*
 * Checks a picture size against a limit per side and a limit on the area.
 */
#include "engine/FrameSizeLimit.h"

#include "media/FormatText.h"

namespace zephrion {

std::string FrameSizeRefusal(int width, int height) {
  // 16384x16384 passes both side checks but has 268435456 pixels and is refused; the product is
  // 64-bit.
  if (width <= kMaxFrameSide && height <= kMaxFrameSide && int64_t{width} * height <= kMaxFramePixels) return {};
  return FormatText("Frame size %dx%d is too large: at most %d pixels per side and %lld pixels in all", width, height,
                    kMaxFrameSide, static_cast<long long>(kMaxFramePixels));
}

}  // namespace zephrion
