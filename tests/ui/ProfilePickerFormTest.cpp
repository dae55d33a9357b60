#include "ui/ProfilePickerForm.h"

#include <gtest/gtest.h>

// Mouse events go through the window system interface, as a real pointer's do, whatever the screen size.
#define QTEST_QPA_MOUSE_HANDLING

#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSet>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <filesystem>

#include "PanelsSupport.h"
#include "tests/support/ScratchFolder.h"

namespace zephrion::test {
namespace {

class ProfilePickerFormTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Picker = std::make_unique<TFloatConvertForm>(*Adapter);
    Categories = &Child<QListWidget>(*Picker, "lstCatalog");
    Profiles = &Child<QListWidget>(*Picker, "lstProfile");
    Prior = &Child<QPushButton>(*Picker, "btnPrior");
    Next = &Child<QPushButton>(*Picker, "btnNext");
  }
  void TearDown() override { Picker->hide(); }

  void Open() {
    Picker->PopupAt(QPoint(20, 20));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Picker.get()));
    // The pointer starts on the title, off every row: an earlier test may have left it over the very row
    // this one hovers first, and a move to where the pointer already is does not count as one.
    QTest::mouseMove(Picker.get(), QPoint(2, 2));
  }
  int CategoryRow(const std::string& name) const {
    for (int row = 0; row < Categories->count(); ++row)
      if (Categories->item(row)->data(TFloatConvertForm::kLineRole).toString().startsWith(Text(name + ","))) return row;
    ADD_FAILURE() << "no category row " << name;
    return 0;
  }
  // Moves the pointer over a row; Offset picks another point of the same row.
  static void Hover(QListWidget& list, int row, int offset = 0) {
    QTest::mouseMove(list.viewport(), list.visualItemRect(list.item(row)).center() + QPoint(offset, 0));
  }
  void HoverCategory(const std::string& name, int offset = 0) { Hover(*Categories, CategoryRow(name), offset); }
  const TProfile* RowProfile(int row) const {
    return reinterpret_cast<const TProfile*>(
        Profiles->item(row)->data(TFloatConvertForm::kProfileRole).value<quintptr>());
  }

  std::unique_ptr<TPfDataAdapter> Adapter = ShippedCatalogue();
  std::unique_ptr<TFloatConvertForm> Picker;
  QListWidget* Categories = nullptr;
  QListWidget* Profiles = nullptr;
  QPushButton* Prior = nullptr;
  QPushButton* Next = nullptr;
};

TEST_F(ProfilePickerFormTest, ShowsTheCataloguesCategoriesAndTheProfilesOfTheHoveredOne) {
  Open();
  const TStringList& lines = Adapter->CatalogList();
  ASSERT_EQ(Categories->count(), static_cast<int>(lines.size()));
  for (int row = 0; row < Categories->count(); ++row)
    EXPECT_EQ(Categories->item(row)->data(TFloatConvertForm::kLineRole).toString(), Text(lines[row]));
  EXPECT_EQ(Picker->size(), QSize(TFloatConvertForm::kClientWidth, TFloatConvertForm::kClientHeight));

  // The shipped "hd" category holds 8 profiles, "audio" 9: the scroll buttons work from 9 on.
  const struct {
    const char* Category;
    size_t Count;
    bool ScrollButtons;
  } cases[] = {{"hd", 8, false}, {"audio", 9, true}, {"general", 14, true}, {"hd", 8, false}};
  for (const auto& c : cases) {
    HoverCategory(c.Category);
    const auto* expected = Adapter->ProfilesOf(c.Category);
    ASSERT_NE(expected, nullptr);
    ASSERT_EQ(expected->size(), c.Count) << c.Category;
    ASSERT_EQ(Profiles->count(), static_cast<int>(c.Count)) << c.Category;
    for (int row = 0; row < Profiles->count(); ++row) EXPECT_EQ(RowProfile(row), (*expected)[row].get());
    EXPECT_EQ(Categories->currentRow(), CategoryRow(c.Category));
    EXPECT_EQ(Prior->isEnabled(), c.ScrollButtons) << c.Category;
    EXPECT_EQ(Next->isEnabled(), c.ScrollButtons) << c.Category;
  }
}

// The rows' picture is the program's, found next to the programs: a picker made while the current folder
// is another one (the catalogue's, as when started from the checkout) draws it.
TEST_F(ProfilePickerFormTest, TheRowsPictureIsFoundWhateverTheCurrentFolder) {
  const TScratchFolder elsewhere(TScratchFolder::TUse::AsCurrentFolder);
  Picker = std::make_unique<TFloatConvertForm>(*Adapter);
  Categories = &Child<QListWidget>(*Picker, "lstCatalog");
  Profiles = &Child<QListWidget>(*Picker, "lstProfile");
  Open();
  HoverCategory("hd");
  ASSERT_GT(Profiles->count(), 0);
  const QRect row = Profiles->visualItemRect(Profiles->item(0));
  const QImage shown = Profiles->viewport()->grab(row).toImage();
  // The picture's corner area holds more than the row's one background colour.
  QSet<QRgb> colours;
  for (int y = 4; y < std::min(row.height(), 40); ++y)
    for (int x = 4; x < 40; ++x) colours.insert(shown.pixel(x, y));
  EXPECT_GT(colours.size(), 8) << "no picture drawn";
}

