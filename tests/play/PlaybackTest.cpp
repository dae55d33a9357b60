// Playing files from the start to the end: positions, states, the audio-only display, failures.
#include <gtest/gtest.h>

#include "tests/play/PlayTestSupport.h"

namespace zephrion::test {
namespace {

TEST(Playback, PlaysToTheEndWithRisingPositionsAndOneEnd) {
  TMemoryPlayer memory;
  TPlayerRecorder recorder(memory.Player);
  const std::string clip = PlayClip("h264_aac_2s.mp4");
  ASSERT_TRUE(memory.Player.Open(clip)) << memory.Player.LastErrorMessage();
  ASSERT_TRUE(recorder.WaitFor(psEnd, std::chrono::seconds(30)));
  // Nothing more is reported once the end is there.
  WaitUntil([] { return false; }, std::chrono::milliseconds(300));
  memory.Player.Stop(true);
  ASSERT_TRUE(recorder.WaitFor(psStop));

  const std::vector<TPlayState> states = recorder.States();
  ASSERT_GE(states.size(), 3u);
  EXPECT_EQ(states.front(), psPlay);
  EXPECT_EQ(recorder.Count(psEnd), 1);
  EXPECT_EQ(states.back(), psStop);
  const std::vector<int64_t> positions = recorder.Positions();
  ASSERT_GT(positions.size(), 10u);
  for (size_t i = 1; i < positions.size(); ++i) EXPECT_GE(positions[i], positions[i - 1]) << "at " << i;
  EXPECT_NEAR(static_cast<double>(positions.back()), 2000000.0, 100000.0);
  EXPECT_GT(memory.Record->Presents(), 30);
}

}  // namespace
}  // namespace zephrion::test
