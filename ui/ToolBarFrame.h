// The toolbar across the top of the main window: buttons for the main window's actions (each follows its
// action's picture, hint, enabled and visible state), the add and remove buttons with their drop-down
// menus, and two lines of tips.
#pragma once

#include <QWidget>

class QAction;
class QMenu;
class QToolBar;

namespace zephrion {

struct TToolBarActions {
  QAction* AddFile;
  QAction* RemoveItem;
  QAction* Clip;
  QAction* Chain;
  QAction* Effect;
  QAction* AddClone;
  QAction* Convert;
  QAction* Pause;
  QAction* Stop;
  QMenu* AddMenu;
  QMenu* RemoveMenu;
};

class TToolBarFrame : public QWidget {
  Q_OBJECT
 public:
  TToolBarFrame(const TToolBarActions& actions, QWidget* parent = nullptr);

 private:
  QToolBar* Bar;
};

}  // namespace zephrion
