// The player on the timelines of files from other encoders (TimelineClips.h): each plays to its end and
// shows its pictures in their order, none of them twice apart (a picture never comes back).
#include <gtest/gtest.h>

#include "tests/play/PlayTestSupport.h"
#include "tests/support/PictureMarks.h"
#include "tests/support/TimelineClips.h"

namespace zephrion::test {
namespace {

class TimelinePlayback : public testing::TestWithParam<TTimelineClip> {};

TEST_P(TimelinePlayback, PlaysToTheEndShowingThePicturesInOrder) {
  const TClipSpec spec = TimelineClipSpec(GetParam());
  const int pictures = static_cast<int>(TimelinePictureTimes(spec).size());
  TMemoryPlayer memory;
  TPlayerRecorder recorder(memory.Player);
  memory.Record->KeepPresentedPictures();
  ASSERT_TRUE(memory.Player.Open(TimelineClipPath(GetParam()))) << memory.Player.LastErrorMessage();
  ASSERT_TRUE(recorder.WaitFor(psEnd, std::chrono::seconds(60)));
  memory.Player.Stop(true);

  std::vector<int> shown;
  for (const TMemoryVideoRecord::TPictureCopy& picture : memory.Record->PresentedPictures())
    shown.push_back(ReadPictureMarkInLuma(picture.Y, picture.Width, picture.Height));
  ASSERT_FALSE(shown.empty());
  for (size_t i = 0; i < shown.size(); ++i) ASSERT_GE(shown[i], 0) << "presented picture " << i << " is unreadable";
  for (size_t i = 1; i < shown.size(); ++i) EXPECT_GT(shown[i], shown[i - 1]) << "presented picture " << i;
  // A busy machine makes the player skip late pictures, but not most of them, and not the last second.
  EXPECT_GT(static_cast<int>(shown.size()), pictures / 4);
  EXPECT_GE(shown.back(), pictures - spec.FrameRateNum / spec.FrameRateDen);
}

INSTANTIATE_TEST_SUITE_P(Timelines, TimelinePlayback, testing::ValuesIn(kAllTimelineClips),
                         [](const testing::TestParamInfo<TTimelineClip>& info) {
                           return TimelineClipName(info.param);
                         });

}  // namespace
}  // namespace zephrion::test
