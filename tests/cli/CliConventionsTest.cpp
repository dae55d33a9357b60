// Command-line conventions and process faults: help and version on standard output, the catalogue as JSON,
// inputs that are no files refused at once, SIGTERM handled like Ctrl-C, and the workers ending with the
// program.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <regex>
#include <thread>

#include "tests/cli/CliRunner.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/WorkerProcesses.h"

namespace zephrion::test {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

int Count(const std::string& text, const std::string& part) {
  int count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

// Waits for the child; -1 when it had not exited normally within Limit (it is killed then).
int WaitWithin(pid_t child, std::chrono::seconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  int status = 0;
  while (std::chrono::steady_clock::now() < deadline) {
    const pid_t done = ::waitpid(child, &status, WNOHANG);
    if (done == child) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ::kill(child, SIGKILL);
  ::waitpid(child, &status, 0);
  return -1;
}

TEST(CliConventions, HelpAndVersionGoToStandardOutput) {
  const TCliResult help = RunCli({"--help"});
  EXPECT_EQ(help.ExitCode, 0);
  EXPECT_THAT(help.Out, StartsWith("usage: zephrion-cli VERB"));
  EXPECT_THAT(help.Out, HasSubstr("\n  convert --profile ID"));
  EXPECT_EQ(help.Err, "");

  const TCliResult version = RunCli({"--version"});
  EXPECT_EQ(version.ExitCode, 0);
  EXPECT_TRUE(std::regex_match(version.Out, std::regex("zephrion-cli [0-9]+\\.[0-9]+\\.[0-9]+\n"))) << version.Out;

  for (const char* verb : {"convert", "engine", "info", "thumb", "profiles", "libs"}) {
    SCOPED_TRACE(verb);
    const TCliResult result = RunCli({verb, "--help"});
    EXPECT_EQ(result.ExitCode, 0);
    EXPECT_THAT(result.Out, StartsWith(std::string("usage: zephrion-cli ") + verb + " "));
    EXPECT_EQ(result.Err, "");
  }
  // An unknown verb is still an error.
  const TCliResult unknown = RunCli({"--bogus"});
  EXPECT_EQ(unknown.ExitCode, 2);
  EXPECT_THAT(unknown.Err, HasSubstr("unknown verb: --bogus"));
}

TEST(CliConventions, ProfilesAsJsonHoldEveryProfileOfTheList) {
  const TCliResult text = RunCli({"profiles"});
  const TCliResult json = RunCli({"profiles", "--json"});
  ASSERT_EQ(json.ExitCode, 0) << json.Err;
  EXPECT_THAT(json.Out, StartsWith("[\n  {\"catalog\": "));
  EXPECT_THAT(json.Out, HasSubstr("{\"id\": \"mp4_h264\", \"name\": "));
  EXPECT_THAT(json.Out, HasSubstr("\"videoChoices\": [{\"name\": \"H.264\", \"codec\": \"libx264\"}"));
  // One profile line of the text list per profile object.
  EXPECT_EQ(Count(json.Out, "{\"id\": "), Count(text.Out, "\n  ")) << text.Out;
  EXPECT_EQ(Count(json.Out, "{"), Count(json.Out, "}"));
  EXPECT_EQ(Count(json.Out, "["), Count(json.Out, "]"));
}

// A named pipe would hold an open until a writer came; it is refused at once by every verb that reads files.
TEST(CliConventions, InputsThatAreNoFilesAreRefusedAtOnce) {
  TScratchFolder folder;
  const std::string pipe = folder.Path() + "/clip.avi";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  struct TCase {
    std::vector<std::string> Args;
    const char* Text;
  };
  const TCase cases[] = {
      {{"info", pipe}, "Not a file or a device"},
      {{"thumb", pipe, folder.Path() + "/thumb.png"}, "Not a file or a device"},
      {{"convert", "--profile", "mp4_h264", "--out", folder.Path(), pipe}, "Not a file or a device"},
      {{"engine", "-i", pipe, folder.Path() + "/out.avi"}, "Not a file or a device"},
      {{"info", folder.Path()}, "Error number -21 occurred (Is a directory)"},
  };
  for (const TCase& test : cases) {
    SCOPED_TRACE(test.Args.front());
    const std::string out = folder.Path() + "/stdout";
    const std::string err = folder.Path() + "/stderr";
    const int exitCode = WaitWithin(StartCli(test.Args, out, err), std::chrono::seconds(60));
    EXPECT_GT(exitCode, 0) << "still waiting, or ended by a signal";
    EXPECT_THAT(ReadAll(out) + ReadAll(err), HasSubstr(test.Text));
  }
}

// A 30-second clip in Folder, long enough to be stopped in the middle.
std::string LongClip(const TScratchFolder& folder, const std::string& name) {
  const std::string clip = folder.Path() + "/" + name;
  const TCliResult made = RunCli({"engine", "-f", "lavfi", "-i", "testsrc2=size=640x480:rate=25:duration=30", "-f",
                                  "lavfi", "-i", "sine=frequency=440:duration=30", "-vcodec", "mpeg4", clip});
  EXPECT_EQ(made.ExitCode, 0) << made.Err;
  return clip;
}

// The duration of a finalised output in seconds; -1 when it does not open.
double OutputSeconds(const std::string& file) {
  const TCliResult info = RunCli({"info", file});
  std::smatch duration;
  if (info.ExitCode != 0 || !std::regex_search(info.Out, duration, std::regex("Duration: 00:00:(\\d\\d\\.\\d\\d\\d)")))
    return -1;
  return std::stod(duration[1]);
}

// SIGTERM stops the batch like Ctrl-C: the output is finalised (it opens and has a length), exit 143. More
// stop signals while it stops (SIGHUP, SIGINT, SIGTERM again) change neither the exit code nor the output,
// and no worker outlives the program.
TEST(CliConventions, TerminateStopsTheBatchAndKeepsItsOutput) {
  TScratchFolder folder;
  const std::string clip = LongClip(folder, "long.avi");
  const std::string outPath = folder.Path() + "/stdout";
  const std::string outDir = folder.Path() + "/out";
  const pid_t child =
      StartCli({"convert", "--profile", "mp4_h264", "--threads", "1", "--out", outDir, clip}, outPath, "/dev/null");
  ASSERT_GT(child, 0);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::chrono::steady_clock::now() < deadline && ReadAll(outPath).find("long.avi") == std::string::npos)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ::kill(child, SIGTERM);
  for (int round = 0; round < 10; ++round) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    for (const int again : {SIGHUP, SIGINT, SIGTERM}) ::kill(child, again);
  }
  EXPECT_EQ(WaitWithin(child, std::chrono::seconds(120)), 128 + SIGTERM);
  EXPECT_TRUE(WaitForNoWorkers(child));
  const std::string out = ReadAll(outPath);
  std::smatch stopped;
  ASSERT_TRUE(std::regex_search(out, stopped, std::regex("STOPPED +.* -> (.*) \\(.*\\)"))) << out;
  EXPECT_GT(OutputSeconds(stopped[1]), 0.0);
}

// The command line killed (nothing of it runs any more): its workers notice, the running one finalises what
// it wrote as a stop does, and none is left running, the one started ahead for the waiting file included.
TEST(CliConventions, WorkersEndWhenTheProgramIsKilled) {
  TScratchFolder folder;
  const std::string clip = LongClip(folder, "running.avi");
  const std::string waiting = LongClip(folder, "waiting.avi");
  const std::string outDir = folder.Path() + "/out";
  const pid_t child = StartCli({"convert", "--profile", "avi_mpeg4", "--parallel", "1", "--out", outDir, clip, waiting},
                               "/dev/null", "/dev/null");
  ASSERT_GT(child, 0);
  const pid_t worker = WaitForWorkerReading(child, clip);
  ASSERT_GT(worker, 0);
  std::this_thread::sleep_for(std::chrono::seconds(1));
  EXPECT_EQ(LiveWorkersOf(child).size(), 2u) << "the running worker and the one ready for the next file";
  ::kill(child, SIGKILL);
  WaitWithin(child, std::chrono::seconds(10));
  EXPECT_TRUE(WaitForNoWorkers(child, std::chrono::seconds(30)));
  double seconds = -1;
  for (const auto& entry : std::filesystem::directory_iterator(outDir))
    if (entry.path().filename().string().rfind("running.avi", 0) == 0) seconds = OutputSeconds(entry.path().string());
  EXPECT_GT(seconds, 0.0) << "the running file's output was finalised";
  EXPECT_LT(seconds, 29.0);
}

}  // namespace
}  // namespace zephrion::test
