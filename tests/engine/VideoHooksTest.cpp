// Video hooks and the preview: conversion to the bitmap and back, the update and unhook flags, a raising
// handler, pictures used as they are, the output hook's copy, throttling, the previewer and forced
// conversion.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <future>
#include <stdexcept>
#include <thread>

#include "engine/VideoHooks.h"
#include "media/MainThread.h"
#include "tests/engine/EngineTestSupport.h"

namespace zephrion::test {
namespace {

// Passes flat-coloured frames through TVideoHooks and reads bytes back to see where a handler's
// drawing ended up. CallVideoHook works on the picture it is given, OutputHook returns a separate
// frame for the encoder, and Preview may reuse the bitmap that the output hook left behind. The
// ready flag carries that fact from a hook call to the preview. Time comes from the fixture's Now,
// so throttling is tested without waiting. Previewers are made by a factory set outside the
// fixture, which the tests that set it also reset.
TFramePtr MakeFrame(AVPixelFormat format, int width, int height, uint8_t fill) {
  TFramePtr frame(av::av_frame_alloc());
  frame->format = format;
  frame->width = width;
  frame->height = height;
  EXPECT_GE(av::av_frame_get_buffer(frame.get(), 0), 0);
  for (int plane = 0; plane < 4 && frame->data[plane] != nullptr; ++plane) {
    const int rows = plane == 0 || format != AV_PIX_FMT_YUV420P ? height : (height + 1) / 2;
    std::memset(frame->data[plane], plane == 0 ? fill : 128, static_cast<size_t>(frame->linesize[plane]) * rows);
  }
  return frame;
}

// Goes through ScanLine for each row, so it does not depend on the order of the rows in memory.
// 255 in every byte is white.
void PaintWhite(Bitmap* bitmap) {
  for (int row = 0; row < bitmap->Height(); ++row) std::memset(bitmap->ScanLine(row), 255, bitmap->BytesPerRow());
}

struct VideoHooksTest : ::testing::Test {
  int64_t Now = 1000000;
  // The clock lambda reads Now at each call, so a test moves time on by adding microseconds to it.
  TVideoHooks Hooks{nullptr, [this] { return Now; }};
  int Calls = 0;
};

TEST_F(VideoHooksTest, HookDrawingReachesTheVideoOnlyWhileUpdateStaysSet) {
  for (const bool update : {true, false}) {
    SCOPED_TRACE(update);
    TFramePtr frame = MakeFrame(AV_PIX_FMT_YUV420P, 640, 480, 16);
    int width = 0;
    int depth = 0;
    TVideoHookHandler handler = [&](TCustomFFmpeg*, Bitmap* bitmap, int, int64_t, bool& keep, bool&) {
      width = bitmap->Width();
      depth = bitmap->BitsPerPixel();
      PaintWhite(bitmap);
      // The handler paints in both passes; this flag alone decides whether the paint is converted
      // back into the video.
      keep = update;
    };
    bool ready = false;
    Hooks.CallVideoHook(handler, Hooks.InputHookConverter(), PictureOf(*frame), AV_PIX_FMT_YUV420P, 640, 480, 1, 0,
                        ready);
    EXPECT_EQ(width, 640);
    EXPECT_EQ(depth, 24);
    // Ready says that the bitmap was filled from the picture, which holds even when the drawing is
    // dropped.
    EXPECT_TRUE(ready);
    EXPECT_TRUE(static_cast<bool>(handler));
    // White in limited-range YUV is 235; untouched black stays 16.
    EXPECT_NEAR(frame->data[0][320 * 1 + 100 * frame->linesize[0]], update ? 235 : 16, 2);
  }
}

TEST_F(VideoHooksTest, UnhookRequestAndFailedConversionRemoveTheHandlerARaisingOneStays) {
  TFramePtr frame = MakeFrame(AV_PIX_FMT_YUV420P, 64, 48, 16);
  bool ready = false;
  // The handler is passed by reference, and an unhook request empties the caller's own variable,
  // which is how the test can see it.
  TVideoHookHandler unhooking = [&](TCustomFFmpeg*, Bitmap*, int, int64_t, bool&, bool& unhook) {
    ++Calls;
    unhook = true;
  };
  Hooks.CallVideoHook(unhooking, Hooks.InputHookConverter(), PictureOf(*frame), AV_PIX_FMT_YUV420P, 64, 48, 1, 0,
                      ready);
  EXPECT_EQ(Calls, 1);
  EXPECT_FALSE(static_cast<bool>(unhooking));

  TLogCapture::Clear();
  TVideoHookHandler raising = [&](TCustomFFmpeg*, Bitmap* bitmap, int, int64_t, bool&, bool&) {
    PaintWhite(bitmap);
    throw std::runtime_error("pen broke");
  };
  Hooks.CallVideoHook(raising, Hooks.InputHookConverter(), PictureOf(*frame), AV_PIX_FMT_YUV420P, 64, 48, 2, 0, ready);
  EXPECT_TRUE(TLogCapture::Contains("Error occurs VideoHook event: pen broke"));
  EXPECT_TRUE(static_cast<bool>(raising));
  // The bitmap was painted before the exception, yet the frame is still black: a raising handler's
  // drawing is not converted back. The handler itself remains set.
  EXPECT_EQ(frame->data[0][0], 16);

  // No picture to convert: logged and unhooked without calling the handler.
  TLogCapture::Clear();
  TVideoHookHandler never = [&](TCustomFFmpeg*, Bitmap*, int, int64_t, bool&, bool&) { ++Calls; };
  // An empty TPicture has no planes, so the conversion to the bitmap cannot start.
  Hooks.CallVideoHook(never, Hooks.InputHookConverter(), TPicture{}, AV_PIX_FMT_YUV420P, 64, 48, 3, 0, ready);
  EXPECT_FALSE(ready);
  EXPECT_FALSE(static_cast<bool>(never));
  // Still 1 from the unhooking handler; the handler of this last call never ran.
  EXPECT_EQ(Calls, 1);
  EXPECT_TRUE(TLogCapture::Contains("Cannot initialize the toRGB conversion context"));
}

TEST_F(VideoHooksTest, MatchingEvenRgbPictureIsUsedAsItIsAnOddWidthOneIsConverted) {
  struct TCase {
    int Width;
    bool UsedAsIs;
  };
  // Both widths get the row length of a bitmap below, so the odd width is what makes the
  // difference: 640 pixels take 1920 bytes, 641 take 1923.
  for (const TCase c : {TCase{640, true}, TCase{641, false}}) {
    SCOPED_TRACE(c.Width);
    TFramePtr frame = MakeFrame(AV_PIX_FMT_BGR24, c.Width, 480, 0);
    // Rows padded like bitmap rows.
    TPicture picture = PictureOf(*frame);
    // Changes only the step between rows, not the data. That is harmless because the frame is
    // filled with zeros throughout.
    picture.Linesize[0] = Bitmap::BytesPerRow(c.Width, 24);
    // A longer step than the frame's own would let the handler paint past the end of the buffer.
    ASSERT_LE(picture.Linesize[0], frame->linesize[0]);
    TVideoHookHandler handler = [&](TCustomFFmpeg*, Bitmap* bitmap, int, int64_t, bool&, bool&) { PaintWhite(bitmap); };
    bool ready = false;
    Hooks.CallVideoHook(handler, Hooks.InputHookConverter(), picture, AV_PIX_FMT_BGR24, c.Width, 480, 1, 0, ready);
    // When the converter's source is the frame's own memory, the bitmap was laid over the picture
    // and nothing was converted.
    EXPECT_EQ(Hooks.InputHookConverter().Source().Data[0] == frame->data[0], c.UsedAsIs);
    EXPECT_EQ(frame->data[0][0], 255);  // both ways the drawing lands in the picture
  }
}

TEST_F(VideoHooksTest, OutputHookDrawsOnAPrivateCopy) {
  TFramePtr final = MakeFrame(AV_PIX_FMT_YUV420P, 64, 48, 16);
  final->pts = 7;
  Hooks.PostHookHandler = [&](TCustomFFmpeg*, Bitmap* bitmap, int frameNumber, int64_t position, bool&, bool&) {
    EXPECT_EQ(frameNumber, 3);
    EXPECT_EQ(position, 120000);
    PaintWhite(bitmap);
  };
  bool ready = false;
  // The result is not freed here: Hooks keeps it. The pts must be carried over to it, since the
  // encoder gets this frame in place of the original.
  AVFrame* encoded = Hooks.OutputHook(final.get(), 3, 120000, ready);
  ASSERT_NE(encoded, final.get());
  EXPECT_TRUE(ready);
  EXPECT_EQ(encoded->pts, 7);
  EXPECT_NEAR(encoded->data[0][0], 235, 2);
  EXPECT_EQ(final->data[0][0], 16);
}

TEST_F(VideoHooksTest, PreviewHandlerIsThrottledToItsInterval) {
  TFramePtr frame = MakeFrame(AV_PIX_FMT_YUV420P, 64, 48, 16);
  std::vector<int> shown;
  Hooks.PreviewHandler = [&](TCustomFFmpeg*, Bitmap* bitmap, int frameNumber, int64_t) {
    ASSERT_NE(bitmap, nullptr);
    shown.push_back(frameNumber);
  };
  Hooks.SetPreviewFlags(kPreviewHandler);
  // 25 pictures a second in real time.
  for (int number = 1; number <= 10; ++number, Now += 40000)
    Hooks.Preview(PictureOf(*frame), AV_PIX_FMT_YUV420P, 64, 48, number, 0, false, 100000);
  // Pictures are 40000 apart and the interval is 100000. After picture 1, pictures 2 and 3 come at
  // 40000 and 80000 and are held back; picture 4 at 120000 is shown. The interval then starts
  // again from picture 4: on a fixed grid, picture 6 at 200000 would have been shown.
  EXPECT_EQ(shown, (std::vector<int>{1, 4, 7, 10}));
}

TEST_F(VideoHooksTest, SetPreviewFlagsForcesTheNextPreviewToConvert) {
  TFramePtr black = MakeFrame(AV_PIX_FMT_YUV420P, 64, 48, 16);
  Hooks.PostHookHandler = [](TCustomFFmpeg*, Bitmap* bitmap, int, int64_t, bool&, bool&) { PaintWhite(bitmap); };
  int firstByte = -1;
  // The first byte tells the two sources apart: 255 is the bitmap painted by the hook, 0 is the
  // black frame converted afresh.
  Hooks.PreviewHandler = [&](TCustomFFmpeg*, Bitmap* bitmap, int, int64_t) { firstByte = bitmap->ScanLine(0)[0]; };
  Hooks.SetPreviewFlags(kPreviewHandler);
  // Uses up the conversion that setting the flags has just forced, so the next preview is free to
  // reuse the bitmap.
  Hooks.Preview(PictureOf(*black), AV_PIX_FMT_YUV420P, 64, 48, 0, 0, false, 100000);  // the forced one

  // After the output hook the bitmap already shows the picture: the preview takes it as it is ...
  Now += 200000;
  bool ready = false;
  Hooks.OutputHook(black.get(), 1, 0, ready);
  // The frame passed in is black, but ready is true, so the white bitmap is shown instead.
  Hooks.Preview(PictureOf(*black), AV_PIX_FMT_YUV420P, 64, 48, 1, 0, ready, 100000);
  EXPECT_EQ(firstByte, 255);
  // ... unless the flags were set in between.
  Now += 200000;
  Hooks.OutputHook(black.get(), 2, 0, ready);
  Hooks.SetPreviewFlags(kPreviewHandler);
  Hooks.Preview(PictureOf(*black), AV_PIX_FMT_YUV420P, 64, 48, 2, 0, ready, 100000);
  // Ready was true again, but setting the flags outweighs it: luma 16 converts to 0.
  EXPECT_EQ(firstByte, 0);
}

// Shows Accept pictures, then reports its window closed.
class TTestPreviewer : public TPreviewer {
 public:
  // The counters belong to the test, because it reads them after the previewer has been destroyed.
  TTestPreviewer(int accept, int& shown, int& destroyed) : Accept(accept), Shown(shown), Destroyed(destroyed) {}
  ~TTestPreviewer() override { ++Destroyed; }
  // The refused picture is counted too: with Accept at 2, the third call raises Shown to 3 and
  // returns false.
  bool ShowPicture(Bitmap&, int, int64_t) override {
    ++Shown;
    return Shown <= Accept;
  }

