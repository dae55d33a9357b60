// The batch service: the flow of a conversion batch below the front ends. The file list of the desktop
// program and the command line's convert verb both hand it their probed items (BatchItem.h) with their
// settings (ItemSettings.h); it builds each item's option records, adds one encoder task per item, runs
// them with a limit on how many run at once, and reports each item's states and the batch's end as
// typed events.
//
// Threads: one thread owns the service (the main thread of the program). Every event is delivered on the
// main thread through the main-thread call queue (media/MainThread.h): the desktop program wakes its event
// loop for it, the command line calls WaitAndSynchronize while it waits. An item's watermark is drawn by
// its task's worker process.
//
// One batch: Start(items) -> Waiting/Started/Progress events per item -> Finished, Stopped or Failed per
// item -> BatchEnded; after BatchEnded the service is idle again and the next Start may follow.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "batch/BatchItem.h"
#include "batch/BatchText.h"
#include "batch/ItemSettings.h"
#include "encoder/FFEncoder.h"
#include "media/PictureGeometry.h"

namespace zephrion {

enum class TItemState {
  Waiting,   // its task is added and waits for a free place ("等待中")
  Started,   // its task runs
  Progress,  // a progress report of the running task
  Paused,
  Resumed,
  Stopping,  // a stop was asked for; Stopped follows
  Finished,  // converted to its end
  Stopped,   // stopped before its end (by the user, or not started because the batch was stopped)
  Failed,    // the task ended on an error: FailureText
};

struct TItemEvent {
  TItemState State = TItemState::Waiting;
  TBatchItem* Item = nullptr;  // as handed to Start
  int Position = -1;           // index of the item in the list handed to Start
  int TaskIndex = -1;          // the encoder's task of the item
  int64_t Length = 0;          // microseconds the item converts (its clip, else the file), 0 when unknown
  std::string OutputFile;
  bool Started = false;  // its task has run (a stopped item that never started has written nothing)
  // Progress (and the last known values on later events); -1 when unknown. One figure over the whole
  // task that never goes back, whatever the engine's reports do (a stream that starts writing late
  // reports an earlier position than the others did).
  int Percent = -1;
  int Fps = -1;
  double SecondsLeft = -1;
  int64_t CurrentTime = 0;     // microseconds converted so far (the furthest reported)
  int64_t TotalDuration = -1;  // microseconds to convert
  std::string FailureText;     // Failed: the task's error text
  std::string Note;            // Finished: the word on an output that came out short or lacks a stream kind
};

struct TBatchSummary {
  int Finished = 0;
  int Stopped = 0;
  int Failed = 0;  // tasks that ended on an error (items that could not be added are not counted)
};

struct TBatchEvents {
  std::function<void(const TItemEvent& event)> OnItem;
  std::function<void(const TBatchSummary& summary)> OnBatchEnded;
  // The service's lines for the program's log (items that could not be added, audio converted alone),
  // for the front end to word.
  std::function<void(const TBatchText& line)> OnLog;
};

// What became of one item at Start.
struct TItemStart {
  TBatchItem* Item = nullptr;
  int Position = -1;
  bool Added = false;       // it has a task in the batch
  bool Skipped = false;     // it has no profile (skipped without a message)
  std::string OutputFile;   // the output's name when Added
  std::string FailureText;  // why it could not be added: a library's text or the system's wording of a reason
  TBatchText Failure;       // the line logged for it (OpenFailed or CannotConvert, with the reason)
  // Said in the log as well (as AudioOnly and OneAudioTrack lines): only its audio, or only one of its audio
  // tracks, is converted.
  std::string Note;
};

enum class TStartStatus {
  Started,       // at least one task runs
  NothingToRun,  // no item could be added; nothing was started and no event follows
  Busy,          // the previous batch has not ended (TBatchTextKind::Busy)
};

struct TBatchStart {
  TStartStatus Status = TStartStatus::NothingToRun;
  std::vector<TItemStart> Items;  // one per item handed to Start, in that order
  int Running = 0;                // tasks started at once
  int Waiting = 0;                // tasks that wait for a free place
};

struct TBatchSettings {
  std::string OutputDir;       // must exist
  int MaxRunning = 0;          // tasks running at once; 0: the machine's hardware threads (at least 1)
  int ThreadsPerTask = 0;      // codec threads of each task; 0: shared out by the encoder
  bool SplitLongFiles = true;  // long files are cut into segments encoded at once (TCustomEncoder)
};

// The number of tasks that run at once for a limit (0: the hardware threads this process may run on, at
// least 1).
int RunningLimit(int maxRunning);

// Seconds left of a task from its elapsed time and progress; -1 when nothing is known yet.
double SecondsLeft(double elapsedSeconds, int64_t currentTime, int64_t totalDuration);

// The percent an item shows after a progress report: the report's share of the total (at most 100), but
// never less than the Previous figure (-1: none yet).
int ProgressPercent(int previous, int64_t currentTime, int64_t totalDuration);

class TBatchService {
 public:
  TBatchService();
  // A running batch is stopped and waited for; no event is delivered afterwards.
  ~TBatchService();
  TBatchService(const TBatchService&) = delete;
  TBatchService& operator=(const TBatchService&) = delete;

