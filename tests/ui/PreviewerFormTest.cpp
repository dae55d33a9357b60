// The conversion previewer window: created on the first picture with its size and time caption, dragged
// by its picture, refusing pictures once closed, leaving other application-wide filters working, and
// switching a real conversion's preview off when the user closes it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "encoder/FFEncoder.h"
#include "media/MainThread.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/TestMedia.h"
#include "ui/PreviewerForm.h"

namespace zephrion::test {
namespace {

// A 24-bit picture of one colour.
Bitmap Filled(int width, int height, uint8_t blue, uint8_t green, uint8_t red) {
  Bitmap bitmap(width, height, 24);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      // Three bytes per pixel in the order blue, green, red: pixel 10 of a row starts at byte 30,
      // and the arguments 0, 0, 255 give red. Each row is asked for through ScanLine, so nothing
      // here depends on how rows are laid out in memory.
      uint8_t* pixel = bitmap.ScanLine(y) + x * 3;
      pixel[0] = blue, pixel[1] = green, pixel[2] = red;
    }
  return bitmap;
}

// ShowPicture as the engine calls it, from a worker thread, while the main thread serves the call queue.
bool OfferFromWorker(TPreviewer& previewer, Bitmap& bitmap, int frameNumber, int64_t pts) {
  // Atomic because the main thread polls it while the worker runs. shown can be a plain bool,
  // since it is read after join.
  std::atomic<bool> done{false};
  bool shown = false;
  std::thread worker([&] {
    shown = previewer.ShowPicture(bitmap, frameNumber, pts);
    done = true;
  });
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!done && std::chrono::steady_clock::now() < deadline) {
    // Runs the calls queued for the main thread; the line after it handles Qt's own events. A main
    // thread that went straight to join would serve neither.
    WaitAndSynchronize(std::chrono::milliseconds(10));
    QApplication::processEvents();
  }
  worker.join();
  return shown;
}

// Counts the mouse presses that reach it on any object.
class TPressCounter : public QObject {
 public:
  int Presses = 0;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    // Qt passes a press to the native window object as well as to the widget. Counting widgets
    // alone makes one click count once.
    if (event->type() == QEvent::MouseButtonPress && watched->isWidgetType()) ++Presses;
    // False lets the event travel on, so counting changes nothing for its receiver.
    return false;
  }
};

