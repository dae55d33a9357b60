// The C runtime shared with the media libraries, bound like them: crt::name(...).
#pragma once

#include <cstdarg>
#include <cstdio>
#include <gnu/libc-version.h>

namespace crt {
#define ZEPHRION_BIND(name) extern decltype(&::name) name;
#include "media/CrtNames.inc"
#undef ZEPHRION_BIND
}  // namespace crt
