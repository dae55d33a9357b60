/*
 * Lays out the main tool bar and, to its right, two lines of text. The actions and menus are
 * supplied by the caller, so what a button does is decided there.
 */
#include "ui/ToolBarFrame.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace zephrion {

TToolBarFrame::TToolBarFrame(const TToolBarActions& actions, QWidget* parent) : QWidget(parent) {
  setObjectName("ToolBarFrame");
  // A plain QWidget subclass paints a style sheet's background only with this attribute.
  setAttribute(Qt::WA_StyledBackground);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(6, 2, 10, 2);
  Bar = new QToolBar(this);
  Bar->setObjectName("tbrMain");
  Bar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
  Bar->setIconSize(QSize(32, 32));
  Bar->setMovable(false);

  // The bar creates a button when the action is added, so the action has to go in before its
  // button can be looked up. A click on the button runs the action; the arrow beside it opens the
  // menu.
  auto withMenu = [this](QAction* action, QMenu* menu, const char* name) {
    Bar->addAction(action);
    auto* button = qobject_cast<QToolButton*>(Bar->widgetForAction(action));
    button->setObjectName(name);
    button->setMenu(menu);
    button->setPopupMode(QToolButton::MenuButtonPopup);
  };
  withMenu(actions.AddFile, actions.AddMenu, "btnAdd");
  withMenu(actions.RemoveItem, actions.RemoveMenu, "btnRemove");
  Bar->addSeparator();
  for (QAction* action : {actions.Clip, actions.Chain, actions.Effect, actions.AddClone}) Bar->addAction(action);
  Bar->addSeparator();
  for (QAction* action : {actions.Convert, actions.Pause, actions.Stop}) Bar->addAction(action);
  row->addWidget(Bar);
  // Takes up the spare width and pushes the texts to the right edge.
  row->addStretch(1);

  auto* tips = new QVBoxLayout;
  tips->setSpacing(2);
  auto* thanks = new QLabel(tr("非常感谢您使用Zephrion系列视频转换软件!"), this);
  thanks->setObjectName("lblThanks");
  auto* tip = new QLabel(tr("小提示：按住[Ctrl]或[Shift]可同时选中多个文件进行批量设置和转换"), this);
  tip->setObjectName("lblTip");
  // Together with the stretch after the labels, this centres them vertically.
  tips->addStretch(1);
  tips->addWidget(thanks);
  tips->addWidget(tip);
  tips->addStretch(1);
  row->addLayout(tips);
}

}  // namespace zephrion
