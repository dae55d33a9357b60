/*
 * Decides whether and where to split a clip, by arithmetic on microsecond times alone. The segment
 * count is a wish: the cuts depend on where key frames fall, so the plan may hold fewer segments,
 * or none.
 */
#include "encoder/SegmentPlan.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <string_view>

namespace zephrion {

bool JoinableVideoCodec(const std::string& codecName) {
  constexpr std::array<std::string_view, 6> kJoinable{"h264", "hevc", "vp9", "mpeg4", "mpeg1video", "mpeg2video"};
  return std::find(kJoinable.begin(), kJoinable.end(), codecName) != kJoinable.end();
}

bool JoinableFormat(const std::string& muxerName) {
  constexpr std::array<std::string_view, 11> kJoinable{"mp4",  "mov", "3gp",    "3g2", "ipod", "matroska",
                                                       "webm", "avi", "mpegts", "flv", "mpeg"};
  return std::find(kJoinable.begin(), kJoinable.end(), muxerName) != kJoinable.end();
}

int SegmentCountFor(int64_t length, int threads) {
  const int64_t byLength = length / kShortestSegmentUs;
  // Rounds up, so 6 threads ask for 2 segments and 16 ask for 4; a 60-second clip on 16 threads
  // gets min(6, 4) = 4.
  const int byThreads = (std::max(1, threads) + kThreadsPerSegment - 1) / kThreadsPerSegment;
  const int count = static_cast<int>(std::min<int64_t>(byLength, byThreads));
  return count >= 2 ? count : 1;
}

std::vector<TSegment> PlanSegments(const std::vector<int64_t>& keyFrames, int64_t clipStart, int64_t clipEnd,
                                   bool toEnd, int count) {
  if (count < 2 || clipEnd - clipStart < 2 * kShortestSegmentUs) return {};
  std::vector<int64_t> cuts{clipStart};
  const int64_t part = (clipEnd - clipStart) / count;
  for (int k = 1; k < count; ++k) {
    const int64_t wanted = clipStart + k * part;
    // The key frame nearest to the wanted cut that keeps both sides long enough.
    int64_t best = -1;
    for (const int64_t key : keyFrames) {
      // Distance is measured from the last accepted cut, which keeps the cuts ascending. For a
      // clip of 0 to 60 s, count 3 and keys at 12, 24, 36 and 48 s, the wanted 20 and 40 s become
      // 24 and 36 s.
      if (key - cuts.back() < kShortestSegmentUs || clipEnd - key < kShortestSegmentUs) continue;
      if (best < 0 || std::llabs(key - wanted) < std::llabs(best - wanted)) best = key;
    }
    if (best > cuts.back()) cuts.push_back(best);
  }
  if (cuts.size() < 2) return {};
  std::vector<TSegment> segments;
  for (size_t i = 0; i < cuts.size(); ++i) {
    const int64_t end = i + 1 < cuts.size() ? cuts[i + 1] : clipEnd;
    int64_t warmUp = cuts[i];
    // The last match wins, so the keys must ascend; in that example the warm-ups start at 12 and
    // 24 s.
    if (i > 0)
      for (const int64_t key : keyFrames)
        if (key >= cuts[i - 1] && key <= cuts[i] - kWarmUpUs) warmUp = key;
    segments.push_back({cuts[i], end - cuts[i], toEnd && i + 1 == cuts.size(), warmUp});
  }
  return segments;
}

}  // namespace zephrion
