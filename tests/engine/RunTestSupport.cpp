/*
 * Turns a list of arguments into a configured job, runs it on the calling thread and copies out
 * its result. Order matters: options are set as they come, between the opens. The clip helper
 * joins two generated files.
 */
#include "tests/engine/RunTestSupport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "tests/support/TestMedia.h"

namespace zephrion::test {

void Configure(TCustomFFmpeg& job, const std::vector<TArg>& args) {
  for (const TArg& arg : args) {
    if (arg.Name == "i") {
      EXPECT_TRUE(job.OpenInputFile(arg.Value)) << job.GetLastError();
    } else if (arg.Name == "o" || arg.Name == "join") {
      // EXPECT does not stop the loop, so the arguments after a failed open are still applied.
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
  // The job ends with this call; tests that question it afterwards use Configure and RunInline.
  TPreparedJob job;
  Configure(job, args);
  return RunInline(job);
}

std::string ReadBytes(const std::string& fileName) {
  std::ifstream file(fileName, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

std::string WriteSizeChangingClip(TScratchFolder& folder) {
  TClipSpec small;
  small.FileName = "size_change_640x480.ts";
  small.VideoCodec = "mpeg2video";
  small.Width = 640;
  small.Height = 480;
  small.Seconds = 0.4;
  // Copied from small, so only name and size differ.
  TClipSpec large = small;
  large.FileName = "size_change_720x576.ts";
  large.Width = 720;
  large.Height = 576;
  folder.Write("changing.ts", ReadBytes(GenerateClip(small)) + ReadBytes(GenerateClip(large)));
  return folder.Name("changing.ts");
}

}  // namespace zephrion::test
