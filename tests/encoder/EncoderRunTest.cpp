// Running batches: sequential and parallel starts, the order of termination events, refusals while
// working, stop, pause, progress on the main thread, thread counts and destruction during a run.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "encoder/FFEncoder.h"
#include "media/MainThread.h"
#include "media/Processors.h"
#include "tests/encoder/EncoderTestSupport.h"

namespace zephrion::test {
namespace {

// The message of the std::runtime_error that Action raises ("" when none).
template <typename TAction>
std::string Refusal(TAction&& action) {
  // Only std::runtime_error counts as a refusal; an exception of another type goes on to the
  // caller.
  try {
    action();
  } catch (const std::runtime_error& error) {
    return error.what();
  }
  return {};
}

// Fixture for the batch tests. A test queues tasks with AddTasks, attaches a TEventRecorder,
// starts the batch and compares the recorded events with the state of the encoder. Limit 0 runs
// the batch inside StartTask; a positive limit runs it on workers while the test waits in
// WaitUntil. Outputs are named after the task index, so a file can be matched to its task.
class EncoderRun : public ::testing::Test {
 protected:
  TFFEncoder Encoder;
  TScratchFolder Scratch;

  // Count tasks converting Input to MPEG-4 + MP2 in AVI; Fill changes the output record, InputOptions are
  // the input's further options.
  void AddTasks(int count, const std::string& input, const std::function<void(TOutputOptions&)>& fill = {},
                const std::string& inputOptions = "") {
    TInputOptions inputRecord;
    inputRecord.ExtOptions = inputOptions;
    for (int i = 0; i < count; ++i) {
      // The index comes from the encoder, not from i, because the list may already hold tasks: a
      // second call after one task gets index 1 and writes out1.avi.
      const int index = Encoder.AddTask(input, &inputRecord);
      ASSERT_GE(index, 0) << Encoder.LastErrMsg();
      TOutputOptions options;
      options.VideoCodec = "mpeg4";
      options.AudioCodec = "mp2";
      // Calling an empty std::function would throw, and most tests leave fill out.
      if (fill) fill(options);
      ASSERT_TRUE(Encoder.SetOutputFile(index, OutputName(index), &options)) << Encoder.LastErrMsg();
    }
  }
  std::string OutputName(int index) const { return Scratch.Name("out" + std::to_string(index) + ".avi"); }

