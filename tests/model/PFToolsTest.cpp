/*
 * Checks the stateless helpers that format durations and sizes, cut text out between two markers,
 * make random letters, reset the option records and search folders for files. The text helpers are
 * mostly driven by tables of inputs and expected results. The file searches run on real folders
 * built in a scratch tree, because links, letter case and listing order matter there. The tests
 * share no state and may run in any order.
 */
#include "model/PFTools.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>

#include "tests/support/ScratchFolder.h"

namespace zephrion::test {
namespace {

TEST(PFTools, FormatDuration) {
  // Input is in microseconds and the rest below a millisecond is cut off, not rounded: 999999
  // gives .999. Hours do not wrap at a day, so 90000000000 gives 25:00:00.000.
  const std::pair<int64_t, const char*> cases[] = {
      {0, "00:00:00.000"},      {3723004000, "01:02:03.004"}, {90000000000, "25:00:00.000"},
      {999999, "00:00:00.999"}, {59999999, "00:00:59.999"},
  };
  for (const auto& [microseconds, text] : cases)
    EXPECT_EQ(TPFTools::FormatDuration(microseconds), text) << microseconds;
}

TEST(PFTools, FormatSizeByTheFirstRuleThatHolds) {
  const int64_t kilo = 1024, mega = kilo << 10, giga = mega << 10, tera = giga << 10;
  // Anything below 1024, negative sizes included, gives an empty text. One byte less than a
  // megabyte is still counted in KB and rounds to 1024.00KB. KB, MB and GB start exactly at their
  // limit, but TB starts one byte above it, so a full terabyte reads 1024.00GB.
  const std::pair<int64_t, const char*> cases[] = {
      {-5, ""},
      {0, ""},
      {1023, ""},
      {1024, "1.00KB"},
      {1536, "1.50KB"},
      {mega - 1, "1024.00KB"},
      {mega, "1.00MB"},
      {giga, "1.00GB"},
      {tera, "1024.00GB"},
      {tera + 1, "1.00TB"},
      {3 * tera, "3.00TB"},
  };
  for (const auto& [bytes, text] : cases) EXPECT_EQ(TPFTools::FormatSize(bytes), text) << bytes;
}

TEST(PFTools, ExtractBetween) {
  struct TCase {
    const char* Text;
    const char* Start;
    const char* End;
    const char* Result;
  };
  // The result is not trimmed, hence the leading space in " avi". For the absent marker "zz" the
  // length is 2, so reading starts at the second character, b. An empty end marker gives an empty
  // result.
  const TCase cases[] = {
      {"Format Name: avi\nFile Size: 10", "Format Name:", "\n", " avi"},
      {"File Size: 12 KB\n", "File Size:", "\n", " 12 KB"},
      {"Format Name: avi", "Format Name:", "\n", ""},    // no end marker after the start
      {"x\nFormat Name: avi", "Format Name:", "x", ""},  // the end marker only before the start
      {"abcdef|", "zz", "|", "bcdef"},  // an absent start marker starts at the character numbered by its length
      {"abc", "", "c", "ab"},
      {"a:b", "a:", "", ""},
      {"abc", "abc", "x", ""},
  };
  for (const TCase& c : cases)
    EXPECT_EQ(TPFTools::ExtractBetween(c.Text, c.Start, c.End), c.Result) << c.Text << " / " << c.Start;
}

TEST(PFTools, RandomLettersAreLettersAndVary) {
  // A set drops duplicates, so 50 entries at the end mean that no two draws were equal; with 16
  // letters a chance repeat is negligible.
  std::set<std::string> seen;
  for (int i = 0; i < 50; ++i) {
    const std::string letters = TPFTools::RandomLetters(16);
    ASSERT_EQ(letters.size(), 16u);
    EXPECT_TRUE(std::all_of(letters.begin(), letters.end(), [](unsigned char c) { return std::isalpha(c); }))
        << letters;
    seen.insert(letters);
  }
  EXPECT_EQ(seen.size(), 50u);
  EXPECT_EQ(TPFTools::RandomLetters(0), "");
}

TEST(PFTools, ResetValuesOfTheOptionRecords) {
  // The fields are moved away from their reset values first, so the reset has to do something to
  // pass.
  TInputOptions input;
  input.FileName = "x";
  input.StartTime = 5;
  input.ProgramId = 3;
  TPFTools::ResetInputOptions(input);
  EXPECT_EQ(input.FileName, "");
  EXPECT_EQ(input.StartTime, kNoTimestamp);
  EXPECT_EQ(input.ProgramId, -1);

  TOutputOptions output;
  output.Target = 3;
  output.HookBitsPerPixel = 8;
  output.VideoBitrate = 5;
  output.StreamInfo.Title = "t";
  TPFTools::ResetOutputOptions(output);
  EXPECT_EQ(output.Target, 0);
  EXPECT_EQ(output.TargetNorm, 0);
  EXPECT_EQ(output.TargetDefaultNorm, 1);
  EXPECT_EQ(output.HookBitsPerPixel, 24);
  EXPECT_EQ(output.VideoBitrate, -1);
  EXPECT_EQ(output.AudioSyncMethod, 0);
  EXPECT_EQ(output.VideoSyncMethod, -1);
  EXPECT_EQ(output.MuxPreload, -1.0f);
  EXPECT_EQ(output.RecordingTime, kNoTimestamp);
  EXPECT_EQ(output.StreamInfo.TimeStamp, -1.0);
  EXPECT_EQ(output.StreamInfo.Title, "");
  // Pins the bit pattern: the marker is the lowest 64-bit signed value, compared as unsigned.
  EXPECT_EQ(static_cast<uint64_t>(kNoTimestamp), 0x8000000000000000u);
}

TEST(PFTools, FindFilesSearchesSubFoldersWithASubstringExtensionTest) {
  TScratchFolder tree;
  tree.Write("movie.avi", "");
  tree.Write("notes.txt", "");
  tree.Write("README", "");
  // The capital extension must match *.mp4, so letter case is ignored.
  tree.Write("sub/clip.MP4", "");
  tree.Write("sub/deeper/a.mkv", "");
  std::filesystem::create_directory_symlink(tree.Prefix() + "sub", tree.Prefix() + "sub/deeper/loop");

  const std::string filter = "Video files|*.avi;*.mp4;*.mkv";
  // The spaces around the folder must be trimmed off. The result is sorted because the listing
  // order of a folder is not fixed.
  TStringList files = TPFTools::FindFiles("  " + tree.Prefix() + "  ", filter);
  std::sort(files.begin(), files.end());
  const TStringList expected = {tree.Prefix() + "movie.avi", tree.Prefix() + "sub/clip.MP4",
                                tree.Prefix() + "sub/deeper/a.mkv"};
  EXPECT_EQ(files, expected) << "the link back up is not followed round";

  const std::string noSlash = tree.Prefix().substr(0, tree.Prefix().size() - 1);
  EXPECT_EQ(TPFTools::FindFiles(noSlash, filter).size(), 3u);
  EXPECT_TRUE(TPFTools::FindFiles(tree.Prefix() + "missing", filter).empty());
  // A path that names a file instead of a folder gives an empty list, like a missing folder.
  EXPECT_TRUE(TPFTools::FindFiles(tree.Prefix() + "movie.avi", filter).empty());
}

TEST(PFTools, FindFilesPutsASubFoldersFilesWhereTheFolderIsListed) {
  TScratchFolder tree;
  tree.Write("a.avi", "");
  tree.Write("b/c.avi", "");
  tree.Write("d.avi", "");
  TStringList files = TPFTools::FindFiles(tree.Prefix(), ".AVI");
  ASSERT_EQ(files.size(), 3u);
  // Whatever the enumeration order, the sub-folder's file stays next to where its folder came.
  std::vector<std::string> order;
  // The expected list is built from a second listing of the same folder, with b replaced by its
  // one file. The result is left unsorted, since its order is what is tested.
  for (const auto& entry : std::filesystem::directory_iterator(tree.Prefix())) order.push_back(entry.path().string());
  TStringList expected;
  for (const std::string& path : order)
    expected.push_back(std::filesystem::is_directory(path) ? path + "/c.avi" : path);
  EXPECT_EQ(files, expected);
}

}  // namespace
}  // namespace zephrion::test