 private:
  int Accept;
  int& Shown;
  int& Destroyed;
};

TEST_F(VideoHooksTest, ClosingThePreviewerStopsThePreviewAndReleasesIt) {
  int shown = 0;
  int destroyed = 0;
  SetPreviewerFactory([&] { return std::make_unique<TTestPreviewer>(2, shown, destroyed); });
  TFramePtr frame = MakeFrame(AV_PIX_FMT_YUV420P, 64, 48, 16);
  Hooks.SetPreviewFlags(kPreviewWindow);
  // Steps of 200000 exceed the interval of 100000, so throttling holds back none of the five
  // pictures.
  for (int number = 1; number <= 5; ++number, Now += 200000)
    Hooks.Preview(PictureOf(*frame), AV_PIX_FMT_YUV420P, 64, 48, number, 0, false, 100000);
  // Two accepted and one refused; pictures 4 and 5 no longer reach a previewer.
  EXPECT_EQ(shown, 3);
  EXPECT_EQ(destroyed, 1);
  EXPECT_EQ(Hooks.PreviewFlags(), 0);
  // The factory refers to locals of this test and must not outlive them. The next test also counts
  // on there being no factory.
  SetPreviewerFactory(nullptr);
}

TEST_F(VideoHooksTest, WithoutAPreviewerTheWindowBitSwitchesItselfOff) {
  TLogCapture::Clear();
  TFramePtr frame = MakeFrame(AV_PIX_FMT_YUV420P, 64, 48, 16);
  // The extra bit shows that only the window bit is cleared when no previewer can be made.
  Hooks.SetPreviewFlags(kPreviewWindow | 4);
  Hooks.Preview(PictureOf(*frame), AV_PIX_FMT_YUV420P, 64, 48, 1, 0, false, 100000);
  EXPECT_EQ(Hooks.PreviewFlags(), 4);
  EXPECT_TRUE(TLogCapture::Contains("No conversion previewer is available"));
}

// Draws on the main thread, as the application's window does.
class TMainThreadPreviewer : public TPreviewer {
 public:
  explicit TMainThreadPreviewer(std::atomic<bool>& inside) : Inside(inside) {}
  bool ShowPicture(Bitmap&, int, int64_t) override {
    // Set before the blocking call, since the test thread spins on it to learn that the worker is
    // inside ShowPicture.
    Inside = true;
    RunInMainThread([] {});
    return true;
  }

