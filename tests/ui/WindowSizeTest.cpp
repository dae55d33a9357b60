// The main window's first size on small and scaled screens, and the file list's name column.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QEnterEvent>
#include <QLabel>
#include <QPixmap>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>
#include <QTranslator>
#include <memory>
#include <vector>

#include "tests/ui/PanelsSupport.h"
#include "tests/ui/WindowSupport.h"
#include "ui/Skin.h"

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

// The window's position is its frame's: the frame, title bar included, lands inside the available area.
TEST(WindowSizeTest, TheFirstPlaceKeepsTheFrameInsideTheAvailableArea) {
  struct TCase {
    const char* What;
    QRect Available;
    QMargins Frame;
  };
  const TCase cases[] = {
      {"1600x1000 at 150 %, the whole height taken", {0, 0, 1066, 666}, {1, 16, 1, 1}},
      {"1280x720 with a panel on top", {0, 24, 1280, 696}, {4, 28, 4, 4}},
      {"a big screen: centred", {0, 0, 1920, 1050}, {4, 28, 4, 4}},
  };
  TWindowFixture fixture;
  TMainForm& window = fixture.Window();
  for (const TCase& c : cases) {
    window.FitToScreen(c.Available, c.Frame);
    const QRect frame(window.pos(), window.size().grownBy(c.Frame));
    EXPECT_TRUE(c.Available.contains(frame))
        << c.What << ": " << frame.x() << "," << frame.y() << " " << frame.width() << "x" << frame.height();
    EXPECT_LE(std::abs((frame.left() - c.Available.left()) - (c.Available.right() - frame.right())), 1) << c.What;
  }
}

// A 1280x720 screen at 100 %, and 1600x1000 at 150 % (in logical pixels), skinned as the program is, in
// Chinese and in English: file names show whole, and the quick panel beside the list is seen whole without
// scrolling sideways, filled with a profile's values.
TEST(WindowSizeTest, ATypicalFileNameShowsWholeAtTheFirstSize) {
  ASSERT_TRUE(ActivateSkin(*qApp, ZEPHRION_SOURCE_DIR "/Skin", "Snow Leopard"));
  // Every window text of the language, as the program installs them.
  std::vector<std::unique_ptr<QTranslator>> english;
  const QDir translations(QApplication::applicationDirPath() + "/translations");
  for (const QString& file : translations.entryList({"*_en.qm"}, QDir::Files)) {
    english.push_back(std::make_unique<QTranslator>());
    ASSERT_TRUE(english.back()->load(translations.filePath(file))) << file.toStdString();
  }
  ASSERT_GE(english.size(), 3u);
  const std::pair<QSize, QMargins> screens[] = {{{1280, 720}, {4, 28, 4, 4}}, {{1066, 666}, {1, 16, 1, 1}}};
  for (const bool inEnglish : {false, true}) {
    if (inEnglish)
      for (const auto& translator : english) QApplication::installTranslator(translator.get());
    for (const auto& [available, frame] : screens) {
      SCOPED_TRACE(std::to_string(available.width()) + (inEnglish ? " English" : " Chinese"));
      TWindowFixture fixture;
      TMainForm& window = fixture.Window();
      window.show();
      // The first show fits the window to the (small) offscreen screen a moment later; the size under test
      // comes after that.
      QTest::qWait(300);
      window.resize(TMainForm::FirstSize(available, frame));
      fixture.Add({Clip("cityCC0.avi"), Clip("cityCC0_long.avi")});
      ASSERT_EQ(fixture.List().Items().size(), 2);
      for (TVideoItemFrame* row : fixture.List().Items()) {
        ASSERT_TRUE(WaitUntil([row] { return row->PartsBuilt(); }));
        const auto* name = row->findChild<QLabel*>("lblFileName");
        ASSERT_NE(name, nullptr);
        // The columns settle once the window has shared its width out.
        const QString whole = QString::fromStdString(row->Info().FileName);
        EXPECT_TRUE(WaitUntil([&] { return name->text() == whole; }, std::chrono::seconds(3)))
            << name->text().toStdString() << " in " << name->width();
        EXPECT_EQ(name->toolTip(), name->text());
        // The profile column still shows its words on one line.
        const auto* profile = row->findChild<QLabel*>("lblProfile");
        ASSERT_NE(profile, nullptr);
        EXPECT_GE(profile->width(), profile->fontMetrics().horizontalAdvance(profile->text()))
            << profile->text().toStdString() << " in " << profile->width();
      }
      fixture.Click(fixture.List().Items().front());
      PickProfile(window, "hd", 0);
      QApplication::processEvents();
      const auto* scroll = window.findChild<QScrollArea*>("QuickParamsScroll");
      ASSERT_NE(scroll, nullptr);
      const QWidget* quick = scroll->widget();
      EXPECT_FALSE(scroll->horizontalScrollBar()->isVisible()) << "the quick panel scrolls sideways";
      EXPECT_LE(quick->width(), scroll->viewport()->width());
      EXPECT_GE(quick->width(), quick->minimumSizeHint().width());
      for (const auto* box : quick->findChildren<QComboBox*>())
        EXPECT_LE(box->mapTo(quick, QPoint(box->width(), 0)).x(), scroll->viewport()->width())
            << box->objectName().toStdString() << " is cut off";
      SaveScreenshot(window, QStringLiteral("first_size_%1_%2").arg(available.width()).arg(inEnglish ? "en" : "zh"));
    }
  }
  for (const auto& translator : english) QApplication::removeTranslator(translator.get());
  qApp->setStyleSheet({});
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
