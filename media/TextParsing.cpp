#include "media/TextParsing.h"

namespace zephrion {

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

}  // namespace zephrion
