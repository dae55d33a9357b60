/*
 * Derives the program's folders from the environment, the running executable and the XDG user-dirs
 * file, working them out anew on each call and creating none of them. ExecutableDir and AppDir end
 * in a slash, so a file name can be appended directly; the other folders get none added.
 */
#include "media/AppFolders.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace zephrion {
namespace {

std::string WithTrailingSlash(std::string folder) {
  if (folder.empty() || folder.back() != '/') folder += '/';
  return folder;
}

std::string HomeDir() {
  const char* home = std::getenv("HOME");
  return home != nullptr ? home : "";
}

// XDG_CONFIG_HOME, else "~/.config".
std::string ConfigHome(const std::string& home) {
  // An empty variable counts as unset.
  const char* configHome = std::getenv("XDG_CONFIG_HOME");
  return configHome != nullptr && *configHome != '\0' ? configHome : home + "/.config";
}

// Reads XDG_DOCUMENTS_DIR from the user-dirs file, expanding "$HOME".
std::string DocumentsFromUserDirs(const std::string& home) {
  std::ifstream file(ConfigHome(home) + "/user-dirs.dirs");
  std::string line;
  const std::string key = "XDG_DOCUMENTS_DIR=";
  while (std::getline(file, line)) {
    if (line.rfind(key, 0) != 0) continue;
    std::string value = line.substr(key.size());
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
    // With home "/home/u", "$HOME/Docs" becomes "/home/u/Docs": substr(5) drops the five
    // characters of "$HOME".
    if (value.rfind("$HOME", 0) == 0) value = home + value.substr(5);
    while (value.size() > 1 && value.back() == '/') value.pop_back();
    // A value that is empty or not absolute is passed over and the search goes on, so the first
    // usable line wins; when there is none, the empty result makes DocumentsDir fall back to its
    // default.
    if (!value.empty() && value.front() == '/') return value;
  }
  return {};
}

}  // namespace

std::string ExecutableDir() {
  std::error_code error;
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return WithTrailingSlash(std::filesystem::current_path(error).string());
  return WithTrailingSlash(exe.parent_path().string());
}

std::string AppDir() {
  std::error_code error;
  const std::filesystem::path current = std::filesystem::current_path(error);
  // The error_code overloads report a failed lookup instead of throwing, and any failure leads to
  // the executable's folder.
  if (!error && std::filesystem::is_regular_file(current / "Profile" / "general.xml", error))
    return WithTrailingSlash(current.string());
  return ExecutableDir();
}

std::string DocumentsDir() {
  const std::string home = HomeDir();
  const std::string configured = DocumentsFromUserDirs(home);
  return configured.empty() ? home + "/Documents" : configured;
}

std::string OwnProfilesDir() { return ConfigHome(HomeDir()) + "/zephrion"; }

std::string StateDir() {
  const char* stateHome = std::getenv("XDG_STATE_HOME");
  // The variable counts only as an absolute path, as the base directory rules say.
  if (stateHome != nullptr && stateHome[0] == '/') return std::string(stateHome) + "/zephrion";
  return HomeDir() + "/.local/state/zephrion";
}

}  // namespace zephrion
