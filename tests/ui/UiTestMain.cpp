// The window suites run inside one QApplication on the platform their file kind asks for (offscreen, or
// xcb on the X server of DISPLAY); the media libraries are loaded once for all of them. Listing the tests
// needs no display (ctest lists every suite, whatever label it runs); without a reachable X server the
// xcb suite runs on the offscreen platform and skips every test, saying why.
#include <gtest/gtest.h>

#include <QApplication>
#include <cstdlib>
#include <memory>
#include <string>

#include "media/X11Window.h"
#include "tests/support/QuietLibrariesEnvironment.h"
#include "tests/support/WaitUntil.h"

namespace {

class TNoDisplayEnvironment : public ::testing::Environment {
 public:
  explicit TNoDisplayEnvironment(std::string reason) : Reason(std::move(reason)) {}
  void SetUp() override { GTEST_SKIP() << "these tests need an X server (run them under Xvfb): " << Reason; }

 private:
  std::string Reason;
};

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (GTEST_FLAG_GET(list_tests)) return RUN_ALL_TESTS();

  std::string platform = ZEPHRION_UI_PLATFORM;
  std::string noDisplay;
  if (platform == "xcb" && !zephrion::X11DisplayReachable(noDisplay)) platform = "offscreen";
  setenv("QT_QPA_PLATFORM", platform.c_str(), 1);
  QApplication application(argc, argv);
  // The tests' waits serve the windows' events too.
  zephrion::test::SetWaitTurn([] { QApplication::processEvents(QEventLoop::AllEvents, 10); });
  if (!noDisplay.empty())
    ::testing::AddGlobalTestEnvironment(std::make_unique<TNoDisplayEnvironment>(noDisplay).release());
  else
    ::testing::AddGlobalTestEnvironment(std::make_unique<zephrion::test::TQuietLibrariesEnvironment>().release());
  return RUN_ALL_TESTS();
}
