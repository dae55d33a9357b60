// Filling the parameter panels' drop-down lists from a codec choice's value lists and reading them back.
#pragma once

#include <QComboBox>
#include <string>

#include "model/CommaText.h"
#include "model/MediaInfo.h"
#include "model/ValueList.h"

namespace zephrion {

// The list's texts as entries (shown in the program's language), none when it is absent; no entry selected.
void FillChoices(QComboBox& box, const TOptionalList& items);
// Selects the entry whose value (the entry of Values at its index, or the text itself where the list
// has no values) is Value; no selection when none is.
void SelectValue(QComboBox& box, const TOptionalList& items, const TOptionalList& values, const std::string& value);
void SelectValue(QComboBox& box, const TValueList& list, const std::string& value);
// The value of the selected entry in List; empty when none is selected.
std::string ChosenValue(const QComboBox& box, const TValueList& list);
// The item's codec choice when it is one of its profile's: applying a profile without choices of a kind
// leaves the earlier profile's choice in the item, which the panels do not offer for editing.
TVideoCodc* OwnVideoChoice(const TMediaInfo& item);
TAudioCodc* OwnAudioChoice(const TMediaInfo& item);
// The selected entry's catalogue text (or the typed text of an editable list) as UTF-8.
std::string ChosenText(const QComboBox& box);

}  // namespace zephrion
