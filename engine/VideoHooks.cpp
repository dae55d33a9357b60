/*
 * Shows pictures to user handlers as RGB bitmaps, writes their drawing back and feeds the preview.
 * The output hook and the preview share PostConverter, so a bitmap made for the hook can be
 * previewed without a second conversion; bitmapReady carries that from one call to the other. The
 * preview flags, the time of the last preview and the previewer are guarded by PreviewLock, which
 * Preview holds for its whole run. A handler or preview that fails to get its bitmap is switched
 * off rather than tried again for each picture.
 */
#include "engine/VideoHooks.h"

#include <chrono>
#include <exception>
#include <string>
#include <thread>

#include "media/FFLog.h"
#include "media/MainThread.h"

namespace zephrion {
namespace {

constexpr const char* kToRgbFailed = "Cannot initialize the toRGB conversion context";

}  // namespace

std::mutex& PreviewLock() {
  static std::mutex lock;
  return lock;
}

// Depth is declared before the converters and so already has its default when they are built from
// it.
TVideoHooks::TVideoHooks(TCustomFFmpeg* owner, TClock clock)
    : Owner(owner), Clock(std::move(clock)), InputConverter(Depth), PostConverter(Depth) {
  if (!Clock)
    Clock = [] {
      return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
          .count();
    };
}

// The flags are kept, so a preview that was on stays on. With the last time back at 0, the next
// one is due as soon as the clock is past the interval.
void TVideoHooks::Reset() {
  InputConverter.ResetConverter(Depth);
  PostConverter.ResetConverter(Depth);
  PostHookFrame.reset();
  std::lock_guard<std::mutex> lock(PreviewLock());
  LastPreviewTime = 0;
  ForcePreviewConvert = false;
  Previewer.reset();
}

void TVideoHooks::SetRgbBitDepth(int depth) {
  if (depth == Depth) return;
  Depth = depth;
  InputConverter.ResetConverter(Depth);
  PostConverter.ResetConverter(Depth);
}

void TVideoHooks::SetPreviewFlags(int flags) {
  std::unique_lock<std::mutex> lock(PreviewLock(), std::defer_lock);
  // A preview may be waiting for the main thread while it holds the lock: the main thread serves it.
  if (IsMainThread()) {
    // A millisecond of sleep is taken only when no waiting call was served, which keeps the loop
    // from spinning.
    while (!lock.try_lock())
      if (!CheckSynchronize()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  } else {
    lock.lock();
  }
  StoreFlags(flags);
  ForcePreviewConvert = true;
}

int TVideoHooks::PreviewFlags() const {
  std::lock_guard<std::mutex> lock(PreviewLock());
  return Flags;
}

// Both callers hold PreviewLock. The previewer goes only when the window bit changes from set to
// clear: flags 3 to 2 release it, 2 to 0 do not.
void TVideoHooks::StoreFlags(int flags) {
  if ((Flags & kPreviewWindow) != 0 && (flags & kPreviewWindow) == 0) Previewer.reset();
  Flags = flags;
}

void TVideoHooks::CallVideoHook(TVideoHookHandler& handler, TBitmapConverter& converter, const TPicture& picture,
                                AVPixelFormat format, int width, int height, int frameNumber, int64_t position,
                                bool& bitmapReady) {
  const bool ok = converter.FrameToRgb(picture, format, width, height, false);
  bitmapReady = ok;
  bool unhook = !ok;
  if (!ok) GetLogger().Log(Owner, llError, kToRgbFailed);
  if (ok) {
    bool update = true;
    try {
      handler(Owner, converter.Bitmap(), frameNumber, position, update, unhook);
    } catch (const std::exception& error) {
      GetLogger().Log(Owner, llError, std::string("Error occurs VideoHook event: ") + error.what());
      // Whatever the handler drew before it raised is not written back.
      update = false;
    }
    if (update) {
      // Must run before RgbToFrame, which converts from the source rows filled here.
      converter.BitmapToSource();
      // Only a converted picture needs to go back; otherwise the bitmap's rows were the picture's own.
      if (converter.Source().Data[0] == converter.Picture().Data[0] &&
          !converter.RgbToFrame(picture, format, width, height)) {
        GetLogger().Log(Owner, llError, "Cannot initialize the fromRGB conversion context");
        unhook = true;
      }
    } else if (PreviewFlags() != 0) {
      bitmapReady = false;  // the bitmap shows drawing the video does not have
    }
  }
  // handler refers to the owner's member, so it is cleared only after its call has returned.
  if (unhook) handler = nullptr;
}

// Each call starts from a fresh copy of final, so when a picture is encoded several times the
// drawing of one frame does not show in the next.
AVFrame* TVideoHooks::OutputHook(AVFrame* final, int frameNumber, int64_t position, bool& bitmapReady) {
  AVFrame* copy = PostHookFrame.get();
  if (copy == nullptr || copy->width != final->width || copy->height != final->height ||
      copy->format != final->format) {
    PostHookFrame.reset(av::av_frame_alloc());
    copy = PostHookFrame.get();
    if (copy != nullptr) {
      copy->format = final->format;
      copy->width = final->width;
      copy->height = final->height;
      if (av::av_frame_get_buffer(copy, 0) < 0) PostHookFrame.reset();
    }
    copy = PostHookFrame.get();
  }
  // The encoder may still hold the buffers of the copy sent before; make_writable then provides
  // new ones. On failure final is encoded without the hook, and bitmapReady stays as the caller
  // set it.
  if (copy == nullptr || av::av_frame_make_writable(copy) < 0 || av::av_frame_copy(copy, final) < 0 ||
      av::av_frame_copy_props(copy, final) < 0) {
    GetLogger().Log(Owner, llError, "hook buf malloc error.");
    return final;
  }
  CallVideoHook(PostHookHandler, PostConverter, PictureOf(*copy), static_cast<AVPixelFormat>(copy->format), copy->width,
                copy->height, frameNumber, position, bitmapReady);
  return copy;
}

bool TVideoHooks::ConvertForPreview(const TPicture& picture, AVPixelFormat format, int width, int height,
                                    bool bitmapReady) {
  // A forced conversion passes over the hook's ready bitmap and makes a new one from the picture.
  const bool ok = (bitmapReady && !ForcePreviewConvert) || PostConverter.FrameToRgb(picture, format, width, height);
  if (!ok) GetLogger().Log(Owner, llError, kToRgbFailed);
  return ok;
}

void TVideoHooks::Preview(const TPicture& picture, AVPixelFormat format, int width, int height, int frameNumber,
                          int64_t position, bool bitmapReady, int64_t intervalUs) {
  std::lock_guard<std::mutex> lock(PreviewLock());
  int flags = Flags;
  // With both bits set and a handler assigned, only the handler is served. It runs under
  // PreviewLock, which is not recursive, so it must not call PreviewFlags or SetPreviewFlags.
  if ((flags & kPreviewHandler) != 0 && PreviewHandler) {
    const int64_t now = Clock();
    // With an interval of 500000 and a last preview at 1000000, time 1500000 is too early and
    // 1500001 is due.
    if (now - LastPreviewTime > intervalUs) {
      const bool ok = ConvertForPreview(picture, format, width, height, bitmapReady);
      if (ok) PreviewHandler(Owner, PostConverter.Bitmap(), frameNumber, position);
      LastPreviewTime = now;
      if (!ok) flags &= ~kPreviewHandler;
    }
  } else if ((flags & kPreviewWindow) != 0) {
    const int64_t now = Clock();
    if (now - LastPreviewTime > intervalUs) {
      bool ok = ConvertForPreview(picture, format, width, height, bitmapReady);
      if (ok) {
        // Created at the first preview that is due, not when the flag is set.
        if (!Previewer) {
          Previewer = CreatePreviewer();
          if (!Previewer) GetLogger().Log(Owner, llWarning, "No conversion previewer is available: preview window off");
        }
        ok = Previewer && Previewer->ShowPicture(*PostConverter.Bitmap(), frameNumber, position);
      }
      LastPreviewTime = now;
      // Without a previewer, or when it turns the picture down, the window bit goes off and
      // StoreFlags releases the previewer.
      if (!ok) flags &= ~kPreviewWindow;
    }
  }
  // The lock has been held since Flags was read, so no newer setting is overwritten.
  StoreFlags(flags);
  ForcePreviewConvert = false;
}

}  // namespace zephrion
