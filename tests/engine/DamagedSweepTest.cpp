// Every verb of the command line over damaged copies of the generated clips ends in bounded time with a
// result or a clear error, never a crash or a hang; damage that leaves nothing to convert fails the
// conversion and leaves no output (bench/DamagedSweepBench runs the long version).
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "tests/engine/RunTestSupport.h"
#include "tests/support/DamagedMedia.h"
#include "tests/support/TestMedia.h"

namespace zephrion::test {
namespace {

TEST(DamagedSweep, EveryVerbEndsCleanlyOnDamagedFiles) {
  struct TCase {
    TTestClip Clip;
    TTestClip Foreign;
    TDamageKind Kind;
    size_t Amount;
    bool NothingToConvert;  // convert and engine must fail
    uint32_t Seed = 7;
  };
  const TCase cases[] = {
      {TTestClip::AsfWmv2Wma, TTestClip::AsfWmv2Wma, TDamageKind::Truncated, 1024, true},
      {TTestClip::Mp4H264Aac, TTestClip::AviMpeg4Mp3, TDamageKind::ForeignHeader, 4096, true},
      {TTestClip::MovH264Aac, TTestClip::MovH264Aac, TDamageKind::FewFlips, 0, false},
      {TTestClip::TsMpeg2Mp2, TTestClip::TsMpeg2Mp2, TDamageKind::ManyFlips, 0, false},
      {TTestClip::AviMpeg4Mp3, TTestClip::AviMpeg4Mp3, TDamageKind::Truncated, 0, false},
      {TTestClip::MkvH264Vorbis, TTestClip::MkvH264Vorbis, TDamageKind::ZeroedBlock, 0, false},
      // Decodes to samples that are not numbers, on which the MP3 encoder used to abort the process.
      {TTestClip::AudioMp3, TTestClip::AudioMp3, TDamageKind::ManyFlips, 0, false, 7002},
  };
  TScratchFolder folder;
  int index = 0;
  for (const TCase& test : cases) {
    const std::string source = TestMediaPath(test.Clip);
    const TDamagedVariant variant =
        Damage(ReadBytes(source), test.Kind, test.Seed, test.Amount, ReadBytes(TestMediaPath(test.Foreign)));
    const std::string name = "damaged" + std::to_string(index++) + std::filesystem::path(source).extension().string();
    folder.Write(name, variant.Bytes);
    const std::string input = folder.Name(name);
    const std::string outDir = folder.Name("out" + std::to_string(index));
    const std::string engineOutput = folder.Name(name + ".avi");
    const struct {
      const char* Verb;
      std::vector<std::string> Args;
    } verbs[] = {
        {"info", {ZEPHRION_CLI_PATH, "info", input}},
        {"thumb", {ZEPHRION_CLI_PATH, "thumb", input, folder.Name(name + ".png")}},
        {"convert", {ZEPHRION_CLI_PATH, "convert", "--profile", "mp4_h264", "--out", outDir, input}},
        {"engine",
         {ZEPHRION_CLI_PATH, "engine", "-i", input, "-vcodec", "mpeg4", "-acodec", "libmp3lame", engineOutput}},
        {"play", {ZEPHRION_CLI_PATH, "play", input, "--no-video"}},
    };
    for (const auto& verb : verbs) {
      SCOPED_TRACE(std::filesystem::path(source).filename().string() + " " + variant.Name + ": " + verb.Verb);
      const TSweepRun run = RunLimited(verb.Args, folder.Name("stderr"), std::chrono::seconds(300));
      EXPECT_TRUE(run.Outcome == TSweepOutcome::CleanError || run.Outcome == TSweepOutcome::Success)
          << SweepOutcomeName(run.Outcome) << "\n"
          << run.Errors << run.Output;
      const bool converts = verb.Verb == std::string("convert") || verb.Verb == std::string("engine");
      if (!converts || !test.NothingToConvert) continue;
      EXPECT_EQ(run.Outcome, TSweepOutcome::CleanError) << run.Errors << run.Output;
      EXPECT_NE((run.Errors + run.Output).find("Nothing could be converted from " + input), std::string::npos)
          << run.Errors << run.Output;
      EXPECT_FALSE(std::filesystem::exists(engineOutput));
      EXPECT_TRUE(!std::filesystem::exists(outDir) || std::filesystem::is_empty(outDir));
    }
  }
}

}  // namespace
}  // namespace zephrion::test
