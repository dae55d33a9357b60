// The encoder component: a list of tasks, each an engine job with one input and up to 20 outputs, run one
// after another or in parallel, with progress, hook, preview and termination events that name the task by
// its index. The caller's process opens and checks each task's files; the conversion itself runs in a
// worker process (zephrion-worker next to the program) whose crash fails only its own task. A task whose
// output asks for a hook the application handles runs in the caller's process, where the hook sees its
// pictures or samples.
//
// One batch: LoadLibraries once; per file AddTask, then SetOutputFile (RemoveTask when that fails);
// StartTask; OnTaskStart as each task starts, its events, its OnTerminate; the final OnTerminate with
// TaskIndex -1; ClearTasks before the next batch.
// AddTask, SetOutputFile, RemoveTask and StartTask refuse (std::runtime_error "Cannot %s while working.")
// from StartTask until ClearTasks. Operations and property changes belong to one thread (the main thread
// in the programs); event handlers are assigned while no task runs.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "encoder/EncodeEvents.h"
#include "encoder/FFEncodeOptions.h"
#include "encoder/FFmpegList.h"
#include "encoder/SegmentedRun.h"
#include "encoder/TerminateDelivery.h"
#include "encoder/ThreadBudget.h"
#include "encoder/WorkerSpares.h"
#include "engine/RunState.h"
#include "media/FFBaseComponent.h"

namespace zephrion {

class TCustomEncoder : public TFFBaseComponent {
 public:
  // A waiting task holds no open file: only the task the last AddTask or SetOutputFile call built keeps its
  // files open (its decoder describes its input) until the next such call, and StartTask leaves open only
  // the tasks it starts at once. A task whose files were closed opens them again when it starts, so that
  // a batch of any length holds the descriptors and memory of the files it converts.
  TCustomEncoder();
  // Event handlers are dropped first; running tasks are stopped and waited for.
  ~TCustomEncoder() override;
  TCustomEncoder(const TCustomEncoder&) = delete;
  TCustomEncoder& operator=(const TCustomEncoder&) = delete;

  // Loads avcodec, avfilter, avformat, avutil, swscale (with swresample) and the C runtime from Folder
  // (else from the system). False with LastErrMsg set to the loader's text.
  bool LoadLibraries(const std::string& folder);
  bool LibrariesLoaded() const;

  // The task's index, or -1 with LastErrMsg set.
  int AddTask(const std::string& fileName, const TInputOptions* options = nullptr);
  // One output per call; false with LastErrMsg set.
  bool SetOutputFile(int taskIndex, const std::string& fileName, const TOutputOptions* options = nullptr);
  void RemoveTask(int taskIndex);
  // The watermark the task draws on every output picture after the first, where its output record asks
  // for the output hook (VideoOutputHook) and the application handles no output hook of its own.
  void SetWatermark(int taskIndex, const TWarterMarkEft& watermark);
  // Called from a handler that runs inside StopTasks' wait, the list is cleared when StopTasks returns.
  void ClearTasks();
  // MaxRunning <= 0: every task runs to its end before StartTask returns, its events on this thread.
  // Otherwise at most MaxRunning tasks run at once, in list order, and StartTask returns at once.
  void StartTask(int maxRunning);
  void PauseTasks();
  void ResumeTasks();
  // No further task is started; every task is asked to stop (waiting for each when Wait is set).
  void StopTasks(bool wait);

  // Tasks run in worker processes (the default), or all in this process: the worker program's own encoder
  // runs its one task where it is.
  void SetRunInWorkers(bool value) { RunInWorkers = value; }
  // A long file whose video is re-encoded with a codec whose streams join is cut into segments encoded
  // at once, each in a worker of its own, and joined into its output (the default); false: every task
  // is one run.
  void SetSplitLongFiles(bool value) { SplitLongFilesValue = value; }
  bool SplitLongFiles() const { return SplitLongFilesValue; }

  const std::string& LastErrMsg() const { return LastError; }
  int TaskCount() const { return Tasks.Count(); }
  TFFmpeg& Task(int index) const { return Tasks.Get(index); }
  bool Working() const { return WorkingFlag; }
  bool AllFinished() const { return AllFinishedFlag; }

 protected:
  // Published by TFFEncoder.
  bool GetPreview() const { return PreviewOn; }
  void SetPreview(bool value);
  bool GetPreviewBitmap() const { return PreviewBitmapOn; }
  void SetPreviewBitmap(bool value);
  int GetProgressInterval() const { return ProgressIntervalMs; }
  void SetProgressInterval(int milliseconds);
  TThreadPriority GetThreadPriority() const { return Priority; }
  void SetThreadPriority(TThreadPriority value) { Priority = value; }
  bool GetTriggerEventInMainThread() const { return InMainThread; }
  void SetTriggerEventInMainThread(bool value) { InMainThread = value; }
  int GetThreadsPerTask() const { return ThreadsPerTaskValue; }
  void SetThreadsPerTask(int value) { ThreadsPerTaskValue = std::clamp(value, 0, MostCodecThreads()); }

  void SetOnAudioHook(TAudioHookEvent handler) { OnAudioHook = std::move(handler); }
  void SetOnVideoInputHook(TVideoHookEvent handler) { OnVideoInputHook = std::move(handler); }
  void SetOnVideoOutputHook(TVideoHookEvent handler) { OnVideoOutputHook = std::move(handler); }
  void SetOnPreviewBitmap(TPreviewBitmapEvent handler) { OnPreviewBitmap = std::move(handler); }
  void SetOnProgress(TProgressEvent handler) { OnProgress = std::move(handler); }
  void SetOnTerminate(TTerminateEvent handler) { OnTerminate = std::move(handler); }
  void SetOnTaskStart(TTaskStartEvent handler) { OnTaskStart = std::move(handler); }

