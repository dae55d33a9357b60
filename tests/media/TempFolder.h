// A fresh folder for one test, removed with everything in it afterwards; optionally the current folder
// while the test runs.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace zephrion::test {

class TTempFolder {
 public:
  explicit TTempFolder(bool enter = false) {
    std::string pattern = (std::filesystem::temp_directory_path() / "zephrion-media-XXXXXX").string();
    // mkdtemp replaces the XXXXXX inside the string it is given, so pattern holds the real name
    // only after the call. On failure Path stays empty, which Valid reports.
    if (::mkdtemp(pattern.data()) != nullptr) Path = pattern;
    if (enter && !Path.empty()) {
      Previous = std::filesystem::current_path();
      std::filesystem::current_path(Path);
    }
  }
  ~TTempFolder() {
    // The current folder is put back before the deletion, so the process is not left in a removed
    // folder. The error code keeps a failed removal from throwing out of the destructor.
    if (!Previous.empty()) std::filesystem::current_path(Previous);
    std::error_code ignored;
    if (!Path.empty()) std::filesystem::remove_all(Path, ignored);
  }
  // A copy would delete the same folder a second time.
  TTempFolder(const TTempFolder&) = delete;
  TTempFolder& operator=(const TTempFolder&) = delete;

  bool Valid() const { return !Path.empty(); }
  std::string Name(const std::string& relative) const { return Path + "/" + relative; }

  static void WriteFile(const std::string& name, const std::string& bytes) {
    std::ofstream(name, std::ios::binary) << bytes;
  }

 private:
  std::string Path;
  std::filesystem::path Previous;
};

}  // namespace zephrion::test
