#include "encoder/CustomEncoder.h"

#include <algorithm>
#include <stdexcept>

#include "engine/ConvertThread.h"
#include "media/FFLoad.h"
#include "media/FFLog.h"
#include "media/FreedMemory.h"
#include "media/MainThread.h"
#include "media/Processors.h"

namespace zephrion {
namespace {

// avcodec, avfilter, avformat, avutil and swscale with what they need (swresample), and the C runtime.
constexpr TLibrarySet kEncoderLibraries{TLibrary::AvUtil,   TLibrary::SwResample, TLibrary::SwScale, TLibrary::AvCodec,
                                        TLibrary::AvFormat, TLibrary::AvFilter,   TLibrary::Crt};
constexpr int kProgressIntervalFloorMs = 100;
constexpr int kPreviewWindowBit = 0;
constexpr int kPreviewBitmapBit = 1;

const TTerminateInfo kBatchFinishedInfo{-1, true, false, {}, {}};

}  // namespace

TCustomEncoder::TCustomEncoder() { Version = "3.5"; }

TCustomEncoder::~TCustomEncoder() {
  Closing = true;
  {
    std::lock_guard<std::recursive_mutex> lock(TerminationLock);
    ToStart = 0;
  }
  if (WorkingFlag) Tasks.StopAll(true);
  Tasks.Clear();
  SpareWorkers.reset();
  DeliveryThread.reset();
}

bool TCustomEncoder::LoadLibraries(const std::string& folder) {
  SetLibraryPath(folder);
  if (LoadLibs(kEncoderLibraries)) return true;
  LastError = GetLastLoadError();
  return false;
}

bool TCustomEncoder::LibrariesLoaded() const { return AreLibsLoaded(kEncoderLibraries); }

void TCustomEncoder::RefuseWhileWorking(const char* operation) const {
  if (WorkingFlag) throw std::runtime_error(std::string("Cannot ") + operation + " while working.");
}

TFFmpeg& TCustomEncoder::TaskAt(int index, const char* operation) const {
  if (index < 0 || index >= Tasks.Count())
    throw std::out_of_range(std::string(operation) + ": task index " + std::to_string(index) + " out of range");
  return Tasks.Get(index);
}

int TCustomEncoder::AddTask(const std::string& fileName, const TInputOptions* options) {
  RefuseWhileWorking("AddTask");
  CloseWaitingFiles(0);
  try {
    auto task = std::make_unique<TFFmpeg>(this);
    if (!PrepareInput(*task, fileName, options, LastError)) return -1;
    task->InputName = fileName;
    if (options != nullptr) task->InputOptions = *options;
    const int index = Tasks.Add(std::move(task));
    KeepSpareWorker();
    return index;
  } catch (const std::exception& error) {
    LastError = error.what();
    return -1;
  }
}

bool TCustomEncoder::PrepareInput(TFFmpeg& task, const std::string& fileName, const TInputOptions* options,
                                  std::string& error) {
  task.ResetOptions();
  task.SetVerbose(1);
  task.SetPreviewBit(kPreviewWindowBit, PreviewOn);
  task.SetPreviewBit(kPreviewBitmapBit, PreviewBitmapOn);
  const int input = task.InputFileCount();
  if (options != nullptr) {
    TInputOptions& record = task.InputRecord(input);
    record = *options;
    if (record.FileName.empty()) record.FileName = fileName;
    task.ApplyOptionText(record.ExtOptions, true);
    task.SetOption("f", record.FileFormat);
    task.SetStartTime(record.StartTime);
    task.SetProgramId(record.ProgramId);
  }
  if (!task.OpenInputFile(fileName)) {
    error = task.GetLastError();
    return false;
  }
  task.Decoder(input).SetFormatContext(task.InputFile(input).Context.get());
  // An added subtitle file is the task's second input, cut at the same start.
  if (options != nullptr && !options->SubtitleFile.empty()) {
    task.SetStartTime(options->StartTime);
    if (!task.OpenInputFile(options->SubtitleFile)) {
      error = task.GetLastError();
      return false;
    }
  }
  TFFmpeg* job = &task;
  job->SetProgressHandler([this](TCustomFFmpeg* sender, int currentInputFile, int frameNumber, int fps, float quality,
                                 float bitRate, int64_t totalSize, int64_t time, int64_t totalDuration) {
    RelayProgress(sender, currentInputFile, frameNumber, fps, quality, bitRate, totalSize, time, totalDuration);
  });
  job->SetTerminateHandler([this, job](TCustomFFmpeg*) { TaskTerminated(job); });
  job->SetPreviewHandler([this](TCustomFFmpeg* sender, Bitmap* bitmap, int frameNumber, int64_t position) {
    RelayPreview(sender, bitmap, frameNumber, position);
  });
  return true;
}

bool TCustomEncoder::SetOutputFile(int taskIndex, const std::string& fileName, const TOutputOptions* options) {
  RefuseWhileWorking("SetOutputFile");
  try {
    TFFmpeg& task = TaskAt(taskIndex, "SetOutputFile");
    // Whatever order the tasks get their outputs in, only this one holds open files.
    CloseWaitingFiles(0, taskIndex);
    if (task.FilesClosed() && !ReopenFiles(task, LastError)) return false;
    if (task.OutputFileCount() >= MaxFiles) {
      LastError = "max output files " + std::to_string(MaxFiles) + " reached";
      return false;
    }
    const int before = task.OutputFileCount();
    bool opened = false;
    try {
      opened = OpenOutput(task, fileName, options, LastError);
    } catch (const std::exception& error) {
      LastError = error.what();
    }
    // An output that was opened stays with the task (also when a later step failed), and so does its call.
    if (task.OutputFileCount() > before)
      task.OutputCalls.push_back({fileName, options != nullptr ? std::optional(*options) : std::nullopt});
    return opened;
  } catch (const std::exception& error) {
    LastError = error.what();
    return false;
  }
}

void TCustomEncoder::RemoveTask(int taskIndex) {
  RefuseWhileWorking("RemoveTask");
  Tasks.Delete(taskIndex);
  KeepSpareWorker();
}

void TCustomEncoder::SetWatermark(int taskIndex, const TWarterMarkEft& watermark) {
  RefuseWhileWorking("SetWatermark");
  TaskAt(taskIndex, "SetWatermark").Watermark = watermark;
}

void TCustomEncoder::ClearTasks() {
  // Under the lock: the last task's worker may still be leaving its termination.
  std::lock_guard<std::recursive_mutex> lock(TerminationLock);
  if (WorkingFlag && !AllFinishedFlag) throw std::runtime_error("Cannot ClearTasks while working.");
  if (StoppingDepth > 0) {
    ClearAfterStop = true;
    return;
  }
  Tasks.Clear();
  LastError.clear();
  FinishedCount = 0;
  NextIndex = -1;
  ToStart = 0;
  TaskThreads.clear();
  RunningCount = 0;
  EndedTasks.clear();
  WorkingFlag = false;
  AllFinishedFlag = false;
  Parallel = false;
  KeepSpareWorker();
}

void TCustomEncoder::StartTask(int maxRunning) {
  RefuseWhileWorking("StartTask");
  const int count = Tasks.Count();
  std::unique_lock<std::recursive_mutex> lock(TerminationLock);
  FinishedCount = 0;
  NextIndex = 0;
  ToStart = count;
  AllFinishedFlag = false;
  Parallel = maxRunning > 0;
  WorkingFlag = true;
  FinalPending = false;
  TasksAtOnce = Parallel ? std::min(maxRunning, count) : 1;
  Budget = TThreadBudget(AvailableHardwareThreads());
  TaskThreads.assign(count, TTaskThreads{});
  RunningCount = 0;
  EndedTasks.clear();
  // Nothing to run: no event, and ClearTasks may end the batch.
  if (count == 0) {
    AllFinishedFlag = true;
    return;
  }

  CloseWaitingFiles(TasksAtOnce);
  if (Parallel) {
    Delivery();
    std::vector<int> started;
    for (int count = 0; count < TasksAtOnce && ToStart > 0; ++count) {
      const int index = NextIndex;
      if (StartNextTask(false)) started.push_back(index);
    }
    lock.unlock();
    // The first tasks are announced before StartTask returns, ahead of any of their events.
    for (const int index : started)
      if (OnTaskStart && !Closing) OnTaskStart(this, index);
    return;
  }

  SequentialThread = std::this_thread::get_id();
  while (ToStart > 0) {
    const int index = NextIndex;
    TFFmpeg& task = Tasks.Get(index);
    std::string error;
    const bool ready = OpenFilesToStart(task, error);
    if (ready) PrepareStart(index);
    ++NextIndex;
    --ToStart;
    lock.unlock();
    if (ready) {
      if (OnTaskStart && !Closing) OnTaskStart(this, index);
      RunTask(task, false);
    } else {
      KeepSpareWorker();
      task.FailBeforeRun(error);
      task.DoTerminate();
    }
    lock.lock();
  }
  SequentialThread = {};
  const bool finalEvent = FinalPending;
  FinalPending = false;
  lock.unlock();
  if (finalEvent) {
    // Terminations that came from other threads are delivered before the end of the batch.
    if (DeliveryThread) DeliveryThread->WaitIdle();
    DeliverTerminate(kBatchFinishedInfo, true);
  }
}

bool TCustomEncoder::RunsHere(const TFFmpeg& task) const {
  return !RunInWorkers || (task.AudioHook && OnAudioHook) || (task.VideoInputHook && OnVideoInputHook) ||
         (task.VideoOutputHook && OnVideoOutputHook);
}

void TCustomEncoder::RunTask(TFFmpeg& task, bool background) {
  if (RunsHere(task)) {
    KeepSpareWorker();
    if (TConvertThread* worker = task.Start(background, Priority)) worker->Resume();
    return;
  }
  TWorkerJob job = WorkerJobFor(task);
  std::optional<TSegmentedJob> split = SplitJobFor(task, job);
  task.Segments = split ? split->Segments : std::vector<TSegment>{};
  const std::string program = WorkerProgramPath();
  // A split task starts the workers of its segments; a whole task takes the worker started ahead.
  std::unique_ptr<TWorkerProcess> ahead =
      !split && SpareWorkers ? SpareWorkers->Take(program, job.LibraryFolder) : nullptr;
  // Taken first: the spare is replaced, or ended when this was the last task to start.
  KeepSpareWorker();
  // The workers open the files again; the job here lets go of them without deleting the outputs.
  task.HandFilesToWorker();
  if (split)
    task.RunInWorker(std::make_unique<TSegmentedRun>(std::move(*split), WorkerEventsFor(task)), background);
  else
    task.RunInWorker(std::make_unique<TWorkerTask>(std::move(job), WorkerEventsFor(task), program,
                                                   TWorkerTask::kSilenceLimit, std::move(ahead)),
                     background);
}

void TCustomEncoder::KeepSpareWorker() {
  std::lock_guard<std::recursive_mutex> lock(TerminationLock);
  int next = -1;
  if (!WorkingFlag && Tasks.Count() > 0) next = 0;
  if (WorkingFlag && ToStart > 0 && NextIndex >= 0 && NextIndex < Tasks.Count()) next = NextIndex;
  const bool wanted = RunInWorkers && !Closing && next >= 0 && !RunsHere(Tasks.Get(next));
  if (wanted) {
    if (!SpareWorkers) SpareWorkers = std::make_unique<TWorkerSpares>();
    SpareWorkers->Keep(WorkerProgramPath(), GetLibraryPath());
  } else if (SpareWorkers) {
    SpareWorkers->Release();
  }
}

TWorkerJob TCustomEncoder::WorkerJobFor(const TFFmpeg& task) const {
  TWorkerJob job;
  job.LibraryFolder = GetLibraryPath();
  job.LogLevel = GetLogger().LogLevel();
  job.InputName = task.InputName;
  job.InputOptions = task.InputOptions;
  for (const TFFmpeg::TOutputCall& call : task.OutputCalls) job.Outputs.push_back({call.FileName, call.Options});
  job.ThreadCount = task.Options().ThreadCount;
  job.ProgressIntervalMs = ProgressIntervalMs;
  // Preview pictures come back as events whenever a preview is on; this side shows them (the worker has no
  // window of its own).
  job.PreviewBitmap = task.PreviewFlags() != 0;
  if (task.VideoOutputHook) job.Watermark = task.Watermark;
  return job;
}

TWorkerTaskEvents TCustomEncoder::WorkerEventsFor(TFFmpeg& task) {
  TFFmpeg* job = &task;
  TWorkerTaskEvents events;
  events.OnProgress = [this, job](const TProgressInfo& info) {
    RelayProgress(job, info.CurrentInputFile, info.FrameNumber, info.Fps, info.Quality, info.Bitrate, info.TotalSize,
                  info.CurrentTime, info.TotalDuration);
  };
  // The worker's lines are the task's, as the lines of a run in this process are.
  events.OnLog = [job](const TWorkerLog& line) { GetLogger().Log(job, static_cast<TLogLevel>(line.Level), line.Text); };
  events.OnPicture = [this, job](TWorkerPicture& picture) { RelayWorkerPicture(*job, picture); };
  events.OnTerminate = [this, job](const TTerminateInfo& info) {
    job->KeepWorkerOutcome(info);
    TaskTerminated(job);
  };
  return events;
}

void TCustomEncoder::RelayWorkerPicture(TFFmpeg& task, TWorkerPicture& picture) {
  const int flags = task.PreviewFlags();
  if ((flags & (1 << kPreviewBitmapBit)) != 0)
    RelayPreview(&task, &picture.Picture, picture.FrameNumber, picture.PTS);
  else if ((flags & (1 << kPreviewWindowBit)) != 0 && !task.ShowInPreviewer(picture))
    task.SetPreviewBit(kPreviewWindowBit, false);
}

void TCustomEncoder::PauseTasks() { Tasks.PauseAll(); }

void TCustomEncoder::ResumeTasks() { Tasks.ResumeAll(); }

void TCustomEncoder::StopTasks(bool wait) {
  {
    std::lock_guard<std::recursive_mutex> lock(TerminationLock);
    ToStart = 0;
    if (!WorkingFlag) return;
    KeepSpareWorker();
    ++StoppingDepth;
  }
  // The depth and the deferred clearing are shared with ClearTasks, which a final handler may call on the
  // delivery thread while the walk waits: both are read and written under the termination lock only.
  try {
    Tasks.StopAll(wait);
  } catch (...) {
    std::lock_guard<std::recursive_mutex> lock(TerminationLock);
    --StoppingDepth;
    throw;
  }
  std::lock_guard<std::recursive_mutex> lock(TerminationLock);
  if (--StoppingDepth == 0 && ClearAfterStop) {
    ClearAfterStop = false;
    ClearTasks();
  }
}

void TCustomEncoder::SetPreview(bool value) {
  PreviewOn = value;
  Tasks.SetPreviewBit(kPreviewWindowBit, value);
}

void TCustomEncoder::SetPreviewBitmap(bool value) {
  PreviewBitmapOn = value;
  Tasks.SetPreviewBit(kPreviewBitmapBit, value);
}

void TCustomEncoder::SetProgressInterval(int milliseconds) {
  ProgressIntervalMs = std::max(milliseconds, kProgressIntervalFloorMs);
}

// Called before NextIndex and ToStart count the task as started.
void TCustomEncoder::PrepareStart(int index) {
  TFFmpeg& task = Tasks.Get(index);
  task.SetProgressIntervalUs(static_cast<int64_t>(ProgressIntervalMs) * 1000);
  TTaskThreads& threads = TaskThreads.at(index);
  threads.Started = true;
  if (ThreadsPerTaskValue > 0) {
    task.SetThreadCount(ThreadsPerTaskValue);
  } else {
    // This task and those that start with it into the places still free.
    const int starting = std::min(TasksAtOnce - RunningCount, ToStart);
    threads.Threads = Budget.Take(starting, RunningCount + starting);
    task.SetThreadCount(CodecThreadCount(threads.Threads, Budget.Hardware()));
  }
  ++RunningCount;
  ConnectHooks(task);
}

// A hook is connected only when the output asks for it and the application handles it: an unconnected
// hook costs the run nothing, while a connected one converts every picture to a bitmap and back.
void TCustomEncoder::ConnectHooks(TFFmpeg& task) {
  if (task.AudioHook && OnAudioHook)
    task.SetAudioHookHandler([this](TCustomFFmpeg* sender, uint8_t* const* planes, int64_t position, int size,
                                    int sampleRate, int channels, AVSampleFormat format) {
      RelayAudioHook(sender, planes, position, size, sampleRate, channels, format);
    });
  else
    task.SetAudioHookHandler({});
  if (task.VideoInputHook && OnVideoInputHook)
    task.SetVideoHookHandler(
        [this](TCustomFFmpeg* sender, Bitmap* bitmap, int frameNumber, int64_t position, bool& update, bool& unhook) {
          RelayVideoHook(OnVideoInputHook, sender, bitmap, frameNumber, position, update, unhook);
        });
  else
    task.SetVideoHookHandler({});
  if (task.VideoOutputHook && OnVideoOutputHook)
    task.SetPostHookHandler(
        [this](TCustomFFmpeg* sender, Bitmap* bitmap, int frameNumber, int64_t position, bool& update, bool& unhook) {
          RelayVideoHook(OnVideoOutputHook, sender, bitmap, frameNumber, position, update, unhook);
        });
  else
    task.SetPostHookHandler({});
}

bool TCustomEncoder::StartNextTask(bool announce) {
  ReleaseEndedWorkers();
  const int index = NextIndex;
  TFFmpeg& task = Tasks.Get(index);
  std::string error;
  const bool ready = OpenFilesToStart(task, error);
  if (ready) PrepareStart(index);
  ++NextIndex;
  --ToStart;
  if (!ready) {
    KeepSpareWorker();
    // Its termination comes from the engine's notification thread, like that of a task never started.
    task.FailBeforeRun(error);
    task.StopOrNotify(false);
    return false;
  }
  if (announce && OnTaskStart && !Closing)
    Delivery().Post([this, index] {
      if (OnTaskStart && !Closing) OnTaskStart(this, index);
    });
  RunTask(task, true);
  return true;
}

void TCustomEncoder::ReleaseEndedWorkers() {
  std::erase_if(EndedTasks, [this](int index) { return Tasks.Get(index).ReleaseEndedRun(); });
}

void TCustomEncoder::TaskTerminated(TFFmpeg* task) {
  TTerminateInfo info;
  bool deliverHere = false;
  {
    std::lock_guard<std::recursive_mutex> lock(TerminationLock);
    // The run has released its inputs: the decoders must not read them any more.
    task->DetachDecoders();
    const int index = Tasks.IndexOf(task);
    if (index >= 0 && index < static_cast<int>(TaskThreads.size()) && TaskThreads[index].Started) {
      Budget.Release(TaskThreads[index].Threads);
      TaskThreads[index] = TTaskThreads{};
      --RunningCount;
      EndedTasks.push_back(index);
    }
    if (OnTerminate && !Closing) {
      info = task->Outcome();
      info.TaskIndex = index;
      deliverHere = !Parallel && WorkingFlag && OnSequentialThread();
      if (!deliverHere) Delivery().Post([this, info] { DeliverTerminate(info, false); });
    }
    ++FinishedCount;
    if (ToStart <= 0) {
      if (FinishedCount >= Tasks.Count()) BatchFinished();
    } else if (Parallel) {
      StartNextTask(true);
    }
  }
  if (deliverHere) DeliverTerminate(info, false);
  // What the run freed goes back to the system, so that a long batch holds the memory of the tasks that
  // run, not of every one that ran.
  ReturnFreedMemory();
}

void TCustomEncoder::BatchFinished() {
  if (!OnTerminate || Closing) {
    AllFinishedFlag = true;
    return;
  }
  // A sequential StartTask still on its way delivers it when it returns, after the last task's event.
  if (SequentialThread != std::thread::id()) {
    FinalPending = true;
    return;
  }
  Delivery().Post([this] { DeliverTerminate(kBatchFinishedInfo, true); });
}

void TCustomEncoder::DeliverTerminate(const TTerminateInfo& info, bool finalEvent) {
  // The batch counts as finished when its final event is delivered, so that its handler may clear it.
  if (finalEvent) AllFinishedFlag = true;
  if (OnTerminate && !Closing) OnTerminate(this, info);
}

TTerminateDelivery& TCustomEncoder::Delivery() {
  std::lock_guard<std::recursive_mutex> lock(TerminationLock);
  if (!DeliveryThread) DeliveryThread = std::make_unique<TTerminateDelivery>();
  return *DeliveryThread;
}

bool TCustomEncoder::OnSequentialThread() const { return SequentialThread == std::this_thread::get_id(); }

void TCustomEncoder::RelayProgress(TCustomFFmpeg* sender, int currentInputFile, int frameNumber, int fps, float quality,
                                   float bitRate, int64_t totalSize, int64_t time, int64_t totalDuration) {
  if (!OnProgress || Closing) return;
  std::lock_guard<std::mutex> lock(ProgressLock);
  TProgressInfo info{Tasks.IndexOf(sender), currentInputFile, frameNumber, fps, quality, bitRate, totalSize, time,
                     totalDuration};
  if (InMainThread)
    RunInMainThread([this, &info] {
      if (!Closing) OnProgress(this, &info);
    });
  else
    OnProgress(this, &info);
}

void TCustomEncoder::RelayPreview(TCustomFFmpeg* sender, Bitmap* bitmap, int frameNumber, int64_t position) {
  if (!OnPreviewBitmap || Closing) return;
  std::lock_guard<std::mutex> lock(PreviewLock);
  const TPreviewInfo info{Tasks.IndexOf(sender), bitmap, frameNumber, position};
  if (InMainThread)
    RunInMainThread([this, &info] {
      if (!Closing) OnPreviewBitmap(this, info);
    });
  else
    OnPreviewBitmap(this, info);
}

void TCustomEncoder::RelayVideoHook(const TVideoHookEvent& handler, TCustomFFmpeg* sender, Bitmap* bitmap,
                                    int frameNumber, int64_t position, bool& update, bool& unhook) {
  if (!handler || Closing) {
    update = false;
    unhook = true;
    return;
  }
  std::lock_guard<std::mutex> lock(VideoHookLock);
  THookInfo info{Tasks.IndexOf(sender), bitmap, frameNumber, position, update, unhook};
  {
    std::lock_guard<std::mutex> canvas(bitmap->CanvasLock());
    handler(this, &info);
  }
  update = info.WriteBack;
  unhook = info.RemoveHook;
}

void TCustomEncoder::RelayAudioHook(TCustomFFmpeg* sender, uint8_t* const* planes, int64_t position, int size,
                                    int sampleRate, int channels, AVSampleFormat format) {
  if (!OnAudioHook || Closing) return;
  std::lock_guard<std::mutex> lock(AudioHookLock);
  OnAudioHook(this, Tasks.IndexOf(sender), position, planes, size, sampleRate, channels, format);
}

}  // namespace zephrion
