// How a long file is cut into segments that encode at once in workers of their own and are joined by
// stream copy: which outputs can be joined, how many segments a file gets, and where the cuts fall (at
// the source's key frames, so that every segment decodes from a key frame of its own).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zephrion {

// A segment shorter than this leaves the encoder's look-ahead and rate control too little room, and a
// file shorter than twice this is never cut.
inline constexpr int64_t kShortestSegmentUs = 10'000'000;
// A later segment's encoder starts this much (at least) before its first picture, at a key frame, so that
// its rate control has settled when the pictures it keeps begin.
inline constexpr int64_t kWarmUpUs = 1'000'000;
// The codec threads one segment's encoder uses well: a file gets about one segment per this many threads.
inline constexpr int kThreadsPerSegment = 4;

// One segment in the source's time (microseconds from the file's start). The last segment of a file
// whose clip runs to its end has Open set: it is encoded to the end, Length is only the estimate.
struct TSegment {
  bool operator==(const TSegment&) const = default;

  int64_t Start = 0;
  int64_t Length = 0;
  bool Open = false;
  // Where its encoder may start warming up: the last key frame at least kWarmUpUs before Start that is
  // not before the previous segment's start; Start itself for the first segment or when there is none.
  int64_t WarmUpStart = 0;
};

// Video codecs (by the library's codec id name, as "h264") whose streams from separate encoders join into
// one valid stream when each begins with a key frame and they share their settings.
bool JoinableVideoCodec(const std::string& codecName);
// Output formats (muxer names) that take the joined streams by stream copy.
bool JoinableFormat(const std::string& muxerName);

// The number of segments for a clip of Length microseconds whose task was given Threads codec threads:
// about one per kThreadsPerSegment threads, none shorter than kShortestSegmentUs; 1 means no split.
int SegmentCountFor(int64_t length, int threads);

// The segments of the clip from ClipStart to ClipEnd (ClipEnd is where the file ends when ToEnd is set),
// cut at the key frame nearest to each of Count equal parts; a cut that would leave a segment shorter
// than kShortestSegmentUs is left out. Empty when fewer than two segments remain.
std::vector<TSegment> PlanSegments(const std::vector<int64_t>& keyFrames, int64_t clipStart, int64_t clipEnd,
                                   bool toEnd, int count);

}  // namespace zephrion
