// The encoder component as the application places it: TCustomEncoder with its properties published.
#pragma once

#include "encoder/CustomEncoder.h"

namespace zephrion {

class TFFEncoder : public TCustomEncoder {
 public:
  // Preview: bit 0 of every task's preview flags (built-in preview window), now and for later tasks.
  using TCustomEncoder::GetPreview;
  using TCustomEncoder::SetPreview;
  // PreviewBitmap: bit 1 (OnPreviewBitmap events).
  using TCustomEncoder::GetPreviewBitmap;
  using TCustomEncoder::SetPreviewBitmap;
  // ProgressInterval: milliseconds between progress events, at least 100 (default 500).
  using TCustomEncoder::GetProgressInterval;
  using TCustomEncoder::GetThreadPriority;
  using TCustomEncoder::SetProgressInterval;
  using TCustomEncoder::SetThreadPriority;
  // TriggerEventInMainThread: progress and preview events run on the main thread (default true).
  using TCustomEncoder::GetTriggerEventInMainThread;
  using TCustomEncoder::SetTriggerEventInMainThread;
  // ThreadsPerTask: codec threads of each task's engine; 0 (default) shares the whole machine among the
  // tasks that run: a task that starts takes its part of the threads the running ones do not hold, and a
  // task whose part is the whole machine leaves the count to the codec's own choice. At most
  // MostCodecThreads() (ThreadBudget.h).
  using TCustomEncoder::GetThreadsPerTask;
  using TCustomEncoder::SetThreadsPerTask;

  using TCustomEncoder::SetOnAudioHook;
  using TCustomEncoder::SetOnPreviewBitmap;
  using TCustomEncoder::SetOnProgress;
  using TCustomEncoder::SetOnTaskStart;
  using TCustomEncoder::SetOnTerminate;
  using TCustomEncoder::SetOnVideoInputHook;
  using TCustomEncoder::SetOnVideoOutputHook;
};

}  // namespace zephrion
