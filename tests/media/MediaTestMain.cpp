// The media libraries are loaded once for the whole test program.
#include <gtest/gtest.h>

#include <memory>

#include "media/FFLoad.h"

namespace zephrion::test {
namespace {

class TMediaLibrariesEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { ASSERT_TRUE(LoadLibs(kAllLibraries)) << GetLastLoadError(); }
};

}  // namespace
}  // namespace zephrion::test

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // gtest owns its environments.
  ::testing::AddGlobalTestEnvironment(std::make_unique<zephrion::test::TMediaLibrariesEnvironment>().release());
  return RUN_ALL_TESTS();
}