TEST_F(ProfilePickerFormTest, HoveringTheSameCategoryAgainKeepsItsProfileRows) {
  Open();
  HoverCategory("audio");
  Hover(*Profiles, 3);
  ASSERT_EQ(Profiles->currentRow(), 3);
  EXPECT_TRUE(Profiles->hasFocus());
  HoverCategory("audio", 12);
  EXPECT_EQ(Profiles->currentRow(), 3) << "the profile rows were refilled";
  // Reopening keeps the rows of the last hovered category, and its row stays marked.
  Picker->hide();
  Open();
  EXPECT_EQ(Profiles->count(), 9);
  EXPECT_EQ(Categories->currentRow(), CategoryRow("audio"));
}

TEST_F(ProfilePickerFormTest, ClickingAProfileMakesItCurrentAndHides) {
  std::vector<TProfile*> notified;
  Adapter->RegisterProfileObserver(1, [&](TProfile* profile) { notified.push_back(profile); });
  Open();
  HoverCategory("hd");
  Hover(*Profiles, 2);
  const QPoint rowCentre = Profiles->visualItemRect(Profiles->item(2)).center();
  QTest::mouseClick(Profiles->viewport(), Qt::LeftButton, {}, rowCentre);
  const TProfile* hd2 = (*Adapter->ProfilesOf("hd"))[2].get();
  EXPECT_EQ(Adapter->CurrentProfile(), hd2);
  ASSERT_EQ(notified.size(), 1u);
  EXPECT_EQ(notified[0], hd2);
  EXPECT_FALSE(Picker->isVisible());

  // The rows of another category carry the same texts; the row under the pointer is still the one picked.
  Open();
  HoverCategory("audio");
  Hover(*Profiles, 2);
  EXPECT_EQ(Profiles->currentRow(), 2);
  QTest::mouseClick(Profiles->viewport(), Qt::LeftButton, {}, rowCentre);
  EXPECT_EQ(Adapter->CurrentProfile(), (*Adapter->ProfilesOf("audio"))[2].get());

  // The keyboard picks too: Down and Enter in the profile column.
  Open();
  HoverCategory("disc");
  Hover(*Profiles, 0);
  QTest::keyClick(Profiles, Qt::Key_Down);
  QTest::keyClick(Profiles, Qt::Key_Return);
  EXPECT_EQ(Adapter->CurrentProfile(), (*Adapter->ProfilesOf("disc"))[1].get());
  EXPECT_FALSE(Picker->isVisible());
}

TEST_F(ProfilePickerFormTest, ScrollButtonsMoveTheSelectionWhileThePointerIsOverThem) {
  auto& nextTimer = Child<QTimer>(*Picker, "tmrNext");
  auto& priorTimer = Child<QTimer>(*Picker, "tmrPrior");
  EXPECT_EQ(nextTimer.interval(), TFloatConvertForm::kScrollInterval);
  Open();
  HoverCategory("audio");
  Hover(*Profiles, 6);
  const int last = Profiles->count() - 1;

  QTest::mouseMove(Next, Next->rect().center());
  ASSERT_TRUE(nextTimer.isActive());
  EXPECT_TRUE(QTest::qWaitFor([&] { return Profiles->currentRow() == last; }, 10000));
  QSignalSpy ticks(&nextTimer, &QTimer::timeout);
  EXPECT_TRUE(QTest::qWaitFor([&] { return ticks.count() >= 3; }, 10000));
  EXPECT_EQ(Profiles->currentRow(), last) << "moved below the last row";

  QTest::mouseMove(Prior, Prior->rect().center());
  EXPECT_FALSE(nextTimer.isActive()) << "leaving the button stops its timer";
  ASSERT_TRUE(priorTimer.isActive());
  EXPECT_TRUE(QTest::qWaitFor([&] { return Profiles->currentRow() == 0; }, 20000));
  QSignalSpy priorTicks(&priorTimer, &QTimer::timeout);
  EXPECT_TRUE(QTest::qWaitFor([&] { return priorTicks.count() >= 3; }, 10000));
  EXPECT_EQ(Profiles->currentRow(), 0) << "moved above the first row";
  Hover(*Profiles, 0);
  EXPECT_FALSE(priorTimer.isActive());

  // With 8 profiles the buttons are disabled and the pointer over them moves nothing.
  HoverCategory("hd");
  Hover(*Profiles, 4);
  QTest::mouseMove(Next, Next->rect().center());
  EXPECT_FALSE(nextTimer.isActive());
}

