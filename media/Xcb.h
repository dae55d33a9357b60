// Calls into libxcb go through xcb::name(...), bound by name when the library is loaded (X11Window.cpp).
#pragma once

#include <xcb/xcb.h>

namespace xcb {
#define ZEPHRION_BIND(name) extern decltype(&::name) name;
#include "media/XcbNames.inc"
#undef ZEPHRION_BIND
}  // namespace xcb
