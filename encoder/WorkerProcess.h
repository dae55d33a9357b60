// A conversion worker as its parent sees it: the worker program started with posix_spawn (never a fork of
// the multi-threaded caller), connected by a channel on its descriptor 3, and its end. The worker watches
// its parent (the channel closing, PR_SET_PDEATHSIG) and stops when the parent is gone.
#pragma once

#include <sys/types.h>

#include <memory>
#include <string>

#include "encoder/WorkerChannel.h"

namespace zephrion {

// The descriptor a worker finds its channel on.
inline constexpr int kWorkerChannelFd = 3;

// How a worker process ended.
struct TWorkerExit {
  bool Signalled = false;
  int Code = 0;  // the exit code, or the signal number when Signalled
};

// "The conversion stopped unexpectedly (signal 11: Segmentation fault)", or "(exit code N)" for a worker
// that exited without its terminate record.
std::string UnexpectedEndText(const TWorkerExit& exit);

// The worker program next to the running program ("zephrion-worker" in the folder of /proc/self/exe).
std::string WorkerProgramPath();

class TWorkerProcess {
 public:
  // Starts the program; std::runtime_error with the reason when it cannot be started. The worker loads the
  // media libraries from LibraryFolder (empty: the system) while it waits for its job, so a worker started
  // ahead of need starts its task at once.
  explicit TWorkerProcess(const std::string& program = WorkerProgramPath(), const std::string& libraryFolder = "");
  // Kills a worker that is still running and reaps it.
  ~TWorkerProcess();
  TWorkerProcess(const TWorkerProcess&) = delete;
  TWorkerProcess& operator=(const TWorkerProcess&) = delete;

  TWorkerChannel& Channel() { return *ParentEnd; }
  pid_t Pid() const { return Child; }
  void Kill(int signal);
  // Waits for the process to end (once; later calls return the same record).
  TWorkerExit Wait();

 private:
  pid_t Child = -1;
  bool Reaped = false;
  TWorkerExit Ended;
  std::unique_ptr<TWorkerChannel> ParentEnd;
};

}  // namespace zephrion
