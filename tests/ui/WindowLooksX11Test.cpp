// The main window drawn at 150 % on the X server, with a row in every state.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPixmap>

#include "tests/ui/PanelsSupport.h"
#include "tests/ui/WindowSupport.h"

namespace zephrion::test {
namespace {

// The window drawn at 150 % with a row in every state, written to the build folder (main-window-150.png)
// for people to look at; the test checks every state's words are inside the list's visible part.
TEST(WindowLooksX11, AScreenshotAt150PercentShowsRowsInEveryState) {
  TWindowFixture fixture;
  TMainForm& window = fixture.Window();
  window.resize(TMainForm::FirstSize({1066, 666}, {1, 16, 1, 1}));
  window.show();
  QStringList paths;
  for (const char* name : {"waiting.avi", "converting.avi", "paused.avi", "stopping.avi", "finished.avi", "stopped.avi",
                           "failed.avi", "untouched.avi"})
    paths << Clip(std::string("state_") + name);
  fixture.Add(paths);
  const QList<TVideoItemFrame*> rows = fixture.List().Items();
  ASSERT_EQ(rows.size(), 8);
  window.Adapter().SetCurrentProfile(nullptr);
  // The loop covers 7 of the 8 rows, so untouched.avi gets neither click nor profile and can show
  // the last expected text, 未转换. Rows 0, 2, 4 and 6 get mp4_h264, rows 1, 3 and 5 get mp3.
  for (int i = 0; i < 7; ++i) {
    fixture.Click(rows[i]);
    window.Adapter().SetCurrentProfile(ProfileById(window.Adapter(), i % 2 == 0 ? "mp4_h264" : "mp3"));
  }
  fixture.List().UnselectAllItems();
  // A row's parts must be built before its label can be measured below, so each row is scrolled to
  // and waited for in turn.
  for (TVideoItemFrame* row : rows) {
    fixture.List().ScrollToItem(row);
    ASSERT_TRUE(WaitUntil([row] { return row->PartsBuilt(); }));
  }
  fixture.List().ScrollToItem(rows.front());
  rows[0]->ShowState(TRowState::Waiting);
  rows[1]->ShowState(TRowState::Converting, 46, 120, 11);
  // Row 2 passes through Converting first, so that Paused is reached from a conversion with
  // progress.
  rows[2]->ShowState(TRowState::Converting, 61, 90, 30);
  rows[2]->ShowState(TRowState::Paused);
  rows[3]->ShowState(TRowState::Stopping);
  rows[4]->ShowState(TRowState::Finished);
  rows[5]->ShowState(TRowState::Stopped);
  rows[6]->ShowFailure("Could not open the output file: No such file or directory");
  QApplication::processEvents();

  const qreal scale = 1.5;
  // The pixmap has 1.5 times the window's pixels each way, and the ratio set on it keeps painting
  // in the window's own coordinates: 1000 units become 1500 pixels.
  QPixmap picture(window.size() * scale);
  picture.setDevicePixelRatio(scale);
  window.render(&picture);
  const QString file = QApplication::applicationDirPath() + "/../main-window-150.png";
  EXPECT_TRUE(picture.save(file)) << file.toStdString();
  const QStringList words{"等待中", "转换中...", "暂停中", "正在终止...", "转换完成", "已终止", "转换失败", "未转换"};
  for (int i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(rows[i]->StateText(), words[i]) << i;
    const auto* state = rows[i]->findChild<QLabel*>("lblState");
    ASSERT_NE(state, nullptr);
    const QWidget* viewport =
        fixture.List().findChild<QWidget*>("sbxItems")->findChild<QWidget*>("qt_scrollarea_viewport");
    ASSERT_NE(viewport, nullptr);
    // The end of the words, not of the label, is measured: a label starting at x 700 in the
    // viewport with 60 pixels of text gives 760, which may not exceed the viewport's width.
    const QPoint end = state->mapTo(viewport, QPoint(state->fontMetrics().horizontalAdvance(state->text()), 0));
    EXPECT_LE(end.x(), viewport->width()) << i << " " << state->text().toStdString();
  }
}

}  // namespace
}  // namespace zephrion::test
