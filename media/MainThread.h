// Hand-over of calls from worker threads to the main thread. A worker's RunInMainThread queues the call
// and waits; the main thread runs queued calls in CheckSynchronize(). Every wait on the main thread keeps
// calling CheckSynchronize(), so a worker waiting for the main thread never deadlocks with it.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>

#include "media/Event.h"

namespace zephrion {

// The main thread is the one that started the process unless another is named here.
void SetMainThread();
bool IsMainThread();

// Runs Call on the main thread and waits for it; called on the main thread it runs at once.
// An exception thrown by Call reaches the caller.
void RunInMainThread(const std::function<void()>& call);

// Queues Call for the main thread without waiting for it (an exception it throws is dropped); called on
// the main thread it runs at once. For deliveries that must never block the calling thread.
void PostToMainThread(std::function<void()> call);

// Runs every queued call; true when there was at least one.
bool CheckSynchronize();

// Waits on the main thread until a call is queued or the timeout passes, then runs what is queued.
void WaitAndSynchronize(std::chrono::milliseconds timeout);

// Waits until Ready() holds or Deadline passes (none: no limit); true when it holds. Ready is asked under
// Lock until it holds (it may take what it waited for there); whatever makes it true notifies Changed
// after changing it under Lock. On the main thread the queued calls run meanwhile, each as soon as it is
// queued: a worker that hands the main thread a call while it is waited for is never kept waiting.
bool WaitServingCalls(std::mutex& lock, std::condition_variable& changed, const std::function<bool()>& ready,
                      std::optional<std::chrono::steady_clock::time_point> deadline = std::nullopt);
// The same until Event is set.
bool WaitServingCalls(TEvent& event, std::optional<std::chrono::steady_clock::time_point> deadline = std::nullopt);

// Called (on the worker) whenever a call is queued: the desktop program wakes its event loop here.
void SetMainThreadWakeup(std::function<void()> wakeup);

}  // namespace zephrion
