// Probing added files off the main thread: a worker hands each file to the batch layer's probe (decoder,
// input rule, first picture) and the results come back to the main thread one by one, in the order the
// files were handed in, so the window stays responsive while a folder of many files is read.
#pragma once

#include <QObject>
#include <condition_variable>
#include <deque>
#include <functional>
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
  explicit TFileProbe(QObject* parent = nullptr);
  // Stops after the file being probed; results not yet delivered are dropped.
  ~TFileProbe() override;

  // Probes Paths in the given order; Deliver runs on the main thread for every file (LastOfCall set on
  // the last one; an empty list delivers nothing).
  void Probe(std::vector<std::string> paths, const TProbeOptions& options, TProbeDelivery deliver);
  // Files handed in and not delivered yet.
  bool Busy() const;

 private:
  struct TCall {
    std::vector<std::string> Paths;
    TProbeOptions Options;
    TProbeDelivery Deliver;
  };
  struct TReady {
    std::shared_ptr<TProbeResult> Result;
    int Position = 0;
    bool Last = false;
    TProbeDelivery Deliver;
  };
  void Body();
  // Hands ready results to their callers on the main thread, a slice at a time, so the event loop
  // turns between slices however fast the worker is.
  void Drain();

  mutable std::mutex Lock;
  std::condition_variable Changed;
  std::deque<TCall> Calls;
  std::deque<TReady> Ready;
  bool DrainPending = false;
  int Outstanding = 0;
  bool Ending = false;
  std::thread Worker;
};

}  // namespace zephrion
