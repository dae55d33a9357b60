/*
 * Runs a batch of items through one encoder and reports its course as typed events. Start turns
 * items into encoder tasks and keeps a TItemEvent for each added one in States, at the task's
 * index; StartTask then runs up to the limit. The encoder's callbacks, handled on the main thread,
 * find the entry by that index and update it, and Emit sets the item's flags and calls the front
 * end. A terminate event with a negative index ends the batch: tasks are cleared and the running
 * flag drops before OnBatchEnded is called. The log-sender map has its own lock.
 */
#include "batch/BatchService.h"

#include <algorithm>
#include <exception>

#include "batch/ItemJob.h"
#include "media/FFLog.h"
#include "media/MainThread.h"
#include "media/Processors.h"
#include "media/SameFile.h"

namespace zephrion {
namespace {

bool Ended(TItemState state) {
  return state == TItemState::Finished || state == TItemState::Stopped || state == TItemState::Failed;
}

// Its task runs (perhaps paused) and has not ended.
bool Active(const TItemEvent& state) {
  // A waiting item has not started, so it is not active: Resume and Stop send no event for it, nor
  // again for one that is already stopping.
  return state.Started && !Ended(state.State) && state.State != TItemState::Stopping;
}

// What the item's task converts: its clip, else the whole file.
int64_t PlannedLength(const TBatchItem& item) {
  const TDurationEft* clip = item.Info.Clip.get();
  int64_t length = item.Facts.Duration;
  // A clip without a length runs to the file's end: a start at 10 s in a 60 s file gives 50 s.
  // With the file's duration unknown (-1) this comes out negative and becomes 0 below.
  if (clip != nullptr && clip->Enabled) length = clip->Duration > 0 ? clip->Duration : length - clip->StartTime;
  return std::max<int64_t>(0, length);
}

}  // namespace

int RunningLimit(int maxRunning) {
  if (maxRunning > 0) return maxRunning;
  return AvailableHardwareThreads();
}

int ProgressPercent(int previous, int64_t currentTime, int64_t totalDuration) {
  if (totalDuration <= 0) return previous;
  // The share is taken in 64-bit integers and clamped before the cast to int: 30 s of 120 s gives
  // 25, and after a previous 40 the item still shows 40.
  const int reported = static_cast<int>(std::clamp<int64_t>(currentTime * 100 / totalDuration, 0, 100));
  return std::max(previous, reported);
}

double SecondsLeft(double elapsedSeconds, int64_t currentTime, int64_t totalDuration) {
  if (currentTime <= 0 || totalDuration <= 0 || elapsedSeconds <= 0) return -1;
  const int64_t left = std::max<int64_t>(0, totalDuration - currentTime);
  // Assumes the rest goes at the average speed so far: 20 s spent on 25 of 100 units leaves 75, so
  // 20 * 75 / 25 = 60 s.
  return elapsedSeconds * static_cast<double>(left) / static_cast<double>(currentTime);
}

TBatchService::TBatchService() {
  FEncoder.SetTriggerEventInMainThread(true);
  FEncoder.SetOnProgress([this](TCustomEncoder*, TProgressInfo* info) {
    if (!Closing) OnProgress(*info);
  });
  // Starts and terminations come from the encoder's delivery thread, in order; they are handled on the
  // main thread.
  FEncoder.SetOnTaskStart([this](TCustomEncoder*, int taskIndex) {
    // Closing is tested here and again in the queued call, since it can be set between the two.
    if (!Closing)
      RunInMainThread([this, taskIndex] {
        if (!Closing) OnTaskStart(taskIndex);
      });
  });
  FEncoder.SetOnTerminate([this](TCustomEncoder*, const TTerminateInfo& info) {
    if (!Closing)
      RunInMainThread([this, &info] {
        if (!Closing) OnTerminate(info);
      });
  });
}

// The encoder's own destructor stops and waits for the tasks; no event reaches the front end any more.
TBatchService::~TBatchService() { Closing = true; }

bool TBatchService::LoadLibraries(const std::string& folder) {
  if (FEncoder.LibrariesLoaded() || FEncoder.LoadLibraries(folder)) return true;
  LastError = FEncoder.LastErrMsg();
  return false;
}

void TBatchService::SetEvents(TBatchEvents events) { Events = std::move(events); }

void TBatchService::SetProgressInterval(int milliseconds) { FEncoder.SetProgressInterval(milliseconds); }

void TBatchService::Log(const TBatchText& line) const {
  if (Events.OnLog) Events.OnLog(line);
}

void TBatchService::LogFailure(TItemStart& added, TBatchText failure, const std::string& failureText) const {
  added.Failure = std::move(failure);
  added.FailureText = failureText;
  Log({});
  Log(added.Failure);
  Log({});
}

// State changes go through here so that the item's flags follow them; the flags are set before
// OnItem is called, so the handler sees them up to date. Started also marks the item as
// converting, through the fall-through; pausing, resuming and progress leave the flags alone.
void TBatchService::Emit(TItemEvent& state, TItemState kind) {
  state.State = kind;
  TMediaInfo& info = state.Item->Info;
  switch (kind) {
    case TItemState::Started:
      state.Started = true;
      [[fallthrough]];
    case TItemState::Waiting:
      info.Converting = true;
      break;
    case TItemState::Stopping:
      info.StopRequested = true;
      break;
    case TItemState::Finished:
    case TItemState::Stopped:
    case TItemState::Failed:
      info.Converting = false;
      info.StopRequested = false;
      break;
    default:
      break;
  }
  if (Events.OnItem) Events.OnItem(state);
}

TBatchStart TBatchService::Start(const std::vector<TBatchItem*>& items, const TBatchSettings& settings) {
  TBatchStart start;
  if (RunningFlag || FEncoder.Working()) {
    start.Status = TStartStatus::Busy;
    return start;
  }
  States.clear();
  ForgetLogSenders();
  Summary = {};
  StopRequested = false;
  PausedFlag = false;
  // No output may be written over a source of the batch.
  std::vector<std::string> inputs;
  // The paths are gathered before the first job is built, so the first item's output is checked
  // against the last item's source too.
  for (const TBatchItem* item : items)
    if (item != nullptr) inputs.push_back(item->Info.FilePath);

  for (size_t position = 0; position < items.size(); ++position) {
    TBatchItem* item = items[position];
    TItemStart& added = start.Items.emplace_back();
    added.Item = item;
    added.Position = static_cast<int>(position);
    if (item == nullptr || item->Info.Profile == nullptr || item->Info.FilePath.empty()) {
      added.Skipped = true;
      continue;
    }
    const std::string& fileName = item->Info.FileName;
    // What is logged while the item is added is the item's.
    AddLogSender(item, item);
    const TLogOriginScope origin(item);
    TItemJob job;
    try {
      job = BuildItemJob(*item, settings.OutputDir, item->Info.Watermark != nullptr);
    } catch (const EItemRefused& refused) {
      LogFailure(added, {TBatchTextKind::CannotConvert, fileName, refused.Reason.Detail, refused.Reason.Kind},
                 refused.what());
      continue;
    } catch (const std::exception& error) {
      LogFailure(added, {TBatchTextKind::CannotConvert, fileName, error.what()}, error.what());
      continue;
    }
    if (std::string refusal = OutputIsInputRefusal(job.Output.FileName, inputs); !refusal.empty()) {
      LogFailure(added, {TBatchTextKind::CannotConvert, fileName, refusal}, refusal);
      continue;
    }
    const int index = FEncoder.AddTask(job.Input.FileName, &job.Input);
    if (index < 0) {
      LogFailure(added, {TBatchTextKind::OpenFailed, fileName, FEncoder.LastErrMsg()}, FEncoder.LastErrMsg());
      continue;
    }
    // The job logs for the item from here on (media/FFLog.h: its own thread is the job's).
    AddLogSender(static_cast<const TCustomFFmpeg*>(&FEncoder.Task(index)), item);
    if (!FEncoder.SetOutputFile(index, job.Output.FileName, &job.Output)) {
      // The reason is read before RemoveTask, a further call on the encoder that might change it.
      // The task has to go because it gets no entry in States, and later entries would no longer
      // sit at their task's index.
      const std::string reason = FEncoder.LastErrMsg();
      FEncoder.RemoveTask(index);
      LogFailure(added, {TBatchTextKind::CannotConvert, fileName, reason}, reason);
      continue;
    }
    added.Added = true;
    added.OutputFile = job.Output.FileName;
    if (job.AudioOnly) {
      const TBatchText audioOnly{TBatchTextKind::AudioOnly, item->Info.FileName, {}};
      added.Note = BatchTextString(audioOnly);
      Log(audioOnly);
    }
    if (job.OneAudioTrack) {
      const TBatchText oneTrack{TBatchTextKind::OneAudioTrack, item->Info.FileName, item->Info.OutputExt};
      added.Note += (added.Note.empty() ? "" : "\n") + BatchTextString(oneTrack);
      Log(oneTrack);
    }
    TItemEvent& state = States.emplace_back();
    state.Item = item;
    state.Position = added.Position;
    state.TaskIndex = index;
    state.Length = PlannedLength(*item);
    state.OutputFile = job.Output.FileName;
    // The task's worker draws it.
    if (job.Output.VideoOutputHook) FEncoder.SetWatermark(index, *item->Info.Watermark);
  }

  const int count = static_cast<int>(States.size());
  // Returning before RunningFlag is set leaves the service idle, ready for another Start.
  if (count == 0) {
    start.Status = TStartStatus::NothingToRun;
    return start;
  }
  const int limit = RunningLimit(settings.MaxRunning);
  // With a limit of 4 and 10 tasks, 4 run and 6 wait; with 3 tasks, 3 run and none waits.
  start.Running = std::min(limit, count);
  start.Waiting = count - start.Running;
  FEncoder.SetThreadsPerTask(settings.ThreadsPerTask);
  FEncoder.SetSplitLongFiles(settings.SplitLongFiles);
  FEncoder.SetThreadPriority(tpNormal);
  // StartTimes and the flag are set before StartTask, since start events may be handled inside
  // that call; a handler then finds Running true.
  StartTimes.assign(count, std::chrono::steady_clock::now());
  RunningFlag = true;
  start.Status = TStartStatus::Started;
  // The encoder says when each task starts: the first ones as they start here, the others through the
  // main-thread queue like the tasks' other events, so the items not started yet wait from now on.
  FEncoder.StartTask(limit);
  for (TItemEvent& state : States)
    if (!state.Started) Emit(state, TItemState::Waiting);
  return start;
}

void TBatchService::OnTaskStart(int taskIndex) {
  if (taskIndex < 0 || taskIndex >= static_cast<int>(States.size())) return;
  TItemEvent& state = States[taskIndex];
  // A progress report that came first has started it already.
  if (state.Started || state.State != TItemState::Waiting) return;
  // A task started within Start passes the test above as well, because a fresh entry is Waiting by
  // default. The clock is set anew here so that time spent waiting for a place does not count in
  // SecondsLeft.
  StartTimes[taskIndex] = std::chrono::steady_clock::now();
  Emit(state, TItemState::Started);
  // Pause passes over waiting items, so one that starts during a pause gets its Paused event here.
  if (PausedFlag) Emit(state, TItemState::Paused);
}

void TBatchService::OnProgress(const TProgressInfo& info) {
  // Reports that arrive after Stop are dropped, or they would turn a Stopping item back to
  // Progress.
  if (info.TaskIndex < 0 || info.TaskIndex >= static_cast<int>(States.size()) || StopRequested) return;
  TItemEvent& state = States[info.TaskIndex];
  if (!state.Started) OnTaskStart(info.TaskIndex);
  state.CurrentTime = std::max(state.CurrentTime, info.CurrentTime);
  state.TotalDuration = info.TotalDuration;
  state.Fps = info.Fps;
  state.Percent = ProgressPercent(state.Percent, state.CurrentTime, info.TotalDuration);
  const double elapsed =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - StartTimes[info.TaskIndex]).count();
  state.SecondsLeft = SecondsLeft(elapsed, state.CurrentTime, info.TotalDuration);
  Emit(state, TItemState::Progress);
}

