// The quick panel's quality rule, the overrides on an item and where a watermark goes.
#include <gtest/gtest.h>

#include <sched.h>

#include "batch/ItemSettings.h"
#include "media/Processors.h"
#include "tests/batch/BatchTestSupport.h"
#include "tests/support/TestMedia.h"

namespace zephrion::test {
namespace {

// Checks the rules that turn a user's quick choices into the settings of a batch item.
// QualityShown and ChooseQuality are two directions of one rule, from bitrate to quality and back,
// both working on the profile's bitrate list. ApplyOverrides uses the same qualities on an item
// that already has its profile, and the last test covers how many conversions may run at once and
// the remaining-time estimate.
TEST(Quality, ShownAndChosenByTheBitrateList) {
  const TOptionalList three = SplitCommaText("500K,1000K,1500K");
  const TOptionalList one = SplitCommaText("768K");
  struct TShown {
    const TOptionalList* List;
    const char* Bitrate;
    TQuality Expected;
  };
  const TShown shown[] = {
      {&three, "500K", TQuality::Low},     {&three, "1500K", TQuality::High}, {&three, "1000K", TQuality::Normal},
      {&three, "800K", TQuality::Custom},  {&one, "768K", TQuality::Low},  // the only entry is first and last
      {&three, "1000K", TQuality::Normal},
  };
  // The first entry means Low, the last High, the default Normal and anything else Custom. Low
  // wins over High when a list has one entry, as 768K shows.
  for (const TShown& c : shown) EXPECT_EQ(QualityShown(*c.List, c.Bitrate, "1000K"), c.Expected) << c.Bitrate;
  EXPECT_EQ(QualityShown(std::nullopt, "1000K", "1000K"), TQuality::None);

  struct TChosen {
    TQuality Quality;
    const char* Expected;
  };
  const TChosen chosen[] = {{TQuality::High, "1500K"},
                            {TQuality::Low, "500K"},
                            {TQuality::Normal, "default"},
                            {TQuality::Custom, "800K"},
                            {TQuality::None, "800K"}};
  // 800K is not in the list, so an untouched value is easy to tell from a chosen one. Normal
  // stores the word default instead of a bitrate, while Custom and None leave the string alone and
  // return false.
  for (const TChosen& c : chosen) {
    std::string bitrate = "800K";
    const bool changed = ChooseQuality(c.Quality, three, bitrate);
    EXPECT_EQ(bitrate, c.Expected);
    EXPECT_EQ(changed, bitrate != "800K");
  }
  std::string untouched = "800K";
  EXPECT_FALSE(ChooseQuality(TQuality::High, std::nullopt, untouched));
  EXPECT_EQ(untouched, "800K");
}

TEST(Overrides, ChoicesQualityClipCropAndVolume) {
  auto profile = SmallAviProfile();
  auto second = std::make_unique<TVideoCodc>(*profile->VideoChoices[0]);
  second->Name = "Other";
  second->Codec = "msmpeg4";
  profile->VideoChoices.push_back(std::move(second));
  auto item = ProbeAccepted(TestMediaPath(TTestClip::AviMpeg4Mp3));
  // The profile goes on first, because the overrides pick among its choices by name.
  ApplyProfileToItem(*item, profile.get());

  TItemOverrides overrides;
  overrides.VideoChoice = "Other";
  // One quality sets both bitrates: Low gives 500K for video and 64K for audio below.
  overrides.Quality = TQuality::Low;
  overrides.Start = 500'000;
  overrides.Volume = 150;
  TCropEft crop;
  crop.Enabled = true;
  crop.Top = 10;
  overrides.Crop = crop;
  ApplyOverrides(*item, overrides);
  EXPECT_EQ(item->Info.VideoCodec, "msmpeg4");
  EXPECT_EQ(item->Info.VideoBitrate, "500K");
  EXPECT_EQ(item->Info.AudioBitrate, "64K");
  ASSERT_NE(item->Info.Clip, nullptr);
  EXPECT_EQ(item->Info.Clip->StartTime, 500'000);
  EXPECT_EQ(item->Info.Clip->Duration, item->Facts.Duration - 500'000);  // to the end of the file
  ASSERT_NE(item->Info.Crop, nullptr);
  EXPECT_EQ(item->Info.Crop->Top, 10);
  EXPECT_EQ(item->Info.Volume, 150);

  TItemOverrides unknown;
  unknown.AudioChoice = "Nope";
  EXPECT_EQ(CheckOverrides(*profile, unknown), "profile small_avi has no audio choice named Nope");
  EXPECT_THROW(ApplyOverrides(*item, unknown), std::invalid_argument);
  // A start equal to the file's length would leave a clip of zero length, so it is refused.
  TItemOverrides late;
  late.Start = item->Facts.Duration;
  EXPECT_THROW(ApplyOverrides(*item, late), std::invalid_argument);
}

TEST(RunningLimit, TheThreadsThisProcessMayRunOnByDefaultAndAtLeastOne) {
  EXPECT_EQ(RunningLimit(3), 3);
  EXPECT_GE(RunningLimit(0), 1);
  EXPECT_EQ(RunningLimit(0), AvailableHardwareThreads());
  // Held to fewer processors than the machine has (a container, taskset), the default follows.
  cpu_set_t all;
  ASSERT_EQ(::sched_getaffinity(0, sizeof all, &all), 0);
  if (CPU_COUNT(&all) >= 2) {
    cpu_set_t two;
    CPU_ZERO(&two);
    // Takes the first two processors the saved mask allows; numbers 0 and 1 may not be among them.
    for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < 2; ++cpu)
      if (CPU_ISSET(cpu, &all)) {
        CPU_SET(cpu, &two);
        ++taken;
      }
    ASSERT_EQ(::sched_setaffinity(0, sizeof two, &two), 0);
    // The limit is kept in a variable so that the full mask is back before the check, and a
    // failure cannot leave later tests on two processors.
    const int limit = RunningLimit(0);
    ASSERT_EQ(::sched_setaffinity(0, sizeof all, &all), 0);
    EXPECT_EQ(limit, 2);
  }
  // 2 of 8 seconds of media took 10 seconds, so the other 6 need 10 * 6 / 2 = 30. With nothing
  // done or an unknown length there is no rate, and the answer is -1.
  EXPECT_DOUBLE_EQ(SecondsLeft(10, 2'000'000, 8'000'000), 30);
  EXPECT_EQ(SecondsLeft(10, 0, 8'000'000), -1);
  EXPECT_EQ(SecondsLeft(10, 2'000'000, -1), -1);
}

}  // namespace
}  // namespace zephrion::test
