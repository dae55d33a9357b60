// Memory a long-running program has freed, handed back to the system.
#pragma once

namespace zephrion {

// Returns the free pages of every allocator arena to the system. Threads that come and go each take an
// arena of their own, and the pages a finished conversion freed in one stay resident until it is reused:
// a long batch would keep the peak of every arena its threads ever touched.
void ReturnFreedMemory();

}  // namespace zephrion
