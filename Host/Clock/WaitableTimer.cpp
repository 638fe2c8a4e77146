#include "Host/Clock/WaitableTimer.h"

#include "Host/Clock/Clock.h"

namespace host {

namespace {

// Counter ticks per 100-ns unit, from the counter's own frequency.
int64_t UnitsToTicks(int64_t units100ns) {
  const int64_t frequency = clock::CounterFrequency();
  if (frequency == 10000000) return units100ns;
  // 128-bit intermediate: a day's worth of units times a nanosecond
  // frequency already leaves 64 bits behind.
  return static_cast<int64_t>(static_cast<__int128>(units100ns) * frequency / 10000000);
}

}  // namespace

void WaitableTimer::Set(int64_t dueTime100ns) {
  if (dueTime100ns < 0) {
    m_Deadline = clock::Counter() + UnitsToTicks(-dueTime100ns);
  } else {
    m_Deadline = UnitsToTicks(dueTime100ns);
  }
  m_Armed = true;
}

void WaitableTimer::Wait() {
  if (!m_Armed) return;
  // Manual reset: once the deadline has passed the timer stays signalled,
  // and SleepUntil returns at once for a deadline in the past.
  clock::SleepUntil(m_Deadline);
}

WaitableTimer& ThreadTimer() {
  thread_local WaitableTimer timer;
  return timer;
}

}  // namespace host
