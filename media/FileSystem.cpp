/*
 * Asks the system afresh on each call and reports failure through the return value: -1, false or
 * an empty string.
 */
#include "media/FileSystem.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace zephrion {

int64_t WideFileSize(const std::string& fileName) {
  struct stat status {};
  // stat follows symbolic links, so a link whose target is gone gives -1.
  if (fileName.empty() || ::stat(fileName.c_str(), &status) != 0 || S_ISDIR(status.st_mode)) return -1;
  return status.st_size;
}

bool WideFileExists(const std::string& fileName) {
  struct stat status {};
  return !fileName.empty() && ::stat(fileName.c_str(), &status) == 0 && !S_ISDIR(status.st_mode);
}

std::string WideExpandFileName(const std::string& fileName) {
  if (fileName.empty()) return {};
  std::filesystem::path path(fileName);
  if (path.is_relative()) path = std::filesystem::path(GetWideCurrentDir()) / path;
  // The disk is not consulted: "/a/b/../c" becomes "/a/c" even where b is a symbolic link.
  return path.lexically_normal().string();
}

std::string GetWideCurrentDir() {
  std::error_code error;
  // The error_code form keeps a deleted current folder from throwing.
  std::filesystem::path folder = std::filesystem::current_path(error);
  return error ? std::string() : folder.string();
}

// The current folder belongs to the process, so relative names change meaning in every thread.
bool SetWideCurrentDir(const std::string& folder) { return !folder.empty() && ::chdir(folder.c_str()) == 0; }

std::string GetWideEnvironmentVariable(const std::string& name) {
  const char* value = std::getenv(name.c_str());
  return value != nullptr ? value : "";
}

}  // namespace zephrion
