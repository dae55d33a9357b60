// The main window's first size on small and scaled screens, and the file list's name column.
#include <gtest/gtest.h>

#include <QApplication>
#include <QEnterEvent>
#include <QLabel>
#include <QPixmap>
#include <QToolButton>

#include "tests/ui/PanelsSupport.h"
#include "tests/ui/WindowSupport.h"

namespace zephrion::test {
namespace {

TEST(WindowSizeTest, TheFirstSizeFitsTheScreensAvailableAreaWithItsFrame) {
  struct TCase {
    const char* What;
    QSize Available;  // logical pixels
    QMargins Frame;
    QSize Expected;
  };
  // 1600x1000 at 150 %: 1066x666 logical, a title bar of 24 device pixels (16 logical) and 1-pixel borders.
  const TCase cases[] = {
      {"1920x1080 at 100 %", {1920, 1050}, {4, 28, 4, 4}, TMainForm::kPreferredSize},
      {"1280x720 at 100 %", {1280, 720}, {4, 28, 4, 4}, {1100, 688}},
      {"1600x1000 at 150 %", {1066, 666}, {1, 16, 1, 1}, {1064, 649}},
  };
  TWindowFixture fixture;
  const QSize minimum = fixture.Window().minimumSizeHint();
  for (const TCase& c : cases) {
    const QSize first = TMainForm::FirstSize(c.Available, c.Frame);
    EXPECT_EQ(first, c.Expected) << c.What;
    // The layout keeps working there: the window needs no more than that.
    EXPECT_LE(minimum.width(), first.width()) << c.What;
    EXPECT_LE(minimum.height(), first.height()) << c.What;
  }
}

TEST(WindowSizeTest, ATypicalFileNameShowsWholeAtTheFirstSize) {
  TWindowFixture fixture;
  TMainForm& window = fixture.Window();
  window.resize(TMainForm::FirstSize({1280, 720}, {4, 28, 4, 4}));
  window.show();
  fixture.Add({Clip("cityCC0.avi")});
  ASSERT_EQ(fixture.List().Items().size(), 1);
  TVideoItemFrame* row = fixture.List().Items().front();
  ASSERT_TRUE(WaitUntil([row] { return row->PartsBuilt(); }));
  const auto* name = row->findChild<QLabel*>("lblFileName");
  ASSERT_NE(name, nullptr);
  EXPECT_EQ(name->text(), "cityCC0.avi");
  // The profile column still shows its words on one line.
  const auto* profile = row->findChild<QLabel*>("lblProfile");
  ASSERT_NE(profile, nullptr);
  EXPECT_GE(profile->width(), profile->fontMetrics().horizontalAdvance(profile->text())) << profile->width();
}

// The pointer coming onto a row shows its buttons beside the effects button, which stays where it was.
TEST(WindowSizeTest, RowButtonsKeepTheirPlacesOnHover) {
  TWindowFixture fixture;
  fixture.Window().resize(TMainForm::FirstSize({1280, 720}, {4, 28, 4, 4}));
  fixture.Window().show();
  fixture.Add({Clip("hover_row.avi")});
  TVideoItemFrame* row = fixture.List().Items().front();
  ASSERT_TRUE(WaitUntil([row] { return row->PartsBuilt(); }));
  QApplication::processEvents();
  auto* effects = row->findChild<QToolButton*>("btnEffects");
  ASSERT_NE(effects, nullptr);
  const QPoint before = effects->mapTo(row, QPoint(0, 0));
  QEnterEvent enter(QPointF(10, 10), QPointF(10, 10), QPointF(10, 10));
  QApplication::sendEvent(row, &enter);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
  QApplication::processEvents();
  auto* down = row->findChild<QToolButton*>("btnDown");
  ASSERT_NE(down, nullptr);
  EXPECT_TRUE(down->isVisible());
  EXPECT_EQ(effects->mapTo(row, QPoint(0, 0)), before);
  EXPECT_GT(down->mapTo(row, QPoint(0, 0)).x(), before.x());
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(row, &leave);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
  QApplication::processEvents();
  EXPECT_FALSE(down->isVisible());
  EXPECT_EQ(effects->mapTo(row, QPoint(0, 0)), before);
}

}  // namespace
}  // namespace zephrion::test
