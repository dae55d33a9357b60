// The engine suites load the libraries once and log into one capturing logger.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <memory>
#include <mutex>

#include "media/FFLoad.h"
#include "media/FFLog.h"
#include "tests/engine/EngineTestSupport.h"

namespace zephrion::test {
namespace {

// Held by the log callback and by each TLogCapture method, so Captured is never read while a line
// is being added to it.
std::mutex CaptureLock;
std::vector<std::string> Captured;

class TEngineEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    Logger = std::make_unique<TFFLogger>();
    Logger->SetTriggerEventInMainThread(false);
    Logger->SetLogLevel(llDebug);
    Logger->SetOnLog([](const void*, uint32_t, TLogLevel, const std::string& line) {
      std::lock_guard<std::mutex> lock(CaptureLock);
      Captured.push_back(line);
    });
    // The logger stands before the libraries load, so lines logged while loading are captured too.
    // A failure here leaves SetUp at once, and GoogleTest then runs none of the tests.
    ASSERT_TRUE(LoadLibs(kEngineLibraries)) << GetLastLoadError();
    // The libraries' own lines at their info level are enough for the tests.
    Logger->SetLogLevel(llVerbose);
  }
  void TearDown() override { Logger.reset(); }

 private:
  std::unique_ptr<TFFLogger> Logger;
};

}  // namespace

void TLogCapture::Clear() {
  std::lock_guard<std::mutex> lock(CaptureLock);
  Captured.clear();
}

std::vector<std::string> TLogCapture::Lines() {
  std::lock_guard<std::mutex> lock(CaptureLock);
  // The copy is made under the lock, so a caller can walk it while new lines still come in.
  return Captured;
}

bool TLogCapture::Contains(const std::string& text) {
  std::lock_guard<std::mutex> lock(CaptureLock);
  for (const std::string& line : Captured)
    if (line.find(text) != std::string::npos) return true;
  return false;
}

// The format is set on every call because a successful open uses it up and leaves the format name
// empty again.
bool OpenLavfi(TCustomFFmpeg& job, const std::string& graph) {
  job.SetOption("f", "lavfi");
  return job.OpenInputFile(graph);
}

}  // namespace zephrion::test

// GoogleTest takes ownership of the environment and deletes it itself, hence the release() of the
// pointer.
int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::AddGlobalTestEnvironment(std::make_unique<zephrion::test::TEngineEnvironment>().release());
  return RUN_ALL_TESTS();
}
