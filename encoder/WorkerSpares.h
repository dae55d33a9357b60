// The conversion worker started ahead of need: while a task waits to start in a worker, one worker is
// started ahead and loads the media libraries while it waits for its job, so the task that takes it starts
// at once. It is replaced when a task takes it, and ended when no task waits any more or this object ends;
// there is never more than one.
//
// The spares are started on a thread of this object's own, which lives as long as the object: a worker's
// parent-death signal fires when the thread that started it ends, so a worker started here runs on after
// the task that asked for it has been followed by another thread. The encoder component waits for all its
// tasks before this object ends.
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "encoder/WorkerProcess.h"

namespace zephrion {

class TWorkerSpares {
 public:
  TWorkerSpares();
  // The spare (if any) is ended and reaped.
  ~TWorkerSpares();
  TWorkerSpares(const TWorkerSpares&) = delete;
  TWorkerSpares& operator=(const TWorkerSpares&) = delete;

  // Has a spare for Program with its libraries from LibraryFolder ready (started in the background).
  void Keep(const std::string& program, const std::string& libraryFolder);
  // No task waits: the spare is ended (a waiting one before this returns).
  void Release();
  // The spare when it was started for Program and LibraryFolder and still waits for its job; nullptr
  // otherwise (a spare that ended on its own is reaped). A kept spare is replaced in the background.
  std::unique_ptr<TWorkerProcess> Take(const std::string& program, const std::string& libraryFolder);
  // The process id of the waiting spare (-1 when there is none): for tests.
  pid_t SparePid() const;

 private:
  struct TKind {
    bool operator==(const TKind&) const = default;
    std::string Program;
    std::string LibraryFolder;
  };
  void Tend();

  mutable std::mutex Lock;
  std::condition_variable Changed;
  std::optional<TKind> Wanted;  // what Keep asked for; nullopt: no spare
  std::optional<TKind> SpareKind;
  std::unique_ptr<TWorkerProcess> Spare;
  bool Quitting = false;
  std::thread Starter;
};

}  // namespace zephrion