  // Loads the media libraries (from Folder, else the system) unless they are loaded already. False with
  // LastErrMsg set.
  bool LoadLibraries(const std::string& folder);
  const std::string& LastErrMsg() const { return LastError; }

  // Set while idle.
  void SetEvents(TBatchEvents events);
  // Milliseconds between progress events (default 500).
  void SetProgressInterval(int milliseconds);

  // Builds the jobs of the items that have a profile, in the order given, adds their tasks and starts at
  // most the limit of them; the others wait and start, in order, as running ones end. Items must stay
  // alive and unchanged until BatchEnded; the service keeps their Converting and StopRequested flags. An
  // item that cannot be added is logged (an OpenFailed or CannotConvert line with the reason, set off by
  // blank lines) and the others still run.
  TBatchStart Start(const std::vector<TBatchItem*>& items, const TBatchSettings& settings);

  void Pause();
  void Resume();
  bool Paused() const { return PausedFlag; }
  // Asks every task to stop and returns at once; no waiting task starts. Stopping events come at once,
  // the Stopped events and BatchEnded follow as the tasks finalise their outputs.
  void Stop();
  // Stop was called in this batch.
  bool Stopping() const { return StopRequested; }

  // A batch was started and its BatchEnded has not been delivered yet.
  bool Running() const { return RunningFlag; }
  // The items of the batch and what the service knows of them (valid while Running).
  const std::vector<TItemEvent>& ItemStates() const { return States; }

  // The item a log line belongs to, by the line's sender: a task's job, or the item itself while it is
  // added (media/FFLog.h, TLogOriginScope); null for other lines and once the batch has ended. Safe on
  // any thread.
  const TBatchItem* ItemOfLogSender(const void* sender) const;

  // The encoder, for its preview settings.
  TFFEncoder& Encoder() { return FEncoder; }

 private:
  void OnTaskStart(int taskIndex);
  void OnProgress(const TProgressInfo& info);
  void OnTerminate(const TTerminateInfo& info);
  void Emit(TItemEvent& state, TItemState kind);
  void Log(const TBatchText& line) const;
  // A failure to add an item, set off by blank lines; kept as the item's Failure.
  void LogFailure(TItemStart& added, TBatchText failure, const std::string& failureText) const;
  void EndBatch();
  void AddLogSender(const void* sender, const TBatchItem* item);
  void ForgetLogSenders();

  std::string LastError;
  TBatchEvents Events;
  std::atomic<bool> Closing{false};
  bool RunningFlag = false;
  bool PausedFlag = false;
  bool StopRequested = false;
  TBatchSummary Summary;
  std::vector<TItemEvent> States;                                 // by task index
  std::vector<std::chrono::steady_clock::time_point> StartTimes;  // by task index
  mutable std::mutex LogSendersLock;
  std::map<const void*, const TBatchItem*> LogSenders;
  // Last, so that it goes first: its tasks are stopped while everything its handlers use still exists.
  TFFEncoder FEncoder;
};

}  // namespace zephrion
