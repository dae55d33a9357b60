// Drawing into a host's native X11 window through SDL (under the test X server): the picture placed by
// the aspect rules, read back from where the player drew it; its colours and bars read back from the
// window, with overlay rectangles over it; resizing; a window id that names no window; a screenshot for the
// reviewer.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <utility>

#include "tests/play/HostWindow.h"
#include "tests/play/PlayTestSupport.h"

namespace zephrion::test {
namespace {

bool HaveDisplay() {
  const char* display = std::getenv("DISPLAY");
  return display != nullptr && *display != '\0';
}

TEST(Display, PictureIsPlacedByTheAspectRatio) {
  if (!HaveDisplay()) GTEST_SKIP() << "no X display";
  const std::string clip = PlayClip("h264_640x480_1s.mp4", 1.0, "libx264", "", 640, 480);
  struct TCase {
    float Aspect;
    TPlayerRect Drawn;
  };
  // 640 x 480 with square pixels in a 345 x 260 window.
  const TCase cases[] = {
      {0.0f, {0, 1, 345, 258}},
      {-1.0f, {0, 0, 345, 260}},  // the window exactly
      {2.35f, {0, 57, 345, 146}},
  };
  for (const TCase& item : cases) {
    SCOPED_TRACE(item.Aspect);
    THostWindow host(345, 260);
    ASSERT_TRUE(host.Valid());
    TFFPlayer player;
    TPlayerRecorder recorder(player);
    player.SetAspectRatio(item.Aspect);
    ASSERT_TRUE(player.Open(clip, host.Id(), true)) << player.LastErrorMessage();
    ASSERT_TRUE(recorder.WaitFor(psPause));
    ASSERT_TRUE(WaitUntil([&] { return !player.PictureRect().Empty(); }));
    EXPECT_EQ(player.PictureRect(), item.Drawn);
    player.Stop(true);
  }
}

TEST(Display, AspectChangeAndHostResizePlaceThePausedPictureAgain) {
  if (!HaveDisplay()) GTEST_SKIP() << "no X display";
  THostWindow host(345, 260);
  ASSERT_TRUE(host.Valid());
  TFFPlayer player;
  TPlayerRecorder recorder(player);
  ASSERT_TRUE(player.Open(PlayClip("h264_640x480_1s.mp4", 1.0, "libx264", "", 640, 480), host.Id(), true))
      << player.LastErrorMessage();
  ASSERT_TRUE(recorder.WaitFor(psPause));
  ASSERT_TRUE(WaitUntil([&] { return player.PictureRect() == TPlayerRect{0, 1, 345, 258}; }));
  player.SetAspectRatio(2.35f);
  EXPECT_TRUE(WaitUntil([&] { return player.PictureRect() == TPlayerRect{0, 57, 345, 146}; }));
  player.SetAspectRatio(0);
  host.Resize(400, 200);
  player.HostResized(400, 200);
  // 4:3 in 400 x 200: as high as the window.
  EXPECT_TRUE(WaitUntil([&] {
    return player.PictureRect() == TPlayerRect{67, 0, 266, 200};
  })) << player.PictureRect().X
      << "," << player.PictureRect().Y << " " << player.PictureRect().W << "x" << player.PictureRect().H;
}

TEST(Display, HostWindowShowsThePictureColoursAndBlackBars) {
  if (!HaveDisplay()) GTEST_SKIP() << "no X display";
  TClipSpec spec;
  spec.FileName = "play/h264_640x480_blue_1s.mp4";
  spec.VideoCodec = "libx264";
  spec.Width = 640;
  spec.Height = 480;
  spec.Seconds = 1.0;
  spec.VideoPattern = "color=c=0x2060C0";
  const std::string clip = GenerateClip(spec);
  THostWindow host(345, 260, 700, 500);
  ASSERT_TRUE(host.Valid());
  TFFPlayer player;
  TPlayerRecorder recorder(player);
  ASSERT_TRUE(player.Open(clip, host.Id(), true)) << player.LastErrorMessage();
  ASSERT_TRUE(recorder.WaitFor(psPause));
  uint8_t rgb[3] = {};
  const auto shows = [&](int x, int y, int r, int g, int b) {
    return WaitUntil(
        [&] {
          return host.Pixel(x, y, rgb) && std::abs(rgb[0] - r) <= 10 && std::abs(rgb[1] - g) <= 10 &&
                 std::abs(rgb[2] - b) <= 10;
        },
        std::chrono::seconds(10));
  };
  const auto shown = [&] { return testing::Message() << int(rgb[0]) << "," << int(rgb[1]) << "," << int(rgb[2]); };
  // 4:3 fills the window but for a row at the top and the bottom.
  EXPECT_TRUE(shows(172, 20, 0x20, 0x60, 0xC0)) << "the picture shows " << shown();
  // At 2.35 the same place is a bar: it is painted black over what the picture left there.
  player.SetAspectRatio(2.35f);
  ASSERT_TRUE(WaitUntil([&] { return player.PictureRect() == TPlayerRect{0, 57, 345, 146}; }));
  EXPECT_TRUE(shows(172, 20, 0, 0, 0)) << "the top bar shows " << shown();
  EXPECT_TRUE(shows(172, 240, 0, 0, 0)) << "the bottom bar shows " << shown();
  EXPECT_TRUE(shows(172, 130, 0x20, 0x60, 0xC0)) << "the picture shows " << shown();
  // Overlays over the paused picture: an opaque one, then a see-through one in its place; the redraw
  // starts from the clean picture, so nothing of the first stays and the second is blended once.
  player.SetOverlayRects({{100, 100, 40, 40}}, {255, 0, 0, 255});
  EXPECT_TRUE(shows(120, 120, 255, 0, 0)) << "the opaque overlay shows " << shown();
  EXPECT_TRUE(shows(172, 130, 0x20, 0x60, 0xC0)) << "beside the overlay the picture shows " << shown();
  player.SetOverlayRects({{100, 100, 40, 40}}, {0, 0, 0, 128});
  EXPECT_TRUE(shows(120, 120, 0x10, 0x30, 0x60)) << "the see-through overlay shows " << shown();
  player.SetOverlayRects({}, {});
  EXPECT_TRUE(shows(120, 120, 0x20, 0x60, 0xC0)) << "without overlays the picture shows " << shown();
  player.Stop(true);
}

TEST(Display, WindowThatDoesNotExistFailsTheOpen) {
  if (!HaveDisplay()) GTEST_SKIP() << "no X display";
  const std::string clip = PlayClip("h264_aac_2s.mp4");
  THostWindow gone(64, 48);
  ASSERT_TRUE(gone.Valid());
  gone.DestroyWindow();
  // A window that was there, and ids no window can have.
  for (const uint64_t id : {gone.Id(), uint64_t{0xFFFFFFFF}, uint64_t{1} << 40}) {
    SCOPED_TRACE(id);
    TFFPlayer player;
    TPlayerRecorder recorder(player);
    EXPECT_FALSE(player.Open(clip, id));
    EXPECT_THAT(player.LastErrorMessage(), testing::HasSubstr("the window does not exist on the X display"));
    EXPECT_FALSE(recorder.Has(psPlay));
  }
  // The display system is left as it was: a real window plays.
  THostWindow host(320, 240);
  TFFPlayer player;
  TPlayerRecorder recorder(player);
  ASSERT_TRUE(player.Open(clip, host.Id(), true)) << player.LastErrorMessage();
  EXPECT_TRUE(recorder.WaitFor(psPause));
  player.Stop(true);
}

TEST(Display, OwnWindowPlaysAndOverlaysAreDrawnOverThePicture) {
  if (!HaveDisplay()) GTEST_SKIP() << "no X display";
  TFFPlayer player;
  TPlayerRecorder recorder(player);
  ASSERT_TRUE(player.Open(PlayClip("h264_aac_2s.mp4"), 0, true)) << player.LastErrorMessage();
  ASSERT_TRUE(recorder.WaitFor(psPause));
  ASSERT_TRUE(WaitUntil([&] { return player.PictureRect() == TPlayerRect{0, 0, 320, 240}; }));
  player.SetOverlayRects({{0, 0, 320, 40}, {0, 200, 320, 40}}, {0, 0, 0, 160});
  player.TogglePause();
  ASSERT_TRUE(recorder.WaitFor(psEnd, std::chrono::seconds(30)));
  if (std::system("command -v import >/dev/null 2>&1") == 0) {
    EXPECT_EQ(std::system("import -window root play-own-window.png"), 0);
  }
}

}  // namespace
}  // namespace zephrion::test
