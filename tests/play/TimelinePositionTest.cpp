// The position on files whose times do not run plainly from zero: a pre-roll the demuxer cannot time, a
// capture gap under a header that claims a shorter length, a program stream.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>

#include "tests/play/PlayTestSupport.h"
#include "tests/support/PictureMarks.h"
#include "tests/support/TimelineClips.h"

namespace zephrion::test {
namespace {

struct TTimeline {
  std::string Path;
  double Length;  // seconds from the first picture to the end of the last
  int LongSteps;  // position steps of a second or more: the picture on the screen jumps over a gap
};

std::vector<TTimeline> Timelines() {
  return {
      // The pre-roll is not part of the file's length (its pictures have no times of their own).
      {TimelineClipPath(TTimelineClip::NegativeStart), 3.6, 0},
      {GenerateClip(EarlyHeaderCaptureSpec()), 6.4, 1},
      {TimelineClipPath(TTimelineClip::ProgramStream), 5.0, 0},
  };
}

// Plays to the end (after a seek to SeekTo when it is not negative) and gives the positions reported.
std::vector<int64_t> PlayedPositions(const std::string& path, int64_t seekTo = -1) {
  TMemoryPlayer memory;
  TPlayerRecorder recorder(memory.Player);
  EXPECT_TRUE(memory.Player.Open(path)) << memory.Player.LastErrorMessage();
  if (seekTo >= 0) memory.Player.Seek(seekTo, 0, true);
  EXPECT_TRUE(recorder.WaitFor(psEnd, std::chrono::seconds(30)));
  memory.Player.Stop(true);
  return recorder.Positions();
}

// Steps of a second or more. A position that stands still while the pictures catch up after a gap makes
// one of its own (a slow machine shows fewer of those pictures, but not one a second).
int LongSteps(const std::vector<int64_t>& positions) {
  int steps = 0;
  for (size_t i = 1; i < positions.size(); ++i) steps += positions[i] - positions[i - 1] >= 1000000 ? 1 : 0;
  return steps;
}

std::string Listed(const std::vector<int64_t>& positions) {
  std::string text;
  for (const int64_t position : positions) text += std::to_string(position / 1000) + " ";
  return text;
}

TEST(TimelinePosition, FollowsThePicturesToTheRealEndWithoutSteppingBack) {
  for (const TTimeline& timeline : Timelines()) {
    SCOPED_TRACE(timeline.Path);
    const std::vector<int64_t> positions = PlayedPositions(timeline.Path);
    ASSERT_GT(positions.size(), 20u);
    EXPECT_LT(positions.front(), 200000);
    const auto back = std::adjacent_find(positions.begin(), positions.end(), std::greater<int64_t>());
    EXPECT_EQ(back, positions.end()) << "from " << *back << " back to " << *(back + 1);
    EXPECT_NEAR(positions.back() / 1e6, timeline.Length, 0.15);
    EXPECT_EQ(LongSteps(positions), timeline.LongSteps) << Listed(positions);
  }
}

TEST(TimelinePosition, AfterASeekBehindTheGapRunsOnFromThere) {
  const std::vector<int64_t> positions = PlayedPositions(GenerateClip(EarlyHeaderCaptureSpec()), 3500000);
  ASSERT_GT(positions.size(), 5u);
  // The notifications after the seek's first picture.
  const auto landed = std::find_if(positions.begin(), positions.end(), [](int64_t p) { return p >= 3000000; });
  ASSERT_NE(landed, positions.end());
  EXPECT_LT(*landed, 4000000);  // the target, and what a loaded machine takes to show its picture
  EXPECT_EQ(std::adjacent_find(landed, positions.end(), std::greater<int64_t>()), positions.end());
  EXPECT_NEAR(positions.back() / 1e6, 6.4, 0.15);
}

// The pre-roll is decoded but not shown, as a conversion leaves it out: the first picture on the screen is
// the first with a time, at the sound's start, and the position goes with the picture on the screen from
// there (it neither runs ahead through the pre-roll nor waits for the pictures to catch up after it).
TEST(TimelinePosition, OnAPreRollFollowsThePictureOnTheScreen) {
  const TClipSpec spec = TimelineClipSpec(TTimelineClip::NegativeStart);
  const std::vector<TPictureTime> timeline = TimelinePictureTimes(spec);
  const auto firstTimed =
      std::find_if(timeline.begin(), timeline.end(), [](const TPictureTime& t) { return t.Start >= 0; });
  ASSERT_NE(firstTimed, timeline.end());
  const int firstKept = static_cast<int>(firstTimed - timeline.begin());
  const double pictureDuration = static_cast<double>(spec.FrameRateDen) / spec.FrameRateNum;

  struct TSeen {
    int64_t Position;
    int Mark;  // the picture on the screen when the position came
  };
  std::mutex lock;
  std::vector<TSeen> seen;
  TMemoryPlayer memory;
  TPlayerRecorder recorder(memory.Player);
  memory.Player.SetOnPosition([&](TCustomPlayer*, int64_t position) {
    const TMemoryVideoRecord::TPictureCopy picture = memory.Record->LastDrawnPicture();
    const int mark = picture.Y.empty() ? -1 : ReadPictureMarkInLuma(picture.Y, picture.Width, picture.Height);
    std::lock_guard<std::mutex> guard(lock);
    seen.push_back({position, mark});
  });
  memory.Record->KeepPresentedPictures();
  ASSERT_TRUE(memory.Player.Open(TimelineClipPath(TTimelineClip::NegativeStart))) << memory.Player.LastErrorMessage();
  ASSERT_TRUE(recorder.WaitFor(psEnd, std::chrono::seconds(60)));
  memory.Player.Stop(true);

  // The pictures shown are the ones a conversion keeps, each at its own time.
  const std::vector<TMemoryVideoRecord::TPictureCopy> presented = memory.Record->PresentedPictures();
  ASSERT_GT(presented.size(), 20u);
  int previous = firstKept - 1;
  for (size_t i = 0; i < presented.size(); ++i) {
    const int mark = ReadPictureMarkInLuma(presented[i].Y, presented[i].Width, presented[i].Height);
    ASSERT_GT(mark, previous) << "presented picture " << i;
    ASSERT_LT(mark, static_cast<int>(timeline.size()));
    EXPECT_NEAR(presented[i].Time, timeline[mark].Start, 0.001) << "picture " << mark;
    // No pre-roll picture comes first (the check above); the first timed one does, unless a loaded machine
    // made the player drop it as late.
    if (i == 0) {
      EXPECT_LE(mark, firstKept + 2);
    }
    previous = mark;
  }
  EXPECT_GE(previous, static_cast<int>(timeline.size()) - spec.FrameRateNum / spec.FrameRateDen);

  // Each position lies within a picture or two of the picture on the screen when it came.
  std::lock_guard<std::mutex> guard(lock);
  ASSERT_GT(seen.size(), 20u);
  for (const TSeen& s : seen) {
    if (s.Mark < 0) continue;  // before the first picture
    ASSERT_LT(s.Mark, static_cast<int>(timeline.size()));
    EXPECT_NEAR(s.Position / 1e6, timeline[s.Mark].Start, 2.5 * pictureDuration)
        << "position " << s.Position << " with picture " << s.Mark << " on the screen";
  }
}

}  // namespace
}  // namespace zephrion::test
