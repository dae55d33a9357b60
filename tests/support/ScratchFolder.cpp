#include "tests/support/ScratchFolder.h"

#include <stdlib.h>

#include <fstream>
#include <system_error>

namespace zephrion::test {

TScratchFolder::TScratchFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "zephrion-test-XXXXXX").string();
  if (::mkdtemp(pattern.data()) != nullptr) Folder = pattern;
}

TScratchFolder::~TScratchFolder() {
  std::error_code ignored;
  if (!Folder.empty()) std::filesystem::remove_all(Folder, ignored);
}

void TScratchFolder::Write(const std::string& relative, const std::string& bytes) const {
  std::ofstream(Name(relative), std::ios::binary) << bytes;
}

}  // namespace zephrion::test
