// Lengths the container gets wrong: a header written early in a capture, a program stream's guess. The
// decoder reports the length the file's last packets show and says it is estimated; files whose containers
// are right, and times far past a stated length (damaged ones), keep the container's length.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

#include "decode/FFDecoder.h"
#include "media/DurationEstimate.h"
#include "media/LibraryHolders.h"
#include "media/UnicodeIO.h"
#include "tests/decode/DecodeTestSupport.h"
#include "tests/support/TimelineClips.h"

namespace zephrion::test {
namespace {

struct TLengthCase {
  std::string Path;
  double Seconds;  // the length the report should give
  bool Estimated;
};

std::vector<TLengthCase> LengthCases() {
  std::vector<TLengthCase> cases = {
      // The header counts from the first stored time, as the stored times do: the pre-roll is not counted.
      {TimelineClipPath(TTimelineClip::NegativeStart), 3.6, false},
      {GenerateClip(EarlyHeaderCaptureSpec()), 6.4, true},
      {TimelineClipPath(TTimelineClip::CaptureGap), 6.4, false},     // its header states the whole length
      {TimelineClipPath(TTimelineClip::ProgramStream), 5.0, false},  // the libraries read its end themselves
      // A header that claims less than half of what the times show: the times are taken for damaged ones.
      {GenerateClip(EarlyHeaderCaptureSpec(2000000)), 2.0, false},
  };
  for (const TTestClip clip : kAllTestClips)
    if (clip != TTestClip::StillPng && clip != TTestClip::StillJpeg) cases.push_back({TestMediaPath(clip), 2.0, false});
  return cases;
}

TEST(DurationEstimate, ReportAndRecordGiveTheLengthTheFileShows) {
  for (const TLengthCase& c : LengthCases()) {
    SCOPED_TRACE(c.Path);
    TFFDecoder decoder;
    ASSERT_TRUE(decoder.LoadFile(c.Path)) << decoder.LastErrorMessage();
    EXPECT_EQ(decoder.DurationEstimated(), c.Estimated);
    TFileStreamInfo info;
    decoder.GetFileStreamInfo(info);
    EXPECT_NEAR(info.Duration / 1e6, c.Seconds, 0.15);

    const std::string report = decoder.GetFileInfoText();
    std::smatch line;
    ASSERT_TRUE(std::regex_search(report, line,
                                  std::regex("Duration: (\\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d)( \\(estimated\\))?\r\n")))
        << report;
    EXPECT_EQ(line[2].matched, c.Estimated) << line[0];
    // The bit rate is the file's size over that length.
    ASSERT_TRUE(std::regex_search(report, line, std::regex("Bit Rate: (\\d+) kb/s\r\n"))) << report;
    const double bitRate = std::filesystem::file_size(c.Path) * 8.0 / (info.Duration / 1e6) / 1000;
    if (c.Estimated) {
      EXPECT_NEAR(std::stod(line[1]), bitRate, 1.5);
    }
  }
}

// The end is read by a second reader from the middle of the file: what the demuxer says about the broken
// piece it lands in is not the user's concern.
TEST(DurationEstimate, ReadingTheEndLogsNothing) {
  const std::string path = GenerateClip(EarlyHeaderCaptureSpec());
  ClearLog();
  TFFDecoder decoder;
  ASSERT_TRUE(decoder.LoadFile(path)) << decoder.LastErrorMessage();
  ASSERT_TRUE(decoder.DurationEstimated());
  for (const TLoggedLine& line : LoggedLines()) EXPECT_GT(line.Level, llWarning) << line.Text;
}

// A program stream whose demuxer guessed its length from the largest bit rate its video header can state
// (104,857 kb/s: a few milliseconds for a small file), or whose own reading of the end came out as short:
// the length and the bit rate become the ones the last packets show. A length the demuxer got right stays.
TEST(DurationEstimate, AGuessedProgramStreamLengthGivesWayToItsEnd) {
  const std::string path = TimelineClipPath(TTimelineClip::ProgramStream);
  const int64_t size = static_cast<int64_t>(std::filesystem::file_size(path));
  struct TGuess {
    AVDurationEstimationMethod Method;
    int64_t DurationUs;
    bool Corrected;
  };
  for (const TGuess guess :
       {TGuess{AVFMT_DURATION_FROM_BITRATE, size * 8 * AV_TIME_BASE / 104857200, true},
        TGuess{AVFMT_DURATION_FROM_PTS, 18000, true}, TGuess{AVFMT_DURATION_FROM_PTS, -1, false}}) {
    SCOPED_TRACE(static_cast<int>(guess.Method));
    SCOPED_TRACE(guess.DurationUs);
    AVFormatContext* opened = nullptr;
    ASSERT_EQ(OpenInputFormat(&opened, path, nullptr, nullptr), 0);
    const TFormatInputPtr context(opened);
    ASSERT_GE(av::avformat_find_stream_info(opened, nullptr), 0);
    const int64_t own = context->duration;
    ASSERT_NEAR(own / 1e6, 5.0, 0.15);
    if (guess.DurationUs > 0) {
      context->duration = guess.DurationUs;
      context->bit_rate = size * 8 * AV_TIME_BASE / guess.DurationUs;
      context->duration_estimation_method = guess.Method;
    }
    EXPECT_EQ(CorrectImplausibleDuration(*context), guess.Corrected);
    EXPECT_NEAR(context->duration / 1e6, 5.0, 0.15);
    if (guess.Corrected) {
      EXPECT_NEAR(static_cast<double>(context->bit_rate), size * 8.0 / (context->duration / 1e6), 2000.0);
    }
  }
}

}  // namespace
}  // namespace zephrion::test
