// The main window on a real X server: a picture of it with rows in every state, written into the build
// folder (screenshots/main-window-states.png) for a reviewer to look at; rows that fit a narrow window.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>

#include "tests/ui/PanelsSupport.h"
#include "tests/ui/WindowSupport.h"
#include "ui/Skin.h"
#include "ui/VideoItemFrame.h"

namespace zephrion::test {
namespace {

TEST(MainWindowX11Test, RowsInEveryStateAreDrawnWithoutClippingTheirTexts) {
  ASSERT_TRUE(ActivateSkin(*qApp, ZEPHRION_SOURCE_DIR "/Skin", "Snow Leopard"));
  TWindowFixture fixture;
  QStringList files;
  for (int i = 0; i < 8; ++i) files << Clip("look_" + std::to_string(i) + ".avi");
  fixture.Add(files);
  TMainForm& window = fixture.Window();
  window.resize(1280, 760);
  const QList<TVideoItemFrame*>& rows = fixture.List().Items();
  ASSERT_EQ(rows.size(), 8);
  window.Action("actSelectAll")->trigger();
  window.Adapter().SetCurrentProfile(ProfileById(window.Adapter(), "mp4_h264"));
  fixture.Click(rows[1]);
  // Row 0 stays "not converted"; the others show each state the rows know.
  rows[1]->ShowState(TRowState::Waiting);
  rows[2]->ShowState(TRowState::Converting, 42, 87, 75);
  rows[3]->ShowState(TRowState::Converting, 64, 90, 20);
  rows[3]->ShowState(TRowState::Paused);
  rows[4]->ShowState(TRowState::Stopping);
  rows[5]->ShowState(TRowState::Stopped);
  rows[6]->ShowState(TRowState::Finished);
  rows[7]->ShowState(TRowState::Converting, 5, 30, 3600);
  QApplication::processEvents();
  ASSERT_TRUE(WaitUntil([&window] { return window.isVisible(); }));
  SaveScreenshot(window, "main-window-states");

  // Nothing of a row's state text or progress line is cut off, and the whole row is inside the list, at
  // the window's size and in a window as narrow as a 1600-pixel screen at 150 % gives.
  const QWidget* viewport =
      fixture.List().findChild<QWidget*>("sbxItems")->findChild<QWidget*>("qt_scrollarea_viewport");
  ASSERT_NE(viewport, nullptr);
  for (const int windowWidth : {1280, 1067}) {
    SCOPED_TRACE(windowWidth);
    window.resize(windowWidth, 667);
    QApplication::processEvents();
    for (TVideoItemFrame* row : rows) {
      fixture.List().ScrollToItem(row);
      ASSERT_TRUE(row->PartsBuilt()) << row->objectName().toStdString();
      QApplication::processEvents();
      EXPECT_LE(row->mapTo(viewport, QPoint(row->width(), 0)).x(), viewport->width());
      for (const char* part : {"lblState", "pbProgress"}) {
        const QWidget* widget = row->findChild<QWidget*>(part);
        if (widget == nullptr && std::string(part) == "pbProgress") continue;  // a row that never converted has none
        ASSERT_NE(widget, nullptr) << part;
        EXPECT_GE(widget->width(), widget->sizeHint().width()) << part;
        EXPECT_LE(widget->mapTo(row, QPoint(widget->width(), 0)).x(), row->width()) << part;
      }
    }
  }
  EXPECT_NE(rows[2]->findChild<QWidget*>("pbProgress"), nullptr);
  EXPECT_TRUE(rows[2]->ProgressVisible());
  EXPECT_EQ(rows[2]->Percent(), 42);
  EXPECT_FALSE(rows[6]->ProgressVisible());
  qApp->setStyleSheet({});
}

}  // namespace
}  // namespace zephrion::test
