// The C runtime shared with the media libraries, bound like them: crt::name(...).
#pragma once

#include <gnu/libc-version.h>
#include <cstdarg>
#include <cstdio>

namespace crt {
#define ZEPHRION_BIND(name) extern decltype(&::name) name;
#include "media/CrtNames.inc"
#undef ZEPHRION_BIND
}  // namespace crt
