/*
 * Keeps the quality ranges in one table, which both the lookup and the refusal text use, and
 * converts the rate control to and from its text.
 */
#include "model/RateControl.h"

namespace zephrion {
namespace {

struct TCodecScale {
  const char* Codec;
  TQualityScale Scale;
};

// Each scale gives lowest, highest, typical and quantiser: libx265 runs from 0 to 51 with 28
// offered first.
constexpr TCodecScale kScales[] = {
    {"libx264", {0, 51, 23, false}}, {"libx265", {0, 51, 28, false}}, {"libvpx-vp9", {0, 63, 31, false}},
    {"mpeg4", {1, 31, 4, true}},     {"libxvid", {1, 31, 4, true}},
};

}  // namespace

std::optional<TQualityScale> QualityScaleOf(const std::string& codec) {
  for (const TCodecScale& entry : kScales)
    if (codec == entry.Codec) return entry.Scale;
  return std::nullopt;
}

std::string QualityRefusal(const std::string& codec, int value) {
  const std::optional<TQualityScale> scale = QualityScaleOf(codec);
  if (!scale)
    return "the video codec " + (codec.empty() ? std::string("(none)") : codec) + " has no constant quality mode";
  // Both ends are allowed: mpeg4 takes 1 and 31 but refuses 0.
  if (value < scale->Lowest || value > scale->Highest)
    return "the quality of " + codec + " lies between " + std::to_string(scale->Lowest) + " and " +
           std::to_string(scale->Highest);
  return {};
}

const char* RateControlText(TRateControl control) { return control == TRateControl::Quality ? "quality" : "bitrate"; }

// Reverses RateControlText by exact match; an empty text gives nothing.
std::optional<TRateControl> RateControlOfText(const std::string& text) {
  if (text == "bitrate") return TRateControl::Bitrate;
  if (text == "quality") return TRateControl::Quality;
  return std::nullopt;
}

}  // namespace zephrion
