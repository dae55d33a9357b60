// How a video codec choice spends its bits: a bitrate, or a constant quality for the codecs that have such
// a mode (libx264 and libx265: the constant rate factor; libvpx-vp9: constant quality with no bitrate;
// MPEG-4 Part 2: a fixed quantiser). A larger value always means a lower quality and a smaller file.
#pragma once

#include <optional>
#include <string>

namespace zephrion {

enum class TRateControl { Bitrate, Quality };

// The values a codec's quality mode takes.
struct TQualityScale {
  int Lowest = 0;
  int Highest = 0;
  int Typical = 0;         // what the panels offer first
  bool Quantiser = false;  // a fixed quantiser rather than a rate factor
};

// The scale of the codec's quality mode (encoder name), or nothing when it has none.
std::optional<TQualityScale> QualityScaleOf(const std::string& codec);

// Empty when Value is a quality the codec takes, else a text for the user.
std::string QualityRefusal(const std::string& codec, int value);

// The texts the catalogue files use for the choice.
const char* RateControlText(TRateControl control);
std::optional<TRateControl> RateControlOfText(const std::string& text);

}  // namespace zephrion
