// What the picker and panel tests share: the shipped catalogue in a data adapter, items probed from
// generated clips, and choosing an entry of a drop-down list as a user does.
#pragma once

#include <QComboBox>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <cstdint>
#include <memory>
#include <string>

#include "model/PfDataAdapter.h"
#include "tests/support/TestMedia.h"

namespace zephrion::test {

// A data adapter on the catalogue of the source tree.
std::unique_ptr<TPfDataAdapter> ShippedCatalogue();
// The profile of that unique id; fails the test when there is none.
TProfile* ProfileById(const TPfDataAdapter& adapter, const std::string& uniqueId);

struct TProbedItem {
  TMediaInfo Item;
  int64_t Duration = -1;  // microseconds
};
// An item filled from probing the clip, as the file list fills it.
TProbedItem ProbedItem(TTestClip clip);

// Picks the entry with that text as a user does in the open list (the box must be enabled).
void Choose(QComboBox& box, const QString& text);
QStringList Entries(const QComboBox& box);
QString Text(const std::string& utf8);
QStringList Texts(const TOptionalList& list);

// The child of that object name; fails the test when there is none.
template <typename T>
T& Child(const QWidget& parent, const char* name) {
  T* child = parent.findChild<T*>(QString::fromLatin1(name));
  if (child == nullptr) throw std::runtime_error(std::string("no child named ") + name);
  return *child;
}

// Writes the widget's picture to screenshots/NAME.png below the current folder (the build folder).
void SaveScreenshot(QWidget& widget, const QString& name);

}  // namespace zephrion::test
