// The effects editor on a real X server with a playing file: the masks cover the video where the crop frame cuts it,
// the clip marks follow the position bar, and a crop drawn with the mouse over the picture as the player shows it (a
// 16:9 one and a 20:11 one of non-square pixels) is the part of the source the converted output holds, at the size the
// editor showed, and the frame stays there when the editor is opened again.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <cstdlib>

#include "batch/BatchItem.h"
#include "decode/FFDecoder.h"
#include "encoder/FFEncoder.h"
#include "model/JobBuilder.h"
#include "model/PfDataAdapter.h"
#include "play/FFPlayer.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/TestMedia.h"
#include "tests/ui/MouseSupport.h"
#include "tests/ui/UiWaitSupport.h"
#include "ui/BitmapImage.h"
#include "ui/CropFrame.h"
#include "ui/EffectForm.h"

namespace zephrion::test {
namespace {

const QColor kMaskColor(48, 48, 48);

// A gradient down through eight colours: nowhere the masks' colour.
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
    Item.SourcePicture = {1280, 720};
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

TEST_F(EffectFormX11, MasksShowInTheMaskColourOverThePlayingVideo) {
  ASSERT_TRUE(WaitUntil([&] { return Playing(); })) << "the editor's player did not start";
  // The 16:9 picture is letterboxed in the 345x260 area, and the frame starts on it.
  EXPECT_EQ(Form->PictureRect(), QRect(0, 33, 345, 194));
  EXPECT_EQ(Find<TCropFrame>("pbPreview")->geometry(), QRect(0, 33, 345, 194));
  DragFrame({172, 2}, {172, 50});   // the top edge 48 rows down to row 81: the picture's top quarter
  DragFrame({342, 73}, {302, 73});  // its right edge (handle at mid-height) 40 pixels in
  EXPECT_EQ(Find<QLineEdit>("editTop")->text(), "24.7");
  EXPECT_EQ(Form->MaskRects()[0], QRect(0, 33, 345, 48));
  const QRect right = Form->MaskRects()[2];
  EXPECT_EQ(right, QRect(304, 81, 41, 146));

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

// The font dialog over the paused video, closed again, leaves the picture and not its ghost: the player draws the
// paused picture again when its window is uncovered.
TEST_F(EffectFormX11, APausedPictureComesBackWhenTheFontDialogOverItCloses) {
  ASSERT_TRUE(WaitUntil([&] { return Playing(); }));
  QTest::mouseClick(Find<QToolButton>("btnPlayPause"), Qt::LeftButton);
  ASSERT_TRUE(WaitUntil([&] { return Form->Player()->Paused(); }));
  // In the screen's far corner, raised before each look: the other window tests on this display open theirs at
  // the top left.
  const QRect screen = Form->screen()->geometry();
  Form->move(screen.right() - Form->frameGeometry().width(), screen.bottom() - Form->frameGeometry().height());
  auto* panel = Find<QWidget>("spnlOriginalVdo");
  const QPoint inside(172, 130);  // in the picture
  const auto shown = [&](const char* name) { return GrabWidget(panel, name).pixelColor(inside); };
  const auto near = [](const QColor& a, const QColor& b) {
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue()) < 30;
  };
  // The colour of the paused picture there, from the player's own copy of it.
  const Bitmap* snapshot = Form->Player()->Snapshot();
  ASSERT_EQ(snapshot->Width(), 1280);
  const QRect drawn = Form->PictureRect();
  const QColor picture = CopyToImage(*snapshot).pixelColor((inside.x() - drawn.x()) * 1280 / drawn.width(),
                                                           (inside.y() - drawn.y()) * 720 / drawn.height());
  ASSERT_TRUE(WaitUntil([&] {
    Form->raise();
    return near(shown("effects-paused.png"), picture);
  }));
  Find<QTabWidget>("Pages")->setCurrentIndex(2);
  bool covered = false;
  QTimer::singleShot(0, [&] {
    auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    dialog->move(panel->mapToGlobal(QPoint(0, 0)));
    covered = WaitUntil([&] { return !near(shown("effects-font-dialog.png"), picture); }, std::chrono::seconds(10));
    dialog->reject();
  });
  QTest::mouseClick(Find<QPushButton>("btnWMFont"), Qt::LeftButton);  // modal until the dialog is closed
  ASSERT_TRUE(covered) << "the font dialog did not show over the video";
  QColor after;
  EXPECT_TRUE(WaitUntil(
      [&] {
        Form->raise();
        return near(after = shown("effects-uncovered.png"), picture);
      },
      std::chrono::seconds(10)))
      << "shows " << after.name().toStdString() << " instead of " << picture.name().toStdString();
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

// Where a press on one of the frame's handles goes (frame coordinates): the top and left edges' middles.
QPoint TopHandle(const QWidget* frame) {
  const QRect r = frame->rect().adjusted(2, 2, -2, -2);
  return {r.left() + r.width() / 2, r.top()};
}
QPoint LeftHandle(const QWidget* frame) {
  const QRect r = frame->rect().adjusted(2, 2, -2, -2);
  return {r.left(), r.top() + r.height() / 2};
}

// The source pixels a crop field's percentage takes from a side of Size pixels: truncated, even.
int CutPixels(int size, const QLineEdit* field) {
  return static_cast<int>(size * field->text().toDouble() / 100) / 2 * 2;
}

// Mean absolute difference of the output's pixels and the source's at the offset (DX, DY).
double Distance(const Bitmap& output, const Bitmap& source, int dx, int dy) {
  long sum = 0;
  long count = 0;
  for (int y = 0; y < output.Height() && y + dy < source.Height(); ++y)
    for (int x = 0; x < output.Width() * 3 && x + dx * 3 < source.Width() * 3; ++x, ++count)
      sum += std::abs(output.ScanLine(y)[x] - source.ScanLine(y + dy)[x + dx * 3]);
  return count > 0 ? static_cast<double>(sum) / count : 1e9;
}

struct TPathCase {
  const char* Name;
  int Width, Height;
  TSampleAspect Pixels;
  QRect Shown;  // where the player draws the picture in the 345x260 preview area
};

TEST(EffectFormX11Path, TheCropDrawnOnTheShownPictureIsWhatTheOutputHolds) {
  const TPathCase cases[] = {
      {"16:9", 384, 216, {1, 1}, {0, 33, 345, 194}},
      {"20:11 of 16:11 pixels", 360, 288, {16, 11}, {0, 35, 345, 190}},
  };
  for (const TPathCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TClipSpec spec;
    spec.FileName = "effects_" + std::to_string(c.Width) + "x" + std::to_string(c.Height) + "_sar" +
                    std::to_string(c.Pixels.Num) + "_" + std::to_string(c.Pixels.Den) + "_3s.avi";
    spec.VideoCodec = "mpeg4";
    spec.Width = c.Width;
    spec.Height = c.Height;
    spec.SampleAspectNum = c.Pixels.Num;
    spec.SampleAspectDen = c.Pixels.Den;
    spec.Seconds = 3;
    spec.VideoBitRate = 4000000;
    const std::string source = GenerateClip(spec);

    TScratchFolder scratch;
    TPfDataAdapter adapter(scratch.Path() + "/");
    TProbeResult probe = ProbeFile(source);
    ASSERT_EQ(probe.Status, TProbeStatus::Accepted) << probe.Message();
    TMediaInfo& item = probe.Item->Info;
    item.FrameSize = item.Aspect = item.FrameRate = "ignore_me";  // the original size
    item.VideoCodec = "mpeg4";
    item.VideoBitrate = "4000K";
    item.AudioCodec = "ignore_me";
    item.OutputExt = "avi";
    adapter.SetCurrentItem(&item);

    auto form = std::make_unique<TEffectForm>(adapter);
    const auto find = [&form](const char* name) { return form->findChild<QWidget*>(name); };
    const auto field = [&](const char* name) { return qobject_cast<QLineEdit*>(find(name)); };
    form->SetStartPage(1);
    form->show();
    ASSERT_TRUE(WaitUntil([&] { return form->Player() != nullptr && !form->Player()->PictureRect().Empty(); }));
    // The frame sits on the picture where the player draws it, its pixel shape applied.
    const qreal ratio = find("spnlOriginalVdo")->devicePixelRatioF();
    const TPlayerRect drawn = form->Player()->PictureRect();
    EXPECT_EQ(form->PictureRect(), c.Shown);
    EXPECT_NEAR(drawn.W / ratio, c.Shown.width(), 1);
    EXPECT_NEAR(drawn.H / ratio, c.Shown.height(), 1);
    auto* frame = form->findChild<TCropFrame*>("pbPreview");
    EXPECT_EQ(frame->geometry(), c.Shown);

    // A quarter of the shown picture off the top, a fifth off the left; a watermark in the kept part.
    DragWithLeftButton(frame, TopHandle(frame), TopHandle(frame) + QPoint(0, c.Shown.height() / 4));
    DragWithLeftButton(frame, LeftHandle(frame), LeftHandle(frame) + QPoint(c.Shown.width() / 5, 0));
    qobject_cast<QLineEdit*>(find("editWMContent"))->setText("ZEPHRION");
    qobject_cast<QSpinBox*>(find("editWRTop"))->setValue(60);
    qobject_cast<QSpinBox*>(find("editWRLeft"))->setValue(10);
    const QRect cropped = frame->geometry();
    const int cutLeft = CutPixels(c.Width, field("editLeft"));
    const int cutTop = CutPixels(c.Height, field("editTop"));
    const QSize kept(c.Width - cutLeft, c.Height - cutTop);
    EXPECT_EQ(qobject_cast<QLabel*>(find("lblOutputSize"))->text(),
              QString("输出尺寸: %1x%2").arg(kept.width()).arg(kept.height()));
    if (c.Pixels.Num != c.Pixels.Den) {
      QApplication::processEvents();
      form->raise();
      GrabWidget(form.get(), "effects-editor-non-square.png");
    }
    QTest::mouseClick(find("btnAllEffect"), Qt::LeftButton);
    ASSERT_TRUE(item.Crop && item.Watermark);
    EXPECT_NEAR(static_cast<double>(item.Crop->Top), 25, 0.5);
    EXPECT_NEAR(static_cast<double>(item.Crop->Left), 20, 0.5);

    // Opened again, the editor shows the stored crop where it was drawn.
    form = std::make_unique<TEffectForm>(adapter);
    form->SetStartPage(1);
    form->show();
    ASSERT_TRUE(WaitUntil([&] { return form->Player() != nullptr && !form->Player()->PictureRect().Empty(); }));
    const QRect reopened = form->findChild<TCropFrame*>("pbPreview")->geometry();
    EXPECT_NEAR(reopened.left(), cropped.left(), 1);
    EXPECT_NEAR(reopened.top(), cropped.top(), 1);
    EXPECT_NEAR(reopened.right(), cropped.right(), 1);
    EXPECT_NEAR(reopened.bottom(), cropped.bottom(), 1);
    form.reset();

    // Converted at the original size: the kept pixels themselves, shown in the kept part's shape.
    const TInputOptions input = BuildInputOptions(item, TSourceFacts{item.FilePath, "", -1});
    const TOutputOptions output = BuildOutputOptions(item, scratch.Path());
    TFFEncoder encoder;
    const int task = encoder.AddTask(item.FilePath, &input);
    ASSERT_GE(task, 0) << encoder.LastErrMsg();
    ASSERT_TRUE(encoder.SetOutputFile(task, output.FileName, &output)) << encoder.LastErrMsg();
    encoder.StartTask(0);
    encoder.ClearTasks();
    TFFDecoder decoder;
    ASSERT_TRUE(decoder.LoadFile(output.FileName)) << decoder.LastErrorMessage();
    const AVStream& stream = *decoder.FormatContext()->streams[decoder.FirstVideoStreamIndex()];
    EXPECT_EQ(stream.codecpar->width, kept.width());
    EXPECT_EQ(stream.codecpar->height, kept.height());
    EXPECT_NEAR(DisplayAspect({stream.codecpar->width, stream.codecpar->height}, StreamSampleAspect(stream)),
                kept.width() * c.Pixels.Value() / kept.height(), 0.01);
    const Bitmap original = DecodedPicture(item.FilePath, 10);
    const Bitmap converted = DecodedPicture(output.FileName, 10);
    ASSERT_EQ(converted.Width(), kept.width());
    const double atTheCut = Distance(converted, original, cutLeft, cutTop);
    EXPECT_LT(atTheCut, 8) << "the output's pixels are the source's kept part";
    EXPECT_LT(atTheCut * 3, Distance(converted, original, cutLeft + 6, cutTop + 6));
  }
}

}  // namespace
}  // namespace zephrion::test
