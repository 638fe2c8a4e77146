#pragma once
// The monotonic counter and the sleeps of the runner. Sleeps wait for an
// absolute deadline on the monotonic clock, so a wake-up by a signal never
// lengthens or shortens them.
#include <cstdint>

namespace host::clock {

// Ticks per second of Counter(); the counter counts nanoseconds.
int64_t CounterFrequency();
// The monotonic counter, in ticks.
int64_t Counter();
// Milliseconds on the monotonic clock (the tick count).
uint64_t TickCountMs();

// Waits until Counter() reads at least `deadline`.
void SleepUntil(int64_t deadline);
// Waits `nanoseconds` from now; nothing for 0 or less.
void SleepFor(int64_t nanoseconds);

// Takes the place of the wait in SleepUntil and SleepFor (tests that check
// how long the engine asks to sleep without waiting that long); it receives
// the deadline. Null restores the real sleep. Returns the previous handler.
using SleepHandler = void (*)(int64_t deadline);
SleepHandler SetSleepHandler(SleepHandler handler);

// Takes the place of the monotonic clock for Counter() and TickCountMs()
// (tests that must not depend on how fast the machine is). Null restores
// the real clock. Returns the previous source.
using CounterSource = int64_t (*)();
CounterSource SetCounterSource(CounterSource source);

}  // namespace host::clock
