/*
 * Runs a job on its own thread and lets other threads start, pause and wait for it. The first
 * Resume starts Body and later ones open the pause gate; Body applies the priority, runs the job,
 * sets RunFinishedEvent and then marks Done. ReleaseFinished joins early once Done is set,
 * otherwise the destructor joins. TDoTerminateThread runs DoTerminate in a similar way but starts
 * in its constructor.
 */
#include "engine/ConvertThread.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "engine/FFmpeg.h"
#include "media/FFLog.h"

namespace zephrion {
namespace {

// Nice values for the priorities; raising above normal needs privileges and is skipped without them.
int NiceValue(TThreadPriority priority) {
  static const int kNice[] = {19, 15, 5, 0, -5, -10, -15};
  return kNice[priority];
}

}  // namespace

TConvertThread::TConvertThread(TCustomFFmpeg* engine, TThreadPriority priority) : Engine(engine), Priority(priority) {}

TConvertThread::~TConvertThread() {
  std::lock_guard<std::mutex> lock(ThreadLock);
  if (!Thread.joinable()) return;
  if (Thread.get_id() == std::this_thread::get_id())
    Thread.detach();
  else
    Thread.join();
}

void TConvertThread::Resume() {
  std::lock_guard<std::mutex> lock(ThreadLock);
  // Joined keeps a finished and released thread counted as started, so Resume never runs the job a
  // second time.
  if (Thread.joinable() || Joined) {
    Engine->RunState.PauseGate.Open();
    return;
  }
  // Reset before the thread exists, so a quick run cannot set the event and have it cleared
  // afterwards.
  Engine->RunState.RunFinishedEvent.Reset();
  Thread = std::thread(&TConvertThread::Body, this);
}

void TConvertThread::Suspend() {
  if (Started()) Engine->RunState.PauseGate.Close();
}

bool TConvertThread::Suspended() const { return !Started() || Engine->RunState.PauseGate.IsClosed(); }

bool TConvertThread::Started() const {
  std::lock_guard<std::mutex> lock(ThreadLock);
  return Thread.joinable() || Joined;
}

bool TConvertThread::IsCurrentThread() const {
  std::lock_guard<std::mutex> lock(ThreadLock);
  return Thread.get_id() == std::this_thread::get_id();
}

bool TConvertThread::ReleaseFinished() {
  std::lock_guard<std::mutex> lock(ThreadLock);
  if (!Thread.joinable()) return true;
  if (!Done || Thread.get_id() == std::this_thread::get_id()) return false;
  Thread.join();
  Joined = true;
  return true;
}

void TConvertThread::Body() {
  // On Linux a nice value set for a thread id affects that thread alone, so the rest of the
  // process keeps its own.
  if (Priority != tpNormal) ::setpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid)), NiceValue(Priority));
  if (Engine != nullptr) {
    // Set whatever happens: Run catches the job's own failures; anything else ends the process anyway.
    struct TSetOnExit {
      TEvent& Event;
      ~TSetOnExit() { Event.Set(); }
    } finished{Engine->RunState.RunFinishedEvent};
    const TLogOriginScope origin(Engine);
    Engine->Run();
  }
  // Set after the event, so a waiter woken by it may still see ReleaseFinished return false for a
  // moment.
  Done = true;
}

TDoTerminateThread::TDoTerminateThread(TCustomFFmpeg* engine) {
  Thread = std::thread([engine] {
    if (engine == nullptr) return;
    struct TSetOnExit {
      TEvent& Event;
      ~TSetOnExit() { Event.Set(); }
    } finished{engine->RunState.TerminatedEvent};
    const TLogOriginScope origin(engine);
    engine->DoTerminate();
  });
}

TDoTerminateThread::~TDoTerminateThread() {
  if (Thread.joinable()) Thread.join();
}

}  // namespace zephrion
