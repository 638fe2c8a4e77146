// The thread's waitable timer: relative due times become absolute deadlines,
// and a timer stays signalled once its deadline has passed.
#include "Host/Clock/WaitableTimer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include "Host/Clock/Clock.h"

namespace {

using Clock = std::chrono::steady_clock;

int64_t MicrosSince(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start).count();
}

// A counter that moves only when a sleep is asked for, and the sleeps asked
// for: what a wait does, without measuring how fast the machine is.
struct FakeTime {
  static int64_t& Now() {
    static int64_t now = 0;
    return now;
  }
  static std::vector<int64_t>& Sleeps() {
    static std::vector<int64_t> sleeps;
    return sleeps;
  }
  static int64_t Read() { return Now(); }
  static void Sleep(int64_t deadline) {
    Sleeps().push_back(deadline);
    if (deadline > Now()) Now() = deadline;
  }
  FakeTime() {
    Now() = 5000000000;
    Sleeps().clear();
    previousCounter_ = host::clock::SetCounterSource(&Read);
    previousSleep_ = host::clock::SetSleepHandler(&Sleep);
  }
  ~FakeTime() {
    host::clock::SetCounterSource(previousCounter_);
    host::clock::SetSleepHandler(previousSleep_);
  }
  host::clock::CounterSource previousCounter_;
  host::clock::SleepHandler previousSleep_;
};

TEST(WaitableTimerTest, RelativeDueTimeWaitsAtLeastThatLong) {
  for (const int64_t due100ns : {int64_t{-2500}, int64_t{-200000}, int64_t{-500000}}) {
    {
      FakeTime time;
      const int64_t start = FakeTime::Now();
      host::WaitableTimer timer;
      timer.Set(due100ns);
      timer.Wait();
      ASSERT_EQ(FakeTime::Sleeps().size(), 1u) << due100ns;
      EXPECT_EQ(FakeTime::Sleeps()[0], start - due100ns * 100) << "the deadline is the due time from the set";
    }
    // The real sleep lasts at least that long.
    host::WaitableTimer timer;
    const auto start = Clock::now();
    timer.Set(due100ns);
    timer.Wait();
    EXPECT_GE(MicrosSince(start), -due100ns / 10) << due100ns;
  }
}

TEST(WaitableTimerTest, APassedDeadlineStaysSignalledAndAnUnsetTimerNeverBlocks) {
  FakeTime time;
  host::WaitableTimer never;
  EXPECT_FALSE(never.IsSet());
  never.Wait();
  EXPECT_TRUE(FakeTime::Sleeps().empty()) << "an unset timer asks for no wait";

  host::WaitableTimer timer;
  timer.Set(-100000);  // 10 ms
  timer.Wait();
  ASSERT_EQ(FakeTime::Sleeps().size(), 1u);
  const int64_t deadline = FakeTime::Sleeps()[0];
  timer.Wait();
  timer.Wait();
  // Manual reset: later waits ask for the same deadline, which has passed,
  // so they return at once.
  ASSERT_EQ(FakeTime::Sleeps().size(), 3u);
  EXPECT_EQ(FakeTime::Sleeps()[1], deadline);
  EXPECT_EQ(FakeTime::Sleeps()[2], deadline);
  EXPECT_LE(deadline, FakeTime::Now());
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
