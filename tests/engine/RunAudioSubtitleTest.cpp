// Whole runs through the audio hook, the drift correction and subtitle re-encoding.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <utility>

#include "media/UnicodeIO.h"
#include "tests/engine/MediaProbe.h"
#include "tests/engine/RunTestSupport.h"
#include "tests/support/TestMedia.h"

namespace zephrion::test {
namespace {

TEST(RunAudioSubtitle, AudioHookGetsTheDecodersOwnFormatAndItsChangesReachTheOutput) {
  TScratchFolder folder;
  const std::string output = folder.Name("hooked.raw");
  TPreparedJob job;
  Configure(job, {{"i", TestMediaPath(TTestClip::Mp4H264Aac)},
                  {"vn", ""},
                  {"f", "s16le"},
                  {"acodec", "pcm_s16le"},
                  {"o", output}});
  int calls = 0;
  bool consistent = true;
  job.SetAudioHookHandler(
      [&](TCustomFFmpeg*, uint8_t* const* planes, int64_t, int size, int rate, int channels, AVSampleFormat format) {
        ++calls;
        // The AAC decoder gives planar floats: one plane per channel.
        consistent = consistent && format == AV_SAMPLE_FMT_FLTP && rate == 44100 && channels == 2 && size % 8 == 0;
        for (int channel = 0; channel < channels; ++channel) std::memset(planes[channel], 0, size / channels);
      });
  const TRunOutcome outcome = RunInline(job);
  ASSERT_TRUE(outcome.FinishedOk) << outcome.ErrorMessage;
  EXPECT_GT(calls, 50);
  EXPECT_TRUE(consistent);
  const std::string bytes = ReadBytes(output);
  ASSERT_GT(bytes.size(), 100000u);
  EXPECT_EQ(bytes.find_first_not_of('\0'), std::string::npos);
}

TEST(RunAudioSubtitle, AudioHookRefusesStreamCopy) {
  TScratchFolder folder;
  TPreparedJob job;
  Configure(
      job,
      {{"i", TestMediaPath(TTestClip::Mp4H264Aac)}, {"vn", ""}, {"acodec", "copy"}, {"o", folder.Name("copy.m4a")}});
  job.SetAudioHookHandler([](TCustomFFmpeg*, uint8_t* const*, int64_t, int, int, int, AVSampleFormat) {});
  const TRunOutcome outcome = RunInline(job);
  EXPECT_TRUE(outcome.ErrorFlag);
  EXPECT_NE(outcome.ErrorMessage.find("-acodec copy and AudioHook are incompatible (frames are not decoded)"),
            std::string::npos)
      << outcome.ErrorMessage;
}

TEST(RunAudioSubtitle, DriftCorrection) {
  struct TCase {
    const char* Name;
    const char* Source;
    const char* Method;
    const char* Logged;     // a drift line the run must log, "" for none
    const char* Forbidden;  // a drift line it must not log, "" for none
    double Seconds;         // length of the output
    double Tolerance;
    const char* Output = "drift.wav";  // WAV stores the sound without times, Matroska with them
  };
  // A second of tone beside a picture: starting 0.5 s after it, or with timestamps running 2 % fast.
  const char* late =
      "testsrc2=size=32x24:rate=25:duration=1.5[out0];"
      "sine=frequency=440:sample_rate=44100:duration=1,asetpts=PTS+0.5/TB[out1]";
  const char* fast = "sine=frequency=440:sample_rate=44100:duration=2,asetpts=PTS*1.02";
  const char* plain = "sine=frequency=440:sample_rate=44100:duration=1";
  const TCase cases[] = {
      {"silence before a late start", late, "1", "adding 22050 audio samples of silence", "discarding", 1.5, 0.01},
      {"no correction follows the clock", late, "0", "", "adding", 1.0, 0.01, "drift.mka"},
      {"a start the output cannot time is silence", late, "0", "adding 22050 audio samples of silence", "discarding",
       1.5, 0.01},
      {"no drift", plain, "1", "", "adding", 1.0, 0.01},
      {"no drift, nothing dropped", plain, "1", "", "discarding", 1.0, 0.01},
      // The start is padded while the drift is still small (about 60 samples); later drifts below the
      // threshold are left alone with method 1 and stretched by at most 100 samples a second with 100.
      {"small drift left alone", fast, "1", "adding", "compensating", 2.0014, 0.001},
      {"resampler compensation", fast, "100", "compensating audio timestamp drift:", "discarding", 2.0059, 0.001},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TScratchFolder folder;
    const std::string output = folder.Name(c.Output);
    TLogCapture::Clear();
    const TRunOutcome outcome = Convert({{"f", "lavfi"},
                                         {"i", c.Source},
                                         {"vn", ""},
                                         {"async", c.Method},
                                         {"v", "3"},
                                         {"acodec", "pcm_s16le"},
                                         {"o", output}});
    ASSERT_TRUE(outcome.FinishedOk) << outcome.ErrorMessage;
    if (*c.Logged != 0) {
      EXPECT_TRUE(TLogCapture::Contains(c.Logged));
    }
    EXPECT_FALSE(TLogCapture::Contains(c.Forbidden));
    const TProbedStream audio = ProbeStream(output, AVMEDIA_TYPE_AUDIO);
    EXPECT_NEAR(static_cast<double>(audio.Samples) / 44100, c.Seconds, c.Tolerance);
  }
}

// Codec name and packet count of the first subtitle stream of a file.
std::pair<std::string, int> SubtitlePackets(const std::string& fileName) {
  AVFormatContext* opened = nullptr;
  if (OpenInputFormat(&opened, fileName, nullptr, nullptr) < 0) return {};
  const TFormatInputPtr context(opened);
  const int stream = av::av_find_best_stream(opened, AVMEDIA_TYPE_SUBTITLE, -1, -1, nullptr, 0);
  if (stream < 0) return {};
  int packets = 0;
  TPacketPtr packet(av::av_packet_alloc());
  while (av::av_read_frame(opened, packet.get()) >= 0) {
    if (packet->stream_index == stream) ++packets;
    av::av_packet_unref(packet.get());
  }
  return {av::avcodec_get_name(opened->streams[stream]->codecpar->codec_id), packets};
}

TEST(RunAudioSubtitle, TextSubtitlesAreReencoded) {
  TScratchFolder folder;
  const std::string output = folder.Name("subtitles.mkv");
  const TRunOutcome outcome = Convert(
      {{"i", TestMediaPath(TTestClip::MkvSubtitles)}, {"vn", ""}, {"an", ""}, {"scodec", "ass"}, {"o", output}});
  ASSERT_TRUE(outcome.FinishedOk) << outcome.ErrorMessage;
  EXPECT_EQ(SubtitlePackets(output), std::make_pair(std::string("ass"), kClipSubtitleEvents));
}

}  // namespace
}  // namespace zephrion::test
