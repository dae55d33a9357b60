// zephrion-cli convert --audio-track and --auto-crop: the tracks and the picture of the outputs, read back
// with the info verb, and the refusals.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "tests/cli/CliRunner.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/TrackClips.h"

namespace zephrion::test {
namespace {

// The messages compared below are English. RunCli applies these entries after its own defaults, so
// both replace the values set there.
const std::vector<std::string> kEnglish{"LANG=en_US.UTF-8", "LC_ALL=en_US.UTF-8"};

// Googletest builds a new fixture object for each test, so the outputs of one test never lie in
// the folder of another.
class CliTracks : public ::testing::Test {
 protected:
  TScratchFolder Folder;

  // The options go between the fixed arguments and the input, which comes last.
  TCliResult Convert(const std::string& profile, std::vector<std::string> options, const std::string& input) {
    std::vector<std::string> args{"convert", "--profile", profile, "--any-input", "--out", Folder.Path()};
    args.insert(args.end(), options.begin(), options.end());
    args.push_back(input);
    return RunCli(args, kEnglish);
  }

  // The report of the one output a successful run names.
  static std::string OutputInfo(const TCliResult& result) {
    std::smatch match;
    // The path is what stands between the arrow and the bracketed end of the OK line. Without such
    // a line the report is empty, and the checks on it fail instead of reading some other file.
    if (!std::regex_search(result.Out, match, std::regex("OK +.* -> (.*) \\(.*\\)"))) return {};
    return RunCli({"info", match[1]}).Out;
  }

  // Counts the matches of the pattern; [^\n]* keeps each match within one line, so a video
  // stream's line followed by an audio line is not taken for one stream.
  static int AudioStreams(const std::string& info) {
    const std::regex audio("Stream #\\d+[^\\n]*: Audio: ");
    return static_cast<int>(
        std::distance(std::sregex_iterator(info.begin(), info.end(), audio), std::sregex_iterator()));
  }
};

TEST_F(CliTracks, AudioTrackAllKeepsEveryTrackAndANumberTakesThatOne) {
  const std::string input = GenerateClip(TwoLanguageClip("tracks/two_languages.mkv", "libx264", "aac"));
  const TCliResult all = Convert("mkv_h264", {"--audio-track", "all"}, input);
  ASSERT_EQ(all.ExitCode, 0) << all.Out << all.Err;
  std::string info = OutputInfo(all);
  EXPECT_EQ(AudioStreams(info), 2) << info;
  // Stream numbers start at 0 with the picture, so the two audio tracks are streams 1 and 2.
  EXPECT_TRUE(std::regex_search(info, std::regex("Stream #1\\(eng\\)[^\\n]*Audio: aac"))) << info;
  EXPECT_TRUE(std::regex_search(info, std::regex("Stream #2\\(ger\\)[^\\n]*Audio: aac"))) << info;

  // The option counts audio tracks from 1, not streams: 2 is the German track, and the English one
  // must be gone.
  const TCliResult second = Convert("mp4_h264", {"--audio-track", "2"}, input);
  ASSERT_EQ(second.ExitCode, 0) << second.Out << second.Err;
  info = OutputInfo(second);
  EXPECT_EQ(AudioStreams(info), 1) << info;
  EXPECT_TRUE(std::regex_search(info, std::regex("\\(ger\\)[^\\n]*Audio: aac"))) << info;

  // An audio file holds one track: the chosen one, and the log says so.
  const TCliResult sound = Convert("mp3", {"--audio-track", "all"}, input);
  ASSERT_EQ(sound.ExitCode, 0) << sound.Out << sound.Err;
  EXPECT_EQ(AudioStreams(OutputInfo(sound)), 1);
  EXPECT_NE(
      sound.Err.find("two_languages.mkv: the mp3 format holds one audio track: only the chosen track is converted"),
      std::string::npos)
      << sound.Err;
}

TEST_F(CliTracks, ATrackTheFileLacksOrNoNumberIsRefused) {
  const std::string input = GenerateClip(TwoLanguageClip("tracks/two_languages.mkv", "libx264", "aac"));
  const TCliResult missing = Convert("mkv_h264", {"--audio-track", "3"}, input);
  EXPECT_EQ(missing.ExitCode, 1);
  EXPECT_NE(missing.Out.find("FAILED  " + input + ": audio track 3 does not exist: the file has 2 audio tracks"),
            std::string::npos)
      << missing.Out;
  // These values are refused as arguments, so the message names the option on standard error. The
  // missing track above is found only by looking at the input and is reported in the FAILED line
  // on standard output.
  for (const char* bad : {"0", "first", ""}) {
    const TCliResult refused = Convert("mkv_h264", {"--audio-track", bad}, input);
    EXPECT_EQ(refused.ExitCode, 1) << bad;  // as every argument that does not parse
    EXPECT_NE(refused.Err.find("--audio-track"), std::string::npos) << refused.Err;
  }
}

TEST_F(CliTracks, AutoCropCutsTheBarsOrSaysThereAreNone) {
  const TCliResult letterbox = Convert("mkv_h264", {"--auto-crop"}, GenerateClip(BarsClip(TBarsKind::Letterbox)));
  ASSERT_EQ(letterbox.ExitCode, 0) << letterbox.Out << letterbox.Err;
  // The crop keeps 360 rows starting 60 rows from the top, at the full width of 640.
  EXPECT_NE(letterbox.Err.find("bars_letterbox.mp4: black bars found, the crop keeps 640x360 (0,60)"),
            std::string::npos)
      << letterbox.Err;
  EXPECT_NE(OutputInfo(letterbox).find("640x360"), std::string::npos);

  const TCliResult none = Convert("mkv_h264", {"--auto-crop"}, GenerateClip(BarsClip(TBarsKind::NoBars)));
  ASSERT_EQ(none.ExitCode, 0) << none.Out << none.Err;
  EXPECT_NE(none.Err.find("bars_none.mp4: no black bars found, the crop is unchanged"), std::string::npos) << none.Err;
  // Both clips end up at 640x360, so the size alone does not tell whether a crop took place; the
  // log lines do.
  EXPECT_NE(OutputInfo(none).find("640x360"), std::string::npos);
}

}  // namespace
}  // namespace zephrion::test
