// A libswscale of the right version that lacks every function but its version query.
#include <libswscale/version.h>

unsigned swscale_version(void) { return LIBSWSCALE_VERSION_INT; }
