// Probing added files off the main thread: workers hand the files to the batch layer's probe (decoder,
// input rule, first picture), several at a time, and the results come back to the main thread one by one,
// in the order the files were handed in, so the window stays responsive while a folder of many files is
// read.
#pragma once

#include <QObject>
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

class TFileProbe : public QObject {
  Q_OBJECT
 public:
  // Workers: how many files are probed at once (at least one).
  explicit TFileProbe(QObject* parent = nullptr, int workers = DefaultWorkers());
  // Stops after the files being probed; results not yet delivered are dropped.
  ~TFileProbe() override;

  // Probes Paths; Deliver runs on the main thread for every file in the given order (LastOfCall set on
  // the last one; an empty list delivers nothing). The files of one call are delivered before those of
  // the next.
  void Probe(std::vector<std::string> paths, const TProbeOptions& options, TProbeDelivery deliver);
  // Files handed in and not delivered yet.
  bool Busy() const;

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
  // Hands ready results to their callers on the main thread, a slice at a time, so the event loop
  // turns between slices however fast the workers are.
  void Drain();
  // The next result to deliver when it is probed (under Lock).
  bool DeliverableLocked() const;

  mutable std::mutex Lock;
  std::condition_variable Changed;
  std::list<TCall> Calls;  // in the order they came; the front one is delivered first
  bool DrainPending = false;
  int Outstanding = 0;
  bool Ending = false;
  std::vector<std::thread> Workers;
};

}  // namespace zephrion
