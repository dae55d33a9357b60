// The window suites run inside one QApplication on the platform their file kind asks for (offscreen, or
// xcb on the X server of DISPLAY); the media libraries are loaded once for all of them.
#include <gtest/gtest.h>

#include <QApplication>
#include <cstdlib>
#include <memory>

#include "tests/support/QuietLibrariesEnvironment.h"
#include "tests/support/WaitUntil.h"

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", ZEPHRION_UI_PLATFORM, 1);
  QApplication application(argc, argv);
  // The tests' waits serve the windows' events too.
  zephrion::test::SetWaitTurn([] { QApplication::processEvents(QEventLoop::AllEvents, 10); });
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::AddGlobalTestEnvironment(std::make_unique<zephrion::test::TQuietLibrariesEnvironment>().release());
  return RUN_ALL_TESTS();
}
