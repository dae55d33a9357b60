// A thread whose end can be awaited on the main thread without blocking the main-thread call queue: the
// player's threads hand log lines and notifications to the main thread and wait for them, so a join done
// on the main thread keeps running those calls until the thread has finished.
#pragma once

#include <functional>
#include <memory>
#include <thread>

#include "media/Event.h"
#include "media/MainThread.h"

namespace zephrion {

class TPumpedThread {
 public:
  TPumpedThread() = default;
  ~TPumpedThread() { Join(); }
  TPumpedThread(const TPumpedThread&) = delete;
  TPumpedThread& operator=(const TPumpedThread&) = delete;
  TPumpedThread(TPumpedThread&&) = default;
  TPumpedThread& operator=(TPumpedThread&&) = default;

  // Throws std::system_error when no thread can be made.
  void Start(std::function<void()> body) {
    Join();
    Finished = std::make_unique<TEvent>(false);
    TEvent* finished = Finished.get();
    Thread = std::thread([finished, body = std::move(body)] {
      body();
      finished->Set();
    });
  }

  bool Running() const { return Thread.joinable(); }
  bool IsCurrent() const { return Thread.get_id() == std::this_thread::get_id(); }

  void Join() {
    if (!Thread.joinable() || IsCurrent()) return;
    // On the main thread the calls the thread hands over run while it is waited for.
    WaitServingCalls(*Finished);
    Thread.join();
  }

 private:
  std::unique_ptr<TEvent> Finished;
  std::thread Thread;
};

}  // namespace zephrion
