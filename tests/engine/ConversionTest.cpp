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

// Frame-threaded decoders hand pictures out several packets late; the pictures keep their own times, so
// the constant-rate output neither repeats nor drops one.
TEST(Conversion, CodecThreadsKeepTheTimeline) {
#if defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "codec threads run inside the uninstrumented libraries";
#endif
  TScratchFolder folder;
  const std::string output = folder.Name("threads.avi");
  TPreparedJob job;
  job.SetThreadCount(4);
  Configure(
      job, {{"i", TestMediaPath(TTestClip::Mp4H264Aac)}, {"vcodec", "mpeg4"}, {"acodec", "libmp3lame"}, {"o", output}});
  const TRunOutcome outcome = RunInline(job);
  ASSERT_TRUE(outcome.FinishedOk) << outcome.ErrorMessage;
  EXPECT_EQ(job.RunCounters().DupFrameCount, 0);
  EXPECT_EQ(job.RunCounters().DropFrameCount, 0);
  const TProbedFile probed = ProbeFile(output);
  const TProbedStream* video = probed.Find(AVMEDIA_TYPE_VIDEO);
  ASSERT_NE(video, nullptr);
  EXPECT_EQ(video->Frames, kClipFrames);
}

// Copied packets keep their bytes, in order, from the first key frame on.
TEST(Conversion, StreamCopyKeepsThePackets) {
  struct TCase {
    TTestClip Clip;
    const char* Output;
  };
  const TCase cases[] = {{TTestClip::Mp4H264Aac, "h264.mkv"}, {TTestClip::AviMpeg4Mp3, "mpeg4.mkv"}};
  TScratchFolder folder;
  for (const TCase& test : cases) {
    const std::string source = TestMediaPath(test.Clip);
    const std::string output = folder.Name(test.Output);
    SCOPED_TRACE(test.Output);
    const TRunOutcome outcome = Convert({{"i", source}, {"vcodec", "copy"}, {"acodec", "copy"}, {"o", output}});
    ASSERT_TRUE(outcome.FinishedOk) << outcome.ErrorMessage;
    const TProbedFile in = ProbeFile(source);
    const TProbedFile out = ProbeFile(output);
    ASSERT_TRUE(out.Opened);
    for (const AVMediaType kind : {AVMEDIA_TYPE_VIDEO, AVMEDIA_TYPE_AUDIO}) {
      const TProbedStream* original = in.Find(kind);
      const TProbedStream* copied = out.Find(kind);
      ASSERT_TRUE(original != nullptr && copied != nullptr);
      EXPECT_EQ(copied->Codec, original->Codec);
      EXPECT_TRUE(copied->Packets == original->Packets) << copied->Packets.size() << " of " << original->Packets.size();
      if (kind == AVMEDIA_TYPE_VIDEO) {
        EXPECT_EQ(copied->Frames, original->Frames);
      }
    }
  }
}

// A copy starts at its first key frame: after a start time inside a stream whose only key frame is its
// first picture nothing is copied (the run fails, naming the input and the clip, not calling the file
// unreadable, and leaves no file), unless the frames before the next key frame are asked for.
TEST(Conversion, StreamCopyStartsAtAKeyFrame) {
  TScratchFolder folder;
  for (const bool initialFrames : {false, true}) {
    SCOPED_TRACE(initialFrames ? "copyinkf" : "key frames only");
    const std::string output = folder.Name(initialFrames ? "all.mkv" : "keyed.mkv");
    TPreparedJob job;
    Configure(job, {{"i", TestMediaPath(TTestClip::Mp4H264Aac)},
                    {"ss", "1"},
                    {"an", ""},
                    {"vcodec", "copy"},
                    {"copyinkf", initialFrames ? "1" : "0"},
                    {"o", output}});
    const TRunOutcome outcome = RunInline(job);
    if (!initialFrames) {
      EXPECT_FALSE(outcome.FinishedOk);
      EXPECT_EQ(outcome.ErrorMessage, "Nothing could be converted from " + TestMediaPath(TTestClip::Mp4H264Aac) +
                                          ": none of its audio or video in the clip could be converted");
      EXPECT_EQ(job.RunCounters().VideoSize, 0);
      EXPECT_FALSE(std::filesystem::exists(output));
      continue;
    }
    ASSERT_TRUE(outcome.FinishedOk) << outcome.ErrorMessage;
    const TProbedFile probed = ProbeFile(output);
    const TProbedStream* video = probed.Find(AVMEDIA_TYPE_VIDEO);
    ASSERT_NE(video, nullptr);
    // The start time is measured by the packets' decoding times, which run two frames behind (B-frames).
    EXPECT_EQ(video->Packets.size(), 23u);
    EXPECT_GT(job.RunCounters().VideoSize, 0);
  }
}

