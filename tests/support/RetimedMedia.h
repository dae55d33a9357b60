// Test clips whose times do not run plainly from zero: a generated clip's packets copied into another file
// with their times moved, the way other encoders and capture programs write them (a pre-roll before zero, a
// gap in the recording, a header that claims another length). Cached like the other clips.
#pragma once

#include <cstdint>
#include <string>

#include "tests/support/TestMedia.h"

namespace zephrion::test {

struct TRetimedSpec {
  std::string FileName;  // the copy; the cache key and, unless Format is set, its muxer
  std::string Format;
  TClipSpec Source;               // the clip whose packets are copied (generated first)
  int64_t ShiftUs = 0;            // added to every time (negative: the first part lies before zero)
  int64_t GapAfterUs = -1;        // packets at or after this source time (before the shift) ...
  int64_t GapUs = 0;              // ... are this much later: a gap in both streams
  int64_t HeaderDurationUs = -1;  // ASF only: the length the header claims (a capture's header), -1: the real one
};

// The path of the copy, made first when missing. Throws std::runtime_error with the library's text.
std::string GenerateRetimedClip(const TRetimedSpec& spec);

// Timelines met on files from other encoders, small and short.
enum class TRetimedClip {
  // .mkv  h264 + vorbis, 4 s whose first 1.5 s lie before zero (-1.5 .. 2.5 s): the demuxer gives those
  // pictures no times, and the header's length (2.5 s) counts from zero
  MkvPreroll,
  // .wmv  wmv2 + wmav2, 4 s recorded with a 1.1 s gap after 2 s (5.1 s); the header says 3.3 s
  AsfCaptureGap,
  // .mpg  mpeg2video + mp2 in an MPEG-2 program stream, 4 s: no header states its length
  MpegProgramStream,
};

TRetimedSpec RetimedSpec(TRetimedClip clip);
std::string RetimedClipPath(TRetimedClip clip);

}  // namespace zephrion::test
