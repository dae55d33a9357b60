// Storage and name tables of the FFmpeg function pointers.
#include "media/Av.h"
#include "media/LibraryBinding.h"

namespace av {
// Each entry of the name lists expands to one pointer of the library function's own type. It
// starts as null, so a call made before the libraries are bound would go through a null pointer.
#define ZEPHRION_BIND(name) decltype(&::name) name = nullptr;
#include "media/AvUtilNames.inc"
#include "media/SwResampleNames.inc"
#include "media/SwScaleNames.inc"
#include "media/PostProcNames.inc"
#include "media/AvCodecNames.inc"
#include "media/AvFormatNames.inc"
#include "media/AvFilterNames.inc"
#include "media/AvDeviceNames.inc"
#undef ZEPHRION_BIND
}  // namespace av

namespace zephrion {

// The same lists now yield table rows: av_malloc becomes {"av_malloc", address of av::av_malloc},
// which gives a loader both the symbol to look up and the place to store what it finds.
#define ZEPHRION_BIND(name) {#name, reinterpret_cast<void**>(&av::name)},

std::span<const TBoundName> AvUtilNames() {
  // Static, so the returned span stays valid after the call; the tables below rely on the same.
  static const TBoundName names[] = {
#include "media/AvUtilNames.inc"
  };
  return names;
}

std::span<const TBoundName> SwResampleNames() {
  static const TBoundName names[] = {
#include "media/SwResampleNames.inc"
  };
  return names;
}

std::span<const TBoundName> SwScaleNames() {
  static const TBoundName names[] = {
#include "media/SwScaleNames.inc"
  };
  return names;
}

std::span<const TBoundName> PostProcNames() {
  static const TBoundName names[] = {
#include "media/PostProcNames.inc"
  };
  return names;
}

std::span<const TBoundName> AvCodecNames() {
  static const TBoundName names[] = {
#include "media/AvCodecNames.inc"
  };
  return names;
}

std::span<const TBoundName> AvFormatNames() {
  static const TBoundName names[] = {
#include "media/AvFormatNames.inc"
  };
  return names;
}

std::span<const TBoundName> AvFilterNames() {
  static const TBoundName names[] = {
#include "media/AvFilterNames.inc"
  };
  return names;
}

// Storage and table row come from the same list, so a function added there gets both.
std::span<const TBoundName> AvDeviceNames() {
  static const TBoundName names[] = {
#include "media/AvDeviceNames.inc"
  };
  return names;
}

}  // namespace zephrion