 private:
  std::atomic<bool>& Inside;
};

TEST_F(VideoHooksTest, SetPreviewFlagsOnTheMainThreadServesAPreviewWaitingForIt) {
  std::atomic<bool> inside{false};
  SetPreviewerFactory([&] { return std::make_unique<TMainThreadPreviewer>(inside); });
  TFramePtr frame = MakeFrame(AV_PIX_FMT_YUV420P, 64, 48, 16);
  Hooks.SetPreviewFlags(kPreviewWindow);
  // The preview needs its own thread to bring about the conflict: the worker waits for the main
  // thread while holding the lock that SetPreviewFlags needs. If SetPreviewFlags merely waited for
  // that lock, neither thread could go on, so it has to serve the worker's call in the meantime.
  std::future<void> worker = std::async(
      std::launch::async, [&] { Hooks.Preview(PictureOf(*frame), AV_PIX_FMT_YUV420P, 64, 48, 1, 0, false, 100000); });
  while (!inside) std::this_thread::yield();
  // The worker holds the preview lock and waits for the main thread.
  Hooks.SetPreviewFlags(kPreviewWindow | kPreviewHandler);
  EXPECT_EQ(worker.wait_for(std::chrono::seconds(5)), std::future_status::ready);
  EXPECT_EQ(Hooks.PreviewFlags(), kPreviewWindow | kPreviewHandler);
  // The factory holds a reference to the local flag, so it is removed before the test ends.
  SetPreviewerFactory(nullptr);
}

}  // namespace
}  // namespace zephrion::test
