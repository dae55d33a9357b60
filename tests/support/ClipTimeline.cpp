#include "tests/support/ClipTimeline.h"

namespace zephrion::test {

int64_t TimelineTime(const TClipTimeline& timeline, int64_t clipTimeUs) {
  const bool afterGap = timeline.GapUs != 0 && clipTimeUs >= timeline.GapAtUs;
  return clipTimeUs + timeline.StartUs + (afterGap ? timeline.GapUs : 0);
}

void RetimePacket(const TClipTimeline& timeline, AVPacket& packet, AVRational timeBase) {
  if (!timeline.Shifted()) return;
  // The shift is taken whole in the stream's ticks, so that times keep their order and distances.
  const auto retime = [&](int64_t& stamp) {
    if (stamp == AV_NOPTS_VALUE) return;
    const int64_t clipTime = av::av_rescale_q(stamp, timeBase, AV_TIME_BASE_Q);
    stamp += av::av_rescale_q(TimelineTime(timeline, clipTime) - clipTime, AV_TIME_BASE_Q, timeBase);
  };
  retime(packet.pts);
  retime(packet.dts);
}

}  // namespace zephrion::test
