// zephrion-cli play with video on damaged files ends by itself: a picture that does not decode, a stream
// without a picture size or a file cut short is played out at once, and its end must still be reported.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "tests/cli/CliRunner.h"
#include "tests/support/DamagedMedia.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/TestMedia.h"

namespace zephrion::test {
namespace {

using ::testing::HasSubstr;

TEST(DamagedPlay, PlayWithVideoEndsAndReportsTheEnd) {
  struct TCase {
    TTestClip Clip;
    TDamageKind Kind;
    uint32_t Seed;
    size_t Amount;
    TTestClip Foreign;
  };
  const TCase cases[] = {
      {TTestClip::StillPng, TDamageKind::Truncated, 1, 2048, TTestClip::StillPng},
      {TTestClip::StillJpeg, TDamageKind::ManyFlips, 10002, 0, TTestClip::StillJpeg},
      {TTestClip::MkvSubtitles, TDamageKind::ForeignHeader, 1, 2048, TTestClip::AviMpeg4Mp3},
  };
  // The end used to be lost in a race with the start of the playback, so each file is played a few times.
  constexpr int kRuns = 3;
  TScratchFolder folder;
  for (const TCase& test : cases) {
    const std::string source = TestMediaPath(test.Clip);
    const TDamagedVariant variant =
        Damage(ReadAll(source), test.Kind, test.Seed, test.Amount, ReadAll(TestMediaPath(test.Foreign)));
    const std::string name = variant.Name + "-" + std::filesystem::path(source).filename().string();
    folder.Write(name, variant.Bytes);
    const std::string input = folder.Name(name);
    for (int run = 0; run < kRuns; ++run) {
      SCOPED_TRACE(input + " run " + std::to_string(run));
      // The pictures go to SDL's dummy video driver, as on a machine without a display.
      const TSweepRun played =
          RunLimited({"/usr/bin/env", "-u", "DISPLAY", "SDL_VIDEODRIVER=dummy", ZEPHRION_CLI_PATH, "play", input},
                     folder.Name("stderr"), std::chrono::seconds(30));
      // psPlay may be merged into psEnd by the notification queue; the end itself must come.
      ASSERT_NE(played.Outcome, TSweepOutcome::Hang) << played.Output << played.Errors;
      EXPECT_EQ(played.ExitCode, 0) << played.Output << played.Errors;
      EXPECT_THAT(played.Output, HasSubstr("psEnd\n"));
    }
  }
}

}  // namespace
}  // namespace zephrion::test
