// The progress report: the numbers handed to the owner, the logged line and the size summary.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "engine/Transcoder.h"
#include "tests/engine/MediaProbe.h"
#include "tests/engine/RunTestSupport.h"
#include "tests/support/TestMedia.h"

namespace zephrion::test {
namespace {

// Runs whole conversions and checks what they say about their progress. A handler copies each call
// into a list of records, which the tests then compare with one another, with the finished file
// and with the captured log. The last record is the final report and follows rules of its own, so
// loops over running reports stop before it. Without a handler the same figures go to the log as
// text, which is parsed back there.
struct TReport {
  // Index of the input being read, or -1 in the final report.
  int CurrentInputFile;
  // Counts video pictures, copied ones included; -1 when the job has no video.
  int Frame;
  int Fps;
  // Stays at -1 when no video is encoded, as with a copied stream or an audio-only job.
  float Quality;
  // In kilobits per second: 250000 bytes over 2 seconds give 250000 * 8 / 2 / 1000 = 1000.
  float BitRate;
  int64_t TotalSize;
  // In microseconds, like the total duration.
  int64_t Time;
  int64_t TotalDuration;
};

std::vector<TReport> RunReporting(TCustomFFmpeg& job) {
  std::vector<TReport> reports;
  // An interval of zero lifts the time limit between reports, so even a short clip gives several.
  job.SetProgressIntervalUs(0);
  job.SetProgressHandler([&](TCustomFFmpeg*, int file, int frame, int fps, float quality, float bitRate, int64_t size,
                             int64_t time, int64_t duration) {
    reports.push_back({file, frame, fps, quality, bitRate, size, time, duration});
  });
  // The run happens inside this call, so the list is complete when it returns. A failed run is
  // recorded, and the reports gathered so far are still returned.
  const TRunOutcome outcome = RunInline(job);
  EXPECT_TRUE(outcome.FinishedOk) << outcome.ErrorMessage;
  return reports;
}

TEST(ProgressReport, FramesPerSecondWaitsForTheFirstSecond) {
  struct TCase {
    int Frames;
    float Seconds;
    int Fps;
  };
  // The rate stays 0 up to and including one second, so 50 frames at 1.0 s give 0. After that it
  // is rounded: 37 / 1.5 is 24.67 and gives 25.
  for (const TCase test : {TCase{12, 0.5f, 0}, TCase{50, 1.0f, 0}, TCase{50, 2.0f, 25}, TCase{37, 1.5f, 25}}) {
    SCOPED_TRACE(test.Frames);
    EXPECT_EQ(ProgressFps(test.Frames, test.Seconds), test.Fps);
  }
}

TEST(ProgressReport, VideoJobReportsItsFramesAndEndsWithTheFinalReport) {
  TScratchFolder folder;
  const std::string output = folder.Name("report.avi");
  TPreparedJob job;
  Configure(job, {{"i", TestMediaPath(TTestClip::Mp4H264Aac)}, {"vcodec", "mpeg4"}, {"o", output}});
  const int64_t duration = job.GetTotalDuration();
  TLogCapture::Clear();
  const std::vector<TReport> reports = RunReporting(job);
  // The loop below compares each report with its successor, so it needs at least one running
  // report besides the final one.
  ASSERT_GE(reports.size(), 2u);
  for (size_t i = 0; i + 1 < reports.size(); ++i) {
    EXPECT_EQ(reports[i].CurrentInputFile, 0);
    EXPECT_GE(reports[i].Frame, 1);
    EXPECT_LE(reports[i].Frame, reports[i + 1].Frame);
  }
  const TReport& last = reports.back();
  EXPECT_EQ(last.CurrentInputFile, -1);
  EXPECT_EQ(last.Frame, 50);
  EXPECT_GT(last.Quality, 1.0f);  // from the encoder's quality side data
  // Equal to the size on disk, so the final report also counts what is written when the file is
  // closed.
  EXPECT_EQ(last.TotalSize, static_cast<int64_t>(std::filesystem::file_size(output)));
  EXPECT_NEAR(static_cast<double>(last.Time) / 1000000, 2.0, 0.05);
  EXPECT_NEAR(last.BitRate, last.TotalSize * 8 / (last.Time / 1e6) / 1000, 1.0);
  EXPECT_EQ(last.TotalDuration, duration);
  // The summary shows the overhead with two decimals.
  std::string summary;
  for (const std::string& line : TLogCapture::Lines())
    if (line.rfind("video:", 0) == 0) summary = line;
  int video = -1, audio = -1, headers = -1, whole = 0, decimals = 0;
  ASSERT_EQ(std::sscanf(summary.c_str(), "video:%dkB audio:%dkB global headers:%dkB muxing overhead %d.%d%%", &video,
                        &audio, &headers, &whole, &decimals),
            5)
      << summary;
  // Skips the point and two digits, so the percent sign must come right after exactly two
  // decimals. The scan above accepts any number of digits.
  EXPECT_EQ(summary.substr(summary.find('.') + 3, 3), "%\r\n");
}

TEST(ProgressReport, CopiedVideoHasNoQuality) {
  TScratchFolder folder;
  TPreparedJob job;
  Configure(
      job,
      {{"i", TestMediaPath(TTestClip::Mp4H264Aac)}, {"vcodec", "copy"}, {"an", ""}, {"o", folder.Name("copy.mkv")}});
  const std::vector<TReport> reports = RunReporting(job);
  ASSERT_FALSE(reports.empty());
  // Copied pictures are counted although no encoder sees them.
  EXPECT_EQ(reports.back().Frame, 50);
  EXPECT_EQ(reports.back().Quality, -1.0f);
}

TEST(ProgressReport, AudioOnlyJobHasNoFrameNumbers) {
  TScratchFolder folder;
  TPreparedJob job;
  Configure(job, {{"i", TestMediaPath(TTestClip::Mp4H264Aac)}, {"vn", ""}, {"o", folder.Name("audio.mp3")}});
  const std::vector<TReport> reports = RunReporting(job);
  ASSERT_FALSE(reports.empty());
  // Holds for the running reports as well as the final one.
  for (const TReport& report : reports) {
    EXPECT_EQ(report.Frame, -1);
    EXPECT_EQ(report.Fps, -1);
    EXPECT_EQ(report.Quality, -1.0f);
  }
  EXPECT_NEAR(static_cast<double>(reports.back().Time) / 1000000, 2.0, 0.1);
}

// An encoder that holds pictures back (here the H.264 encoder's look-ahead) has taken frames before it wrote
// any: the reported time is what was written, never a made-up one, and it only grows.
TEST(ProgressReport, TimeBeforeTheFirstWrittenPictureIsNotMadeUp) {
  TScratchFolder folder;
  TPreparedJob job;
  Configure(job, {{"i", TestMediaPath(TTestClip::Mp4H264Aac)},
                  {"an", ""},
                  {"vcodec", "libx264"},
                  {"o", folder.Name("delay.mp4")}});
  const int64_t duration = job.GetTotalDuration();
  const std::vector<TReport> reports = RunReporting(job);
  ASSERT_GE(reports.size(), 2u);
  for (size_t i = 0; i < reports.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_GE(reports[i].Time, 0);
    // Allows 0.1 s beyond the duration, since the end of the last written packet need not match it
    // exactly.
    EXPECT_LE(reports[i].Time, duration + 100000);
    if (i > 0) EXPECT_GE(reports[i].Time, reports[i - 1].Time);
  }
}

// Before any picture is written there is no report: no call, no line, also not at the end.
TEST(ProgressReport, NoReportBeforeTheFirstFrame) {
  TScratchFolder folder;
  TPreparedJob job;
  // A limit of zero pictures keeps the video stream but lets nothing through it.
  Configure(job, {{"i", TestMediaPath(TTestClip::Mp4H264Aac)}, {"vframes", "0"}, {"o", folder.Name("none.avi")}});
  TLogCapture::Clear();
  EXPECT_TRUE(RunReporting(job).empty());
  EXPECT_FALSE(TLogCapture::Contains("muxing overhead"));
}

// Without a handler the line is logged; repeated pictures are counted in it.
TEST(ProgressReport, LoggedLineWithRepeatedPictures) {
  TScratchFolder folder;
  TPreparedJob job;
  // The generated source is opened directly, so the options below name no input. It gives 10
  // pictures a second for 2 seconds, 20 in all; 18 repeats bring the output to 38.
  ASSERT_TRUE(OpenLavfi(job, "testsrc2=size=160x120:rate=10:duration=2"));
  Configure(job, {{"vcodec", "mpeg4"}, {"r", "20"}, {"o", folder.Name("dup.avi")}});
  TLogCapture::Clear();
  ASSERT_TRUE(RunInline(job).FinishedOk);
  std::string last;
  // Later matches replace earlier ones, which leaves the closing line, the one with Lsize.
  for (const std::string& line : TLogCapture::Lines())
    if (line.rfind("frame=", 0) == 0) last = line;
  int fps = -1, size = -1;
  float quality = -1, time = -1, bitRate = -1;
  char end[32] = "";
  // The frame count stands before the first conversion, so any other count yields 0 instead of 5.
  // Text directly after the drop count would fill the sixth field and fail as well.
  ASSERT_EQ(std::sscanf(last.c_str(), "frame=   38 fps=%d q=%f Lsize=%dkB time=%f bitrate=%fkbits/s dup=18 drop=0%31s",
                        &fps, &quality, &size, &time, &bitRate, end),
            5)
      << last;
  EXPECT_GT(quality, 0);
  // 38 pictures at 20 a second last 1.9 seconds.
  EXPECT_NEAR(time, 1.9, 0.1);
}

}  // namespace
}  // namespace zephrion::test
