#pragma once
// A manual-reset timer that one thread sets and then waits on. The due time
// becomes an absolute deadline on the monotonic counter when it is set, so a
// wait that a signal interrupts still ends at the same moment.
#include <cstdint>

namespace host {

class WaitableTimer {
 public:
  constexpr WaitableTimer() = default;
  WaitableTimer(const WaitableTimer&) = delete;
  WaitableTimer& operator=(const WaitableTimer&) = delete;

  // Due time in 100-nanosecond units: negative is relative to now (as the
  // engine always passes it), 0 or positive is an absolute reading of the
  // monotonic counter converted to 100-ns units. Setting re-arms the timer.
  void Set(int64_t dueTime100ns);
  // Waits without a time-out until the due time. A timer that was never set
  // would never signal; waiting on it returns at once instead of hanging.
  void Wait();
  bool IsSet() const { return m_Armed; }
  // Counter reading (host::clock ticks) of the deadline; 0 when not set.
  int64_t Deadline() const { return m_Deadline; }

 private:
  int64_t m_Deadline = 0;
  bool m_Armed = false;
};

// The calling thread's own timer, made on its first use and kept for the
// thread's life (the thread-local timer every engine sleep waits on).
WaitableTimer& ThreadTimer();

}  // namespace host
