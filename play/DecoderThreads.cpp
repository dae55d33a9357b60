// The automatic codec thread count of the player's video decoder.
#include "play/DecoderThreads.h"

#include <algorithm>
#include <cmath>

namespace zephrion {
namespace {

// Pixels a second one frame thread is given: a small share of what one core decodes of H.264, so that a
// busy machine keeps up too.
constexpr double kPixelsPerThread = 12e6;

}  // namespace

int AutomaticDecoderThreads(int width, int height, double framesPerSecond, unsigned hardwareThreads) {
  const double rate = framesPerSecond > 0 ? framesPerSecond : 25.0;
  const double pixels = static_cast<double>(std::max(width, 0)) * std::max(height, 0) * rate;
  const int wanted = static_cast<int>(std::ceil(pixels / kPixelsPerThread));
  return std::clamp(wanted, 1, std::max(1, static_cast<int>(hardwareThreads)));
}

}  // namespace zephrion
