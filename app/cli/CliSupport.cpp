/*
 * Gives the verbs their common ground: signal forwarding, logging to standard error, library
 * loading and option parsing. A stop signal is recorded in one atomic number and passed to the
 * current SIGINT handler; once the verb has returned, that number overrides its exit code. The
 * option readers remove what they recognise from the argument list they are given, so a verb calls
 * them first and treats the remainder as files or unknown options. Bad values are reported by
 * throwing std::invalid_argument, except for times, where the caller gets std::nullopt and words
 * the error itself.
 */
#include "app/cli/CliSupport.h"

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <mutex>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "encoder/ThreadBudget.h"
#include "media/AppFolders.h"
#include "media/FileSizeSignal.h"
#include "media/TextParsing.h"

namespace zephrion::cli {
namespace {

// 0 means that no stop signal has arrived. Atomic because the handler may interrupt any thread
// while another reads it.
std::atomic<int> StopSignal{0};

// Runs in the signal's context: only the recorded number, a look at the current SIGINT disposition and
// that handler itself, as Ctrl-C would have run it.
void ForwardToInterrupt(int signal) {
  // The first of them names the exit code; a later one, while the work stops, is handed on the same way.
  int none = 0;
  // Stores only over 0: after SIGTERM (15), a later SIGHUP (1) leaves 15 in place.
  StopSignal.compare_exchange_strong(none, signal);
  struct sigaction interrupt {};
  ::sigaction(SIGINT, nullptr, &interrupt);
  // The flag tells which of the two handler members is valid; they may share storage, so only the
  // matching one is called.
  if ((interrupt.sa_flags & SA_SIGINFO) != 0 && interrupt.sa_sigaction != nullptr) {
    interrupt.sa_sigaction(SIGINT, nullptr, nullptr);
    return;
  }
  // SIG_DFL and SIG_IGN are markers, not functions, and must not be called.
  if (interrupt.sa_handler != SIG_DFL && interrupt.sa_handler != SIG_IGN) {
    interrupt.sa_handler(SIGINT);
    return;
  }
  // The signal is blocked while its own handler runs, so the raised one stays pending and ends the
  // process by default action once this handler returns.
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
  // Replaces even a successful result: SIGTERM gives 143, SIGHUP 129.
  const int signal = StopSignal;
  return signal != 0 ? 128 + signal : result;
}

TCliLog::TCliLog(TLogLevel level) {
  LoggerObject.SetTriggerEventInMainThread(false);
  LoggerObject.SetLogLevel(level);
  // The callback keeps this pointer. LoggerObject is the last member and so is destroyed first,
  // while the mutex and SenderName it uses still exist.
  LoggerObject.SetOnLog(
      [this](const void* sender, uint32_t, TLogLevel, const std::string& message) { Print(sender, message); });
}

void TCliLog::NameSenders(std::function<std::string(const void* sender)> name) {
  // Waits for a line being printed, so once this returns the previous function is no longer called
  // and what it captured may go.
  std::lock_guard<std::mutex> lock(Printing);
  SenderName = std::move(name);
}

void TCliLog::Print(const void* sender, const std::string& message) {
  std::lock_guard<std::mutex> lock(Printing);
  // Runs under the lock, which is not recursive: the naming function must not log through this
  // logger or call NameSenders.
  const std::string name = SenderName ? SenderName(sender) : std::string();
  std::fprintf(stderr, "%s%s%s\n", name.c_str(), name.empty() ? "" : ": ", message.c_str());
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
  // Copied before the erase, which invalidates the iterator. Only the first occurrence is taken; a
  // repeated option stays in args.
  std::string value = *(found + 1);
  args.erase(found, found + 2);
  return value;
}

std::optional<int64_t> ParseTimeArgument(const std::string& text) {
  const auto digits = [](std::string_view part) {
    return !part.empty() && std::all_of(part.begin(), part.end(), [](char c) { return c >= '0' && c <= '9'; });
  };
  std::string_view rest = text;
  int64_t fraction = 0;  // microseconds
  if (const size_t point = rest.find('.'); point != std::string_view::npos) {
    const std::string_view decimals = rest.substr(point + 1);
    if (!digits(decimals) || decimals.size() > 3) return std::nullopt;
    // Pads the decimals to six digits: "5" becomes 500000 and "25" becomes 250000.
    for (size_t i = 0; i < 6; ++i) fraction = fraction * 10 + (i < decimals.size() ? decimals[i] - '0' : 0);
    rest = rest.substr(0, point);
  }
  std::vector<std::string_view> fields;
  for (size_t start = 0;;) {
    const size_t colon = rest.find(':', start);
    // Empty fields are kept, so "", ":30" and "1::30" fail the digit check below.
    fields.push_back(rest.substr(start, colon == std::string_view::npos ? std::string_view::npos : colon - start));
    if (colon == std::string_view::npos) break;
    start = colon + 1;
  }
  if (fields.size() > 3) return std::nullopt;
  int64_t seconds = 0;
  for (size_t i = 0; i < fields.size(); ++i) {
    // The first field has up to nine digits, the others two for a value below 60.
    const std::string_view field = fields[i];
    // Nine digits keep the result within 64 bits: even as hours, 999999999 comes to about 3.6e18
    // microseconds.
    if (!digits(field) || (i > 0 && field.size() != 2) || (i == 0 && field.size() > 9)) return std::nullopt;
    const int64_t value = std::stoll(std::string(field));
    if (i > 0 && value >= 60) return std::nullopt;
    seconds = seconds * 60 + value;
  }
  // For "1:30.5" the fields give 1 * 60 + 30 = 90 seconds and the fraction 500000, together
  // 90500000.
  return seconds * 1000000 + fraction;
}

int ParseCount(const std::string& option, const std::string& value, int lowest, int highest) {
  const std::optional<int> number = ParseNumber<int>(value, kLenientNumber);
  if (number && *number >= lowest && *number <= highest) return *number;
  // Without an upper limit of its own the option's message names only the lower one, as in "of at
  // least 0".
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

namespace {

// Digits "x" digits, neither beginning with 0; whether the numbers make a size is the batch layer's to say.
bool SizeShaped(const std::string& text) {
  const size_t x = text.find('x');
  const auto digits = [](std::string_view part) {
    return !part.empty() && part.front() != '0' &&
           std::all_of(part.begin(), part.end(), [](char c) { return c >= '0' && c <= '9'; });
  };
  // The split is at the first x, so "1x2x3" fails on its second part, "2x3".
  return x != std::string::npos && digits(std::string_view(text).substr(0, x)) &&
         digits(std::string_view(text).substr(x + 1));
}

TQuality ParseQuality(const std::string& value) {
  if (value == "high") return TQuality::High;
  if (value == "normal") return TQuality::Normal;
  if (value == "low") return TQuality::Low;
  throw std::invalid_argument("--quality: '" + value + "' is not high, normal or low");
}

}  // namespace

// Options that are absent leave their fields as constructed. Names and the size stay text here,
// while quality, volume and crf are converted at once, the last two with no upper limit.
TItemOverrides TakeValueOverrides(TCliArgs& args) {
  TItemOverrides o;
  o.VideoChoice = TakeOption(args, "--video");
  o.AudioChoice = TakeOption(args, "--audio");
  o.FrameSize = TakeOption(args, "--size");
  if (o.FrameSize && !SizeShaped(*o.FrameSize))
    throw std::invalid_argument("--size: '" + *o.FrameSize + "' is not WIDTHxHEIGHT");
  if (auto value = TakeOption(args, "--quality")) o.Quality = ParseQuality(*value);
  if (auto value = TakeOption(args, "--volume")) o.Volume = ParseCount("--volume", *value, 0);
  if (auto value = TakeOption(args, "--crf")) o.VideoQuality = ParseCount("--crf", *value, 0);
  return o;
}

void PrintOwnProfileWarnings(const TPfDataAdapter& adapter) {
  for (const TOwnProfileWarning& warning : adapter.OwnProfileWarnings())
    std::fprintf(stderr, "%s\n", TPfDataAdapter::WarningLine(warning).c_str());
}

}  // namespace zephrion::cli
