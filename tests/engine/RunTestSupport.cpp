#include "tests/engine/RunTestSupport.h"

#include <gtest/gtest.h>

namespace zephrion::test {

void Configure(TCustomFFmpeg& job, const std::vector<TArg>& args) {
  for (const TArg& arg : args) {
    if (arg.Name == "i") {
      EXPECT_TRUE(job.OpenInputFile(arg.Value)) << job.GetLastError();
    } else if (arg.Name == "o" || arg.Name == "join") {
      EXPECT_GE(job.OpenOutputFile(arg.Value, arg.Name == "join"), 1) << job.GetLastError();
    } else {
      job.SetOption(arg.Name, arg.Value);
    }
  }
}

TRunOutcome RunInline(TCustomFFmpeg& job) {
  job.Start(false);
  return TRunOutcome{job.FinishedOk(), job.ErrorFlag(), job.ErrorMessage(), job.Terminated()};
}

TRunOutcome Convert(const std::vector<TArg>& args) {
  TPreparedJob job;
  Configure(job, args);
  return RunInline(job);
}

}  // namespace zephrion::test
