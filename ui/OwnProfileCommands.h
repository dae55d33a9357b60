// Saving the current item's settings as an own profile, and renaming and deleting own profiles, with the
// questions the window asks first (a name, a confirmation). Nothing waits: each question is a window-modal
// box whose answer does the work. What happened goes to the operation log; a failure also to a box.
#pragma once

#include <QObject>
#include <string>

#include "model/PfDataAdapter.h"

class QWidget;

namespace zephrion {

class TOwnProfileCommands : public QObject {
  Q_OBJECT

 public:
  // Window: the parent of the questions. The adapter must outlive the object.
  TOwnProfileCommands(TPfDataAdapter& adapter, QWidget* window);

  // Asks a name and saves the current item's settings under a new id; nothing without an item with a
  // profile.
  void SaveCurrentItem();
  void Rename(const std::string& id);
  void Delete(const std::string& id);

 signals:
  // The own profiles changed (the picker lists them afresh).
  void Changed();

 private:
  void Fail(const QString& what, const std::string& error);

  TPfDataAdapter& Adapter;
  QWidget* Window;
};

}  // namespace zephrion
