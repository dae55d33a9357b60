/*
 * Checks file size and existence queries, path expansion, the current folder and environment
 * look-ups against real files and variables.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "media/FileSystem.h"
#include "tests/support/ScratchFolder.h"

namespace zephrion::test {
namespace {

TEST(FileSystemTest, FileSystemHelpers) {
  TScratchFolder folder;
  WriteFileBytes(folder.Name("five.bin"), "12345");
  EXPECT_EQ(WideFileSize(folder.Name("five.bin")), 5);
  EXPECT_EQ(WideFileSize(folder.Name("missing.bin")), -1);
  EXPECT_EQ(WideFileSize(folder.Name("")), -1);  // a folder
  EXPECT_TRUE(WideFileExists(folder.Name("five.bin")));
  EXPECT_FALSE(WideFileExists(folder.Name("missing.bin")));
  EXPECT_FALSE(WideFileExists(folder.Name("")));

  // The current folder belongs to the whole process, so it is saved here and put back before the
  // test ends.
  const std::string previous = GetWideCurrentDir();
  ASSERT_TRUE(SetWideCurrentDir(folder.Name("")));
  const std::string inside = GetWideCurrentDir();
  EXPECT_EQ(WideFileSize("five.bin"), 5);
  // Expansion works on the text: the folder "x" was never created, yet "x/.." cancels out.
  EXPECT_EQ(WideExpandFileName("x/../five.bin"), inside + "/five.bin");
  ASSERT_TRUE(SetWideCurrentDir(previous));
  EXPECT_EQ(GetWideCurrentDir(), previous);
  EXPECT_FALSE(SetWideCurrentDir(folder.Name("missing")));
  // A failed change leaves the current folder as it was.
  EXPECT_EQ(GetWideCurrentDir(), previous);
}

TEST(FileSystemTest, GetWideEnvironmentVariable) {
  ::setenv("ZEPHRION_TEST_VALUE", "Привет", 1);
  EXPECT_EQ(GetWideEnvironmentVariable("ZEPHRION_TEST_VALUE"), "Привет");
  ::unsetenv("ZEPHRION_TEST_VALUE");
  EXPECT_EQ(GetWideEnvironmentVariable("ZEPHRION_TEST_VALUE"), "");
}

}  // namespace
}  // namespace zephrion::test