// The output's bitstream filters see every copied packet: length-prefixed H.264 becomes start codes.
TEST(Conversion, BitstreamFiltersOfTheOutput) {
  TScratchFolder folder;
  for (const bool filtered : {false, true}) {
    SCOPED_TRACE(filtered ? "h264_mp4toannexb" : "unfiltered");
    const std::string output = folder.Name(filtered ? "annexb.avi" : "plain.avi");
    std::vector<TArg> args = {{"i", TestMediaPath(TTestClip::Mp4H264Aac)}, {"an", ""}, {"vcodec", "copy"}};
    if (filtered) args.push_back({"vbsf", "h264_mp4toannexb"});
    args.push_back({"o", output});
    const TRunOutcome outcome = Convert(args);
    ASSERT_TRUE(outcome.FinishedOk) << outcome.ErrorMessage;
    const TProbedFile probed = ProbeFile(output);
    const TProbedStream* video = probed.Find(AVMEDIA_TYPE_VIDEO);
    ASSERT_TRUE(video != nullptr && video->Packets.size() == 50u);
    for (const std::string& packet : video->Packets)
      EXPECT_EQ(packet.compare(0, 4, std::string("\0\0\0\1", 4)) == 0, filtered);
  }
}

// Encoders with a delay (B-frames, audio priming) carry on from one input into the next.
TEST(Conversion, JoinedInputsFollowEachOther) {
  TScratchFolder folder;
  TClipSpec first = ClipSpec(TTestClip::AviMpeg4Mp3);
  first.FileName = "join_first_1s.avi";
  first.Seconds = 1;
  const std::string shortClip = GenerateClip(first);
  const std::string longClip = TestMediaPath(TTestClip::AviMpeg4Mp3);
  const TProbedFile firstInput = ProbeFile(shortClip);
  const TProbedFile secondInput = ProbeFile(longClip);
  ASSERT_TRUE(firstInput.Find(AVMEDIA_TYPE_AUDIO) && secondInput.Find(AVMEDIA_TYPE_AUDIO));
  const int64_t inputSamples =
      firstInput.Find(AVMEDIA_TYPE_AUDIO)->Samples + secondInput.Find(AVMEDIA_TYPE_AUDIO)->Samples;
  const TContainerCase cases[] = {{"joined.avi", "mpeg4", "libmp3lame", "mpeg4", "mp3", 1152},
                                  {"joined.mp4", "libx264", "aac", "h264", "aac", 1024}};
  for (const TContainerCase& test : cases) {
    SCOPED_TRACE(test.FileName);
    const std::string output = folder.Name(test.FileName);
    TPreparedJob job;
    Configure(job, {{"i", shortClip},
                    {"i", longClip},
                    {"vcodec", test.VideoCodec},
                    {"acodec", test.AudioCodec},
                    {"join", output}});
    ASSERT_TRUE(job.IsJoinMode());
    const TRunOutcome outcome = RunInline(job);
    ASSERT_TRUE(outcome.FinishedOk) << outcome.ErrorMessage;
    const TProbedFile probed = ProbeFile(output);
    const TProbedStream* video = probed.Find(AVMEDIA_TYPE_VIDEO);
    const TProbedStream* audio = probed.Find(AVMEDIA_TYPE_AUDIO);
    ASSERT_TRUE(video != nullptr && audio != nullptr);
    EXPECT_EQ(video->Codec, test.ProbedVideo);
    EXPECT_EQ(video->Frames, 75);
    EXPECT_NEAR(video->End - video->Start, 3.0, 2 * kFrame);
    EXPECT_NEAR(audio->Samples, inputSamples, 2 * test.AudioFrameSize);
    EXPECT_EQ(video->DecodeErrors + audio->DecodeErrors, 0);
  }
}

}  // namespace
}  // namespace zephrion::test
