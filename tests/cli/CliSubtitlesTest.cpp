// zephrion-cli convert's subtitle options: a track kept, a picture track refused for MP4 with the advice
// to burn it, an added file that cannot be read, and option values that are no choice.
#include <gtest/gtest.h>

#include <regex>
#include <sstream>

#include "tests/cli/CliRunner.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/TestMedia.h"

namespace zephrion::test {
namespace {

// The output of the one OK line, empty when there is none.
std::string OkOutput(const std::string& out) {
  const std::regex line("^OK +.* -> (.*) \\(.*\\)$");
  std::istringstream lines(out);
  std::string text;
  std::smatch match;
  while (std::getline(lines, text))
    if (std::regex_match(text, match, line)) return match[1];
  return {};
}

TEST(CliSubtitles, KeepBurnAndAddedFilesFromTheCommandLine) {
  TScratchFolder folder;
  const std::string clip = TestMediaPath(TTestClip::MkvTwoSubtitles);
  const std::string out = folder.Path() + "/out";
  const std::vector<std::string> english{"LANG=en_US.UTF-8"};

  const TCliResult kept = RunCli({"convert", "--profile", "mkv_h264", "--any-input", "--out", out, "--subtitles",
                                  "keep", "--subtitle-track", "2", clip},
                                 english);
  ASSERT_EQ(kept.ExitCode, 0) << kept.Out << kept.Err;
  const std::string info = RunCli({"info", OkOutput(kept.Out)}).Out;
  EXPECT_NE(info.find("Subtitle: dvd_subtitle"), std::string::npos) << info;
  EXPECT_EQ(info.find("Subtitle: ass"), std::string::npos) << info;

  struct TCase {
    std::vector<std::string> Options;
    int ExitCode;
    std::string Message;  // in the FAILED line (exit 1 after the probe) or on standard error (before it)
  };
  const TCase cases[] = {
      {{"--profile", "mp4_h264", "--subtitles", "keep", "--subtitle-track", "2"},
       1,
       "cannot be kept in the mp4 format (it holds text subtitles only): burn them into the picture"},
      {{"--profile", "mp4_h264", "--subtitles", "keep", "--subtitle-track", "3"}, 1, "has no subtitle track 3"},
      {{"--profile", "mp4_h264", "--subtitles", "burn", "--add-subtitle", folder.Path() + "/missing.srt"},
       1,
       "Cannot read the subtitle file " + folder.Path() + "/missing.srt: no such file"},
      {{"--profile", "mp4_h264", "--subtitles", "sometimes"}, 1, "--subtitles: 'sometimes' is not none, keep or burn"},
      {{"--profile", "mp4_h264", "--subtitle-track", "0"}, 1, "at least 1"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Message);
    std::vector<std::string> args{"convert", "--any-input", "--out", out};
    args.insert(args.end(), c.Options.begin(), c.Options.end());
    args.push_back(clip);
    const TCliResult result = RunCli(args, english);
    EXPECT_EQ(result.ExitCode, c.ExitCode) << result.Out << result.Err;
    EXPECT_NE((result.Out + result.Err).find(c.Message), std::string::npos) << result.Out << result.Err;
  }
}

}  // namespace
}  // namespace zephrion::test
