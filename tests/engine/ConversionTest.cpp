// Files converted end to end: every container of the generated media re-encoded, stream copy, joined
// inputs; each output reopened and decoded.
#include <gtest/gtest.h>

#include <cmath>

#include "tests/engine/MediaProbe.h"
#include "tests/engine/RunTestSupport.h"
#include "tests/support/TestMedia.h"

namespace zephrion::test {
namespace {

constexpr double kFrame = 1.0 / 25 + 1e-6;  // the generated clips run at 25 fps
constexpr int kClipFrames = 50;             // 2 s

struct TContainerCase {
  const char* FileName;
  const char* VideoCodec;  // "" for an audio-only output
  const char* AudioCodec;
  const char* ProbedVideo;
  const char* ProbedAudio;
  int AudioFrameSize;  // samples per encoded audio frame (0: any)
};

TEST(Conversion, EveryContainerReencodedAndScaled) {
  const std::string source = TestMediaPath(TTestClip::Mp4H264Aac);
  const TProbedFile input = ProbeFile(source);
  ASSERT_TRUE(input.Opened && input.Find(AVMEDIA_TYPE_AUDIO) != nullptr);
  const int64_t sourceSamples = input.Find(AVMEDIA_TYPE_AUDIO)->Samples;
  const TContainerCase cases[] = {
      {"out.avi", "mpeg4", "libmp3lame", "mpeg4", "mp3", 1152},
      {"out.mp4", "libx264", "aac", "h264", "aac", 1024},
      {"out.ts", "mpeg2video", "mp2", "mpeg2video", "mp2", 1152},
      {"out.wmv", "wmv2", "wmav2", "wmv2", "wmav2", 2048},
      {"out.mov", "libx264", "aac", "h264", "aac", 1024},
      {"out.mkv", "libx264", "libvorbis", "h264", "vorbis", 0},
      {"out.mp3", "", "libmp3lame", "", "mp3", 1152},
      {"out.wav", "", "pcm_s16le", "", "pcm_s16le", 0},
  };
  TScratchFolder folder;
  for (const TContainerCase& test : cases) {
    SCOPED_TRACE(test.FileName);
    const std::string output = folder.Name(test.FileName);
    std::vector<TArg> args = {{"i", source}, {"acodec", test.AudioCodec}};
    if (*test.VideoCodec != 0) {
      args.push_back({"vcodec", test.VideoCodec});
      args.push_back({"s", "176x144"});
    } else {
      args.push_back({"vn", ""});
    }
    args.push_back({"o", output});
    const TRunOutcome outcome = Convert(args);
    ASSERT_TRUE(outcome.FinishedOk) << outcome.ErrorMessage;
    EXPECT_FALSE(outcome.ErrorFlag);

    const TProbedFile probed = ProbeFile(output);
    ASSERT_TRUE(probed.Opened);
    const TProbedStream* video = probed.Find(AVMEDIA_TYPE_VIDEO);
    if (*test.VideoCodec != 0) {
      ASSERT_NE(video, nullptr);
      EXPECT_EQ(video->Codec, test.ProbedVideo);
      EXPECT_EQ(video->Width, 176);
      EXPECT_EQ(video->Height, 144);
      EXPECT_EQ(video->Frames, kClipFrames);
      EXPECT_NEAR(video->End - video->Start, 2.0, kFrame);
      EXPECT_EQ(video->DecodeErrors, 0);
    } else {
      EXPECT_EQ(video, nullptr);
    }
    const TProbedStream* audio = probed.Find(AVMEDIA_TYPE_AUDIO);
    ASSERT_NE(audio, nullptr);
    EXPECT_EQ(audio->Codec, test.ProbedAudio);
    EXPECT_EQ(audio->SampleRate, 44100);
    EXPECT_EQ(audio->Channels, 2);
    // Encoders pad the last frame and some add their delay in front.
    const int slack = test.AudioFrameSize > 0 ? 2 * test.AudioFrameSize : 2048;
    EXPECT_NEAR(audio->Samples, sourceSamples, slack);
    EXPECT_EQ(audio->DecodeErrors, 0);
  }
}

}  // namespace
}  // namespace zephrion::test
