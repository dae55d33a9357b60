// Loads the media libraries (the player's set and what the test-media generator needs) once.
#include <gtest/gtest.h>

#include <cstdio>

#include "media/FFLoad.h"
#include "media/FFLog.h"

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  if (!zephrion::LoadLibs(zephrion::kAllLibraries)) {
    std::fprintf(stderr, "cannot load the media libraries: %s\n", zephrion::GetLastLoadError().c_str());
    return 1;
  }
  zephrion::TFFLogger logger;
  logger.SetTriggerEventInMainThread(false);
  logger.SetLogLevel(zephrion::llWarning);
  return RUN_ALL_TESTS();
}
