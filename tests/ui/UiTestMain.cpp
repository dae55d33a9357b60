// The window suites run inside one QApplication on the platform their file kind asks for (offscreen, or
// xcb on the X server of DISPLAY); the media libraries are loaded once for all of them.
#include <gtest/gtest.h>

#include <QApplication>
#include <cstdlib>
#include <memory>

#include "media/FFLoad.h"
#include "media/FFLog.h"

namespace {

class TUiEnvironment : public ::testing::Environment {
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
  setenv("QT_QPA_PLATFORM", ZEPHRION_UI_PLATFORM, 1);
  QApplication application(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::AddGlobalTestEnvironment(std::make_unique<TUiEnvironment>().release());
  return RUN_ALL_TESTS();
}
