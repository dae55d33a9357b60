/*
 * Finds key frames by reading a file's packets without decoding them. A failed open, no video
 * stream or a read error simply ends the work, so the caller gets what was gathered so far,
 * possibly nothing.
 */
#include "encoder/KeyFrameIndex.h"

#include "media/FFLoad.h"
#include "media/LibraryHolders.h"

namespace zephrion {

std::vector<int64_t> ReadKeyFrameTimes(const std::string& fileName) {
  std::vector<int64_t> times;
  AVFormatContext* opened = nullptr;
  if (OpenInputFormat(&opened, fileName, nullptr, nullptr) < 0) return times;
  TFormatInputPtr context(opened);
  const int video = av::av_find_best_stream(context.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  if (video < 0) return times;
  // Only the video packets are read.
  for (unsigned i = 0; i < context->nb_streams; ++i)
    if (static_cast<int>(i) != video) context->streams[i]->discard = AVDISCARD_ALL;
  const AVRational timeBase = context->streams[video]->time_base;
  // start_time is already in microseconds, so it comes off after rescaling. With a start of
  // 1400000, a stamp of 216000 at 1/90000 becomes 2400000 and is stored as 1000000.
  const int64_t fileStart = context->start_time != AV_NOPTS_VALUE ? context->start_time : 0;
  TPacketPtr packet(av::av_packet_alloc());
  while (av::av_read_frame(context.get(), packet.get()) >= 0) {
    const int64_t stamp = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
    if (packet->stream_index == video && (packet->flags & AV_PKT_FLAG_KEY) && stamp != AV_NOPTS_VALUE)
      times.push_back(av::av_rescale_q(stamp, timeBase, AV_TIME_BASE_Q) - fileStart);
    av::av_packet_unref(packet.get());
  }
  return times;
}

}  // namespace zephrion
