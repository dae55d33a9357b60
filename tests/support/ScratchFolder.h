// A fresh folder below the system's temporary folder for one test, removed with its content at destruction;
// on request the current folder while it exists.
#pragma once

#include <filesystem>
#include <string>

namespace zephrion::test {

class TScratchFolder {
 public:
  enum class TUse { Apart, AsCurrentFolder };
  // Throws std::runtime_error when the folder cannot be made: a test never writes anywhere else.
  explicit TScratchFolder(TUse use = TUse::Apart);
  ~TScratchFolder();
  TScratchFolder(const TScratchFolder&) = delete;
  TScratchFolder& operator=(const TScratchFolder&) = delete;

  std::string Name(const std::string& relative) const { return (Folder / relative).string(); }
  std::string Path() const { return Folder.string(); }
  std::string Prefix() const { return Folder.string() + "/"; }  // the folder with a trailing "/"
  // Writes the bytes to a file below the folder, making the folders on the way.
  void Write(const std::string& relative, const std::string& bytes) const;

 private:
  std::filesystem::path Folder;
  std::filesystem::path Previous;  // the current folder before, when this one became it
};

// Writes Bytes as the whole content of FileName.
void WriteFileBytes(const std::string& fileName, const std::string& bytes);

}  // namespace zephrion::test