void TBatchService::OnTerminate(const TTerminateInfo& info) {
  if (info.TaskIndex < 0) {
    EndBatch();
    return;
  }
  if (info.TaskIndex >= static_cast<int>(States.size())) return;
  TItemEvent& state = States[info.TaskIndex];
  if (info.Finished) {
    state.Percent = 100;
    state.SecondsLeft = 0;
    state.Note = info.Note;
    ++Summary.Finished;
    Emit(state, TItemState::Finished);
  } else if (info.Exception) {
    state.FailureText = info.ExceptionMsg;
    ++Summary.Failed;
    Emit(state, TItemState::Failed);
  } else {
    ++Summary.Stopped;
    Emit(state, TItemState::Stopped);
  }
}

void TBatchService::AddLogSender(const void* sender, const TBatchItem* item) {
  std::lock_guard<std::mutex> lock(LogSendersLock);
  LogSenders[sender] = item;
}

void TBatchService::ForgetLogSenders() {
  std::lock_guard<std::mutex> lock(LogSendersLock);
  LogSenders.clear();
}

const TBatchItem* TBatchService::ItemOfLogSender(const void* sender) const {
  std::lock_guard<std::mutex> lock(LogSendersLock);
  const auto found = LogSenders.find(sender);
  return found != LogSenders.end() ? found->second : nullptr;
}

