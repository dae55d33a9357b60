// A manual-reset event: once set it stays set, releasing every waiter, until it is reset.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>

namespace zephrion {

class TEvent;
bool WaitServingCalls(TEvent& event, std::optional<std::chrono::steady_clock::time_point> deadline);

class TEvent {
 public:
  explicit TEvent(bool initiallySet = false) : Signaled(initiallySet) {}
  TEvent(const TEvent&) = delete;
  TEvent& operator=(const TEvent&) = delete;

  void Set() {
    {
      std::lock_guard<std::mutex> guard(Lock);
      Signaled = true;
    }
    Changed.notify_all();
  }

  void Reset() {
    std::lock_guard<std::mutex> guard(Lock);
    Signaled = false;
  }

  bool IsSet() const {
    std::lock_guard<std::mutex> guard(Lock);
    return Signaled;
  }

  void Wait() {
    std::unique_lock<std::mutex> guard(Lock);
    Changed.wait(guard, [this] { return Signaled; });
  }

  // True when the event was set within Milliseconds, false on time-out.
  bool WaitFor(int milliseconds) {
    std::unique_lock<std::mutex> guard(Lock);
    return Changed.wait_for(guard, std::chrono::milliseconds(milliseconds), [this] { return Signaled; });
  }

  // True when the event was set by Deadline, false on time-out.
  bool WaitUntil(std::chrono::steady_clock::time_point deadline) {
    std::unique_lock<std::mutex> guard(Lock);
    return Changed.wait_until(guard, deadline, [this] { return Signaled; });
  }

 private:
  // Its wait on the main thread also wakes for the main thread's queued calls (media/MainThread.h).
  friend bool WaitServingCalls(TEvent& event, std::optional<std::chrono::steady_clock::time_point> deadline);

  mutable std::mutex Lock;
  std::condition_variable Changed;
  bool Signaled;
};

}  // namespace zephrion
