// The automatic codec thread count of the player's video decoder.
#include <gtest/gtest.h>

#include "play/DecoderThreads.h"

namespace zephrion::test {
namespace {

TEST(DecoderThreads, FollowThePictureRateWithinTheMachine) {
  struct TCase {
    int Width;
    int Height;
    double Rate;
    unsigned Hardware;
    int Threads;
  };
  const TCase cases[] = {
      {320, 240, 25, 8, 1},    // small pictures: one thread
      {1280, 720, 25, 8, 2},   // 23 million pixels a second
      {1920, 1080, 25, 8, 5},  // 52 million
      {1920, 1080, 50, 8, 8},  // more than the machine has: all of it
      {1920, 1080, 0, 8, 5},   // an unknown rate counts as 25
      {3840, 2160, 30, 0, 1},  // an unknown machine: one
      {0, 0, 25, 8, 1},        // no size known yet: one
  };
  for (const TCase& item : cases) {
    SCOPED_TRACE(testing::Message() << item.Width << "x" << item.Height << "@" << item.Rate << " on " << item.Hardware);
    EXPECT_EQ(AutomaticDecoderThreads(item.Width, item.Height, item.Rate, item.Hardware), item.Threads);
  }
}

}  // namespace
}  // namespace zephrion::test
