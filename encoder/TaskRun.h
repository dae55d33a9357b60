// The run of one task outside the caller's process, as the task follows it: one worker (WorkerTask.h), or
// the segments of a split file with their join (SegmentedRun.h). Either way its end becomes exactly one
// terminate record.
#pragma once

namespace zephrion {

class TTaskRun {
 public:
  virtual ~TTaskRun() = default;

  // Follows the run on a thread of its own (Start) or on the calling thread until its end (Run: a
  // sequential batch, whose events come on the caller's thread).
  virtual void Start() = 0;
  virtual void Run() = 0;
  virtual void Pause() = 0;
  virtual void Resume() = 0;
  virtual void Stop() = 0;
  virtual void SetPreview(bool preview, bool previewBitmap) = 0;
  // Waits until the terminate record was delivered.
  virtual void Wait() = 0;
  // The terminate record was delivered (the following thread may still be on its way out: Wait joins it).
  virtual bool Ended() const = 0;
  // The run is over and its outcome known: set before the terminate record is delivered, so a task
  // started from that handler never runs beside this one in the caller's view.
  virtual bool Over() const = 0;
  // True on the thread that follows the run (inside its event handlers).
  virtual bool OnFollowingThread() const = 0;
};

}  // namespace zephrion
