// The picture queue: the video thread fills a slot with a decoded picture (converted, drawn on by the
// hook), the play thread makes the slots' textures and keeps the picture it showed for the snapshot.
#include <algorithm>
#include <utility>

#include "media/FFLog.h"
#include "play/PlayerEngine.h"

namespace zephrion {
namespace {

// Both formats have the same plane layout, so their planes can be used or copied without a scaler.
bool IsPlain420(int format) { return format == AV_PIX_FMT_YUV420P || format == AV_PIX_FMT_YUVJ420P; }

}  // namespace

// Runs on the video thread: waits for a free slot, has the play thread remake the slot when the
// size changed, fills it, and only then publishes it with Push. Returns -1 once the video queue is
// aborted.
int TPlayerEngine::QueuePicture(TPlaybackState& is, AVFrame& frame, double pts, int64_t pos) {
  {
    std::unique_lock<std::mutex> guard(is.PictQMutex);
    if (is.PictQ.Full() && !is.Refresh)
      is.SkipFrames = std::max(1.0 - playconst::kFrameSkipFactor, is.SkipFrames * (1.0 - playconst::kFrameSkipFactor));
    // Aborting the packet queue signals only that queue's own condition, so whoever aborts must
    // also notify PictQCond to end this wait.
    is.PictQCond.wait(guard, [&is] { return !is.PictQ.Full() || is.VideoQueue.Aborted(); });
    if (is.VideoQueue.Aborted()) return -1;
  }
  // Only this thread moves the write end: the slot stays the same outside the lock.
  const int slot = is.PictQ.WriteSlot();
  TVideoPicture& vp = is.PictQ[slot];
  // Chroma planes have half the size, so odd sizes are rounded down: 853 x 481 becomes 852 x 480.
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
    // Cleared before the event is pushed and under the mutex, so the play thread's answer cannot
    // be overwritten or missed.
    vp.Allocated = false;
    // AllocPicture takes the size of the new texture from these two.
    is.VideoWidth = frame.width;
    is.VideoHeight = frame.height;
    is.VideoSampleAspect = PictureSampleAspect(*is.VideoSt, frame);
    PlayEvents.Push({peAllocPicture});
    // Waiting releases the mutex, which AllocPicture needs in order to answer.
    is.PictQCond.wait(guard, [&is, &vp] { return vp.Allocated || is.VideoQueue.Aborted(); });
    if (is.VideoQueue.Aborted()) return -1;
  }
  {
    std::lock_guard<std::mutex> overlay(vp.OverlayLock);
    // Allocation may have failed. The picture is then queued without pixels, so its time still
    // passes through the queue.
    if (vp.HasOverlay) {
      av::av_frame_unref(vp.Frame.get());
      // Nothing draws on a picture without subtitles or hook: it is shown from the decoder's own planes.
      const bool drawnOn = is.HasSubtitle || Settings.VideoHook;
      // The reference keeps the decoder's planes valid after the caller lets go of its frame. If
      // it cannot be made, the pixels are copied below. A picture that gets drawn on needs its own
      // copy, since the decoder may still predict from these planes.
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
        // The old context is handed over with release because the call either returns it for the
        // same parameters or frees it and makes another; keeping ownership here would free it
        // twice.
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
  bool wakeRefresh;
  {
    std::lock_guard<std::mutex> guard(is.PictQMutex);
    vp.TargetClock = ComputeTargetTime(is, pts);
    vp.Serial = ++is.PictureSerial;
    // From here on the play thread may use the slot, so everything it reads must be written before
    // this.
    is.PictQ.Push();
    // Read and cleared under the same lock as the push, so one request for a picture leads to one
    // wake-up.
    wakeRefresh = std::exchange(is.RefreshWantsPicture, false);
  }
  if (wakeRefresh) is.RefreshWake.Set();
  return 0;
}

// The play thread's half of the exchange with QueuePicture, which is blocked until Allocated is
// set; this is why the write slot cannot move in the meantime.
void TPlayerEngine::AllocPicture(TPlaybackState& is) {
  VideoOpen(is, false);
  int slot;
  {
    std::lock_guard<std::mutex> guard(is.PictQMutex);
    slot = is.PictQ.WriteSlot();
  }
  TVideoPicture& vp = is.PictQ[slot];
  {
    std::lock_guard<std::mutex> overlay(vp.OverlayLock);
    Video->FreePicture(slot);
    vp.Frame.reset(av::av_frame_alloc());
    vp.Buffer.reset();
    vp.HasOverlay = false;
    // The slot's texture has just been freed, so it can no longer be shown again as the last
    // picture.
    if (is.LastShownSlot == slot) is.LastShownSlot = -1;
    const int width = is.VideoWidth & ~1;
    const int height = is.VideoHeight & ~1;
    if (Video->HasSurface() && width > 0 && height > 0 && Video->CreatePicture(slot, width, height)) {
      // Rows are aligned to 32 bytes: a width of 852 gives a luma pitch of 864 and chroma pitches
      // of 448. The fill call below must use the same alignment, or the planes would not match the
      // size.
      const int size = av::av_image_get_buffer_size(AV_PIX_FMT_YUV420P, width, height, 32);
      vp.Buffer.reset(static_cast<uint8_t*>(av::av_malloc(static_cast<size_t>(size))));
      vp.BufferSize = size;
      uint8_t* planes[4] = {};
      int pitches[4] = {};
      if (vp.Buffer != nullptr && vp.Frame != nullptr &&
          av::av_image_fill_arrays(planes, pitches, vp.Buffer.get(), AV_PIX_FMT_YUV420P, width, height, 32) >= 0) {
        for (int i = 0; i < 3; ++i) {
          // BufferPlanes remembers the slot's own memory, because QueuePicture may point Planes at
          // a decoder frame and needs the way back.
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
        // Gives the texture back when its memory could not be had, so a slot without an overlay
        // does not hold one.
        Video->FreePicture(slot);
        vp.Buffer.reset();
      }
    }
  }
  std::lock_guard<std::mutex> guard(is.PictQMutex);
  // Set after a failure too: it means answered, not successful, and without it the video thread
  // would keep waiting. HasOverlay tells the outcome.
  vp.Allocated = true;
  is.PictQCond.notify_all();
}

// Keeps the picture without copying pixels, by sharing the decoder's frame or by trading buffers
// with the slot. After a trade the slot's planes no longer hold this picture, so any upload from
// them must come first. ShownLock is taken inside OverlayLock, and other code needing both must
// keep that order.
void TPlayerEngine::KeepShownPicture(TPlaybackState& is, int slot) {
  TVideoPicture& vp = is.PictQ[slot];
  std::lock_guard<std::mutex> overlay(vp.OverlayLock);
  if (!vp.HasOverlay) return;
  std::lock_guard<std::mutex> guard(is.ShownLock);
  TShownPicture& shown = is.Shown;
  if (shown.Frame == nullptr) shown.Frame.reset(av::av_frame_alloc());
  if (shown.Frame == nullptr) return;
  av::av_frame_unref(shown.Frame.get());
  // A slot may hold a frame object with no data, so the plane addresses decide whose memory the
  // picture is in.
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
    // After a change of video size the old buffer no longer fits the slot, so a new one is
    // allocated.
    if (spare == nullptr || shown.BufferSize != vp.BufferSize)
      spare.reset(static_cast<uint8_t*>(av::av_malloc(static_cast<size_t>(vp.BufferSize))));
    if (spare == nullptr) return;
    shown.Buffer = std::move(vp.Buffer);
    shown.BufferSize = vp.BufferSize;
    const ptrdiff_t shift = spare.get() - shown.Buffer.get();
    for (int i = 0; i < 3; ++i) {
      // Taken before the slot's pointers move, since these addresses lie in the buffer that now
      // belongs to the shown picture.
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

}  // namespace zephrion
