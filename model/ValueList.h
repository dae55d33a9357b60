// One choice list of a codec choice: display texts (Items) and the values they stand for (Values, matched by
// index), the value in effect (Current) and the codec file's own value (Default). Every text stays as the
// catalogue writes it ("640x480", "768K", "ignore_me", "default"); only the job builder interprets them.
#pragma once

#include <string>

#include "model/CommaText.h"

namespace zephrion {

struct TValueList {
  TOptionalList Items;   // absent when the catalogue gives no list
  TOptionalList Values;  // absent for lists of display texts only: each text is its own value
  std::string Current;
  std::string Default;  // empty when an override set Current

  // The lists from their comma texts: display texts only, or display texts and values.
  void SetLists(const std::string& items);
  void SetLists(const std::string& items, const std::string& values);

  // The value that belongs to a display text: the entry of Values at the index the text has in Items;
  // where the list has no values (or fewer), the text itself. Empty when the text is not listed.
  std::string ValueOf(const std::string& displayText) const;
};

}  // namespace zephrion
