// One path through the real main window: a file is added and chosen, the clip action opens the effects
// editor on it, a 2 s clip, a crop and a watermark are set with the editor's controls, the list converts
// the item, and the output has the clip's length, the size the crop keeps (the profile's original size)
// and the text where it was placed, as large against the picture as the editor's sample showed it.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <filesystem>

#include "decode/FFDecoder.h"
#include "media/AppFolders.h"
#include "media/FFLog.h"
#include "play/FFPlayer.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/TestMedia.h"
#include "tests/ui/MouseSupport.h"
#include "tests/ui/UiWaitSupport.h"
#include "ui/BitmapImage.h"
#include "ui/CropFrame.h"
#include "ui/EffectForm.h"
#include "ui/MainForm.h"
#include "ui/VideoListFrame.h"

namespace zephrion::test {
namespace {

// A dark grey 720p clip: the watermark's white text is the only bright thing in the output.
std::string DarkSource() {
  TClipSpec spec;
  spec.FileName = "effects_dark_720p_8s.avi";
  spec.VideoCodec = "mpeg4";
  spec.AudioCodec = "libmp3lame";
  spec.Width = 1280;
  spec.Height = 720;
  spec.Seconds = 8;
  spec.VideoPattern = "color=c=0x303030";
  return GenerateClip(spec);
}

// Where a picture is brighter than Level (empty: nowhere).
QRect BrightBox(const QImage& picture, int level) {
  QRect box;
  for (int y = 0; y < picture.height(); ++y)
    for (int x = 0; x < picture.width(); ++x)
      if (qGray(picture.pixel(x, y)) > level) box |= QRect(x, y, 1, 1);
  return box;
}

// What the editor showed of the watermark: the sample text's extent and the crop frame it sits in.
struct TSampleSeen {
  QRect Text;
  QRect Frame;
};

// Sets the effects with the editor's own controls and closes it with "完成".
void DriveEditor(bool& driven, TSampleSeen& seen) {
  auto* editor = qobject_cast<TEffectForm*>(QApplication::activeModalWidget());
  ASSERT_NE(editor, nullptr);
  const auto find = [editor](const char* name) { return editor->findChild<QWidget*>(name); };
  ASSERT_TRUE(WaitUntil([&] { return editor->Player() != nullptr && editor->Player()->Playing(); }));
  auto* bar = qobject_cast<QSlider*>(find("strckbrProcess"));
  ASSERT_TRUE(WaitUntil([&] { return bar->value() > 0; }));
  QTest::mouseClick(find("btnPlayPause"), Qt::LeftButton);  // pause: the bar stays where it is set
  bar->setValue(0);
  QTest::mouseClick(find("btnSetBegin"), Qt::LeftButton);
  bar->setValue(bar->maximum() / 4);  // a quarter of 8 s
  QTest::mouseClick(find("btnSetEnd"), Qt::LeftButton);
  QTest::mouseClick(find("sbtbtnDuraOK"), Qt::LeftButton);
  // The frame starts on the 16:9 picture (345x194 in the area): its top edge 48 rows down is the top quarter.
  DragWithLeftButton(editor->findChild<TCropFrame*>("pbPreview"), {172, 2}, {172, 50});
  qobject_cast<QLineEdit*>(find("editWMContent"))->setText("ZEPHRION");
  qobject_cast<QSpinBox*>(find("editWRTop"))->setValue(50);
  qobject_cast<QSpinBox*>(find("editWRLeft"))->setValue(10);
  const QImage area = find("spnlOpparea")->grab().toImage();
  area.save("effects-path-sample.png");
  seen.Frame = editor->findChild<TCropFrame*>("pbPreview")->geometry();
  // Inside the frame's outline and handles; the area's grey caption is darker than the text.
  const QRect inner = seen.Frame.adjusted(5, 5, -5, -5);
  seen.Text = BrightBox(area.copy(inner), 200).translated(inner.topLeft());
  QTest::mouseClick(find("btnAllEffect"), Qt::LeftButton);
  driven = true;
}

TEST(EffectsPathX11, ClipCropAndWatermarkSetInTheEditorReachTheConvertedFile) {
  TScratchFolder scratch;
  const std::string source = DarkSource();
  TMainForm window(AppDir(), GetLogger());
  window.Adapter().SetOutputDir(scratch.Path());
  window.show();
  TVideoListFrame& list = window.List();
  list.AddFiles({QString::fromStdString(source)});
  ASSERT_TRUE(WaitUntil([&] { return !list.Adding() && list.Items().size() == 1; }));
  ASSERT_TRUE(list.SelectItem(list.Items().front(), Qt::NoModifier));
  TMediaInfo* item = window.Adapter().CurrentItem();
  ASSERT_NE(item, nullptr);
  const auto* profiles = window.Adapter().ProfilesOf("general");
  ASSERT_NE(profiles, nullptr);
  TProfile* avi = nullptr;
  for (const auto& profile : *profiles)
    if (profile->UniqueId == "avi_mpeg4") avi = profile.get();
  ASSERT_NE(avi, nullptr);
  window.Adapter().SetCurrentProfile(avi);
  ASSERT_EQ(item->Profile, avi);

  // A large mark stored before: the editor loads its font, and its sample has the output's scale.
  item->Watermark = std::make_unique<TWarterMarkEft>();
  item->Watermark->Enabled = true;
  item->Watermark->Text = "Z";
  item->Watermark->FontName = "DejaVu Sans";
  item->Watermark->FontSize = 28;
  item->Watermark->FontColor = 0xFFFFFF;
  item->Watermark->FontStyle = fsBold;

  QAction* clip = window.Action("actClip");
  ASSERT_TRUE(clip->isEnabled());
  bool driven = false;
  TSampleSeen seen;
  QTimer::singleShot(0, &window, [&] { DriveEditor(driven, seen); });
  clip->trigger();  // modal until the editor is closed
  ASSERT_TRUE(driven);
  ASSERT_TRUE(item->Clip && item->Crop && item->Watermark);
  EXPECT_TRUE(item->Clip->Enabled);
  EXPECT_NEAR(item->Clip->Duration / 1e6, 2.0, 0.1);
  EXPECT_NEAR(static_cast<double>(item->Crop->Top), 25, 0.5);
  EXPECT_EQ(item->Watermark->Text, "ZEPHRION");

  bool ended = false;
  QObject::connect(&list, &TVideoListFrame::RunEnded, [&](int finished, int, int) { ended = finished == 1; });
  ASSERT_TRUE(list.StartConversion());
  ASSERT_TRUE(WaitUntil([&] { return !list.Converting(); }, std::chrono::seconds(180)));
  ASSERT_TRUE(ended);

  std::string output;
  for (const auto& entry : std::filesystem::directory_iterator(scratch.Path()))
    if (entry.path().extension() == ".avi") output = entry.path().string();
  ASSERT_FALSE(output.empty());
  TFFDecoder decoder;
  ASSERT_TRUE(decoder.LoadFile(output)) << decoder.LastErrorMessage();
  TFileStreamInfo info;
  decoder.GetFileStreamInfo(info);
  EXPECT_NEAR(info.Duration / 1e6, 2.0, 0.15);

  // The output is what the crop keeps of the 1280x720 source at the profile's original size, with the text
  // at 10 % from the left and 50 % from the top of it (drawn from the second picture on), and nowhere else.
  ASSERT_EQ(item->FrameSize, "ignore_me");
  const int cut = static_cast<int>(720 * item->Crop->Top / 100) / 2 * 2;
  const QSize size(1280, 720 - cut);
  const QImage picture = CopyToImage(DecodedPicture(output, 5));
  ASSERT_EQ(picture.size(), size);
  const QRect expected(size.width() / 10 - 2, size.height() / 2 - 2, size.width() / 2, 64);
  int inside = 0, outside = 0;
  for (int y = 0; y < picture.height(); ++y)
    for (int x = 0; x < picture.width(); ++x)
      if (qGray(picture.pixel(x, y)) > 200) ++(expected.contains(x, y) ? inside : outside);
  EXPECT_GT(inside, 100);
  EXPECT_LT(outside, 10);
  picture.save("effects-path-watermark.png");

  // The sample was the output's text scaled as the kept picture was shown: as wide and as high against it.
  const QRect text = BrightBox(picture, 200);
  ASSERT_FALSE(seen.Text.isEmpty());
  EXPECT_NEAR(double(seen.Text.width()) / seen.Frame.width(), double(text.width()) / size.width(), 0.02);
  EXPECT_NEAR(double(seen.Text.height()) / seen.Frame.height(), double(text.height()) / size.height(), 0.03);
  EXPECT_NEAR(seen.Text.left() - seen.Frame.left(), text.left() * seen.Frame.width() / double(size.width()), 2);
}

}  // namespace
}  // namespace zephrion::test
