/*
 * Checks that two names count as one file by where they lead on disk, not by their spelling or by
 * the bytes inside. One scratch folder holds two files of equal content, plus a hard link and a
 * symbolic link to the first, and a table of name pairs is run through IsSameFile. The same files
 * then show how OutputIsInputRefusal turns such a match into a message.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "media/SameFile.h"
#include "tests/support/ScratchFolder.h"

namespace zephrion::test {
namespace {

TEST(SameFile, NamesOfOneFileAndNamesOfOthers) {
  TScratchFolder folder;
  WriteFileBytes(folder.Name("a.avi"), "a");
  WriteFileBytes(folder.Name("b.avi"), "a");
  std::filesystem::create_directory(folder.Name("sub"));
  std::filesystem::create_symlink(folder.Name("a.avi"), folder.Name("sub/link.avi"));
  std::filesystem::create_hard_link(folder.Name("a.avi"), folder.Name("hard.avi"));
  struct TCase {
    std::string First;
    std::string Second;
    bool Same;
  };
  const TCase cases[] = {
      {folder.Name("a.avi"), folder.Name("sub/../a.avi"), true},
      {folder.Name("a.avi"), folder.Name("sub/link.avi"), true},
      {folder.Name("hard.avi"), folder.Name("sub/link.avi"), true},
      {folder.Name("a.avi"), folder.Name("b.avi"), false},  // the same bytes in another file
      {folder.Name("a.avi"), folder.Name("missing.avi"), false},
      {folder.Name("missing.avi"), folder.Name("sub/../missing.avi"), true},
      {folder.Name("missing.avi"), folder.Name("other.avi"), false},
      {"/dev/null", "/dev/null", false},  // a stream device is written without losing what is read
      {"", "", false},
  };
  for (const TCase& test : cases) {
    SCOPED_TRACE(test.First + " / " + test.Second);
    EXPECT_EQ(IsSameFile(test.First, test.Second), test.Same);
    // The answer must not depend on the order of the two names.
    EXPECT_EQ(IsSameFile(test.Second, test.First), test.Same);
  }
  // An empty string means that no input stands in the way of the output.
  EXPECT_EQ(OutputIsInputRefusal(folder.Name("b.avi"), {folder.Name("a.avi"), folder.Name("hard.avi")}), "");
  // The output is a link to a.avi, so b.avi is passed over and hard.avi, a second name of a.avi,
  // is the one reported.
  EXPECT_EQ(OutputIsInputRefusal(folder.Name("sub/link.avi"), {folder.Name("b.avi"), folder.Name("hard.avi")}),
            "Cannot write " + folder.Name("sub/link.avi") + ": it is the input file " + folder.Name("hard.avi") +
                " (an input is never overwritten)");
}

}  // namespace
}  // namespace zephrion::test
