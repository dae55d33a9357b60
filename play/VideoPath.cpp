// The video path: decoding into the picture queue, the subtitle queue, the refresh ticks and the refresh
// handler that shows each picture at its time, drops late ones and reports the position.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <thread>
#include <utility>

#include "media/FFLog.h"
#include "play/PlayerEngine.h"
#include "play/SubtitleBlend.h"

namespace zephrion {
namespace {

void Sleep(int milliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); }

bool IsPlain420(int format) { return format == AV_PIX_FMT_YUV420P || format == AV_PIX_FMT_YUVJ420P; }

// A decoder thread waits while the playback is paused and Resumed says it may not go on.
template <typename TResumed>
void WaitWhilePaused(TPlaybackState& is, TResumed resumed) {
  std::unique_lock<std::mutex> guard(is.RequestLock);
  is.RequestChanged.wait(guard, [&] { return !is.Paused || resumed(); });
}

std::chrono::steady_clock::time_point ClockPoint(double seconds) {
  return std::chrono::steady_clock::time_point(std::chrono::microseconds(std::llround(seconds * 1000000.0)));
}

// The longest the refresh thread waits without being woken when it has nothing to wait for.
constexpr int kRefreshFallbackMs = 100;

// Times this close to a seek's target count as at it (seconds): rounding of time bases.
constexpr double kSeekTolerance = 0.0005;
// Pictures that start this long before a seek's target are surely shown before it (seconds).
constexpr double kSkipBeforeTargetMargin = 0.5;

}  // namespace

void TPlayerEngine::VideoThreadBody(TPlaybackState* state) {
  TPlaybackState& is = *state;
  TFramePtr frame(av::av_frame_alloc());
  if (frame == nullptr) return;
  const double timeBase = av_q2d(is.VideoSt->time_base);
  for (;;) {
    WaitWhilePaused(is, [&is] { return is.VideoQueue.Aborted() || is.PausedAtSeek || is.PauseAfterFrames != 0; });
    int64_t pts = 0;
    int64_t pos = -1;
    const int got = GetVideoFrame(is, *frame, pts, pos);
    if (got < 0) break;
    if (got == 0) continue;
    if (is.Seeking && is.FlushSeen) {
      is.Seeking = false;
      is.PausedAtSeek = false;
    }
    const int result = OutputPicture(is, *frame, static_cast<double>(pts) * timeBase, pos);
    av::av_frame_unref(frame.get());
    if (result < 0) break;
    // Only a picture from after the last seek releases a caller waiting for it, and ends the seek.
    if (is.FlushSeen) {
      if (Player.FSeeking && !is.SeekRequest) Player.FSeeking = false;
      FrameReady.Set();
    }
    const int pauseAfter = is.PauseAfterFrames;
    if (pauseAfter > 1) {
      is.PauseAfterFrames = 0;
      PostState(psPause);
    } else if (pauseAfter == 1) {
      is.PauseAfterFrames = 2;
    }
  }
}

