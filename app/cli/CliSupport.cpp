#include "app/cli/CliSupport.h"

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <stdexcept>

#include "media/AppFolders.h"

namespace zephrion::cli {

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

bool TakeFlag(TCliArgs& args, const std::string& name) {
  auto found = std::find(args.begin(), args.end(), name);
  if (found == args.end()) return false;
  args.erase(found);
  return true;
}

}  // namespace zephrion::cli
