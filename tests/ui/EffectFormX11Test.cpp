// The effects editor on a real X server with a playing 1280x720 file: the masks cover the video where the crop frame
// cuts it, the clip marks follow the position bar, and a crop of the picture's top quarter set with the mouse reaches
// the converted output.
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <cstdlib>
#include <limits>

#include "encoder/FFEncoder.h"
#include "model/JobBuilder.h"
#include "model/PfDataAdapter.h"
#include "play/FFPlayer.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/TestMedia.h"
#include "tests/ui/MouseSupport.h"
#include "tests/ui/UiWaitSupport.h"
#include "ui/CropFrame.h"
#include "ui/EffectForm.h"

namespace zephrion::test {
namespace {

const QColor kMaskColor(48, 48, 48);

// A gradient down through eight colours: no two rows alike, so a row of the output can be found in the source.
std::string Source720p() {
  TClipSpec spec;
  spec.FileName = "effects_gradient_720p_8s.avi";
  spec.VideoCodec = "mpeg4";
  spec.Width = 1280;
  spec.Height = 720;
  spec.Seconds = 8;
  spec.VideoBitRate = 8000000;
  spec.VideoPattern =
      "gradients=c0=red:c1=lime:c2=blue:c3=yellow:c4=cyan:c5=magenta:c6=white:c7=black:nb_colors=8:x0=0:y0=0:x1=0:"
      "y1=719";
  return GenerateClip(spec);
}

class EffectFormX11 : public ::testing::Test {
 protected:
  EffectFormX11() : Adapter(Scratch.Path() + "/") {
    Adapter.SetOutputDir(Scratch.Path());
    Item.FilePath = Source720p();
    Item.FileName = "source";
    Item.SourceSize = Item.FrameSize = "1280x720";
    Item.VideoCodec = "mpeg4";
    Item.VideoBitrate = "8000K";
    Item.AudioCodec = "ignore_me";
    Item.OutputExt = "avi";
    Item.Aspect = Item.FrameRate = "ignore_me";
    Adapter.SetCurrentItem(&Item);
    Form = std::make_unique<TEffectForm>(Adapter);
    Form->SetStartPage(1);
    Form->show();
  }
  ~EffectFormX11() override { Form.reset(); }

  template <typename T>
  T* Find(const char* name) {
    T* widget = Form->findChild<T*>(name);
    EXPECT_NE(widget, nullptr) << name;
    return widget;
  }
  bool Playing() {
    return Form->Player() != nullptr && !Form->Player()->PictureRect().Empty() &&
           Find<QLabel>("lblTime")->text() != "00:00:00";
  }
  void DragFrame(QPoint from, QPoint to) { DragWithLeftButton(Find<TCropFrame>("pbPreview"), from, to); }

