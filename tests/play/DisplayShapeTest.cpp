// Pictures whose pixels are not square keep their display shape: zephrion-cli thumb scales the picture to
// it, the player's own window has it and a host window letterboxes by it (352x288 3GP files with 12:11 and
// 16:11 pixels: 4:3 and 16:9).
#include <gtest/gtest.h>

#include <cstdlib>

#include "decode/FFDecoder.h"
#include "tests/cli/CliRunner.h"
#include "tests/play/HostWindow.h"
#include "tests/play/PlayTestSupport.h"
#include "tests/support/ScratchFolder.h"

namespace zephrion::test {
namespace {

struct TShapeCase {
  int AspectNum, AspectDen;
  TPictureSize Shown;  // the picture's display size
  TPlayerRect InHost;  // where a 345x260 host window shows it
};

// The display width is 352 times the pixel aspect: 352 * 12 / 11 = 384 and 352 * 16 / 11 = 512. In
// the host the width of 345 is the limit: 345 * 288 / 384 gives 258 rows with (260 - 258) / 2 = 1
// above, and 345 * 288 / 512 gives 194 rows with 33 above.
const TShapeCase kShapes[] = {
    {12, 11, {384, 288}, {0, 1, 345, 258}},
    {16, 11, {512, 288}, {0, 33, 345, 194}},
};

std::string NonSquareClip(const TShapeCase& shape) {
  TClipSpec spec;
  // The pixel aspect is part of the file name, so the two shapes never share a clip.
  spec.FileName =
      "play/mpeg4_352x288_sar" + std::to_string(shape.AspectNum) + "_" + std::to_string(shape.AspectDen) + "_1s.3gp";
  spec.VideoCodec = "mpeg4";
  spec.Width = 352;
  spec.Height = 288;
  spec.SampleAspectNum = shape.AspectNum;
  spec.SampleAspectDen = shape.AspectDen;
  spec.Seconds = 1.0;
  return GenerateClip(spec);
}

bool HaveDisplay() {
  const char* display = std::getenv("DISPLAY");
  // A DISPLAY that is set but empty counts as no display.
  return display != nullptr && *display != '\0';
}

TEST(DisplayShape, ThumbnailIsScaledToTheDisplayShape) {
  TScratchFolder folder;
  for (const TShapeCase& shape : kShapes) {
    SCOPED_TRACE(testing::Message() << shape.AspectNum << ":" << shape.AspectDen);
    const std::string png = folder.Path() + "/thumb.png";
    const TCliResult made = RunCli({"thumb", NonSquareClip(shape), png});
    ASSERT_EQ(made.ExitCode, 0) << made.Err;
    // The thumbnail is read back from the file through the decoder, so the check covers what was
    // really written and not what the command reports.
    TFFDecoder decoder;
    ASSERT_TRUE(decoder.LoadFile(png)) << decoder.LastErrorMessage();
    ASSERT_TRUE(decoder.Decode(-1)) << decoder.LastErrorMessage();
    EXPECT_EQ(decoder.PictureWidth(), shape.Shown.Width);
    EXPECT_EQ(decoder.PictureHeight(), shape.Shown.Height);
  }
}

TEST(DisplayShape, OwnWindowAndHostWindowDrawTheDisplayShape) {
  if (!HaveDisplay()) GTEST_SKIP() << "no X display";
  for (const TShapeCase& shape : kShapes) {
    SCOPED_TRACE(testing::Message() << shape.AspectNum << ":" << shape.AspectDen);
    const std::string clip = NonSquareClip(shape);
    {
      // Window id 0 makes the player open its own window. The block ends this player before the
      // host window and the second player are created.
      TFFPlayer player;
      TPlayerRecorder recorder(player);
      ASSERT_TRUE(player.Open(clip, 0, true)) << player.LastErrorMessage();
      ASSERT_TRUE(recorder.WaitFor(psPause));
      const TPlayerRect whole{0, 0, shape.Shown.Width, shape.Shown.Height};
      // The rectangle is polled, so the test does not depend on it being set by the time psPause
      // arrives.
      EXPECT_TRUE(WaitUntil([&] { return player.PictureRect() == whole; }))
          << player.PictureRect().W << "x" << player.PictureRect().H;
      player.Stop(true);
    }
    // Declared before the player so that it is destroyed after it: the window outlives everything
    // that draws into it.
    THostWindow host(345, 260);
    ASSERT_TRUE(host.Valid());
    TFFPlayer player;
    TPlayerRecorder recorder(player);
    ASSERT_TRUE(player.Open(clip, host.Id(), true)) << player.LastErrorMessage();
    ASSERT_TRUE(recorder.WaitFor(psPause));
    EXPECT_TRUE(WaitUntil([&] { return player.PictureRect() == shape.InHost; }))
        << player.PictureRect().W << "x" << player.PictureRect().H;
    player.Stop(true);
  }
}

}  // namespace
}  // namespace zephrion::test
