// The worker's stop signals taken on one thread of their own: each one that comes (the first and every
// later one, while the task finalises too) is handed to the handler, and none ends the process. The
// signals must be blocked in every thread before any other thread starts; they stay blocked after the
// watcher ends, so one that comes while the process ends is dropped with it.
#pragma once

#include <signal.h>

#include <functional>
#include <thread>

namespace zephrion {

class TStopSignalWatcher {
 public:
  // Std::runtime_error when the signals cannot be watched.
  TStopSignalWatcher(const sigset_t& watched, std::function<void(int signal)> onSignal);
  // Stops watching before the handler's objects go; returns once no handler call runs.
  ~TStopSignalWatcher();
  TStopSignalWatcher(const TStopSignalWatcher&) = delete;
  TStopSignalWatcher& operator=(const TStopSignalWatcher&) = delete;

 private:
  void Watch();

  int SignalFd = -1;
  int QuitFd = -1;
  std::function<void(int)> OnSignal;
  std::thread Watcher;
};

}  // namespace zephrion