  TScratchFolder Scratch;
  TPfDataAdapter Adapter;
  TMediaInfo Item;
  std::unique_ptr<TEffectForm> Form;
};

// Mean absolute difference of two 24-bit rows of the same width.
double RowDistance(const Bitmap& a, int rowA, const Bitmap& b, int rowB) {
  const uint8_t* x = a.ScanLine(rowA);
  const uint8_t* y = b.ScanLine(rowB);
  long sum = 0;
  for (int i = 0; i < a.Width() * 3; ++i) sum += std::abs(x[i] - y[i]);
  return static_cast<double>(sum) / (a.Width() * 3);
}

TEST_F(EffectFormX11, MasksShowInTheMaskColourOverThePlayingVideo) {
  ASSERT_TRUE(WaitUntil([&] { return Playing(); })) << "the editor's player did not start";
  // The 16:9 picture is letterboxed in the 345x260 area.
  EXPECT_EQ(Form->PictureRect(), QRect(0, 33, 345, 194));
  DragFrame({172, 2}, {172, 83});   // the top edge to row 81: the letterbox band and the picture's top quarter
  DragFrame({342, 89}, {302, 89});  // its right edge (handle at mid-height) 40 pixels in
  EXPECT_EQ(Find<QLineEdit>("editTop")->text(), "24.7");
  EXPECT_EQ(Form->MaskRects()[0], QRect(0, 0, 345, 81));
  const QRect right = Form->MaskRects()[2];
  EXPECT_EQ(right.width(), 41);

  auto* panel = Find<QWidget>("spnlOriginalVdo");
  QImage shot;
  const auto masked = [&] {
    Form->raise();  // above the windows of tests that run beside this one on the same display
    shot = GrabWidget(panel, "effects-masks.png");
    return shot.pixelColor(170, 40) == kMaskColor && shot.pixelColor(172, 78) == kMaskColor &&
           shot.pixelColor(right.center()) == kMaskColor;
  };
  EXPECT_TRUE(WaitUntil(masked, std::chrono::seconds(20)));
  // Inside the frame the video shows through: not the mask colour, and not all one colour.
  int videoPixels = 0;
  for (int y = 100; y < 200; y += 10)
    for (int x = 20; x < 280; x += 20) videoPixels += shot.pixelColor(x, y) != kMaskColor;
  EXPECT_EQ(videoPixels, 10 * 13);
}

TEST_F(EffectFormX11, ClipMarksNeedAnEndAfterTheBegin) {
  ASSERT_TRUE(WaitUntil([&] { return Playing(); }));
  auto* bar = Find<QSlider>("strckbrProcess");
  auto* apply = Find<QPushButton>("sbtbtnDuraOK");
  Form->Player()->TogglePause();
  bar->setValue(bar->maximum() / 2);
  QTest::mouseClick(Find<QPushButton>("btnSetBegin"), Qt::LeftButton);
  EXPECT_FALSE(apply->isEnabled());  // only a begin: the end is still 0
  ASSERT_TRUE(Item.Clip);
  EXPECT_FALSE(Item.Clip->Enabled);
  EXPECT_EQ(Find<QLineEdit>("sTimePickerStart")->text(), "00:00:04");
  bar->setValue(bar->maximum() / 4);
  QTest::mouseClick(Find<QPushButton>("btnSetEnd"), Qt::LeftButton);
  EXPECT_FALSE(apply->isEnabled());  // the end before the begin
  bar->setValue(bar->maximum());
  QTest::mouseClick(Find<QPushButton>("btnSetEnd"), Qt::LeftButton);
  EXPECT_TRUE(apply->isEnabled());
  QTest::mouseClick(apply, Qt::LeftButton);
  EXPECT_TRUE(Item.Clip->Enabled);
  const int64_t duration = Form->Player()->FileDuration();
  EXPECT_NEAR(static_cast<double>(Item.Clip->StartTime), duration / 2.0, duration / 100.0);
  EXPECT_NEAR(static_cast<double>(Item.Clip->Duration), duration / 2.0, duration / 100.0);
  EXPECT_EQ(Item.Clip->SelEnd, bar->maximum());
}

TEST_F(EffectFormX11, TheTopQuarterCutInThePreviewIsCutFromTheOutput) {
  ASSERT_TRUE(WaitUntil([&] { return Playing(); }));
  DragFrame({172, 2}, {172, 83});  // the frame's top to the picture's row 48 of 194
  QTest::mouseClick(Find<QPushButton>("btnAllEffect"), Qt::LeftButton);
  ASSERT_TRUE(Item.Crop);
  EXPECT_NEAR(static_cast<double>(Item.Crop->Top), 25, 0.5);
  EXPECT_EQ(Item.Crop->Bottom, 0);
  EXPECT_EQ(Item.Crop->Left, 0);
  EXPECT_EQ(Item.Crop->Right, 0);

  const TInputOptions input = BuildInputOptions(Item, TSourceFacts{Item.FilePath, "", -1});
  const TOutputOptions output = BuildOutputOptions(Item, Scratch.Path());
  TFFEncoder encoder;
  const int task = encoder.AddTask(Item.FilePath, &input);
  ASSERT_GE(task, 0) << encoder.LastErrMsg();
  ASSERT_TRUE(encoder.SetOutputFile(task, output.FileName, &output)) << encoder.LastErrMsg();
  encoder.StartTask(0);
  encoder.ClearTasks();

  const Bitmap source = DecodedPicture(Item.FilePath);
  const Bitmap converted = DecodedPicture(output.FileName);
  ASSERT_EQ(source.Width(), 1280);
  ASSERT_EQ(converted.Width(), 1280);
  ASSERT_EQ(converted.Height(), 720);
  // The output's top row is the source's row at the cut.
  int best = -1;
  double bestDistance = std::numeric_limits<double>::max();
  for (int row = 0; row < 360; ++row) {
    const double distance = RowDistance(converted, 1, source, row);
    if (distance < bestDistance) bestDistance = distance, best = row;
  }
  EXPECT_NEAR(best, output.CropTop, 4);
  EXPECT_NEAR(best, 720 / 4, 8);  // a quarter, to the preview's resolution
  EXPECT_LT(bestDistance, RowDistance(converted, 1, source, 1) / 4);
}

}  // namespace
}  // namespace zephrion::test
