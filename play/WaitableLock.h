// A lock that a waiter can give up on after a time, made of a plain mutex and a condition the thread checker
// sees through (the library's timed lock goes through a call it cannot see, which then takes every release
// for the release of a lock nobody holds). On the main thread a timed wait serves the main-thread calls.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "media/MainThread.h"

namespace zephrion {

class TWaitableLock {
 public:
  void lock() {
    std::unique_lock<std::mutex> guard(Guard);
    Released.wait(guard, [this] { return !Held; });
    Held = true;
  }
  void unlock() {
    {
      std::lock_guard<std::mutex> guard(Guard);
      Held = false;
    }
    Released.notify_all();
  }
  // True with the lock taken by Deadline.
  bool TryLockUntil(std::chrono::steady_clock::time_point deadline) {
    return WaitServingCalls(
        Guard, Released,
        [this] {
          if (Held) return false;
          Held = true;
          return true;
        },
        deadline);
  }

 private:
  std::mutex Guard;
  std::condition_variable Released;
  bool Held = false;
};

}  // namespace zephrion
