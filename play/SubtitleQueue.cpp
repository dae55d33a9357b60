// The subtitle thread decodes bitmap subtitles into the subtitle queue; the refresh retires those whose
// time is over.
#include "media/SubtitleBlend.h"
#include "play/PlayerEngine.h"

namespace zephrion {

// Each round takes one packet and turns it into at most one queued picture, until the packet
// queue's Get fails or an abort is seen while waiting for room.
void TPlayerEngine::SubtitleThreadBody(TPlaybackState* state) {
  TPlaybackState& is = *state;
  AVCodecContext* codec = is.SubtitleCodec.get();
  const double timeBase = av_q2d(is.SubtitleSt->time_base);
  for (;;) {
    is.WaitWhilePaused([&is] { return is.SubtitleQueue.Aborted() || is.PausedAtSeek; });
    TPacketPtr packet;
    if (is.SubtitleQueue.Get(packet, true) < 0) return;
    if (IsFlushPacket(*packet)) {
      av::avcodec_flush_buffers(codec);
      continue;
    }
    {
      // Room is waited for before decoding, and the lock is let go again, so ExpireSubtitles can
      // retire entries while the codec works.
      std::unique_lock<std::mutex> guard(is.SubPQMutex);
      is.SubPQCond.wait(guard, [&is] { return !is.SubPQ.Full() || is.SubtitleQueue.Aborted(); });
      if (is.SubtitleQueue.Aborted()) return;
    }
    const double pts = packet->pts != AV_NOPTS_VALUE ? static_cast<double>(packet->pts) * timeBase : 0;
    AVSubtitle sub{};
    int got = 0;
    if (av::avcodec_decode_subtitle2(codec, &sub, &got, packet.get()) < 0 || got == 0) continue;
    // Format 0 means bitmaps; anything else is freed here because it never reaches the queue.
    if (sub.format != 0) {
      av::avsubtitle_free(&sub);
      continue;
    }
    for (unsigned i = 0; i < sub.num_rects; ++i) PaletteToYuva(*sub.rects[i]);
    std::lock_guard<std::mutex> guard(is.SubPQMutex);
    TSubPicture& sp = is.SubPQ.Writable();
    // Freeing an already freed slot does no harm, as avsubtitle_free zeroes the struct. The plain
    // copy then hands the rectangles to the slot, so sub must not be freed afterwards.
    av::avsubtitle_free(&sp.Sub);
    sp.Sub = sub;
    sp.PTS = pts;
    sp.Serial = ++is.SubtitleSerial;
    is.SubPQ.Push();
  }
}

void TPlayerEngine::ExpireSubtitles(TPlaybackState& is, double pts) {
  std::lock_guard<std::mutex> guard(is.SubPQMutex);
  TRingQueue<TSubPicture, playconst::kSubtitleQueueSize>& queue = is.SubPQ;
  if (is.SubtitleStreamChanged) {
    while (!queue.Empty()) {
      av::avsubtitle_free(&queue.Queued().Sub);
      queue.Pop();
    }
    is.SubtitleStreamChanged = false;
    is.SubPQCond.notify_all();
    return;
  }
  if (queue.Empty()) return;
  TSubPicture& sp = queue.Queued();
  // Display times are milliseconds after PTS: with PTS 10 and an end of 2500, the entry goes once
  // pts exceeds 12.5. A successor that has started retires it earlier.
  const bool ended = pts > sp.PTS + sp.Sub.end_display_time / 1000.0;
  const bool nextStarted =
      queue.Size() > 1 && pts > queue.Queued(1).PTS + queue.Queued(1).Sub.start_display_time / 1000.0;
  if (ended || nextStarted) {
    av::avsubtitle_free(&sp.Sub);
    queue.Pop();
    is.SubPQCond.notify_all();
  }
}

}  // namespace zephrion
