// zephrion-cli convert: whole batches from the command line, with overrides, rejected inputs, failing
// tasks and Ctrl-C. Inputs are made with the engine verb from the libraries' own test sources.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/cli/CliRunner.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/WorkerProcesses.h"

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
              "--volume", "50", "--start", "0.5", "--length", "00:01.500", input});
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
  // The refused file comes first: the progress lines of the next one still carry that one's own name.
  EXPECT_EQ(CountMatches(result.Out, std::regex("(^|\n)tone\\.wav +\\d+%")), 0) << result.Out;
  EXPECT_GE(CountMatches(result.Out, std::regex("(^|\n)good\\.avi +\\d+%")), 1) << result.Out;

  // H.264 in 4:2:0 cannot take an odd picture size: the task fails when its encoder opens.
  const TCliResult failing = RunCli({"convert", "--profile", "mp4_h264", "--out", OutDir(), "--size", "321x241", good});
  EXPECT_EQ(failing.ExitCode, 1) << failing.Out;
  EXPECT_NE(failing.Out.find("FAILED  " + good + ": Error while opening encoder for output stream"), std::string::npos)
      << failing.Out;
  // The library's own line that led to it stays in the log, and it and the lines quoting it come after the
  // name of the file they are about.
  std::istringstream lines(failing.Err);
  int libraryLines = 0;
  for (std::string line; std::getline(lines, line);) {
    if (line.find("width not divisible by 2") == std::string::npos) continue;
    EXPECT_EQ(line.rfind(good + ": ", 0), 0u) << line;
    libraryLines += line.rfind(good + ": [libx264 @ ", 0) == 0 ? 1 : 0;
  }
  EXPECT_EQ(libraryLines, 1) << failing.Err;
}

// A damaged file converts with the libraries' complaints in the log: each of them, from the probe, the
// task's thread and the decoders' own threads, names the file it is about.
TEST_F(CliConvert, TheLibrariesLinesAboutAFileNameIt) {
  const std::string clip = Folder.Path() + "/clip.mp4";
  ASSERT_EQ(RunCli({"engine", "-f", "lavfi", "-i", "testsrc2=size=320x240:rate=25:duration=3", "-f", "lavfi", "-i",
                    "sine=duration=3", "-vcodec", "libx264", "-acodec", "ac3", clip})
                .ExitCode,
            0);
  // Flipped bytes in the pictures and the sound, none in the headers.
  std::string bytes = ReadAll(clip);
  const size_t from = bytes.find("mdat") + 2000;
  const size_t to = bytes.rfind("moov") - 100;
  ASSERT_LT(from, to);
  std::mt19937 random(7);
  for (int flip = 0; flip < 300; ++flip) bytes[from + random() % (to - from)] ^= 0xFF;
  const std::string damaged = Folder.Path() + "/damaged.mp4";
  std::ofstream(damaged, std::ios::binary) << bytes;

  const TCliResult result = RunCli({"convert", "--profile", "avi_mpeg4", "--threads", "4", "--out", OutDir(), damaged});
  std::istringstream lines(result.Err);
  int libraryLines = 0;
  for (std::string line; std::getline(lines, line);) {
    if (line.empty()) continue;
    EXPECT_EQ(line.rfind(damaged + ": ", 0), 0u) << line;
    libraryLines += line.find(": [h264 @ ") != std::string::npos || line.find(": [ac3 @ ") != std::string::npos;
  }
  EXPECT_GT(libraryLines, 0) << result.Err;
}

