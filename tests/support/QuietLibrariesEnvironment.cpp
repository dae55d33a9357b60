/*
 * Installs a quiet logger before loading the media libraries, fails the set-up if they do not
 * load, and drops the logger afterwards.
 */
#include "tests/support/QuietLibrariesEnvironment.h"

#include "media/FFLoad.h"

namespace zephrion::test {

void TQuietLibrariesEnvironment::SetUp() {
  Logger = std::make_unique<TFFLogger>();
  Logger->SetTriggerEventInMainThread(false);
  Logger->SetLogLevel(llQuiet);
  ASSERT_TRUE(LoadLibs(kEngineLibraries)) << GetLastLoadError();
}

void TQuietLibrariesEnvironment::TearDown() { Logger.reset(); }

}  // namespace zephrion::test
