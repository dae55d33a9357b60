// Delivers the encoder's termination events on a thread of their own, one after another in the order they
// were posted: a task's event never has to wait on the thread that ran the task (whose handler may free
// that very task), and the end-of-batch event always follows the last task's.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace zephrion {

class TTerminateDelivery {
 public:
  TTerminateDelivery();
  // Delivers what is still queued, then ends the thread. Waiting on the main thread keeps serving its
  // queued calls, since a handler may be waiting for the main thread.
  ~TTerminateDelivery();
  TTerminateDelivery(const TTerminateDelivery&) = delete;
  TTerminateDelivery& operator=(const TTerminateDelivery&) = delete;

  void Post(std::function<void()> delivery);
  // Returns when everything posted so far has been delivered (same main-thread rule as the destructor).
  void WaitIdle();
  bool IsDeliveryThread() const { return std::this_thread::get_id() == Thread.get_id(); }

 private:
  void Body();
  // Waits until Done() holds, serving the main thread's queue while waiting there.
  void WaitUntil(const std::function<bool()>& done);

  std::mutex Lock;
  std::condition_variable Changed;
  std::deque<std::function<void()>> Queue;
  bool Busy = false;
  bool Ending = false;
  bool Ended = false;
  std::thread Thread;
};

}  // namespace zephrion
