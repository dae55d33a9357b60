// zephrion-cli engine without --dry-run: the job runs with a progress line, a failed run exits 1 with its
// message, Ctrl-C, SIGTERM and SIGHUP stop the job with the output still finalised, and a file-size limit
// fails the job instead of ending the process.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "tests/cli/CliRunner.h"
#include "tests/support/ScratchFolder.h"

extern char** environ;

namespace zephrion::test {
namespace {

using ::testing::HasSubstr;

std::string ReadAll(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(EngineRunVerb, RunsTheJob) {
  TScratchFolder folder;
  const std::string output = folder.Path() + "/out.avi";
  const TCliResult result =
      RunCli({"engine", "-f", "lavfi", "-i", "testsrc2=size=320x240:rate=25:duration=2", "-vcodec", "mpeg4", output});
  ASSERT_EQ(result.ExitCode, 0) << result.Err;
  EXPECT_THAT(result.Err, HasSubstr("frame=   50"));
  ASSERT_TRUE(std::filesystem::exists(output));
  EXPECT_THAT(ReadAll(output), HasSubstr("idx1"));  // the AVI trailer
}

TEST(EngineRunVerb, FailedRunExitsWithItsMessage) {
  TScratchFolder folder;
  const std::string output = folder.Path() + "/out.avi";
  const TCliResult result = RunCli({"engine", "-f", "lavfi", "-i", "testsrc2=size=320x240:rate=25:duration=1", "-map",
                                    "0:0", "-map", "0:0", "-vcodec", "mpeg4", output});
  EXPECT_EQ(result.ExitCode, 1);
  EXPECT_THAT(result.Err, HasSubstr("Number of stream maps must match number of output streams"));
  EXPECT_FALSE(std::filesystem::exists(output));
}

// Starts the engine verb on a ten-minute source into Output, standard error going to Errors.
pid_t StartLongRun(const std::string& output, const std::string& errors) {
  std::vector<std::string> words = {ZEPHRION_CLI_PATH, "engine", "-f",
                                    "lavfi",           "-i",     "testsrc2=size=640x360:rate=25:duration=600",
                                    "-vcodec",         "mpeg4",  output};
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t child = 0;
  const int spawned = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  return spawned == 0 ? child : -1;
}

TEST(EngineRunVerb, StopSignalsStopAndFinalise) {
  const struct {
    int Signal;
    int ExitCode;
  } cases[] = {{SIGINT, 1}, {SIGTERM, 128 + SIGTERM}, {SIGHUP, 128 + SIGHUP}};
  for (const auto& test : cases) {
    SCOPED_TRACE(strsignal(test.Signal));
    TScratchFolder folder;
    const std::string output = folder.Path() + "/stopped.avi";
    const pid_t child = StartLongRun(output, folder.Path() + "/stderr");
    ASSERT_GT(child, 0);
    // Stop once the output has grown.
    for (int i = 0; i < 400 && !(std::filesystem::exists(output) && std::filesystem::file_size(output) > 100000); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ::kill(child, test.Signal);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), test.ExitCode);  // stopped, not finished
    EXPECT_THAT(ReadAll(output), HasSubstr("idx1"));
  }
}

// The limit is the program's own (set here only for the moment of the start, and inherited).
TEST(EngineRunVerb, FileSizeLimitFailsTheJobAndRemovesItsOutput) {
  TScratchFolder folder;
  const std::string output = folder.Path() + "/limited.avi";
  rlimit previous{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &previous), 0);
  const rlimit limit{300000, previous.rlim_max};
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
  const pid_t child = StartLongRun(output, folder.Path() + "/stderr");
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &previous), 0);
  ASSERT_GT(child, 0);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_THAT(ReadAll(folder.Path() + "/stderr"), HasSubstr("Error number -27 occurred (File too large)"));
  EXPECT_FALSE(std::filesystem::exists(output));
}

}  // namespace
}  // namespace zephrion::test
