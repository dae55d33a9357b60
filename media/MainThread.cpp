#include "media/MainThread.h"

#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>

namespace zephrion {
namespace {

struct TQueuedCall {
  std::function<void()> Call;
  std::exception_ptr Error;
  bool Done = false;
};

struct TMainThreadQueue {
  std::mutex Lock;
  std::condition_variable Queued;    // the main thread waits here
  std::condition_variable Finished;  // workers wait here
  std::deque<std::shared_ptr<TQueuedCall>> Calls;
  std::function<void()> Wakeup;
  std::thread::id MainThread = std::this_thread::get_id();
};

TMainThreadQueue& Queue() {
  static TMainThreadQueue queue;
  return queue;
}

void Enqueue(const std::shared_ptr<TQueuedCall>& queued) {
  TMainThreadQueue& queue = Queue();
  std::function<void()> wakeup;
  {
    std::lock_guard<std::mutex> lock(queue.Lock);
    queue.Calls.push_back(queued);
    wakeup = queue.Wakeup;
  }
  queue.Queued.notify_all();
  if (wakeup) wakeup();
}

// Touching the queue during static start-up records the thread that runs main().
[[maybe_unused]] const bool kMainThreadRecorded = (Queue(), true);

}  // namespace

void SetMainThread() {
  std::lock_guard<std::mutex> lock(Queue().Lock);
  Queue().MainThread = std::this_thread::get_id();
}

bool IsMainThread() {
  std::lock_guard<std::mutex> lock(Queue().Lock);
  return Queue().MainThread == std::this_thread::get_id();
}

void RunInMainThread(const std::function<void()>& call) {
  if (IsMainThread()) {
    call();
    return;
  }
  TMainThreadQueue& queue = Queue();
  auto queued = std::make_shared<TQueuedCall>();
  queued->Call = call;
  Enqueue(queued);
  std::unique_lock<std::mutex> lock(queue.Lock);
  queue.Finished.wait(lock, [&] { return queued->Done; });
  if (queued->Error) std::rethrow_exception(queued->Error);
}

void PostToMainThread(std::function<void()> call) {
  if (IsMainThread()) {
    call();
    return;
  }
  auto queued = std::make_shared<TQueuedCall>();
  queued->Call = std::move(call);
  Enqueue(queued);
}

bool CheckSynchronize() {
  TMainThreadQueue& queue = Queue();
  bool ranAny = false;
  for (;;) {
    std::shared_ptr<TQueuedCall> next;
    {
      std::lock_guard<std::mutex> lock(queue.Lock);
      if (queue.Calls.empty()) break;
      next = queue.Calls.front();
      queue.Calls.pop_front();
    }
    try {
      next->Call();
    } catch (...) {
      next->Error = std::current_exception();
    }
    {
      std::lock_guard<std::mutex> lock(queue.Lock);
      next->Done = true;
    }
    queue.Finished.notify_all();
    ranAny = true;
  }
  return ranAny;
}

void WaitAndSynchronize(std::chrono::milliseconds timeout) {
  TMainThreadQueue& queue = Queue();
  {
    std::unique_lock<std::mutex> lock(queue.Lock);
    queue.Queued.wait_for(lock, timeout, [&] { return !queue.Calls.empty(); });
  }
  CheckSynchronize();
}

void SetMainThreadWakeup(std::function<void()> wakeup) {
  std::lock_guard<std::mutex> lock(Queue().Lock);
  Queue().Wakeup = std::move(wakeup);
}

}  // namespace zephrion
