// The inputs the fuzzers found faults with, kept below regressions/<target>/: each runs through its target
// again in every build, where the sanitizers of the test build end the process on the fault.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "tests/fuzz/FuzzTargets.h"

namespace zephrion::fuzz {
namespace {
namespace fs = std::filesystem;

TEST(FuzzRegressions, EveryFindingRunsCleanlyThroughItsTarget) {
  StartFuzzing();
  int replayed = 0;
  for (const TFuzzTarget& target : FuzzTargets()) {
    const fs::path folder = fs::path(ZEPHRION_FUZZ_REGRESSIONS) / target.Name;
    if (!fs::is_directory(folder)) continue;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
      SCOPED_TRACE(entry.path().string());
      std::ifstream file(entry.path(), std::ios::binary);
      const std::string bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
      ASSERT_FALSE(bytes.empty());
      target.Run(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
      ++replayed;
    }
  }
  EXPECT_GT(replayed, 0) << "no finding below " << ZEPHRION_FUZZ_REGRESSIONS;
}

}  // namespace
}  // namespace zephrion::fuzz