int TPlayerEngine::GetVideoFrame(TPlaybackState& is, AVFrame& frame, int64_t& pts, int64_t& pos) {
  AVCodecContext* codec = is.VideoCodec.get();
  for (;;) {
    int received = av::avcodec_receive_frame(codec, &frame);
    if (received == 0 && !is.VideoPreRoll.Keep(&frame)) {
      av::av_frame_unref(&frame);
      continue;
    }
    if (received == 0 && DropBeforeSeekTarget(is, frame)) continue;
    // A target past the last picture shows the last one.
    if (received == AVERROR_EOF && !std::isnan(is.VideoDropUntil)) {
      is.VideoDropUntil = std::numeric_limits<double>::quiet_NaN();
      if (is.LastDropped != nullptr && is.LastDropped->data[0] != nullptr) {
        av::av_frame_move_ref(&frame, is.LastDropped.get());
        received = 0;
      }
    }
    // The read thread releases a caller waiting for a picture once none can come any more.
    if (received == AVERROR_EOF && !is.VideoEnded.exchange(true)) is.ReadWake.Set();
    if (received == 0) {
      // The decoder's best-effort time stands for the reordered presentation time.
      pts = frame.best_effort_timestamp != AV_NOPTS_VALUE ? frame.best_effort_timestamp : 0;
      pos = frame.pkt_pos;
      is.SkipFramesIndex += 1;
      const double skip = is.SkipFrames;
      if (is.SkipFramesIndex >= skip) {
        is.SkipFramesIndex -= std::max(1.0, skip);
        return 1;
      }
      CountDropped();
      av::av_frame_unref(&frame);
      continue;
    }
    TPacketPtr packet;
    if (is.VideoQueue.Get(packet, true) < 0) return -1;
    if (IsFlushPacket(*packet)) {
      av::avcodec_flush_buffers(codec);
      is.VideoPreRoll.Start(is.VideoPreRollAfterFlush);
      is.VideoDraining = false;
      is.VideoEnded = false;
      {
        std::unique_lock<std::mutex> guard(is.PictQMutex);
        for (TVideoPicture& picture : is.PictQ) picture.TargetClock = 0;
        is.PictQCond.wait(guard, [&is] { return is.PictQSize == 0 || is.VideoQueue.Aborted(); });
        is.PicturesBeforeFlush = is.PictureSerial;
        is.FrameLastPTS = static_cast<double>(AV_NOPTS_VALUE);
        is.FrameLastDelay = 0;
        is.FrameTimer = PlayerNowSeconds();
      }
      is.VideoCurrentPos = -1;
      is.VideoDropUntil = is.VideoSeekTarget.exchange(std::numeric_limits<double>::quiet_NaN());
      if (is.LastDropped != nullptr) av::av_frame_unref(is.LastDropped.get());
      is.VideoClock = is.VideoClockAfterFlush.load();
      is.SkipFrames = 1;
      is.SkipFramesIndex = 0;
      is.FlushSeen = true;
      return 0;
    }
    if (IsEndPacket(*packet)) {
      // The first end packet drains the pictures still inside the codec; later ones report the end.
      if (!is.VideoDraining) {
        is.VideoDraining = true;
        av::avcodec_send_packet(codec, nullptr);
        continue;
      }
      // Only the end: the clock still runs on from the last picture shown while pictures wait in the
      // queue, and a position taken from it here would step back when the next one is shown.
      if (!is.EndNotified) ReportEndWhenShown(is);
      return 0;
    }
    is.VideoPreRoll.MarkPacket(packet.get());
    // Decoding up to a seek's target, the pictures no other one needs are skipped while they end well
    // before it (the margin covers the codec's reordering).
    const bool skipUnneeded =
        !std::isnan(is.VideoDropUntil) && packet->pts != AV_NOPTS_VALUE &&
        static_cast<double>(packet->pts) * av_q2d(is.VideoSt->time_base) < is.VideoDropUntil - kSkipBeforeTargetMargin;
    codec->skip_frame = skipUnneeded ? AVDISCARD_NONREF : AVDISCARD_DEFAULT;
    av::avcodec_send_packet(codec, packet.get());
  }
}

bool TPlayerEngine::DropBeforeSeekTarget(TPlaybackState& is, AVFrame& frame) {
  if (std::isnan(is.VideoDropUntil)) return false;
  const double timeBase = av_q2d(is.VideoSt->time_base);
  // A picture without a time cannot be placed: the seek ends at it.
  if (frame.best_effort_timestamp == AV_NOPTS_VALUE) {
    is.VideoDropUntil = std::numeric_limits<double>::quiet_NaN();
    return false;
  }
  const double start = static_cast<double>(frame.best_effort_timestamp) * timeBase;
  const double duration =
      frame.pkt_duration > 0 ? static_cast<double>(frame.pkt_duration) * timeBase : is.FrameDuration;
  // The picture on screen at the target is the last one that starts at or before it.
  if (start + duration > is.VideoDropUntil + kSeekTolerance) {
    is.VideoDropUntil = std::numeric_limits<double>::quiet_NaN();
    if (is.LastDropped != nullptr) av::av_frame_unref(is.LastDropped.get());
    // The pictures' timing starts again here, not at the flush: the decoding up to here took its time.
    // The clock takes the picture's own time (one at 0 would otherwise count as one without a time).
    is.FrameTimer = PlayerNowSeconds();
    is.VideoClock = start;
    return false;
  }
  if (is.LastDropped == nullptr) is.LastDropped.reset(av::av_frame_alloc());
  if (is.LastDropped != nullptr) {
    av::av_frame_unref(is.LastDropped.get());
    av::av_frame_move_ref(is.LastDropped.get(), &frame);
  }
  av::av_frame_unref(&frame);
  return true;
}

