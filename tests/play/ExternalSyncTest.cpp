// A/V synchronisation seen from outside the player: a clip flashes and beeps at the start of every second;
// the in-memory outputs note when each picture was presented and when each sound buffer was taken, and
// the beeps must be heard with the flashes.
#include <gtest/gtest.h>

#include <algorithm>

#include "play/MemoryAudioOutput.h"
#include "tests/play/PlayTestSupport.h"
#include "tests/support/SyncOffsets.h"

namespace zephrion::test {
namespace {

// Sound minus picture at every flash of the clip, played to its end.
std::vector<double> MeasuredOffsets(const std::string& clip) {
  auto video = std::make_shared<TMemoryVideoRecord>();
  auto audio = std::make_shared<TMemoryAudioRecord>();
  video->KeepPresentedPictures();
  TFFPlayer player;
  player.SetOutputFactory({[audio] { return std::make_unique<TMemoryAudioOutput>(audio); },
                           [video] { return std::make_unique<TMemoryVideoOutput>(video); }});
  TPlayerRecorder recorder(player);
  EXPECT_TRUE(player.Open(clip)) << player.LastErrorMessage();
  EXPECT_TRUE(recorder.WaitFor(psEnd, std::chrono::seconds(60)));
  player.Stop(true);
  return SoundMinusPicture(video->BrightPictureOnsets(), audio->SoundOnsets());
}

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
    const std::vector<double> offsets =
        MeasuredOffsets(GenerateClip(FlashBeepClip(std::string("play/") + item.Name, 8.0, item.BeepDelay)));
    // Eight flashes; the bound is loose for a loaded machine, tight enough to see 100 ms.
    ASSERT_GE(offsets.size(), 6u) << "flashes and beeps did not meet";
    EXPECT_NEAR(Median(offsets), item.BeepDelay, 0.045);
  }
}

}  // namespace
}  // namespace zephrion::test
