// What the window benchmarks share on top of the benchmark programs' set-up: the application (off screen
// unless QT_QPA_PLATFORM names a platform), the main-thread wake the windows need, a quiet logger for the
// windows' log, and the media libraries.
#pragma once

#include <QApplication>

#include "media/FFLog.h"
#include "ui/MainThreadWake.h"

namespace zephrion::bench {

class TWindowBench {
 public:
  TWindowBench(int& argc, char** argv);

  // False when the media libraries did not load (the reason is on standard error).
  bool LibrariesLoaded() const { return Loaded; }
  QApplication& Application() { return App; }
  TFFLogger& Logger() { return Log; }

 private:
  // Argc, after choosing the off-screen platform when none is named: it runs before the application.
  static int& WithDefaultPlatform(int& argc);

  QApplication App;
  TMainThreadWake Wake;
  TFFLogger Log;
  bool Loaded = false;
};

}  // namespace zephrion::bench