int TPlayerEngine::OutputPicture(TPlaybackState& is, AVFrame& frame, double pts, int64_t pos) {
  if (pts != 0) {
    is.VideoClock = pts;
  } else {
    pts = is.VideoClock;
  }
  const double d = is.FrameDuration;
  is.VideoClock = is.VideoClock + d + frame.repeat_pict * d * 0.5;
  return QueuePicture(is, frame, pts, pos);
}

int TPlayerEngine::QueuePicture(TPlaybackState& is, AVFrame& frame, double pts, int64_t pos) {
  {
    std::unique_lock<std::mutex> guard(is.PictQMutex);
    if (is.PictQSize >= playconst::kPictureQueueSize && !is.Refresh)
      is.SkipFrames = std::max(1.0 - playconst::kFrameSkipFactor, is.SkipFrames * (1.0 - playconst::kFrameSkipFactor));
    is.PictQCond.wait(guard, [&is] { return is.PictQSize < playconst::kPictureQueueSize || is.VideoQueue.Aborted(); });
    if (is.VideoQueue.Aborted()) return -1;
  }
  const int slot = is.PictQWIndex;
  TVideoPicture& vp = is.PictQ[slot];
  const int width = frame.width & ~1;
  const int height = frame.height & ~1;
  bool reallocate;
  {
    std::lock_guard<std::mutex> overlay(vp.OverlayLock);
    reallocate = !vp.HasOverlay || vp.PicWidth != width || vp.PicHeight != height;
  }
  if (reallocate) {
    // The texture belongs to the play thread: it makes it and says so through Allocated.
    std::unique_lock<std::mutex> guard(is.PictQMutex);
    vp.Allocated = false;
    is.VideoWidth = frame.width;
    is.VideoHeight = frame.height;
    is.VideoSampleAspect = PictureSampleAspect(*is.VideoSt, frame);
    PlayEvents.Push({peAllocPicture});
    is.PictQCond.wait(guard, [&is, &vp] { return vp.Allocated || is.VideoQueue.Aborted(); });
    if (is.VideoQueue.Aborted()) return -1;
  }
  {
    std::lock_guard<std::mutex> overlay(vp.OverlayLock);
    if (vp.HasOverlay) {
      av::av_frame_unref(vp.Frame.get());
      // Nothing draws on a picture without subtitles or hook: it is shown from the decoder's own planes.
      const bool drawnOn = is.HasSubtitle || Player.FVideoHook;
      const bool keep = IsPlain420(frame.format) && !drawnOn && av::av_frame_ref(vp.Frame.get(), &frame) >= 0;
      for (int i = 0; i < 3; ++i) {
        vp.Planes[i] = keep ? vp.Frame->data[i] : vp.BufferPlanes[i];
        vp.Pitches[i] = keep ? vp.Frame->linesize[i] : vp.BufferPitches[i];
      }
      if (!keep && IsPlain420(frame.format)) {
        const uint8_t* source[4] = {frame.data[0], frame.data[1], frame.data[2], nullptr};
        const int sourcePitch[4] = {frame.linesize[0], frame.linesize[1], frame.linesize[2], 0};
        uint8_t* target[4] = {vp.Planes[0], vp.Planes[1], vp.Planes[2], nullptr};
        int targetPitch[4] = {vp.Pitches[0], vp.Pitches[1], vp.Pitches[2], 0};
        av::av_image_copy(target, targetPitch, source, sourcePitch, AV_PIX_FMT_YUV420P, vp.PicWidth, vp.PicHeight);
      } else if (!keep) {
        is.PictureScaler.reset(av::sws_getCachedContext(
            is.PictureScaler.release(), frame.width, frame.height, static_cast<AVPixelFormat>(frame.format),
            vp.PicWidth, vp.PicHeight, AV_PIX_FMT_YUV420P, SWS_BICUBIC, nullptr, nullptr, nullptr));
        if (is.PictureScaler == nullptr) {
          LogError("Cannot initialize the conversion context");
        } else {
          av::sws_scale(is.PictureScaler.get(), frame.data, frame.linesize, 0, frame.height, vp.Planes, vp.Pitches);
        }
      }
      RunVideoHook(is, frame, vp, pts);
    }
    vp.Uploaded = false;
    vp.BlendedSub = -1;
    vp.PTS = pts;
    vp.Pos = pos;
    vp.SampleAspect = PictureSampleAspect(*is.VideoSt, frame);
  }
  is.PictQWIndex = (slot + 1) % playconst::kPictureQueueSize;
  bool wakeRefresh;
  {
    std::lock_guard<std::mutex> guard(is.PictQMutex);
    vp.TargetClock = ComputeTargetTime(is, pts);
    vp.Serial = ++is.PictureSerial;
    ++is.PictQSize;
    wakeRefresh = std::exchange(is.RefreshWantsPicture, false);
  }
  if (wakeRefresh) is.RefreshWake.Set();
  return 0;
}