// With --any-input a sound file is taken; a video profile converts its audio alone and says so. The
// texts are Chinese, and English under an English locale; a refusal says which part of the rule failed.
TEST_F(CliConvert, AnyInputAdmitsEveryDecodableFile) {
  const std::string tone = MakeClip("tone.wav", 1, "", false);
  struct TCase {
    const char* Locale;
    std::string Refusal;
    std::string AudioOnly;
  };
  const TCase cases[] = {
      {"LANG=C.UTF-8",
       tone + "不是本产品所支持的输入视频格式,无法添加到列表. 不支持的部分: 封装格式 wav, 没有视频流. --any-input "
              "可接受所有能解码的文件\n",
       "tone.wav 没有视频, 只转换其中的音频\n"},
      {"LANG=en_US.UTF-8",
       tone + " is not an input video format this product supports and cannot be added to the list. Not taken: "
              "container wav, no video stream. --any-input accepts every decodable file\n",
       "tone.wav has no video: only its audio is converted\n"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Locale);
    const TCliResult refused = RunCli({"convert", "--profile", "mp4_h264", "--out", OutDir(), tone}, {c.Locale});
    EXPECT_EQ(refused.ExitCode, 1);
    EXPECT_NE(refused.Out.find("FAILED  " + tone + ": " + c.Refusal), std::string::npos) << refused.Out;

    const TCliResult result =
        RunCli({"convert", "--profile", "mp4_h264", "--any-input", "--out", OutDir(), tone}, {c.Locale});
    ASSERT_EQ(result.ExitCode, 0) << result.Out << result.Err;
    EXPECT_NE(result.Err.find(c.AudioOnly), std::string::npos) << result.Err;
    const std::vector<std::string> outputs = ResultOutputs(result.Out, "OK");
    ASSERT_EQ(outputs.size(), 1u) << result.Out;
    const std::string info = Info(outputs[0]);
    EXPECT_NE(info.find("Audio: aac"), std::string::npos) << info;
    EXPECT_EQ(info.find("Video:"), std::string::npos) << info;
  }
}

// An audio profile on a file without sound: the failure and its log line are in one language, the
// profile named by the id the user gave.
TEST_F(CliConvert, ATextWithAReasonIsInOneLanguage) {
  const std::string silent = Folder.Path() + "/silent.avi";
  ASSERT_EQ(
      RunCli({"engine", "-f", "lavfi", "-i", "testsrc2=size=160x120:rate=25:duration=1", "-vcodec", "mpeg4", silent})
          .ExitCode,
      0);
  struct TCase {
    const char* Locale;
    const char* Reason;
    const char* LogLine;
  };
  const TCase cases[] = {
      {"LANG=zh_CN.UTF-8", "silent.avi 没有可转换的音频: 配置 mp3 生成的是音频文件",
       "***不能进行转换, 错误: silent.avi 没有可转换的音频: 配置 mp3 生成的是音频文件\n"},
      {"LC_ALL=en_GB.UTF-8", "silent.avi has no audio to convert: the profile mp3 makes an audio file",
       "***Cannot convert, error: silent.avi has no audio to convert: the profile mp3 makes an audio file\n"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Locale);
    const TCliResult result = RunCli({"convert", "--profile", "mp3", "--out", OutDir(), silent}, {c.Locale});
    EXPECT_EQ(result.ExitCode, 1);
    EXPECT_NE(result.Out.find("FAILED  " + silent + ": " + c.Reason + "\n"), std::string::npos) << result.Out;
    EXPECT_NE(result.Err.find(c.LogLine), std::string::npos) << result.Err;
  }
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
      {{"convert", "--profile", "mp4_h264", "--start", "1:5", input}, 1, "'1:5' is not a time: give seconds"},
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

// Seconds, mm:ss and hh:mm:ss, with up to three decimals, as --help says; anything else is refused before a
// file is read (the missing input is only reached with a time that was taken).
TEST_F(CliConvert, TimesAreSecondsMinutesOrHours) {
  const std::string missing = Folder.Path() + "/missing.avi";
  for (const char* time : {"1", "1.5", "90", "00:01", "1:30.25", "00:00:01", "0:00:01.500"}) {
    const TCliResult result = RunCli({"convert", "--profile", "mp4_h264", "--start", time, "--length", time, missing});
    EXPECT_EQ(result.ExitCode, 1) << time;
    EXPECT_NE(result.Out.find("FAILED  " + missing), std::string::npos) << time << "\n" << result.Err;
  }
  for (const char* time : {"1:5", "1.2345", "-1", "abc", "1:2:3:4", "00:60", "1:00:60", ":30", "1.", ""}) {
    const TCliResult result = RunCli({"convert", "--profile", "mp4_h264", "--start", time, missing});
    EXPECT_EQ(result.ExitCode, 1) << time;
    EXPECT_NE(result.Err.find("is not a time: give seconds (1.5), mm:ss or hh:mm:ss[.mmm]"), std::string::npos)
        << time << "\n"
        << result.Err;
  }
  const TCliResult help = RunCli({"convert", "--help"});
  EXPECT_NE(help.Out.find("[--crop L%,T%,R%,B%]"), std::string::npos) << help.Out;
  EXPECT_NE(help.Out.find("--crop: percent of the picture cut off at the left, top, right and bottom"),
            std::string::npos)
      << help.Out;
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

// A conversion that crashes (its worker ended by a signal mid-task) fails only its own file: the line says
// so with the file's name, its partial output is gone, the other files convert and the exit code is 1.
TEST_F(CliConvert, AWorkerThatDiesFailsItsFileAndTheOthersConvert) {
  const std::string doomed = MakeClip("doomed.avi", 30, "640x480");
  const std::string first = MakeClip("first.avi", 1, "320x240");
  const std::string last = MakeClip("last.avi", 1, "320x240");
  for (const int signal : {SIGSEGV, SIGKILL}) {
    SCOPED_TRACE(signal);
    std::filesystem::remove_all(OutDir());
    const std::string outPath = Folder.Path() + "/stdout";
    const pid_t child =
        StartCli({"convert", "--profile", "avi_mpeg4", "--parallel", "2", "--out", OutDir(), doomed, first, last},
                 outPath, "/dev/null");
    const pid_t worker = WaitForWorkerReading(child, doomed);
    ASSERT_GT(worker, 0);
    ::kill(worker, signal);
    int status = 0;
    while (waitpid(child, &status, 0) < 0) ASSERT_EQ(errno, EINTR);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);

    const std::string out = ReadAll(outPath);
    // A sanitizer build's worker turns a SIGSEGV into its own exit code; nothing catches SIGKILL.
    const std::string why = signal == SIGKILL ? "signal 9: Killed)" : "";
    EXPECT_NE(out.find("FAILED  " + doomed + ": The conversion stopped unexpectedly (" + why), std::string::npos)
        << out;
    const std::vector<std::string> converted = ResultOutputs(out, "OK");
    ASSERT_EQ(converted.size(), 2u) << out;
    for (const std::string& output : converted) EXPECT_NE(Info(output).find("Duration: 00:00:01"), std::string::npos);
    // Only the two converted files are in the output folder.
    int outputs = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(OutDir())) ++outputs;
    EXPECT_EQ(outputs, 2);
  }
}

