/*
 * Names the platform inside the application's own initializer, because Qt reads the variable
 * during construction; the log is quiet before the libraries load.
 */
#include "bench/window/WindowBenchSetup.h"

#include <cstdlib>

#include "bench/BenchSetup.h"

namespace zephrion::bench {

int& TWindowBench::WithDefaultPlatform(int& argc) {
  if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 0);
  return argc;
}

TWindowBench::TWindowBench(int& argc, char** argv) : App(WithDefaultPlatform(argc), argv) {
  Log.SetLogLevel(llQuiet);
  Loaded = LoadBenchLibraries();
}

}  // namespace zephrion::bench