void TPlayerEngine::AllocPicture(TPlaybackState& is) {
  VideoOpen(is, false);
  int slot;
  {
    std::lock_guard<std::mutex> guard(is.PictQMutex);
    slot = is.PictQWIndex;
  }
  TVideoPicture& vp = is.PictQ[slot];
  {
    std::lock_guard<std::mutex> overlay(vp.OverlayLock);
    Video->FreePicture(slot);
    vp.Frame.reset(av::av_frame_alloc());
    vp.Buffer.reset();
    vp.HasOverlay = false;
    if (is.LastShownSlot == slot) is.LastShownSlot = -1;
    const int width = is.VideoWidth & ~1;
    const int height = is.VideoHeight & ~1;
    if (Video->HasSurface() && width > 0 && height > 0 && Video->CreatePicture(slot, width, height)) {
      const int size = av::av_image_get_buffer_size(AV_PIX_FMT_YUV420P, width, height, 32);
      vp.Buffer.reset(static_cast<uint8_t*>(av::av_malloc(static_cast<size_t>(size))));
      vp.BufferSize = size;
      uint8_t* planes[4] = {};
      int pitches[4] = {};
      if (vp.Buffer != nullptr && vp.Frame != nullptr &&
          av::av_image_fill_arrays(planes, pitches, vp.Buffer.get(), AV_PIX_FMT_YUV420P, width, height, 32) >= 0) {
        for (int i = 0; i < 3; ++i) {
          vp.Planes[i] = vp.BufferPlanes[i] = planes[i];
          vp.Pitches[i] = vp.BufferPitches[i] = pitches[i];
        }
        vp.PicWidth = width;
        vp.PicHeight = height;
        vp.HasOverlay = true;
        vp.Uploaded = false;
        std::lock_guard<std::mutex> statistics(StatisticsLock);
        Counters.PictureFormat = Video->PictureFormat();
      } else {
        Video->FreePicture(slot);
        vp.Buffer.reset();
      }
    }
  }
  std::lock_guard<std::mutex> guard(is.PictQMutex);
  vp.Allocated = true;
  is.PictQCond.notify_all();
}

void TPlayerEngine::KeepShownPicture(TPlaybackState& is, int slot) {
  TVideoPicture& vp = is.PictQ[slot];
  std::lock_guard<std::mutex> overlay(vp.OverlayLock);
  if (!vp.HasOverlay) return;
  std::lock_guard<std::mutex> guard(is.ShownLock);
  TShownPicture& shown = is.Shown;
  if (shown.Frame == nullptr) shown.Frame.reset(av::av_frame_alloc());
  if (shown.Frame == nullptr) return;
  av::av_frame_unref(shown.Frame.get());
  const bool decoders = vp.Frame != nullptr && vp.Frame->data[0] != nullptr && vp.Planes[0] == vp.Frame->data[0];
  if (decoders) {
    if (av::av_frame_ref(shown.Frame.get(), vp.Frame.get()) < 0) return;
    for (int i = 0; i < 3; ++i) {
      shown.Planes[i] = shown.Frame->data[i];
      shown.Pitches[i] = shown.Frame->linesize[i];
    }
  } else {
    // The slot takes this picture's old buffer (or a new one) for its next picture.
    TAvMemoryPtr<uint8_t> spare = std::move(shown.Buffer);
    if (spare == nullptr || shown.BufferSize != vp.BufferSize)
      spare.reset(static_cast<uint8_t*>(av::av_malloc(static_cast<size_t>(vp.BufferSize))));
    if (spare == nullptr) return;
    shown.Buffer = std::move(vp.Buffer);
    shown.BufferSize = vp.BufferSize;
    const ptrdiff_t shift = spare.get() - shown.Buffer.get();
    for (int i = 0; i < 3; ++i) {
      shown.Planes[i] = vp.Planes[i];
      shown.Pitches[i] = vp.Pitches[i];
      vp.BufferPlanes[i] += shift;
      vp.Planes[i] = vp.BufferPlanes[i];
    }
    vp.Buffer = std::move(spare);
  }
  shown.Width = vp.PicWidth;
  shown.Height = vp.PicHeight;
  shown.PTS = vp.PTS;
  shown.Serial = vp.Serial;
}

