// The libFuzzer program of one target: ZEPHRION_FUZZ_TARGET names its function (FuzzTargets.h).
#include <cstddef>
#include <cstdint>

#include "tests/fuzz/FuzzTargets.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  zephrion::fuzz::StartFuzzing();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zephrion::fuzz::ZEPHRION_FUZZ_TARGET(data, size);
  return 0;
}
