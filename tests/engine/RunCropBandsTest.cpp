// A picture size that changes in the middle of a cropped and scaled run: the crop bands follow the new
// size in proportion, rounded down to even values, and every picture reaches the output at its size.
#include <gtest/gtest.h>


#include "tests/engine/MediaProbe.h"
#include "tests/engine/RunTestSupport.h"
#include "tests/support/TestMedia.h"

namespace zephrion::test {
namespace {

TEST(RunCropBands, SizeChangeScalesTheBandsInProportionAndKeepsThemEven) {
  // 640x480 pictures, then 720x576 ones, in one transport stream.
  TScratchFolder folder;
  const std::string changing = WriteSizeChangingClip(folder);

  const std::string output = folder.Name("cropped.avi");
  TLogCapture::Clear();
  const TRunOutcome outcome = Convert({{"i", changing},
                                       {"croptop", "16"},     // 576 * 16 / 480 = 19.2 -> 18
                                       {"cropbottom", "10"},  // 576 * 10 / 480 = 12
                                       {"cropleft", "10"},    // 720 * 10 / 640 = 11.25 -> 10
                                       {"cropright", "30"},   // 720 * 30 / 640 = 33.75 -> 32
                                       {"s", "320x240"},
                                       {"vcodec", "mpeg4"},
                                       {"vsync", "0"},
                                       {"o", output}});
  ASSERT_TRUE(outcome.FinishedOk) << outcome.ErrorMessage;
  EXPECT_TRUE(TLogCapture::Contains("frame size changed to 720x576, yuv420p"));
  EXPECT_TRUE(TLogCapture::Contains("Crop bands for 720x576: top 18, bottom 12, left 10, right 32"));
  const TProbedStream video = ProbeStream(output, AVMEDIA_TYPE_VIDEO);
  EXPECT_EQ(video.Width, 320);
  EXPECT_EQ(video.Height, 240);
  EXPECT_EQ(video.Frames, ProbeStream(changing, AVMEDIA_TYPE_VIDEO).Frames);
  EXPECT_GE(video.Frames, 18);
  EXPECT_EQ(video.DecodeErrors, 0);
}

}  // namespace
}  // namespace zephrion::test
