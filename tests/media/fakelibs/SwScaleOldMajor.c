// A libswscale that exports every name the program binds but reports the major version before the headers'.
#include <libswscale/version.h>

// Each bound name becomes an empty function; the version query is moved out of the way first.
#define swscale_version replaced_swscale_version
#define ZEPHRION_BIND(name) \
  void name(void) {}
#include "media/SwScaleNames.inc"
#undef ZEPHRION_BIND
#undef swscale_version

unsigned swscale_version(void) { return AV_VERSION_INT(LIBSWSCALE_VERSION_MAJOR - 1, 0, 0); }
