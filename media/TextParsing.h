// Reading values out of texts: splitting, trimming, whole numbers and frame sizes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "media/PictureGeometry.h"

namespace zephrion {

// The part of Text before the first Separator (all of Text when there is none). With Remove, Text keeps
// only the part after the separator (nothing when there is none).
std::string SplitAt(std::string& text, std::string_view separator, bool remove);

// Text without the blanks at both ends: space, tab, CR and LF.
std::string TrimText(std::string_view text);
// Text without the space and every control character at both ends.
std::string TrimControls(std::string_view text);

// How a number may be written besides its digits (and the "-" of a signed type, which is always allowed).
struct TNumberSyntax {
  bool LeadingBlanks = false;  // the space and control characters before it are passed over
  bool PlusSign = false;       // a "+" may stand before the digits
};
// The catalogue's and the command line's reading of a number.
inline constexpr TNumberSyntax kLenientNumber{.LeadingBlanks = true, .PlusSign = true};

// The decimal number that is all of Text (for double: with a fraction and exponent as well); std::nullopt
// for an empty text, any other character, or a value out of the type's range. Defined for int, int64_t
// and double.
template <typename T>
std::optional<T> ParseNumber(std::string_view text, TNumberSyntax syntax = {});

// "WIDTHxHEIGHT" (lower-case x) as two positive whole numbers, each read with Syntax; std::nullopt for any
// other text.
std::optional<TPictureSize> ParseFrameSize(std::string_view text, TNumberSyntax syntax = {});

}  // namespace zephrion
