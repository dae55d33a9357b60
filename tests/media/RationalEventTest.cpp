// Rational helpers and the manual-reset event.
#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <cmath>
#include <thread>
#include <vector>

#include "media/Event.h"
#include "media/Rational.h"

namespace zephrion::test {
namespace {

TEST(RationalTest, CompareRational) {
  const struct {
    AVRational A, B;
    int Result;
  } cases[] = {
      {{1, 2}, {2, 4}, 0},
      {{1, 3}, {1, 2}, -1},
      {{2, 3}, {1, 2}, 1},
      {{-1, 2}, {1, 3}, -1},
      {{INT_MAX, 1}, {INT_MAX - 1, 1}, 1},  // no overflow in the cross products
  };
  // The failure text names only the left-hand fraction, which is enough to find the row, since no
  // two rows share it.
  for (const auto& item : cases) {
    EXPECT_EQ(CompareRational(item.A, item.B), item.Result) << item.A.num << "/" << item.A.den;
  }
}

TEST(RationalTest, DoubleToRationalWithinAMaximum) {
  const struct {
    double Value;
    int Maximum;
    // NaN is expected as 0/0. A value far too large for an int, such as 1e300, is expected as 1/0,
    // the form used for infinity, whose sign goes into num.
    AVRational Result;
  } cases[] = {
      {0.5, 255, {1, 2}},        {16.0 / 9, 255, {16, 9}},    {1.0 / 3, 255, {1, 3}},
      {0.0, 255, {0, 1}},        {-0.75, 255, {-3, 4}},       {30000.0 / 1001, 100000, {30000, 1001}},
      {4.0, 255, {4, 1}},        {std::nan(""), 255, {0, 0}}, {1e300, 255, {1, 0}},
      {-INFINITY, 255, {-1, 0}},
  };
  for (const auto& item : cases) {
    // The parts are compared one by one, so an unreduced 2/4 would fail where 1/2 is expected.
    const AVRational result = DoubleToRational(item.Value, item.Maximum);
    EXPECT_EQ(result.num, item.Result.num) << item.Value;
    EXPECT_EQ(result.den, item.Result.den) << item.Value;
  }
  // The nearest fraction under the maximum: no part exceeds it.
  const AVRational pi = DoubleToRational(M_PI, 255);
  EXPECT_LE(pi.num, 255);
  EXPECT_LE(pi.den, 255);
  // 22/7 misses pi by about 0.00126 and would fail here; 245/78 misses it by about 0.00057 with
  // both parts under 255.
  EXPECT_NEAR(RationalToDouble(pi), M_PI, 1e-3);
}

TEST(RationalTest, ClipIntAndRationalToDouble) {
  EXPECT_EQ(ClipInt(5, 0, 3), 3);
  EXPECT_EQ(ClipInt(-1, 0, 3), 0);
  EXPECT_EQ(ClipInt(2, 0, 3), 2);
  EXPECT_DOUBLE_EQ(RationalToDouble(AVRational{1, 4}), 0.25);
  EXPECT_DOUBLE_EQ(RationalToDouble(AVRational{-30000, 1001}), -30000.0 / 1001);
}

TEST(EventTest, StaysSetForEveryWaiterUntilReset) {
  TEvent event;
  EXPECT_FALSE(event.WaitFor(20));
  std::atomic<int> released{0};
  std::vector<std::thread> waiters;
  for (int index = 0; index < 3; ++index) {
    // A thread may reach Wait before or after the Set below. Both orders pass, because the event
    // stays set.
    waiters.emplace_back([&] {
      event.Wait();
      ++released;
    });
  }
  event.Set();
  for (std::thread& waiter : waiters) waiter.join();
  EXPECT_EQ(released.load(), 3);
  // A zero timeout only polls: the three finished waits have not used up the set state.
  EXPECT_TRUE(event.WaitFor(0));
  EXPECT_TRUE(event.IsSet());
  event.Reset();
  EXPECT_FALSE(event.WaitFor(10));
  EXPECT_TRUE(TEvent(true).WaitFor(0));
}

TEST(EventTest, WaitForWakesWhenSetFromAnotherThread) {
  TEvent event;
  std::thread setter([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));  // set late on purpose: the wait is under way
    event.Set();
  });
  // Ten seconds is only the upper limit. The wait should end soon after the 20 ms sleep, and a
  // lost wake-up would make it return false.
  EXPECT_TRUE(event.WaitFor(10000));
  setter.join();
}

}  // namespace
}  // namespace zephrion::test
