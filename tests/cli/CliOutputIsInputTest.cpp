// No verb writes over its input: the input itself, "./name", a symbolic link to it and a hard link of it
// are all refused as the output, before anything is opened for writing, with a text naming both.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/cli/CliRunner.h"
#include "tests/support/ScratchFolder.h"

namespace zephrion::test {
namespace {

using ::testing::HasSubstr;

TEST(CliOutputIsInput, EveryVerbRefusesEveryNameOfItsInput) {
  // The program runs in the folder: "./clip.avi" is relative to it.
  TScratchFolder folder(TScratchFolder::TUse::AsCurrentFolder);
  const std::string input = folder.Name("clip.avi");
  const TCliResult made = RunCli({"engine", "-f", "lavfi", "-i", "testsrc2=size=160x120:rate=25:duration=1", "-f",
                                  "lavfi", "-i", "sine=duration=1", "-vcodec", "mpeg4", input});
  ASSERT_EQ(made.ExitCode, 0) << made.Err;
  const std::string source = ReadAll(input);
  std::filesystem::create_symlink(input, folder.Name("link.avi"));
  std::filesystem::create_hard_link(input, folder.Name("hard.avi"));

  struct TVerb {
    const char* Name;
    std::vector<std::string> (*Arguments)(const std::string& input, const std::string& output);
  };
  const TVerb verbs[] = {
      {"engine",
       [](const std::string& in, const std::string& out) -> std::vector<std::string> {
         return {"engine", "-i", in, "-vcodec", "mpeg4", out};
       }},
      {"engine, output first",
       [](const std::string& in, const std::string& out) -> std::vector<std::string> {
         return {"engine", "-vcodec", "mpeg4", out, "-i", in};
       }},
      {"thumb",
       [](const std::string& in, const std::string& out) -> std::vector<std::string> {
         return {"thumb", in, out};
       }},
      {"play --snapshot",
       [](const std::string& in, const std::string& out) -> std::vector<std::string> {
         return {"play", in, "--no-audio", "--snapshot", "0.5", out};
       }},
  };
  for (const TVerb& verb : verbs) {
    for (const std::string& output :
         {input, std::string("./clip.avi"), folder.Name("link.avi"), folder.Name("hard.avi")}) {
      SCOPED_TRACE(std::string(verb.Name) + " to " + output);
      const TCliResult result = RunCli(verb.Arguments(input, output));
      EXPECT_EQ(result.ExitCode, 1) << result.Err;
      EXPECT_THAT(result.Err, HasSubstr("Cannot write " + output + ": it is the input file " + input));
      ASSERT_EQ(ReadAll(input), source) << "the input was written";
    }
  }
}

}  // namespace
}  // namespace zephrion::test
