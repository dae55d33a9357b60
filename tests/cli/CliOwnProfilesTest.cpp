// zephrion-cli profiles --save / --delete and the own profiles in the listings and in convert; programs
// saving at once; and constant quality (--crf) through the encoders that have it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "tests/cli/CliRunner.h"
#include "tests/support/ScratchConfigHome.h"
#include "tests/support/ScratchFolder.h"

namespace zephrion::test {
namespace {

using ::testing::HasSubstr;

// Saves, lists, uses and deletes own profiles through zephrion-cli, and checks both the printed
// text and the XML files that result. GoogleTest builds a new fixture for each test, with its own
// configuration home for profiles and its own folder for clips. MakeClip produces the input of a
// convert run, ConvertedFile takes the output path from what that run printed, and the path then
// goes to info or to a size check. OwnFiles shows which profiles are on disk.
class CliOwnProfiles : public ::testing::Test {
 protected:
  TScratchConfigHome Home;
  TScratchFolder Folder;

  std::string MakeClip(const std::string& name, double seconds) {
    const std::string path = Folder.Path() + "/" + name;
    // std::to_string writes six decimals, so 1 becomes 1.000000. Picture and tone get the same
    // length.
    const std::string length = std::to_string(seconds);
    const TCliResult made =
        RunCli({"engine", "-f", "lavfi", "-i", "testsrc2=size=320x240:rate=25:duration=" + length, "-f", "lavfi", "-i",
                "sine=frequency=440:duration=" + length, "-vcodec", "mpeg4", "-b", "2000000", path});
    // ASSERT_EQ cannot be used in a function that returns a value, so a failure is recorded here
    // and the path is returned all the same.
    EXPECT_EQ(made.ExitCode, 0) << made.Err;
    return path;
  }

  // The output of the one OK line of a convert run.
  static std::string ConvertedFile(const TCliResult& result) {
    std::smatch match;
    // The dot does not match a line end, so the match stays within one line. The group is greedy
    // and ends at the last bracketed part: "-> a (1).avi (2 s)" gives "a (1).avi".
    if (!std::regex_search(result.Out, match, std::regex("OK +.* -> (.*) \\(.*\\)"))) {
      ADD_FAILURE() << result.Out << result.Err;
      return {};
    }
    return match[1];
  }

