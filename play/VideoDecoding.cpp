// The video thread: decodes the pictures, drops those before a seek's target and hands the others to the
// picture queue with their presentation times.
#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

#include "play/PlayerEngine.h"
#include "play/TextSubtitleOverlay.h"

namespace zephrion {
namespace {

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
  std::optional<TTextSubtitleOverlay> text;
  if (!Settings.TextSubtitleFile.empty()) text.emplace(Settings.TextSubtitleFile, Settings.TextSubtitleTrack);
  bool toldTextProblem = false;
  for (;;) {
    is.WaitWhilePaused([&is] { return is.VideoQueue.Aborted() || is.PausedAtSeek || is.PauseAfterFrames != 0; });
    int64_t pts = 0;
    int64_t pos = -1;
    const int got = GetVideoFrame(is, *frame, pts, pos);
    if (got < 0) break;
    if (got == 0) continue;
    if (text && !text->Draw(*frame, is.VideoSt->time_base) && !text->Problem().empty() && !toldTextProblem) {
      Log(llWarning, "Subtitles of " + Settings.TextSubtitleFile + " are not shown: " + text->Problem());
      toldTextProblem = true;
    }
    if (is.Seeking && is.FlushSeen) {
      is.Seeking = false;
      is.PausedAtSeek = false;
    }
    const int result = OutputPicture(is, *frame, static_cast<double>(pts) * timeBase, pos);
    av::av_frame_unref(frame.get());
    if (result < 0) break;
    // Only a picture from after the last seek releases a caller waiting for it, and ends the seek.
    if (is.FlushSeen) {
      if (Status.Seeking && !is.SeekRequest) Status.Seeking = false;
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
        is.PictQCond.wait(guard, [&is] { return is.PictQ.Empty() || is.VideoQueue.Aborted(); });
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

}  // namespace zephrion
