// The effects editor's pages on an item whose file cannot be played: loading the stored effects (with the early stops),
// writing them back with "完成", the crop frame's percentages and masks over the picture (placed by the size probing
// found, as the player would draw it), the watermark page and clearing everything.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <string>
#include <vector>

#include "model/PfDataAdapter.h"
#include "tests/support/ScratchFolder.h"
#include "tests/ui/MouseSupport.h"
#include "ui/CropFrame.h"
#include "ui/EffectForm.h"
#include "ui/SubtitleFrame.h"
#include "ui/WatermarkSample.h"

namespace zephrion::test {
namespace {

class EffectForm : public ::testing::Test {
 protected:
  EffectForm() : Adapter(Scratch.Path() + "/") {
    Adapter.SetLogSink([this](const std::string& line) { Log.push_back(line); }, {});
    Item.FilePath = Scratch.Name("missing.avi");
    Item.FileName = "missing.avi";
    Item.SourceSize = "640x480";
    Item.SourcePicture = {640, 480};
    Adapter.SetCurrentItem(&Item);
  }

  // Shows a new editor for the item (its player cannot open the file).
  TEffectForm& Open() {
    Form = std::make_unique<TEffectForm>(Adapter);
    Form->show();
    return *Form;
  }
  template <typename T>
  T* Find(const char* name) {
    T* widget = Form->findChild<T*>(name);
    EXPECT_NE(widget, nullptr) << name;
    return widget;
  }
  QString Text(const char* name) { return Find<QLineEdit>(name)->text(); }
  bool Enabled(const char* name) { return Find<QWidget>(name)->isEnabled(); }
  TWatermarkSample* Sample() { return Find<TWatermarkSample>("lblWMInfo"); }
  // The sample's text starts at Left % and Top % of the frame (to the pixel the output's rounding allows).
  void ExpectSampleAt(double left, double top) {
    const QRect frame = Find<TCropFrame>("pbPreview")->geometry();
    const QPoint origin = Sample()->TextOrigin();
    EXPECT_NEAR(origin.x(), frame.x() + left / 100 * frame.width(), 1.5);
    EXPECT_NEAR(origin.y(), frame.y() + top / 100 * frame.height(), 1.5);
  }
  void Click(const char* name) { QTest::mouseClick(Find<QPushButton>(name), Qt::LeftButton); }
  void DragFrame(QPoint from, QPoint to) { DragWithLeftButton(Find<TCropFrame>("pbPreview"), from, to); }

