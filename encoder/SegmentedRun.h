// The run of a task whose file is split: every segment of its video is a worker of its own, started
// together, each decoding from its key frame and encoding with the task's settings for the segment's
// length only; one more worker converts everything but the video (sound, subtitles) of the whole clip.
// When all have finished, their files are joined by stream copy into the task's output. The segment files
// live in a folder of their own next to the output, removed however the run ends; a run that fails leaves
// no output (nothing half-joined), one that is stopped keeps its pictures up to the stop, as a stopped task
// does. Its events come on its own thread, as a worker's do:
// progress sums the segments' work over the whole clip.
#pragma once

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "encoder/SegmentPlan.h"
#include "encoder/TaskRun.h"
#include "encoder/WorkerTask.h"

namespace zephrion {

struct TSegmentedJob {
  TWorkerJob Whole;  // the task's job as one worker would run it, with one output
  std::vector<TSegment> Segments;
  bool HasRest = false;       // the output carries streams besides its video
  std::string Muxer;          // the output's format
  int ThreadsPerSegment = 1;  // codec threads of each segment's encoder
  // A later segment's encoder starts at its warm-up key frame and codes its first picture as an IDR
  // picture (libx264, whose rate control needs pictures to settle; its "forced-idr" makes the forced key
  // frame a clean start).
  bool WarmUp = false;
};

// Where segment Index of Job begins to be decoded and encoded (its warm-up start, or its start).
int64_t EncodedFrom(const TSegmentedJob& job, size_t index);

// The job of segment Index of Job (its video only, to FileName), and of the rest (everything but the
// video, to FileName).
TWorkerJob SegmentWorkerJob(const TSegmentedJob& job, size_t index, const std::string& fileName);
TWorkerJob RestWorkerJob(const TSegmentedJob& job, const std::string& fileName);

class TSegmentedRun : public TTaskRun {
 public:
  TSegmentedRun(TSegmentedJob job, TWorkerTaskEvents events, std::string program = WorkerProgramPath());
  ~TSegmentedRun() override;
  TSegmentedRun(const TSegmentedRun&) = delete;
  TSegmentedRun& operator=(const TSegmentedRun&) = delete;

  void Start() override;
  void Run() override;
  void Pause() override;
  void Resume() override;
  void Stop() override;
  void SetPreview(bool preview, bool previewBitmap) override;
  void Wait() override;
  bool Ended() const override { return EndedFlag; }
  bool Over() const override { return OverFlag; }
  bool OnFollowingThread() const override;

  // The folder of the segment files while the run goes on (empty before and after): for tests.
  std::string SegmentFolder() const;

 private:
  // One worker of the run: a segment (Index < the segment count) or the rest.
  struct TPart {
    std::unique_ptr<TWorkerTask> Worker;
    std::string FileName;
    TProgressInfo Progress;
    std::optional<TTerminateInfo> Outcome;
  };
  using TQueued = std::variant<TProgressInfo, TWorkerLog, TWorkerPicture>;

  void Follow();
  // Makes the folder and the parts' workers; false with Error set.
  bool PrepareParts(std::string& error);
  TWorkerTaskEvents PartEvents(size_t part);
  // Under Lock: the progress of the whole from the parts'.
  TProgressInfo SummedProgress() const;
  // Delivers what the parts sent until every part has ended.
  void DeliverUntilPartsEnd();
  TTerminateInfo Finish();

  TSegmentedJob Job;
  TWorkerTaskEvents Events;
  std::string Program;
  std::string Folder;
  std::vector<TPart> Parts;  // made before the parts start, then fixed in size

  mutable std::mutex Lock;  // guards the queue, the parts' progress and outcomes, Folder
  std::condition_variable Changed;
  std::deque<TQueued> Queue;
  bool PictureQueued = false;
  bool Joined = false;  // the output was written (whole, or up to a stop)
  bool Paused = false;
  bool PreviewOn = false;
  bool PreviewBitmapOn = false;
  std::atomic<bool> StopAsked{false};
  std::atomic<bool> EndedFlag{false};
  std::atomic<bool> OverFlag{false};
  std::atomic<std::thread::id> Following{};
  std::thread Thread;
};

}  // namespace zephrion
