// zephrion-cli libs: loading the whole library set, from the system or from a library folder.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/cli/CliRunner.h"
#include "tests/support/ScratchFolder.h"

namespace zephrion::test {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

// Runs the libs verb and checks its listing line by line, then checks that a text file in place of
// a library makes the load fail. Lines cuts the output at newlines, and a final newline adds no
// empty entry, so the number of lines can be compared with the number of libraries.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream stream(text);
  for (std::string line; std::getline(stream, line);) lines.push_back(line);
  return lines;
}

TEST(CliLibsTest, ListsEveryLibraryWithItsFileAndVersion) {
  const TCliResult result = RunCli({"libs"});
  ASSERT_EQ(result.ExitCode, 0) << result.Err;
  const std::vector<std::string> lines = Lines(result.Out);
  const char* const order[] = {"avutil",   "swresample", "swscale",  "postproc", "avcodec",
                               "avformat", "avfilter",   "avdevice", "libc",     "SDL2"};
  // This must stop the test on a mismatch, since the loop uses the line number as an index into
  // order.
  ASSERT_EQ(lines.size(), std::size(order)) << result.Out;
  for (size_t i = 0; i < lines.size(); ++i) {
    EXPECT_THAT(lines[i], StartsWith(std::string(order[i]) + " ")) << "line " << i;
    EXPECT_THAT(lines[i], HasSubstr(".so")) << "the file it came from";
    // MatchesRegex must match the whole line, hence the leading .*; the line ends in two or three
    // numbers, such as 2.35 or 8.5.100.
    EXPECT_THAT(lines[i], ::testing::MatchesRegex(".* [0-9]+\\.[0-9]+(\\.[0-9]+)?$")) << "its version";
  }
}

TEST(CliLibsTest, FileThatIsNotALibraryFailsTheLoad) {
  TScratchFolder folder;
  const std::string file = folder.Path() + "/libswscale.so.6";
  std::ofstream(file) << "not a shared library\n";
  const TCliResult result = RunCli({"libs", "--lib-dir", folder.Path()});
  EXPECT_EQ(result.ExitCode, 1);
  EXPECT_THAT(result.Err, HasSubstr("Load library " + file + " error: "));
  EXPECT_EQ(result.Out, "") << "nothing is listed";
}

}  // namespace
}  // namespace zephrion::test
