// A clip range (start and length) read from every container and audio codec the generator writes, into
// every kind of output: each output lasts the length asked for, and its first picture and first audio are
// those of the source at the start time (not those of the key frame the seek lands on).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "tests/engine/MediaProbe.h"
#include "tests/engine/RunTestSupport.h"
#include "tests/support/TestMedia.h"

namespace zephrion::test {
namespace {

constexpr double kClipSeconds = 4.0;
constexpr double kStart = 2.0;
constexpr double kLength = 1.0;
constexpr int kFrameRate = 25;

// The amplitude of the clips' tone grows with time, so a level tells where in the source audio comes from.
constexpr char kRisingTone[] = "aevalsrc=exprs=(0.1+0.1*t)*sin(2*PI*440*t)";

std::string RangeClip(const std::string& name, const std::string& video, const std::string& audio) {
  TClipSpec spec;
  spec.FileName = "range/" + name;
  spec.VideoCodec = video;
  spec.AudioCodec = audio;
  spec.Width = 160;
  spec.Height = 120;
  spec.FrameRateNum = kFrameRate;
  spec.Seconds = kClipSeconds;
  spec.AudioPattern = kRisingTone;
  return GenerateClip(spec);
}

// The mean level of the audio frames from Time (seconds after the stream's start) over 0.1 s; -1: none.
double LevelAt(const TProbedStream& audio, double time) {
  double sum = 0;
  int count = 0;
  for (const TProbedStream::TUnit& unit : audio.Units)
    if (unit.Time >= audio.Start + time - 1e-3 && unit.Time < audio.Start + time + 0.1) {
      sum += unit.Level;
      ++count;
    }
  return count == 0 ? -1 : sum / count;
}

// Where in the source (seconds) a level is heard: the tone only grows, so the closest level tells.
double SourceSecondsOfLevel(const TProbedStream& source, double level) {
  double best = -1;
  double bestDistance = 1e9;
  for (double time = 0; time < kClipSeconds - 0.1; time += 0.05) {
    const double distance = std::fabs(LevelAt(source, time) - level);
    if (distance < bestDistance) {
      bestDistance = distance;
      best = time;
    }
  }
  return best;
}

// The source picture (its number) closest to Picture.
int ClosestPicture(const TProbedStream& source, const std::vector<uint8_t>& picture) {
  int best = -1;
  double bestDistance = 1e9;
  for (size_t i = 0; i < source.Units.size(); ++i) {
    const double distance = GreyDistance(source.Units[i].Grey, picture);
    if (distance < bestDistance) {
      bestDistance = distance;
      best = static_cast<int>(llround(source.Units[i].Time * kFrameRate));
    }
  }
  return best;
}

const TProbedStream::TUnit* FirstPicture(const TProbedStream& video) {
  const auto first = std::min_element(video.Units.begin(), video.Units.end(),
                                      [](const auto& a, const auto& b) { return a.Time < b.Time; });
  return first == video.Units.end() ? nullptr : &*first;
}

TEST(RunClipRange, StartAndLengthOnEveryContainerAndOutput) {
  struct TCase {
    const char* Input;
    const char* InputVideo;
    const char* InputAudio;
    const char* Output;
    const char* VideoCodec;  // empty: no video out
    const char* AudioCodec;
  };
  const TCase cases[] = {
      {"h264_aac.mp4", "libx264", "aac", "out.avi", "mpeg4", "libmp3lame"},
      {"h264_aac.mp4", "libx264", "aac", "out.mp3", "", "libmp3lame"},
      {"h264_aac.mp4", "libx264", "aac", "out.webm", "libvpx-vp9", "libopus"},
      {"mpeg4_mp3.avi", "mpeg4", "libmp3lame", "out.mp4", "libx264", "aac"},
      {"mpeg2_mp2.ts", "mpeg2video", "mp2", "out.mkv", "libx264", "libvorbis"},
      {"wmv2_wma.wmv", "wmv2", "wmav2", "out.ts", "mpeg2video", "mp2"},
      {"h264_aac.mov", "libx264", "aac", "out.wmv", "wmv2", "wmav2"},
      {"h264_vorbis.mkv", "libx264", "libvorbis", "out.mov", "libx264", "aac"},
      {"tone.mp3", "", "libmp3lame", "out.wav", "", "pcm_s16le"},
      {"tone.wav", "", "pcm_s16le", "out.m4a", "", "aac"},
  };
  TScratchFolder folder;
  for (const TCase& test : cases) {
    SCOPED_TRACE(std::string(test.Input) + " -> " + test.Output);
    const std::string input = RangeClip(test.Input, test.InputVideo, test.InputAudio);
    const std::string output = folder.Name(std::string(test.Input) + "." + test.Output);
    std::vector<TArg> args = {{"ss", "2"}, {"i", input}, {"t", "1"}};
    if (*test.VideoCodec != '\0')
      args.push_back({"vcodec", test.VideoCodec});
    else
      args.push_back({"vn", ""});
    args.push_back({"acodec", test.AudioCodec});
    args.push_back({"o", output});
    const TRunOutcome outcome = Convert(args);
    ASSERT_TRUE(outcome.FinishedOk) << outcome.ErrorMessage;

    const TProbedFile probed = ProbeFile(output, true);
    const TProbedStream* audio = probed.Find(AVMEDIA_TYPE_AUDIO);
    ASSERT_NE(audio, nullptr);
    EXPECT_NEAR(audio->End - audio->Start, kLength, 0.15);
    // Encoder priming can make the very first samples quiet: the level is read a little later.
    const TProbedFile source = ProbeFile(input, true);
    EXPECT_NEAR(SourceSecondsOfLevel(*source.Find(AVMEDIA_TYPE_AUDIO), LevelAt(*audio, 0.1)), kStart + 0.1, 0.3);

    const TProbedStream* video = probed.Find(AVMEDIA_TYPE_VIDEO);
    if (*test.VideoCodec == '\0') {
      EXPECT_EQ(video, nullptr);
      continue;
    }
    ASSERT_NE(video, nullptr);
    EXPECT_NEAR(video->End - video->Start, kLength, 0.15);
    EXPECT_NEAR(audio->Start, video->Start, 0.1);
    const TProbedStream::TUnit* first = FirstPicture(*video);
    ASSERT_NE(first, nullptr);
    const int picture = ClosestPicture(*source.Find(AVMEDIA_TYPE_VIDEO), first->Grey);
    EXPECT_NEAR(picture, kStart * kFrameRate, 1);
  }
}

}  // namespace
}  // namespace zephrion::test
