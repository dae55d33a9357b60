// The run lifecycle: refused starts, background runs, stop with a finalised output, pause, termination of
// a job that never ran, and several jobs at once.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "engine/ConvertThread.h"
#include "media/MainThread.h"
#include "tests/engine/MediaProbe.h"
#include "tests/engine/RunTestSupport.h"
#include "tests/support/TestMedia.h"
#include "tests/support/WaitUntil.h"

namespace zephrion::test {
namespace {

using namespace std::chrono_literals;

// Progress and termination as a job reports them, from whichever thread.
struct TJobEvents {
  std::atomic<int> Reports{0};
  std::atomic<int> Terminations{0};
  // In microseconds: the tests take 1000000 as one second of output.
  std::atomic<int64_t> LastTime{0};
  std::atomic<int> LastInputFile{0};

  // The handlers capture this object's address, so it must stay alive and in place for as long as
  // the job can still call them.
  void Attach(TCustomFFmpeg& job) {
    job.SetProgressHandler(
        [this](TCustomFFmpeg*, int currentInputFile, int, int, float, float, int64_t, int64_t time, int64_t) {
          LastInputFile = currentInputFile;
          LastTime = time;
          // Counted last, so a test that sees the new count also sees the input file and time
          // stored by that report.
          ++Reports;
        });
    job.SetTerminateHandler([this](TCustomFFmpeg*) { ++Terminations; });
  }
};

// A long synthetic input: the run lasts as long as the test lets it.
const char kLongGraph[] = "testsrc2=size=640x360:rate=25:duration=120";

TEST(RunLifecycle, StartWithoutFilesIsRefusedAndTerminates) {
  TScratchFolder folder;
  struct TCase {
    bool WithOutput;
    const char* Message;
  };
  // The first case has neither an input nor an output and expects the message about the output,
  // which pins the order of the two checks.
  for (const TCase test : {TCase{false, "At least one output file must be specified"},
                           TCase{true, "At least one input file must be specified"}}) {
    SCOPED_TRACE(test.Message);
    const std::string output = folder.Name("empty.avi");
    TPreparedJob job;
    TJobEvents events;
    events.Attach(job);
    if (test.WithOutput) {
      ASSERT_GE(job.OpenOutputFile(output, false), 1) << job.GetLastError();
    }
    // A refused start returns no worker and delivers the termination before it returns, which is
    // why the count is read below without waiting.
    EXPECT_EQ(job.Start(true), nullptr);
    EXPECT_EQ(events.Terminations, 1);
    EXPECT_TRUE(job.Terminated());
    EXPECT_FALSE(job.Running());
    EXPECT_TRUE(job.ErrorFlag());
    EXPECT_EQ(job.ErrorMessage(), test.Message);
    // The output that never received a byte is gone.
    EXPECT_FALSE(std::filesystem::exists(output));
    // A terminated job does not start again.
    EXPECT_EQ(job.Start(true), nullptr);
    EXPECT_EQ(events.Terminations, 1);
  }
}

TEST(RunLifecycle, StopInTheMiddleFinalisesTheOutput) {
  TScratchFolder folder;
  const std::string output = folder.Name("stopped.avi");
  TPreparedJob job;
  TJobEvents events;
  events.Attach(job);
  // A report every 50 ms keeps LastTime close to the real position, so the wait below ends soon
  // after the first second is written.
  job.SetProgressIntervalUs(50000);
  ASSERT_TRUE(OpenLavfi(job, kLongGraph));
  Configure(job, {{"vcodec", "mpeg4"}, {"o", output}});
  TConvertThread* worker = job.Start(true);
  ASSERT_NE(worker, nullptr);
  // The job counts as running as soon as Start returns, although its worker does nothing until
  // Resume.
  EXPECT_TRUE(job.Running());
  worker->Resume();
  ASSERT_TRUE(WaitUntil([&] { return events.LastTime >= 1000000; }));
  // With true the call returns only after the run has ended, so the checks that follow need no
  // wait.
  job.Stop(true);
  EXPECT_EQ(events.Terminations, 1);
  EXPECT_FALSE(job.Running());
  // A stopped run is neither finished nor failed: both flags stay false.
  EXPECT_FALSE(job.FinishedOk());
  EXPECT_FALSE(job.ErrorFlag()) << job.ErrorMessage();
  EXPECT_EQ(events.LastInputFile, -1);  // the final report was made

  const TProbedFile probed = ProbeFile(output);
  ASSERT_TRUE(probed.Opened);
  const TProbedStream* video = probed.Find(AVMEDIA_TYPE_VIDEO);
  ASSERT_NE(video, nullptr);
  EXPECT_EQ(video->DecodeErrors, 0);
  EXPECT_GE(video->End, 1.0);
  EXPECT_LT(video->End, 120.0);
  // The time in the final report must match the length of the file. The tolerance of 0.1 s is two
  // and a half pictures at 25 per second.
  EXPECT_NEAR(video->End, static_cast<double>(events.LastTime) / 1000000, 0.1);
}

TEST(RunLifecycle, PausedJobMakesNoProgressUntilResumed) {
  TScratchFolder folder;
  const std::string output = folder.Name("paused.avi");
  TPreparedJob job;
  TJobEvents events;
  events.Attach(job);
  job.SetProgressIntervalUs(20000);
  ASSERT_TRUE(OpenLavfi(job, "testsrc2=size=320x240:rate=25:duration=8"));
  Configure(job, {{"vcodec", "mpeg4"}, {"o", output}});
  job.Start(true)->Resume();
  ASSERT_TRUE(WaitUntil([&] { return events.Reports > 0; }));
  job.Pause();
  // Pause only asks for the halt, and the worker may still be busy with a step. The count and file
  // size are sampled once it waits at the gate, otherwise a late report or write would look like
  // progress during the pause.
  ASSERT_TRUE(WaitUntil([&] { return job.WaitsAtPauseGate(); }));
  const int reports = events.Reports;
  const auto size = std::filesystem::file_size(output);
  ServeMainThreadFor(500ms);  // a stretch in which a running worker would have reported and written
  EXPECT_EQ(events.Reports, reports);
  EXPECT_EQ(std::filesystem::file_size(output), size);
  EXPECT_TRUE(job.Running());
  job.Resume();
  ASSERT_TRUE(WaitUntil([&] { return events.Terminations == 1; }));
  EXPECT_TRUE(job.FinishedOk()) << job.ErrorMessage();
  // The count must grow past the paused value, which shows that reporting continued after Resume
  // as well as that the run ended.
  EXPECT_GT(events.Reports, reports);
}

TEST(RunLifecycle, StopOrNotifyDeliversTerminationOfAJobThatNeverRan) {
  TPreparedJob job;
  std::atomic<int> terminations{0};
  std::thread::id deliveredOn;
  job.SetTerminateHandler([&](TCustomFFmpeg*) {
    // The plain thread id is written before the atomic count goes up, so the test, which reads the
    // count first, sees the id without a race.
    deliveredOn = std::this_thread::get_id();
    ++terminations;
  });
  job.StopOrNotify(true);
  EXPECT_EQ(terminations, 1);
  // Even without a worker that ever ran, the handler is called from a thread other than the
  // caller's, and the call waits for it.
  EXPECT_NE(deliveredOn, std::this_thread::get_id());
  EXPECT_TRUE(job.Terminated());
  job.StopOrNotify(true);  // already terminated: nothing more
  EXPECT_EQ(terminations, 1);
}

TEST(RunLifecycle, TenJobsAtOnce) {
  constexpr int kJobs = 10;
  TScratchFolder folder;
  const std::string source = TestMediaPath(TTestClip::Mp4H264Aac);
  // Held by pointer, so that growth of the vector never moves a job that has already been
  // configured.
  std::vector<std::unique_ptr<TPreparedJob>> jobs;
  std::atomic<int> terminations{0};
  for (int i = 0; i < kJobs; ++i) {
    auto& job = jobs.emplace_back(std::make_unique<TPreparedJob>());
    job->SetTerminateHandler([&](TCustomFFmpeg*) { ++terminations; });
    Configure(*job, {{"i", source},
                     {"vcodec", i % 2 == 0 ? "mpeg4" : "libx264"},
                     {"acodec", i % 2 == 0 ? "libmp3lame" : "aac"},
                     {"o", folder.Name("job" + std::to_string(i) + (i % 2 == 0 ? ".avi" : ".mp4"))}});
  }
  std::vector<TConvertThread*> workers;
  // All workers are created before the first one is resumed, so the jobs are released together and
  // overlap rather than run one after another.
  for (auto& job : jobs) workers.push_back(job->Start(true));
  for (TConvertThread* worker : workers) worker->Resume();
  // The handlers of all ten jobs share one counter, so no result is read until the last job has
  // terminated.
  ASSERT_TRUE(WaitUntil([&] { return terminations == kJobs; }));
  for (int i = 0; i < kJobs; ++i) {
    SCOPED_TRACE(i);
    EXPECT_TRUE(jobs[i]->FinishedOk()) << jobs[i]->ErrorMessage();
    const TProbedFile probed = ProbeFile(folder.Name("job" + std::to_string(i) + (i % 2 == 0 ? ".avi" : ".mp4")));
    const TProbedStream* video = probed.Find(AVMEDIA_TYPE_VIDEO);
    ASSERT_NE(video, nullptr);
    // The source lasts 2 s at 25 pictures per second, so a job that lost or repeated pictures
    // under load would miss 50.
    EXPECT_EQ(video->Frames, 50);
    EXPECT_EQ(video->DecodeErrors, 0);
  }
}

}  // namespace
}  // namespace zephrion::test
