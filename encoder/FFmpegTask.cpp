/*
 * Gives the component one set of run calls for a task, whether it runs as a job in this process or
 * through a TTaskRun. Worker() decides: null sends pause, resume, stop and state queries to the
 * job itself, anything else to that run. Before the run, a task may close its files to wait, or
 * give them up with HandFilesToWorker, which comes before RunInWorker.
 */
#include "encoder/FFmpegTask.h"

#include <thread>

#include "media/MainThread.h"
#include "media/UnicodeIO.h"

namespace zephrion {

TFFmpeg::TFFmpeg(TCustomEncoder* owner) : OwnerComponent(owner) {}

TFFmpeg::~TFFmpeg() {
  // A task that never ran has nothing to stop and no termination to deliver any more.
  if (Worker() != nullptr)
    StopRun(true);
  else
    Stop(true);
  {
    std::lock_guard<std::mutex> lock(WorkerRunLock);
    WorkerRun.reset();
  }
  DetachDecoders();
}

TFFDecoder& TFFmpeg::Decoder(int input) {
  std::unique_ptr<TFFDecoder>& decoder = Decoders.at(input);
  if (!decoder) decoder = std::make_unique<TFFDecoder>();
  return *decoder;
}

TFFDecoder* TFFmpeg::ExistingDecoder(int input) const { return Decoders.at(input).get(); }

void TFFmpeg::DetachDecoders() {
  // Only decoders on a borrowed context are closed; this has to happen before InputFiles is
  // cleared, or they would point at freed contexts.
  for (std::unique_ptr<TFFDecoder>& decoder : Decoders)
    if (decoder && decoder->FormatContext() != nullptr && !decoder->OwnsContext()) decoder->CloseFile();
}

void TFFmpeg::CloseFilesToWait() {
  DetachDecoders();
  // The outputs keep only their muxer contexts and names, so that ClearJob deletes them when they stay
  // empty; their encoder contexts (some hold large tables from allocation on) go until the job is built
  // again.
  for (const std::unique_ptr<TOutputFileEntry>& file : OwnedOutputFiles) {
    file->Streams.clear();
    if (file->Context && !(file->Context->oformat->flags & AVFMT_NOFILE)) CloseOutputIO(file->Context.get());
  }
  InputFiles.clear();
  FreeOptionContexts(OptionContexts);
  Closed = true;
}

void TFFmpeg::FailBeforeRun(const std::string& message) {
  Closed = false;
  ClearJob();
  RecordError(message);
}

void TFFmpeg::HandFilesToWorker() {
  DetachDecoders();
  OutputFiles.clear();
  for (const std::unique_ptr<TOutputFileEntry>& file : OwnedOutputFiles) {
    file->Streams.clear();
    if (file->Context && !(file->Context->oformat->flags & AVFMT_NOFILE)) CloseOutputIO(file->Context.get());
    // With the context gone, a later ClearJob has no output left to delete, unlike in
    // CloseFilesToWait, which keeps it.
    file->Context.reset();
  }
  OwnedOutputFiles.clear();
  InputFiles.clear();
  FreeOptionContexts(OptionContexts);
  Closed = false;
}

void TFFmpeg::RunInWorker(std::unique_ptr<TTaskRun> worker, bool background) {
  // The plain pointer outlives the move, so the run starts outside the lock: Run lasts to the
  // task's end, and Worker() takes the same non-recursive mutex.
  TTaskRun* run = worker.get();
  {
    std::lock_guard<std::mutex> lock(WorkerRunLock);
    WorkerRun = std::move(worker);
  }
  if (background)
    run->Start();
  else
    run->Run();
}

TTaskRun* TFFmpeg::Worker() const {
  std::lock_guard<std::mutex> lock(WorkerRunLock);
  return WorkerRun.get();
}

bool TFFmpeg::ShowInPreviewer(TWorkerPicture& picture) {
  if (!WorkerPreviewer) WorkerPreviewer = CreatePreviewer();
  return WorkerPreviewer && WorkerPreviewer->ShowPicture(picture.Picture, picture.FrameNumber, picture.PTS);
}

TTerminateInfo TFFmpeg::Outcome() const {
  // The worker's record comes first, because the job in this process did not do the run and its
  // own state says nothing about it.
  if (WorkerOutcome) return *WorkerOutcome;
  TTerminateInfo info;
  info.Finished = FinishedOk();
  info.Exception = ErrorFlag();
  info.ExceptionMsg = ErrorMessage();
  info.Note = ResultNote();
  return info;
}

bool TFFmpeg::RunActive() const {
  const TTaskRun* run = Worker();
  return run != nullptr ? !run->Over() : Running();
}

bool TFFmpeg::RunEnded() const {
  const TTaskRun* run = Worker();
  return run != nullptr ? run->Over() : Terminated();
}

void TFFmpeg::PauseRun() {
  if (TTaskRun* run = Worker())
    run->Pause();
  else
    Pause();
}

void TFFmpeg::ResumeRun() {
  if (TTaskRun* run = Worker())
    run->Resume();
  else
    Resume();
}

void TFFmpeg::StopRun(bool wait) {
  TTaskRun* run = Worker();
  if (run == nullptr) {
    StopOrNotify(wait);
    return;
  }
  run->Stop();
  // On the run's own following thread a wait would never finish, as that thread would be waiting
  // for itself.
  if (!wait || run->OnFollowingThread()) return;
  const bool mainThread = IsMainThread();
  while (!run->Ended()) {
    // The main thread keeps serving queued calls, since the run may need one answered before it
    // can end.
    if (mainThread)
      WaitAndSynchronize(std::chrono::milliseconds(20));
    else
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

bool TFFmpeg::ReleaseEndedRun() {
  TTaskRun* run = Worker();
  if (run == nullptr) return ReleaseFinishedWorker();
  // A thread cannot join itself. The run object is kept after the join, so RunEnded and Outcome
  // still answer.
  if (!run->Ended() || run->OnFollowingThread()) return false;
  run->Wait();
  return true;
}

void TFFmpeg::SetPreviewBit(int bit, bool on) {
  const int flags = PreviewFlags();
  // With flags 1, setting bit 1 gives 1 | 2 = 3; clearing bit 0 then gives 3 & ~1 = 2, still
  // nonzero, so pictures keep coming.
  SetPreviewFlags(on ? flags | (1 << bit) : flags & ~(1 << bit));
  // A worker sends its pictures back whenever a preview is on; it shows none itself.
  if (TTaskRun* run = Worker()) run->SetPreview(false, PreviewFlags() != 0);
}

}  // namespace zephrion
