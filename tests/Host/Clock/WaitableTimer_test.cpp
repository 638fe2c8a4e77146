// The thread's waitable timer: relative due times become absolute deadlines,
// and a timer stays signalled once its deadline has passed.
#include "Host/Clock/WaitableTimer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "Host/Clock/Clock.h"

namespace {

using Clock = std::chrono::steady_clock;

int64_t MicrosSince(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start).count();
}

TEST(WaitableTimerTest, RelativeDueTimeWaitsAtLeastThatLong) {
  struct Case {
    int64_t due100ns;
    int64_t minMicros;
  };
  for (const Case c : {Case{-2500, 250}, Case{-200000, 20000}, Case{-500000, 50000}}) {
    host::WaitableTimer timer;
    const auto start = Clock::now();
    timer.Set(c.due100ns);
    timer.Wait();
    const int64_t waited = MicrosSince(start);
    EXPECT_GE(waited, c.minMicros) << c.due100ns;
    EXPECT_LT(waited, c.minMicros + 500000) << c.due100ns;
  }
}

TEST(WaitableTimerTest, APassedDeadlineStaysSignalledAndAnUnsetTimerNeverBlocks) {
  host::WaitableTimer never;
  EXPECT_FALSE(never.IsSet());
  auto start = Clock::now();
  never.Wait();
  EXPECT_LT(MicrosSince(start), 100000);

  host::WaitableTimer timer;
  timer.Set(-100000);  // 10 ms
  timer.Wait();
  start = Clock::now();
  timer.Wait();
  timer.Wait();
  EXPECT_LT(MicrosSince(start), 5000) << "manual reset: no second wait";
}

TEST(WaitableTimerTest, AbsoluteDueTimeIsACounterReading) {
  host::WaitableTimer timer;
  const int64_t deadline = host::clock::Counter() + 30000000;  // 30 ms in ns
  timer.Set(deadline / 100);
  EXPECT_NEAR(static_cast<double>(timer.Deadline()), static_cast<double>(deadline), 100.0);
  const auto start = Clock::now();
  timer.Wait();
  EXPECT_GE(MicrosSince(start), 25000);
}

TEST(WaitableTimerTest, EachThreadHasItsOwnTimer) {
  host::WaitableTimer* mine = &host::ThreadTimer();
  EXPECT_EQ(mine, &host::ThreadTimer());
  host::WaitableTimer* other = nullptr;
  std::thread([&] { other = &host::ThreadTimer(); }).join();
  EXPECT_NE(mine, other);
}

}  // namespace
