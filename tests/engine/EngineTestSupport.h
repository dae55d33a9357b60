// What the engine suites share: the log lines of the test program, a temporary folder, and a job reset
// the way the encoder component prepares a task.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "engine/FFmpeg.h"
#include "tests/support/ScratchFolder.h"

namespace zephrion::test {

// Every line logged since the last Clear (engine lines and library lines), at every level.
class TLogCapture {
 public:
  static void Clear();
  static std::vector<std::string> Lines();
  static bool Contains(const std::string& text);
};

// A job prepared like a new task.
class TPreparedJob : public TCustomFFmpeg {
 public:
  TPreparedJob() { ResetOptions(); }
};

// A lavfi source graph as an input of the job ("testsrc2=size=320x240:rate=25:duration=1").
bool OpenLavfi(TCustomFFmpeg& job, const std::string& graph);

// The message of the FFmpegException that Action raises ("" when it raises none).
template <typename TAction>
std::string RaisedMessage(TAction&& action) {
  try {
    action();
  } catch (const FFmpegException& error) {
    return error.what();
  }
  return {};
}

}  // namespace zephrion::test