  TScratchFolder Scratch;
  TPfDataAdapter Adapter;
  std::vector<std::string> Log;
  TMediaInfo Item;
  std::unique_ptr<TEffectForm> Form;
};

TEST_F(EffectForm, DoneWithNothingTouchedCreatesNoEffect) {
  Open();
  EXPECT_FALSE(Log.empty());  // the player's reason for not opening the file
  EXPECT_FALSE(Enabled("btnPlayPause"));
  EXPECT_FALSE(Enabled("sbtbtnDuraOK"));
  EXPECT_FALSE(Enabled("sbtbtnMarOK"));
  EXPECT_FALSE(Enabled("sbtbtnWMOK"));
  Click("btnAllEffect");
  EXPECT_FALSE(Item.Clip);
  EXPECT_FALSE(Item.Crop);
  EXPECT_FALSE(Item.Watermark);
}

TEST_F(EffectForm, LoadedCropAndWatermarkAreWrittenBackTheClipIsNot) {
  Item.Clip = std::make_unique<TDurationEft>(TDurationEft{true, 1000000, 10, 2000000, 50});
  Item.Crop = std::make_unique<TCropEft>(TCropEft{true, 10, 20, 5, 15});
  Item.Watermark = std::make_unique<TWarterMarkEft>();
  Item.Watermark->Enabled = true;
  Item.Watermark->Text = "abc";
  Item.Watermark->Left = 30;
  Item.Watermark->Top = 40;
  Open();
  EXPECT_EQ(Text("sTimePickerStart"), "00:00:01");
  EXPECT_EQ(Text("sTimePickerEnd"), "00:00:03");
  EXPECT_EQ(Text("editTop"), "20");
  EXPECT_EQ(Text("editLeft"), "10");
  EXPECT_EQ(Text("editRight"), "5");
  EXPECT_EQ(Text("editBtm"), "15");
  // 640x480 is drawn 345x258 at (0, 1) in the 345x260 area; the frame cuts the stored percentages of that.
  EXPECT_EQ(Form->PictureRect(), QRect(0, 1, 345, 258));
  EXPECT_EQ(Find<TCropFrame>("pbPreview")->geometry(), QRect(34, 52, 293, 168));
  EXPECT_FALSE(Enabled("sbtbtnDuraOK"));
  EXPECT_TRUE(Enabled("sbtbtnMarOK"));
  EXPECT_TRUE(Enabled("sbtbtnWMOK"));
  EXPECT_EQ(Sample()->Text(), "abc");
  ExpectSampleAt(30, 40);
  // The masks cover what the frame cuts away from the picture.
  const auto masks = Form->MaskRects();
  EXPECT_EQ(masks[0], QRect(0, 1, 345, 51));
  EXPECT_EQ(masks[1], QRect(0, 52, 34, 168));
  EXPECT_EQ(masks[2], QRect(327, 52, 18, 168));
  EXPECT_EQ(masks[3], QRect(0, 220, 345, 39));
  // What the job keeps: 640x480 less 64 + 32 columns and 96 + 72 rows.
  EXPECT_EQ(Find<QLabel>("lblOutputSize")->text(), "输出尺寸: 544x312");

  Click("btnAllEffect");
  ASSERT_TRUE(Item.Clip && Item.Crop && Item.Watermark);
  EXPECT_EQ(Item.Clip->StartTime, 1000000);
  EXPECT_EQ(Item.Clip->Duration, 2000000);
  EXPECT_EQ(Item.Crop->Top, 20);
  EXPECT_EQ(Item.Crop->Left, 10);
  EXPECT_EQ(Item.Crop->Right, 5);
  EXPECT_EQ(Item.Crop->Bottom, 15);
  EXPECT_EQ(Item.Watermark->Text, "abc");
  EXPECT_EQ(Item.Watermark->Left, 30);
  EXPECT_EQ(Item.Watermark->Top, 40);
}

TEST_F(EffectForm, AMarkedButUnappliedClipLeavesCropAndWatermarkAtTheirDefaults) {
  Item.Clip = std::make_unique<TDurationEft>();  // marked, not applied
  Item.Crop = std::make_unique<TCropEft>(TCropEft{true, 0, 10, 0, 0});
  Item.Watermark = std::make_unique<TWarterMarkEft>();
  Item.Watermark->Enabled = true;
  Item.Watermark->Text = "abc";
  Open();
  EXPECT_EQ(Text("editTop"), "0");
  EXPECT_FALSE(Enabled("sbtbtnMarOK"));
  EXPECT_EQ(Find<TCropFrame>("pbPreview")->geometry(), QRect(0, 1, 345, 258));
  EXPECT_EQ(Text("editWMContent"), "");
  EXPECT_FALSE(Enabled("sbtbtnWMOK"));
  EXPECT_EQ(Sample()->Text(), "示例水印文字");
}

TEST_F(EffectForm, DraggingTheFrameShowsPercentMasksAndOutputSizeAndApplyStoresThem) {
  Open();
  EXPECT_EQ(Find<QLabel>("lblOutputSize")->text(), "输出尺寸: 640x480");
  DragFrame({172, 2}, {172, 12});  // the top edge 10 pixels down: 10 of the picture's 258 rows
  EXPECT_EQ(Text("editTop"), "3.87");
  EXPECT_EQ(Text("editBtm"), "0");
  EXPECT_TRUE(Enabled("sbtbtnMarOK"));
  EXPECT_EQ(Form->MaskRects()[0], QRect(0, 1, 345, 10));
  EXPECT_TRUE(Form->MaskRects()[3].isEmpty());
  // 480 rows less an even 3.87 % of them (18).
  EXPECT_EQ(Find<QLabel>("lblOutputSize")->text(), "输出尺寸: 640x462");
  Click("sbtbtnMarOK");
  ASSERT_TRUE(Item.Crop);
  EXPECT_TRUE(Item.Crop->Enabled);
  EXPECT_NEAR(static_cast<double>(Item.Crop->Top), 3.87, 1e-9);
  Click("sbtbtnMarCancel");
  EXPECT_FALSE(Item.Crop);
  EXPECT_FALSE(Enabled("sbtbtnMarOK"));
  EXPECT_EQ(Find<TCropFrame>("pbPreview")->geometry(), QRect(0, 1, 345, 258));
  EXPECT_TRUE(Form->MaskRects()[0].isEmpty());
  EXPECT_EQ(Find<QLabel>("lblOutputSize")->text(), "输出尺寸: 640x480");
}

TEST_F(EffectForm, WatermarkPageFollowsTheBoxAndTheTextAndSitsInsideTheFrame) {
  Open();
  auto* check = Find<QCheckBox>("chkAlowWM");
  EXPECT_TRUE(check->isChecked());
  EXPECT_TRUE(Enabled("editWMContent"));
  EXPECT_FALSE(Enabled("editWRTop"));
  QTest::mouseClick(check, Qt::LeftButton);
  EXPECT_FALSE(Enabled("editWMContent"));
  EXPECT_FALSE(Sample()->isVisible());
  QTest::mouseClick(check, Qt::LeftButton);
  EXPECT_TRUE(Sample()->isVisible());

  Find<QLineEdit>("editWMContent")->setText("   ");
  EXPECT_FALSE(Enabled("sbtbtnWMOK"));
  Find<QLineEdit>("editWMContent")->setText("Zephrion");
  EXPECT_TRUE(Enabled("sbtbtnWMOK"));
  EXPECT_TRUE(Enabled("editWRTop"));
  EXPECT_EQ(Sample()->Text(), "Zephrion");
  DragFrame({172, 2}, {172, 62});  // frame top 61, height 198
  Find<QSpinBox>("editWRTop")->setValue(50);
  Find<QSpinBox>("editWRLeft")->setValue(10);
  ExpectSampleAt(10, 50);
  Click("sbtbtnWMOK");
  ASSERT_TRUE(Item.Watermark);
  EXPECT_EQ(Item.Watermark->Text, "Zephrion");
  EXPECT_EQ(Item.Watermark->Top, 50);
  EXPECT_EQ(Item.Watermark->Left, 10);

  Click("sbtbtnWMCancel");
  EXPECT_FALSE(Item.Watermark);
  EXPECT_FALSE(check->isChecked());
  EXPECT_EQ(Sample()->Text(), "示例水印文字");
  EXPECT_EQ(Find<QSpinBox>("editWRTop")->value(), 0);
}

TEST_F(EffectForm, ClearAllDropsEveryEffect) {
  Item.Clip = std::make_unique<TDurationEft>(TDurationEft{true, 0, 0, 1000000, 10});
  Item.Crop = std::make_unique<TCropEft>(TCropEft{true, 1, 2, 3, 4});
  Item.Watermark = std::make_unique<TWarterMarkEft>();
  Item.Watermark->Enabled = true;
  Item.Watermark->Text = "x";
  Open();
  Click("btnClearall");
  EXPECT_FALSE(Item.Clip);
  EXPECT_FALSE(Item.Crop);
  EXPECT_FALSE(Item.Watermark);
  Click("btnAllEffect");
  EXPECT_FALSE(Item.Clip || Item.Crop || Item.Watermark);
}

// The subtitle page lists the file's tracks and writes the choice into the item at once; clearing every
// effect drops the subtitles again. A file without tracks leaves only adding a file.
TEST_F(EffectForm, SubtitlePageWritesTheChosenTrackIntoTheItem) {
  Item.SubtitleTracks = {{2, "eng", "ass", false}, {3, "chi", "dvd_subtitle", true}};
  Open();
  auto* mode = Find<QComboBox>("cmbSubtitleMode");
  auto* track = Find<QComboBox>("cmbSubtitleTrack");
  ASSERT_EQ(track->count(), 2);
  EXPECT_EQ(track->itemText(1), TSubtitleFrame::TrackText(2, Item.SubtitleTracks[1]));
  EXPECT_EQ(mode->currentIndex(), 0);
  EXPECT_FALSE(track->isEnabled());
  mode->setCurrentIndex(1);
  track->setCurrentIndex(1);
  EXPECT_EQ(Item.Subtitles.Mode, TSubtitleMode::Keep);
  EXPECT_EQ(Item.Subtitles.Track, 1);
  mode->setCurrentIndex(2);  // a picture track is burnt like a text one: nothing to warn about
  EXPECT_EQ(Item.Subtitles.Mode, TSubtitleMode::Burn);
  EXPECT_TRUE(Find<QLabel>("lblSubtitleNote")->text().isEmpty());
  Click("btnClearall");
  EXPECT_EQ(Item.Subtitles.Mode, TSubtitleMode::None);
  EXPECT_EQ(mode->currentIndex(), 0);

  Form.reset();
  Item.SubtitleTracks.clear();
  Open();
  EXPECT_FALSE(Enabled("cmbSubtitleMode"));
  EXPECT_TRUE(Enabled("btnAddSubtitle"));
  EXPECT_FALSE(Enabled("btnRemoveSubtitle"));
}

}  // namespace
}  // namespace zephrion::test
