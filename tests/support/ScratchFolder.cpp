/*
 * Makes a uniquely named folder, fills it on request and deletes it again, entering it and
 * returning to the former folder when asked.
 */
#include "tests/support/ScratchFolder.h"

#include <stdlib.h>

#include <fstream>
#include <stdexcept>
#include <system_error>

namespace zephrion::test {

TScratchFolder::TScratchFolder(TUse use) {
  std::string pattern = (std::filesystem::temp_directory_path() / "zephrion-test-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot create a scratch folder");
  Folder = pattern;
  if (use == TUse::AsCurrentFolder) {
    Previous = std::filesystem::current_path();
    std::filesystem::current_path(Folder);
  }
}

TScratchFolder::~TScratchFolder() {
  // The process leaves the folder before it is deleted, so it does not end up in a removed one;
  // errors go into a code because a destructor must not throw.
  std::error_code ignored;
  if (!Previous.empty()) std::filesystem::current_path(Previous, ignored);
  std::filesystem::remove_all(Folder, ignored);
}

void TScratchFolder::Write(const std::string& relative, const std::string& bytes) const {
  const std::filesystem::path file = Folder / relative;
  std::filesystem::create_directories(file.parent_path());
  WriteFileBytes(file.string(), bytes);
}

void WriteFileBytes(const std::string& fileName, const std::string& bytes) {
  std::ofstream(fileName, std::ios::binary) << bytes;
}

}  // namespace zephrion::test
