// The packet loop: which input is read next, frame and size limits, the shortest input, start and
// recording times, and timestamp discontinuities.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "engine/Transcoder.h"
#include "tests/engine/MediaProbe.h"
#include "tests/engine/RunTestSupport.h"
#include "tests/support/TestMedia.h"

namespace zephrion::test {
namespace {

TEST(RunLoop, InputChoice) {
  // Two inputs: file 0 is ahead in output time, file 1 in input time.
  const std::vector<TInputChoiceRow> lagging = {
      {.InputFile = 0, .OutputPosition = 2.0, .InputPts = 1000000},
      {.InputFile = 1, .OutputPosition = 1.0, .InputPts = 3000000},
  };
  EXPECT_EQ(ChooseInputFile(lagging, false), 1);  // the output that lags most
  EXPECT_EQ(ChooseInputFile(lagging, true), 0);   // the smallest input time

  std::vector<TInputChoiceRow> rows = lagging;
  rows[1].InputEnded = true;
  EXPECT_EQ(ChooseInputFile(rows, false), 0);
  rows[0].Skip = true;  // past its recording time or waiting
  EXPECT_EQ(ChooseInputFile(rows, false), -1);

  rows = lagging;
  rows[0].LimitReached = true;  // one output has all its frames: the loop ends
  EXPECT_EQ(ChooseInputFile(rows, false), -1);
  rows[0].Skip = true;  // a skipped output's limit does not count
  EXPECT_EQ(ChooseInputFile(rows, false), 1);
}

TEST(RunLoop, LimitsEndTheLoopAndTheOutputIsFinalised) {
  TScratchFolder folder;
  const std::string source = TestMediaPath(TTestClip::Mp4H264Aac);
  const std::string longVideo = "testsrc2=size=640x360:rate=25:duration=60";
  struct TCase {
    const char* Name;
    std::vector<TArg> Args;
    int Frames;     // expected video frames, -1: not checked
    double Length;  // expected video length in seconds, 0: not checked
  };
  const TCase cases[] = {
      {"vframes", {{"i", source}, {"vframes", "10"}, {"vcodec", "mpeg4"}, {"o", folder.Name("vframes.avi")}}, 10, 0},
      {"t", {{"i", source}, {"t", "1"}, {"vcodec", "mpeg4"}, {"o", folder.Name("t.avi")}}, 25, 1.0},
      {"ss after the input", {{"i", source}, {"ss", "1"}, {"vcodec", "mpeg4"}, {"o", folder.Name("ss.avi")}}, 25, 1.0},
      {"itsoffset",
       {{"itsoffset", "1"}, {"i", source}, {"an", ""}, {"vcodec", "mpeg4"}, {"o", folder.Name("offset.avi")}},
       74,
       2.96},
      {"itsscale",
       {{"itsscale", "0:2"}, {"i", source}, {"an", ""}, {"vcodec", "mpeg4"}, {"o", folder.Name("scale.avi")}},
       98,
       3.92},
      {"shortest",
       {{"f", "lavfi"},
        {"i", "testsrc2=size=320x240:rate=25:duration=3"},
        {"f", "lavfi"},
        {"i", "sine=frequency=440:sample_rate=44100:duration=1"},
        {"shortest", ""},
        {"vcodec", "mpeg4"},
        {"o", folder.Name("shortest.avi")}},
       -1,
       1.0},
      {"without shortest",
       {{"f", "lavfi"},
        {"i", "testsrc2=size=320x240:rate=25:duration=3"},
        {"f", "lavfi"},
        {"i", "sine=frequency=440:sample_rate=44100:duration=1"},
        {"vcodec", "mpeg4"},
        {"o", folder.Name("longest.avi")}},
       75,
       3.0},
  };
  for (const TCase& test : cases) {
    SCOPED_TRACE(test.Name);
    const TRunOutcome outcome = Convert(test.Args);
    ASSERT_TRUE(outcome.FinishedOk) << outcome.ErrorMessage;
    const TProbedFile probed = ProbeFile(test.Args.back().Value);
    const TProbedStream* video = probed.Find(AVMEDIA_TYPE_VIDEO);
    ASSERT_NE(video, nullptr);
    EXPECT_EQ(video->DecodeErrors, 0);
    if (test.Frames >= 0) {
      EXPECT_EQ(video->Frames, test.Frames);
    }
    if (test.Length > 0) {
      EXPECT_NEAR(video->End - video->Start, test.Length, 0.1);
    }
  }

  // The size limit is checked before each read of output file 0.
  const std::string limited = folder.Name("fs.avi");
  TPreparedJob job;
  ASSERT_TRUE(OpenLavfi(job, longVideo));
  Configure(job, {{"vcodec", "mpeg4"}, {"b", "2000000"}, {"fs", "1000000"}, {"o", limited}});
  const TRunOutcome outcome = RunInline(job);
  ASSERT_TRUE(outcome.FinishedOk) << outcome.ErrorMessage;
  EXPECT_GT(std::filesystem::file_size(limited), 1000000u);
  EXPECT_LT(std::filesystem::file_size(limited), 1300000u);
  EXPECT_EQ(ProbeStream(limited, AVMEDIA_TYPE_VIDEO).DecodeErrors, 0);
}

TEST(RunLoop, RateEmulationReadsInRealTime) {
  TScratchFolder folder;
  TPreparedJob job;
  job.SetOption("re", "");
  ASSERT_TRUE(OpenLavfi(job, "testsrc2=size=160x120:rate=25:duration=1"));
  Configure(job, {{"vcodec", "mpeg4"}, {"o", folder.Name("realtime.avi")}});
  const auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(RunInline(job).FinishedOk);
  EXPECT_GE(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 0.9);
}

// Two MPEG-TS clips one after the other in one file: the timestamps jump back by the length of the first.
TEST(RunLoop, TimestampDiscontinuityIsCorrectedUnlessCopyTimestamps) {
  TScratchFolder folder;
  const std::string clip = TestMediaPath(TTestClip::TsMpeg2Mp2);
  const std::string joined = folder.Name("twice.ts");
  {
    std::ifstream in(clip, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::ofstream(joined, std::ios::binary) << bytes << bytes;
  }
  struct TCase {
    bool CopyTimestamps;
    double Length;
  };
  for (const TCase test : {TCase{false, 4.0}, TCase{true, 2.0}}) {
    SCOPED_TRACE(test.CopyTimestamps ? "copyts" : "corrected");
    const std::string output = folder.Name(test.CopyTimestamps ? "copyts.avi" : "corrected.avi");
    std::vector<TArg> args = {{"i", joined}, {"an", ""}, {"vcodec", "mpeg4"}, {"o", output}};
    if (test.CopyTimestamps) args.insert(args.begin(), {"copyts", ""});
    const TRunOutcome outcome = Convert(args);
    ASSERT_TRUE(outcome.FinishedOk) << outcome.ErrorMessage;
    const TProbedFile videoFile = ProbeFile(output);
    const TProbedStream* video = videoFile.Find(AVMEDIA_TYPE_VIDEO);
    ASSERT_NE(video, nullptr);
    EXPECT_NEAR(video->End - video->Start, test.Length, 0.2);
  }
}

}  // namespace
}  // namespace zephrion::test
