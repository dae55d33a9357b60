// A thousand-file batch through the command line: 1,000 generated short clips in one `convert` with
// --parallel 4, against the same conversion of 8 of them. Prints for each run the wall time, the peak
// memory (maximum resident set) and the peak of open descriptors of the converting process, and checks
// that every file converted and that the thousand-file run needs at most the memory of the 8-file run
// plus 1 GB (and prints what each further file adds). Then runs the thousand files again under a descriptor limit of
// 256 with three inputs that cannot be opened, and checks that the others convert and that each of the three fails with
// its cause.
#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/BenchSetup.h"
#include "media/FFLoad.h"
#include "tests/support/ScratchFolder.h"

namespace zephrion::bench {
namespace {

constexpr int kLargeBatch = 1000;
constexpr int kSmallBatch = 8;
constexpr int kParallel = 4;
constexpr rlim_t kLowDescriptorLimit = 256;
constexpr long long kMemoryAllowanceKb = 1024LL * 1024;

struct TRun {
  int ExitCode = -1;
  double Wall = 0;
  long long PeakKb = 0;
  int PeakDescriptors = 0;
  std::vector<std::string> Lines;  // the program's standard output
  int Count(const std::string& prefix) const {
    return static_cast<int>(
        std::count_if(Lines.begin(), Lines.end(), [&](const std::string& line) { return line.rfind(prefix, 0) == 0; }));
  }
  std::string LineNaming(const std::string& name) const {
    for (const std::string& line : Lines)
      if (line.rfind("FAILED", 0) == 0 && line.find(name) != std::string::npos) return line;
    return {};
  }
};

std::string ProgramFolder() { return std::filesystem::canonical("/proc/self/exe").parent_path().string(); }

int OpenDescriptors(pid_t pid) {
  DIR* folder = ::opendir(("/proc/" + std::to_string(pid) + "/fd").c_str());
  if (folder == nullptr) return 0;
  int count = 0;
  while (const dirent* entry = ::readdir(folder)) count += entry->d_name[0] != '.';
  ::closedir(folder);
  return count;
}

// Runs zephrion-cli with Arguments (descriptor limit Limit when > 0), its output going to a file.
TRun RunCli(const std::vector<std::string>& arguments, rlim_t limit) {
  const std::string cli = ProgramFolder() + "/zephrion-cli";
  // One file per bench process: two benches at once must not read each other's report.
  const std::string outputFile = std::filesystem::temp_directory_path() /
                                 ("zephrion-large-batch-bench-" + std::to_string(getpid()) + ".out");
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(cli.c_str()));
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);

