#include "model/CommaText.h"

#include <algorithm>
#include <string_view>

namespace zephrion {
namespace {

constexpr char kDelimiter = ',';
constexpr char kQuote = '"';

bool IsBlank(char c) { return static_cast<unsigned char>(c) <= ' '; }

// Reads a quoted item starting at the opening quote; a doubled quote inside stands for one quote.
// An item without its closing quote runs to the end of the text.
std::string ReadQuoted(std::string_view text, size_t& at) {
  std::string item;
  ++at;
  while (at < text.size()) {
    if (text[at] == kQuote) {
      if (at + 1 < text.size() && text[at + 1] == kQuote) {
        item += kQuote;
        at += 2;
        continue;
      }
      ++at;
      break;
    }
    item += text[at++];
  }
  return item;
}

}  // namespace

TStringList SplitCommaText(const std::string& fullText) {
  const std::string_view text(fullText.c_str());  // like every C text, the list ends at a NUL
  TStringList items;
  size_t at = 0;
  while (at < text.size() && IsBlank(text[at])) ++at;
  while (at < text.size()) {
    if (text[at] == kQuote) {
      items.push_back(ReadQuoted(text, at));
    } else {
      const size_t begin = at;
      while (at < text.size() && static_cast<unsigned char>(text[at]) > ' ' && text[at] != kDelimiter) ++at;
      items.emplace_back(text.substr(begin, at - begin));
    }
    while (at < text.size() && IsBlank(text[at])) ++at;
    if (at < text.size() && text[at] == kDelimiter) {
      if (at + 1 == text.size()) items.emplace_back();  // a trailing comma ends with an empty item
      ++at;
      while (at < text.size() && IsBlank(text[at])) ++at;
    }
  }
  return items;
}

std::string JoinCommaText(const TStringList& items) {
  std::string text;
  for (const std::string& item : items) {
    if (!text.empty()) text += kDelimiter;
    const bool quoted = item.empty() || std::any_of(item.begin(), item.end(), [](char c) {
                          return IsBlank(c) || c == kDelimiter || c == kQuote;
                        });
    if (!quoted) {
      text += item;
      continue;
    }
    text += kQuote;
    for (const char c : item) {
      if (c == kQuote) text += kQuote;
      text += c;
    }
    text += kQuote;
  }
  return text;
}

}  // namespace zephrion
