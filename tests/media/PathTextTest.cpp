/*
 * Checks the path helpers on text alone, from a table of names and a few direct calls, without
 * creating a file or folder.
 */
#include <gtest/gtest.h>

#include <string>

#include "media/FileSystem.h"
#include "media/PathText.h"

namespace zephrion::test {
namespace {

TEST(PathTextTest, PathTextHelpers) {
  const struct {
    const char* Name;
    const char* Path;
    const char* File;
  } cases[] = {
      {"/a/b/c.avi", "/a/b/", "c.avi"},
      {"c.avi", "", "c.avi"},
      {"/a/10:30:00.webm", "/a/", "10:30:00.webm"},  // ":" is part of a Linux name
      {"/a/b/", "/a/b/", ""},
  };
  // A name without a slash has an empty path, and one ending in a slash has an empty file name.
  for (const auto& item : cases) {
    SCOPED_TRACE(item.Name);
    EXPECT_EQ(WideExtractFilePath(item.Name), item.Path);
    EXPECT_EQ(WideExtractFileName(item.Name), item.File);
  }
  EXPECT_EQ(WideIncludeTrailingDelimiter("/a"), "/a/");
  EXPECT_EQ(WideIncludeTrailingDelimiter("/a/"), "/a/");
  // Even an empty text gets the delimiter, which turns it into the root, whereas expanding an
  // empty name leaves it empty.
  EXPECT_EQ(WideIncludeTrailingDelimiter(""), "/");
  EXPECT_EQ(WideExpandFileName("/a/b/../c/./d.avi"), "/a/c/d.avi");
  EXPECT_EQ(WideExpandFileName(""), "");
}

}  // namespace
}  // namespace zephrion::test
