#include "engine/SubtitleEncoder.h"

#include "engine/FFmpegException.h"
#include "media/FFLog.h"

namespace zephrion {

void TSubtitleEncoder::Encode(AVCodecContext* encoder, AVRational outputTimeBase, int streamIndex, AVSubtitle& subtitle,
                              int64_t pts, AVRational inputTimeBase, bool exitOnError, const void* logSender,
                              const TWriter& write) {
  if (pts == AV_NOPTS_VALUE) {
    if (exitOnError) throw FFmpegException("Subtitle packets must have a pts");
    GetLogger().Log(logSender, llError, "Subtitle packets must have a pts");
    return;
  }
  if (!Buffer) {
    Buffer.reset(static_cast<uint8_t*>(av::av_malloc(kSubtitleBufferSize)));
    if (!Buffer) throw FFmpegException("Subtitle out of memory");
  }
  if (!Packet) {
    Packet.reset(av::av_packet_alloc());
    if (!Packet) throw FFmpegException("Subtitle out of memory");
  }
  const bool dvb = encoder->codec_id == AV_CODEC_ID_DVB_SUBTITLE;
  const int passes = dvb ? 2 : 1;
  const unsigned rectangles = subtitle.num_rects;
  // The subtitle's time includes its start offset; its display time then counts from there, so the clear
  // page of a DVB subtitle comes when the picture's display time ends.
  subtitle.pts = av::av_rescale_q(pts, inputTimeBase, AV_TIME_BASE_Q) +
                 av::av_rescale_q(subtitle.start_display_time, AVRational{1, 1000}, AV_TIME_BASE_Q);
  subtitle.end_display_time -= subtitle.start_display_time;
  subtitle.start_display_time = 0;
  for (int pass = 0; pass < passes; ++pass) {
    // The second DVB page is the empty one that clears the picture.
    if (pass == 1) subtitle.num_rects = 0;
    const int size = av::avcodec_encode_subtitle(encoder, Buffer.get(), kSubtitleBufferSize, &subtitle);
    subtitle.num_rects = rectangles;
    if (size < 0) throw FFmpegException("Subtitle encoding failed");
    AVPacket* packet = Packet.get();
    av::av_packet_unref(packet);
    packet->data = Buffer.get();
    packet->size = size;
    packet->stream_index = streamIndex;
    packet->pts = av::av_rescale_q(subtitle.pts, AV_TIME_BASE_Q, outputTimeBase);
    // DVB pages carry their display times as offsets (90 kHz in a transport stream).
    if (dvb)
      packet->pts += av::av_rescale_q(pass == 0 ? subtitle.start_display_time : subtitle.end_display_time,
                                      AVRational{1, 1000}, outputTimeBase);
    packet->dts = packet->pts;
    write(packet);
  }
}

}  // namespace zephrion
