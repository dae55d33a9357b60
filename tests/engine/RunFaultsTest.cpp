// Bad inputs and failing outputs: damaged files convert up to (or past) the damage, a full disk ends the
// run with the write error and leaves no partial output.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

#include "tests/engine/MediaProbe.h"
#include "tests/engine/RunTestSupport.h"
#include "tests/support/SmallDisk.h"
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

// What comes out of a file cut short is converted, with a note that names the output, its length against
// the input's and the stream kind it lacks; an undamaged file gets no note.
TEST(RunFaults, ShortOutputOfADamagedFileGetsANote) {
  TScratchFolder folder;
  const std::string wmv = ReadAll(TestMediaPath(TTestClip::AsfWmv2Wma));
  folder.Write("cut.wmv", wmv.substr(0, 2048));
  folder.Write("whole.wmv", wmv);
  for (const char* name : {"cut.wmv", "whole.wmv"}) {
    SCOPED_TRACE(name);
    const std::string output = folder.Name(std::string(name) + ".avi");
    TPreparedJob job;
    Configure(job, {{"i", folder.Name(name)}, {"vcodec", "mpeg4"}, {"acodec", "libmp3lame"}, {"o", output}});
    TLogCapture::Clear();
    const TRunOutcome outcome = RunInline(job);
    EXPECT_TRUE(outcome.FinishedOk) << outcome.ErrorMessage;
    const std::string note = job.ResultNote();
    if (std::string(name) == "whole.wmv") {
      EXPECT_EQ(note, "");
      continue;
    }
    EXPECT_EQ(note.rfind(output + " lasts 0.", 0), 0u) << note;
    EXPECT_NE(note.find(" s and has no audio; the input is damaged"), std::string::npos) << note;
    EXPECT_TRUE(TLogCapture::Contains(note));
  }
}

// Lengths the user chose are no damage: a frame count that was reached, a picture, a time limit.
TEST(RunFaults, OutputsTheUserLimitedGetNoNote) {
  TScratchFolder folder;
  const std::string clip = TestMediaPath(TTestClip::AviMpeg4Mp3);
  const std::vector<std::vector<TArg>> cases = {
      {{"vframes", "1"}, {"vcodec", "png"}, {"o", folder.Name("first.png")}},
      {{"vframes", "10"}, {"o", folder.Name("ten.mp4")}},
      {{"aframes", "5"}, {"vn", "1"}, {"o", folder.Name("five.mp3")}},
      {{"t", "0.4"}, {"o", folder.Name("short.mp4")}},
  };
  for (const std::vector<TArg>& options : cases) {
    SCOPED_TRACE(options.back().Value);
    std::vector<TArg> args{{"i", clip}};
    args.insert(args.end(), options.begin(), options.end());
    TPreparedJob job;
    Configure(job, args);
    const TRunOutcome outcome = RunInline(job);
    EXPECT_TRUE(outcome.FinishedOk) << outcome.ErrorMessage;
    EXPECT_EQ(job.ResultNote(), "");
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
    const bool removed = !std::filesystem::exists(output);
    ::_exit(!job.FinishedOk() && job.ErrorFlag() && job.Terminated() && !job.Running() && removed ? 0 : 1);
  };
  EXPECT_EXIT(run(), ::testing::ExitedWithCode(0),
              "^av_interleaved_write_frame\\(\\): Error number -27 occurred \\(File too large\\)");
}

// A small disk of its own (mounting needs the superuser): the failed run says the disk is full and gives
// the space back, so the next run on that disk works.
TEST(RunFaults, FullDiskSaysSoAndGivesTheSpaceBack) {
  TScratchFolder folder;
  const std::string disk = folder.Name("disk");
  const TSmallDisk small(disk, "1m");
  if (!small.Mounted()) GTEST_SKIP() << small.WhyNot();
  const auto freeShare = [&] {
    struct statvfs status {};
    return ::statvfs(disk.c_str(), &status) == 0 ? static_cast<double>(status.f_bavail) / status.f_blocks : 0.0;
  };

  const std::string full = disk + "/full.mp4";
  TPreparedJob job;
  ASSERT_TRUE(OpenLavfi(job, "testsrc2=size=640x360:rate=25:duration=60"));
  Configure(job, {{"vcodec", "mpeg4"}, {"b", "4000000"}, {"o", full}});
  const TRunOutcome outcome = RunInline(job);
  EXPECT_FALSE(outcome.FinishedOk);
  EXPECT_NE(outcome.ErrorMessage.find("(No space left on device)"), std::string::npos) << outcome.ErrorMessage;
  EXPECT_FALSE(std::filesystem::exists(full));
  EXPECT_GT(freeShare(), 0.9);

  TPreparedJob next;
  ASSERT_TRUE(OpenLavfi(next, "testsrc2=size=160x120:rate=25:duration=1"));
  Configure(next, {{"vcodec", "mpeg4"}, {"o", disk + "/next.mp4"}});
  const TRunOutcome again = RunInline(next);
  EXPECT_TRUE(again.FinishedOk) << again.ErrorMessage;
  EXPECT_TRUE(ProbeFile(disk + "/next.mp4").Opened);
}

}  // namespace
}  // namespace zephrion::test
