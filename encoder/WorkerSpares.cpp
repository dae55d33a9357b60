#include "encoder/WorkerSpares.h"

#include <poll.h>

#include <exception>

namespace zephrion {
namespace {

// A spare sends nothing before its job: anything to read, or its end closed, means it is gone.
bool StillWaiting(TWorkerProcess& spare) {
  pollfd state{spare.Channel().Descriptor(), POLLIN, 0};
  return ::poll(&state, 1, 0) == 0;
}

}  // namespace

TWorkerSpares::TWorkerSpares() : Starter([this] { Tend(); }) {}

TWorkerSpares::~TWorkerSpares() {
  {
    std::lock_guard<std::mutex> guard(Lock);
    Quitting = true;
  }
  Changed.notify_all();
  Starter.join();
}

void TWorkerSpares::Keep(const std::string& program, const std::string& libraryFolder) {
  {
    std::lock_guard<std::mutex> guard(Lock);
    const TKind kind{program, libraryFolder};
    if (Wanted == kind) return;
    Wanted = kind;
  }
  Changed.notify_all();
}

void TWorkerSpares::Release() {
  std::unique_ptr<TWorkerProcess> unwanted;
  {
    std::lock_guard<std::mutex> guard(Lock);
    if (!Wanted && !Spare) return;
    Wanted.reset();
    unwanted = std::move(Spare);
    SpareKind.reset();
  }
  // Gone when this returns (killed and reaped); one being started is ended by the starter thread.
  unwanted.reset();
  Changed.notify_all();
}

std::unique_ptr<TWorkerProcess> TWorkerSpares::Take(const std::string& program, const std::string& libraryFolder) {
  std::unique_ptr<TWorkerProcess> taken;
  {
    std::lock_guard<std::mutex> guard(Lock);
    if (!Spare || SpareKind != TKind{program, libraryFolder}) return nullptr;
    taken = std::move(Spare);
    SpareKind.reset();
  }
  Changed.notify_all();
  if (!StillWaiting(*taken)) return nullptr;  // reaped here
  return taken;
}

pid_t TWorkerSpares::SparePid() const {
  std::lock_guard<std::mutex> guard(Lock);
  return Spare ? Spare->Pid() : -1;
}

// The starter thread: it makes the spare agree with what was asked for, and ends the spare when it quits.
void TWorkerSpares::Tend() {
  std::unique_lock<std::mutex> guard(Lock);
  for (;;) {
    Changed.wait(guard, [this] { return Quitting || Wanted != SpareKind; });
    // A spare that is not wanted (or not of the kind wanted) goes; it holds nothing but its libraries.
    std::unique_ptr<TWorkerProcess> unwanted;
    if (Spare && (Quitting || Wanted != SpareKind)) {
      unwanted = std::move(Spare);
      SpareKind.reset();
    }
    if (unwanted) {
      guard.unlock();
      unwanted.reset();  // killed and reaped
      guard.lock();
    }
    if (Quitting) return;
    if (!Wanted || Spare) continue;
    const TKind kind = *Wanted;
    guard.unlock();
    std::unique_ptr<TWorkerProcess> started;
    try {
      started = std::make_unique<TWorkerProcess>(kind.Program, kind.LibraryFolder);
    } catch (const std::exception&) {
      // Nothing is logged from here (the logger may wait for the main thread, which may be joining this
      // thread): the task that would have taken it starts its own worker and reports why that fails.
    }
    guard.lock();
    if (!started) {
      // Not tried again for this kind until it is asked for anew.
      if (Wanted == kind) Wanted.reset();
      continue;
    }
    Spare = std::move(started);
    SpareKind = kind;
  }
}

}  // namespace zephrion
