// The quality settings offered over a codec choice's bitrate list (lowest first): which setting an item's
// bitrate shows, and which bitrate a chosen setting stores. Used by the quick parameter panel.
#pragma once

#include <optional>
#include <string>

#include "model/CommaText.h"

namespace zephrion {

// In the order of the quality selectors' entries.
enum TQuality { qlHigh = 0, qlNormal = 1, qlLow = 2, qlCustom = 3 };

// The first entry of the list shows low, the last high (a one-entry list shows low); any other text shows
// normal when it is the choice's own bitrate ("default" stands for it), else custom. std::nullopt when
// the choice offers no bitrate list (absent or empty).
std::optional<TQuality> ShownQuality(const TOptionalList& bitrateItems, const std::string& itemBitrate,
                                     const std::string& choiceBitrate);

// High stores the last entry, low the first, normal "default"; custom stores nothing (std::nullopt), and
// so does high or low when the list is absent or empty.
std::optional<std::string> QualityBitrate(TQuality quality, const TOptionalList& bitrateItems);

}  // namespace zephrion