  TRun run;
  const auto start = std::chrono::steady_clock::now();
  const pid_t child = ::fork();
  if (child == 0) {
    const int output = ::open(outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int quiet = ::open("/dev/null", O_WRONLY);
    ::dup2(output, STDOUT_FILENO);
    ::dup2(quiet, STDERR_FILENO);
    if (limit > 0) {
      const rlimit lowered{limit, limit};
      ::setrlimit(RLIMIT_NOFILE, &lowered);
    }
    ::execv(cli.c_str(), argv.data());
    ::_exit(127);
  }
  int status = 0;
  rusage usage{};
  while (true) {
    const pid_t ended = ::wait4(child, &status, WNOHANG, &usage);
    if (ended == child) break;
    if (ended < 0 && errno != EINTR) break;
    run.PeakDescriptors = std::max(run.PeakDescriptors, OpenDescriptors(child));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  run.Wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  run.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  run.PeakKb = usage.ru_maxrss;
  std::ifstream output(outputFile);
  for (std::string line; std::getline(output, line);) run.Lines.push_back(line);
  std::filesystem::remove(outputFile);
  return run;
}

std::vector<std::string> ConvertArguments(const std::string& outputDir, const std::vector<std::string>& files) {
  std::vector<std::string> arguments{"convert", "--profile",  "mp4_h264",
                                     "--size",  "160x120",    "--out",
                                     outputDir, "--parallel", std::to_string(kParallel)};
  arguments.insert(arguments.end(), files.begin(), files.end());
  return arguments;
}

std::vector<std::string> MakeInputs() {
  std::vector<std::string> inputs;
  for (int i = 0; i < kLargeBatch; ++i) {
    char name[64];
    std::snprintf(name, sizeof name, "bench/large-batch/clip_%04d.avi", i);
    inputs.push_back(bench::BenchClip(name, "mpeg4", "libmp3lame", 160, 120, 0.5));
  }
  return inputs;
}

void PrintRun(const char* name, const TRun& run) {
  std::printf("  %-34s wall %7.1f s  peak memory %7.1f MB  peak descriptors %4d  OK %4d  FAILED %d  exit %d\n", name,
              run.Wall, run.PeakKb / 1024.0, run.PeakDescriptors, run.Count("OK"), run.Count("FAILED"), run.ExitCode);
}

int Run() {
  if (!bench::LoadBenchLibraries()) return 1;
  std::printf("load average before: %s\n", LoadAverageText().c_str());
  std::printf("large batch bench: %d generated 0.5 s 160x120 MPEG-4/MP3 clips -> mp4_h264 at 160x120, --parallel %d\n",
              kLargeBatch, kParallel);
  const std::vector<std::string> inputs = MakeInputs();
  const test::TScratchFolder scratch;
  const std::string outputDir = scratch.Name("out");
  const auto freshOutput = [&] {
    std::filesystem::remove_all(outputDir);
    std::filesystem::create_directories(outputDir);
  };

  freshOutput();
  const std::vector<std::string> few(inputs.begin(), inputs.begin() + kSmallBatch);
  const TRun small = RunCli(ConvertArguments(outputDir, few), 0);
  freshOutput();
  const TRun large = RunCli(ConvertArguments(outputDir, inputs), 0);

  // Three inputs that cannot be opened, each for its own reason, among the thousand.
  const std::string missing = scratch.Name("missing.avi");
  const std::string folder = scratch.Name("a-folder.avi");
  std::filesystem::create_directories(folder);
  const std::string throughFile = inputs.front() + "/inside.avi";
  struct TBadInput {
    std::string Name;
    int Cause;
  };
  const TBadInput bad[] = {{missing, ENOENT}, {folder, EISDIR}, {throughFile, ENOTDIR}};
  std::vector<std::string> withBad = inputs;
  for (const TBadInput& input : bad) withBad.insert(withBad.begin() + kLargeBatch / 2, input.Name);
  freshOutput();
  const TRun limited = RunCli(ConvertArguments(outputDir, withBad), kLowDescriptorLimit);

  PrintRun("8 files", small);
  PrintRun("1000 files", large);
  PrintRun("1000 files + 3 bad, ulimit -n 256", limited);
  std::printf("load average after: %s\n", LoadAverageText().c_str());

  bool ok = true;
  const auto verdict = [&ok](bool pass) {
    ok = ok && pass;
    return pass ? "ok" : "MISSED";
  };
  std::printf("every file of 8 converted                 %s\n", verdict(small.Count("OK") == kSmallBatch));
  std::printf("every file of 1000 converted              %s\n", verdict(large.Count("OK") == kLargeBatch));
  const long long extraKb = large.PeakKb - small.PeakKb;
  std::printf("peak memory 1000 - 8 files                %7.1f MB (target <= 1024 MB: %s)\n", extraKb / 1024.0,
              verdict(extraKb <= kMemoryAllowanceKb));
  std::printf("  per further file                        %7.1f KB\n",
              static_cast<double>(extraKb) / (kLargeBatch - kSmallBatch));
  std::printf("under ulimit -n 256, the 1000 converted   %s\n", verdict(limited.Count("OK") == kLargeBatch));
  // The cause in words, or at least its own error code (a wrong cause fails either way).
  for (const TBadInput& input : bad) {
    const std::string line = limited.LineNaming(input.Name);
    const bool inWords = line.find(std::strerror(input.Cause)) != std::string::npos;
    const bool byCode = line.find("Error number " + std::to_string(-input.Cause) + " occurred") != std::string::npos;
    std::printf("  %s\n    %s\n    cause \"%s\": %s\n", input.Name.c_str(),
                line.empty() ? "(no FAILED line)" : line.c_str(), std::strerror(input.Cause),
                inWords  ? verdict(true)
                : byCode ? "named by its code only"
                         : verdict(false));
  }
  return ok ? 0 : 1;
}

}  // namespace
}  // namespace zephrion::bench

int main() {
  return zephrion::bench::RunBench([] { return zephrion::bench::Run(); });
}
