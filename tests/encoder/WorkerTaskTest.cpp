// A task in a worker process as the parent sees it: a worker that crashes or is killed mid-task fails its
// task with the text and the file's name and leaves no partial output; a silent worker is ended after the
// silence limit, a paused one is not; a finished one reports as the in-process task does.
#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>

#include <condition_variable>
#include <filesystem>
#include <mutex>

#include "encoder/WorkerTask.h"
#include "media/FFLog.h"
#include "tests/encoder/EncoderTestSupport.h"

namespace zephrion::test {
namespace {

// Records a task's events; waits for its progress and its end.
class TTaskRecord {
 public:
  // The callbacks keep a pointer to this record, so it must outlive the task that holds them; the
  // tests declare the record first, so that it is destroyed after the task.
  TWorkerTaskEvents Events() {
    TWorkerTaskEvents events;
    events.OnStarted = [this] { Note([this] { ++Started; }); };
    events.OnProgress = [this](const TProgressInfo&) { Note([this] { ++Progress; }); };
    // Ended is stored before the count goes up, under one lock, so a waiter that sees a
    // termination also finds its details.
    events.OnTerminate = [this](const TTerminateInfo& info) {
      Note([this, info] {
        Ended = info;
        ++Terminations;
      });
    };
    return events;
  }
  // The condition is tested with Lock held, so it may read the counters but must not call anything
  // that locks again, such as another WaitFor. False means that the limit passed with the
  // condition still unmet.
  bool WaitFor(const std::function<bool()>& done, std::chrono::seconds limit = std::chrono::seconds(60)) {
    std::unique_lock<std::mutex> guard(Lock);
    return Changed.wait_for(guard, limit, done);
  }

  int Started = 0;
  int Progress = 0;
  int Terminations = 0;
  TTerminateInfo Ended;

 private:
  // The change is made under Lock, so WaitFor cannot miss one between testing its condition and
  // going to sleep.
  void Note(const std::function<void()>& change) {
    std::lock_guard<std::mutex> guard(Lock);
    change();
    Changed.notify_all();
  }
  std::mutex Lock;
  std::condition_variable Changed;
};

TEST(WorkerTask, AWorkerKilledMidTaskFailsItWithTheTextAndLeavesNoOutput) {
  const TPlainSegv plainSegv;
  struct TCase {
    int Signal;
    const char* Text;
  };
  const TCase cases[] = {{SIGSEGV, "The conversion stopped unexpectedly (signal 11: Segmentation fault)"},
                         {SIGKILL, "The conversion stopped unexpectedly (signal 9: Killed)"}};
  const std::string input = ShortClip(30.0);
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Text);
    TScratchFolder scratch;
    const std::string output = scratch.Name("crashed.avi");
    TTaskRecord record;
    TWorkerTask task(WorkerClipJob(input, output), record.Events());
    task.Start();
    // Progress shows that the conversion is under way; the 30 s clip keeps it busy when the signal
    // arrives, and the output must exist by then or its deletion would prove nothing.
    ASSERT_TRUE(record.WaitFor([&] { return record.Progress > 0; }));
    ASSERT_TRUE(std::filesystem::exists(output));
    // kill with 0 would signal the test's own process group, and with -1 every process it may
    // signal, so a missing pid has to stop the test here.
    ASSERT_GT(task.WorkerPid(), 0);
    ::kill(task.WorkerPid(), c.Signal);
    ASSERT_TRUE(record.WaitFor([&] { return record.Terminations > 0; }));
    task.Wait();
    EXPECT_EQ(record.Terminations, 1);
    EXPECT_TRUE(record.Ended.Exception);
    EXPECT_FALSE(record.Ended.Finished);
    EXPECT_EQ(record.Ended.ExceptionMsg, c.Text);
    EXPECT_FALSE(std::filesystem::exists(output)) << "the partial output is deleted";
  }
}

// A worker that sends nothing (here: held by SIGSTOP) is ended after the silence limit; a paused one is not.
TEST(WorkerTask, ASilentWorkerIsEndedButAPausedOneIsNot) {
  const std::string input = ShortClip(30.0);
  TScratchFolder scratch;
  {
    const std::string output = scratch.Name("silent.avi");
    TTaskRecord record;
    TWorkerTask task(WorkerClipJob(input, output), record.Events(), WorkerProgramPath(), std::chrono::seconds(2));
    task.Start();
    ASSERT_TRUE(record.WaitFor([&] { return record.Progress > 0; }));
    ASSERT_GT(task.WorkerPid(), 0);
    ::kill(task.WorkerPid(), SIGSTOP);
    // A process held by SIGSTOP stays alive with its descriptors open, so no exit or hang-up gives
    // it away and the 2 s limit has to end the task; 20 s leaves room for that.
    ASSERT_TRUE(record.WaitFor([&] { return record.Terminations > 0; }, std::chrono::seconds(20)));
    task.Wait();
    EXPECT_EQ(record.Ended.ExceptionMsg, "The conversion stopped unexpectedly (no progress for 2 s)");
    EXPECT_FALSE(std::filesystem::exists(output));
  }
  {
    TTaskRecord record;
    TWorkerTask task(WorkerClipJob(ShortClip(2.0), scratch.Name("paused.avi")), record.Events(), WorkerProgramPath(),
                     std::chrono::seconds(2));
    task.Start();
    ASSERT_TRUE(record.WaitFor([&] { return record.Started > 0; }));
    task.Pause();
    // Twice the silence limit: were the pause counted as silence, the task would have ended after
    // about 2 s and the count below would be 1.
    std::this_thread::sleep_for(std::chrono::seconds(4));
    EXPECT_EQ(record.Terminations, 0) << record.Ended.ExceptionMsg;
    task.Resume();
    ASSERT_TRUE(record.WaitFor([&] { return record.Terminations > 0; }));
    task.Wait();
    EXPECT_TRUE(record.Ended.Finished) << record.Ended.ExceptionMsg;
  }
}

