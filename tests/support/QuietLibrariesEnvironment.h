// A test environment for the suites that run conversions: the media libraries are loaded once, and the
// process-wide logger keeps the jobs' lines quiet.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "media/FFLog.h"

namespace zephrion::test {

class TQuietLibrariesEnvironment : public ::testing::Environment {
 public:
  void SetUp() override;
  void TearDown() override;

 private:
  std::unique_ptr<TFFLogger> Logger;
};

}  // namespace zephrion::test
