// Arbitrary bytes opened from memory, described and decoded to the end.
#include "decode/FFDecoder.h"
#include "decode/MemoryInput.h"
#include "tests/fuzz/FuzzTargets.h"

namespace zephrion::fuzz {

void FuzzDecoder(const uint8_t* data, size_t size) {
  TMemoryInput input(data, size);
  TFFDecoder decoder;
  if (!decoder.LoadFile(input.Context(), "fuzz-input")) return;
  TFileStreamInfo info;
  decoder.GetFileStreamInfo(info);
  decoder.GetFileInfoText();
  // A still-picture sequence would give its picture for ever: a few hundred pictures say enough.
  for (int picture = 0; picture < 500 && decoder.Decode(-1); ++picture) {
    Bitmap bitmap;
    decoder.CopyToBitmap(bitmap);
  }
}

}  // namespace zephrion::fuzz
