// The main of the suites that run conversions: the media libraries are loaded once, and the process-wide
// logger keeps the jobs' lines quiet.
#include <gtest/gtest.h>

#include <memory>

#include "media/FFLoad.h"
#include "media/FFLog.h"

namespace {

class TQuietLibrariesEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    Logger = std::make_unique<zephrion::TFFLogger>();
    Logger->SetTriggerEventInMainThread(false);
    Logger->SetLogLevel(zephrion::llQuiet);
    ASSERT_TRUE(zephrion::LoadLibs(zephrion::kEngineLibraries)) << zephrion::GetLastLoadError();
  }
  void TearDown() override { Logger.reset(); }

 private:
  std::unique_ptr<zephrion::TFFLogger> Logger;
};

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::AddGlobalTestEnvironment(std::make_unique<TQuietLibrariesEnvironment>().release());
  return RUN_ALL_TESTS();
}
