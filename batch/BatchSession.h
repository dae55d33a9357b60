// The batch session of a front end: the batch service that converts, the ordered probe pool that reads
// added files into items, the batch's percent over all its items, and the relay of the program's log
// lines. The desktop window and the command line's convert verb each own one; the window's file list is
// a view of what it reports.
//
// Threads: the session belongs to the thread that made it (the main thread). Its events come on that
// thread (the service's through the main-thread call queue, the probed files when the owner asks for them
// with DeliverProbed), except OnProbeReady, which comes from a probe worker.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "batch/BatchService.h"
#include "batch/ProbePool.h"
#include "media/FFLog.h"

namespace zephrion {

// What the batch is doing, as its commands see it.
enum class TBatchRunState {
  Idle,        // no batch runs
  Converting,  // a batch runs
  Paused,      // a batch runs, paused
  Stopping,    // a batch was asked to stop; its tasks finalise their outputs
};

// One line of the program's own log (the engine's and the libraries' lines), as the logger gives it.
struct TLogLine {
  const void* Sender = nullptr;
  uint32_t ThreadId = 0;
  TLogLevel Level = llInfo;
  std::string Message;
};

struct TSessionEvents {
  std::function<void(const TItemEvent& event)> OnItem;
  std::function<void(const TBatchSummary& summary)> OnBatchEnded;
  // The service's lines for the user's log (items that could not be added, audio converted alone).
  std::function<void(const TBatchText& line)> OnLog;
  // The program's own log lines, for a detailed log (the engine's statistics, the libraries' warnings).
  std::function<void(const TLogLine& line)> OnLibraryLine;
  // The batch's percent went up (BatchPercent).
  std::function<void(int percent)> OnBatchProgress;
  // Probed files wait to be delivered: call DeliverProbed on the session's thread. Called on a probe
  // worker. Without a handler the session queues a call for the main thread that delivers them all.
  std::function<void()> OnProbeReady;
};

// The percent of a whole batch: each item's percent weighted by its length (an item of unknown length
// weighs as much as the average known one); items that have ended count in full.
int BatchPercent(const std::vector<TItemEvent>& states);

class TBatchSession {
 public:
  // Logger: the program's logger, whose lines become OnLibraryLine events while the session lives (none:
  // they stay with whatever the logger does with them).
  explicit TBatchSession(TFFLogger* logger = nullptr, int probeWorkers = TProbePool::DefaultWorkers());
  ~TBatchSession();
  TBatchSession(const TBatchSession&) = delete;
  TBatchSession& operator=(const TBatchSession&) = delete;

  // Loads the media libraries (from Folder, else the system) unless they are loaded already. False with
  // LastErrMsg set.
  bool LoadLibraries(const std::string& folder) { return Service.LoadLibraries(folder); }
  const std::string& LastErrMsg() const { return Service.LastErrMsg(); }

  // Set while idle.
  void SetEvents(TSessionEvents events);

  // Adding files: Paths are probed on the pool's workers and delivered in their order (ProbePool.h).
  void Probe(std::vector<std::string> paths, const TProbeOptions& options, TProbeDelivery deliver);
  // Hands the probed files to their callers until none is ready or Budget has passed; true when more
  // are ready already.
  bool DeliverProbed(std::chrono::milliseconds budget = std::chrono::milliseconds::max());
  // Files handed in and not delivered yet.
  bool Probing() const { return Pool.Busy(); }

  // Running a batch (BatchService.h).
  TBatchStart Start(const std::vector<TBatchItem*>& items, const TBatchSettings& settings);
  void Pause() { Service.Pause(); }
  void Resume() { Service.Resume(); }
  void Stop() { Service.Stop(); }
  bool Running() const { return Service.Running(); }
  TBatchRunState RunState() const;
  // The running batch's percent (0 while idle).
  int Percent() const { return LastPercent; }
  const std::vector<TItemEvent>& ItemStates() const { return Service.ItemStates(); }

  TBatchService& BatchService() { return Service; }

  // The file a log line is about by the line's sender: a file being probed, or an item of the running
  // batch (its path); empty for other lines. Safe on any thread.
  std::string FileOfLogSender(const void* sender) const;

 private:
  void ItemChanged(const TItemEvent& event);
  void ProbeReady();

  TFFLogger* Logger;
  TSessionEvents Events;
  std::shared_ptr<bool> Alive;  // calls queued for the main thread check it is still there
  int LastPercent = 0;
  // The pool goes before the service's tasks: its workers only read files.
  TBatchService Service;
  TProbePool Pool;
};

}  // namespace zephrion
