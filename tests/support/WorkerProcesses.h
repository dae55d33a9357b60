// The conversion workers a program has started, found through /proc: for tests that end one on purpose.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace zephrion::test {

// The worker child of Parent that has File open (its input), waiting for it up to Limit; -1 when none
// came.
pid_t WaitForWorkerReading(pid_t parent, const std::string& file,
                           std::chrono::milliseconds limit = std::chrono::seconds(60));

// The workers Parent started that are still alive (zombies not counted), also those whose parent has gone
// (they carry "--parent PID" on their command line).
std::vector<pid_t> LiveWorkersOf(pid_t parent);

// Waits up to Limit until LiveWorkersOf(Parent) is empty; true when it is.
bool WaitForNoWorkers(pid_t parent, std::chrono::milliseconds limit = std::chrono::seconds(20));

// How many worker children Parent has now.
int CountWorkers(pid_t parent);

}  // namespace zephrion::test
