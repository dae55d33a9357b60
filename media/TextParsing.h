// Reading values out of texts: splitting, trimming, whole numbers and frame sizes.
#pragma once

#include <string>
#include <string_view>

namespace zephrion {

// The part of Text before the first Separator (all of Text when there is none). With Remove, Text keeps
// only the part after the separator (nothing when there is none).
std::string SplitAt(std::string& text, std::string_view separator, bool remove);

}  // namespace zephrion
