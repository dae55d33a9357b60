/*
 * Passes posted functions through one queue, guarded by Lock, to a single thread that runs them
 * with the lock released, so a delivery may itself post another. Busy covers the time between
 * leaving the queue and returning, so an empty queue alone does not count as idle. A
 * std::exception from a delivery is logged and the loop goes on.
 */
#include "encoder/TerminateDelivery.h"

#include <chrono>
#include <string>

#include <exception>

#include "media/FFLog.h"
#include "media/MainThread.h"

namespace zephrion {
namespace {

constexpr std::chrono::milliseconds kWaitSlice{20};

}  // namespace

TTerminateDelivery::TTerminateDelivery() : Thread([this] { Body(); }) {}

TTerminateDelivery::~TTerminateDelivery() {
  {
    std::lock_guard<std::mutex> guard(Lock);
    Ending = true;
  }
  Changed.notify_all();
  // Joining at once would block the main thread without serving its queued calls; after Ended the
  // join is short.
  WaitUntil([this] { return Ended; });
  Thread.join();
}

void TTerminateDelivery::Post(std::function<void()> delivery) {
  {
    std::lock_guard<std::mutex> guard(Lock);
    Queue.push_back(std::move(delivery));
  }
  Changed.notify_all();
}

void TTerminateDelivery::WaitIdle() {
  // Inside a delivery Busy stays true until it returns, so waiting here would never end.
  if (IsDeliveryThread()) return;
  WaitUntil([this] { return Queue.empty() && !Busy; });
}

void TTerminateDelivery::WaitUntil(const std::function<bool()>& done) {
  const bool mainThread = IsMainThread();
  std::unique_lock<std::mutex> guard(Lock);
  while (!done()) {
    if (!mainThread) {
      Changed.wait(guard);
      continue;
    }
    Changed.wait_for(guard, kWaitSlice);
    guard.unlock();
    CheckSynchronize();
    guard.lock();
  }
}

void TTerminateDelivery::Body() {
  std::unique_lock<std::mutex> guard(Lock);
  for (;;) {
    Changed.wait(guard, [this] { return Ending || !Queue.empty(); });
    // Ending alone does not stop the loop: what is queued goes first.
    if (Queue.empty()) break;
    std::function<void()> delivery = std::move(Queue.front());
    Queue.pop_front();
    Busy = true;
    guard.unlock();
    try {
      delivery();
    } catch (const std::exception& error) {
      GetLogger().Log(this, llError, std::string("OnTerminate handler failed: ") + error.what());
    }
    guard.lock();
    Busy = false;
    Changed.notify_all();
  }
  Ended = true;
  Changed.notify_all();
}

}  // namespace zephrion