  std::vector<std::string> OwnFiles() const {
    std::vector<std::string> names;
    std::error_code error;
    // With the error code, a profile folder that does not exist yet gives an empty list instead of
    // an exception.
    for (const auto& entry : std::filesystem::directory_iterator(Home.OwnProfiles(), error))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
};

TEST_F(CliOwnProfiles, SaveListConvertAndDelete) {
  const TCliResult saved = RunCli({"profiles", "--save", "small", "--from", "avi_mpeg4", "--size", "160x120",
                                   "--volume", "50", "--crf", "5", "--name", "小 AVI"});
  ASSERT_EQ(saved.ExitCode, 0) << saved.Err;
  EXPECT_THAT(saved.Out, HasSubstr("saved own profile small"));
  EXPECT_EQ(OwnFiles(), std::vector<std::string>{"small.xml"});

  const TCliResult listed = RunCli({"profiles"});
  ASSERT_EQ(listed.ExitCode, 0) << listed.Err;
  // rfind with position 0 can match only at the start, so the result 0 means that the own category
  // is listed before the others.
  EXPECT_EQ(
      listed.Out.rfind(
          "own\t我的方案\n  small\t小 AVI\tavi\tMPEG-4 (mpeg4)\tMP3 (libmp3lame)\tfrom avi_mpeg4, quality 5\n", 0),
      0u)
      << listed.Out;
  const TCliResult json = RunCli({"profiles", "--json"});
  ASSERT_EQ(json.ExitCode, 0) << json.Err;
  EXPECT_THAT(json.Out, HasSubstr("{\"catalog\": \"own\", \"title\": \"我的方案\""));
  EXPECT_THAT(json.Out, HasSubstr("\"source\": \"avi_mpeg4\", \"rateControl\": \"quality\", \"quality\": 5}"));

  // The clip is 320x240, so 160x120 in the converted file can only come from the saved profile.
  const std::string clip = MakeClip("clip.avi", 1);
  const TCliResult converted = RunCli({"convert", "--profile", "small", "--out", Folder.Path() + "/out", clip});
  ASSERT_EQ(converted.ExitCode, 0) << converted.Out << converted.Err;
  const std::string info = RunCli({"info", ConvertedFile(converted)}).Out;
  EXPECT_THAT(info, HasSubstr("160x120"));

  // The same id again replaces the profile.
  const TCliResult replaced = RunCli({"profiles", "--save", "small", "--from", "small", "--size", "320x240"});
  ASSERT_EQ(replaced.ExitCode, 0) << replaced.Err;
  // No --name was given: the name is carried over from the profile named by --from, which here is
  // the one being replaced.
  EXPECT_THAT(replaced.Out, HasSubstr("replaced own profile small (小 AVI)"));
  EXPECT_THAT(RunCli({"profiles"}).Out, HasSubstr("from avi_mpeg4, quality 5")) << "the source and quality stay";

  const TCliResult deleted = RunCli({"profiles", "--delete", "small"});
  ASSERT_EQ(deleted.ExitCode, 0) << deleted.Err;
  EXPECT_TRUE(OwnFiles().empty());
  EXPECT_EQ(RunCli({"profiles"}).Out.rfind("general\t", 0), 0u) << "no own category without own profiles";
  const TCliResult gone = RunCli({"convert", "--profile", "small", "--out", Folder.Path() + "/out", clip});
  EXPECT_EQ(gone.ExitCode, 2);
  EXPECT_THAT(gone.Err, HasSubstr("unknown profile: small"));
}

TEST_F(CliOwnProfiles, RefusedSavesAndDeletesLeaveNoFile) {
  // Each row holds the arguments after the verb and a part of the expected error text. The rows
  // cover unusable or taken ids, a missing or unknown source, settings the source profile does not
  // accept, and deletes that cannot be done.
  const struct {
    std::vector<std::string> Args;
    const char* Text;
  } refused[] = {
      {{"--save", "../up", "--from", "avi_mpeg4"}, "no profile id"},
      {{"--save", "a/b", "--from", "avi_mpeg4"}, "no profile id"},
      {{"--save", "mp4_h264", "--from", "avi_mpeg4"}, "the catalogue has a profile mp4_h264"},
      {{"--save", "x", "--from", "nothing"}, "unknown profile: nothing"},
      {{"--save", "x"}, "--save needs --from PROFILE"},
      {{"--save", "x", "--from", "avi_mpeg4", "--crf", "40"}, "between 1 and 31"},
      {{"--save", "x", "--from", "wmv", "--crf", "20"}, "has no constant quality mode"},
      {{"--save", "x", "--from", "avi_mpeg4", "--video", "VP9"}, "has no video choice named VP9"},
      {{"--save", "x", "--from", "avi_mpeg4", "--start", "1"}, "unknown argument: --start"},
      {{"--delete", "mp4_h264"}, "there is no own profile mp4_h264"},
      {{"--delete", "x", "--json"}, "cannot be combined"},
  };
  for (const auto& test : refused) {
    std::vector<std::string> args{"profiles"};
    args.insert(args.end(), test.Args.begin(), test.Args.end());
    const TCliResult result = RunCli(args);
    EXPECT_NE(result.ExitCode, 0) << test.Text;
    EXPECT_THAT(result.Err, HasSubstr(test.Text));
  }
  EXPECT_TRUE(OwnFiles().empty());
  // The id "../up" would put its file one level above the profile folder, where OwnFiles does not
  // look.
  EXPECT_FALSE(std::filesystem::exists(Home.OwnProfiles() + "/../up.xml"));
}

TEST_F(CliOwnProfiles, ABrokenFileIsSkippedWithAWarningAndTheRestLoads) {
  // This save comes first because it creates the profile folder; std::ofstream would not create it
  // for the broken file.
  ASSERT_EQ(RunCli({"profiles", "--save", "good", "--from", "mp4_h264"}).ExitCode, 0);
  std::ofstream(Home.OwnProfiles() + "/broken.xml") << "<profile unique_id=\"broken\"><name>";
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"profiles"}, std::vector<std::string>{"profiles", "--json"}}) {
    const TCliResult result = RunCli(args);
    EXPECT_EQ(result.ExitCode, 0) << result.Err;
    EXPECT_THAT(result.Err, HasSubstr("own profile " + Home.OwnProfiles() + "/broken.xml skipped: line 1"));
    EXPECT_THAT(result.Out, HasSubstr("good"));
    EXPECT_THAT(result.Out, HasSubstr("mp4_h264"));
  }
}

