// Storage and name table of the C runtime function pointers.
#include "media/Crt.h"
#include "media/LibraryBinding.h"

namespace crt {
#define ZEPHRION_BIND(name) decltype(&::name) name = nullptr;
#include "media/CrtNames.inc"
#undef ZEPHRION_BIND
}  // namespace crt

namespace zephrion {

#define ZEPHRION_BIND(name) {#name, reinterpret_cast<void**>(&crt::name)},

std::span<const TBoundName> CrtNames() {
  static const TBoundName names[] = {
#include "media/CrtNames.inc"
  };
  return names;
}

}  // namespace zephrion
