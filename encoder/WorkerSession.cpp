#include "encoder/WorkerSession.h"

#include <condition_variable>
#include <mutex>
#include <thread>

#include "encoder/FFEncoder.h"
#include "media/FFLog.h"

namespace zephrion {
namespace {

constexpr const char* kJobMalformed = "The conversion job message is malformed";

}  // namespace

TWorkerSession::TWorkerSession(TWorkerChannel& channel, std::function<TWatermarkPainter()> makePainter)
    : Channel(channel), MakePainter(std::move(makePainter)) {}

void TWorkerSession::Refuse(const std::string& reason) {
  TTerminateInfo refused;
  refused.Exception = true;
  refused.ExceptionMsg = reason;
  Channel.SendEvent(refused);
}

int TWorkerSession::Run() {
  TWorkerJob job;
  try {
    const std::optional<TWorkerFrame> first = Channel.Receive();
    if (!first) return kNoJob;
    if (first->Kind != TWorkerFrameKind::Job) throw EWorkerMessage(kJobMalformed, "the first message is not a job.");
    job = DecodeJob(first->Payload);
  } catch (const EWorkerMessage& error) {
    Refuse(std::string(kJobMalformed) + ": " + error.Detail());
    return kRefusedJob;
  }

  // Every line this process logs goes to the parent's logger, at the parent's level.
  TFFLogger logger;
  logger.SetLogLevel(static_cast<TLogLevel>(job.LogLevel));
  logger.SetTriggerEventInMainThread(false);
  logger.SetOnLog([this](const void*, uint32_t, TLogLevel level, const std::string& text) {
    Channel.SendEvent(TWorkerLog{level, text});
  });

  std::mutex lock;
  std::condition_variable changed;
  bool ended = false;
  TFFEncoder encoder;
  encoder.SetOnTerminate([&](TCustomEncoder*, const TTerminateInfo& info) {
    if (info.TaskIndex >= 0) {
      Channel.SendEvent(info);
      return;
    }
    std::lock_guard<std::mutex> guard(lock);
    ended = true;
    changed.notify_all();
  });
  if (!StartJob(encoder, job)) return kRanJob;

  std::thread commands([this, &encoder] { FollowCommands(encoder); });
  {
    std::unique_lock<std::mutex> guard(lock);
    changed.wait(guard, [&] { return ended; });
  }
  // The terminate record is on its way; the command reader is released.
  Running = nullptr;
  Channel.Shutdown();
  commands.join();
  logger.SetOnLog({});
  return kRanJob;
}

bool TWorkerSession::StartJob(TFFEncoder& encoder, const TWorkerJob& job) {
  encoder.SetRunInWorkers(false);
  encoder.SetTriggerEventInMainThread(false);
  encoder.SetProgressInterval(job.ProgressIntervalMs);
  encoder.SetThreadsPerTask(job.ThreadCount);
  encoder.SetPreview(job.Preview);
  encoder.SetPreviewBitmap(job.PreviewBitmap);
  encoder.SetOnProgress([this](TCustomEncoder*, TProgressInfo* info) { Channel.SendEvent(*info); });
  encoder.SetOnPreviewBitmap([this](TCustomEncoder*, const TPreviewInfo& info) {
    if (info.Bitmap != nullptr) Channel.SendEvent(TWorkerPicture{info.FrameNumber, info.PTS, *info.Bitmap});
  });
  if (job.Watermark) {
    const TWarterMarkEft watermark = *job.Watermark;
    const TWatermarkPainter painter = MakePainter ? MakePainter() : TWatermarkPainter{};
    // A later segment of a split file counts its pictures on from the one before it.
    const int numberShift = job.WatermarkOnFirstPicture ? 1 : 0;
    encoder.SetOnVideoOutputHook([watermark, painter, numberShift](TCustomEncoder*, THookInfo* info) {
      info->FrameNumber += numberShift;
      DrawWatermarkHook(*info, watermark, painter);
    });
  }

  if (!encoder.LoadLibraries(job.LibraryFolder)) {
    Refuse(encoder.LastErrMsg());
    return false;
  }
  const int task = encoder.AddTask(job.InputName, job.InputOptions ? &*job.InputOptions : nullptr);
  if (task < 0) {
    Refuse(encoder.LastErrMsg());
    return false;
  }
  for (const TWorkerOutput& output : job.Outputs) {
    if (!encoder.SetOutputFile(task, output.FileName, output.Options ? &*output.Options : nullptr)) {
      const std::string reason = encoder.LastErrMsg();
      // The outputs opened so far are closed (and deleted while empty) with the task.
      encoder.ClearTasks();
      Refuse(reason);
      return false;
    }
  }
  Running = &encoder;
  encoder.StartTask(1);
  Channel.SendEvent(TWorkerStarted{});
  if (StopAsked) encoder.StopTasks(false);
  return true;
}

// The parent's commands until the channel closes: then (the parent is gone, or a signal asked for it) the
// task stops, finalising what it wrote. A malformed command means the parent cannot be trusted any more:
// the same.
void TWorkerSession::FollowCommands(TFFEncoder& encoder) {
  for (;;) {
    std::optional<TWorkerFrame> frame;
    try {
      frame = Channel.Receive();
    } catch (const EWorkerMessage& error) {
      GetLogger().Log(this, llError, error.what());
    }
    if (Running == nullptr) return;
    if (!frame) {
      encoder.StopTasks(false);
      return;
    }
    switch (frame->Kind) {
      case TWorkerFrameKind::Pause:
        encoder.PauseTasks();
        break;
      case TWorkerFrameKind::Resume:
        encoder.ResumeTasks();
        break;
      case TWorkerFrameKind::Stop:
        encoder.StopTasks(false);
        break;
      case TWorkerFrameKind::PreviewSwitch:
        try {
          const TWorkerPreviewSwitch preview = DecodePreviewSwitch(frame->Payload);
          encoder.SetPreview(preview.Preview);
          encoder.SetPreviewBitmap(preview.PreviewBitmap);
        } catch (const EWorkerMessage& error) {
          GetLogger().Log(this, llError, error.what());
        }
        break;
      default:
        GetLogger().Log(this, llError,
                        "The conversion worker ignores a message of kind " +
                            std::to_string(static_cast<int>(frame->Kind)) + " while it runs.");
        break;
    }
  }
}

void TWorkerSession::Stop() {
  StopAsked = true;
  // The command reader sees the channel end and stops the task (one thread gives the encoder its orders).
  Channel.StopReceiving();
}

}  // namespace zephrion
