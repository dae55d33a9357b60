// A frame hook module for the engine tests, built in several variants:
//   ZEPHRION_HOOK_CONFIGURE 1: "Configure" takes "set N" or "add N" (default "add 1"); 2: it fails (returns 1);
//                           0: no "Configure" (every picture gets 1 added).
//   ZEPHRION_HOOK_PROCESS 0: no "Process".
// Process changes every byte of the first plane; "HookStats" reports how often Configure, Process and
// Release ran in this process.
#include <cstdlib>
#include <cstring>
#include <memory>

#include "engine/FrameHookModule.h"

using zephrion::TFrameHookPicture;

namespace {

struct THookContext {
  bool Set = false;
  int Value = 1;
};

int Configured = 0;
int Processed = 0;
int Released = 0;

[[maybe_unused]] void ChangePicture(const THookContext& context, TFrameHookPicture* picture, int width, int height) {
  for (int row = 0; row < height; ++row) {
    uint8_t* line = picture->Data[0] + static_cast<ptrdiff_t>(row) * picture->Linesize[0];
    for (int column = 0; column < width; ++column)
      line[column] = static_cast<uint8_t>(context.Set ? context.Value : line[column] + context.Value);
  }
}

}  // namespace

extern "C" {

__attribute__((visibility("default"))) void HookStats(int* configured, int* processed, int* released) {
  *configured = Configured;
  *processed = Processed;
  *released = Released;
}

#if ZEPHRION_HOOK_CONFIGURE == 1
__attribute__((visibility("default"))) int Configure(void** context, int argc, char* argv[]) {
  auto made = std::make_unique<THookContext>();
  if (argc >= 3) {
    made->Set = std::strcmp(argv[1], "set") == 0;
    made->Value = std::atoi(argv[2]);
  }
  *context = made.release();
  ++Configured;
  return 0;
}
#elif ZEPHRION_HOOK_CONFIGURE == 2
__attribute__((visibility("default"))) int Configure(void** /*context*/, int /*argc*/, char** /*argv*/) {
  ++Configured;
  return 1;
}
#endif

#if ZEPHRION_HOOK_PROCESS
__attribute__((visibility("default"))) void Process(void* context, TFrameHookPicture* picture, int /*pixelFormat*/,
                                                    int width, int height, int64_t /*pts*/) {
  ++Processed;
  const THookContext fallback;
  ChangePicture(context != nullptr ? *static_cast<THookContext*>(context) : fallback, picture, width, height);
}
#endif

__attribute__((visibility("default"))) void Release(void* context) {
  ++Released;
  std::unique_ptr<THookContext> owned(static_cast<THookContext*>(context));
}
}
