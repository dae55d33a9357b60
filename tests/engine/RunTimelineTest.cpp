// Timelines of files from other encoders (TimelineClips.h) at the engine: a stored frame rate the codec
// cannot state, a pre-roll before the file's start, and a start time the demuxer cannot seek to.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/engine/MediaProbe.h"
#include "tests/engine/RunTestSupport.h"
#include "tests/support/TimelineClips.h"

namespace zephrion::test {
namespace {

// MPEG-4 video states at most 65535 ticks a second: the source's 1000000/66667 becomes 15/1 (said in the
// log) unless the rate is set; forced, it is refused with the encoder's own reason.
TEST(RunTimeline, RateTheCodecCannotStateBecomesTheNearestItCan) {
  struct TCase {
    const char* Name;
    std::vector<TArg> Options;
    int Frames;  // of the 5 s output; 0: the run fails
    std::string Said;
  };
  const std::string refusal =
      "Error while opening encoder for output stream #0.0 (Video) - maybe incorrect parameters such as bit_rate, "
      "rate, width or height. Please check error log message to find out more detail information. mpeg4: timebase "
      "66667/1000000 not supported by MPEG 4 standard, the maximum admitted value for the timebase denominator is "
      "65535";
  const TCase cases[] = {
      {"the source's rate",
       {},
       75,
       "mpeg4 cannot store the frame rate 1000000/66667; using the nearest rate it can, 15/1"},
      {"a rate of its own", {{"r", "25"}}, 123, ""},  // the last picture is not repeated to its end
      {"the source's rate forced", {{"force_fps", ""}}, 0, refusal},
  };
  TScratchFolder folder;
  for (const TCase& test : cases) {
    SCOPED_TRACE(test.Name);
    const std::string output = folder.Name("rate.avi");
    std::vector<TArg> args = {{"i", TimelineClipPath(TTimelineClip::StoredRate)}, {"vcodec", "mpeg4"}, {"an", ""}};
    args.insert(args.end(), test.Options.begin(), test.Options.end());
    args.push_back({"o", output});
    TLogCapture::Clear();
    const TRunOutcome outcome = Convert(args);
    if (test.Frames == 0) {
      EXPECT_FALSE(outcome.FinishedOk);
      EXPECT_EQ(outcome.ErrorMessage, test.Said);
      continue;
    }
    ASSERT_TRUE(outcome.FinishedOk) << outcome.ErrorMessage;
    EXPECT_EQ(ProbeStream(output, AVMEDIA_TYPE_VIDEO).Frames, test.Frames);
    EXPECT_EQ(TLogCapture::Contains("cannot store the frame rate"), !test.Said.empty());
    if (!test.Said.empty()) {
      EXPECT_TRUE(TLogCapture::Contains(test.Said));
    }
  }
}

// The Matroska demuxer loses its way when asked to seek into this file: it is read again from the start
// and what comes before the clip is dropped, as the log says. The pre-roll before zero is left out of
// both streams, also as the log says.
TEST(RunTimeline, StartTimeThatCannotBeSoughtIsReadFromTheStart) {
  TScratchFolder folder;
  const std::string input = TimelineClipPath(TTimelineClip::NegativeStart);
  const std::string output = folder.Name("clip.mkv");
  TLogCapture::Clear();
  const TRunOutcome outcome =
      Convert({{"ss", "1"}, {"i", input}, {"t", "2"}, {"vcodec", "libx264"}, {"acodec", "libvorbis"}, {"o", output}});
  ASSERT_TRUE(outcome.FinishedOk) << outcome.ErrorMessage;
  EXPECT_TRUE(TLogCapture::Contains(input + ": could not seek to 00:00:01.000; reading it from the start and "
                                            "dropping what comes before"));
  // How many of the pre-roll's packets come before the first one with a time is the video encoder's choice.
  for (const char* stream : {"#0", "#1"}) {
    bool said = false;
    for (const std::string& line : TLogCapture::Lines())
      said = said || (line.starts_with(input + ": stream " + stream + " starts with ") &&
                      line.ends_with(" packets before its first time, not converted"));
    EXPECT_TRUE(said) << "stream " << stream;
  }
  const TProbedFile probed = ProbeFile(output);
  const TProbedStream* video = probed.Find(AVMEDIA_TYPE_VIDEO);
  const TProbedStream* audio = probed.Find(AVMEDIA_TYPE_AUDIO);
  ASSERT_NE(video, nullptr);
  ASSERT_NE(audio, nullptr);
  EXPECT_EQ(video->Frames, 50);
  EXPECT_NEAR(audio->End - audio->Start, 2.0, 0.05);
}

}  // namespace
}  // namespace zephrion::test
