// The largest pictures a job makes. The libraries refuse picture buffers of more than about 2^28 bytes
// (borders included), and an encoder's own limit is lower still for most codecs; a size past these bounds
// is refused when it is set, with a text that says so, rather than failing later in an allocation.
#pragma once

#include <cstdint>
#include <string>

namespace zephrion {

inline constexpr int kMaxFrameSide = 16384;
inline constexpr int64_t kMaxFramePixels = 250000000;

// Empty when Width x Height (both positive) is within the bounds, else the refusal naming the size.
std::string FrameSizeRefusal(int width, int height);

}  // namespace zephrion
