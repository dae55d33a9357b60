// What several verbs share: terminal logging, loading the media libraries, reading option values.
#pragma once

#include <limits>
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

 private:
  TFFLogger LoggerObject;
};

// Loads the set from DIR (default: AppDir + "LibAV", falling back to the system); prints the loader's
// text on standard error when it fails.
bool LoadLibrariesForCli(TLibrarySet libraries, const std::string& folder = {});

// Takes "--name value" out of Args; std::nullopt when it is absent. A flag without its value throws
// std::invalid_argument.
std::optional<std::string> TakeOption(TCliArgs& args, const std::string& name);
bool TakeFlag(TCliArgs& args, const std::string& name);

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
