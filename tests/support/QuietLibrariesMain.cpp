// The main of the conversion suites (encoder, batch).
#include <gtest/gtest.h>

#include <memory>

#include "tests/support/QuietLibrariesEnvironment.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::AddGlobalTestEnvironment(std::make_unique<zephrion::test::TQuietLibrariesEnvironment>().release());
  return RUN_ALL_TESTS();
}
