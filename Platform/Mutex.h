#pragma once
// The engine's recursive lock for code entered from several threads. The
// lock record comes from the C heap; the Mutex itself (one pointer) from the
// engine allocator through new.
#include <atomic>

#include "Host/Sync/Sync.h"

class Mutex {
 public:
  // Spins 1,024 times before the thread waits.
  static constexpr uint32_t kSpinCount = 0x80000400;

  Mutex();
  ~Mutex();
  Mutex(const Mutex&) = delete;
  Mutex& operator=(const Mutex&) = delete;

  // Creates the lock record when there is none; true on success.
  bool Init();
  bool Lock();
  void Unlock();
  // Whether the calling thread holds the lock (at any depth).
  bool HeldByThisThread() const;

 private:
  // The critical section and who holds it.
  struct Record;
  Record* m_pRecord = nullptr;
};

// A global lock created the first time it is taken. Constant-initialised and
// never destroyed, so it can be used during static initialisation and
// destruction. When the lock cannot be created (out of memory) the process
// stops: running the caller unlocked is never an option.
class LazyMutex {
 public:
  constexpr LazyMutex() = default;
  LazyMutex(const LazyMutex&) = delete;
  LazyMutex& operator=(const LazyMutex&) = delete;

  void Lock() {
    Mutex* mutex = m_Pointer.load(std::memory_order_acquire);
    if (__builtin_expect(mutex == nullptr, 0)) mutex = Create();
    mutex->Lock();
  }
  // Leaving a lock that was never taken does nothing.
  void Unlock() {
    if (Mutex* mutex = m_Pointer.load(std::memory_order_acquire)) mutex->Unlock();
  }
  Mutex* Get() const { return m_Pointer.load(std::memory_order_acquire); }
  bool HeldByThisThread() const {
    const Mutex* mutex = Get();
    return mutex != nullptr && mutex->HeldByThisThread();
  }

 private:
  Mutex* Create();
  std::atomic<Mutex*> m_Pointer{nullptr};
};

// Holds a Mutex or LazyMutex for a scope.
template <class Lockable>
class MutexScope {
 public:
  explicit MutexScope(Lockable& lock) : m_Lock(lock) { m_Lock.Lock(); }
  ~MutexScope() { m_Lock.Unlock(); }
  MutexScope(const MutexScope&) = delete;
  MutexScope& operator=(const MutexScope&) = delete;

 private:
  Lockable& m_Lock;
};
