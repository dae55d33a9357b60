// A folder of small files made for one test and removed after it.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace zephrion::test {

class TTempTree {
 public:
  TTempTree() {
    std::string pattern = (std::filesystem::temp_directory_path() / "zephrion-model-XXXXXX").string();
    Root = ::mkdtemp(pattern.data());
  }
  ~TTempTree() {
    std::error_code ignored;
    std::filesystem::remove_all(Root, ignored);
  }
  TTempTree(const TTempTree&) = delete;
  TTempTree& operator=(const TTempTree&) = delete;

  // The folder with a trailing "/".
  std::string Path() const { return Root.string() + "/"; }

  void Write(const std::string& relative, const std::string& text) const {
    const std::filesystem::path file = Root / relative;
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
  }

 private:
  std::filesystem::path Root;
};

}  // namespace zephrion::test
