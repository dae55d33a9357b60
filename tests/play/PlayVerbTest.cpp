// zephrion-cli play: states and positions on the terminal, the end, a wall-time limit, snapshots, failures
// and Ctrl-C.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <string>
#include <vector>

#include "tests/cli/CliRunner.h"
#include "tests/play/PlayTestSupport.h"
#include "tests/support/DamagedMedia.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/TestMedia.h"

namespace zephrion::test {
namespace {

using ::testing::HasSubstr;

TEST(PlayVerb, PlaysToTheEndPrintingStatesAndPositions) {
  const TCliResult result = RunCli({"play", PlayClip("h264_aac_2s.mp4"), "--volume", "64"});
  ASSERT_EQ(result.ExitCode, 0) << result.Err;
  EXPECT_THAT(result.Out, HasSubstr("opened: duration 00:00:02.000, frame 320x240"));
  EXPECT_THAT(result.Out, HasSubstr("psPlay\n"));
  // Only the start of the line is compared, so a position anywhere from 1.000 to 1.999 s will do;
  // the exact times depend on the machine.
  EXPECT_THAT(result.Out, HasSubstr("position 00:00:01"));
  EXPECT_THAT(result.Out, HasSubstr("psEnd\n"));
}

TEST(PlayVerb, StopsAfterTheWallTimeAndWritesSnapshots) {
  const std::string clip = PlayClip("h264_aac_12s.mp4", 12.0);
  // Half a second of wall time in a 12 s clip, begun at 3 s, cannot reach the end, so a psEnd in
  // the output would mean the limit was not kept.
  const TCliResult stopped = RunCli({"play", clip, "--seconds", "0.5", "--no-audio", "--seek", "3"});
  ASSERT_EQ(stopped.ExitCode, 0) << stopped.Err;
  // The prefix fits every stop below 10 s, as start-up time makes the exact position vary.
  EXPECT_THAT(stopped.Out, HasSubstr("stopped at 00:00:0"));
  EXPECT_THAT(stopped.Out, ::testing::Not(HasSubstr("psEnd")));

  TScratchFolder folder;
  const std::string png = folder.Path() + "/snap.png";
  const TCliResult snapshot = RunCli({"play", clip, "--snapshot", "10.0", png});
  ASSERT_EQ(snapshot.ExitCode, 0) << snapshot.Err;
  EXPECT_THAT(snapshot.Out, HasSubstr("at 00:00:10.000"));
  // The eight bytes every PNG file begins with. A missing or shorter file fails the comparison as
  // well.
  EXPECT_EQ(ReadAll(png).substr(0, 8), "\x89PNG\r\n\x1a\n");
}

// A picture file is played out once it has been shown: the command ends by itself, and a snapshot of it is
// that picture.
TEST(PlayVerb, AStillEndsOnceShown) {
  for (const TTestClip clip : {TTestClip::StillPng, TTestClip::StillJpeg}) {
    const std::string input = TestMediaPath(clip);
    SCOPED_TRACE(input);
    // A folder for each clip, so a snap.png left by the first cannot pass for the second's.
    TScratchFolder folder;
    // The picture goes to SDL's dummy video driver, as on a machine without a display.
    const std::vector<std::string> play = {"/usr/bin/env",    "-u",   "DISPLAY", "SDL_VIDEODRIVER=dummy",
                                           ZEPHRION_CLI_PATH, "play", input};
    const TSweepRun played = RunLimited(play, folder.Name("stderr"), std::chrono::seconds(60));
    // Checked before the exit code, which says nothing about a run that was cut off at the 60 s
    // limit.
    ASSERT_NE(played.Outcome, TSweepOutcome::Hang) << played.Output << played.Errors;
    EXPECT_EQ(played.ExitCode, 0) << played.Errors;
    EXPECT_THAT(played.Output, HasSubstr("psEnd\n"));

    const std::string png = folder.Name("snap.png");
    std::vector<std::string> snapshot = play;
    // The options go after the input, giving play, input, --snapshot 0 and the PNG's path under
    // the same environment.
    snapshot.insert(snapshot.end(), {"--snapshot", "0", png});
    const TSweepRun taken = RunLimited(snapshot, folder.Name("stderr"), std::chrono::seconds(60));
    ASSERT_NE(taken.Outcome, TSweepOutcome::Hang) << taken.Output << taken.Errors;
    EXPECT_EQ(taken.ExitCode, 0) << taken.Output << taken.Errors;
    EXPECT_EQ(ReadAll(png).substr(0, 8), "\x89PNG\r\n\x1a\n");
  }
}

TEST(PlayVerb, FailuresExitWithTheMessage) {
  const TCliResult missing = RunCli({"play", "/nonexistent/clip.mp4"});
  EXPECT_EQ(missing.ExitCode, 1);
  EXPECT_THAT(missing.Err, HasSubstr("/nonexistent/clip.mp4: "));
  // A missing argument is a usage error with exit code 2; a file that cannot be opened, or a value
  // that is no number as below, gives 1.
  EXPECT_EQ(RunCli({"play"}).ExitCode, 2);
  EXPECT_EQ(RunCli({"play", PlayClip("h264_aac_2s.mp4"), "--seek", "soon"}).ExitCode, 1);
}

// Ctrl-C, SIGTERM and SIGHUP stop the playback cleanly; the exit code is 128 + the signal.
TEST(PlayVerb, StopSignalsEndCleanlyWith128PlusTheSignal) {
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(strsignal(signal));
    TScratchFolder folder;
    const std::string out = folder.Path() + "/out";
    // The child runs on while the test goes ahead, with its output in a file that can be read
    // meanwhile. The 12 s clip leaves time for the signal to arrive before the end.
    const pid_t child = StartCli({"play", PlayClip("h264_aac_12s.mp4", 12.0)}, out, folder.Path() + "/err");
    // A printed position shows that playback is under way. A signal sent during start-up could
    // meet the default action and kill the child.
    ASSERT_TRUE(WaitUntil([&] { return ReadAll(out).find("position") != std::string::npos; }));
    kill(child, signal);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // Tells a normal exit from death by the signal, which a shell would report with the same 128 +
    // number.
    ASSERT_TRUE(WIFEXITED(status));
    // SIGINT is 2 and gives 130, SIGTERM 15 gives 143, SIGHUP 1 gives 129.
    EXPECT_EQ(WEXITSTATUS(status), 128 + signal);
    // Read after waitpid, when the child has written all it will.
    EXPECT_THAT(ReadAll(out), HasSubstr("psStop"));
  }
}

TEST(PlayVerb, NumbersOutsideTheirRangeAreRefusedBeforePlaying) {
  const std::string clip = PlayClip("h264_aac_2s.mp4");
  // nan needs a case of its own because it compares false with every bound, so a plain "below 0"
  // check lets it through. 1e300 is finite but far beyond what an integer volume can hold.
  const std::vector<std::vector<std::string>> cases = {
      {"--seconds", "-1"}, {"--seconds", "nan"},  {"--seconds", "inf"}, {"--seek", "-5"},
      {"--volume", "-1"},  {"--volume", "1e300"}, {"--aspect", "nan"},  {"--snapshot", "-1", "/tmp/never.png"},
  };
  for (const std::vector<std::string>& options : cases) {
    SCOPED_TRACE(options[0] + " " + options[1]);
    std::vector<std::string> args{"play", clip, "--no-video"};
    args.insert(args.end(), options.begin(), options.end());
    const TCliResult result = RunCli(args);
    EXPECT_EQ(result.ExitCode, 1);
    // The message must name the option at fault, for example "--seek: ".
    EXPECT_THAT(result.Err, HasSubstr(options[0] + ": "));
    // The "opened:" line is printed for a file that was opened, so its absence shows the value was
    // refused earlier.
    EXPECT_THAT(result.Out, ::testing::Not(HasSubstr("opened:")));
  }
}

}  // namespace
}  // namespace zephrion::test