TEST(WorkerTask, AFinishedOrStoppedTaskReportsItsOwnRecord) {
  TScratchFolder scratch;
  const std::string output = scratch.Name("done.avi");
  {
    TTaskRecord record;
    TWorkerTask task(WorkerClipJob(ShortClip(1.0), output), record.Events());
    task.Start();
    task.Wait();
    EXPECT_EQ(record.Started, 1);
    EXPECT_EQ(record.Terminations, 1);
    EXPECT_TRUE(record.Ended.Finished) << record.Ended.ExceptionMsg;
    // Duration is in microseconds, so this accepts about 900000 to 1100000 for the 1 s clip.
    EXPECT_NEAR(ReadOutput(output).Duration / 1e6, 1.0, 0.1);
  }
  {
    const std::string stopped = scratch.Name("stopped.avi");
    TTaskRecord record;
    TWorkerTask task(WorkerClipJob(ShortClip(30.0), stopped), record.Events());
    task.Start();
    ASSERT_TRUE(record.WaitFor([&] { return record.Progress > 0; }));
    task.Stop();
    task.Wait();
    // A stop is a third outcome, neither finished nor failed, so both flags stay false.
    EXPECT_FALSE(record.Ended.Finished);
    EXPECT_FALSE(record.Ended.Exception) << record.Ended.ExceptionMsg;
    EXPECT_TRUE(ReadOutput(stopped).Opened) << "a stopped output is kept, finalised";
  }
  {
    TTaskRecord record;
    TWorkerTask task(WorkerClipJob(ShortClip(1.0), scratch.Name("nowhere.avi")), record.Events(),
                     "/nonexistent/worker");
    // A worker that cannot be started is reported through OnTerminate like any other failure, so
    // Wait still returns and the record holds the text.
    task.Start();
    task.Wait();
    EXPECT_TRUE(record.Ended.Exception);
    EXPECT_NE(record.Ended.ExceptionMsg.find("Cannot start the conversion worker /nonexistent/worker"),
              std::string::npos)
        << record.Ended.ExceptionMsg;
  }
}

// A worker started ahead runs the task; one that has gone meanwhile gives way to a worker started then.
TEST(WorkerTask, RunsInTheWorkerStartedAheadOrANewOneWhenThatHasGone) {
  TScratchFolder scratch;
  for (const bool gone : {false, true}) {
    SCOPED_TRACE(gone ? "gone" : "waiting");
    auto ahead = std::make_unique<TWorkerProcess>();
    // Taken now because ahead is null once it has been moved into the task.
    const pid_t aheadPid = ahead->Pid();
    if (gone) {
      ahead->Kill(SIGKILL);
      // Not reaped yet: only its end of the channel tells.
      pollfd closed{ahead->Channel().Descriptor(), POLLIN, 0};
      // poll returns 1 when the dead worker's end closes and 0 if 10 s pass first. Without this
      // wait the task could be handed a worker that is still dying.
      ASSERT_EQ(::poll(&closed, 1, 10000), 1);
    }
    const std::string output = scratch.Name(gone ? "fresh.avi" : "ahead.avi");
    TTaskRecord record;
    pid_t ranIn = -1;
    TWorkerTaskEvents events = record.Events();
    TWorkerTask* following = nullptr;
    // Replaces the record's own handler, so Started stays 0 in this test. The pid is reached
    // through a pointer because the task does not exist yet when its events are built; the pointer
    // must be set before Start, or the callback would follow null.
    events.OnStarted = [&] { ranIn = following->WorkerPid(); };
    TWorkerTask task(WorkerClipJob(ShortClip(1.0), output), std::move(events), WorkerProgramPath(),
                     TWorkerTask::kSilenceLimit, std::move(ahead));
    following = &task;
    task.Start();
    task.Wait();
    EXPECT_TRUE(record.Ended.Finished) << record.Ended.ExceptionMsg;
    EXPECT_NEAR(ReadOutput(output).Duration / 1e6, 1.0, 0.1);
    EXPECT_EQ(ranIn == aheadPid, !gone) << "ran in " << ranIn << ", started ahead " << aheadPid;
  }
}

}  // namespace
}  // namespace zephrion::test
