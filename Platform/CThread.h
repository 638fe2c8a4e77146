#pragma once
// The engine's record of one thread: it starts the thread on a function,
// carries a stop request the thread polls, and owns a wake block on which the
// thread sleeps until another thread wakes it or a time-out passes.
//
// A thread that must decide atomically whether to sleep takes LockWake
// first and re-checks its work under it; a thread that hands it work takes
// the same lock around its change. Wait gives the lock up completely while
// it sleeps and returns with it released. Wakes sent while the thread is not
// waiting are not remembered.
#include <atomic>
#include <cstdint>

#include "Host/Sync/Sync.h"
#include "Host/Thread/Thread.h"

class Mutex;

// The wake block: a critical section without spin count, a condition
// variable, and how many times the section is entered through the wake
// functions. From the engine allocator, zero-filled.
struct CThreadWakeBlock {
  host::CriticalSection section{0};
  host::ConditionVariable condition;
  std::atomic<int32_t> lockDepth{0};
};

class CThread {
 public:
  using ThreadFunction = uint32_t (*)(void* argument);
  // How long Wait sleeps when nobody wakes the thread.
  static constexpr uint32_t kWaitTimeoutMs = 10000;
  // The system's time-out error, which a timed-out sleep reports.
  static constexpr uint32_t kErrorTimeout = 1460;

  CThread();
  ~CThread();
  CThread(const CThread&) = delete;
  CThread& operator=(const CThread&) = delete;

  // Starts function on a new thread. The function receives this record while
  // m_PassSelf is set (the default), else the argument. False when the
  // thread could not be created: m_LastError holds the system's error and
  // m_Running is clear.
  bool Start(ThreadFunction function, void* argument);
  static uint32_t ThreadEntry(void* record);

  // Called by the thread itself: 0 when woken, 1 when the time-out passed,
  // -1 on any other failure (no wake block). Returns with the wake lock
  // fully released, however often the caller held it.
  int32_t Wait(uint32_t timeoutMs = kWaitTimeoutMs);
  void Wake();
  void LockWake();
  void UnlockWake();

  // Sets the stop flag, then wakes the thread. Does not wait for it. A
  // thread that checks the flag under LockWake before it waits never
  // sleeps through a stop request.
  void RequestStop();
  bool IsStopRequested();

  // Waits without a time-out for the thread's end (nothing when it never
  // started). The owner does this before Destroy.
  void WaitForEnd();

  // Closes the handle, frees the wake block and the mutex, and frees the
  // record (which must come from new).
  void Destroy();
  // Closes the handle and frees the wake block; the record lives on.
  void DestroyHandles();

  host::ThreadHandle* m_hThread = nullptr;
  uint32_t m_LastError = 0;
  std::atomic<uint8_t> m_StopRequested{0};  // read and written under m_pMutex
  std::atomic<uint8_t> m_Running{0};
  uint8_t m_PassSelf = 1;
  void* m_Argument = nullptr;
  ThreadFunction m_Function = nullptr;
  Mutex* m_pMutex = nullptr;
  std::atomic<uint8_t> m_Waiting{0};  // changed only inside the wake section
  CThreadWakeBlock* m_pWakeBlock = nullptr;
};
