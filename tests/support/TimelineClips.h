// Generated clips with the timelines of real-world files from other encoders: each picture carries its
// number (PictureMarks.h), so that a converted or played file tells which source picture it shows.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/TestMedia.h"

namespace zephrion::test {

enum class TTimelineClip {
  NegativeStart,  // .mkv  H.264 + Vorbis, the first 2.28 s of both streams before zero (pre-roll)
  CaptureGap,     // .wmv  WMV2 + WMA, a 1.1 s gap in both streams from 1.8 s of the recording on
  EditList,       // .mp4  H.264 + AAC, the first second before zero: an edit list hides it
  IrregularRate,  // .avi  MPEG-4 + MP3, pictures at irregular ticks of 1/30 s (one shown from 0.733 to 1.133 s)
  StoredRate,     // .avi  MPEG-4 + MP3 at 15 pictures a second, the rate stored as 1000000/66667
  ProgramStream,  // .mpg  MPEG-2 with B-frames at 30 pictures a second + MP2 in an MPEG program stream
};

inline constexpr TTimelineClip kAllTimelineClips[] = {
    TTimelineClip::NegativeStart, TTimelineClip::CaptureGap, TTimelineClip::EditList,
    TTimelineClip::IrregularRate, TTimelineClip::StoredRate, TTimelineClip::ProgramStream,
};

// A name fit for a test's name ("negative_start").
const char* TimelineClipName(TTimelineClip clip);
TClipSpec TimelineClipSpec(TTimelineClip clip);
std::string TimelineClipPath(TTimelineClip clip);

// The capture gap clip as capture programs write it: the header claims HeaderUs, a length taken early in
// the recording (4.414 s of the 6.4 s by default), in a file of its own.
inline constexpr int64_t kEarlyHeaderUs = 4414000;
TClipSpec EarlyHeaderCaptureSpec(int64_t headerUs = kEarlyHeaderUs);

// Where source picture N of the clip is stamped and how long it is shown (seconds, as the file says).
struct TPictureTime {
  double Start = 0;
  double End = 0;
};
std::vector<TPictureTime> TimelinePictureTimes(const TClipSpec& spec);

}  // namespace zephrion::test
