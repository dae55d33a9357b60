// zephrion-cli engine: a job configured from command-line arguments, shown, and released again.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/cli/CliRunner.h"
#include "tests/support/ScratchFolder.h"

namespace zephrion::test {
namespace {

using ::testing::HasSubstr;

// Runs the engine verb of the command-line program through RunCli and checks its exit code and
// printed text. A dry run describes the streams on standard output and leaves no output file; a
// faulty argument gives exit code 1 and a message on standard error.
TEST(EngineVerb, ShowsTheStreamsAndLeavesNoEmptyFile) {
  TScratchFolder folder;
  const std::string output = folder.Path() + "/out.avi";
  const TCliResult result =
      RunCli({"engine", "--dry-run", "--threads", "2", "-f", "lavfi", "-i", "testsrc2=size=640x360:rate=25:duration=5",
              "-an", "-vcodec", "mpeg4", "-b", "1000000", output});
  ASSERT_EQ(result.ExitCode, 0) << result.Err;
  EXPECT_THAT(result.Out, HasSubstr("Output #0, avi, to '" + output + "'"));
  EXPECT_THAT(result.Out, HasSubstr("Stream #0.0: Video: mpeg4, 640x360, 25/1 fps, 1000000 b/s"));
  EXPECT_FALSE(std::filesystem::exists(output));
}

TEST(EngineVerb, FailuresPrintTheirMessage) {
  TScratchFolder folder;
  // Here "-threads" is refused as an engine option, while "--threads" belongs to the program and
  // has its number checked. 46341 is the smallest side whose square, 2147488281, no longer fits a
  // signed 32-bit integer. The upper limit for threads is left out of the expected text, which is
  // matched as a substring.
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{"-f", "lavfi", "-i", "testsrc2", "-threads", "2", folder.Path() + "/a.avi"}, "TODO: option - threads"},
      {{"-f", "lavfi", "-i", "testsrc2", folder.Path() + "/a.nosuchext"},
       "Unable to find a suitable output format for '" + folder.Path() + "/a.nosuchext'"},
      {{"-f", "nosuchformat", "-i", "x"}, "Unknown input format: \"nosuchformat\""},
      {{"-i", folder.Path() + "/missing.avi"}, folder.Path() + "/missing.avi: No such file or directory"},
      {{"-f", "lavfi", "-i", "testsrc2", "-s", "46341x46341", folder.Path() + "/a.avi"},
       "Frame size 46341x46341 is too large: at most 16384 pixels per side"},
      {{"--threads", "100000", "-f", "lavfi", "-i", "testsrc2", folder.Path() + "/a.avi"},
       "--threads: '100000' is not a whole number from 0 to "},
      {{"--threads", "two", "-f", "lavfi", "-i", "testsrc2", folder.Path() + "/a.avi"},
       "--threads: 'two' is not a whole number"},
  };
  for (const auto& [arguments, message] : cases) {
    // Names the failing case by its message, as all cases share the checks below.
    SCOPED_TRACE(message);
    std::vector<std::string> command = {"engine"};
    // The verb comes first, followed by the arguments of the case in their order.
    command.insert(command.end(), arguments.begin(), arguments.end());
    const TCliResult result = RunCli(command);
    EXPECT_EQ(result.ExitCode, 1);
    EXPECT_THAT(result.Err, HasSubstr(message));
  }
}

}  // namespace
}  // namespace zephrion::test
