// The frame hooks of a job: external modules that change every decoded picture, run in the order they
// were added. The vhook option adds them, the video path runs them, the release of the job releases them.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/FrameHookModule.h"

namespace zephrion {

struct TFrameHook {
  TFrameHookConfigureFn Configure = nullptr;
  TFrameHookProcessFn Process = nullptr;
  TFrameHookReleaseFn Release = nullptr;
  void* Ctx = nullptr;  // made by Configure
};

// The hooks of one job; whatever is still listed is released with the list.
class TFrameHookList {
 public:
  TFrameHookList() = default;
  ~TFrameHookList();
  TFrameHookList(const TFrameHookList&) = delete;
  TFrameHookList& operator=(const TFrameHookList&) = delete;

  std::vector<TFrameHook> Hooks;
};

// Loads the module Argv[0] (once per process) and appends a hook configured with all the arguments.
// 0, or -1 module not loadable, -2 no arguments or an entry point missing, -12 out of memory, -22
// "Configure" failed; a failure leaves the list as it was. Diagnostics go to the library log.
int FrameHookAdd(TFrameHookList& list, int argc, char* argv[]);

// Every hook's "Process" on the picture, in list order.
void FrameHookProcess(const TFrameHookList& list, TFrameHookPicture& picture, int pixelFormat, int width, int height,
                      int64_t pts);

// Every hook's "Release" with its context, in order; the list is empty afterwards.
void FrameHookRelease(TFrameHookList& list);

}  // namespace zephrion
