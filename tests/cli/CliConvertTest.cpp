// zephrion-cli convert: whole batches from the command line, with overrides, rejected inputs, failing
// tasks and Ctrl-C. Inputs are made with the engine verb from the libraries' own test sources.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "tests/cli/CliRunner.h"
#include "tests/support/ScratchFolder.h"

namespace zephrion::test {
namespace {

int CountMatches(const std::string& text, const std::regex& pattern) {
  return static_cast<int>(
      std::distance(std::sregex_iterator(text.begin(), text.end(), pattern), std::sregex_iterator()));
}

// The output paths of the OK and STOPPED result lines, in order.
std::vector<std::string> ResultOutputs(const std::string& out, const std::string& word) {
  std::vector<std::string> outputs;
  const std::regex line("^" + word + " +.* -> (.*) \\(.*\\)$");
  std::istringstream lines(out);
  std::string text;
  std::smatch match;
  while (std::getline(lines, text))
    if (std::regex_match(text, match, line)) outputs.push_back(match[1]);
  return outputs;
}

class CliConvert : public ::testing::Test {
 protected:
  TScratchFolder Folder;

  // A clip made by the engine verb from test sources; Extension picks the container.
  std::string MakeClip(const std::string& name, double seconds, const std::string& size, bool video = true) {
    const std::string path = Folder.Path() + "/" + name;
    const std::string length = std::to_string(seconds);
    std::vector<std::string> args{"engine"};
    if (video) args.insert(args.end(), {"-f", "lavfi", "-i", "testsrc2=size=" + size + ":rate=25:duration=" + length});
    args.insert(args.end(), {"-f", "lavfi", "-i", "sine=frequency=440:duration=" + length});
    if (video) args.insert(args.end(), {"-vcodec", "mpeg4", "-b", "800000"});
    args.push_back(path);
    const TCliResult made = RunCli(args);
    EXPECT_EQ(made.ExitCode, 0) << made.Err;
    return path;
  }

  std::string OutDir() const { return Folder.Path() + "/out/new"; }

