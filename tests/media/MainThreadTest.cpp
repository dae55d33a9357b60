// Calls handed from worker threads to the main thread.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "media/Event.h"
#include "media/MainThread.h"

namespace zephrion::test {
namespace {

using namespace std::chrono_literals;

// Keeps running queued calls until every worker is done, as the program's waits do.
void SynchronizeUntil(const std::atomic<int>& finished, int workers) {
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  while (finished.load() < workers && std::chrono::steady_clock::now() < deadline) WaitAndSynchronize(5ms);
  ASSERT_EQ(finished.load(), workers) << "workers still waiting for the main thread";
}

TEST(MainThreadTest, WorkerCallsRunOnTheMainThreadAndEachCallerWaitsForItsOwn) {
  constexpr int kWorkers = 4;
  constexpr int kCallsEach = 25;
  const std::thread::id mainThread = std::this_thread::get_id();
  ASSERT_TRUE(IsMainThread());
  // Written only on the main thread; each worker reads its own entries after its call returned.
  std::vector<std::vector<int>> results(kWorkers, std::vector<int>(kCallsEach, 0));
  int callsRun = 0;
  std::atomic<int> offMainThread{0};
  std::atomic<int> notYetDone{0};
  std::atomic<int> finished{0};

  std::vector<std::thread> workers;
  for (int w = 0; w < kWorkers; ++w)
    workers.emplace_back([&, w] {
      EXPECT_FALSE(IsMainThread());
      for (int i = 0; i < kCallsEach; ++i) {
        RunInMainThread([&, w, i] {
          if (std::this_thread::get_id() != mainThread) ++offMainThread;
          results[w][i] = ++callsRun;
        });
        if (results[w][i] == 0) ++notYetDone;
      }
      ++finished;
    });
  SynchronizeUntil(finished, kWorkers);
  for (std::thread& worker : workers) worker.join();

  EXPECT_EQ(callsRun, kWorkers * kCallsEach);
  EXPECT_EQ(offMainThread.load(), 0);
  EXPECT_EQ(notYetDone.load(), 0) << "a caller went on before its call had run";
  EXPECT_FALSE(CheckSynchronize()) << "nothing left in the queue";
}

TEST(MainThreadTest, ExceptionsReachTheCaller) {
  std::atomic<int> finished{0};
  std::string workerError;
  std::thread worker([&] {
    try {
      RunInMainThread([] { throw std::runtime_error("refused on the main thread"); });
    } catch (const std::runtime_error& error) {
      workerError = error.what();
    }
    ++finished;
  });
  SynchronizeUntil(finished, 1);
  worker.join();
  EXPECT_EQ(workerError, "refused on the main thread");

  EXPECT_THROW(RunInMainThread([] { throw std::logic_error("direct"); }), std::logic_error);
}

TEST(MainThreadTest, OnTheMainThreadTheCallRunsAtOnce) {
  bool ran = false;
  RunInMainThread([&] { ran = true; });
  EXPECT_TRUE(ran);
  EXPECT_FALSE(CheckSynchronize()) << "a direct call is not queued";
}

TEST(MainThreadTest, QueuingWakesTheMainThread) {
  std::atomic<int> wakeups{0};
  SetMainThreadWakeup([&] { ++wakeups; });
  std::atomic<int> finished{0};
  std::thread worker([&] {
    RunInMainThread([] {});
    ++finished;
  });
  SynchronizeUntil(finished, 1);
  worker.join();
  SetMainThreadWakeup(nullptr);
  EXPECT_EQ(wakeups.load(), 1);
}

// A wait on the main thread runs each handed-over call as soon as it is queued (not at the next of a
// series of steps), also the calls of a wait nested in one of them, and the event ends it at once.
TEST(MainThreadTest, WaitServingCallsRunsEachCallAsItComesAndEndsWithTheEvent) {
  constexpr int kCalls = 21;
  using TClock = std::chrono::steady_clock;
  std::vector<double> latenciesMs;  // main thread only
  TEvent nestedDone;
  TEvent allDone;
  std::thread worker([&] {
    for (int i = 0; i < kCalls; ++i) {
      const TClock::time_point queued = TClock::now();
      RunInMainThread([&, queued] {
        latenciesMs.push_back(std::chrono::duration<double, std::milli>(TClock::now() - queued).count());
      });
      std::this_thread::sleep_for(1ms);
    }
    // A call that waits itself: the calls handed over meanwhile run in the inner wait.
    std::thread helper([&] {
      RunInMainThread([&] { latenciesMs.push_back(0); });
      nestedDone.Set();
    });
    RunInMainThread([&] { EXPECT_TRUE(WaitServingCalls(nestedDone, TClock::now() + 10s)); });
    helper.join();
    allDone.Set();
  });
  const TClock::time_point start = TClock::now();
  EXPECT_TRUE(WaitServingCalls(allDone, start + 20s));
  worker.join();
  ASSERT_EQ(latenciesMs.size(), static_cast<size_t>(kCalls + 1));
  latenciesMs.pop_back();
  std::nth_element(latenciesMs.begin(), latenciesMs.begin() + kCalls / 2, latenciesMs.end());
  EXPECT_LT(latenciesMs[kCalls / 2], 3.0) << "median time from queuing a call to running it, ms";

  // Without the event the wait ends at its deadline, false; off the main thread it is a plain wait.
  TEvent never;
  const TClock::time_point before = TClock::now();
  EXPECT_FALSE(WaitServingCalls(never, before + 50ms));
  EXPECT_GE(TClock::now() - before, 50ms);
  TEvent set(true);
  std::thread other([&] { EXPECT_TRUE(WaitServingCalls(set)); });
  other.join();
}

}  // namespace
}  // namespace zephrion::test
