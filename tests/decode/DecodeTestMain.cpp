// Loads the media libraries once and makes the test logger the application's logger.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "media/FFLoad.h"
#include "media/FFLog.h"
#include "tests/decode/DecodeTestSupport.h"

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  // Tests call into these libraries, so a failed load ends the program with code 1 before any test
  // runs.
  if (!zephrion::LoadLibs(zephrion::kEngineLibraries)) {
    std::fprintf(stderr, "cannot load the media libraries: %s\n", zephrion::GetLastLoadError().c_str());
    return 1;
  }
  zephrion::TFFLogger logger;
  logger.SetTriggerEventInMainThread(false);
  logger.SetLogLevel(zephrion::llInfo);
  // Set before the tests start, since they look up the recorded lines.
  logger.SetOnLog([](const void* sender, uint32_t, zephrion::TLogLevel level, const std::string& text) {
    zephrion::test::RecordLogLine(sender, level, text);
  });
  const int result = RUN_ALL_TESTS();
  std::error_code ignored;
  // Cleanup errors are dropped so that they cannot change the test result.
  std::filesystem::remove_all(zephrion::test::ScratchDir(), ignored);
  return result;
}