void TPlayerEngine::SubtitleThreadBody(TPlaybackState* state) {
  TPlaybackState& is = *state;
  AVCodecContext* codec = is.SubtitleCodec.get();
  const double timeBase = av_q2d(is.SubtitleSt->time_base);
  for (;;) {
    WaitWhilePaused(is, [&is] { return is.SubtitleQueue.Aborted() || is.PausedAtSeek; });
    TPacketPtr packet;
    if (is.SubtitleQueue.Get(packet, true) < 0) return;
    if (IsFlushPacket(*packet)) {
      av::avcodec_flush_buffers(codec);
      continue;
    }
    {
      std::unique_lock<std::mutex> guard(is.SubPQMutex);
      is.SubPQCond.wait(guard,
                        [&is] { return is.SubPQSize < playconst::kSubtitleQueueSize || is.SubtitleQueue.Aborted(); });
      if (is.SubtitleQueue.Aborted()) return;
    }
    const double pts = packet->pts != AV_NOPTS_VALUE ? static_cast<double>(packet->pts) * timeBase : 0;
    AVSubtitle sub{};
    int got = 0;
    if (av::avcodec_decode_subtitle2(codec, &sub, &got, packet.get()) < 0 || got == 0) continue;
    if (sub.format != 0) {
      av::avsubtitle_free(&sub);
      continue;
    }
    for (unsigned i = 0; i < sub.num_rects; ++i) PaletteToYuva(*sub.rects[i]);
    std::lock_guard<std::mutex> guard(is.SubPQMutex);
    TSubPicture& sp = is.SubPQ[is.SubPQWIndex];
    av::avsubtitle_free(&sp.Sub);
    sp.Sub = sub;
    sp.PTS = pts;
    sp.Serial = ++is.SubtitleSerial;
    is.SubPQWIndex = (is.SubPQWIndex + 1) % playconst::kSubtitleQueueSize;
    ++is.SubPQSize;
  }
}

void TPlayerEngine::RefreshThreadBody(TPlaybackState* state) {
  TPlaybackState& is = *state;
  uint64_t posted = 0;  // serial of the newest picture a refresh was posted for
  // Refreshes are one period apart at least: pictures that are all due at once (the video catching up with
  // the sound) go at the period's pace, most of them dropped.
  double nextAllowed = 0;
  while (!is.AbortRequest) {
    if (!is.HasVideo) {
      // The audio visualisation (and the position) has a period of its own.
      if (!is.Refresh.exchange(true)) PlayEvents.Push({peRefresh});
      Sleep(is.HasAudio && is.ShowAudio != 0 ? playconst::kRdftSpeedMs : playconst::kRefreshMs);
      continue;
    }
    is.RefreshWake.Reset();
    TRefreshPlan plan = PlanRefresh(is, posted);
    plan.Due = std::max(plan.Due, nextAllowed);
    if (plan.Serial != 0 && PlayerNowSeconds() >= plan.Due) {
      if (!is.Refresh.exchange(true)) {
        posted = plan.Serial;
        nextAllowed = PlayerNowSeconds() + playconst::kRefreshMs / 1000.0;
        PlayEvents.Push({peRefresh});
      } else {
        // The play thread is still at the last refresh.
        is.RefreshWake.WaitFor(playconst::kRefreshMs);
      }
      continue;
    }
    if (plan.Serial != 0) {
      is.RefreshWake.WaitUntil(ClockPoint(plan.Due));
    } else if (plan.Tick) {
      if (!is.Refresh.exchange(true)) {
        nextAllowed = PlayerNowSeconds() + playconst::kRefreshMs / 1000.0;
        PlayEvents.Push({peRefresh});
      }
      is.RefreshWake.WaitFor(playconst::kRefreshMs);
    } else {
      is.RefreshWake.WaitFor(kRefreshFallbackMs);
    }
  }
}