TEST(PreviewerForm, FirstPictureMakesTheWindowLaterOnesKeepItsSize) {
  TFormPreviewer previewer;
  EXPECT_EQ(previewer.PreviewForm(), nullptr);
  Bitmap red = Filled(160, 120, 0, 0, 255);
  // The time is in microseconds: 1500000 becomes the caption 00:00:01.500 checked below.
  ASSERT_TRUE(OfferFromWorker(previewer, red, 1, 1500000));
  TPreviewForm* form = previewer.PreviewForm();
  ASSERT_NE(form, nullptr);
  EXPECT_TRUE(form->isVisible());
  EXPECT_TRUE(form->windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_TRUE(form->windowFlags() & Qt::Tool);
  EXPECT_EQ(form->size(), QSize(160, 120));
  EXPECT_EQ(form->windowTitle(), "00:00:01.500");
  EXPECT_EQ(form->Picture().pixelColor(10, 10), QColor(255, 0, 0));
  EXPECT_EQ(previewer.FrameNumber(), 1);

  Bitmap blue = Filled(320, 240, 255, 0, 0);
  // The second picture differs in size, colour and time at once. The window must keep 160x120
  // although the picture is 320x240, and a picture without a time gets N/A instead of a number.
  ASSERT_TRUE(OfferFromWorker(previewer, blue, 2, AV_NOPTS_VALUE));
  EXPECT_EQ(form->size(), QSize(160, 120));
  EXPECT_EQ(form->windowTitle(), "N/A");
  EXPECT_EQ(form->Picture().pixelColor(10, 10), QColor(0, 0, 255));
}

TEST(PreviewerForm, AfterTheUserClosesItNoPictureIsTakenOrDrawn) {
  TFormPreviewer previewer;
  Bitmap red = Filled(64, 48, 0, 0, 255);
  ASSERT_TRUE(OfferFromWorker(previewer, red, 1, 0));
  // close() returns true when the widget accepted it. The form object stays alive afterwards, as
  // its picture and caption are still read below.
  ASSERT_TRUE(previewer.PreviewForm()->close());
  EXPECT_TRUE(previewer.Closed());
  Bitmap green = Filled(64, 48, 0, 255, 0);
  // Had this picture been taken, the colour would be green and the caption 00:00:00.040; both must
  // still be those of the first one.
  EXPECT_FALSE(OfferFromWorker(previewer, green, 2, 40000));
  EXPECT_EQ(previewer.PreviewForm()->Picture().pixelColor(5, 5), QColor(255, 0, 0));
  EXPECT_EQ(previewer.PreviewForm()->windowTitle(), "00:00:00.000");
}

TEST(PreviewerForm, DraggingThePictureMovesTheWindow) {
  TFormPreviewer previewer;
  Bitmap picture = Filled(100, 80, 40, 40, 40);
  ASSERT_TRUE(OfferFromWorker(previewer, picture, 1, 0));
  TPreviewForm* form = previewer.PreviewForm();
  // Compared as a difference, because the window's starting place is not fixed here.
  const QPoint before = form->pos();
  QTest::mousePress(form, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
  QTest::mouseMove(form, QPoint(40, 30));
  QTest::mouseRelease(form, Qt::LeftButton, Qt::NoModifier, QPoint(40, 30));
  // The pointer goes from (10, 10) to (40, 30), so the window has to move by 30 and 20.
  EXPECT_EQ(form->pos() - before, QPoint(30, 20));
}

TEST(PreviewerForm, AnEarlierApplicationFilterKeepsItsEventsBeforeAndAfter) {
  TPressCounter counter;
  // Installed before the previewer exists. Qt asks the application filter installed last first, so
  // the previewer's sees each event before this one, and what it swallows never gets here.
  qApp->installEventFilter(&counter);
  QWidget other;
  other.resize(50, 50);
  other.show();
  {
    // Lives in its own block so that the last click comes after its destruction and shows that the
    // counter still receives events.
    TFormPreviewer previewer;
    Bitmap picture = Filled(64, 48, 0, 0, 0);
    ASSERT_TRUE(OfferFromWorker(previewer, picture, 1, 0));
    QTest::mouseClick(&other, Qt::LeftButton);
    EXPECT_EQ(counter.Presses, 1);  // events of other windows pass the previewer's filter
    QTest::mouseClick(previewer.PreviewForm(), Qt::LeftButton);
    EXPECT_EQ(counter.Presses, 1);  // a press on the picture is the previewer's own (it drags)
  }
  QTest::mouseClick(&other, Qt::LeftButton);
  EXPECT_EQ(counter.Presses, 2);
  qApp->removeEventFilter(&counter);
}

// Counts what the engine offers and when.
class TCountingPreviewer : public TFormPreviewer {
 public:
  // Static because the engine makes the previewer through the factory and the test never holds the
  // object. Atomic because pictures are offered from another thread than the one that reads the
  // counts. Nothing resets them, so the numbers suit a single conversion per process.
  static inline std::atomic<int> Offers{0};
  static inline std::atomic<int> OffersAfterRefusal{0};
  static inline std::atomic<bool> Refused{false};
  bool ShowPicture(Bitmap& bitmap, int frameNumber, int64_t pts) override {
    ++Offers;
    // Tested before the picture is passed on, so the refused offer itself doesn't count. If the
    // third offer is refused, Offers is 3 and this stays 0; a fourth would make it 1.
    if (Refused) ++OffersAfterRefusal;
    const bool shown = TFormPreviewer::ShowPicture(bitmap, frameNumber, pts);
    if (!shown) Refused = true;
    return shown;
  }
};

TEST(PreviewerForm, ClosingItDuringAConversionStopsTheEngineOfferingPictures) {
  TPreviewerFactory installed = [] { return std::make_unique<TCountingPreviewer>(); };
  // The factory is a program-wide setting, so it is cleared again once the conversion loop is
  // over.
  SetPreviewerFactory(installed);
  TScratchFolder scratch;
  TClipSpec spec;
  spec.FileName = "previewer_10s.avi";
  spec.VideoCodec = "mpeg4";
  spec.Seconds = 10;
  const std::string source = GenerateClip(spec);

  TFFEncoder encoder;
  encoder.SetPreview(true);
  const int index = encoder.AddTask(source);
  ASSERT_GE(index, 0) << encoder.LastErrMsg();
  // No waiting time between previews, so a low number of offers at the end can't be put down to
  // the interval.
  encoder.Task(index).SetPreviewIntervalUs(0);
  TOutputOptions options;
  options.VideoCodec = "mpeg4";
  ASSERT_TRUE(encoder.SetOutputFile(index, scratch.Name("out.avi"), &options)) << encoder.LastErrMsg();
  std::atomic<bool> ended{false};
  encoder.SetOnTerminate([&](TCustomEncoder*, const TTerminateInfo& info) {
    // A negative index is taken as the end of the whole run; reports for a single task are passed
    // over.
    if (info.TaskIndex < 0) ended = true;
  });
  encoder.StartTask(1);
  bool closed = false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (!ended && std::chrono::steady_clock::now() < deadline) {
    // The loop has to serve both queues until the end: queued calls let the previewer show its
    // picture, and Qt's events let the window appear and close.
    WaitAndSynchronize(std::chrono::milliseconds(5));
    QApplication::processEvents();
    // The user closes the window once it shows a picture.
    if (!closed) {
      // The window is searched for on every turn, since it doesn't exist until the first picture
      // arrives. closed stays false until a close is accepted, after which the search stops while
      // the loop keeps serving the conversion.
      for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window->objectName() == "PreviewForm" && window->isVisible()) closed = window->close();
      }
    }
  }
  // Done before the ASSERT, which could leave the test and let the counting previewer reach later
  // ones.
  SetPreviewerFactory({});
  ASSERT_TRUE(ended);
  encoder.ClearTasks();
  EXPECT_TRUE(closed);
  EXPECT_TRUE(TCountingPreviewer::Refused);
  EXPECT_EQ(TCountingPreviewer::OffersAfterRefusal, 0);
  // Some room is left, as a few pictures can be offered before the loop finds the window and
  // closes it.
  EXPECT_LE(TCountingPreviewer::Offers, 5);  // of 250 pictures: offering stopped at the refusal
}

}  // namespace
}  // namespace zephrion::test
