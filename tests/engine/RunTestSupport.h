// What the run suites share: a job configured from arguments in command-line order, and the outcome of
// a run.
#pragma once

#include <string>
#include <vector>

#include "tests/engine/EngineTestSupport.h"

namespace zephrion::test {

// "i" opens an input, "o" an output, "join" an output in join mode; every other name is an option.
struct TArg {
  std::string Name;
  std::string Value;
};

// Applies Args in order; a failing open is a test failure with the job's last error.
void Configure(TCustomFFmpeg& job, const std::vector<TArg>& args);

struct TRunOutcome {
  bool FinishedOk = false;
  bool ErrorFlag = false;
  std::string ErrorMessage;
  bool Terminated = false;
};

// Runs the job on the calling thread.
TRunOutcome RunInline(TCustomFFmpeg& job);

// Runs a job configured from Args inline.
TRunOutcome Convert(const std::vector<TArg>& args);

// The whole content of a file; empty when it cannot be read.
std::string ReadBytes(const std::string& fileName);

// "changing.ts" in Folder: 0.4 s of 640x480 MPEG-2 pictures followed by 0.4 s of 720x576 ones in one
// transport stream. Returns its path.
std::string WriteSizeChangingClip(TScratchFolder& folder);

}  // namespace zephrion::test
