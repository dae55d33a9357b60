/*
 * Each timeline clip is described here as a TClipSpec and becomes a file only when the spec goes
 * to GenerateClip, as TimelineClipPath does. MarkedClip fills in what all the clips share, and
 * each case then bends the timeline in its own way. TimelinePictureTimes reads the same spec to
 * tell when each source picture should appear, so a change to a spec moves the clip and the
 * expected times together.
 */
#include "tests/support/TimelineClips.h"

#include <cmath>
#include <stdexcept>

namespace zephrion::test {
namespace {

TClipSpec MarkedClip(std::string fileName, std::string videoCodec, std::string audioCodec, double seconds) {
  TClipSpec spec;
  spec.FileName = "timeline/" + std::move(fileName);
  spec.VideoCodec = std::move(videoCodec);
  spec.AudioCodec = std::move(audioCodec);
  spec.Seconds = seconds;
  spec.MarkPictures = true;
  return spec;
}

// Pictures at ticks of 1/30 s with steps of 1 to 3 ticks, and the one at tick 22 (0.733 s) shown for 12
// ticks, until 1.133 s; the last one ends at End, with the sound.
std::vector<int64_t> IrregularTicks(int64_t end) {
  // The steps repeat in a cycle of 8 ticks: 0, 2, 5, 6, 8 and so on up to 22. The long picture
  // there leads to 34 without using up a step, so the cycle goes on with 36, 38, 41.
  static constexpr int64_t kSteps[] = {2, 3, 1, 2};
  std::vector<int64_t> ticks;
  size_t step = 0;
  for (int64_t tick = 0; tick < end - 1; tick += tick == 22 ? 12 : kSteps[step++ % std::size(kSteps)])
    ticks.push_back(tick);
  // The loop stops below end - 1, so this tick is never a duplicate. With end 150 the list closes
  // with 148, 149.
  ticks.push_back(end - 1);
  return ticks;
}

}  // namespace

const char* TimelineClipName(TTimelineClip clip) {
  switch (clip) {
    case TTimelineClip::NegativeStart:
      return "negative_start";
    case TTimelineClip::CaptureGap:
      return "capture_gap";
    case TTimelineClip::EditList:
      return "edit_list";
    case TTimelineClip::IrregularRate:
      return "irregular_rate";
    case TTimelineClip::StoredRate:
      return "rate_1000000_66667";
    case TTimelineClip::ProgramStream:
      return "program_stream";
  }
  return "?";
}

TClipSpec TimelineClipSpec(TTimelineClip clip) {
  switch (clip) {
    case TTimelineClip::NegativeStart: {
      TClipSpec spec = MarkedClip("preroll_h264_vorbis.mkv", "libx264", "libvorbis", 5.88);
      // Of the 5.88 s, 2.28 s lie before zero, which leaves 3.6 s from zero on.
      spec.Timeline.StartUs = -2280000;
      return spec;
    }
    case TTimelineClip::CaptureGap: {
      TClipSpec spec = MarkedClip("gap_wmv2_wmav2.wmv", "wmv2", "wmav2", 5.3);
      spec.Timeline.GapAtUs = 1800000;
      // The gap adds to the recorded length: 5.3 s of material spans 6.4 s in the file.
      spec.Timeline.GapUs = 1100000;
      return spec;
    }
    case TTimelineClip::EditList: {
      TClipSpec spec = MarkedClip("editlist_h264_aac.mp4", "libx264", "aac", 4.0);
      spec.Timeline.StartUs = -1000000;
      return spec;
    }
    case TTimelineClip::IrregularRate: {
      TClipSpec spec = MarkedClip("irregular_mpeg4_mp3.avi", "mpeg4", "libmp3lame", 5.0);
      spec.FrameRateNum = 30;
      spec.Timeline.PictureTicks = IrregularTicks(150);
      return spec;
    }
    case TTimelineClip::StoredRate: {
      TClipSpec spec = MarkedClip("rate66667_mpeg4_mp3.avi", "mpeg4", "libmp3lame", 5.0);
      spec.FrameRateNum = 15;
      // One tick is 66.667 ms, a third of a microsecond more than 1/15 s, so 75 pictures drift by
      // only about 25 us.
      spec.Timeline.VideoTimeBase = AVRational{66667, 1000000};
      return spec;
    }
    case TTimelineClip::ProgramStream: {
      TClipSpec spec = MarkedClip("program_mpeg2_mp2.mpg", "mpeg2video", "mp2", 5.0);
      spec.Format = "mpeg";
      spec.FrameRateNum = 30;
      spec.MaxBFrames = 2;
      // Small pictures: several start in one packet of the stream, and only the first of them has a time.
      spec.Width = 160;
      spec.Height = 120;
      return spec;
    }
  }
  throw std::invalid_argument("Unknown timeline clip " + std::to_string(static_cast<int>(clip)));
}

std::string TimelineClipPath(TTimelineClip clip) { return GenerateClip(TimelineClipSpec(clip)); }

TClipSpec EarlyHeaderCaptureSpec(int64_t headerUs) {
  TClipSpec spec = TimelineClipSpec(TTimelineClip::CaptureGap);
  // The name holds whole milliseconds, 4414 for the default, so lengths within the same
  // millisecond share a file name.
  spec.FileName = "timeline/gap_header" + std::to_string(headerUs / 1000) + "ms_wmv2_wmav2.wmv";
  spec.Timeline.HeaderDurationUs = headerUs;
  return spec;
}

std::vector<TPictureTime> TimelinePictureTimes(const TClipSpec& spec) {
  const double period = static_cast<double>(spec.FrameRateDen) / spec.FrameRateNum;
  std::vector<int64_t> ticks = spec.Timeline.PictureTicks;
  if (ticks.empty())
    for (int64_t n = 0; n < std::llround(spec.Seconds / period); ++n) ticks.push_back(n);
  std::vector<TPictureTime> times;
  for (const int64_t tick : ticks) {
    const double start = static_cast<double>(TimelineTime(spec.Timeline, std::llround(tick * period * 1e6))) / 1e6;
    // A picture lasts until the next one starts, so a long step or a gap counts as time of the
    // picture before it. Only the last keeps the single period it was given when added.
    if (!times.empty()) times.back().End = start;
    times.push_back({start, start + period});
  }
  return times;
}

}  // namespace zephrion::test
