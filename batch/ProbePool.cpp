/*
 * Worker threads take files in the order they were handed in, but probe them with Lock released,
 * so results may finish out of order. Each result waits in its call's map, keyed by position,
 * until DeliverReady reaches that position in the front call. Lock guards the call list, the
 * counters and the flags. Ready and the delivery callbacks run outside it, so they may call back
 * into the pool.
 */
#include "batch/ProbePool.h"

#include <algorithm>

#include "media/FFLog.h"
#include "media/Processors.h"

namespace zephrion {

int TProbePool::DefaultWorkers() { return std::clamp(AvailableHardwareThreads() / 2, 1, 4); }

TProbePool::TProbePool(int workers, std::function<void()> ready) : Ready(std::move(ready)) {
  for (int i = 0; i < std::max(1, workers); ++i) Workers.emplace_back([this] { Body(); });
}

TProbePool::~TProbePool() {
  {
    std::lock_guard<std::mutex> lock(Lock);
    // Set under Lock, so a worker that has just tested its wait condition cannot fall asleep after
    // missing the notification below.
    Ending = true;
  }
  Changed.notify_all();
  for (std::thread& worker : Workers) worker.join();
}

void TProbePool::Probe(std::vector<std::string> paths, const TProbeOptions& options, TProbeDelivery deliver) {
  if (paths.empty()) return;
  {
    std::lock_guard<std::mutex> lock(Lock);
    Outstanding += static_cast<int>(paths.size());
    TCall& call = Calls.emplace_back();
    call.Paths = std::move(paths);
    call.Options = options;
    call.Deliver = std::move(deliver);
  }
  Changed.notify_all();
}

bool TProbePool::Busy() const {
  std::lock_guard<std::mutex> lock(Lock);
  return Outstanding > 0;
}

std::string TProbePool::PathOfLogSender(const void* sender) const {
  std::lock_guard<std::mutex> lock(Lock);
  for (const std::string* path : ProbingNow)
    if (path == sender) return *path;
  return {};
}

void TProbePool::Body() {
  std::unique_lock<std::mutex> lock(Lock);
  for (;;) {
    // The first call with a file nobody probes yet.
    auto call = Calls.end();
    // The condition also refreshes the captured iterator, so after the wait it points to the call
    // found in the last check, with Lock still held.
    Changed.wait(lock, [this, &call] {
      call = std::find_if(Calls.begin(), Calls.end(),
                          [](const TCall& c) { return c.NextToProbe < static_cast<int>(c.Paths.size()); });
      return Ending || call != Calls.end();
    });
    if (Ending) return;
    const int position = call->NextToProbe++;
    const std::string path = call->Paths[position];
    const TProbeOptions options = call->Options;
    // The address of this local copy identifies the probe: PathOfLogSender compares addresses, so
    // the same file handed in twice remains two senders. The entry must be erased before the
    // string goes out of scope.
    ProbingNow.push_back(&path);
    lock.unlock();
    std::shared_ptr<TProbeResult> result;
    {
      // What the libraries say while reading the file is about it.
      const TLogOriginScope origin(&path);
      result = std::make_shared<TProbeResult>(ProbeFile(path, options));
    }
    lock.lock();
    ProbingNow.erase(std::find(ProbingNow.begin(), ProbingNow.end(), &path));
    if (Ending) return;
    // Calls are only taken off the list once every file of theirs was delivered: this one is still there.
    call->Probed.emplace(position, std::move(result));
    // If position 1 finishes before position 0, nothing is announced; when 0 finishes, one notice
    // covers both. The flag is set before unlocking so that other workers do not announce the same
    // results.
    if (!Announced && DeliverableLocked()) {
      Announced = true;
      lock.unlock();
      if (Ready) Ready();
      lock.lock();
    }
  }
}

bool TProbePool::DeliverableLocked() const {
  return !Calls.empty() && Calls.front().Probed.count(Calls.front().NextToDeliver) > 0;
}

bool TProbePool::DeliverReady(std::chrono::milliseconds budget) {
  const auto start = std::chrono::steady_clock::now();
  for (bool first = true;; first = false) {
    std::shared_ptr<TProbeResult> result;
    TProbeDelivery deliver;
    int position = 0;
    bool last = false;
    {
      std::lock_guard<std::mutex> lock(Lock);
      if (!DeliverableLocked()) {
        // Cleared under the same lock as the check that found nothing, so the next deliverable
        // result brings a new notice. The budget return below leaves it set, so no notice follows
        // and the caller must come again by itself.
        Announced = false;
        return false;
      }
      if (!first &&
          std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start) >= budget)
        return true;
      TCall& call = Calls.front();
      position = call.NextToDeliver++;
      const auto found = call.Probed.find(position);
      result = std::move(found->second);
      call.Probed.erase(found);
      last = call.NextToDeliver == static_cast<int>(call.Paths.size());
      // The callback is taken out before pop_front destroys the call.
      deliver = last ? std::move(call.Deliver) : call.Deliver;
      if (last) Calls.pop_front();
      --Outstanding;
    }
    deliver(*result, position, last);
  }
}

}  // namespace zephrion
