// The worker started ahead: while a task waits to start, one worker (never more) waits ready for it with
// its libraries loaded, the next task to start takes it, and none is left once no task waits or the
// component ends.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "tests/encoder/EncoderTestSupport.h"
#include "tests/support/WorkerProcesses.h"

namespace zephrion::test {
namespace {

// The one live worker of this process other than Except; -1 until there is exactly one such.
pid_t OtherWorker(pid_t except) {
  std::vector<pid_t> workers = LiveWorkersOf(::getpid());
  std::erase(workers, except);
  return workers.size() == 1 ? workers.front() : -1;
}

TEST(WorkerSpares, EachTaskStartsInTheWorkerThatWaitedForItAndNoneIsLeft) {
  const pid_t self = ::getpid();
  TScratchFolder scratch;
  std::vector<std::string> inputs;
  for (int i = 0; i < 3; ++i) {
    inputs.push_back(scratch.Name("in" + std::to_string(i) + ".avi"));
    std::filesystem::copy_file(ShortClip(6.0), inputs.back());
  }
  TFFEncoder encoder;
  TEventRecorder recorder(encoder);
  ASSERT_TRUE(encoder.LoadLibraries(""));
  const auto addAll = [&] {
    for (size_t i = 0; i < inputs.size(); ++i) {
      const int index = encoder.AddTask(inputs[i]);
      ASSERT_GE(index, 0) << encoder.LastErrMsg();
      ASSERT_TRUE(encoder.SetOutputFile(index, scratch.Name("out" + std::to_string(i) + ".avi")))
          << encoder.LastErrMsg();
    }
  };

  // Tasks that wait have one worker ready; none once they are cleared away.
  addAll();
  ASSERT_TRUE(WaitUntil([] { return OtherWorker(-1) > 0; }));
  encoder.ClearTasks();
  EXPECT_TRUE(LiveWorkersOf(self).empty());

  addAll();
  ASSERT_TRUE(WaitUntil([] { return OtherWorker(-1) > 0; }));
  pid_t ahead = OtherWorker(-1);
  encoder.StartTask(1);
  for (size_t i = 0; i < inputs.size(); ++i) {
    SCOPED_TRACE(i);
    pid_t reader = -1;
    ASSERT_TRUE(WaitUntil([&] { return (reader = WaitForWorkerReading(self, inputs[i], {})) > 0; }));
    EXPECT_EQ(reader, ahead) << "the task starts in the worker that waited";
    // Held while it runs, so that the worker started for the next task is the only other one.
    encoder.PauseTasks();
    if (i + 1 < inputs.size()) {
      ASSERT_TRUE(WaitUntil([ahead] { return OtherWorker(ahead) > 0; }));
      ahead = OtherWorker(ahead);
    } else {
      ServeMainThreadFor(std::chrono::milliseconds(500));
      EXPECT_EQ(LiveWorkersOf(self), std::vector<pid_t>{ahead}) << "no worker waits when no task does";
    }
    encoder.ResumeTasks();
  }
  ASSERT_TRUE(WaitUntil([&recorder] { return recorder.BatchEnded(); }, std::chrono::seconds(120)));
  for (const TTerminateRecord& ended : recorder.Terminations()) {
    if (ended.Info.TaskIndex >= 0) {
      EXPECT_TRUE(ended.Info.Finished) << ended.Info.ExceptionMsg;
    }
  }
  EXPECT_TRUE(LiveWorkersOf(self).empty());
}

// A component that goes while tasks wait takes its waiting worker with it.
TEST(WorkerSpares, NoneOutlivesTheComponent) {
  TScratchFolder scratch;
  {
    TFFEncoder encoder;
    ASSERT_TRUE(encoder.LoadLibraries(""));
    ASSERT_GE(encoder.AddTask(ShortClip(1.0)), 0) << encoder.LastErrMsg();
    ASSERT_TRUE(WaitUntil([] { return OtherWorker(-1) > 0; }));
  }
  EXPECT_TRUE(LiveWorkersOf(::getpid()).empty());
}

}  // namespace
}  // namespace zephrion::test
