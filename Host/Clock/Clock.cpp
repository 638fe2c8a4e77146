/*
 * Reads the monotonic clock in nanoseconds and sleeps on it, with two replaceable function
 * pointers that stand in for the clock and for the wait. SleepFor adds its length to the same
 * reading that Counter returns and ends in SleepUntil, so a replaced clock also shifts the
 * deadlines it computes.
 */
#include "Host/Clock/Clock.h"

#include <atomic>
#include <cerrno>
#include <ctime>

namespace host::clock {

namespace {

constexpr int64_t kNanosPerSecond = 1000000000;

std::atomic<SleepHandler> s_SleepHandler{nullptr};
std::atomic<CounterSource> s_CounterSource{nullptr};

int64_t ReadMonotonic() {
  if (CounterSource source = s_CounterSource.load(std::memory_order_acquire)) return source();
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * kNanosPerSecond + ts.tv_nsec;
}

}  // namespace

int64_t CounterFrequency() { return kNanosPerSecond; }

CounterSource SetCounterSource(CounterSource source) { return s_CounterSource.exchange(source); }

int64_t Counter() { return ReadMonotonic(); }

uint64_t TickCountMs() { return static_cast<uint64_t>(ReadMonotonic() / 1000000); }

void SleepUntil(int64_t deadline) {
  // A deadline of 0 or less does not reach the sleep handler either.
  if (deadline <= 0) return;
  if (SleepHandler handler = s_SleepHandler.load(std::memory_order_acquire)) {
    handler(deadline);
    return;
  }
  timespec ts;
  // 2500000000 splits into 2 s and 500000000 ns; clock_nanosleep rejects a tv_nsec of a full
  // second or more.
  ts.tv_sec = static_cast<time_t>(deadline / kNanosPerSecond);
  ts.tv_nsec = static_cast<long>(deadline % kNanosPerSecond);
  // Signals interrupt the wait; the deadline stays where it was.
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {}
}

void SleepFor(int64_t nanoseconds) {
  if (nanoseconds <= 0) return;
  SleepUntil(ReadMonotonic() + nanoseconds);
}

SleepHandler SetSleepHandler(SleepHandler handler) {
  return s_SleepHandler.exchange(handler, std::memory_order_acq_rel);
}

}  // namespace host::clock