// A long file is converted by several workers at once (its segments and its sound), unless --no-split
// asks for one task; the output is the same file either way.
TEST_F(CliConvert, NoSplitConvertsALongFileAsOneTask) {
  const std::string input = MakeClip("long40.avi", 40, "320x240");
  struct TCase {
    bool NoSplit;
    const char* Name;
  };
  for (const TCase c : {TCase{false, "split"}, TCase{true, "no-split"}}) {
    SCOPED_TRACE(c.Name);
    std::filesystem::remove_all(OutDir());
    const std::string outPath = Folder.Path() + "/stdout";
    std::vector<std::string> args{"convert", "--profile", "mp4_h264", "--threads", "16", "--out", OutDir()};
    if (c.NoSplit) args.push_back("--no-split");
    args.push_back(input);
    const pid_t child = StartCli(args, outPath, "/dev/null");
    int most = 0;
    int status = 0;
    for (;;) {
      most = std::max(most, CountWorkers(child));
      const pid_t ended = waitpid(child, &status, WNOHANG);
      if (ended == child) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << ReadAll(outPath);
    if (c.NoSplit)
      EXPECT_EQ(most, 1);
    else
      EXPECT_GE(most, 3);
    const std::vector<std::string> converted = ResultOutputs(ReadAll(outPath), "OK");
    ASSERT_EQ(converted.size(), 1u);
    EXPECT_NE(Info(converted[0]).find("Duration: 00:00:40"), std::string::npos) << Info(converted[0]);
    int entries = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(OutDir())) ++entries;
    EXPECT_EQ(entries, 1) << "no segment folder is left";
  }
}

}  // namespace
}  // namespace zephrion::test
