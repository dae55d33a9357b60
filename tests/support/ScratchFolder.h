// A fresh folder below the system's temporary folder for one test, removed with its content at destruction.
#pragma once

#include <filesystem>
#include <string>

namespace zephrion::test {

class TScratchFolder {
 public:
  TScratchFolder();
  ~TScratchFolder();
  TScratchFolder(const TScratchFolder&) = delete;
  TScratchFolder& operator=(const TScratchFolder&) = delete;
  std::string Name(const std::string& relative) const { return (Folder / relative).string(); }
  std::string Path() const { return Folder.string(); }
  void Write(const std::string& relative, const std::string& bytes) const;

 private:
  std::filesystem::path Folder;
};

}  // namespace zephrion::test
