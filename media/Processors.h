// How many processors this process may run on: the CPU affinity it was started with (a container, a
// taskset or a scheduler may give it fewer than the machine has).
#pragma once

namespace zephrion {

// The hardware threads this process may run on (its CPU affinity), at least one.
int AvailableHardwareThreads();

}  // namespace zephrion
