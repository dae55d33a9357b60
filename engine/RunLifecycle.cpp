// The run lifecycle of a job: start inline or on a worker thread, the run body with its guarded steps,
// stop with a wait that keeps serving main-thread calls, cooperative pause, termination, and the closing
// of the codecs a run opened.
#include <exception>

#include "engine/ConvertThread.h"
#include "engine/Transcoder.h"
#include "media/FFLoad.h"
#include "media/FFLog.h"
#include "media/MainThread.h"

namespace zephrion {
namespace {

// Waits for Event; on the main thread the calls that workers queued for it run meanwhile.
void WaitServingMainThread(TEvent& event) {
  const bool mainThread = IsMainThread();
  // The wait is cut into short slices because the worker may itself be blocked on a call queued
  // for the main thread; one long wait would leave both stuck.
  while (!event.WaitFor(20))
    if (mainThread) CheckSynchronize();
}

}  // namespace

TRunState::TRunState() = default;
TRunState::~TRunState() = default;

void TPauseGate::Close() {
  std::lock_guard<std::mutex> lock(Lock);
  Closed = true;
}

void TPauseGate::Open() {
  {
    std::lock_guard<std::mutex> lock(Lock);
    Closed = false;
  }
  Opened.notify_all();
}

bool TPauseGate::IsClosed() const {
  std::lock_guard<std::mutex> lock(Lock);
  return Closed;
}

void TPauseGate::Pass() {
  std::unique_lock<std::mutex> lock(Lock);
  if (!Closed) return;
  // Counted under the same lock that the wait gives up, so HasWaiter sees the count only once the
  // thread is really waiting or already waking.
  ++Waiting;
  // The condition is tested again after each wake-up, so a gate closed again before the thread
  // gets the lock keeps it waiting.
  Opened.wait(lock, [this] { return !Closed; });
  --Waiting;
}

bool TPauseGate::HasWaiter() const {
  std::lock_guard<std::mutex> lock(Lock);
  return Waiting > 0;
}

void CloseOpenCodecs(std::vector<TOpenCodec>& codecs) {
  while (!codecs.empty()) {
    TOpenCodec& codec = codecs.back();
    // Cleared first, so that the context no longer points at the statistics text while it is being
    // freed.
    if (*codec.Context) (*codec.Context)->stats_in = nullptr;
    {
      // Taken for each codec separately, so other jobs can get at the lock between two closings.
      std::lock_guard<std::recursive_mutex> lock(CodecLock());
      codec.Context->reset();
    }
    codecs.pop_back();
  }
}

void TCustomFFmpeg::ResetRunState() {
  RunState.Running = false;
  RunState.Stopping = false;
  RunState.FinishedOk = false;
  RunState.Terminated = false;
  RunState.ErrorFlag = false;
  RunState.WorkerReleased = false;
  // SetErrorMessage takes ErrorLock itself, and that mutex is not recursive, so the call must stay
  // outside the block below.
  SetErrorMessage({});
  {
    std::lock_guard<std::mutex> lock(RunState.ErrorLock);
    RunState.ResultNote.clear();
  }
  RunState.Counters = TRunCounters{};
}

void TCustomFFmpeg::SetErrorMessage(const std::string& message) {
  std::lock_guard<std::mutex> lock(RunState.ErrorLock);
  RunState.ErrorMessage = message;
}

std::string TCustomFFmpeg::ErrorMessage() const {
  std::lock_guard<std::mutex> lock(RunState.ErrorLock);
  return RunState.ErrorMessage;
}

std::string TCustomFFmpeg::ResultNote() const {
  std::lock_guard<std::mutex> lock(RunState.ErrorLock);
  return RunState.ResultNote;
}

void TCustomFFmpeg::RecordError(const std::string& message) {
  GetLogger().Log(this, llQuiet, message);
  // Run reads this flag afterwards to tell ClearJob that the run failed.
  RunState.ErrorFlag = true;
  SetErrorMessage(message);
}

TConvertThread* TCustomFFmpeg::Start(bool background, TThreadPriority priority) {
  // A finished job stays Terminated, so it starts again only after ResetRunState.
  if (RunState.Running || RunState.Terminated) return nullptr;
  const char* refusal = OutputFileCount() <= 0  ? "At least one output file must be specified"
                        : InputFileCount() == 0 ? "At least one input file must be specified"
                                                : nullptr;
  if (refusal != nullptr) {
    // A refused start still goes through termination, so the owner's handler is called as after a
    // run.
    ClearJob();
    RecordError(refusal);
    DoTerminate();
    return nullptr;
  }
  // Set before the worker exists, so the new thread and a Stop arriving early both find the run
  // marked as running.
  RunState.Running = true;
  RunState.Stopping = false;
  RunState.FinishedOk = false;
  RunState.Terminated = false;
  RunState.WorkerReleased = false;
  if (!background) {
    Run();
    // Null is also the result of a completed inline run, so it does not by itself mean a refusal.
    return nullptr;
  }
  RunState.Worker = std::make_unique<TConvertThread>(this, priority);
  return RunState.Worker.get();
}

void TCustomFFmpeg::Run() {
  RunState.FinishedOk = false;
  // Each step has its own catch, so a conversion that throws still has its codecs closed, its job
  // cleared and its termination delivered. The codecs go before ClearJob because their lists point
  // to context holders that must still exist.
  const auto guarded = [this](auto step) {
    try {
      step();
    } catch (const std::exception& error) {
      RecordError(error.what());
    }
  };
  guarded([this] { Transcode(); });
  guarded([this] { CloseOpenCodecs(RunState.OpenEncoders); });
  guarded([this] { CloseOpenCodecs(RunState.OpenDecoders); });
  // A run that failed (not one that was stopped) leaves outputs without their trailers.
  guarded([this] { ClearJob(RunState.ErrorFlag); });
  guarded([this] { DoTerminate(); });
}

void TCustomFFmpeg::Transcode() {
  TTranscoder transcoder(*this);
  transcoder.Execute();
}

bool TCustomFFmpeg::HasWorker() const {
  const TConvertThread* worker = RunState.Worker.get();
  return worker != nullptr && !RunState.WorkerReleased && !worker->Finished();
}

void TCustomFFmpeg::Stop(bool wait) {
  RunState.Stopping = true;
  if (!HasWorker()) return;
  TConvertThread* worker = RunState.Worker.get();
  // A suspended worker could not notice Stopping, and the wait below would not end, so it is woken
  // after the flag is set. A worker stopping itself does not wait, since it would wait for its own
  // end.
  if (worker->Suspended()) worker->Resume();
  if (wait && !worker->IsCurrentThread()) WaitServingMainThread(RunState.RunFinishedEvent);
}

void TCustomFFmpeg::StopOrNotify(bool wait) {
  if (RunState.Running) {
    Stop(wait);
    return;
  }
  if (RunState.Terminated) return;
  // Reset before the thread is created; done later, it could wipe out the signal of a thread that
  // has already finished.
  RunState.TerminatedEvent.Reset();
  RunState.TerminateThread = std::make_unique<TDoTerminateThread>(this);
  if (wait) WaitServingMainThread(RunState.TerminatedEvent);
}

void TCustomFFmpeg::Pause() {
  if (HasWorker() && !RunState.Worker->Suspended()) RunState.Worker->Suspend();
}

bool TCustomFFmpeg::WaitsAtPauseGate() const { return HasWorker() && RunState.PauseGate.HasWaiter(); }

void TCustomFFmpeg::Resume() {
  if (HasWorker() && RunState.Worker->Suspended()) RunState.Worker->Resume();
}

void TCustomFFmpeg::DoTerminate() {
  RunState.Running = false;
  RunState.Terminated = true;
  RunState.WorkerReleased = true;
  // Called last, so the handler already sees the job as ended, and a Stop from inside it returns
  // without waiting.
  if (RunState.TerminateHandler) RunState.TerminateHandler(this);
}

bool TCustomFFmpeg::ReleaseFinishedWorker() {
  TConvertThread* worker = RunState.Worker.get();
  return worker == nullptr || worker->ReleaseFinished();
}

void TCustomFFmpeg::ReleaseThreads() {
  // Returns at once when DoTerminate has already marked the worker released, even if the handler
  // is still running; hence the second wait below before the thread object is destroyed.
  Stop(true);
  TConvertThread* worker = RunState.Worker.get();
  if (worker != nullptr && !worker->IsCurrentThread()) {
    // The body may still be delivering termination, which can need the main thread.
    if (worker->Started()) WaitServingMainThread(RunState.RunFinishedEvent);
    RunState.Worker.reset();
  }
  if (RunState.TerminateThread) {
    WaitServingMainThread(RunState.TerminatedEvent);
    RunState.TerminateThread.reset();
  }
}

}  // namespace zephrion
