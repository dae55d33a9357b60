// Probing added files off the main thread: workers hand the files to the probe (decoder, input rule, first
// picture), several at a time, and the results are handed back on the owner's thread one by one, in the
// order the files were handed in, so a front end stays responsive while a folder of many files is read.
//
// The owner asks for the results: when the next one is ready the pool calls its ready notice (on a worker
// thread), and the owner then calls DeliverReady on its own thread, as often as it returns true.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "batch/BatchItem.h"

namespace zephrion {

// One file's result, with its position in the list it was handed in with.
using TProbeDelivery = std::function<void(TProbeResult& result, int position, bool lastOfCall)>;

class TProbePool {
 public:
  // Workers: how many files are probed at once (at least one). Ready: called on a worker thread when a
  // result can be delivered and none was announced since the last DeliverReady that ran out of them.
  TProbePool(int workers, std::function<void()> ready);
  // Stops after the files being probed; results not yet delivered are dropped.
  ~TProbePool();
  TProbePool(const TProbePool&) = delete;
  TProbePool& operator=(const TProbePool&) = delete;

  // Probes Paths; Deliver runs in DeliverReady for every file in the given order (LastOfCall set on the
  // last one; an empty list delivers nothing). The files of one call are delivered before those of the
  // next.
  void Probe(std::vector<std::string> paths, const TProbeOptions& options, TProbeDelivery deliver);
  // Hands the ready results to their callers on this thread until none is ready or Budget has passed
  // (at least one is delivered); true when more are ready already, so the caller should come again soon.
  bool DeliverReady(std::chrono::milliseconds budget = std::chrono::milliseconds::max());
  // Files handed in and not delivered yet.
  bool Busy() const;
  // The file a log line is about when its sender is the probe of one being probed now (the libraries'
  // lines of a probe carry it as their origin, media/FFLog.h); empty otherwise. Safe on any thread.
  std::string PathOfLogSender(const void* sender) const;

  // Half the processors this process may use, one to four.
  static int DefaultWorkers();

 private:
  struct TCall {
    std::vector<std::string> Paths;
    TProbeOptions Options;
    TProbeDelivery Deliver;
    int NextToProbe = 0;
    int NextToDeliver = 0;
    std::map<int, std::shared_ptr<TProbeResult>> Probed;  // by position, waiting for the ones before
  };
  void Body();
  // The next result to deliver is probed (under Lock).
  bool DeliverableLocked() const;

  std::function<void()> Ready;
  mutable std::mutex Lock;
  std::condition_variable Changed;
  std::list<TCall> Calls;  // in the order they came; the front one is delivered first
  bool Announced = false;  // Ready was called and DeliverReady has not run out of results since
  int Outstanding = 0;
  std::vector<const std::string*> ProbingNow;  // the paths the workers probe, their log lines' origins
  bool Ending = false;
  std::vector<std::thread> Workers;
};

}  // namespace zephrion