void TBatchService::EndBatch() {
  // The final event has been delivered: the encoder allows clearing its tasks from its handler.
  FEncoder.ClearTasks();
  // The tasks are gone, so their addresses must not lead to an item any more.
  ForgetLogSenders();
  RunningFlag = false;
  PausedFlag = false;
  // The handler may call Start, which resets Summary; the copy keeps the figures it was given. For
  // the same reason the running flag is cleared first, or that Start would return Busy.
  const TBatchSummary summary = Summary;
  if (Events.OnBatchEnded) Events.OnBatchEnded(summary);
}

void TBatchService::Pause() {
  if (!RunningFlag || PausedFlag) return;
  FEncoder.PauseTasks();
  PausedFlag = true;
  for (TItemEvent& state : States)
    if (state.State == TItemState::Started || state.State == TItemState::Progress || state.State == TItemState::Resumed)
      Emit(state, TItemState::Paused);
}

void TBatchService::Resume() {
  if (!RunningFlag || !PausedFlag) return;
  FEncoder.ResumeTasks();
  PausedFlag = false;
  // A progress report that came after Pause has turned its item back to Progress; Active covers
  // that as well as Paused.
  for (TItemEvent& state : States)
    if (Active(state)) Emit(state, TItemState::Resumed);
}

void TBatchService::Stop() {
  if (!RunningFlag || StopRequested) return;
  // Set before the events go out, so that a handler that asks Stopping gets true and a nested Stop
  // returns at once.
  StopRequested = true;
  for (TItemEvent& state : States)
    if (Active(state)) Emit(state, TItemState::Stopping);
  // The tasks finalise their outputs on their own threads; the main thread goes on meanwhile.
  FEncoder.StopTasks(false);
}

}  // namespace zephrion
