/*
 * Maps between a bitrate text and a quality setting by its position in the choice's list, in both
 * directions.
 */
#include "model/QualityRule.h"

#include <algorithm>

namespace zephrion {
namespace {

constexpr const char* kDefaultBitrate = "default";

}  // namespace

std::optional<TQuality> ShownQuality(const TOptionalList& bitrateItems, const std::string& itemBitrate,
                                     const std::string& choiceBitrate) {
  if (!bitrateItems || bitrateItems->empty()) return std::nullopt;
  // The marker is resolved first, so "default" with a choice bitrate in mid-list shows normal.
  const std::string& text = itemBitrate == kDefaultBitrate ? choiceBitrate : itemBitrate;
  const auto found = std::find(bitrateItems->begin(), bitrateItems->end(), text);
  // Tested before the last entry, so a one-entry list shows low.
  if (found == bitrateItems->begin()) return qlLow;
  if (found != bitrateItems->end() && found + 1 == bitrateItems->end()) return qlHigh;
  return text == choiceBitrate ? qlNormal : qlCustom;
}

std::optional<std::string> QualityBitrate(TQuality quality, const TOptionalList& bitrateItems) {
  const bool listed = bitrateItems && !bitrateItems->empty();
  switch (quality) {
    case qlHigh:
      if (listed) return bitrateItems->back();
      return std::nullopt;
    case qlLow:
      if (listed) return bitrateItems->front();
      return std::nullopt;
    case qlNormal:
      // Stores the marker, not a number, so normal works without a list and follows the choice's
      // bitrate.
      return std::string(kDefaultBitrate);
    case qlCustom:
      return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace zephrion
