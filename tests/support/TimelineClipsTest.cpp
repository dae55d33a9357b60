// The timeline clips, read back packet by packet: the pre-roll lies before zero, the gap is in both
// streams, an early ASF header claims its shorter length.
#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include "media/Av.h"
#include "media/FFLoad.h"
#include "media/LibraryHolders.h"
#include "media/UnicodeIO.h"
#include "tests/support/TimelineClips.h"

namespace zephrion::test {
namespace {

struct TPacketTimes {
  TFormatInputPtr Clip;
  std::vector<double> Video;  // presentation times, seconds, in file order
  std::vector<double> Audio;
  int UntimedVideo = 0;  // video packets the demuxer gives no time
};

TPacketTimes ReadPacketTimes(const std::string& path) {
  TPacketTimes times;
  AVFormatContext* context = nullptr;
  EXPECT_GE(OpenInputFormat(&context, path, nullptr, nullptr), 0) << path;
  times.Clip.reset(context);
  if (!context) return times;
  {
    std::lock_guard lock(CodecLock());
    EXPECT_GE(av::avformat_find_stream_info(context, nullptr), 0) << path;
  }
  TPacketPtr packet(av::av_packet_alloc());
  while (av::av_read_frame(context, packet.get()) == 0) {
    const AVStream* stream = context->streams[packet->stream_index];
    const bool video = stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO;
    const int64_t time = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
    if (time == AV_NOPTS_VALUE) {
      times.UntimedVideo += video ? 1 : 0;
    } else {
      (video ? times.Video : times.Audio).push_back(static_cast<double>(time) * av_q2d(stream->time_base));
    }
    av::av_packet_unref(packet.get());
  }
  std::sort(times.Video.begin(), times.Video.end());
  std::sort(times.Audio.begin(), times.Audio.end());
  return times;
}

double LargestStep(const std::vector<double>& times) {
  double largest = 0;
  for (size_t i = 1; i < times.size(); ++i) largest = std::max(largest, times[i] - times[i - 1]);
  return largest;
}

TEST(TimelineClipsTest, ClipsCarryTheirTimelines) {
  struct TCase {
    std::string Path;
    int Pictures;
    double FirstAudio;  // seconds
    double LastVideo;   // the last picture's time
    double Gap;         // the largest step between pictures and between sound packets
    double Header;      // the length the container claims; -1: not checked
    int UntimedVideo;
  };
  const TCase cases[] = {
      // The demuxer hands out the 2.28 s of pre-roll pictures without times, and the sound from zero on.
      {TimelineClipPath(TTimelineClip::NegativeStart), 147, 0.0, 3.56, 0.04, 3.6, 57},
      {TimelineClipPath(TTimelineClip::CaptureGap), 133, 0.0, 6.36, 1.14, -1, 0},
      {GenerateClip(EarlyHeaderCaptureSpec()), 133, 0.0, 6.36, 1.14, kEarlyHeaderUs / 1e6, 0},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Path);
    const TPacketTimes times = ReadPacketTimes(c.Path);
    ASSERT_TRUE(times.Clip);
    ASSERT_FALSE(times.Video.empty());
    ASSERT_FALSE(times.Audio.empty());
    EXPECT_EQ(static_cast<int>(times.Video.size()) + times.UntimedVideo, c.Pictures);
    EXPECT_EQ(times.UntimedVideo, c.UntimedVideo);
    EXPECT_NEAR(times.Audio.front(), c.FirstAudio, 0.05);
    EXPECT_NEAR(times.Video.back(), c.LastVideo, 0.05);
    EXPECT_NEAR(LargestStep(times.Video), c.Gap, 0.05);
    EXPECT_NEAR(LargestStep(times.Audio), c.Gap, 0.05);
    if (c.Header > 0) {
      EXPECT_NEAR(times.Clip->duration / 1e6, c.Header, 0.05);
    }
  }
}

}  // namespace
}  // namespace zephrion::test
