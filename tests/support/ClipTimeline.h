// Timelines of clips as other encoders and capture programs write them: a start before zero (pre-roll),
// a gap in the recording, pictures at irregular times, and a stored video time base of one's own. The clip
// writer stamps each packet through the clip's timeline.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "media/Av.h"

namespace zephrion::test {

struct TClipTimeline {
  int64_t StartUs = 0;  // the time of the clip's first picture and sample (negative: pre-roll before zero)
  // From GapAtUs of the clip's own clock on, every packet of every stream is stamped GapUs later: a
  // recording that paused. No gap when GapUs is 0.
  int64_t GapAtUs = 0;
  int64_t GapUs = 0;
  // When not empty, one picture per entry, each at that tick of the video encoder's time base (1 / the
  // clip's frame rate) instead of at its own index: pictures at irregular times.
  std::vector<int64_t> PictureTicks;
  // The video stream's stored time base; 0/1: the encoder's. A container that stores one rate per stream
  // (AVI) then states 1 / this as the rate.
  AVRational VideoTimeBase{0, 1};
  // ASF only: the length the file's header claims, when not negative (a capture program writes it early
  // in the recording); else the muxer's own.
  int64_t HeaderDurationUs = -1;

  bool Shifted() const { return StartUs != 0 || GapUs != 0; }
};

// The time (us) a packet of the clip's own clock is stamped with.
int64_t TimelineTime(const TClipTimeline& timeline, int64_t clipTimeUs);

// Stamps a packet that carries times of the clip's own clock in TimeBase through the timeline.
void RetimePacket(const TClipTimeline& timeline, AVPacket& packet, AVRational timeBase);

// Writes the timeline's header length into the finished ASF file at Path (when it has one). Throws
// std::runtime_error when the file has no ASF file properties.
void StateHeaderDuration(const TClipTimeline& timeline, const std::string& path);

}  // namespace zephrion::test