 private:
  // Raises "Cannot %s while working." while working.
  void RefuseWhileWorking(const char* operation) const;
  TFFmpeg& TaskAt(int index, const char* operation) const;

  // AddTask's steps on a new task, and SetOutputFile's (OutputSetup.cpp): false with Error set.
  bool PrepareInput(TFFmpeg& task, const std::string& fileName, const TInputOptions* options, std::string& error);
  bool OpenOutput(TFFmpeg& task, const std::string& fileName, const TOutputOptions* options, std::string& error);

  // Waiting with closed files (TaskFiles.cpp). Every task from index First on that waits closes its files,
  // but the one at Except; a task that closed them opens them again from the calls that built it (false
  // with Error set).
  void CloseWaitingFiles(int first, int except = -1);
  bool ReopenFiles(TFFmpeg& task, std::string& error);
  // True when the task is ready to start: its files were open or are open again.
  bool OpenFilesToStart(TFFmpeg& task, std::string& error);

  // Starting and terminating tasks.
  void PrepareStart(int index);
  // The run of a prepared task: in a worker process, or here when one of its hooks is the application's.
  // Background: parallel (the run follows on a thread of its own), else on this thread to its end.
  bool RunsHere(const TFFmpeg& task) const;
  void RunTask(TFFmpeg& task, bool background);
  TWorkerJob WorkerJobFor(const TFFmpeg& task) const;
  // One worker started ahead while the next task to start waits to run in one (WorkerSpares.h); called
  // whenever the tasks that wait change.
  void KeepSpareWorker();
  // The segments of a task worth splitting (TaskSplit.cpp), while its files are still open here.
  std::optional<TSegmentedJob> SplitJobFor(TFFmpeg& task, const TWorkerJob& job) const;
  TWorkerTaskEvents WorkerEventsFor(TFFmpeg& task);
  void RelayWorkerPicture(TFFmpeg& task, TWorkerPicture& picture);
  // Under TerminationLock; false when the task failed before it ran. Announce: OnTaskStart is posted to
  // the delivery thread (else the caller announces it).
  bool StartNextTask(bool announce);
  // Joins the worker threads of ended tasks that have left their run (under TerminationLock): a long
  // batch keeps the threads of the tasks that run, not of every finished one.
  void ReleaseEndedWorkers();
  void TaskTerminated(TFFmpeg* task);
  void BatchFinished();  // under TerminationLock
  void DeliverTerminate(const TTerminateInfo& info, bool finalEvent);
  TTerminateDelivery& Delivery();
  bool OnSequentialThread() const;

  // Event relays from the engine, on the thread that runs the task.
  void ConnectHooks(TFFmpeg& task);
  void RelayProgress(TCustomFFmpeg* sender, int currentInputFile, int frameNumber, int fps, float quality,
                     float bitRate, int64_t totalSize, int64_t time, int64_t totalDuration);
  void RelayPreview(TCustomFFmpeg* sender, Bitmap* bitmap, int frameNumber, int64_t position);
  void RelayVideoHook(const TVideoHookEvent& handler, TCustomFFmpeg* sender, Bitmap* bitmap, int frameNumber,
                      int64_t position, bool& update, bool& unhook);
  void RelayAudioHook(TCustomFFmpeg* sender, uint8_t* const* planes, int64_t position, int size, int sampleRate,
                      int channels, AVSampleFormat format);

  TFFmpegList Tasks;
  std::string LastError;
  std::atomic<bool> WorkingFlag{false};
  std::atomic<bool> AllFinishedFlag{false};
  std::atomic<bool> Closing{false};
  bool Parallel = false;
  int NextIndex = -1;
  int ToStart = 0;
  int FinishedCount = 0;
  int TasksAtOnce = 1;
  // The codec threads of the batch: what each started task took, and how many run.
  struct TTaskThreads {
    bool Started = false;
    int Threads = 0;  // taken from Budget (0 with a fixed ThreadsPerTask)
  };
  TThreadBudget Budget;
  std::vector<TTaskThreads> TaskThreads;
  int RunningCount = 0;
  std::vector<int> EndedTasks;       // ended tasks whose worker thread may not be joined yet
  std::thread::id SequentialThread;  // the thread inside a sequential StartTask
  bool FinalPending = false;         // the end-of-batch event waits for the sequential StartTask to return
  // A StopTasks is walking the task list (its waits serve main-thread calls, where a handler may ask for
  // ClearTasks): the clearing waits until the walk is over.
  int StoppingDepth = 0;
  bool ClearAfterStop = false;

  std::mutex AudioHookLock;
  std::mutex PreviewLock;
  std::mutex ProgressLock;
  std::recursive_mutex TerminationLock;
  std::mutex VideoHookLock;
  std::unique_ptr<TTerminateDelivery> DeliveryThread;
  std::unique_ptr<TWorkerSpares> SpareWorkers;  // made when the first task waits for a worker

  std::atomic<bool> PreviewOn{false};  // read again by tasks that open their files when they start
  std::atomic<bool> PreviewBitmapOn{false};
  int ProgressIntervalMs = 500;
  TThreadPriority Priority = tpNormal;
  bool InMainThread = true;
  int ThreadsPerTaskValue = 0;
  bool RunInWorkers = true;
  bool SplitLongFilesValue = true;

  TAudioHookEvent OnAudioHook;
  TVideoHookEvent OnVideoInputHook;
  TVideoHookEvent OnVideoOutputHook;
  TPreviewBitmapEvent OnPreviewBitmap;
  TProgressEvent OnProgress;
  TTerminateEvent OnTerminate;
  TTaskStartEvent OnTaskStart;
};

}  // namespace zephrion
