// The video hooks and the preview of a job: the two bitmap converters, the hook call protocol, the output
// hook's private copy of the picture to encode, and the throttled preview under the process-wide lock.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

#include "engine/HookHandlers.h"
#include "engine/Previewer.h"
#include "media/BitmapConverter.h"
#include "media/LibraryHolders.h"

namespace zephrion {

// Bits of the preview flags.
inline constexpr int kPreviewWindow = 1;   // the built-in previewer window
inline constexpr int kPreviewHandler = 2;  // the owner's PreviewHandler

// Serialises the previews of every job of the process with each other and with SetPreviewFlags.
std::mutex& PreviewLock();

class TVideoHooks {
 public:
  using TClock = std::function<int64_t()>;  // wall clock, us

  // No clock: the system's monotonic clock.
  explicit TVideoHooks(TCustomFFmpeg* owner, TClock clock = {});
  TVideoHooks(const TVideoHooks&) = delete;
  TVideoHooks& operator=(const TVideoHooks&) = delete;

  TVideoHookHandler VideoHookHandler;  // decoded pictures
  TVideoHookHandler PostHookHandler;   // pictures about to be encoded
  TPreviewHandler PreviewHandler;

  // Both converters back to RgbBitDepth, the output hook's copy released and the preview state reset (the
  // previewer released); the handlers stay.
  void Reset();
  int RgbBitDepth() const { return Depth; }
  // A new depth resets both converters.
  void SetRgbBitDepth(int depth);

  // Under the preview lock: stores the flags and makes the next preview convert the picture itself.
  void SetPreviewFlags(int flags);
  int PreviewFlags() const;

  TBitmapConverter& InputHookConverter() { return InputConverter; }
  TBitmapConverter& PreviewConverter() { return PostConverter; }

  // Shows the picture to Handler as a bitmap of Converter and writes the drawing back while the handler
  // leaves its update flag set. A failed conversion or the handler's unhook request removes the handler; a
  // handler that raises is logged and stays. BitmapReady: the converter's bitmap shows the picture as it
  // goes on.
  void CallVideoHook(TVideoHookHandler& handler, TBitmapConverter& converter, const TPicture& picture,
                     AVPixelFormat format, int width, int height, int frameNumber, int64_t position, bool& bitmapReady);

  // The output hook on a private copy of Final (the encoder's format and size): the picture to encode,
  // which is the copy, or Final itself when no copy could be made.
  AVFrame* OutputHook(AVFrame* final, int frameNumber, int64_t position, bool& bitmapReady);

  // The preview of the picture about to be encoded, at most once per IntervalUs.
  void Preview(const TPicture& picture, AVPixelFormat format, int width, int height, int frameNumber, int64_t position,
               bool bitmapReady, int64_t intervalUs);

 private:
  void StoreFlags(int flags);  // releases the previewer when the window bit goes off
  bool ConvertForPreview(const TPicture& picture, AVPixelFormat format, int width, int height, bool bitmapReady);

  TCustomFFmpeg* Owner;
  TClock Clock;
  int Depth = 24;
  TBitmapConverter InputConverter;
  TBitmapConverter PostConverter;
  TFramePtr PostHookFrame;
  int Flags = 0;
  bool ForcePreviewConvert = false;
  int64_t LastPreviewTime = 0;
  std::unique_ptr<TPreviewer> Previewer;
};

}  // namespace zephrion
