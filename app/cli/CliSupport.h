// What several verbs share: terminal logging, loading the media libraries, reading option values.
#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <mutex>
#include <optional>
#include <string>

#include "app/cli/CliVerbs.h"
#include "media/FFLoad.h"
#include "media/FFLog.h"

namespace zephrion::cli {

// Prints every log line that passes LogLevel on standard error, from whichever thread logs it.
class TCliLog {
 public:
  explicit TCliLog(TLogLevel level = llWarning);
  TFFLogger& Logger() { return LoggerObject; }
  // Lines whose sender has a name (not empty) are printed after it: "name: line". Called on the thread
  // that logs.
  void NameSenders(std::function<std::string(const void* sender)> name);

 private:
  void Print(const void* sender, const std::string& message);

  std::mutex Printing;
  std::function<std::string(const void* sender)> SenderName;
  TFFLogger LoggerObject;
};

// Loads the set from DIR (default: AppDir + "LibAV", falling back to the system); prints the loader's
// text on standard error when it fails.
bool LoadLibrariesForCli(TLibrarySet libraries, const std::string& folder = {});

// Takes "--name value" out of Args; std::nullopt when it is absent. A flag without its value throws
// std::invalid_argument.
std::optional<std::string> TakeOption(TCliArgs& args, const std::string& name);
bool TakeFlag(TCliArgs& args, const std::string& name);

// A time given as seconds ("90", "1.5"), "mm:ss" or "hh:mm:ss", with up to three decimals after the
// seconds; in microseconds, std::nullopt for any other text.
std::optional<int64_t> ParseTimeArgument(const std::string& text);
inline constexpr char kTimeArgumentForms[] = "seconds (1.5), mm:ss or hh:mm:ss[.mmm]";
// Value as a whole number from Lowest to Highest; std::invalid_argument with a text naming Option otherwise.
int ParseCount(const std::string& option, const std::string& value, int lowest,
               int highest = std::numeric_limits<int>::max());
// The value of a --threads option: codec threads per task, 0 (the default share) up to a few per hardware
// thread; more only slow the machine down, and very many cannot be started at all.
int ParseThreadCount(const std::string& value);

// Process signals. SIGTERM and SIGHUP stop the work the way Ctrl-C does: each is handed to whatever SIGINT
// handler the running verb has installed (with none, the program ends as the signal's default would). A
// file-size limit (SIGXFSZ) no longer ends the process: the write fails, and so does its task.
void InstallSignalHandling();
// The exit code after a verb returned Result: 128 + SIGTERM or SIGHUP when one of them stopped it.
int ExitCodeAfterSignals(int result);

}  // namespace zephrion::cli
