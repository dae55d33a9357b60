// Bad inputs and failing outputs: damaged files convert up to (or past) the damage, a full disk ends the
// run with the write error.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <fstream>
#include <iterator>

#include "tests/engine/MediaProbe.h"
#include "tests/engine/RunTestSupport.h"
#include "tests/support/TestMedia.h"

namespace zephrion::test {
namespace {

std::string ReadAll(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The clip with a stretch of pseudo-random bytes written over it from 30 % of its length on. In MPEG-TS the
// packet headers (the first bytes of every 188) stay, so the damage reaches the decoders.
std::string Scrambled(const std::string& bytes, bool keepTsHeaders) {
  std::string damaged = bytes;
  uint32_t state = 12345;
  for (size_t at = damaged.size() * 3 / 10; at < damaged.size() * 3 / 10 + 30000 && at < damaged.size(); at += 7) {
    state = state * 1103515245 + 12345;
    if (!keepTsHeaders || at % 188 >= 8) damaged[at] = static_cast<char>(state >> 16);
  }
  return damaged;
}

TEST(RunFaults, DamagedInputsAreConvertedAndTheOutputStaysPlayable) {
  TScratchFolder folder;
  const std::string ts = ReadAll(TestMediaPath(TTestClip::TsMpeg2Mp2));
  const std::string avi = ReadAll(TestMediaPath(TTestClip::AviMpeg4Mp3));
  struct TCase {
    const char* Name;
    std::string Bytes;
    double MinLength;
    double MaxLength;
    bool DecodeErrors;  // the decoder refuses some packets
  };
  const TCase cases[] = {
      {"truncated.ts", ts.substr(0, ts.size() / 2), 0.5, 1.2, false},
      {"truncated.avi", avi.substr(0, avi.size() / 2), 0.4, 1.2, false},
      {"scrambled.ts", Scrambled(ts, true), 1.6, 3.0, true},
      {"scrambled.avi", Scrambled(avi, false), 1.2, 3.0, true},
  };
  for (const TCase& test : cases) {
    SCOPED_TRACE(test.Name);
    folder.Write(test.Name, test.Bytes);
    const std::string output = folder.Name(std::string(test.Name) + ".avi");
    TLogCapture::Clear();
    const TRunOutcome outcome =
        Convert({{"i", folder.Name(test.Name)}, {"vcodec", "mpeg4"}, {"acodec", "libmp3lame"}, {"o", output}});
    EXPECT_TRUE(outcome.FinishedOk) << outcome.ErrorMessage;
    EXPECT_FALSE(outcome.ErrorFlag);
    EXPECT_EQ(TLogCapture::Contains("Error while decoding stream #0."), test.DecodeErrors);
    const TProbedFile probed = ProbeFile(output);
    const TProbedStream* video = probed.Find(AVMEDIA_TYPE_VIDEO);
    ASSERT_NE(video, nullptr);
    EXPECT_EQ(video->DecodeErrors, 0);
    EXPECT_GE(video->End, test.MinLength);
    EXPECT_LE(video->End, test.MaxLength);
  }
}

TEST(RunFaults, DecodeErrorEndsTheRunWithExitOnError) {
  TScratchFolder folder;
  folder.Write("scrambled.ts", Scrambled(ReadAll(TestMediaPath(TTestClip::TsMpeg2Mp2)), true));
  const std::string output = folder.Name("stopped.avi");
  const TRunOutcome outcome = Convert({{"xerror", ""},
                                       {"i", folder.Name("scrambled.ts")},
                                       {"vcodec", "mpeg4"},
                                       {"acodec", "libmp3lame"},
                                       {"o", output}});
  EXPECT_FALSE(outcome.FinishedOk);
  EXPECT_TRUE(outcome.ErrorFlag);
  EXPECT_EQ(outcome.ErrorMessage.rfind("Error while decoding stream #0.", 0), 0u) << outcome.ErrorMessage;
}

// A file-size limit stands for a full disk; the run happens in a child process that has the limit.
TEST(RunFaults, FullDiskEndsTheRunWithTheWriteError) {
  TScratchFolder folder;
  const std::string output = folder.Name("full.avi");
  const auto run = [&] {
    const rlimit limit{300000, 300000};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    std::signal(SIGXFSZ, SIG_IGN);
    TPreparedJob job;
    if (!OpenLavfi(job, "testsrc2=size=640x360:rate=25:duration=60")) ::_exit(2);
    job.SetOption("vcodec", "mpeg4");
    job.SetOption("b", "4000000");
    if (job.OpenOutputFile(output, false) < 1) ::_exit(3);
    job.Start(false);
    std::fprintf(stderr, "%s\n", job.ErrorMessage().c_str());
    ::_exit(!job.FinishedOk() && job.ErrorFlag() && job.Terminated() && !job.Running() ? 0 : 1);
  };
  EXPECT_EXIT(run(), ::testing::ExitedWithCode(0), "^av_interleaved_write_frame\\(\\): ");
}

}  // namespace
}  // namespace zephrion::test