  // The decoder's report of a file, through the info verb.
  static std::string Info(const std::string& file) { return RunCli({"info", file}).Out; }
};

TEST_F(CliConvert, ConvertsEveryFileAndReportsEach) {
  const std::string first = MakeClip("first.avi", 2, "320x240");
  const std::string second = MakeClip("second.avi", 1, "320x240");
  const TCliResult result =
      RunCli({"convert", "--profile", "mp4_h264", "--out", OutDir(), "--parallel", "1", first, second});
  ASSERT_EQ(result.ExitCode, 0) << result.Out << result.Err;
  const std::vector<std::string> outputs = ResultOutputs(result.Out, "OK");
  ASSERT_EQ(outputs.size(), 2u) << result.Out;
  for (const std::string& output : outputs) {
    EXPECT_EQ(std::filesystem::path(output).parent_path(), OutDir());  // the missing folder was made
    const std::string info = Info(output);
    EXPECT_NE(info.find("Format Name: mov,mp4"), std::string::npos) << info;
    EXPECT_NE(info.find("Video: h264"), std::string::npos) << info;
    EXPECT_NE(info.find("Audio: aac"), std::string::npos) << info;
  }
  // Without a terminal each task prints a bounded number of progress lines, not one per report.
  for (const char* name : {"first.avi", "second.avi"}) {
    const int lines = CountMatches(result.Out, std::regex(std::string("\n?") + name + " +\\d+%"));
    EXPECT_GE(lines, 1) << name << "\n" << result.Out;
    EXPECT_LE(lines, 11) << name;
  }
  EXPECT_NE(result.Out.find("elapsed"), std::string::npos);
  EXPECT_NE(result.Out.find("left"), std::string::npos);
}

TEST_F(CliConvert, OverridesReachTheOutput) {
  const std::string input = MakeClip("clip.avi", 3, "320x240");
  const TCliResult result =
      RunCli({"convert", "--profile", "avi_mpeg4", "--out", OutDir(), "--size", "160x120", "--quality", "low",
              "--volume", "50", "--start", "00:00:00.500", "--length", "00:00:01.500", input});
  ASSERT_EQ(result.ExitCode, 0) << result.Out << result.Err;
  const std::vector<std::string> outputs = ResultOutputs(result.Out, "OK");
  ASSERT_EQ(outputs.size(), 1u) << result.Out;
  const std::string info = Info(outputs[0]);
  EXPECT_NE(info.find("160x120"), std::string::npos) << info;
  std::smatch duration;
  ASSERT_TRUE(std::regex_search(info, duration, std::regex("Duration: 00:00:(\\d\\d\\.\\d\\d\\d)"))) << info;
  EXPECT_NEAR(std::stod(duration[1]), 1.5, 0.2) << info;
}

TEST_F(CliConvert, RejectedAndFailingFilesFailTheBatchButTheOthersConvert) {
  const std::string good = MakeClip("good.avi", 1, "320x240");
  const std::string audioOnly = MakeClip("tone.wav", 1, "", false);
  const std::string missing = Folder.Path() + "/missing.avi";
  const TCliResult result = RunCli({"convert", "--profile", "avi_mpeg4", "--out", OutDir(), audioOnly, good, missing});
  EXPECT_EQ(result.ExitCode, 1) << result.Out << result.Err;
  EXPECT_EQ(ResultOutputs(result.Out, "OK").size(), 1u) << result.Out;
  EXPECT_NE(
      result.Out.find("FAILED  " + audioOnly + ": " + audioOnly + "不是本产品所支持的输入视频格式,无法添加到列表."),
      std::string::npos)
      << result.Out;
  EXPECT_NE(result.Out.find("FAILED  " + missing + ": "), std::string::npos) << result.Out;

  // H.264 in 4:2:0 cannot take an odd picture size: the task fails when its encoder opens.
  const TCliResult failing = RunCli({"convert", "--profile", "mp4_h264", "--out", OutDir(), "--size", "321x241", good});
  EXPECT_EQ(failing.ExitCode, 1) << failing.Out;
  EXPECT_NE(failing.Out.find("FAILED  " + good + ": Error while opening encoder for output stream"), std::string::npos)
      << failing.Out;
  // The library's own line that led to it stays in the log.
  EXPECT_NE(failing.Err.find("width not divisible by 2"), std::string::npos) << failing.Err;
}

// With --any-input a sound file is taken; a video profile converts its audio alone and says so.
TEST_F(CliConvert, AnyInputAdmitsEveryDecodableFile) {
  const std::string tone = MakeClip("tone.wav", 1, "", false);
  const TCliResult refused = RunCli({"convert", "--profile", "mp4_h264", "--out", OutDir(), tone});
  EXPECT_EQ(refused.ExitCode, 1);
  EXPECT_NE(refused.Out.find("不是本产品所支持的输入视频格式"), std::string::npos) << refused.Out;

  const TCliResult result = RunCli({"convert", "--profile", "mp4_h264", "--any-input", "--out", OutDir(), tone});
  ASSERT_EQ(result.ExitCode, 0) << result.Out << result.Err;
  EXPECT_NE(result.Err.find("has no video: only its audio is converted"), std::string::npos) << result.Err;
  const std::vector<std::string> outputs = ResultOutputs(result.Out, "OK");
  ASSERT_EQ(outputs.size(), 1u) << result.Out;
  const std::string info = Info(outputs[0]);
  EXPECT_NE(info.find("Audio: aac"), std::string::npos) << info;
  EXPECT_EQ(info.find("Video:"), std::string::npos) << info;
}

// A file's result line is printed when its task ends, while later files still convert.
TEST_F(CliConvert, EachResultLineComesWhenItsFileIsDone) {
  const std::string quick = MakeClip("quick.avi", 1, "320x240");
  const std::string slow = MakeClip("slow.avi", 30, "640x480");
  const std::string outPath = Folder.Path() + "/stdout";
  const pid_t child = StartCli(
      {"convert", "--profile", "mp4_h264", "--threads", "1", "--parallel", "1", "--out", OutDir(), quick, slow},
      outPath, "/dev/null");
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  std::string out;
  while (std::chrono::steady_clock::now() < deadline) {
    out = ReadAll(outPath);
    if (out.find("OK      " + quick) != std::string::npos) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  int status = 0;
  const pid_t ended = waitpid(child, &status, WNOHANG);
  EXPECT_EQ(ended, 0) << "the batch is still running when the first result is printed";
  EXPECT_NE(out.find("OK      " + quick), std::string::npos) << out;
  EXPECT_EQ(out.find(slow + " -> "), std::string::npos) << out;
  if (ended == 0) {
    ::kill(child, SIGINT);
    while (waitpid(child, &status, 0) < 0) ASSERT_EQ(errno, EINTR);
  }
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 130);
  EXPECT_EQ(ResultOutputs(ReadAll(outPath), "STOPPED").size(), 1u) << ReadAll(outPath);
}

TEST_F(CliConvert, BadArgumentsAreRefusedBeforeAnythingRuns) {
  const std::string input = MakeClip("clip.avi", 1, "320x240");
  struct TCase {
    std::vector<std::string> Args;
    int ExitCode;
    const char* Message;
  };
  const TCase cases[] = {
      {{"convert", input}, 1, "--profile ID is required"},
      {{"convert", "--profile", "no_such_profile", input}, 2, "unknown profile: no_such_profile"},
      {{"convert", "--profile", "mp4_h264", "--video", "Nope", input}, 2, "has no video choice named Nope"},
      {{"convert", "--profile", "mp4_h264", "--quality", "best", input}, 1, "is not high, normal or low"},
      {{"convert", "--profile", "mp4_h264", "--start", "5", input}, 1, "hh:mm:ss[.mmm]"},
      {{"convert", "--profile", "mp4_h264", "--crop", "60,0,50,0", input}, 1, "leaves nothing of the picture"},
      {{"convert", "--profile", "mp4_h264", "--parallel", "0", input}, 1, "at least 1"},
      {{"convert", "--profile", "mp4_h264", "--threads", "100000", input}, 1, "is not a whole number from 0 to "},
      {{"convert", "--profile", "mp4_h264", "--size", "46341x46341", input},
       2,
       "Frame size 46341x46341 is too large: at most 16384 pixels per side"},
      {{"convert", "--profile", "mp4_h264", "--size", "99999999999x1", input}, 2, "is not a frame size"},
      {{"convert", "--profile", "mp4_h264", "--bogus", input}, 1, "unknown option: --bogus"},
  };
  for (const TCase& c : cases) {
    const TCliResult result = RunCli(c.Args);
    EXPECT_EQ(result.ExitCode, c.ExitCode) << c.Message << "\n" << result.Err;
    EXPECT_NE(result.Err.find(c.Message), std::string::npos) << result.Err;
  }
}

// Ctrl-C in the middle: every task stops, its output is finalised, and the program exits 130.
TEST_F(CliConvert, InterruptStopsTheTasksAndKeepsTheirOutputs) {
  const std::string first = MakeClip("long1.avi", 30, "640x480");
  const std::string second = MakeClip("long2.avi", 30, "640x480");
  const std::string outPath = Folder.Path() + "/stdout";
  const pid_t child = StartCli({"convert", "--profile", "mp4_h264", "--threads", "1", "--out", OutDir(), first, second},
                               outPath, "/dev/null");

  // Both tasks have reported progress before the interrupt.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::chrono::steady_clock::now() < deadline) {
    const std::string out = ReadAll(outPath);
    if (out.find("long1.avi") != std::string::npos && out.find("long2.avi") != std::string::npos) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ::kill(child, SIGINT);
  int status = 0;
  while (waitpid(child, &status, 0) < 0) ASSERT_EQ(errno, EINTR);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 130);

  const std::string out = ReadAll(outPath);
  const std::vector<std::string> stopped = ResultOutputs(out, "STOPPED");
  ASSERT_EQ(stopped.size(), 2u) << out;
  for (const std::string& output : stopped) {
    const std::string info = Info(output);
    std::smatch duration;
    ASSERT_TRUE(std::regex_search(info, duration, std::regex("Duration: 00:00:(\\d\\d\\.\\d\\d\\d)"))) << info;
    EXPECT_GT(std::stod(duration[1]), 0.0);
    EXPECT_LT(std::stod(duration[1]), 29.0);
  }
}

}  // namespace
}  // namespace zephrion::test