  // Keeps the order of arrival and includes the batch's closing record as -1.
  static std::vector<int> Indexes(const std::vector<TTerminateRecord>& records) {
    std::vector<int> indexes;
    for (const TTerminateRecord& record : records) indexes.push_back(record.Info.TaskIndex);
    return indexes;
  }
};

TEST_F(EncoderRun, AnEmptyBatchSendsNothingAndStaysWorkingUntilCleared) {
  TEventRecorder events(Encoder);
  Encoder.StartTask(2);
  // The wait is meant to run out: 200 ms without any record, not even the closing -1.
  EXPECT_FALSE(WaitUntil([&] { return !events.Terminations().empty(); }, std::chrono::milliseconds(200)));
  EXPECT_TRUE(Encoder.Working());
  EXPECT_EQ(Refusal([&] { Encoder.AddTask(ShortClip(1.0)); }), "Cannot AddTask while working.");
  // With no task there is no closing event to wait for, so clearing is what ends the working state
  // here.
  Encoder.ClearTasks();
  EXPECT_FALSE(Encoder.Working());
  EXPECT_EQ(Encoder.AddTask(ShortClip(1.0)), 0) << Encoder.LastErrMsg();
}

TEST_F(EncoderRun, SequentialTasksRunOnTheCallersThreadOneAfterAnother) {
  AddTasks(3, ShortClip(1.0));
  TEventRecorder events(Encoder);
  std::vector<bool> laterTaskStarted;
  // Looks, from inside each task's termination event, at whether the next task is already running.
  // Only tasks 0 and 1 have a successor and -1 is skipped, hence the two entries expected below.
  events.AfterTerminate = [&](const TTerminateInfo& info) {
    if (info.TaskIndex >= 0 && info.TaskIndex + 1 < Encoder.TaskCount())
      laterTaskStarted.push_back(Encoder.Task(info.TaskIndex + 1).RunActive());
  };
  // Returns after the closing event, so the records can be read without waiting.
  Encoder.StartTask(0);
  const std::vector<TTerminateRecord> ended = events.Terminations();
  EXPECT_EQ(Indexes(ended), (std::vector<int>{0, 1, 2, -1}));
  for (const TTerminateRecord& record : ended) {
    EXPECT_TRUE(record.Info.Finished) << record.Info.TaskIndex << ": " << record.Info.ExceptionMsg;
    EXPECT_FALSE(record.Info.Exception);
    // Sequential events come on the thread that called StartTask; the parallel test below expects
    // the opposite.
    EXPECT_EQ(record.Thread, std::this_thread::get_id());
  }
  EXPECT_EQ(laterTaskStarted, (std::vector<bool>{false, false}));
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(ReadOutput(OutputName(i)).Duration / 1e6, 1.0, 0.2) << i;
  EXPECT_TRUE(Encoder.AllFinished());
}

TEST_F(EncoderRun, ParallelTasksStartInListOrderWithALimit) {
  AddTasks(5, ShortClip(2.0));
  TEventRecorder events(Encoder);
  int mostRunning = 0;
  bool startedOutOfOrder = false;
  // One poll of the list: counts the running tasks and, for each, requires every earlier task to
  // be running or over. Task 3 active while task 2 has not begun would set the flag.
  const auto sample = [&] {
    int running = 0;
    for (int i = 0; i < Encoder.TaskCount(); ++i) {
      if (!Encoder.Task(i).RunActive()) continue;
      ++running;
      for (int j = 0; j < i; ++j)
        if (!Encoder.Task(j).RunActive() && !Encoder.Task(j).RunEnded()) startedOutOfOrder = true;
    }
    mostRunning = std::max(mostRunning, running);
  };
  Encoder.StartTask(2);
  // StartTask has put the first task to work by the time it returns, while the third has to wait
  // for one of the two places.
  EXPECT_TRUE(Encoder.Task(0).RunActive() || Encoder.Task(0).RunEnded());
  EXPECT_FALSE(Encoder.Task(2).RunActive() || Encoder.Task(2).RunEnded());
  ASSERT_TRUE(WaitUntil([&] {
    sample();
    return events.BatchEnded();
  }));
  const std::vector<TTerminateRecord> ended = events.Terminations();
  // Five tasks and the closing record.
  ASSERT_EQ(ended.size(), 6u);
  EXPECT_EQ(ended.back().Info.TaskIndex, -1);
  EXPECT_TRUE(ended.back().Info.Finished);
  // Two tasks running side by side may end in either order, so only the closing record has a fixed
  // place; the rest are compared sorted.
  std::vector<int> tasks = Indexes(ended);
  tasks.pop_back();
  std::sort(tasks.begin(), tasks.end());
  EXPECT_EQ(tasks, (std::vector<int>{0, 1, 2, 3, 4}));
  for (const TTerminateRecord& record : ended) EXPECT_NE(record.Thread, std::this_thread::get_id());
  // Equality checks both sides: the limit was never seen exceeded, and both places were in use at
  // some moment.
  EXPECT_EQ(mostRunning, 2);
  EXPECT_FALSE(startedOutOfOrder);
}

TEST_F(EncoderRun, ListChangesAreRefusedFromStartUntilClearTasks) {
  AddTasks(2, ShortClip(2.0));
  TEventRecorder events(Encoder);
  Encoder.StartTask(2);
  // Used twice, during the run and after its end, since the end of a batch does not reopen the
  // list.
  const auto expectRefusals = [&] {
    EXPECT_EQ(Refusal([&] { Encoder.AddTask(ShortClip(1.0)); }), "Cannot AddTask while working.");
    EXPECT_EQ(Refusal([&] { Encoder.SetOutputFile(0, OutputName(9)); }), "Cannot SetOutputFile while working.");
    EXPECT_EQ(Refusal([&] { Encoder.RemoveTask(0); }), "Cannot RemoveTask while working.");
    EXPECT_EQ(Refusal([&] { Encoder.StartTask(1); }), "Cannot StartTask while working.");
  };
  expectRefusals();
  // Kept out of the shared checks because it is the one call whose answer changes: refused while
  // tasks run, accepted once the batch has ended.
  EXPECT_EQ(Refusal([&] { Encoder.ClearTasks(); }), "Cannot ClearTasks while working.");
  EXPECT_EQ(Encoder.TaskCount(), 2);
  ASSERT_TRUE(WaitUntil([&] { return events.BatchEnded(); }));
  expectRefusals();
  Encoder.ClearTasks();
  EXPECT_EQ(Encoder.TaskCount(), 0);
  EXPECT_EQ(Encoder.AddTask(ShortClip(1.0)), 0);
}

// The final handler may clear the batch (the file list does), in either mode.
TEST_F(EncoderRun, TheFinalHandlerMayClearTheTasks) {
  for (const int maxRunning : {0, 2}) {
    SCOPED_TRACE(maxRunning);
    AddTasks(2, ShortClip(1.0));
    TEventRecorder events(Encoder);
    // A starting value other than the empty string, so that a handler that never ran is not
    // mistaken for an accepted clear.
    std::string failure = "not called";
    events.AfterTerminate = [&](const TTerminateInfo& info) {
      if (info.TaskIndex != -1) return;
      failure = Refusal([&] { Encoder.ClearTasks(); });
    };
    Encoder.StartTask(maxRunning);
    ASSERT_TRUE(WaitUntil([&] { return events.BatchEnded(); }));
    // With limit 2 the handler runs on another thread, so the test also waits for its clear to end
    // the working state.
    ASSERT_TRUE(WaitUntil([&] { return !Encoder.Working(); }));
    EXPECT_EQ(failure, "");
    EXPECT_EQ(Encoder.TaskCount(), 0);
  }
}

TEST_F(EncoderRun, StopTasksEndsRunningTasksAndNotifiesWaitingOnes) {
  // Read at their own pace, neither running task is over before the other has started, however slowly
  // the workers start on a loaded machine.
  AddTasks(4, ShortClip(10.0), {}, "re=1");
  TEventRecorder events(Encoder, true);
  Encoder.SetProgressInterval(100);
  Encoder.StartTask(2);
  // Both running tasks have converted something.
  ASSERT_TRUE(WaitUntil([&] {
    // Counts distinct tasks whose converted time is above zero. Two reports from the same task
    // would not do, since both outputs are checked for content below.
    std::set<int> reporting;
    for (const TProgressInfo& info : events.Progress())
      if (info.CurrentTime > 0) reporting.insert(info.TaskIndex);
    return reporting.size() == 2;
  }));
  Encoder.StopTasks(true);
  ASSERT_TRUE(WaitUntil([&] { return events.BatchEnded(); }));
  const std::vector<TTerminateRecord> ended = events.Terminations();
  // Two running tasks, two waiting ones and the closing record.
  ASSERT_EQ(ended.size(), 5u);
  std::vector<int> tasks;
  // The bound i + 1 leaves out the closing record, which is checked on its own below.
  for (size_t i = 0; i + 1 < ended.size(); ++i) {
    tasks.push_back(ended[i].Info.TaskIndex);
    // A stopped task is neither finished nor failed, so both flags stay false.
    EXPECT_FALSE(ended[i].Info.Finished) << ended[i].Info.TaskIndex;
    EXPECT_FALSE(ended[i].Info.Exception) << ended[i].Info.ExceptionMsg;
  }
  std::sort(tasks.begin(), tasks.end());
  EXPECT_EQ(tasks, (std::vector<int>{0, 1, 2, 3}));
  EXPECT_EQ(ended.back().Info.TaskIndex, -1);
  // The stopped outputs are complete files up to the stop; the waiting tasks wrote nothing, and their
  // empty files go with the tasks.
  for (int i = 0; i < 2; ++i) {
    const TOutputFacts facts = ReadOutput(OutputName(i));
    EXPECT_TRUE(facts.Opened) << i;
    EXPECT_GT(facts.Duration, 0) << i;
    // Durations are in microseconds: less than 9.5 s of a 10 s clip shows that the stop cut the
    // conversion short.
    EXPECT_LT(facts.Duration, 9500000) << i;
  }
  // The empty files of the waiting tasks disappear with the list, so their absence can be checked
  // only after this.
  Encoder.ClearTasks();
  for (int i = 2; i < 4; ++i) EXPECT_FALSE(std::filesystem::exists(OutputName(i))) << i;
}

// The file list hands its termination work to the main thread; stopping from the main thread must still
// deliver every task's event once.
TEST_F(EncoderRun, StopTasksWhileHandlersWaitForTheMainThread) {
  AddTasks(3, ShortClip(10.0));
  std::mutex lock;
  std::vector<int> ended;
  std::atomic<bool> batchEnded{false};
  std::atomic<int> progress{0};
  Encoder.SetProgressInterval(100);
  Encoder.SetOnProgress([&](TCustomEncoder*, TProgressInfo*) { ++progress; });
  Encoder.SetOnTerminate([&](TCustomEncoder*, const TTerminateInfo& info) {
    // The recording runs in the main thread, the same thread that calls StopTasks below. The
    // events can be noted only if that thread takes such work during the stop or in the wait after
    // it.
    RunInMainThread([&] {
      std::lock_guard<std::mutex> guard(lock);
      ended.push_back(info.TaskIndex);
      if (info.TaskIndex == -1) batchEnded = true;
    });
  });
  Encoder.StartTask(2);
  // The count is shared by both tasks; it shows that the batch is under way, not that each task
  // has reported.
  ASSERT_TRUE(WaitUntil([&] { return progress >= 2; }));
  Encoder.StopTasks(true);
  ASSERT_TRUE(WaitUntil([&] { return batchEnded.load(); }));
  std::lock_guard<std::mutex> guard(lock);
  // Three tasks, the waiting one included, and the closing record; a lost or doubled event changes
  // the size.
  ASSERT_EQ(ended.size(), 4u);
  EXPECT_EQ(ended.back(), -1);
  std::vector<int> tasks(ended.begin(), ended.end() - 1);
  std::sort(tasks.begin(), tasks.end());
  EXPECT_EQ(tasks, (std::vector<int>{0, 1, 2}));
}

// A stop from inside a sequential run: the running task ends, the others are notified, and StartTask
// returns after the final event.
TEST_F(EncoderRun, ClearTasksFromTheFinalHandlerInsideAStopWaitsForTheStop) {
  AddTasks(2, ShortClip(10.0));
  std::atomic<int> progress{0};
  std::atomic<bool> clearedInFinalHandler{false};  // on the delivery thread, which owns no task property
  Encoder.SetProgressInterval(100);
  Encoder.SetOnProgress([&](TCustomEncoder*, TProgressInfo*) { ++progress; });
  Encoder.SetOnTerminate([&](TCustomEncoder*, const TTerminateInfo& info) {
    if (info.TaskIndex != -1) return;
    // The way the front ends end a batch; here it runs inside StopTasks' wait for the second task.
    Encoder.ClearTasks();
    // Reached only when ClearTasks returns without raising a refusal, so the wait below also
    // proves that the clear was accepted.
    clearedInFinalHandler = true;
  });
  Encoder.StartTask(2);
  ASSERT_TRUE(WaitUntil([&] { return progress >= 2; }));
  Encoder.StopTasks(true);
  ASSERT_TRUE(WaitUntil([&] { return clearedInFinalHandler.load(); }));
  EXPECT_EQ(Encoder.TaskCount(), 0);
  EXPECT_FALSE(Encoder.Working());
}

TEST_F(EncoderRun, StopTasksFromInsideASequentialRun) {
  AddTasks(3, ShortClip(10.0));
  TEventRecorder events(Encoder, true);
  Encoder.SetProgressInterval(100);
  bool stopped = false;
  Encoder.SetOnProgress([&](TCustomEncoder*, TProgressInfo*) {
    // Set before StopTasks is called, so that a report arriving during the stop returns at once
    // instead of stopping again.
    if (stopped) return;
    stopped = true;
    Encoder.StopTasks(true);
  });
  Encoder.StartTask(0);
  // No wait is needed: the sequential StartTask comes back with the closing event already
  // delivered.
  EXPECT_TRUE(events.BatchEnded());
  const std::vector<TTerminateRecord> ended = events.Terminations();
  ASSERT_EQ(ended.size(), 4u);
  std::vector<int> tasks = Indexes(ended);
  tasks.pop_back();
  std::sort(tasks.begin(), tasks.end());
  EXPECT_EQ(tasks, (std::vector<int>{0, 1, 2}));
  for (const TTerminateRecord& record : ended) {
    if (record.Info.TaskIndex >= 0) {
      EXPECT_FALSE(record.Info.Finished) << record.Info.TaskIndex;
    }
  }
  // The second task was still waiting when the first was stopped, and the stop must not let it
  // begin.
  EXPECT_FALSE(Encoder.Task(1).RunActive());
}

TEST_F(EncoderRun, ProgressReachesTheMainThreadWhileItWaits) {
  AddTasks(2, ShortClip(3.0));
  TEventRecorder events(Encoder, true);
  Encoder.SetProgressInterval(100);
  Encoder.StartTask(2);
  ASSERT_TRUE(WaitUntil([&] { return events.BatchEnded(); }));
  const std::vector<TProgressInfo> reports = events.Progress();
  const std::vector<std::thread::id> threads = events.ProgressThreads();
  ASSERT_FALSE(reports.empty());
  // Workers produce the reports, but they are delivered on this thread while it sits in WaitUntil.
  for (const std::thread::id& thread : threads) EXPECT_EQ(thread, std::this_thread::get_id());
  for (int task = 0; task < 2; ++task) {
    // Searches from the back, so the first match is the task's last report. The ASSERT below
    // guards the dereferences that follow it.
    const auto last = std::find_if(reports.rbegin(), reports.rend(),
                                   [task](const TProgressInfo& info) { return info.TaskIndex == task; });
    ASSERT_NE(last, reports.rend()) << task;
    EXPECT_EQ(last->CurrentInputFile, -1) << task;  // the final report
    EXPECT_NEAR(last->TotalDuration / 1e6, 3.0, 0.1) << task;
    // The last report must reach the end of the clip: 3.0 s, give or take 0.2.
    EXPECT_NEAR(last->CurrentTime / 1e6, 3.0, 0.2) << task;
  }
}

TEST_F(EncoderRun, ProgressOffTheMainThreadWhenAsked) {
  AddTasks(1, ShortClip(1.0));
  TEventRecorder events(Encoder, true);
  // Has to be set before the start to hold for the whole run; the reports then arrive on a thread
  // other than this one.
  Encoder.SetTriggerEventInMainThread(false);
  Encoder.StartTask(1);
  ASSERT_TRUE(WaitUntil([&] { return events.BatchEnded(); }));
  // Without this check the loop below would pass on an empty list.
  ASSERT_FALSE(events.ProgressThreads().empty());
  for (const std::thread::id& thread : events.ProgressThreads()) EXPECT_NE(thread, std::this_thread::get_id());
}

TEST_F(EncoderRun, PausedTasksMakeNoProgressUntilResumed) {
  AddTasks(2, ShortClip(10.0));
  TEventRecorder events(Encoder, true);
  Encoder.SetProgressInterval(100);
  Encoder.StartTask(2);
  ASSERT_TRUE(WaitUntil([&] { return events.Progress().size() >= 2; }));
  Encoder.PauseTasks();
  // The workers hold at their pause gates; reports already on their way still arrive.
  size_t pausedAt = events.Progress().size();
  // Repeats until a window of 300 ms brings nothing new. At one report every 100 ms, a task still
  // running would have shown up about three times in it.
  ASSERT_TRUE(WaitUntil([&] {
    const size_t before = events.Progress().size();
    // Serving the main thread, rather than just sleeping, lets reports already queued be delivered
    // and counted.
    ServeMainThreadFor(std::chrono::milliseconds(300));
    pausedAt = events.Progress().size();
    return pausedAt == before;
  }));
  ServeMainThreadFor(std::chrono::milliseconds(500));  // a stretch in which running tasks would have reported
  EXPECT_EQ(events.Progress().size(), pausedAt);
  Encoder.ResumeTasks();
  ASSERT_TRUE(WaitUntil([&] { return events.BatchEnded(); }));
  // A pause must cost nothing: after resuming, both tasks still run to their normal end.
  for (const TTerminateRecord& record : events.Terminations()) EXPECT_TRUE(record.Info.Finished);
}

TEST_F(EncoderRun, AFailingTaskEndsWithItsErrorAndTheOthersGoOn) {
  // The H.264 encoder refuses odd picture sizes in 4:2:0.
  AddTasks(1, ShortClip(1.0), [](TOutputOptions& o) { o.VideoCodec = "libx264", o.FrameSize = "321x241"; });
  // The second call adds task 1 with the plain settings, the one that must finish in spite of its
  // neighbour.
  AddTasks(1, ShortClip(1.0));
  TEventRecorder events(Encoder);
  Encoder.StartTask(2);
  ASSERT_TRUE(WaitUntil([&] { return events.BatchEnded(); }));
  const std::vector<TTerminateRecord> ended = events.Terminations();
  ASSERT_EQ(ended.size(), 3u);
  for (const TTerminateRecord& record : ended) {
    if (record.Info.TaskIndex == 0) {
      EXPECT_FALSE(record.Info.Finished);
      EXPECT_TRUE(record.Info.Exception);
      // Searching backwards from position 0 can match only at the very start, so this tests for a
      // prefix and leaves the rest of the message open.
      EXPECT_EQ(record.Info.ExceptionMsg.rfind("Error while opening encoder for output stream #0.0", 0), 0u)
          << record.Info.ExceptionMsg;
    } else if (record.Info.TaskIndex == 1) {
      EXPECT_TRUE(record.Info.Finished) << record.Info.ExceptionMsg;
    }
  }
}

// A script of takes and releases on one budget: Take's arguments are the number of tasks starting into the
// free places (the taking one included) and the number that will run together; Release's the threads given
// back; Expected is what Take returns.
struct TBudgetStep {
  // Says how the other fields are read. A Release step uses Argument alone, which is why the
  // remaining two have defaults and can be left out of the table.
  enum { Take, Release } Kind;
  int Argument;
  int Running = 0;
  int Expected = 0;
};

// Plays each script on a fresh budget and compares every share. The expected shares combine two
// things: free threads are spread over the tasks about to start, and no share falls below the even
// split, rounded to the nearest whole thread and at least 1. Five tasks on 16 threads get 4 + 3 +
// 3 + 3 + 3 = 16.
TEST(EncoderThreads, TheBudgetSpreadsTheWholeMachineOverTheTasksThatStart) {
  using S = TBudgetStep;
  struct TCase {
    const char* Name;
    int Hardware;
    std::vector<TBudgetStep> Steps;
  };
  // Shares may add up to more than the hardware has: two tasks on 15 threads take 8 each, 16 in
  // all. When one gives back its 8, only 7 are free, yet the next task is still expected to get 8.
  const TCase cases[] = {
      {"one task takes everything", 15, {{S::Take, 1, 1, 15}}},
      {"eight at once on 15 take two each: none is left with a single thread",
       15,
       {{S::Take, 8, 8, 2},
        {S::Take, 7, 8, 2},
        {S::Take, 6, 8, 2},
        {S::Take, 5, 8, 2},
        {S::Take, 4, 8, 2},
        {S::Take, 3, 8, 2},
        {S::Take, 2, 8, 2},
        {S::Take, 1, 8, 2}}},
      {"five at once on 16: the free threads are spread, the first taking the remainder",
       16,
       {{S::Take, 5, 5, 4}, {S::Take, 4, 5, 3}, {S::Take, 3, 5, 3}, {S::Take, 2, 5, 3}, {S::Take, 1, 5, 3}}},
      {"more tasks than threads get one each",
       4,
       {{S::Take, 6, 6, 1},
        {S::Take, 5, 6, 1},
        {S::Take, 4, 6, 1},
        {S::Take, 3, 6, 1},
        {S::Take, 2, 6, 1},
        {S::Take, 1, 6, 1}}},
      {"two on 15 take eight each, and so does the one that follows the first",
       15,
       {{S::Take, 2, 2, 8}, {S::Take, 1, 2, 8}, {S::Release, 8}, {S::Take, 1, 2, 8}}},
      {"the last task to start takes every free thread",
       16,
       {{S::Take, 4, 4, 4},
        {S::Take, 3, 4, 4},
        {S::Take, 2, 4, 4},
        {S::Take, 1, 4, 4},
        {S::Release, 4},
        {S::Release, 4},
        {S::Take, 1, 3, 8}}},
      {"threads freed together are spread over the tasks that start together",
       12,
       {{S::Take, 3, 3, 4},
        {S::Take, 2, 3, 4},
        {S::Take, 1, 3, 4},
        {S::Release, 4},
        {S::Release, 4},
        {S::Take, 2, 3, 4},
        {S::Take, 1, 3, 4}}},
      {"an over-full machine still gives one", 2, {{S::Take, 1, 1, 2}, {S::Take, 1, 2, 1}}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TThreadBudget budget(c.Hardware);
    // The test's own account of what is out: shares add to it, releases take from it.
    int held = 0;
    for (size_t i = 0; i < c.Steps.size(); ++i) {
      const TBudgetStep& step = c.Steps[i];
      if (step.Kind == S::Release) {
        budget.Release(step.Argument);
        held -= step.Argument;
      } else {
        const int share = budget.Take(step.Argument, step.Running);
        EXPECT_EQ(share, step.Expected) << "step " << i;
        held += share;
      }
      // Compared after every step, so a share returned but not booked shows up at the step that
      // caused it.
      EXPECT_EQ(budget.Held(), held) << "step " << i;
    }
  }
}

TEST_F(EncoderRun, EachStartedTaskGetsItsThreadCount) {
  const int hardware = AvailableHardwareThreads();
  struct TCase {
    int PerTask;
    int MaxRunning;
  };
  // Threads per task, then tasks at once. A zero in the first place leaves the division to the
  // encoder; a zero in the second means a sequential run.
  const TCase cases[] = {{0, 0}, {0, 2}, {0, 3}, {3, 2}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "per task " << c.PerTask << ", at once " << c.MaxRunning);
    // Also needed to lift the refusals that the previous pass's finished batch left in force.
    Encoder.ClearTasks();
    AddTasks(3, ShortClip(1.0));
    TEventRecorder events(Encoder);
    Encoder.SetThreadsPerTask(c.PerTask);
    Encoder.StartTask(c.MaxRunning);
    ASSERT_TRUE(WaitUntil([&] { return events.BatchEnded(); }));
    // A task with the whole machine leaves the count to the codec (0).
    const auto threads = [&](int i) {
      // Turns the codec's 0 into the real number of threads, so that shares can be compared and
      // added up.
      const int count = Encoder.Task(i).Options().ThreadCount;
      return count == 0 ? hardware : count;
    };
    if (c.PerTask > 0) {
      // A count given by the caller is used as it stands, whatever the machine offers.
      for (int i = 0; i < 3; ++i) EXPECT_EQ(Encoder.Task(i).Options().ThreadCount, c.PerTask) << i;
    } else if (c.MaxRunning == 0) {
      // Sequential tasks never share the machine, so each one leaves the count to the codec.
      for (int i = 0; i < 3; ++i) EXPECT_EQ(Encoder.Task(i).Options().ThreadCount, 0) << i;
    } else {
      // The tasks that start together use the whole machine, none with less than the even split, and
      // take no more than one thread each beyond it; a later task takes what the one that ended gave back.
      const int evenSplit = std::max(1, (2 * hardware + c.MaxRunning) / (2 * c.MaxRunning));
      int together = 0;
      for (int i = 0; i < c.MaxRunning; ++i) {
        together += threads(i);
        // The even split rounds to the nearest whole thread: 15 threads for two tasks give (30 +
        // 2) / 4 = 8, and 16 for three give (32 + 3) / 6 = 5. With 1 thread for three tasks the
        // division gives 0, and the maximum lifts it to 1.
        EXPECT_GE(threads(i), evenSplit) << i;
      }
      // Taking the larger of the two covers a machine with fewer threads than tasks: with 2
      // threads and three tasks, one thread each already makes 3.
      EXPECT_GE(together, std::max(hardware, c.MaxRunning));
      EXPECT_LE(together, std::max(hardware, c.MaxRunning) + c.MaxRunning);
      // Any remainder goes to the tasks that start first, so the first never has less than the
      // last.
      EXPECT_GE(threads(0), threads(c.MaxRunning - 1));
      // Has work only when two run at once: task 2 then starts in the place of one that ended, and
      // its share must equal one of the first two. With three at once, no task is left over.
      for (int i = c.MaxRunning; i < 3; ++i) {
        bool tookAShare = false;
        for (int j = 0; j < c.MaxRunning; ++j) tookAShare = tookAShare || threads(i) == threads(j);
        EXPECT_TRUE(tookAShare) << i << ": " << threads(i);
      }
    }
  }
}

// Destroying the component while workers wait for the main thread must neither hang nor deliver events.
TEST_F(EncoderRun, DestroyingTheComponentDuringARunStopsEverything) {
  // Uses an encoder of its own instead of the fixture's, so that it can be destroyed in the middle
  // of a run.
  auto encoder = std::make_unique<TFFEncoder>();
  std::atomic<int> progressCalls{0};
  std::atomic<int> terminations{0};
  encoder->SetProgressInterval(100);
  encoder->SetOnProgress([&](TCustomEncoder*, TProgressInfo*) { ++progressCalls; });
  encoder->SetOnTerminate([&](TCustomEncoder*, const TTerminateInfo&) { ++terminations; });
  for (int i = 0; i < 3; ++i) {
    const int index = encoder->AddTask(ShortClip(10.0));
    ASSERT_GE(index, 0);
    TOutputOptions options;
    options.VideoCodec = "mpeg4";
    options.AudioCodec = "mp2";
    ASSERT_TRUE(encoder->SetOutputFile(index, OutputName(index), &options));
  }
  encoder->StartTask(2);
  // Makes sure that workers are really converting before the encoder is destroyed.
  ASSERT_TRUE(WaitUntil([&] { return progressCalls >= 2; }));
  const auto start = std::chrono::steady_clock::now();
  // Blocks until the destructor is done; with two tasks running and a third waiting, this is where
  // a deadlock between the workers and the main thread would show.
  encoder.reset();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  const int afterDestruction = progressCalls;
  // No task is reported as ended, neither the running ones nor the waiting one, and there is no
  // closing event either.
  EXPECT_EQ(terminations, 0);
  ServeMainThreadFor(std::chrono::milliseconds(100));  // no late call after the destruction
  EXPECT_EQ(progressCalls, afterDestruction);
  // The two tasks that were running must still leave files that open. The third never started, so
  // its output is not examined.
  for (int i = 0; i < 2; ++i) EXPECT_TRUE(ReadOutput(OutputName(i)).Opened) << i;
}

}  // namespace
}  // namespace zephrion::test
