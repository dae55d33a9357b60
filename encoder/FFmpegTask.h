// One task of the encoder component: an engine job that also keeps a decoder per input file (so the
// application can read each input's file and stream information), the option records it was given for
// each input and output, and the component it belongs to. The job validates the task's files in the
// caller's process; its run takes place in a worker process (WorkerTask.h), or in this process when the
// application handles one of the task's hooks (a hook sees the caller's pictures and samples).
#pragma once

#include <array>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "decode/FFDecoder.h"
#include "encoder/FFEncodeOptions.h"
#include "encoder/SegmentPlan.h"
#include "encoder/TaskRun.h"
#include "encoder/WatermarkRecord.h"
#include "encoder/WorkerTask.h"
#include "engine/FFmpeg.h"
#include "engine/Previewer.h"

namespace zephrion {

class TCustomEncoder;

class TFFmpeg : public TCustomFFmpeg {
 public:
  explicit TFFmpeg(TCustomEncoder* owner);
  // Stops the run (waiting for its worker) before the decoders and records go.
  ~TFFmpeg() override;

  TCustomEncoder* Owner() const { return OwnerComponent; }

  // The decoder of an input file, created on first use. It describes the opened input until the task's run
  // ends and releases its files, or until the task closes its files to wait (below); then it is detached
  // and describes nothing.
  TFFDecoder& Decoder(int input);
  // The decoder of an input file when one was made, else nullptr.
  TFFDecoder* ExistingDecoder(int input) const;
  // Lets every decoder go of the input it was attached to (the run releases its inputs when it ends).
  void DetachDecoders();

  // The records given for each input and output (numbers below MaxFiles, else std::out_of_range); one that
  // was never given holds the defaults.
  TInputOptions& InputRecord(int input) { return Record(InputRecords, input); }
  TOutputOptions& OutputRecord(int output) { return Record(OutputRecords, output); }

  // Sets or clears one bit of the job's preview flags.
  void SetPreviewBit(int bit, bool on);

  // A task that waits in a large batch holds no open file: its inputs are closed, its outputs stay under
  // their names as closed empty files (so that no other task takes a name meant for this one) without
  // their stream set-up, and the job is built again from the calls that made it when it starts
  // (CustomEncoder's TaskFiles.cpp).
  void CloseFilesToWait();
  bool FilesClosed() const { return Closed; }
  void FilesReopened() { Closed = false; }
  // Ends the preparation of a task whose files could not be opened again: the job lets go of what it
  // holds and keeps Message as its error, so that its termination reports it.
  void FailBeforeRun(const std::string& message);

  // The calls that built the task: AddTask's input and each SetOutputFile that opened an output.
  struct TOutputCall {
    std::string FileName;
    std::optional<TOutputOptions> Options;
  };
  std::string InputName;
  std::optional<TInputOptions> InputOptions;
  std::vector<TOutputCall> OutputCalls;

  // The hooks its output records ask for; connected to the component when the task starts.
  bool AudioHook = false;
  bool VideoInputHook = false;
  bool VideoOutputHook = false;
  // Drawn by the worker on every output picture after the first (SetWatermark).
  std::optional<TWarterMarkEft> Watermark;
  // The segments its run was split into (empty: one run).
  std::vector<TSegment> Segments;

  // The run in a worker process. The job lets go of its files for it (without deleting the outputs, which
  // are the worker's now) and Worker follows it; its terminate record is kept as the task's outcome.
  void HandFilesToWorker();
  void RunInWorker(std::unique_ptr<TTaskRun> worker, bool background);
  void KeepWorkerOutcome(const TTerminateInfo& info) { WorkerOutcome = info; }
  TTaskRun* Worker() const;
  // Shows a preview picture of the worker in this process's conversion previewer (made on first use);
  // false when there is none or the user closed it.
  bool ShowInPreviewer(TWorkerPicture& picture);

  // The run either way: how it ended (the worker's record, else the job's state), and whether it has
  // started and not ended yet, or has ended.
  TTerminateInfo Outcome() const;
  bool RunActive() const;
  bool RunEnded() const;
  void PauseRun();
  void ResumeRun();
  // Stops a running task (waiting for its end when Wait is set, serving main-thread calls meanwhile), or
  // delivers the termination of one that never ran.
  void StopRun(bool wait);
  // Lets the thread of an ended run go; false while the run still goes on.
  bool ReleaseEndedRun();

 private:
  TCustomEncoder* OwnerComponent;
  bool Closed = false;
  std::array<std::unique_ptr<TFFDecoder>, MaxFiles> Decoders;
  // Only as many records as were asked for: a batch holds thousands of tasks, most with one output. A
  // deque keeps the records handed out in place as it grows.
  template <typename TRecord>
  static TRecord& Record(std::deque<TRecord>& records, int index) {
    if (index < 0 || index >= MaxFiles) throw std::out_of_range("no record number " + std::to_string(index));
    if (static_cast<size_t>(index) >= records.size()) records.resize(static_cast<size_t>(index) + 1);
    return records[static_cast<size_t>(index)];
  }
  std::deque<TInputOptions> InputRecords;
  std::deque<TOutputOptions> OutputRecords;
  // Set once, when the run starts: on the thread that starts the task (another task's, in a parallel
  // batch), while the owner's thread may be asking how the run goes.
  mutable std::mutex WorkerRunLock;
  std::unique_ptr<TTaskRun> WorkerRun;
  std::optional<TTerminateInfo> WorkerOutcome;
  std::unique_ptr<TPreviewer> WorkerPreviewer;
};

}  // namespace zephrion
