/*
 * Checks the host clock against itself: the counter never runs backwards, sleeps last at least as
 * long as asked, and a replaceable sleep handler receives absolute deadlines in nanoseconds.
 */
#include "Host/Clock/Clock.h"

#include <gtest/gtest.h>

namespace {

int64_t s_RequestedDeadline = 0;
void RecordDeadline(int64_t deadline) { s_RequestedDeadline = deadline; }

TEST(HostClock, CounterIsMonotonicNanoseconds) {
  EXPECT_EQ(host::clock::CounterFrequency(), 1000000000);
  const int64_t a = host::clock::Counter();
  const int64_t b = host::clock::Counter();
  EXPECT_LE(a, b);
  const uint64_t ms = host::clock::TickCountMs();
  // Both clocks must share one starting point; the 5 ms allow for the time between the two
  // readings.
  EXPECT_NEAR(static_cast<double>(ms), static_cast<double>(b / 1000000), 5.0);
}

TEST(HostClock, SleepsLastAtLeastTheirTime) {
  const int64_t start = host::clock::Counter();
  host::clock::SleepFor(20 * 1000000);
  EXPECT_GE(host::clock::Counter() - start, 20 * 1000000);

  const int64_t deadline = host::clock::Counter() + 5 * 1000000;
  host::clock::SleepUntil(deadline);
  EXPECT_GE(host::clock::Counter(), deadline);

  // A deadline in the past returns at once.
  const int64_t before = host::clock::Counter();
  host::clock::SleepUntil(before - 1000000000);
  EXPECT_LT(host::clock::Counter() - before, 100 * 1000000);
}

TEST(HostClock, SleepHandlerReceivesTheDeadline) {
  host::clock::SetSleepHandler(&RecordDeadline);
  s_RequestedDeadline = 0;
  const int64_t before = host::clock::Counter();
  host::clock::SleepFor(60LL * 1000000000);  // a minute, not waited
  const int64_t after = host::clock::Counter();
  // The deadline is the counter at the call plus the duration, so readings before and after
  // bracket it.
  EXPECT_GE(s_RequestedDeadline, before + 60LL * 1000000000);
  EXPECT_LE(s_RequestedDeadline, after + 60LL * 1000000000);
  s_RequestedDeadline = 0;
  host::clock::SleepFor(0);
  // A sleep of zero never reaches the handler.
  EXPECT_EQ(s_RequestedDeadline, 0);
  // Setting a handler returns the previous one; null ends the recording.
  EXPECT_EQ(host::clock::SetSleepHandler(nullptr), &RecordDeadline);
}

}  // namespace