// Eight programs save at once, four of them under the same id: every file is whole and nothing is left
// half written.
TEST_F(CliOwnProfiles, ProgramsSavingAtOnceDoNotSpoilEachOthersFiles) {
  std::vector<int> children;
  for (int i = 0; i < 8; ++i) {
    // Even numbers share one id and odd ones get their own: 0, 2, 4 and 6 save "shared", the
    // others own1, own3, own5 and own7. Eight saves therefore end in five files.
    const std::string id = i % 2 == 0 ? "shared" : "own" + std::to_string(i);
    // StartCli returns a process id without waiting, so the saves overlap. Source, quality and
    // name vary with i, and each program has its own error file to show if it fails.
    children.push_back(StartCli({"profiles", "--save", id, "--from", i < 4 ? "mp4_h264" : "webm_vp9", "--crf",
                                 std::to_string(20 + i), "--name", "saved by " + std::to_string(i)},
                                "/dev/null", Folder.Name("err" + std::to_string(i))));
  }
  // All programs must have ended before the folder is read. WEXITSTATUS has a meaning only after
  // WIFEXITED, as a process ended by a signal has no exit status.
  for (size_t i = 0; i < children.size(); ++i) {
    int status = 0;
    ASSERT_EQ(::waitpid(children[i], &status, 0), children[i]);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << ReadAll(Folder.Name("err" + std::to_string(i)));
  }
  // A leftover temporary file would show up as an extra name in this list.
  EXPECT_EQ(OwnFiles(), (std::vector<std::string>{"own1.xml", "own3.xml", "own5.xml", "own7.xml", "shared.xml"}));
  const TCliResult listed = RunCli({"profiles"});
  EXPECT_EQ(listed.ExitCode, 0);
  EXPECT_EQ(listed.Err, "") << "every file reads back";
  // Which of the four saves under the shared id comes last is not fixed, so any even number is
  // accepted.
  EXPECT_TRUE(std::regex_search(listed.Out, std::regex("shared\tsaved by [0246]\t"))) << listed.Out;
}

// The same clip at constant quality 18 and 35: the larger value makes the smaller file, and the encoder's
// own settings (written into the stream by x264 and x265) say it ran at that constant rate factor.
TEST_F(CliOwnProfiles, ConstantQualityThroughEachEncoder) {
  const std::string clip = MakeClip("pattern.avi", 2);
  // SettingsInStream tells whether the encoder's settings can be looked up in the output; for
  // webm_vp9 only the sizes are compared.
  const struct {
    const char* Profile;
    bool SettingsInStream;
  } encoders[] = {{"mp4_h264", true}, {"mp4_h265", true}, {"webm_vp9", false}};
  for (const auto& encoder : encoders) {
    std::uintmax_t sizes[2] = {};
    int index = 0;
    for (const char* crf : {"18", "35"}) {
      const TCliResult result = RunCli({"convert", "--profile", encoder.Profile, "--crf", crf, "--threads", "2",
                                        "--out", Folder.Path() + "/" + encoder.Profile, clip});
      ASSERT_EQ(result.ExitCode, 0) << result.Out << result.Err;
      const std::string output = ConvertedFile(result);
      // The size is taken before the next run, which writes to the same folder. Index 0 belongs to
      // quality 18 and index 1 to 35, the order the comparison below relies on.
      sizes[index++] = std::filesystem::file_size(output);
      if (!encoder.SettingsInStream) continue;
      const std::string bytes = ReadAll(output);
      EXPECT_THAT(bytes, HasSubstr("rc=crf")) << encoder.Profile;
      // The settings text gives the value with a decimal, so 18 is looked up as "crf=18.0".
      EXPECT_THAT(bytes, HasSubstr(std::string("crf=") + crf + ".0")) << encoder.Profile;
    }
    EXPECT_LT(sizes[1], sizes[0]) << encoder.Profile << ": crf 35 makes a smaller file than crf 18";
  }
  // The profile exists but its encoder lacks the mode; the exit code is 2, as for an unknown
  // profile.
  const TCliResult refused = RunCli({"convert", "--profile", "wmv", "--crf", "20", "--out", Folder.Path(), clip});
  EXPECT_EQ(refused.ExitCode, 2);
  EXPECT_THAT(refused.Err, HasSubstr("the video codec wmv2 has no constant quality mode"));
}

}  // namespace
}  // namespace zephrion::test
