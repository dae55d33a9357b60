// zephrion-worker: runs one conversion task for the encoder component of its parent (the desktop program
// or the command line), which starts it with its channel on descriptor 3 and "--parent PID --lib-dir DIR".
// Not meant to be started by hand.
//
// It ends with its parent: the channel closing or SIGTERM (also sent when the parent dies, through
// PR_SET_PDEATHSIG), SIGHUP or SIGINT stop the task as a stop does, finalising what it wrote; more of them
// while it finalises change nothing.
#include <sys/prctl.h>
#include <unistd.h>

#include <QGuiApplication>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "app/worker/StopSignalWatcher.h"
#include "encoder/FFEncoder.h"
#include "encoder/WorkerProcess.h"
#include "encoder/WorkerSession.h"
#include "ui/WatermarkText.h"

namespace {

using namespace zephrion;

constexpr int kStopSignals[] = {SIGTERM, SIGHUP, SIGINT};

// Fonts need a GUI application object; the worker never shows anything, so it needs no display. Made only
// for a job with a watermark: a plain conversion starts without it.
TWatermarkPainter MakeWatermarkPainter(std::unique_ptr<QGuiApplication>& application) {
  static int argc = 1;
  static char name[] = "zephrion-worker";
  static char* argv[] = {name, nullptr};
  if (!application) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    application = std::make_unique<QGuiApplication>(argc, argv);
  }
  return PaintOutputWatermark;
}

// The stop signals are taken by one thread (StopSignalWatcher.h), which stops the session; the others never
// see them.
sigset_t StopSignalSet() {
  sigset_t set;
  sigemptyset(&set);
  for (int signal : kStopSignals) sigaddset(&set, signal);
  return set;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5 || std::strcmp(argv[1], "--parent") != 0 || std::strcmp(argv[3], "--lib-dir") != 0) {
    std::fprintf(stderr, "zephrion-worker is started by the converter, not by hand.\n");
    return 64;
  }
  const sigset_t stopSignals = StopSignalSet();
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
  // The parent may have ended before this line: then it is no longer the parent.
  ::prctl(PR_SET_PDEATHSIG, SIGTERM);
  if (std::to_string(::getppid()) != argv[2]) return TWorkerSession::kNoJob;

  std::unique_ptr<QGuiApplication> application;  // goes after the session and the painter's last call
  // The libraries load while the parent sends the job (a failure is reported when the job loads them).
  {
    TFFEncoder libraries;
    libraries.LoadLibraries(argv[4]);
  }
  TWorkerChannel channel(kWorkerChannelFd);
  TWorkerSession session(channel, [&application] { return MakeWatermarkPainter(application); });
  // Ends before the session does.
  TStopSignalWatcher watcher(stopSignals, [&session](int) { session.Stop(); });
  return session.Run();
}
