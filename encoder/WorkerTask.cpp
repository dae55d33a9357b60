/*
 * Hands one job to a worker process, follows its events until the channel closes and turns
 * whatever happened into one terminate record. Follow does all of this, on the task's own thread
 * after Start or on the caller's after Run. Pause, Resume, Stop and SetPreview may come from other
 * threads: each stores its wish and sends it only if the job has gone out. Lock covers the process
 * pointer and JobSent, so a wish that came too early to be sent is picked up by Follow with the
 * job.
 */
#include "encoder/WorkerTask.h"

#include <poll.h>
#include <signal.h>

#include <exception>

#include "engine/OutputRemoval.h"

namespace zephrion {

TWorkerTask::TWorkerTask(TWorkerJob job, TWorkerTaskEvents events, std::string program,
                         std::chrono::milliseconds silenceLimit, std::unique_ptr<TWorkerProcess> ahead)
    : Job(std::move(job)),
      Events(std::move(events)),
      Program(std::move(program)),
      SilenceLimit(silenceLimit),
      Process(std::move(ahead)) {
  if (Process) Pid = Process->Pid();
}

TWorkerTask::~TWorkerTask() {
  // Stop only asks; it is the join in Wait that lets the members be destroyed, since Follow uses
  // them to its end.
  Stop();
  Wait();
}

void TWorkerTask::Start() {
  Thread = std::thread([this] { Follow(); });
}

void TWorkerTask::Run() { Follow(); }

void TWorkerTask::Wait() {
  // After Run there is no thread and this returns at once. An event handler on the task's thread
  // must not call it, as the thread would be joining itself.
  if (Thread.joinable()) Thread.join();
}

void TWorkerTask::Send(TWorkerFrameKind kind, std::span<const uint8_t> payload) {
  std::lock_guard<std::mutex> guard(Lock);
  if (Process && JobSent) Process->Channel().Send(kind, payload);
}

void TWorkerTask::Pause() {
  // Set before Send takes Lock: Follow either sees the flag after sending the job or has already
  // set JobSent, so a pause may be sent twice but is not lost.
  Paused = true;
  Send(TWorkerFrameKind::Pause);
}

void TWorkerTask::Resume() {
  Paused = false;
  Send(TWorkerFrameKind::Resume);
}

void TWorkerTask::Stop() {
  StopAsked = true;
  Send(TWorkerFrameKind::Stop);
}

void TWorkerTask::SetPreview(bool preview, bool previewBitmap) {
  std::lock_guard<std::mutex> guard(Lock);
  // A job not sent yet carries the switch itself.
  Job.Preview = preview;
  Job.PreviewBitmap = previewBitmap;
  if (Process && JobSent)
    Process->Channel().Send(TWorkerFrameKind::PreviewSwitch, EncodePreviewSwitch({preview, previewBitmap}));
}

TTerminateInfo TWorkerTask::UnexpectedEnd(const std::string& why) {
  // What the worker wrote is incomplete and nobody finalised it.
  for (const TWorkerOutput& output : Job.Outputs) DeleteOutput(output.FileName);
  TTerminateInfo failed;
  failed.Exception = true;
  failed.ExceptionMsg = why;
  return failed;
}

void TWorkerTask::Follow() {
  Following = std::this_thread::get_id();
  std::optional<TTerminateInfo> record;
  std::string silence;
  TWorkerExit exit;
  try {
    {
      std::lock_guard<std::mutex> guard(Lock);
      // Encoded under Lock, so a preview switch lands either in this message or, once JobSent is
      // set, in a frame of its own.
      const std::vector<uint8_t> message = EncodeJob(Job);
      // A worker started ahead that has gone meanwhile (its end is closed) gives way to a new one.
      if (Process && !Process->Channel().Send(TWorkerFrameKind::Job, message)) Process.reset();
      if (!Process) {
        Process = std::make_unique<TWorkerProcess>(Program, Job.LibraryFolder);
        Process->Channel().Send(TWorkerFrameKind::Job, message);
      }
      Pid = Process->Pid();
      JobSent = true;
      if (Paused) Process->Channel().Send(TWorkerFrameKind::Pause);
      if (StopAsked) Process->Channel().Send(TWorkerFrameKind::Stop);
    }
    TWorkerChannel& channel = Process->Channel();
    auto lastHeard = std::chrono::steady_clock::now();
    for (;;) {
      pollfd wait{channel.Descriptor(), POLLIN, 0};
      const int ready = ::poll(&wait, 1, 1000);
      if (ready == 0) {
        // Paused time does not count: each quiet second moves the mark, so the limit starts afresh
        // after a resume.
        if (Paused) lastHeard = std::chrono::steady_clock::now();
        if (std::chrono::steady_clock::now() - lastHeard < SilenceLimit) continue;
        silence = "The conversion stopped unexpectedly (no progress for " +
                  std::to_string(std::chrono::duration_cast<std::chrono::seconds>(SilenceLimit).count()) + " s)";
        Process->Kill(SIGKILL);
        break;
      }
      if (ready < 0) continue;  // interrupted
      std::optional<TWorkerFrame> frame = channel.Receive();
      if (!frame) break;
      lastHeard = std::chrono::steady_clock::now();
      TWorkerEvent event = DecodeEvent(frame->Kind, frame->Payload);
      if (std::holds_alternative<TWorkerStarted>(event)) {
        if (Events.OnStarted) Events.OnStarted();
      } else if (const auto* progress = std::get_if<TProgressInfo>(&event)) {
        if (Events.OnProgress) Events.OnProgress(*progress);
      } else if (const auto* line = std::get_if<TWorkerLog>(&event)) {
        if (Events.OnLog) Events.OnLog(*line);
      } else if (auto* picture = std::get_if<TWorkerPicture>(&event)) {
        if (Events.OnPicture) Events.OnPicture(*picture);
      } else if (const auto* ended = std::get_if<TTerminateInfo>(&event)) {
        record = *ended;
      }
    }
  } catch (const EWorkerMessage& error) {
    // A worker that talks nonsense cannot be trusted with its output.
    silence = error.what();
    if (Process) Process->Kill(SIGKILL);
  } catch (const std::exception& error) {
    if (!Process)
      record = UnexpectedEnd(error.what());  // it could not be started
    else
      silence = error.what();
  }
  if (Process) {
    // Waited for without Lock, so a Stop from another thread is not held up; the pointer is
    // cleared under Lock because Send reads it there.
    exit = Process->Wait();
    std::lock_guard<std::mutex> guard(Lock);
    Process.reset();
    JobSent = false;
    Pid = -1;
  }
  // Silence or an undecodable message outweighs a terminate record that arrived earlier.
  if (!silence.empty())
    record = UnexpectedEnd(silence);
  else if (!record)
    record = UnexpectedEnd(UnexpectedEndText(exit));
  // The names the caller reserved for outputs the worker never wrote (it could not open its input, or it
  // stopped first) go, as a job in this process lets them go.
  for (const TWorkerOutput& output : Job.Outputs) DeleteEmptyOutput(output.FileName);
  // Over is already true inside OnTerminate; Ended becomes true only after it has returned.
  OverFlag = true;
  if (Events.OnTerminate) Events.OnTerminate(*record);
  Following = std::thread::id();
  EndedFlag = true;
}

}  // namespace zephrion
