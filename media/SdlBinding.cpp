// Storage and name table of the SDL 2 function pointers.
#include "media/Sdl.h"
#include "media/LibraryBinding.h"

namespace sdl {
#define ZEPHRION_BIND(name) decltype(&::name) name = nullptr;
#include "media/SdlNames.inc"
#undef ZEPHRION_BIND
}  // namespace sdl

namespace zephrion {

#define ZEPHRION_BIND(name) {#name, reinterpret_cast<void**>(&sdl::name)},

std::span<const TBoundName> SdlNames() {
  static const TBoundName names[] = {
#include "media/SdlNames.inc"
  };
  return names;
}

}  // namespace zephrion
