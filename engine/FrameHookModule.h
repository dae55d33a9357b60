// What a frame hook module exports, with C linkage: "Process" (required), "Configure" and "Release"
// (optional). A module includes this header only; it needs nothing else of the program.
#pragma once

#include <stdint.h>

namespace zephrion {

// The picture a module works on, in place: four plane pointers and their line sizes.
struct TFrameHookPicture {
  uint8_t* Data[4];
  int Linesize[4];
};

extern "C" {
// Makes the module's context for one hook from its arguments (Argv[0] is the module path); 0 on success.
typedef int (*TFrameHookConfigureFn)(void** context, int argc, char* argv[]);
// Changes the picture (a library pixel format number, its size, its time in microseconds).
typedef void (*TFrameHookProcessFn)(void* context, TFrameHookPicture* picture, int pixelFormat, int width, int height,
                                    int64_t pts);
typedef void (*TFrameHookReleaseFn)(void* context);
}

}  // namespace zephrion
