/*
 * Puts translated texts into the combo boxes while each entry carries its catalogue text as data,
 * so a selection can be read back in any display language. FillChoices and SelectValue work with
 * the box's signals blocked; ChosenText undoes the translation and ChosenValue maps the result
 * through the value list.
 */
#include "ui/ParamLists.h"

#include <QSignalBlocker>

#include "model/CodecChoices.h"
#include "ui/CatalogueText.h"

namespace zephrion {

void FillChoices(QComboBox& box, const TOptionalList& items) {
  const QSignalBlocker quiet(box);
  box.clear();
  if (items)
    for (const auto& text : *items) box.addItem(CatalogueText(text), QString::fromStdString(text));
  box.setCurrentIndex(-1);
}

void SelectValue(QComboBox& box, const TOptionalList& items, const TOptionalList& values, const std::string& value) {
  const QSignalBlocker quiet(box);
  int index = -1;
  if (items) {
    const TStringList& keys = values ? *values : *items;
    // Both lengths bound the search: with three items and two values the third entry cannot be
    // found. Among equal values the first wins.
    for (size_t i = 0; i < keys.size() && i < items->size(); ++i) {
      if (keys[i] != value) continue;
      index = static_cast<int>(i);
      break;
    }
  }
  box.setCurrentIndex(index < box.count() ? index : -1);
}

void SelectValue(QComboBox& box, const TValueList& list, const std::string& value) {
  SelectValue(box, list.Items, list.Values, value);
}

std::string ChosenValue(const QComboBox& box, const TValueList& list) {
  if (box.currentIndex() < 0) return {};
  return list.ValueOf(ChosenText(box));
}

namespace {

template <typename Choice>
Choice* OwnChoice(Choice* choice, const std::vector<std::unique_ptr<Choice>>* choices) {
  if (choice == nullptr || choices == nullptr) return nullptr;
  // Compares addresses only and never reads through the given pointer, which may belong to an
  // earlier profile.
  for (const auto& own : *choices)
    if (own.get() == choice) return choice;
  return nullptr;
}

}  // namespace

TVideoCodc* OwnVideoChoice(const TMediaInfo& item) {
  return OwnChoice(item.VideoChoice, item.Profile != nullptr ? &item.Profile->VideoChoices : nullptr);
}

TAudioCodc* OwnAudioChoice(const TMediaInfo& item) {
  return OwnChoice(item.AudioChoice, item.Profile != nullptr ? &item.Profile->AudioChoices : nullptr);
}

std::string ChosenText(const QComboBox& box) {
  // A listed entry stands for its catalogue text, whatever language shows it; a typed one for itself.
  const int index = box.currentIndex();
  // In an editable list the typed text can differ from the selected entry, whose data must then
  // not be used.
  if (index >= 0 && box.itemText(index) == box.currentText()) {
    const QVariant source = box.itemData(index);
    if (source.isValid()) return source.toString().toStdString();
  }
  return box.currentText().toStdString();
}

}  // namespace zephrion
