#include "media/MainThread.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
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

// What the main thread waits on in WaitServingCalls: a queued call notifies it too.
struct TServedWait {
  std::mutex* Lock = nullptr;
  std::condition_variable* Changed = nullptr;
};

struct TMainThreadQueue {
  std::mutex Lock;
  std::condition_variable Queued;    // the main thread waits here
  std::condition_variable Finished;  // workers wait here
  std::deque<std::shared_ptr<TQueuedCall>> Calls;
  std::function<void()> Wakeup;
  std::thread::id MainThread = std::this_thread::get_id();
  std::atomic<uint64_t> QueuedCount{0};  // calls queued so far (read without the lock by the waits)
  TServedWait Served;                    // the innermost wait of the main thread (under Lock)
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
    ++queue.QueuedCount;
    wakeup = queue.Wakeup;
    // Under the queue's lock: the wait cannot end (and its lock go away) meanwhile.
    if (queue.Served.Lock != nullptr) {
      { std::lock_guard<std::mutex> served(*queue.Served.Lock); }
      queue.Served.Changed->notify_all();
    }
  }
  queue.Queued.notify_all();
  if (wakeup) wakeup();
}

// Makes a wait of the main thread the one a queued call wakes, until it ends (waits nest: a call run
// during one may wait itself).
class TServedWaitScope {
 public:
  TServedWaitScope(std::mutex& lock, std::condition_variable& changed) {
    std::lock_guard<std::mutex> guard(Queue().Lock);
    Outer = Queue().Served;
    Queue().Served = {&lock, &changed};
  }
  ~TServedWaitScope() {
    std::lock_guard<std::mutex> guard(Queue().Lock);
    Queue().Served = Outer;
  }
  TServedWaitScope(const TServedWaitScope&) = delete;
  TServedWaitScope& operator=(const TServedWaitScope&) = delete;

 private:
  TServedWait Outer;
};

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

bool WaitServingCalls(std::mutex& lock, std::condition_variable& changed, const std::function<bool()>& ready,
                      std::optional<std::chrono::steady_clock::time_point> deadline) {
  // Asked before Lock is taken: the queue's lock is never taken inside it.
  const bool onMain = IsMainThread();
  std::unique_lock<std::mutex> guard(lock);
  if (!onMain) {
    if (!deadline) {
      changed.wait(guard, ready);
      return true;
    }
    return changed.wait_until(guard, *deadline, ready);
  }
  guard.unlock();
  TMainThreadQueue& queue = Queue();
  const TServedWaitScope scope(lock, changed);
  for (;;) {
    // Counted before the queue is emptied: a call queued after that wakes the wait below.
    const uint64_t seen = queue.QueuedCount;
    CheckSynchronize();
    guard.lock();
    bool done = false;
    const auto woken = [&] {
      done = ready();
      return done || queue.QueuedCount != seen;
    };
    if (!deadline) {
      changed.wait(guard, woken);
    } else {
      changed.wait_until(guard, *deadline, woken);
    }
    // Released before the scope ends: the queue's lock is never taken inside it.
    guard.unlock();
    if (done) return true;
    if (deadline && std::chrono::steady_clock::now() >= *deadline) return false;
  }
}

bool WaitServingCalls(TEvent& event, std::optional<std::chrono::steady_clock::time_point> deadline) {
  return WaitServingCalls(
      event.Lock, event.Changed, [&event] { return event.Signaled; }, deadline);
}

void SetMainThreadWakeup(std::function<void()> wakeup) {
  std::lock_guard<std::mutex> lock(Queue().Lock);
  Queue().Wakeup = std::move(wakeup);
}

}  // namespace zephrion
