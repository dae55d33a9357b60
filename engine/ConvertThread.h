// The worker threads of a job: TConvertThread runs the job's run body, TDoTerminateThread delivers the
// termination of a job that never ran.
#pragma once

#include <atomic>
#include <mutex>
#include <thread>

#include "engine/RunState.h"

namespace zephrion {

// Created suspended: the first Resume starts it. Later Suspend/Resume close and open the job's pause gate,
// at which the run waits at its safe points (never while it holds the codec lock). The job's
// RunFinishedEvent is reset when it starts; its body runs the job's Run and sets the event whatever
// happens. Destroying it waits for the body to end. Its operations may be called from several threads.
class TConvertThread {
 public:
  TConvertThread(TCustomFFmpeg* engine, TThreadPriority priority);
  ~TConvertThread();
  TConvertThread(const TConvertThread&) = delete;
  TConvertThread& operator=(const TConvertThread&) = delete;

  void Resume();
  void Suspend();
  bool Suspended() const;
  bool Started() const;
  bool Finished() const { return Done; }
  bool IsCurrentThread() const;
  // Once the body has ended, joins the thread so that its stack and thread data are given back at once
  // (Started stays true); a thread that still runs is left alone. True when no thread is left to join.
  bool ReleaseFinished();

 private:
  void Body();

  TCustomFFmpeg* Engine;
  TThreadPriority Priority;
  mutable std::mutex ThreadLock;  // guards Thread and Joined
  std::thread Thread;
  bool Joined = false;
  std::atomic<bool> Done{false};
};

// Starts at once: resets the job's TerminatedEvent, runs its DoTerminate and sets the event.
class TDoTerminateThread {
 public:
  explicit TDoTerminateThread(TCustomFFmpeg* engine);
  ~TDoTerminateThread();
  TDoTerminateThread(const TDoTerminateThread&) = delete;
  TDoTerminateThread& operator=(const TDoTerminateThread&) = delete;

 private:
  std::thread Thread;
};

}  // namespace zephrion
