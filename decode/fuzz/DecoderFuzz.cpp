// libFuzzer target: arbitrary bytes opened from memory, described and decoded to the end.
#include <cstdio>
#include <cstdlib>

#include "decode/FFDecoder.h"
#include "decode/MemoryInput.h"
#include "media/FFLoad.h"

using namespace zephrion;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  if (!LoadLibs(kEngineLibraries)) {
    std::fprintf(stderr, "%s\n", GetLastLoadError().c_str());
    std::abort();
  }
  GetLogger().SetLogLevel(llQuiet);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TMemoryInput input(data, size);
  TFFDecoder decoder;
  if (!decoder.LoadFile(input.Context(), "fuzz-input")) return 0;
  TFileStreamInfo info;
  decoder.GetFileStreamInfo(info);
  decoder.GetFileInfoText();
  // A still-picture sequence would give its picture for ever: a few hundred pictures say enough.
  for (int picture = 0; picture < 500 && decoder.Decode(-1); ++picture) {
    Bitmap bitmap;
    decoder.CopyToBitmap(bitmap);
  }
  return 0;
}
