// Own profiles from the window: the current item's settings saved from the quick panel, the picker's first
// category offering them to another item, rename (F2) and delete (Delete) from the picker's rows; and the
// constant-quality choice with the estimate it gives.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QInputDialog>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "tests/support/ScratchConfigHome.h"
#include "tests/ui/PanelsSupport.h"
#include "tests/ui/WindowSupport.h"
#include "ui/ProfilePickerForm.h"
#include "ui/QuickParamsFrame.h"
#include "ui/VideoItemFrame.h"

namespace zephrion::test {
namespace {

std::string FileText(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// The name dialog the window has open, once it shows.
QInputDialog* NameDialog() {
  QInputDialog* found = nullptr;
  WaitUntil([&found] {
    for (QWidget* widget : QApplication::topLevelWidgets())
      if (auto* dialog = qobject_cast<QInputDialog*>(widget); dialog != nullptr && dialog->isVisible()) found = dialog;
    return found != nullptr;
  });
  return found;
}

void AnswerName(const QString& name) {
  QInputDialog* dialog = NameDialog();
  ASSERT_NE(dialog, nullptr);
  dialog->setTextValue(name);
  dialog->done(QDialog::Accepted);
}

class OwnProfileWindowTest : public ::testing::Test {
 protected:
  TScratchConfigHome Home;  // before the window: its catalogue reads the own profiles
  TWindowFixture Fixture;
  TMainForm& Window = Fixture.Window();
  TVideoListFrame& List = Fixture.List();

  // The picker opened from the control panel, showing the category.
  QListWidget& OpenCategory(const std::string& category) {
    Window.Action("actPopupCvtWnd")->trigger();
    TFloatConvertForm* picker = Window.Picker();
    EXPECT_TRUE(WaitUntil([picker] { return picker->isVisible(); }));
    auto& categories = Child<QListWidget>(*picker, "lstCatalog");
    for (int i = 0; i < categories.count(); ++i)
      if (categories.item(i)->data(TFloatConvertForm::kLineRole).toString().startsWith(Text(category) + ",")) {
        // A press shows the category too, wherever the pointer stood before.
        QTest::mouseClick(categories.viewport(), Qt::LeftButton, {},
                          categories.visualItemRect(categories.item(i)).center());
      }
    return Child<QListWidget>(*picker, "lstProfile");
  }
};

TEST_F(OwnProfileWindowTest, SaveReuseRenameAndDeleteThroughThePicker) {
  Fixture.Add({Clip("own_a.avi"), Clip("own_b.avi")});
  ASSERT_EQ(List.Items().size(), 2);
  TVideoItemFrame* first = List.Items()[0];
  TVideoItemFrame* second = List.Items()[1];
  Fixture.Click(first);
  PickProfile(Window, "general", 0);  // MP4 (H.264/AAC)
  ASSERT_EQ(first->Info().Profile->UniqueId, "mp4_h264");
  EXPECT_NE(first->OutputSizeText(), QStringLiteral("—"));

  // The quick panel: a frame size and a constant quality of 30.
  TQuickParamsFrm& quick = Window.QuickParams();
  Choose(Child<QComboBox>(quick, "cbbFrameSize"), "426x240 (240p)");
  Choose(Child<QComboBox>(quick, "cbbRateControl"), Text("恒定质量"));
  auto& value = Child<QSpinBox>(quick, "spnVideoQuality");
  ASSERT_TRUE(value.isEnabled());
  EXPECT_EQ(value.minimum(), 0);
  EXPECT_EQ(value.maximum(), 51);
  value.setValue(30);
  EXPECT_EQ(first->Info().RateControl, TRateControl::Quality);
  EXPECT_EQ(first->Info().VideoQuality, 30);
  EXPECT_FALSE(Child<QComboBox>(quick, "cbbVideoQuality").isEnabled()) << "a constant quality has no bitrate";
  EXPECT_EQ(first->OutputSizeText(), QStringLiteral("—")) << "the size of a constant quality is not known";

  Child<QPushButton>(quick, "btnSaveOwnProfile").click();
  AnswerName(Text("小屏幕 H.264"));
  ASSERT_TRUE(std::filesystem::is_regular_file(Home.OwnProfiles() + "/own_1.xml"));

  // The picker lists the new category first; picking its profile gives the other item the same settings.
  Fixture.Click(second);
  QListWidget& own = OpenCategory("own");
  EXPECT_TRUE(Child<QListWidget>(*Window.Picker(), "lstCatalog")
                  .item(0)
                  ->data(TFloatConvertForm::kLineRole)
                  .toString()
                  .startsWith("own,"));
  ASSERT_EQ(own.count(), 1);
  const QPoint centre = own.visualItemRect(own.item(0)).center();
  QTest::mouseMove(own.viewport(), centre);
  QTest::mouseClick(own.viewport(), Qt::LeftButton, {}, centre);
  ASSERT_NE(second->Info().Profile, nullptr);
  EXPECT_EQ(second->Info().Profile->UniqueId, "own_1");
  EXPECT_EQ(second->Info().FrameSize, "426x240");
  EXPECT_EQ(second->Info().VideoCodec, "libx264");
  EXPECT_EQ(second->Info().RateControl, TRateControl::Quality);
  EXPECT_EQ(second->Info().VideoQuality, 30);
  EXPECT_EQ(Child<QSpinBox>(quick, "spnVideoQuality").value(), 30);

  // F2 on the row renames it.
  QListWidget& renaming = OpenCategory("own");
  renaming.setCurrentRow(0);
  QTest::keyClick(&renaming, Qt::Key_F2);
  EXPECT_FALSE(Window.Picker()->isVisible());
  AnswerName(QStringLiteral("renamed"));
  EXPECT_EQ(Window.Adapter().FindProfile("own_1")->FullName, "renamed");
  EXPECT_NE(FileText(Home.OwnProfiles() + "/own_1.xml").find("<full_name>renamed</full_name>"), std::string::npos);

  // Delete on the row asks, then deletes.
  QListWidget& deleting = OpenCategory("own");
  deleting.setCurrentRow(0);
  QTest::keyClick(&deleting, Qt::Key_Delete);
  ASSERT_TRUE(WaitUntil([] { return !OpenBoxes().isEmpty(); }));
  EXPECT_TRUE(BoxTexts().join("").contains("renamed")) << BoxTexts().join("|").toStdString();
  OpenBoxes().front()->button(QMessageBox::Yes)->click();
  EXPECT_FALSE(std::filesystem::exists(Home.OwnProfiles() + "/own_1.xml"));
  EXPECT_EQ(Window.Adapter().FindProfile("own_1"), nullptr);
  EXPECT_EQ(second->Info().Profile->FullName, "renamed") << "the item keeps its settings";
  Window.Action("actPopupCvtWnd")->trigger();
  ASSERT_TRUE(WaitUntil([this] { return Window.Picker()->isVisible(); }));
  EXPECT_FALSE(Child<QListWidget>(*Window.Picker(), "lstCatalog")
                   .item(0)
                   ->data(TFloatConvertForm::kLineRole)
                   .toString()
                   .startsWith("own,"));
  Window.Picker()->hide();
  // The dialogs that deleted themselves go before the next suite runs.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

}  // namespace
}  // namespace zephrion::test
