/*
 * Splits the catalogue's comma texts into the two lists and finds a display text by exact match,
 * the first of equal entries winning.
 */
#include "model/ValueList.h"

#include <algorithm>

namespace zephrion {

void TValueList::SetLists(const std::string& items) { Items = SplitCommaText(items); }

void TValueList::SetLists(const std::string& items, const std::string& values) {
  Items = SplitCommaText(items);
  Values = SplitCommaText(values);
}

std::string TValueList::ValueOf(const std::string& displayText) const {
  if (!Items) return {};
  const auto found = std::find(Items->begin(), Items->end(), displayText);
  if (found == Items->end()) return {};
  const auto index = static_cast<size_t>(found - Items->begin());
  // With three items and two values, the third item falls through and gives its own text.
  if (Values && index < Values->size()) return (*Values)[index];
  return displayText;
}

}  // namespace zephrion
