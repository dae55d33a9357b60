// The audio and video paths: volume in each sample format, channel and rate conversion, whole encoder
// frames with the last one short or padded, crop and scale.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "engine/Transcoder.h"
#include "tests/engine/MediaProbe.h"
#include "tests/engine/RunTestSupport.h"
#include "tests/support/TestMedia.h"

namespace zephrion::test {
namespace {

// A frame of Format holding Values in every channel.
template <typename T>
TFramePtr SampleFrame(AVSampleFormat format, const std::vector<T>& values, int channels = 2) {
  TFramePtr frame(av::av_frame_alloc());
  frame->format = format;
  frame->nb_samples = static_cast<int>(values.size());
  frame->sample_rate = 44100;
  av::av_channel_layout_default(&frame->ch_layout, channels);
  EXPECT_GE(av::av_frame_get_buffer(frame.get(), 0), 0);
  const bool planar = av::av_sample_fmt_is_planar(format);
  for (int c = 0; c < channels; ++c)
    for (size_t i = 0; i < values.size(); ++i) {
      T* plane = reinterpret_cast<T*>(frame->extended_data[planar ? c : 0]);
      plane[planar ? i : i * channels + c] = values[i];
    }
  return frame;
}

template <typename T>
std::vector<T> ChannelSamples(const AVFrame* frame, int channel) {
  const bool planar = av::av_sample_fmt_is_planar(static_cast<AVSampleFormat>(frame->format));
  const int channels = frame->ch_layout.nb_channels;
  const T* plane = reinterpret_cast<const T*>(frame->extended_data[planar ? channel : 0]);
  std::vector<T> values;
  for (int i = 0; i < frame->nb_samples; ++i) values.push_back(plane[planar ? i : i * channels + channel]);
  return values;
}

TEST(MediaPath, VolumeWorksOnTheRealSampleFormat) {
  struct TIntegerCase {
    AVSampleFormat Format;
    int Volume;
    std::vector<int16_t> In;
    std::vector<int16_t> Out;
  };
  const TIntegerCase cases[] = {
      {AV_SAMPLE_FMT_S16, 512, {1000, -1000, 20000, -20000}, {2000, -2000, 32767, -32768}},
      {AV_SAMPLE_FMT_S16P, 512, {1000, -1000, 20000, -20000}, {2000, -2000, 32767, -32768}},
      {AV_SAMPLE_FMT_S16, 128, {1000, -1001, 3}, {500, -500, 2}},
      {AV_SAMPLE_FMT_S16, 0, {1000, -1000, 32767}, {0, 0, 0}},
      {AV_SAMPLE_FMT_S16, 256, {1234, -4321}, {1234, -4321}},
  };
  for (const TIntegerCase& test : cases) {
    SCOPED_TRACE(std::string(av::av_get_sample_fmt_name(test.Format)) + " x" + std::to_string(test.Volume));
    TFramePtr frame = SampleFrame<int16_t>(test.Format, test.In);
    ApplyVolume(frame.get(), test.Volume);
    EXPECT_EQ(ChannelSamples<int16_t>(frame.get(), 0), test.Out);
    EXPECT_EQ(ChannelSamples<int16_t>(frame.get(), 1), test.Out);
  }
  // Floats keep their scale (1.0 = full) and saturate there, planar or not.
  for (const AVSampleFormat format : {AV_SAMPLE_FMT_FLT, AV_SAMPLE_FMT_FLTP}) {
    SCOPED_TRACE(av::av_get_sample_fmt_name(format));
    TFramePtr frame = SampleFrame<float>(format, {0.25f, -0.25f, 0.75f, -0.75f});
    ApplyVolume(frame.get(), 512);
    EXPECT_EQ(ChannelSamples<float>(frame.get(), 1), (std::vector<float>{0.5f, -0.5f, 1.0f, -1.0f}));
  }
  TFramePtr bytes = SampleFrame<uint8_t>(AV_SAMPLE_FMT_U8, {128, 138, 118, 250});
  ApplyVolume(bytes.get(), 512);
  EXPECT_EQ(ChannelSamples<uint8_t>(bytes.get(), 0), (std::vector<uint8_t>{128, 148, 108, 255}));
}

// What a damaged stream decodes to: not-a-number becomes silence, anything beyond full scale full scale;
// integer samples are left alone.
TEST(MediaPath, FloatSamplesOutOfRangeAreLimited) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  for (const AVSampleFormat format : {AV_SAMPLE_FMT_FLT, AV_SAMPLE_FMT_FLTP}) {
    SCOPED_TRACE(av::av_get_sample_fmt_name(format));
    TFramePtr frame = SampleFrame<float>(format, {0.5f, nan, inf, -inf, 3.0f, -1.0f});
    LimitFloatSamples(frame.get());
    for (int channel = 0; channel < 2; ++channel)
      EXPECT_EQ(ChannelSamples<float>(frame.get(), channel), (std::vector<float>{0.5f, 0, 1, -1, 1, -1}));
  }
  TFramePtr doubles = SampleFrame<double>(AV_SAMPLE_FMT_DBLP, {std::nan(""), -2.5, 0.25});
  LimitFloatSamples(doubles.get());
  EXPECT_EQ(ChannelSamples<double>(doubles.get(), 1), (std::vector<double>{0, -1, 0.25}));
  TFramePtr integers = SampleFrame<int16_t>(AV_SAMPLE_FMT_S16, {32767, -32768});
  LimitFloatSamples(integers.get());
  EXPECT_EQ(ChannelSamples<int16_t>(integers.get(), 0), (std::vector<int16_t>{32767, -32768}));
}

TEST(MediaPath, StereoAt44100ToMonoAt22050) {
  TScratchFolder folder;
  const std::string source = TestMediaPath(TTestClip::Mp4H264Aac);
  const std::string output = folder.Name("mono.mp3");
  const TRunOutcome outcome = Convert({{"i", source}, {"vn", ""}, {"ar", "22050"}, {"ac", "1"}, {"o", output}});
  ASSERT_TRUE(outcome.FinishedOk) << outcome.ErrorMessage;
  const TProbedFile audioFile = ProbeFile(output);
  const TProbedStream* audio = audioFile.Find(AVMEDIA_TYPE_AUDIO);
  const TProbedFile originalFile = ProbeFile(source);
  const TProbedStream* original = originalFile.Find(AVMEDIA_TYPE_AUDIO);
  ASSERT_TRUE(audio != nullptr && original != nullptr);
  EXPECT_EQ(audio->SampleRate, 22050);
  EXPECT_EQ(audio->Channels, 1);
  EXPECT_NEAR(audio->Samples, original->Samples / 2, 576);
  EXPECT_EQ(audio->DecodeErrors, 0);
}

// 4410 samples: the FIFO hands whole frames to the encoder; the rest ends as a short last frame when the
// encoder takes one, else as a frame padded with silence; sample-per-frame codecs take every sample.
TEST(MediaPath, WholeEncoderFramesAndTheLastFrame) {
  TScratchFolder folder;
  struct TCase {
    const char* FileName;
    const char* Codec;
    int64_t Samples;
  };
  const TCase cases[] = {
      {"padded.mp2", "mp2", 4 * 1152},    // mp2 takes no short frame: 4410 samples become four whole frames
      {"short.mp3", "libmp3lame", 4410},  // LAME ends on a short frame; the file's gapless tag trims its delay
      {"pcm.wav", "pcm_s16le", 4410},
  };
  for (const TCase& test : cases) {
    SCOPED_TRACE(test.FileName);
    const std::string output = folder.Name(test.FileName);
    TPreparedJob job;
    ASSERT_TRUE(OpenLavfi(job, "sine=frequency=1000:sample_rate=44100:duration=0.1"));
    Configure(job, {{"acodec", test.Codec}, {"o", output}});
    const TRunOutcome outcome = RunInline(job);
    ASSERT_TRUE(outcome.FinishedOk) << outcome.ErrorMessage;
    const TProbedFile audioFile = ProbeFile(output);
    const TProbedStream* audio = audioFile.Find(AVMEDIA_TYPE_AUDIO);
    ASSERT_NE(audio, nullptr);
    EXPECT_EQ(audio->Samples, test.Samples);
  }
}

TEST(MediaPath, CropAndScale) {
  TScratchFolder folder;
  struct TCase {
    const char* Name;
    std::vector<TArg> Options;
    int Width;
    int Height;
  };
  const TCase cases[] = {
      {"crop only", {{"croptop", "16"}, {"cropbottom", "16"}, {"cropleft", "32"}}, 288, 208},
      {"crop and scale", {{"croptop", "40"}, {"cropright", "64"}, {"s", "128x96"}}, 128, 96},
      {"scale only", {{"s", "640x480"}}, 640, 480},
      {"pixel format only", {{"pix_fmt", "yuv422p"}, {"vcodec", "mpeg2video"}}, 320, 240},
  };
  for (const TCase& test : cases) {
    SCOPED_TRACE(test.Name);
    const std::string output = folder.Name("picture.mkv");
    std::vector<TArg> args = {{"i", TestMediaPath(TTestClip::Mp4H264Aac)}, {"an", ""}, {"vcodec", "mpeg4"}};
    args.insert(args.end(), test.Options.begin(), test.Options.end());
    args.push_back({"o", output});
    const TRunOutcome outcome = Convert(args);
    ASSERT_TRUE(outcome.FinishedOk) << outcome.ErrorMessage;
    const TProbedFile videoFile = ProbeFile(output);
    const TProbedStream* video = videoFile.Find(AVMEDIA_TYPE_VIDEO);
    ASSERT_NE(video, nullptr);
    EXPECT_EQ(video->Width, test.Width);
    EXPECT_EQ(video->Height, test.Height);
    EXPECT_EQ(video->Frames, 50);
    EXPECT_EQ(video->DecodeErrors, 0);
  }
}

// An output at twice the input's rate: the constant rate repeats pictures, method 0 gives each picture one
// frame at its own time.
TEST(MediaPath, FrameRateSynchronisation) {
  TScratchFolder folder;
  struct TCase {
    const char* Method;
    int Frames;
    int Duplicates;
  };
  // The second picture is only 1.0 frame ahead: repeats start above 1.1 frames.
  for (const TCase test : {TCase{"1", 38, 18}, TCase{"0", 20, 0}}) {
    SCOPED_TRACE(test.Method);
    const std::string output = folder.Name("double.avi");
    TPreparedJob job;
    ASSERT_TRUE(OpenLavfi(job, "testsrc2=size=160x120:rate=10:duration=2"));
    Configure(job, {{"vcodec", "mpeg4"}, {"r", "20"}, {"vsync", test.Method}, {"o", output}});
    const TRunOutcome outcome = RunInline(job);
    ASSERT_TRUE(outcome.FinishedOk) << outcome.ErrorMessage;
    EXPECT_EQ(job.RunCounters().DupFrameCount, test.Duplicates);
    EXPECT_EQ(job.RunCounters().DropFrameCount, 0);
    const TProbedFile probed = ProbeFile(output);
    const TProbedStream* video = probed.Find(AVMEDIA_TYPE_VIDEO);
    ASSERT_NE(video, nullptr);
    EXPECT_EQ(video->Frames, test.Frames);
    EXPECT_NEAR(video->End, 2.0, 0.1);
  }
}

}  // namespace
}  // namespace zephrion::test
