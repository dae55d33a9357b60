#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "media/WholeFileWriter.h"
#include "tests/support/ScratchFolder.h"

namespace zephrion::test {
namespace {

std::string Content(const std::string& name) {
  std::ifstream file(name, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

int FolderEntries(const std::string& folder) {
  int count = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) count += entry.exists() ? 1 : 0;
  return count;
}

// A full disk, a file-size limit and a folder on the way that is a file are in the thumbnail verb's tests.
TEST(WholeFileWriter, ReplacesTheFileOnlyWithTheWholeContent) {
  TScratchFolder folder;
  const std::string name = folder.Name("picture.png");
  ASSERT_EQ(WriteWholeFile(name, "first"), 0);
  EXPECT_EQ(Content(name), "first");
  ASSERT_EQ(WriteWholeFile(name, std::string(100000, 'x')), 0);
  EXPECT_EQ(Content(name), std::string(100000, 'x'));
  EXPECT_EQ(FolderEntries(folder.Path()), 1) << "no temporary file stays";

  std::filesystem::create_directory(folder.Name("a folder"));
  EXPECT_EQ(WriteWholeFile(folder.Name("a folder"), "bytes"), EISDIR);
  EXPECT_TRUE(std::filesystem::is_directory(folder.Name("a folder")));
  EXPECT_EQ(WriteWholeFile(folder.Name("missing/picture.png"), "bytes"), ENOENT);
  EXPECT_EQ(FolderEntries(folder.Path()), 2);
}

}  // namespace
}  // namespace zephrion::test
