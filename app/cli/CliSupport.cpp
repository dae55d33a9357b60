#include "app/cli/CliSupport.h"

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <mutex>
#include <stdexcept>

#include "encoder/ThreadBudget.h"
#include "media/AppFolders.h"
#include "media/FileSizeSignal.h"
#include "media/TextParsing.h"

namespace zephrion::cli {
namespace {

std::atomic<int> StopSignal{0};

// Runs in the signal's context: only the recorded number, a look at the current SIGINT disposition and
// that handler itself, as Ctrl-C would have run it.
void ForwardToInterrupt(int signal) {
  StopSignal = signal;
  struct sigaction interrupt {};
  ::sigaction(SIGINT, nullptr, &interrupt);
  if ((interrupt.sa_flags & SA_SIGINFO) != 0 && interrupt.sa_sigaction != nullptr) {
    interrupt.sa_sigaction(SIGINT, nullptr, nullptr);
    return;
  }
  if (interrupt.sa_handler != SIG_DFL && interrupt.sa_handler != SIG_IGN) {
    interrupt.sa_handler(SIGINT);
    return;
  }
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

}  // namespace

void InstallSignalHandling() {
  struct sigaction action {};
  action.sa_handler = ForwardToInterrupt;
  sigemptyset(&action.sa_mask);
  ::sigaction(SIGTERM, &action, nullptr);
  ::sigaction(SIGHUP, &action, nullptr);
  KeepRunningAtFileSizeLimit();
}

int ExitCodeAfterSignals(int result) {
  const int signal = StopSignal;
  return signal != 0 ? 128 + signal : result;
}

TCliLog::TCliLog(TLogLevel level) {
  LoggerObject.SetTriggerEventInMainThread(false);
  LoggerObject.SetLogLevel(level);
  LoggerObject.SetOnLog([](const void*, uint32_t, TLogLevel, const std::string& message) {
    static std::mutex printing;
    std::lock_guard<std::mutex> lock(printing);
    std::fprintf(stderr, "%s\n", message.c_str());
  });
}

bool LoadLibrariesForCli(TLibrarySet libraries, const std::string& folder) {
  SetLibraryPath(folder.empty() ? AppDir() + "LibAV" : folder);
  if (LoadLibs(libraries)) return true;
  std::fprintf(stderr, "%s\n", GetLastLoadError().c_str());
  return false;
}

std::optional<std::string> TakeOption(TCliArgs& args, const std::string& name) {
  auto found = std::find(args.begin(), args.end(), name);
  if (found == args.end()) return std::nullopt;
  if (found + 1 == args.end()) throw std::invalid_argument(name + " needs a value");
  std::string value = *(found + 1);
  args.erase(found, found + 2);
  return value;
}

int ParseCount(const std::string& option, const std::string& value, int lowest, int highest) {
  const std::optional<int> number = ParseNumber<int>(value, kLenientNumber);
  if (number && *number >= lowest && *number <= highest) return *number;
  const std::string range = highest == std::numeric_limits<int>::max()
                                ? "of at least " + std::to_string(lowest)
                                : "from " + std::to_string(lowest) + " to " + std::to_string(highest);
  throw std::invalid_argument(option + ": '" + value + "' is not a whole number " + range);
}

int ParseThreadCount(const std::string& value) { return ParseCount("--threads", value, 0, MostCodecThreads()); }

bool TakeFlag(TCliArgs& args, const std::string& name) {
  auto found = std::find(args.begin(), args.end(), name);
  if (found == args.end()) return false;
  args.erase(found);
  return true;
}

}  // namespace zephrion::cli
