// The generated clips, opened again with the libraries: containers, stream kinds, codecs, sizes, durations,
// frame and sample counts, subtitles and programs; the cache and its safety against failures and parallel runs.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <iostream>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "media/Av.h"
#include "media/FFLoad.h"
#include "media/LibraryHolders.h"
#include "media/UnicodeIO.h"
#include "tests/support/TestMedia.h"

namespace zephrion::test {
namespace {

namespace fs = std::filesystem;

// A folder of its own below the cache, new for this process and removed afterwards.
class TCacheFolder {
 public:
  // The process number keeps parallel runs of this program out of each other's folders. Whatever
  // an earlier process with the same number left behind is deleted first, so that the clips are
  // really generated and not found.
  explicit TCacheFolder(const std::string& name) : Name(name + "-" + std::to_string(::getpid())) {
    fs::remove_all(Path());
  }
  ~TCacheFolder() { fs::remove_all(Path()); }
  std::string Name;  // relative to the cache, as a file name prefix
  fs::path Path() const { return fs::path(TestMediaDir()) / Name; }
  std::set<std::string> Files() const {
    std::set<std::string> files;
    // A missing folder gives an empty set, because directory_iterator would throw on it. That
    // happens when a generation fails before its folder is made, as with an unknown muxer.
    if (fs::exists(Path()))
      for (const auto& entry : fs::directory_iterator(Path())) files.insert(entry.path().filename().string());
    return files;
  }
};

// The clip opened and probed; null (with a failure recorded) when it does not open.
TFormatInputPtr OpenClip(const std::string& path) {
  AVFormatContext* context = nullptr;
  const int opened = OpenInputFormat(&context, path, nullptr, nullptr);
  EXPECT_GE(opened, 0) << "cannot open " << path;
  TFormatInputPtr clip(context);
  if (clip) {
    // Probing may open decoders, so it runs under the same lock that OpenDecoder() takes around
    // avcodec_open2.
    std::lock_guard lock(CodecLock());
    // Some containers, MPEG-TS among them, state little in their headers; reading some packets
    // here fills in the sizes, rates and durations the tests compare.
    EXPECT_GE(av::avformat_find_stream_info(clip.get(), nullptr), 0) << path;
  }
  return clip;
}

// The count tells a missing stream from several, since both give null. The stream belongs to the
// clip, so the result must not be used after the clip is closed.
const AVStream* OnlyStream(const AVFormatContext* clip, AVMediaType type, int* count) {
  const AVStream* found = nullptr;
  *count = 0;
  for (unsigned index = 0; index < clip->nb_streams; ++index) {
    if (clip->streams[index]->codecpar->codec_type != type) continue;
    ++*count;
    found = clip->streams[index];
  }
  return *count == 1 ? found : nullptr;
}

TCodecContextPtr OpenDecoder(const AVStream* stream) {
  const AVCodec* codec = av::avcodec_find_decoder(stream->codecpar->codec_id);
  // The EXPECT forms record a failure and carry on. The ASSERT forms return without a value, which
  // a function with a result cannot do, hence the separate return below.
  EXPECT_NE(codec, nullptr);
  if (!codec) return nullptr;
  TCodecContextPtr decoder(av::avcodec_alloc_context3(codec));
  EXPECT_GE(av::avcodec_parameters_to_context(decoder.get(), stream->codecpar), 0);
  // Tells the decoder the unit of the packets' timestamps, which come straight from the stream and
  // are not rescaled.
  decoder->pkt_timebase = stream->time_base;
  std::lock_guard lock(CodecLock());
  EXPECT_EQ(av::avcodec_open2(decoder.get(), codec, nullptr), 0);
  return decoder;
}

struct TDecoded {
  int64_t Frames = 0;
  int64_t Samples = 0;
};

// Decodes the whole stream, to the decoder's end.
TDecoded DecodeStream(AVFormatContext* clip, const AVStream* stream) {
  // The clip is read to its end, so a caller that wants its packets again has to open the file
  // once more.
  TDecoded decoded;
  TCodecContextPtr decoder = OpenDecoder(stream);
  if (!decoder) return decoded;
  TPacketPtr packet(av::av_packet_alloc());
  TFramePtr frame(av::av_frame_alloc());
  auto receive = [&] {
    // Any result but 0 ends the loop: the decoder wants more input, has reached its end or has
    // failed. Emptying it after each packet leaves it ready to accept the next one.
    while (av::avcodec_receive_frame(decoder.get(), frame.get()) == 0) {
      ++decoded.Frames;
      // nb_samples counts per channel, so 2 s of 44100 Hz stereo add up to 88200 and not to twice
      // that. For pictures it is 0.
      decoded.Samples += frame->nb_samples;
      av::av_frame_unref(frame.get());
    }
  };
  while (av::av_read_frame(clip, packet.get()) == 0) {
    if (packet->stream_index == stream->index) {
      EXPECT_GE(av::avcodec_send_packet(decoder.get(), packet.get()), 0);
      receive();
    }
    av::av_packet_unref(packet.get());
  }
  // A null packet announces the end of the stream, upon which the decoder gives out the pictures
  // it held back for reordering. Without it the exact frame counts would fall short.
  EXPECT_GE(av::avcodec_send_packet(decoder.get(), nullptr), 0);
  receive();
  return decoded;
}

struct TExpectedClip {
  TTestClip Clip;
  const char* Demuxer;  // a part of the demuxer's name; null for pictures
  const char* Brand;    // the QuickTime-family major brand; null: none checked
  AVCodecID Video;      // AV_CODEC_ID_NONE: no such stream
  AVCodecID Audio;
  AVCodecID Subtitle;
  double FrameSeconds = 1.0 / 25;  // the container's duration is 2 s within this (its longest frame)
};

// One row for each entry of kAllTestClips. Rows that leave out the last field allow 0.04 s, one
// picture at 25 fps; the ASF row allows 2048 / 44100, about 0.046 s.
const TExpectedClip kExpectedClips[] = {
    {TTestClip::AviMpeg4Mp3, "avi", nullptr, AV_CODEC_ID_MPEG4, AV_CODEC_ID_MP3, AV_CODEC_ID_NONE},
    {TTestClip::Mp4H264Aac, "mp4", "isom", AV_CODEC_ID_H264, AV_CODEC_ID_AAC, AV_CODEC_ID_NONE},
    {TTestClip::TsMpeg2Mp2, "mpegts", nullptr, AV_CODEC_ID_MPEG2VIDEO, AV_CODEC_ID_MP2, AV_CODEC_ID_NONE},
    {TTestClip::AsfWmv2Wma, "asf", nullptr, AV_CODEC_ID_WMV2, AV_CODEC_ID_WMAV2, AV_CODEC_ID_NONE,
     2048 / 44100.0},  // the audio's priming comes before the pictures' zero
    {TTestClip::MovH264Aac, "mov", "qt  ", AV_CODEC_ID_H264, AV_CODEC_ID_AAC, AV_CODEC_ID_NONE},
    {TTestClip::MkvH264Vorbis, "matroska", nullptr, AV_CODEC_ID_H264, AV_CODEC_ID_VORBIS, AV_CODEC_ID_NONE},
    {TTestClip::AudioMp3, "mp3", nullptr, AV_CODEC_ID_NONE, AV_CODEC_ID_MP3, AV_CODEC_ID_NONE},
    {TTestClip::AudioWav, "wav", nullptr, AV_CODEC_ID_NONE, AV_CODEC_ID_PCM_S16LE, AV_CODEC_ID_NONE},
    {TTestClip::StillPng, nullptr, nullptr, AV_CODEC_ID_PNG, AV_CODEC_ID_NONE, AV_CODEC_ID_NONE},
    {TTestClip::StillJpeg, nullptr, nullptr, AV_CODEC_ID_MJPEG, AV_CODEC_ID_NONE, AV_CODEC_ID_NONE},
    {TTestClip::MkvSubtitles, "matroska", nullptr, AV_CODEC_ID_H264, AV_CODEC_ID_AAC, AV_CODEC_ID_ASS},
};

TEST(TestMediaTest, EveryClipHasItsContainerStreamsSizesAndDuration) {
  // A clip added to one list and not to the other stops the test here instead of going unchecked.
  ASSERT_EQ(std::size(kExpectedClips), std::size(kAllTestClips));
  for (const TExpectedClip& expected : kExpectedClips) {
    const std::string path = TestMediaPath(expected.Clip);
    SCOPED_TRACE(path);
    TFormatInputPtr clip = OpenClip(path);
    ASSERT_TRUE(clip);
    if (expected.Demuxer) {
      // A demuxer's name can be a list such as "mov,mp4,m4a,3gp,3g2,mj2", so a part of it is
      // looked for. MP4 and MOV share that demuxer, and the brand below tells them apart.
      EXPECT_NE(std::string(clip->iformat->name).find(expected.Demuxer), std::string::npos);
    }
    if (expected.Brand) {
      const AVDictionaryEntry* brand = av::av_dict_get(clip->metadata, "major_brand", nullptr, 0);
      ASSERT_NE(brand, nullptr);
      EXPECT_STREQ(brand->value, expected.Brand);
    }

    int count = 0;
    const AVStream* video = OnlyStream(clip.get(), AVMEDIA_TYPE_VIDEO, &count);
    // Checked apart from the stream, because a null stream skips the block below and would
    // otherwise let a missing or doubled stream pass.
    EXPECT_EQ(count, expected.Video == AV_CODEC_ID_NONE ? 0 : 1);
    if (video) {
      EXPECT_EQ(video->codecpar->codec_id, expected.Video);
      EXPECT_EQ(video->codecpar->width, 320);
      EXPECT_EQ(video->codecpar->height, 240);
    }
    const AVStream* audio = OnlyStream(clip.get(), AVMEDIA_TYPE_AUDIO, &count);
    EXPECT_EQ(count, expected.Audio == AV_CODEC_ID_NONE ? 0 : 1);
    if (audio) {
      EXPECT_EQ(audio->codecpar->codec_id, expected.Audio);
      EXPECT_EQ(audio->codecpar->sample_rate, 44100);
      EXPECT_EQ(audio->codecpar->ch_layout.nb_channels, 2);
    }
    const AVStream* subtitle = OnlyStream(clip.get(), AVMEDIA_TYPE_SUBTITLE, &count);
    EXPECT_EQ(count, expected.Subtitle == AV_CODEC_ID_NONE ? 0 : 1);
    if (subtitle) {
      EXPECT_EQ(subtitle->codecpar->codec_id, expected.Subtitle);
    }

    // The two still pictures hold one frame and have no length of 2 s to compare.
    if (expected.Video != AV_CODEC_ID_PNG && expected.Video != AV_CODEC_ID_MJPEG) {
      ASSERT_NE(clip->duration, AV_NOPTS_VALUE);
      // The container's duration is in units of AV_TIME_BASE, a millionth of a second: 2000000
      // becomes 2.0.
      EXPECT_NEAR(clip->duration / double(AV_TIME_BASE), 2.0, expected.FrameSeconds);
    }
  }
}

TEST(TestMediaTest, DecodedFrameAndSampleCountsAreExact) {
  struct TCase {
    TTestClip Clip;
    AVMediaType Kind;
    int64_t Frames;   // -1: not checked
    int64_t Samples;  // -1: not checked
  };
  // The 50 pictures are 2 s at 25 fps. The lossy audio clips are not listed, since encoder priming
  // and padding may add samples to theirs.
  const TCase cases[] = {
      {TTestClip::AviMpeg4Mp3, AVMEDIA_TYPE_VIDEO, 50, -1},
      {TTestClip::Mp4H264Aac, AVMEDIA_TYPE_VIDEO, 50, -1},  // B-frames held back by the encoder are flushed
      {TTestClip::TsMpeg2Mp2, AVMEDIA_TYPE_VIDEO, 50, -1},
      {TTestClip::AsfWmv2Wma, AVMEDIA_TYPE_VIDEO, 50, -1},
      {TTestClip::StillPng, AVMEDIA_TYPE_VIDEO, 1, -1},
      {TTestClip::StillJpeg, AVMEDIA_TYPE_VIDEO, 1, -1},
      {TTestClip::AudioWav, AVMEDIA_TYPE_AUDIO, -1, 88200},  // 2 s x 44100 Hz
  };
  for (const TCase& test : cases) {
    const std::string path = TestMediaPath(test.Clip);
    SCOPED_TRACE(path);
    TFormatInputPtr clip = OpenClip(path);
    ASSERT_TRUE(clip);
    int count = 0;
    const AVStream* stream = OnlyStream(clip.get(), test.Kind, &count);
    // Stops before DecodeStream(), which uses the stream without a check for null.
    ASSERT_NE(stream, nullptr);
    const TDecoded decoded = DecodeStream(clip.get(), stream);
    if (test.Frames >= 0) {
      EXPECT_EQ(decoded.Frames, test.Frames);
    }
    if (test.Samples >= 0) {
      EXPECT_EQ(decoded.Samples, test.Samples);
    }
  }
}

TEST(TestMediaTest, SubtitleStreamCarriesTheTimedEvents) {
  TFormatInputPtr clip = OpenClip(TestMediaPath(TTestClip::MkvSubtitles));
  ASSERT_TRUE(clip);
  int count = 0;
  const AVStream* stream = OnlyStream(clip.get(), AVMEDIA_TYPE_SUBTITLE, &count);
  ASSERT_NE(stream, nullptr);
  TCodecContextPtr decoder = OpenDecoder(stream);
  ASSERT_TRUE(decoder);

  // The events run on the pictures' clock, which the muxer may have moved along with the audio's priming.
  const AVStream* video = OnlyStream(clip.get(), AVMEDIA_TYPE_VIDEO, &count);
  ASSERT_NE(video, nullptr);
  ASSERT_NE(video->start_time, AV_NOPTS_VALUE);
  // Taken off each event's time below. If the pictures start at 21 ms, an event stamped 188 ms
  // counts as 167 ms, the first start that ClipSubtitleEvents(2.0) gives.
  const int64_t videoStartMs = av::av_rescale_q(video->start_time, video->time_base, AVRational{1, 1000});
  // The expected times come from the function that describes the clip's events and from the clip's
  // own length, so a change of either carries over to this test.
  const std::vector<TClipSubtitleEvent> expected = ClipSubtitleEvents(ClipSpec(TTestClip::MkvSubtitles).Seconds);
  std::vector<TClipSubtitleEvent> seen;
  TPacketPtr packet(av::av_packet_alloc());
  while (av::av_read_frame(clip.get(), packet.get()) == 0) {
    if (packet->stream_index == stream->index) {
      AVSubtitle subtitle{};
      int got = 0;
      // Subtitles go through this older call, which takes a packet and gives its result at once;
      // the send and receive pair used for pictures and audio does not handle them.
      ASSERT_GE(av::avcodec_decode_subtitle2(decoder.get(), &subtitle, &got, packet.get()), 0);
      if (got) {
        const int64_t startMs = av::av_rescale_q(packet->pts, stream->time_base, AVRational{1, 1000}) - videoStartMs;
        const int64_t lengthMs = av::av_rescale_q(packet->duration, stream->time_base, AVRational{1, 1000});
        // An event without exactly one rectangle of ASS text is kept as an empty string, so it
        // fails the text comparison instead of being dropped unseen.
        std::string text = subtitle.num_rects == 1 && subtitle.rects[0]->ass ? subtitle.rects[0]->ass : "";
        seen.push_back({startMs, startMs + lengthMs, text});
        // The library allocates the rectangles, so they are freed once the text has been copied
        // into a string.
        av::avsubtitle_free(&subtitle);
      }
    }
    av::av_packet_unref(packet.get());
  }
  // Must hold before the loop, which uses one index for both lists.
  ASSERT_EQ(seen.size(), expected.size());
  for (size_t index = 0; index < expected.size(); ++index) {
    SCOPED_TRACE(expected[index].Text);
    EXPECT_EQ(seen[index].StartMs, expected[index].StartMs);
    EXPECT_EQ(seen[index].EndMs, expected[index].EndMs);
    // The decoder hands out the event's fields with the text last.
    EXPECT_TRUE(seen[index].Text.ends_with("," + expected[index].Text)) << seen[index].Text;
  }
}

TEST(TestMediaTest, OwnClipHasItsPatternSizeRatesAndLength) {
  TClipSpec spec;
  // The name is the cache key, so a change to the settings below needs a new name or an emptied
  // cache; otherwise the old file is opened.
  spec.FileName = "own_red_640x360_ntsc_mono48k_3s.mkv";
  spec.VideoCodec = "mpeg4";
  spec.AudioCodec = "pcm_s16le";
  spec.VideoPattern = "color=c=red";
  spec.Width = 640;
  spec.Height = 360;
  spec.FrameRateNum = 30000;
  spec.FrameRateDen = 1001;
  spec.Seconds = 3.0;
  spec.SampleRate = 48000;
  spec.Channels = 1;
  const std::string path = GenerateClip(spec);
  TFormatInputPtr clip = OpenClip(path);
  ASSERT_TRUE(clip);
  int count = 0;
  const AVStream* video = OnlyStream(clip.get(), AVMEDIA_TYPE_VIDEO, &count);
  const AVStream* audio = OnlyStream(clip.get(), AVMEDIA_TYPE_AUDIO, &count);
  ASSERT_TRUE(video && audio);
  EXPECT_EQ(video->codecpar->width, 640);
  EXPECT_EQ(video->codecpar->height, 360);
  // Compared with a tolerance because the rate read back is the container's estimate and need not
  // be the exact fraction 30000/1001.
  EXPECT_NEAR(av_q2d(video->avg_frame_rate), 30000 / 1001.0, 0.001);
  EXPECT_EQ(audio->codecpar->sample_rate, 48000);
  EXPECT_EQ(audio->codecpar->ch_layout.nb_channels, 1);
  // 3 s at 30000/1001 fps are 89.91 pictures, hence 90. This call uses up the clip's packets,
  // which is why the file is opened a second time below.
  EXPECT_EQ(DecodeStream(clip.get(), video).Frames, 90);  // 3 s x 29.97 fps, rounded

  // The first picture is the pattern's: red is Y 81 in limited-range BT.601.
  TFormatInputPtr again = OpenClip(path);
  ASSERT_TRUE(again);
  // The stream's index comes from the first opening; it is the same file, so it names the same
  // stream here.
  TCodecContextPtr decoder = OpenDecoder(again->streams[video->index]);
  ASSERT_TRUE(decoder);
  TPacketPtr packet(av::av_packet_alloc());
  TFramePtr frame(av::av_frame_alloc());
  bool decoded = false;
  // One packet need not give a picture at once, so packets are fed until the first one comes out
  // or the file ends.
  while (!decoded && av::av_read_frame(again.get(), packet.get()) == 0) {
    if (packet->stream_index == video->index && av::avcodec_send_packet(decoder.get(), packet.get()) == 0)
      decoded = av::avcodec_receive_frame(decoder.get(), frame.get()) == 0;
    av::av_packet_unref(packet.get());
  }
  ASSERT_TRUE(decoded);
  // Row 180 and column 320 are the middle of the 640x360 picture. Rows lie linesize bytes apart,
  // which may be more than the width, so the offset must not be computed from 640. The 3 levels
  // leave room for lossy coding.
  EXPECT_NEAR(frame->data[0][180 * frame->linesize[0] + 320], 81, 3);
}

// The parts of a changing clip, in decoding order: each run of pictures of one size, or of audio frames of one
// rate and channel count, with its length in seconds.
struct TRun {
  int A = 0;  // width, or sample rate
  int B = 0;  // height, or channels
  double Seconds = 0;
  // Seconds is left out on purpose: two runs are equal when their settings are, which lets
  // DecodedRuns() join neighbours of different length.
  bool operator==(const TRun& other) const { return A == other.A && B == other.B; }
};

std::vector<TRun> DecodedRuns(const std::string& path, AVMediaType type) {
  std::vector<TRun> runs;
  TFormatInputPtr clip = OpenClip(path);
  if (!clip) return runs;
  int count = 0;
  const AVStream* stream = OnlyStream(clip.get(), type, &count);
  EXPECT_NE(stream, nullptr);
  if (!stream) return runs;
  TCodecContextPtr decoder = OpenDecoder(stream);
  TPacketPtr packet(av::av_packet_alloc());
  TFramePtr frame(av::av_frame_alloc());
  const auto receive = [&] {
    while (av::avcodec_receive_frame(decoder.get(), frame.get()) == 0) {
      const bool video = type == AVMEDIA_TYPE_VIDEO;
      // A picture counts as 1/25 s, so this holds for 25 fps clips only. An audio frame counts by
      // its own samples and rate: 1152 samples at 44100 Hz are about 0.026 s.
      const TRun run{video ? frame->width : frame->sample_rate, video ? frame->height : frame->ch_layout.nb_channels,
                     video ? 1 / 25.0 : static_cast<double>(frame->nb_samples) / frame->sample_rate};
      // Only the latest run is compared, so settings that come back later start a run of their
      // own: 320x240, 480x360 and 320x240 again make three runs, not two.
      if (runs.empty() || !(runs.back() == run))
        runs.push_back(run);
      else
        runs.back().Seconds += run.Seconds;
      av::av_frame_unref(frame.get());
    }
  };
  while (av::av_read_frame(clip.get(), packet.get()) == 0) {
    // A packet the decoder refuses is passed over without a failure here; the missing time then
    // shows in the run's length, which the caller checks.
    if (packet->stream_index == stream->index && av::avcodec_send_packet(decoder.get(), packet.get()) >= 0) receive();
    av::av_packet_unref(packet.get());
  }
  // Lets out the frames still held in the decoder, so that the last run gets its full length.
  av::avcodec_send_packet(decoder.get(), nullptr);
  receive();
  return runs;
}

// Each part's encoder continues the stream: the decoder meets the new settings at the part's time and the
// clip keeps its length.
TEST(TestMediaTest, ChangingClipsChangeTheirPicturesOrAudioInTheMiddle) {
  const struct {
    TTestClip Clip;
    AVMediaType Changing;
    std::vector<TRun> Runs;
  } cases[] = {
      {TTestClip::AviAudioChange, AVMEDIA_TYPE_AUDIO, {{44100, 2, 1}, {22050, 1, 1}, {44100, 2, 1}}},
      {TTestClip::TsSizeChange, AVMEDIA_TYPE_VIDEO, {{320, 240, 1}, {480, 360, 1}, {320, 240, 1}}},
  };
  for (const auto& test : cases) {
    const std::string path = TestMediaPath(test.Clip);
    SCOPED_TRACE(path);
    // The MP3 decoder hands out a frame or two of mixed settings where they change.
    std::vector<TRun> runs;
    std::string seen;
    for (const TRun& run : DecodedRuns(path, test.Changing)) {
      seen += std::to_string(run.A) + "/" + std::to_string(run.B) + " for " + std::to_string(run.Seconds) + " s; ";
      // One or two MP3 frames last about 0.026 to 0.052 s and fall below the limit, while a real
      // part of 1 s is far above it. The text in seen keeps the short runs as well, for the
      // failure message.
      if (run.Seconds > 0.1) runs.push_back(run);
    }
    ASSERT_EQ(runs.size(), test.Runs.size()) << seen;
    // For pictures the 1e-6 covers just the rounding in adding 1/25 up 25 times, so a single lost
    // picture, 0.04 s, fails the comparison.
    for (size_t i = 0; i < runs.size(); ++i) {
      EXPECT_EQ(runs[i].A, test.Runs[i].A) << "part " << i;
      EXPECT_EQ(runs[i].B, test.Runs[i].B) << "part " << i;
      // Every picture decodes; audio has each encoder's priming and last frame's padding on top.
      EXPECT_NEAR(runs[i].Seconds, test.Runs[i].Seconds, test.Changing == AVMEDIA_TYPE_VIDEO ? 1e-6 : 0.08)
          << "part " << i << ": " << seen;
    }
    // The other stream goes on unchanged.
    const AVMediaType other = test.Changing == AVMEDIA_TYPE_AUDIO ? AVMEDIA_TYPE_VIDEO : AVMEDIA_TYPE_AUDIO;
    const std::vector<TRun> steady = DecodedRuns(path, other);
    // One single run means that neither size nor rate nor channels changed anywhere in the other
    // stream.
    ASSERT_EQ(steady.size(), 1u);
    EXPECT_NEAR(steady[0].Seconds, 3, 0.08);
  }
}

TEST(TestMediaTest, TransportStreamSpreadsItsStreamsOverPrograms) {
  TClipSpec spec = ClipSpec(TTestClip::TsMpeg2Mp2);
  // Needs a name of its own: under the fixed clip's name GenerateClip() would hand back the cached
  // file with its single program.
  spec.FileName = "ts_mpeg2_mp2_two_programs.ts";
  spec.Programs = 2;
  TFormatInputPtr clip = OpenClip(GenerateClip(spec));
  ASSERT_TRUE(clip);
  ASSERT_EQ(clip->nb_programs, 2u);
  std::set<AVMediaType> kinds;
  for (unsigned program = 0; program < clip->nb_programs; ++program) {
    // Two streams over two programs leave one in each. It also makes the access to stream_index[0]
    // below valid.
    ASSERT_EQ(clip->programs[program]->nb_stream_indexes, 1u) << "program " << program;
    kinds.insert(clip->streams[clip->programs[program]->stream_index[0]]->codecpar->codec_type);
  }
  // A set compares without order, so it does not matter which program carries the pictures and
  // which the audio.
  EXPECT_EQ(kinds, (std::set<AVMediaType>{AVMEDIA_TYPE_VIDEO, AVMEDIA_TYPE_AUDIO}));
}

TEST(TestMediaTest, WholeSetIsQuickAndComesFromTheCacheAfterwards) {
  TCacheFolder folder("fresh");
  std::set<std::string> names;
  std::vector<std::string> paths;
  const auto started = std::chrono::steady_clock::now();
  for (TTestClip clip : kAllTestClips) {
    TClipSpec spec = ClipSpec(clip);
    // The bare name is noted before the folder is put in front, because Files() lists names
    // without their folder.
    names.insert(spec.FileName);
    spec.FileName = folder.Name + "/" + spec.FileName;
    // The folder is new, so each call really encodes and the measured time covers the whole set.
    paths.push_back(GenerateClip(spec));
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  ::testing::Test::RecordProperty("generation_ms", std::to_string(std::lround(seconds * 1000)));
  EXPECT_LT(seconds, 30.0) << "generating every clip took " << seconds << " s";
  EXPECT_EQ(folder.Files(), names);  // final names only, no temporary files left

  // A second round finds every clip in place and writes nothing.
  std::vector<fs::file_time_type> written;
  // The times are noted after the whole first round; a clip written again in the second round
  // would show a later one.
  for (const std::string& path : paths) written.push_back(fs::last_write_time(path));
  for (size_t index = 0; index < std::size(kAllTestClips); ++index) {
    TClipSpec spec = ClipSpec(kAllTestClips[index]);
    spec.FileName = folder.Name + "/" + spec.FileName;
    EXPECT_EQ(GenerateClip(spec), paths[index]);
    EXPECT_EQ(fs::last_write_time(paths[index]), written[index]) << paths[index];
  }
}

TEST(TestMediaTest, FailedGenerationThrowsTheReasonAndLeavesNoFile) {
  struct TCase {
    const char* Name;
    TClipSpec Spec;
    const char* Reason;  // a part of the message
  };
  // The four specs fail at different points. An unknown muxer is refused by GenerateClip() before
  // it makes a folder, while the others get past that choice and fail inside WriteClip().
  TClipSpec unknownEncoder;
  unknownEncoder.FileName = "unknown_encoder.mp4";
  unknownEncoder.VideoCodec = "nosuchencoder";
  TClipSpec unknownMuxer;
  unknownMuxer.FileName = "unknown_muxer.mp4";
  unknownMuxer.Format = "nosuchmuxer";
  unknownMuxer.AudioCodec = "aac";
  TClipSpec videoInWave;  // the WAVE muxer takes one audio stream only: refused when the header is written
  videoInWave.FileName = "video_in_wave.wav";
  videoInWave.VideoCodec = "mpeg4";
  videoInWave.AudioCodec = "pcm_s16le";
  TClipSpec programsInMatroska;
  programsInMatroska.FileName = "programs.mkv";
  programsInMatroska.VideoCodec = "mpeg4";
  programsInMatroska.Programs = 2;
  const TCase cases[] = {
      {"unknown encoder", unknownEncoder, "nosuchencoder"},
      {"unknown muxer", unknownMuxer, "nosuchmuxer"},
      {"stream the muxer refuses", videoInWave, "video_in_wave.wav: Could not write the header: Invalid argument"},
      {"programs outside MPEG-TS", programsInMatroska, "MPEG-TS"},
  };
  TCacheFolder folder("failures");
  // Each case is copied, because its file name is changed to lie in the test's folder and the
  // array is const.
  for (TCase test : cases) {
    SCOPED_TRACE(test.Name);
    test.Spec.FileName = folder.Name + "/" + test.Spec.FileName;
    try {
      GenerateClip(test.Spec);
      // Reached when no exception came. The handler below takes std::runtime_error, the type the
      // header promises; an exception of another kind would fail the test through the framework.
      ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& error) {
      EXPECT_NE(std::string(error.what()).find(test.Reason), std::string::npos) << error.what();
    }
    // Holds both when the folder was never made and when TTemporaryFile removed its unfinished
    // file on the way out of GenerateClip().
    EXPECT_TRUE(folder.Files().empty());
  }
}

TEST(TestMediaTest, ProcessesMakingTheSameClipAtOnceAllGetOneWholeFile) {
  TCacheFolder folder("parallel");
  TClipSpec spec = ClipSpec(TTestClip::Mp4H264Aac);
  // The folder is new to this process, so the children do not simply find a finished clip from an
  // earlier run.
  spec.FileName = folder.Name + "/" + spec.FileName;
  constexpr int kProcesses = 4;
  std::vector<pid_t> children;
  for (int index = 0; index < kProcesses; ++index) {
    // Each child has its own copy of GenerationLock(), which therefore does not hold the others
    // back. What keeps them apart is the process number in the temporary names and the rename of
    // whole files.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // Stays 1 when GenerateClip() throws, so the parent sees the failure in the exit code. The
      // child then leaves through _exit, which skips the exit handlers and buffered output
      // inherited from the parent.
      int status = 1;
      try {
        status = GenerateClip(spec).empty() ? 1 : 0;
      } catch (const std::exception&) {
      }
      ::_exit(status);
    }
    children.push_back(child);
  }
  for (pid_t child : children) {
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // WIFEXITED comes first because the exit code has a meaning only for a child that ended by
    // itself and not by a signal.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  // A leftover temporary file or a second name would make the set differ; renames onto the same
  // name leave one file.
  EXPECT_EQ(folder.Files(), (std::set<std::string>{fs::path(spec.FileName).filename().string()}));
  TFormatInputPtr clip = OpenClip(GenerateClip(spec));
  ASSERT_TRUE(clip);
  int count = 0;
  const AVStream* video = OnlyStream(clip.get(), AVMEDIA_TYPE_VIDEO, &count);
  ASSERT_NE(video, nullptr);
  // All 50 pictures decode, so the file that remained is a whole one and not a mixture from
  // several writers.
  EXPECT_EQ(DecodeStream(clip.get(), video).Frames, 50);
}

}  // namespace
}  // namespace zephrion::test

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // Loaded before any test runs, because the helpers above call the libraries directly and do not
  // load them first. A failure ends the program with 1, so it is not taken for a run in which all
  // tests passed.
  if (!zephrion::LoadLibs(zephrion::kAllLibraries)) {
    std::cerr << "Cannot load the media libraries: " << zephrion::GetLastLoadError() << "\n";
    return 1;
  }
  return RUN_ALL_TESTS();
}
