// Text helpers of the option handling: case, line breaks and strict number conversion (trimming comes
// with the shared text parsing).
#pragma once

#include <cstdint>
#include <string>

#include "media/TextParsing.h"

namespace zephrion {

std::string LowerCase(std::string text);
bool SameTextNoCase(const std::string& left, const std::string& right);
bool StartsWith(const std::string& text, const std::string& prefix);

// Every CR LF and lone CR becomes a single line feed, and so does each literal "<CRLF>" when asked.
std::string NormaliseLineBreaks(const std::string& text, bool crlfToken = true);

// Decimal numbers of an option's value (surrounding blanks allowed); anything else raises
// FFmpegException "Invalid integer value \"%s\" for option \"%s\"" or "Invalid number \"%s\" for option \"%s\"".
int ToInt(const std::string& option, const std::string& value);
int64_t ToInt64(const std::string& option, const std::string& value);
double ToFloat(const std::string& option, const std::string& value);

}  // namespace zephrion
