// One conversion task run in a worker process, as the encoder component's side sees it: the worker is
// spawned on a thread of the task's own (so the worker's parent-death signal fires only when that thread
// or the whole process ends), its events are handed on, and its end always becomes exactly one terminate
// record. A worker that ends (by a signal or not) without its terminate record, talks nonsense, or sends
// nothing for the silence limit while not paused (it is killed then) fails its task with "The conversion
// stopped unexpectedly (...)" (the front ends show it after the file's name, as every task error), and its
// partial outputs are deleted.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "encoder/TaskRun.h"
#include "encoder/WorkerProcess.h"

namespace zephrion {

struct TWorkerTaskEvents {
  std::function<void()> OnStarted;
  std::function<void(const TProgressInfo& progress)> OnProgress;
  std::function<void(const TWorkerLog& line)> OnLog;
  std::function<void(TWorkerPicture& picture)> OnPicture;
  // Exactly once, last, on the task's thread.
  std::function<void(const TTerminateInfo& info)> OnTerminate;
};

class TWorkerTask : public TTaskRun {
 public:
  static constexpr std::chrono::seconds kSilenceLimit{120};

  // Ahead: a worker of Program started ahead of need (WorkerSpares.h) that is given the job; without it
  // the task starts its own.
  TWorkerTask(TWorkerJob job, TWorkerTaskEvents events, std::string program = WorkerProgramPath(),
              std::chrono::milliseconds silenceLimit = kSilenceLimit, std::unique_ptr<TWorkerProcess> ahead = nullptr);
  // Stops a running worker and waits for its end (its terminate record is still delivered).
  ~TWorkerTask() override;
  TWorkerTask(const TWorkerTask&) = delete;
  TWorkerTask& operator=(const TWorkerTask&) = delete;

  void Start() override;
  void Run() override;
  void Pause() override;
  void Resume() override;
  void Stop() override;
  void SetPreview(bool preview, bool previewBitmap) override;
  void Wait() override;
  bool Ended() const override { return EndedFlag; }
  // The worker is gone and its outcome known.
  bool Over() const override { return OverFlag; }
  bool OnFollowingThread() const override { return Following == std::this_thread::get_id(); }
  // The worker's process id while it runs (-1 before and after): for tests that end it on purpose.
  pid_t WorkerPid() const { return Pid; }

 private:
  void Follow();
  // The record for a worker that ended without its own.
  TTerminateInfo UnexpectedEnd(const std::string& why);
  void Send(TWorkerFrameKind kind, std::span<const uint8_t> payload = {});

  TWorkerJob Job;
  TWorkerTaskEvents Events;
  std::string Program;
  std::chrono::milliseconds SilenceLimit;
  std::mutex Lock;  // guards Process while the thread makes and ends it, and JobSent
  std::unique_ptr<TWorkerProcess> Process;
  bool JobSent = false;  // commands go after the job; those that came before it follow it
  std::atomic<pid_t> Pid{-1};
  std::atomic<bool> Paused{false};
  std::atomic<bool> StopAsked{false};
  std::atomic<bool> EndedFlag{false};
  std::atomic<bool> OverFlag{false};
  std::atomic<std::thread::id> Following{};
  std::thread Thread;
};

}  // namespace zephrion
