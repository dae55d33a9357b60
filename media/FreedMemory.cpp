/*
 * Calls glibc's malloc_trim with 0, so no spare top padding stays.
 */
#include "media/FreedMemory.h"

#include <malloc.h>

namespace zephrion {

void ReturnFreedMemory() { ::malloc_trim(0); }

}  // namespace zephrion
