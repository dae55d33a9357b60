// Lists written as one comma text: items separated by commas and by blanks, an item in double quotes
// may hold both ("a b",c is two items). Used for every list attribute of the catalogue files.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace zephrion {

using TStringList = std::vector<std::string>;
// A list the catalogue may leave out: std::nullopt (absent) is not the same as an empty list.
using TOptionalList = std::optional<TStringList>;

TStringList SplitCommaText(const std::string& text);
// The comma text SplitCommaText reads back as Items: an item with a blank, comma or quote (or an empty one)
// in double quotes, its quotes doubled.
std::string JoinCommaText(const TStringList& items);

}  // namespace zephrion
