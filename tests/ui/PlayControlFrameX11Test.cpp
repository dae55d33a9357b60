// The preview frame on a real X server: start, the time label, the end, a file without duration, mute, the aspect
// choice read back from the player's drawn rectangle, the snapshot, and a new item stopping the playback.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTest>
#include <QToolButton>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "decode/FFDecoder.h"
#include "media/WholeFileWriter.h"
#include "model/PfDataAdapter.h"
#include "play/FFPlayer.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/TestMedia.h"
#include "tests/support/WaitUntil.h"
#include "tests/ui/MouseSupport.h"
#include "tests/ui/UiWaitSupport.h"
#include "tests/ui/X11WindowSupport.h"
#include "ui/BitmapImage.h"
#include "ui/MessageBoxes.h"
#include "ui/PictureRects.h"
#include "ui/PlayControlFrame.h"
#include "ui/TrackBar.h"
#include "ui/VideoPanel.h"

namespace zephrion::test {
namespace {

// Drives the preview frame the way a user does, with clicks and keys on its child widgets, and
// reads the outcome from those widgets, the player and the collected log lines. Each test starts
// with a new fixture: a scratch folder, an adapter whose log goes into a vector, and a visible
// frame. A test usually generates a clip and hands it to Play, which selects it through the
// adapter and presses start. Playback then moves on by itself, so states that take time are polled
// with WaitUntil, while effects expected at once are checked directly after the click or key.
std::string Clip(const std::string& name, double seconds) {
  TClipSpec spec;
  spec.FileName = name;
  spec.VideoCodec = "mpeg4";
  spec.AudioCodec = "mp2";
  spec.Seconds = seconds;
  return GenerateClip(spec);
}

// Binary mode keeps the bytes as they are. A file that can't be opened gives an empty text, so
// comparing with "keep" also fails if the file has vanished.
std::string ReadFileText(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

class PlayControlFrameX11 : public ::testing::Test {
 protected:
  // The log sinks are set before the frame is built, so anything logged during its construction is
  // collected too.
  PlayControlFrameX11() : Adapter(Scratch.Path() + "/") {
    Adapter.SetOutputDir(Scratch.Path());
    // The first sink appends one line, the second replaces the whole log by a single text. Tests
    // that count lines or compare earlier ones rely on this difference: after the second sink has
    // run, Log holds exactly one element.
    Adapter.SetLogSink([this](const std::string& line) { Log.push_back(line); },
                       [this](const std::string& text) { Log = {text}; });
    Frame = std::make_unique<TPlayControlFrm>(Adapter);
    // The aspect test needs a panel that is not 4:3 at this size and stops at its ASSERT_NE
    // otherwise.
    Frame->resize(236, 270);
    Frame->show();
  }
  // The frame was built on Adapter, whose sinks write to Log, so it goes first while both still
  // exist. The explicit reset keeps this true even if the members are reordered.
  ~PlayControlFrameX11() override { Frame.reset(); }

  // Matches the object name and the type, so a base class works too: the position bar is found
  // both as QSlider and as TTrackBar. EXPECT is used because a googletest ASSERT can't stand in a
  // function that returns a value; on a miss the name is reported and null returned.
  template <typename T>
  T* Find(const char* name) {
    T* widget = Frame->findChild<T*>(name);
    EXPECT_NE(widget, nullptr) << name;
    return widget;
  }
  // Selects an item of that file and presses the start button.
  void Play(const std::string& file) {
    // The adapter is given the address of this member, so the selected item outlives the call.
    // Playing a second file reuses the same object with a new path.
    Item.FilePath = file;
    Adapter.SetCurrentItem(&Item);
    // A failed ASSERT here leaves Play but not the test that called it.
    ASSERT_TRUE(Find<QToolButton>("sbtbtnCanPlay")->isVisible());
    QTest::mouseClick(Find<QToolButton>("sbtbtnCanPlay"), Qt::LeftButton);
    // The start takes effect some time after the click; an enabled stop button is the sign that
    // playback has begun.
    ASSERT_TRUE(WaitUntil([&] { return Find<QToolButton>("btnStop")->isEnabled(); })) << Log.back();
  }
  QString TimeText() { return Find<QLabel>("lblTime")->text(); }

  // Must stay before Adapter, which is constructed from its path; members are initialised in the
  // order of their declaration.
  TScratchFolder Scratch;
  TPfDataAdapter Adapter;
  std::vector<std::string> Log;
  TMediaInfo Item;
  std::unique_ptr<TPlayControlFrm> Frame;
};

TEST_F(PlayControlFrameX11, StartPlaysTheTimeAdvancesAndTheEndStopsIt) {
  // 2.9 s tells cutting from rounding: the labels must show 00:00:02, where rounding would give
  // 00:00:03.
  Play(Clip("play_2900ms.avi", 2.9));
  EXPECT_FALSE(Find<QToolButton>("sbtbtnCanPlay")->isVisible());
  EXPECT_EQ(Find<QLabel>("lblDuration")->text(), "00:00:02");
  // Guards the index below: with fewer than two lines, the unsigned size() - 2 would wrap round to
  // a huge number.
  ASSERT_GE(Log.size(), 2u);
  EXPECT_NE(Log[Log.size() - 2].find("Format Name:"),
            std::string::npos);  // the decoder's report
  EXPECT_EQ(Log.back(), "Duration: 00:00:02, Resolution: 320x240");
  EXPECT_TRUE(WaitUntil([&] { return TimeText() == "00:00:01"; }));
  // Has to be seen before the end is awaited, because the end puts the bar back to 0.
  EXPECT_TRUE(WaitUntil([&] { return Find<QSlider>("strckbrProcess")->value() > 0; }));
  // The labels meet at the end: the frame stops and only play/pause stays enabled.
  ASSERT_TRUE(WaitUntil([&] { return Find<QToolButton>("sbtbtnCanPlay")->isVisible(); }));
  EXPECT_FALSE(Frame->Player()->Playing());
  EXPECT_TRUE(Find<QToolButton>("btnPlayPause")->isEnabled());
  EXPECT_FALSE(Find<QToolButton>("btnStop")->isEnabled());
  EXPECT_FALSE(Find<QSlider>("strckbrProcess")->isEnabled());
  EXPECT_EQ(Find<QSlider>("strckbrProcess")->value(), 0);
  // Play/pause after the end plays the file again.
  QTest::mouseClick(Find<QToolButton>("btnPlayPause"), Qt::LeftButton);
  EXPECT_TRUE(WaitUntil([&] { return Find<QToolButton>("btnStop")->isEnabled(); }));
}

TEST_F(PlayControlFrameX11, AFileWithoutDurationHidesThePositionBar) {
  // The still picture goes through the same start as a film: Play also waits here until the stop
  // button is enabled. The bar is then hidden, not just disabled.
  Play(TestMediaPath(TTestClip::StillPng));
  EXPECT_FALSE(Find<QSlider>("strckbrProcess")->isVisible());
}

TEST_F(PlayControlFrameX11, MuteTwiceRestoresTheVolume) {
  Play(Clip("play_6s.avi", 6));
  auto* volume = Find<QSlider>("strckbrVolumn");
  // A known value set before muting. After the second click both the slider and the player must
  // read 100 again, so muting must not overwrite the stored volume with 0.
  volume->setValue(100);
  QTest::mouseClick(Find<QToolButton>("btnSilent"), Qt::LeftButton);
  EXPECT_TRUE(Frame->Player()->GetMute());
  EXPECT_FALSE(volume->isEnabled());
  QTest::mouseClick(Find<QToolButton>("btnSilent"), Qt::LeftButton);
  EXPECT_FALSE(Frame->Player()->GetMute());
  EXPECT_TRUE(volume->isEnabled());
  EXPECT_EQ(volume->value(), 100);
  EXPECT_EQ(Frame->Player()->GetAudioVolume(), 100);
}

TEST_F(PlayControlFrameX11, FitFillsThePanelAndOriginalLetterboxesAgain) {
  Play(Clip("play_6s.avi", 6));
  auto* panel = Find<QWidget>("spnlPlay");
  // The player's rectangle is compared in device pixels, while width() and height() are logical
  // ones: at a ratio of 1.5 a panel 200 wide counts as 300.
  const qreal ratio = panel->devicePixelRatioF();
  const QSize device(qRound(panel->width() * ratio), qRound(panel->height() * ratio));
  // 4:3 is the shape of the generated clip, which is 320x240.
  const QRect letterboxed = QRectOf(FitRect({device.width(), device.height()}, 4.0 / 3));
  const auto drawn = [&] {
    const TPlayerRect rect = Frame->Player()->PictureRect();
    return QRect(rect.X, rect.Y, rect.W, rect.H);
  };
  // Polled, since the rectangle may not be there yet when the stop button becomes enabled.
  ASSERT_TRUE(WaitUntil([&] { return drawn() == letterboxed; })) << drawn().width() << "x" << drawn().height();
  // If both rectangles were equal, the switches below would pass without changing anything.
  ASSERT_NE(letterboxed, QRect(QPoint(0, 0), device));  // the panel is not 4:3
  auto* aspect = Find<QComboBox>("cbbScreen");
  aspect->setCurrentIndex(1);  // "适应屏幕"
  EXPECT_TRUE(WaitUntil([&] { return drawn() == QRect(QPoint(0, 0), device); }));
  GrabWidget(panel, "play-control-fit.png");
  aspect->setCurrentIndex(0);  // "原始比例"
  EXPECT_TRUE(WaitUntil([&] { return drawn() == letterboxed; }));
  GrabWidget(panel, "play-control-original.png");
}

TEST_F(PlayControlFrameX11, SnapshotWritesTheShownPictureAsJpeg) {
  const std::string file = Clip("play_6s.avi", 6);
  Play(file);
  ASSERT_TRUE(WaitUntil([&] { return TimeText() == "00:00:01"; }));
  QTest::mouseClick(Find<QToolButton>("btnPlayPause"), Qt::LeftButton);  // pause
  // The pause must have taken effect before the snapshot. It holds the picture still, so the time
  // read further down belongs to the picture that was saved.
  ASSERT_TRUE(WaitUntil([&] { return Frame->Player()->Paused(); }));
  // A full copy, so that the check below covers the content of the earlier lines and not just
  // their number.
  const std::vector<std::string> before = Log;
  QTest::mouseClick(Find<QToolButton>("btnSnap"), Qt::LeftButton);
  ASSERT_EQ(Log.size(), before.size() + 1);
  // The line is added: what the log held stays.
  EXPECT_TRUE(std::equal(before.begin(), before.end(), Log.begin()));
  // rfind with start position 0 can match at the very beginning or not at all, so this tests for a
  // prefix.
  ASSERT_EQ(Log.back().rfind("截图成功: ", 0), 0u) << Log.back();
  // What follows the prefix is the path. size() counts bytes, which is what substr needs: in UTF-8
  // the prefix has 4 characters of 3 bytes plus a colon and a space, 14 in all.
  const std::string path = Log.back().substr(std::string("截图成功: ").size());
  int64_t time = -1;
  // Called for the time alone; the returned picture is dropped.
  Frame->Player()->Snapshot(time);
  EXPECT_EQ(std::filesystem::path(path).parent_path(), std::filesystem::path(Scratch.Path()));
  EXPECT_EQ(std::filesystem::path(path).stem().string().size(), 16u);
  // A file that can't be read as JPEG leaves a null image of size 0x0, which the size check below
  // catches.
  const QImage saved(QString::fromStdString(path), "JPEG");
  ASSERT_EQ(saved.size(), QSize(320, 240));

  // The decoder's picture at that time.
  TFFDecoder decoder;
  ASSERT_TRUE(decoder.LoadFile(file));
  ASSERT_GE(decoder.SelectVideoStream(-1), 0);
  Bitmap expected;
  while (decoder.Decode()) {
    // Times are in microseconds, and 20000 is half the 40000 between pictures at 25 per second.
    // For time 1480000 the picture at 1440000 is passed over, as 1460000 is too small, and the one
    // at 1480000 is taken. If the copy fails, the loop goes on to the next picture.
    if (decoder.FramePTS() + 20000 >= time && decoder.CopyToBitmap(expected)) break;
  }
  // Both images are brought to one pixel format before their colours are compared.
  const QImage reference = CopyToImage(expected).convertToFormat(QImage::Format_RGB32);
  const QImage shot = saved.convertToFormat(QImage::Format_RGB32);
  ASSERT_EQ(reference.size(), shot.size());
  // Every fourth pixel in both directions gives 60 rows of 80 pixels with 3 channels, 14400
  // values. The limit of 12 per value therefore allows a sum just under 172800.
  long difference = 0;
  for (int y = 0; y < 240; y += 4)
    for (int x = 0; x < 320; x += 4) {
      const QColor a = reference.pixelColor(x, y), b = shot.pixelColor(x, y);
      difference += std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
    }
  EXPECT_LT(difference / (60.0 * 80 * 3), 12.0);  // JPEG noise only
}

TEST_F(PlayControlFrameX11, TheSKeySavesUnderAFreshNameAndNeverOverwritesAFile) {
  Play(Clip("play_6s.avi", 6));
  ASSERT_TRUE(WaitUntil([&] { return TimeText() == "00:00:01"; }));
  // This file has the name the generator gives out first, so the frame meets a collision on its
  // first try.
  const std::string taken = Scratch.Name("AAAAAAAAAAAAAAAA.jpg");
  ASSERT_EQ(WriteWholeFile(taken, "keep"), 0);
  std::vector<std::string> names = {"AAAAAAAAAAAAAAAA", "BBBBBBBBBBBBBBBB"};
  // Gives the names in turn and repeats the last one for ever, so the vector never runs empty and
  // front() stays valid. names is captured by reference, so assigning to it later changes what the
  // frame gets.
  Frame->SetSnapshotNames([&names] {
    const std::string name = names.front();
    if (names.size() > 1) names.erase(names.begin());
    return name;
  });
  QTest::keyClick(Find<QWidget>("spnlPlay"), Qt::Key_S);
  // The first name exists already, so the second must have been asked for and used.
  EXPECT_EQ(Log.back(), "截图成功: " + Scratch.Name("BBBBBBBBBBBBBBBB.jpg"));
  EXPECT_EQ(ReadFileText(taken), "keep");
  EXPECT_EQ(QImage(QString::fromStdString(Scratch.Name("BBBBBBBBBBBBBBBB.jpg")), "JPEG").size(), QSize(320, 240));
  // Every name taken: nothing is written, and the log says so.
  names = {"AAAAAAAAAAAAAAAA"};
  // The generator now returns the same taken name on every call, so the key press coming back at
  // all shows that the number of tries is limited.
  QTest::keyClick(Find<QWidget>("spnlPlay"), Qt::Key_S);
  EXPECT_EQ(Log.back().rfind("截图失败: ", 0), 0u) << Log.back();
  EXPECT_EQ(ReadFileText(taken), "keep");
}

TEST_F(PlayControlFrameX11, AClickOnThePositionBarSeeksExactlyThereAndTheArrowKeysStep) {
  TClipSpec spec;  // one key picture every 10 s: an exact seek decodes up to its target
  spec.FileName = "play_h264_12s.mp4";
  spec.VideoCodec = "libx264";
  spec.AudioCodec = "aac";
  spec.Seconds = 12;
  Play(GenerateClip(spec));
  auto* track = Find<TTrackBar>("strckbrProcess");
  ASSERT_TRUE(WaitUntil([&] { return TimeText() == "00:00:01"; }));
  // In microseconds, about 12000000 for this clip.
  const int64_t duration = Frame->Player()->FileDuration();
  struct TCase {
    double Share;
    bool Paused;
  };
  // The playing case comes last, so the drag and the arrow keys below start with a running
  // playback.
  for (const TCase item : {TCase{0.25, true}, TCase{0.9, true}, TCase{0.5, false}}) {
    SCOPED_TRACE(testing::Message() << item.Share * 100 << " %" << (item.Paused ? ", paused" : ", playing"));
    // The button toggles, so it is pressed just when the state differs: once to pause for the
    // first case, not for the second, and once more to resume for the third.
    if (Frame->Player()->Paused() != item.Paused) QTest::mouseClick(Find<QToolButton>("btnPlayPause"), Qt::LeftButton);
    ASSERT_TRUE(WaitUntil([&] { return Frame->Player()->Paused() == item.Paused; }));
    QTest::mouseClick(track, Qt::LeftButton, {},
                      QPoint(static_cast<int>(track->width() * item.Share), track->height() / 2));
    // The bar jumps to the place clicked (not a page step), and the player to the time there.
    EXPECT_NEAR(static_cast<double>(track->value()) / track->maximum(), item.Share, 0.06);
    // Taken from the bar's value and not from the click, because the thumb and rounding shift the
    // value a little. Multiplying first keeps the fraction: value / maximum in whole numbers would
    // be 0 for any place before the end.
    const int64_t target = duration * track->value() / track->maximum();
    ASSERT_TRUE(WaitUntil([&] { return !Frame->Player()->Seeking(); }));
    // -1 fails the checks below if no time is filled in.
    int64_t shown = -1;
    Frame->Player()->Snapshot(shown);
    if (item.Paused) {
      // Paused, the picture must be within 40 ms, one picture at 25 per second. Stopping at the
      // key picture at 0 s would miss the 3 s target of the first case by 3000000.
      EXPECT_NEAR(static_cast<double>(shown), static_cast<double>(target), 40000.0);
    } else {
      // While playing, the picture may have moved on before it is read, hence half a second of
      // room upwards but still one picture downwards.
      EXPECT_GE(shown, target - 40000);
      EXPECT_LT(shown, target + 500000);
    }
  }
  // Dragging the thumb: key pictures on the way, and where it is let go the exact picture (playing again).
  {
    // initFrom fills in the general widget state but not the slider's range or value, so the
    // rectangle found with it is used for the thumb's width alone.
    QStyleOptionSlider option;
    option.initFrom(track);
    const QRect handle = track->style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, track);
    // The left edge of the thumb, which travels over the track's width less its own. With a track
    // of 200, a thumb of 10 and the value at half, this gives 95, and the press lands in its
    // middle at 100.
    const int from = QStyle::sliderPositionFromValue(track->minimum(), track->maximum(), track->value(),
                                                     track->width() - handle.width());
    DragWithLeftButton(track, QPoint(from + handle.width() / 2, track->height() / 2),
                       QPoint(track->width() * 3 / 4, track->height() / 2));
    const int64_t target = duration * track->value() / track->maximum();
    EXPECT_NEAR(static_cast<double>(target), duration * 0.75, duration * 0.08);
    // Both conditions are needed: a key picture from before the target may still be showing at a
    // moment when no seek is running.
    ASSERT_TRUE(WaitUntil([&] {
      int64_t shown = -1;
      Frame->Player()->Snapshot(shown);
      return !Frame->Player()->Seeking() && shown >= target - 40000;
    }));
    int64_t shown = -1;
    Frame->Player()->Snapshot(shown);
    // The upper limit catches the other side: let go near 9 s, the key picture at 10 s would be
    // too late.
    EXPECT_LT(shown, target + 500000);
    EXPECT_FALSE(Frame->Player()->Paused());
  }
  // Right and Left step 5 s from where the playback is.
  QTest::mouseClick(track, Qt::LeftButton, {}, QPoint(track->width() / 4, track->height() / 2));
  // About 3 s, so a step of 5 s to the right and back again stays inside the 12 s clip.
  const int64_t clicked = duration * track->value() / track->maximum();
  ASSERT_TRUE(WaitUntil([&] { return std::llabs(Frame->Player()->CurrentPosition() - clicked) < 300000; }));
  // Read just before the key press, since the playback keeps running and the step counts from
  // here.
  const int64_t from = Frame->Player()->CurrentPosition();
  QTest::keyClick(Find<QWidget>("spnlPlay"), Qt::Key_Right);
  ASSERT_TRUE(WaitUntil([&] { return std::llabs(Frame->Player()->CurrentPosition() - (from + 5000000)) < 500000; },
                        std::chrono::seconds(20)))
      << Frame->Player()->CurrentPosition();
  QTest::keyClick(Find<QWidget>("spnlPlay"), Qt::Key_Left);
  // The room is wider than for the step to the right, because the time played between the two keys
  // is added to the position.
  ASSERT_TRUE(WaitUntil([&] { return std::llabs(Frame->Player()->CurrentPosition() - from) < 800000; },
                        std::chrono::seconds(20)))
      << Frame->Player()->CurrentPosition();
}

TEST_F(PlayControlFrameX11, TheLargerWindowCarriesTheFileNameAndEscOrItsCloseButtonBringsThePictureBack) {
  const std::string file = Clip("play_larger_20s.avi", 20);
  Play(file);
  auto* panel = Find<TVideoPanel>("spnlPlay");
  // The larger window is looked up on the X server by this exact title, so the title is checked
  // along with it.
  const std::string title = std::filesystem::path(file).filename().string() + " - " + ProgramTitle().toStdString();
  // A return is complete when playback still runs, the player draws into the panel's own window
  // again and no window with the title is left.
  const auto backInThePanel = [&] {
    return Frame->Player()->Playing() && Frame->Player()->WindowHandle() == panel->NativeWindow() &&
           FindWindowByTitle(title) == 0;
  };
  enum TWay { wEscInIt, wEscInTheMainWindow, wCloseButton };
  for (const TWay way : {wEscInIt, wEscInTheMainWindow, wCloseButton}) {
    SCOPED_TRACE(way == wEscInIt ? "Esc in the larger window" : way == wEscInTheMainWindow ? "Esc in the frame" : "×");
    ASSERT_TRUE(WaitUntil([&] { return Frame->Player()->CurrentPosition() > 500000; }));
    QTest::mouseDClick(panel, Qt::LeftButton);
    uint64_t larger = 0;
    // The handle is kept from inside the condition for the keys and requests below. A window can
    // exist before it is shown, so both are awaited.
    ASSERT_TRUE(WaitUntil([&] { return (larger = FindWindowByTitle(title)) != 0 && WindowShown(larger); }));
    // While the picture is in the larger window, the player holds no handle of the panel.
    EXPECT_EQ(Frame->Player()->WindowHandle(), 0u);
    if (way == wEscInIt) {
      SendEscape(larger);
      GrabWidget(Frame.get(), "play-control-larger-window-left.png");
    } else if (way == wEscInTheMainWindow) {
      // The user comes back to the program's window first (the larger window had the keyboard).
      GiveFocus(Frame->window()->winId());
      ASSERT_TRUE(QTest::qWaitForWindowActive(Frame->window()));
      QTest::keyClick(Frame.get(), Qt::Key_Escape);
    } else {
      SendCloseRequest(larger);
    }
    ASSERT_TRUE(WaitUntil(backInThePanel));
    // The playback goes on in the panel: the time moves and the pause glyph stays.
    const int64_t at = Frame->Player()->CurrentPosition();
    EXPECT_TRUE(WaitUntil([&] { return Frame->Player()->CurrentPosition() > at + 300000; }));
    EXPECT_FALSE(Frame->Player()->Paused());
    EXPECT_TRUE(Find<QToolButton>("btnStop")->isEnabled());
  }
}

TEST_F(PlayControlFrameX11, TheTimeLabelsResetWithThePictureAfterStopAndDeselecting) {
  const std::string file = Clip("play_6s.avi", 6);
  // The second round calls Play again, so it also shows that a stopped frame can be started anew.
  for (const bool deselect : {false, true}) {
    SCOPED_TRACE(deselect ? "deselected" : "stopped");
    Play(file);
    // The label must have left 00:00:00 first, or the reset below would prove nothing.
    ASSERT_TRUE(WaitUntil([&] { return TimeText() == "00:00:01"; }));
    if (deselect) {
      Adapter.SetCurrentItem(nullptr);
    } else {
      QTest::mouseClick(Find<QToolButton>("btnStop"), Qt::LeftButton);
    }
    ServeMainThreadFor(std::chrono::milliseconds(200));  // nothing still on its way moves them again
    EXPECT_EQ(TimeText(), "00:00:00");
    EXPECT_EQ(Find<QLabel>("lblDuration")->text(), "00:00:00");
  }
}

TEST_F(PlayControlFrameX11, AFailedSnapshotSaysWhyInTheLog) {
  Play(Clip("play_6s.avi", 6));
  // Changed after the start, so just the snapshot meets it. Neither level of the path exists, and
  // the snapshot must fail rather than create them.
  Adapter.SetOutputDir(Scratch.Name("missing/folder"));
  ASSERT_TRUE(WaitUntil([&] { return TimeText() == "00:00:01"; }));
  EXPECT_EQ(Frame->Snapshot(), "");
  ASSERT_FALSE(Log.empty());
  EXPECT_EQ(Log.back().rfind("截图失败: ", 0), 0u) << Log.back();
}

TEST_F(PlayControlFrameX11, ANewItemStopsThePlaybackAndNoItemShowsNoVideo) {
  Play(Clip("play_6s.avi", 6));
  TMediaInfo other;
  // The same file in another object: playback must stop because the item changed, even though the
  // path did not.
  other.FilePath = Item.FilePath;
  Adapter.SetCurrentItem(&other);
  EXPECT_FALSE(Frame->Player()->Playing());
  EXPECT_TRUE(Find<QToolButton>("sbtbtnCanPlay")->isVisible());
  EXPECT_FALSE(Find<QToolButton>("btnStop")->isEnabled());
  EXPECT_EQ(Find<TVideoPanel>("spnlPlay")->Caption(), "");
  // Also takes the selection off the local item, whose life ends before the fixture destroys the
  // frame.
  Adapter.SetCurrentItem(nullptr);
  EXPECT_FALSE(Find<QToolButton>("sbtbtnCanPlay")->isVisible());
  EXPECT_EQ(Find<TVideoPanel>("spnlPlay")->Caption(), "无视频");
  EXPECT_EQ(Frame->CurrentItem(), nullptr);
}

TEST_F(PlayControlFrameX11, KeysOnThePreviewMuteFillSetTheVolumeAndPause) {
  Play(Clip("play_6s.avi", 6));
  auto* panel = Find<QWidget>("spnlPlay");
  QTest::keyClick(panel, Qt::Key_M);
  EXPECT_TRUE(Frame->Player()->GetMute());
  QTest::keyClick(panel, Qt::Key_F);
  EXPECT_EQ(Find<QComboBox>("cbbScreen")->currentIndex(), 1);
  QTest::keyClick(panel, Qt::Key_F);
  EXPECT_EQ(Find<QComboBox>("cbbScreen")->currentIndex(), 0);
  // Unmutes again before the volume is tried, as the slider is disabled while muted.
  QTest::keyClick(panel, Qt::Key_M);
  const int volume = Find<QSlider>("strckbrVolumn")->value();
  QTest::keyClick(panel, Qt::Key_Down);
  // One key press is worth 10, and the slider and the player must agree on the new value.
  EXPECT_EQ(Find<QSlider>("strckbrVolumn")->value(), volume - 10);
  EXPECT_EQ(Frame->Player()->GetAudioVolume(), volume - 10);
  QTest::keyClick(panel, Qt::Key_Space);
  EXPECT_TRUE(WaitUntil([&] { return Frame->Player()->Paused(); }));
}

}  // namespace
}  // namespace zephrion::test