TRefreshPlan TPlayerEngine::PlanRefresh(TPlaybackState& is, uint64_t posted) {
  TRefreshPlan plan;
  // A picture the last refresh was posted for is left to it while it is pending; one that it left in the
  // queue (it was not due any more when a seek ended meanwhile) is planned again.
  const bool pending = is.Refresh;
  std::lock_guard<std::mutex> guard(is.PictQMutex);
  for (int i = 0; i < is.PictQSize && plan.Serial == 0; ++i) {
    const TVideoPicture& vp = is.PictQ[(is.PictQRIndex + i) % playconst::kPictureQueueSize];
    if (pending && vp.Serial <= posted) continue;
    plan.Serial = vp.Serial;
    // Seeking, whatever is queued goes at once.
    plan.Due = is.Seeking ? 0 : vp.TargetClock;
  }
  plan.Tick = is.PictQSize == 0 && !is.Paused && !is.EndNotified;
  is.RefreshWantsPicture = plan.Serial == 0;
  return plan;
}

void TPlayerEngine::VideoRefreshTimer(TPlaybackState& is, bool advance) {
  if (!is.HasVideo) {
    if (is.HasAudio) {
      VideoDisplay(is);
      UpdatePosition();
    }
    return;
  }
  if (!advance) {
    VideoDisplay(is);
    return;
  }
  bool dropped = false;
  bool shown = false;
  bool wakeRefresh = false;
  // Takes the picture at the read index off the queue; when the queue runs empty, a refresh thread
  // waiting for pictures looks again (the position goes on moving without pictures).
  const auto takePicture = [&is, &wakeRefresh](int slot) {
    std::lock_guard<std::mutex> guard(is.PictQMutex);
    is.PictQRIndex = (slot + 1) % playconst::kPictureQueueSize;
    --is.PictQSize;
    is.PictQCond.notify_all();
    if (is.PictQSize == 0) wakeRefresh = std::exchange(is.RefreshWantsPicture, false) || wakeRefresh;
  };
  for (;;) {
    int size;
    int slot;
    double target;
    double nextTarget;
    double pts;
    uint64_t serial;
    {
      std::lock_guard<std::mutex> guard(is.PictQMutex);
      size = is.PictQSize;
      slot = is.PictQRIndex;
      target = is.PictQ[slot].TargetClock;
      serial = is.PictQ[slot].Serial;
      nextTarget = size > 1 ? is.PictQ[(slot + 1) % playconst::kPictureQueueSize].TargetClock : 0;
    }
    if (size == 0) break;
    const bool seeking = is.Seeking;
    const double now = PlayerNowSeconds();
    if (!seeking && now < target) return;
    TVideoPicture& vp = is.PictQ[slot];
    {
      std::lock_guard<std::mutex> overlay(vp.OverlayLock);
      pts = vp.PTS;
      is.VideoCurrentPos = vp.Pos;
    }
    is.VideoCurrentPTS = pts;
    is.VideoCurrentPTSDrift = pts - now;
    if (size <= 1) nextTarget = target + is.VideoClock - pts;
    const bool late = (now > nextTarget && !is.IsCapture) || seeking;
    if (late) {
      is.SkipFrames = is.SkipFrames * (1.0 + playconst::kFrameSkipFactor);
      if (size > 1 || now > nextTarget + playconst::kLatePictureGrace || seeking) {
        takePicture(slot);
        dropped = true;
        CountDropped();
        continue;
      }
    }
    if (is.HasSubtitle) {
      std::lock_guard<std::mutex> guard(is.SubPQMutex);
      if (is.SubtitleStreamChanged) {
        while (is.SubPQSize > 0) {
          av::avsubtitle_free(&is.SubPQ[is.SubPQRIndex].Sub);
          is.SubPQRIndex = (is.SubPQRIndex + 1) % playconst::kSubtitleQueueSize;
          --is.SubPQSize;
        }
        is.SubtitleStreamChanged = false;
        is.SubPQCond.notify_all();
      } else if (is.SubPQSize > 0) {
        TSubPicture& sp = is.SubPQ[is.SubPQRIndex];
        const bool ended = pts > sp.PTS + sp.Sub.end_display_time / 1000.0;
        const bool nextStarted =
            is.SubPQSize > 1 &&
            pts > is.SubPQ[(is.SubPQRIndex + 1) % playconst::kSubtitleQueueSize].PTS +
                      is.SubPQ[(is.SubPQRIndex + 1) % playconst::kSubtitleQueueSize].Sub.start_display_time / 1000.0;
        if (ended || nextStarted) {
          av::avsubtitle_free(&sp.Sub);
          is.SubPQRIndex = (is.SubPQRIndex + 1) % playconst::kSubtitleQueueSize;
          --is.SubPQSize;
          is.SubPQCond.notify_all();
        }
      }
    }
    if (!Video->HasSurface()) VideoOpen(is, false);
    DrawPicture(is, slot, true);
    KeepShownPicture(is, slot);
    CountShown(pts);
    is.LastShownSlot = slot;
    is.ShownSerial = serial;
    takePicture(slot);
    shown = true;
    break;
  }
  if (wakeRefresh) is.RefreshWake.Set();
  // The position follows the picture on the screen, also while late ones are dropped to catch up.
  if (!dropped || shown) UpdatePosition();
}

