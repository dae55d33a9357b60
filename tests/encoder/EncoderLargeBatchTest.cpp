// Long batches: waiting tasks hold no descriptor, reserve their output names, convert when their turn comes,
// and report each failure where it arises.
#include <gtest/gtest.h>
#include <pthread.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "encoder/FFEncoder.h"
#include "tests/encoder/EncoderTestSupport.h"
#include "tests/support/DescriptorLimit.h"

namespace zephrion::test {
namespace {

class EncoderLargeBatch : public ::testing::Test {
 protected:
  TFFEncoder Encoder;
  TScratchFolder Scratch;
  static constexpr int kTasks = 30;
  // Descriptors a batch may use beyond the process's own: those of the tasks that run at once and a few
  // more, far too few for the tasks that wait (two each).
  static constexpr int kRunRoom = 16;
  // The channel of the worker started ahead while tasks wait.
  static constexpr int kReadyWorker = 1;

  std::string OutputName(int index) const { return Scratch.Name("out" + std::to_string(index) + ".avi"); }

  // Adds one task from Input to OutputName(Index) in MPEG-4 + MP2; the task's index, or -1.
  int AddConversion(const std::string& input, int index) {
    const int task = Encoder.AddTask(input);
    if (task < 0) return -1;
    TOutputOptions options;
    options.VideoCodec = "mpeg4";
    options.AudioCodec = "mp2";
    return Encoder.SetOutputFile(task, OutputName(index), &options) ? task : -1;
  }
};

TEST_F(EncoderLargeBatch, WaitingTasksHoldNoFilesAndAllConvertUnderALowDescriptorLimit) {
  const std::string clip = ShortClip(0.4);
  const int base = OpenDescriptors();
  ASSERT_GT(base, 0);
  TDescriptorLimit limit(static_cast<rlim_t>(base + kRunRoom));
  for (int i = 0; i < kTasks; ++i) ASSERT_EQ(AddConversion(clip, i), i) << Encoder.LastErrMsg();
  // Only the task built last holds its input and output (and the component the channel of the one worker
  // it keeps ready).
  EXPECT_LE(OpenDescriptors(), base + 2 + kReadyWorker);

  // A waiting task keeps its output's name as an empty file, its decoder describing nothing meanwhile.
  TFFmpeg& waiting = Encoder.Task(kTasks - 2);
  EXPECT_TRUE(waiting.FilesClosed());
  EXPECT_EQ(waiting.InputFileCount(), 0);
  EXPECT_EQ(waiting.ExistingDecoder(0)->FormatContext(), nullptr);
  ASSERT_TRUE(std::filesystem::exists(OutputName(kTasks - 2)));
  EXPECT_EQ(std::filesystem::file_size(OutputName(kTasks - 2)), 0u);
  EXPECT_TRUE(Encoder.Task(0).FilesClosed());
  // The one built last keeps them open and described.
  TFFmpeg& last = Encoder.Task(kTasks - 1);
  EXPECT_FALSE(last.FilesClosed());
  EXPECT_EQ(last.ExistingDecoder(0)->FormatContext(), last.InputFile(0).Context.get());

  TEventRecorder events(Encoder);
  Encoder.StartTask(3);
  ASSERT_TRUE(WaitUntil([&] { return events.BatchEnded(); }));
  int finished = 0;
  for (const TTerminateRecord& record : events.Terminations()) {
    if (record.Info.TaskIndex < 0) continue;
    EXPECT_TRUE(record.Info.Finished) << record.Info.TaskIndex << ": " << record.Info.ExceptionMsg;
    finished += record.Info.Finished;
  }
  EXPECT_EQ(finished, kTasks);
  for (int i = 0; i < kTasks; i += 7) {
    const TOutputFacts facts = ReadOutput(OutputName(i));
    EXPECT_TRUE(facts.Opened) << i;
    EXPECT_EQ(facts.VideoCodec, "mpeg4") << i;
    EXPECT_EQ(facts.AudioCodec, "mp2") << i;
    EXPECT_NEAR(facts.Duration / 1e6, 0.4, 0.15) << i;
  }
}

// The size of a thread's stack as the C library gives it to new threads.
size_t ThreadStackSize() {
  size_t size = 0;
  std::thread([&size] {
    pthread_attr_t attributes;
    if (::pthread_getattr_np(::pthread_self(), &attributes) != 0) return;
    ::pthread_attr_getstacksize(&attributes, &size);
    ::pthread_attr_destroy(&attributes);
  }).join();
  return size;
}

// The mappings of this process of exactly that size (thread stacks, for the size above).
int MappingsOfSize(size_t size) {
  std::ifstream maps("/proc/self/maps");
  int count = 0;
  for (std::string line; std::getline(maps, line);) {
    unsigned long start = 0, end = 0;
    if (std::sscanf(line.c_str(), "%lx-%lx", &start, &end) == 2 && end - start == size) ++count;
  }
  return count;
}

// A task that has ended keeps no thread: the workers of ended tasks are joined as later tasks start, so
// the thread stacks a long batch keeps mapped do not grow with the tasks it has finished.
TEST_F(EncoderLargeBatch, FinishedTasksKeepNoWorkerThread) {
  const std::string clip = ShortClip(0.4);
  for (int i = 0; i < kTasks; ++i) ASSERT_EQ(AddConversion(clip, i), i) << Encoder.LastErrMsg();
  const size_t stackSize = ThreadStackSize();
  ASSERT_GT(stackSize, 0u);
  const int before = MappingsOfSize(stackSize);
  TEventRecorder events(Encoder);
  Encoder.StartTask(2);
  ASSERT_TRUE(WaitUntil([&] { return events.BatchEnded(); }));
  // What may stay: the last tasks' workers, the delivery thread, codec threads, and the stacks the C
  // library keeps for reuse (at most 40 MB of them); one stack for each of the 30 tasks may not.
  constexpr int kAllowed = 12;
  EXPECT_LE(MappingsOfSize(stackSize), before + kAllowed);
}

// Errors of files that cannot be opened arrive where they always did: AddTask and SetOutputFile, also for
// tasks far down a long batch; a file that goes away while its task waits fails that task when it starts.
TEST_F(EncoderLargeBatch, EachFailureArrivesWhereItArises) {
  const std::string clip = ShortClip(0.4);
  const int base = OpenDescriptors();
  TDescriptorLimit limit(static_cast<rlim_t>(base + kRunRoom));
  for (int i = 0; i < kTasks; ++i) ASSERT_EQ(AddConversion(clip, i), i) << Encoder.LastErrMsg();

  EXPECT_EQ(Encoder.AddTask(Scratch.Name("missing.avi")), -1);
  EXPECT_NE(Encoder.LastErrMsg().find("missing.avi"), std::string::npos) << Encoder.LastErrMsg();
  const int task = Encoder.AddTask(clip);
  ASSERT_EQ(task, kTasks);
  EXPECT_FALSE(Encoder.SetOutputFile(task, Scratch.Name("no/such/folder/out.avi")));
  EXPECT_NE(Encoder.LastErrMsg().find("no/such/folder/out.avi"), std::string::npos) << Encoder.LastErrMsg();
  Encoder.RemoveTask(task);

  Encoder.ClearTasks();

  // A copy of the clip, added, then taken away while its task waits, in a sequential and in a parallel
  // batch.
  for (const int maxRunning : {0, 4}) {
    SCOPED_TRACE(maxRunning);
    const int doomed = 1;
    const int count = doomed + 2;
    const std::string copy = Scratch.Name("goes-away.avi");
    std::filesystem::copy_file(clip, copy);
    for (int i = 0; i < count; ++i) ASSERT_EQ(AddConversion(i == doomed ? copy : clip, i), i) << Encoder.LastErrMsg();
    ASSERT_TRUE(Encoder.Task(doomed).FilesClosed());
    std::filesystem::remove(copy);

    TEventRecorder events(Encoder);
    Encoder.StartTask(maxRunning);
    ASSERT_TRUE(WaitUntil([&] { return events.BatchEnded(); }));
    int finished = 0;
    for (const TTerminateRecord& record : events.Terminations()) {
      if (record.Info.TaskIndex < 0) continue;
      if (record.Info.TaskIndex == doomed) {
        EXPECT_FALSE(record.Info.Finished);
        EXPECT_TRUE(record.Info.Exception);
        EXPECT_NE(record.Info.ExceptionMsg.find("goes-away.avi"), std::string::npos) << record.Info.ExceptionMsg;
      } else {
        EXPECT_TRUE(record.Info.Finished) << record.Info.TaskIndex << ": " << record.Info.ExceptionMsg;
        finished += record.Info.Finished;
      }
    }
    EXPECT_EQ(finished, count - 1);
    // The failed task's reserved output is gone; the one after it converted.
    EXPECT_FALSE(std::filesystem::exists(OutputName(doomed)));
    EXPECT_TRUE(ReadOutput(OutputName(doomed + 1)).Opened);
    Encoder.ClearTasks();
  }
}

// An application may add every task first and give the outputs afterwards.
TEST_F(EncoderLargeBatch, OutputsGivenAfterAllTasksWereAddedKeepOnlyTheLastTaskOpen) {
  const std::string clip = ShortClip(0.4);
  const int base = OpenDescriptors();
  TDescriptorLimit limit(static_cast<rlim_t>(base + kRunRoom));
  for (int i = 0; i < kTasks; ++i) ASSERT_EQ(Encoder.AddTask(clip), i) << Encoder.LastErrMsg();
  TOutputOptions options;
  options.VideoCodec = "mpeg4";
  options.AudioCodec = "mp2";
  for (int i = 0; i < kTasks; ++i)
    ASSERT_TRUE(Encoder.SetOutputFile(i, OutputName(i), &options)) << i << ": " << Encoder.LastErrMsg();
  EXPECT_LE(OpenDescriptors(), base + 2 + kReadyWorker);

  TEventRecorder events(Encoder);
  Encoder.StartTask(4);
  ASSERT_TRUE(WaitUntil([&] { return events.BatchEnded(); }));
  int finished = 0;
  for (const TTerminateRecord& record : events.Terminations())
    finished += record.Info.TaskIndex >= 0 && record.Info.Finished;
  EXPECT_EQ(finished, kTasks);
  EXPECT_TRUE(ReadOutput(OutputName(kTasks - 1)).Opened);
}

// A task whose files were closed while it waits can still take further outputs.
TEST_F(EncoderLargeBatch, AWaitingTaskOpensItsFilesAgainForAnotherOutput) {
  const std::string clip = ShortClip(0.4);
  for (int i = 0; i < 3; ++i) ASSERT_EQ(AddConversion(clip, i), i);
  const int closed = 0;
  ASSERT_TRUE(Encoder.Task(closed).FilesClosed());
  TOutputOptions second;
  second.VideoCodec = "mpeg4";
  second.AudioDisable = true;
  ASSERT_TRUE(Encoder.SetOutputFile(closed, Scratch.Name("second.avi"), &second)) << Encoder.LastErrMsg();
  EXPECT_FALSE(Encoder.Task(closed).FilesClosed());
  EXPECT_EQ(Encoder.Task(closed).OutputFileCount(), 2);

  TEventRecorder events(Encoder);
  Encoder.StartTask(2);
  ASSERT_TRUE(WaitUntil([&] { return events.BatchEnded(); }));
  for (const TTerminateRecord& record : events.Terminations())
    if (record.Info.TaskIndex >= 0) {
      EXPECT_TRUE(record.Info.Finished) << record.Info.ExceptionMsg;
    }
  const TOutputFacts first = ReadOutput(OutputName(closed));
  EXPECT_EQ(first.AudioCodec, "mp2");
  const TOutputFacts other = ReadOutput(Scratch.Name("second.avi"));
  EXPECT_EQ(other.VideoCodec, "mpeg4");
  EXPECT_TRUE(other.AudioCodec.empty());
}

}  // namespace
}  // namespace zephrion::test
