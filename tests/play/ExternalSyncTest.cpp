// A/V synchronisation seen from outside the player: a clip flashes and beeps at the start of every second;
// the in-memory outputs note when each picture was presented and when each sound buffer was taken
// (tests/support/PlayedSync.h), and the beeps must be heard with the flashes.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/play/PlayTestSupport.h"
#include "tests/support/PlayedSync.h"

namespace zephrion::test {
namespace {

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

TEST(ExternalSync, TheBeepsAreHeardWithTheFlashesAndAShiftedSoundIsSeen) {
  struct TCase {
    const char* Name;
    double BeepDelay;  // seconds: where the clip itself puts the beeps after the flashes
  };
  for (const TCase item : {TCase{"flash_beep_8s.mp4", 0.0}, TCase{"flash_beep_late100ms_8s.mp4", 0.1}}) {
    SCOPED_TRACE(item.Name);
    std::vector<double> offsets;
    ASSERT_NO_THROW(offsets = PlayedSoundMinusPicture(
                        GenerateClip(FlashBeepClip(std::string("play/") + item.Name, 8.0, item.BeepDelay))));
    // Eight flashes; the bound is loose for a loaded machine, tight enough to see 100 ms.
    ASSERT_GE(offsets.size(), 6u) << "flashes and beeps did not meet";
    EXPECT_NEAR(Median(offsets), item.BeepDelay, 0.045);
  }
}

}  // namespace
}  // namespace zephrion::test
