/*
 * Brings option text into forms the option handling can compare and use: lower-cased text, text
 * with one kind of line break, and numbers. The three number functions pass through one template
 * that trims the value and parses it, and differ in the result type and in the message they raise
 * with the value and the option's name.
 */
#include "engine/OptionText.h"

#include <algorithm>
#include <cctype>
#include <climits>

#include "engine/FFmpegException.h"

namespace zephrion {
namespace {

// Leaves result as it was when the text is not a number; the callers turn false into their own
// error.
template <typename T>
bool ParseWhole(const std::string& value, T& result) {
  const std::optional<T> number = ParseNumber<T>(TrimText(value), {.PlusSign = true});
  if (number) result = *number;
  return number.has_value();
}

}  // namespace

std::string LowerCase(std::string text) {
  // The unsigned char parameter matters: std::tolower is undefined for negative values, which a
  // plain char can hold for non-ASCII bytes.
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

bool SameTextNoCase(const std::string& left, const std::string& right) { return LowerCase(left) == LowerCase(right); }

bool StartsWith(const std::string& text, const std::string& prefix) {
  // A text shorter than the prefix compares unequal, and an empty prefix matches every text.
  return text.compare(0, prefix.size(), prefix) == 0;
}

std::string NormaliseLineBreaks(const std::string& text, bool crlfToken) {
  std::string result;
  result.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r') {
      result += '\n';
      // Skips the line feed of a CR LF pair, so the pair gives one break and not two.
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else if (crlfToken && text.compare(i, 6, "<CRLF>") == 0) {
      result += '\n';
      // The loop's own increment steps over the sixth character of the token.
      i += 5;
    } else {
      result += text[i];
    }
  }
  return result;
}

int ToInt(const std::string& option, const std::string& value) {
  int result = 0;
  if (!ParseWhole(value, result))
    RaiseFmt("Invalid integer value \"%s\" for option \"%s\"", value.c_str(), option.c_str());
  return result;
}

int64_t ToInt64(const std::string& option, const std::string& value) {
  int64_t result = 0;
  if (!ParseWhole(value, result))
    RaiseFmt("Invalid integer value \"%s\" for option \"%s\"", value.c_str(), option.c_str());
  return result;
}

double ToFloat(const std::string& option, const std::string& value) {
  double result = 0;
  if (!ParseWhole(value, result)) RaiseFmt("Invalid number \"%s\" for option \"%s\"", value.c_str(), option.c_str());
  return result;
}

}  // namespace zephrion