void TPlayerEngine::UpdatePosition() {
  TPlaybackState* is = Current;
  if (is == nullptr || is->IsImageSequence) return;
  int64_t position;
  if (is->HasVideo) {
    position = std::llround(GetVideoClock(*is) * 1000000.0) - is->StartTime;
  } else if (is->HasAudio) {
    position = std::llround(GetAudioClock(*is) * 1000000.0) - is->StartTime;
    if (is->AudioDuration > 0 && position >= is->AudioDuration && position < is->FileDuration)
      position = is->FileDuration;
  } else {
    return;
  }
  if (is->HasVideo) position = HoldBackSteps(*is, position);
  Player.FCurrentPosition = position;
  if (is->FileDuration > 0 && position >= is->FileDuration) {
    position = is->FileDuration;
    if (Player.FLastReportedPosition != is->FileDuration) Player.FLastReportedPosition = 0;
  }
  bool hasHandler;
  {
    std::lock_guard<std::mutex> guard(Player.FHandlerLock);
    hasHandler = static_cast<bool>(Player.FOnPosition);
  }
  const int64_t last = Player.FLastReportedPosition;
  if (last == AV_NOPTS_VALUE || std::llabs(position - last) > 10000) {
    Player.FLastReportedPosition = position;
    if (hasHandler) QueueNotification({nkPosition, psPlay, position});
  }
  ReportEndWhenShown(*is);
}

int64_t TPlayerEngine::HoldBackSteps(TPlaybackState& is, int64_t position) {
  uint64_t flush;
  bool shownSinceFlush;
  {
    std::lock_guard<std::mutex> guard(is.PictQMutex);
    flush = is.PicturesBeforeFlush;
    shownSinceFlush = is.ShownSerial > flush;
  }
  // Until a picture from after the flush is shown, the clock is the old one; the first position after it
  // starts the new floor.
  if (!shownSinceFlush) return position;
  if (is.PositionFloorFlush != flush) {
    is.PositionFloorFlush = flush;
    is.PositionSinceFlush = position;
  }
  is.PositionSinceFlush = std::max(is.PositionSinceFlush, position);
  return is.PositionSinceFlush;
}

// The end is reported once, after psPlay and after the last picture has been shown; a seek makes it
// reportable again.
void TPlayerEngine::ReportEndWhenShown(TPlaybackState& is) {
  bool hasHandler;
  {
    std::lock_guard<std::mutex> guard(Player.FHandlerLock);
    hasHandler = static_cast<bool>(Player.FOnPosition);
  }
  bool shownAll = true;
  if (is.HasVideo) {
    std::lock_guard<std::mutex> guard(is.PictQMutex);
    // A still picture stays on the screen until the playback is stopped; one that gave out no picture at
    // all has nothing to show and ends like any other file.
    if (is.IsImageSequence && is.PictureSerial > 0) return;
    shownAll = is.VideoEnded && is.PictQSize == 0;
  }
  if (!is.IsCapture && is.PlayPosted && is.Drained && shownAll && !is.EndNotified.exchange(true)) {
    // The end is the end of the file: the position says so too.
    if (is.FileDuration > 0 && Player.FLastReportedPosition != is.FileDuration) {
      Player.FCurrentPosition = is.FileDuration;
      Player.FLastReportedPosition = is.FileDuration;
      if (hasHandler) QueueNotification({nkPosition, psPlay, is.FileDuration});
    }
    PostState(psEnd);
  }
}

}  // namespace zephrion
