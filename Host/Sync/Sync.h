#pragma once
// The two lock kinds the engine is written against: a recursive lock that
// spins for a while before it waits (the critical section) and a small
// exclusive lock (the slim lock). Both are constant-initialised so that locks
// living in static objects work during static initialisation.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <type_traits>

namespace host {

class CriticalSection {
 public:
  // The low 24 bits of spinCount are the spins before the thread waits; the
  // high bits are flags of the platform call and are ignored here.
  explicit CriticalSection(uint32_t spinCount = 0) noexcept : spins_(spinCount & 0xFFFFFFu) {}
  CriticalSection(const CriticalSection&) = delete;
  CriticalSection& operator=(const CriticalSection&) = delete;

  void Enter() {
    for (uint32_t i = 0; i < spins_; ++i) {
      if (mutex_.try_lock()) return;
      __builtin_ia32_pause();
    }
    mutex_.lock();
  }
  bool TryEnter() { return mutex_.try_lock(); }
  void Leave() { mutex_.unlock(); }
  uint32_t SpinCount() const { return spins_; }

 private:
  friend class ConditionVariable;
  std::recursive_mutex mutex_;
  uint32_t spins_;
};

// A condition variable that sleeps with a critical section. The sleep
// releases the section once and enters it once again before returning, so a
// caller that holds it several times must give up the extra levels first or
// the waker can never get in.
class ConditionVariable {
 public:
  ConditionVariable() = default;
  ConditionVariable(const ConditionVariable&) = delete;
  ConditionVariable& operator=(const ConditionVariable&) = delete;

  // False when the deadline passed; true on a wake (which may be spurious,
  // so callers re-check their own condition).
  bool SleepUntil(CriticalSection& section, std::chrono::steady_clock::time_point deadline) {
    return cv_.wait_until(section.mutex_, deadline) == std::cv_status::no_timeout;
  }
  void WakeOne() { cv_.notify_one(); }
  void WakeAll() { cv_.notify_all(); }

 private:
  std::condition_variable_any cv_;
};

class SlimLock {
 public:
  constexpr SlimLock() noexcept = default;
  SlimLock(const SlimLock&) = delete;
  SlimLock& operator=(const SlimLock&) = delete;

  void Lock() { mutex_.lock(); }
  bool TryLock() { return mutex_.try_lock(); }
  void Unlock() { mutex_.unlock(); }

 private:
  std::mutex mutex_;
};
// Static pools keep their locks until the very end of the process, after
// every static destructor: a slim lock must need no destruction.
static_assert(std::is_trivially_destructible_v<SlimLock>);

class SlimLockGuard {
 public:
  explicit SlimLockGuard(SlimLock& lock) : lock_(lock) { lock_.Lock(); }
  ~SlimLockGuard() { lock_.Unlock(); }
  SlimLockGuard(const SlimLockGuard&) = delete;
  SlimLockGuard& operator=(const SlimLockGuard&) = delete;

 private:
  SlimLock& lock_;
};

}  // namespace host
