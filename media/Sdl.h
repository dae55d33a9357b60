// Calls into SDL 2 go through sdl::name(...), bound by name when the library is loaded.
#pragma once

#include <SDL2/SDL.h>

namespace sdl {
#define ZEPHRION_BIND(name) extern decltype(&::name) name;
#include "media/SdlNames.inc"
#undef ZEPHRION_BIND
}  // namespace sdl