// A text of exactly Width pixels in Metrics' font, longer than the short form, from two letters.
QString TextOfWidth(const QFontMetrics& metrics, int width) {
  for (int wide = 0; wide < 200; ++wide)
    for (int narrow = 0; narrow < 200; ++narrow) {
      const QString text = QString(wide, QLatin1Char('m')) + QString(narrow, QLatin1Char('i'));
      if (text.size() > TFloatConvertForm::kShortDescriptionLength && metrics.horizontalAdvance(text) == width)
        return text;
    }
  return {};
}

TEST_F(ProfilePickerFormTest, DescriptionsOf451PixelsAndWiderAreShortened) {
  const QFontMetrics metrics(Picker->font());
  const QString narrow = TextOfWidth(metrics, TFloatConvertForm::kLongDescription - 1);
  const QString exact = TextOfWidth(metrics, TFloatConvertForm::kLongDescription);
  const QString wide = TextOfWidth(metrics, TFloatConvertForm::kLongDescription + 40);
  ASSERT_FALSE(narrow.isEmpty() || exact.isEmpty() || wide.isEmpty()) << "no text of the widths in this font";
  const auto& hd = *Adapter->ProfilesOf("hd");
  hd[0]->Description = narrow.toStdString();
  hd[1]->Description = exact.toStdString();
  hd[2]->Description = wide.toStdString();

  Open();
  HoverCategory("hd");
  const auto shown = [&](int row) { return Profiles->item(row)->data(TFloatConvertForm::kShownDescriptionRole); };
  EXPECT_EQ(shown(0).toString(), narrow);
  EXPECT_EQ(shown(1).toString(), exact.left(48) + QStringLiteral(".."));
  EXPECT_EQ(shown(2).toString(), wide.left(48) + QStringLiteral(".."));
  EXPECT_EQ(shown(3).toString(), Text(hd[3]->Description));
}

TEST_F(ProfilePickerFormTest, OpensAboveTheProfileFieldOrAtTheItemsPointAndStaysWhileShowing) {
  const QRect area = Picker->screen()->availableGeometry();
  if (area.width() < Picker->width() + 200 || area.height() < Picker->height() + 100)
    GTEST_SKIP() << "the screen cannot hold the picker above a field";
  QWidget host;
  auto* layout = new QVBoxLayout(&host);
  auto* field = new QLineEdit(&host);
  layout->addWidget(field);
  host.move(area.left() + 150, area.top() + Picker->height() + 40);
  host.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
  const QPoint fieldAt = field->mapToGlobal(QPoint(0, 0));

  Picker->PopupAbove(field);
  ASSERT_TRUE(Picker->isVisible());
  EXPECT_EQ(Picker->geometry().topLeft(), QPoint(fieldAt.x() - 4, fieldAt.y() - Picker->height() - 4));
  // Opening while it shows does not move it; Esc hides it.
  Picker->PopupAt(QPoint(40, 30));
  EXPECT_EQ(Picker->geometry().topLeft(), QPoint(fieldAt.x() - 4, fieldAt.y() - Picker->height() - 4));
  QTest::keyClick(Picker.get(), Qt::Key_Escape);
  EXPECT_FALSE(Picker->isVisible());

  Picker->PopupAt(QPoint(40, 30));
  EXPECT_EQ(Picker->geometry().topLeft(), QPoint(40, 30));
  Picker->hide();

  // A field too near the top of the screen: the picker stays on the screen.
  host.move(area.left() + 150, area.top() + 20);
  QTest::qWait(0);
  Picker->PopupAbove(field);
  EXPECT_EQ(Picker->geometry().top(), area.top());
}

TEST_F(ProfilePickerFormTest, CategoryLinesAreSplitLikeACommaText) {
  TScratchFolder folder;
  std::filesystem::create_directories(folder.Name("Profile"));
  folder.Write("Profile/general.xml", R"(<general><name>g</name><catalog>
      <item name="plain" icon="0" viewname="Two Words"><profile href="p.xml"/></item>
      <item name="with blank" icon="1" viewname="X"><profile href="p.xml"/></item>
    </catalog></general>)");
  folder.Write("Profile/p.xml", R"(<profile unique_id="p"><name>P</name><full_name>P file</full_name><desc>d</desc>
      <icon>0</icon><catalog>c</catalog><ext_name items="p">p</ext_name></profile>)");
  TPfDataAdapter adapter(folder.Path() + "/");
  ASSERT_EQ(adapter.LoadError(), "");
  TFloatConvertForm picker(adapter);
  picker.PopupAt(QPoint(10, 10));
  auto& categories = Child<QListWidget>(picker, "lstCatalog");
  auto& profiles = Child<QListWidget>(picker, "lstProfile");
  ASSERT_EQ(categories.count(), 2);
  EXPECT_EQ(categories.item(0)->text(), QStringLiteral("Two"));
  Hover(categories, 0);
  EXPECT_EQ(profiles.count(), 1);
  Hover(categories, 1);
  EXPECT_EQ(profiles.count(), 0) << "a name with a blank finds no category";
  picker.hide();
}

}  // namespace
}  // namespace zephrion::test
