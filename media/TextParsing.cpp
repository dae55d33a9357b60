/*
 * Cuts texts apart and turns them into numbers without throwing on malformed input. ParseNumber is
 * strict about the whole text and reports failure as an empty optional; ParseFrameSize splits at
 * the "x" and relies on that strictness for both halves.
 */
#include "media/TextParsing.h"

#include <algorithm>
#include <charconv>

namespace zephrion {

// With remove set, repeated calls walk a list: "a:b:c" gives "a" and leaves "b:c". An empty
// separator counts as not found.
std::string SplitAt(std::string& text, std::string_view separator, bool remove) {
  const size_t position = separator.empty() ? std::string::npos : text.find(separator);
  if (position == std::string::npos) {
    std::string whole = text;
    if (remove) text.clear();
    return whole;
  }
  std::string head = text.substr(0, position);
  if (remove) text.erase(0, position + separator.size());
  return head;
}

namespace {

// Taking unsigned char keeps bytes from 0x80 up, as in UTF-8 letters, from comparing as negative
// and being trimmed.
bool IsControlOrSpace(unsigned char c) { return c <= ' '; }

}  // namespace

std::string TrimText(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t\r\n");
  return std::string(text.substr(first, last - first + 1));
}

std::string TrimControls(std::string_view text) {
  const auto begin = std::find_if_not(text.begin(), text.end(), IsControlOrSpace);
  // The backward search stops at begin, so a text of nothing but blanks yields an empty range, not
  // a reversed one.
  const auto end = std::find_if_not(text.rbegin(), std::string_view::reverse_iterator(begin), IsControlOrSpace).base();
  return std::string(begin, end);
}

template <typename T>
std::optional<T> ParseNumber(std::string_view text, TNumberSyntax syntax) {
  const char* first = text.data();
  const char* last = text.data() + text.size();
  if (syntax.LeadingBlanks)
    while (first != last && IsControlOrSpace(*first)) ++first;
  // One sign at the most: "+-5" is not a number.
  if (syntax.PlusSign && first != last && *first == '+' && last - first > 1 && first[1] != '-') ++first;
  if (first == last) return std::nullopt;
  T value{};
  const auto [end, error] = std::from_chars(first, last, value);
  // from_chars stops at the first character it cannot use, so "12 " fails on the end check.
  if (error != std::errc() || end != last) return std::nullopt;
  return value;
}

// The template's body is visible only here, so each type callers use needs its instantiation.
template std::optional<int> ParseNumber<int>(std::string_view, TNumberSyntax);
template std::optional<int64_t> ParseNumber<int64_t>(std::string_view, TNumberSyntax);
template std::optional<double> ParseNumber<double>(std::string_view, TNumberSyntax);

std::optional<TPictureSize> ParseFrameSize(std::string_view text, TNumberSyntax syntax) {
  // Splits at the first "x"; in "4x3x2" the height text "3x2" is then rejected by ParseNumber.
  const size_t x = text.find('x');
  if (x == std::string_view::npos) return std::nullopt;
  const std::optional<int> width = ParseNumber<int>(text.substr(0, x), syntax);
  const std::optional<int> height = ParseNumber<int>(text.substr(x + 1), syntax);
  if (!width || !height || *width <= 0 || *height <= 0) return std::nullopt;
  return TPictureSize{*width, *height};
}

}  // namespace zephrion
