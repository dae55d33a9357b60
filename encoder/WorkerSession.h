// The conversion worker's side of a task: it reads the one job its parent sends, builds the task from the
// calls that built it in the parent (AddTask and each SetOutputFile, through this process's own encoder
// component), runs it, follows the parent's commands (pause, resume, stop, preview switch) while it runs,
// and sends back its events: started, progress, log lines, preview pictures when asked for, and the
// terminate record last.
//
// A malformed or truncated job is refused before anything of it is used: the terminate record carries the
// reason and the session ends with kRefusedJob. The channel closing (the parent is gone) or a stop from a
// signal stops the task as a stop from the parent does: what it wrote is finalised.
#pragma once

#include <atomic>
#include <functional>
#include <string>

#include "encoder/WatermarkHook.h"
#include "encoder/WorkerChannel.h"

namespace zephrion {

class TFFEncoder;

class TWorkerSession {
 public:
  static constexpr int kRanJob = 0;
  static constexpr int kRefusedJob = 2;
  static constexpr int kNoJob = 3;  // the channel closed before a job came

  // MakePainter is asked for the watermark painter only when the job has a watermark.
  TWorkerSession(TWorkerChannel& channel, std::function<TWatermarkPainter()> makePainter);
  TWorkerSession(const TWorkerSession&) = delete;
  TWorkerSession& operator=(const TWorkerSession&) = delete;

  // Runs the session to its end on this thread; the worker program's exit code.
  int Run();
  // Stops the task as the parent's Stop does (from the program's signal thread; any thread).
  void Stop();

 private:
  // The job's task in Encoder, started; false with the terminate record sent when it cannot be built.
  bool StartJob(TFFEncoder& encoder, const TWorkerJob& job);
  void Refuse(const std::string& reason);
  void FollowCommands(TFFEncoder& encoder);

  TWorkerChannel& Channel;
  std::function<TWatermarkPainter()> MakePainter;
  std::atomic<TFFEncoder*> Running{nullptr};
  std::atomic<bool> StopAsked{false};
};

}  // namespace zephrion
