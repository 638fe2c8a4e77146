#pragma once
// Threads of the runner: which thread is the main thread, starting threads on
// a function, waiting for their end, and the processor count.
#include <atomic>
#include <cstdint>

namespace host {

namespace thread_detail {
// Each thread's number (0 until it asks for one) and the main thread's
// (kNoMainThread before the mark: numbers count up from 1 and never reach it).
constexpr uint64_t kNoMainThread = ~uint64_t{0};
extern std::atomic<uint64_t> g_mainThreadNumber;
extern constinit thread_local uint64_t t_threadNumber;
}  // namespace thread_detail

// True on the thread marked as the main thread. The thread that runs static
// initialisation is marked at start-up; MarkMainThread moves the mark. Inline:
// the interpreter asks on every call.
inline bool IsMainThread() {
  // A thread without a number (0) was never marked, and the main number is
  // never 0.
  return thread_detail::t_threadNumber == thread_detail::g_mainThreadNumber.load(std::memory_order_relaxed);
}

// Makes the calling thread the main thread (and no other).
void MarkMainThread();

// A started thread. The handle may be closed while the thread still runs (it
// then ends on its own); waiting works any number of times, from any thread.
class ThreadHandle;
using ThreadFunction = uint32_t (*)(void* argument);

// Starts function(argument) on a new thread with the default stack size and
// normal priority. Null on failure, with the system's error code in *error.
ThreadHandle* StartThread(ThreadFunction function, void* argument, uint32_t* error);
// Waits without a time-out until the thread's function has returned.
void WaitForThread(ThreadHandle* handle);
// The function's result; only meaningful once WaitForThread returned.
uint32_t ThreadExitCode(ThreadHandle* handle);
// Gives the handle up. Null is ignored.
void CloseThread(ThreadHandle* handle);

// Logical processors available to the process (at least 1).
int32_t ProcessorCount();

// The pause between the checks of one spin-wait: yields at first, then short
// sleeps. A yield need not hand the processor to the thread being waited
// for (a scheduler that serialises threads may give it straight back), so a
// long wait must sleep for that thread to get in.
class SpinWait {
 public:
  void Pause();

 private:
  uint32_t rounds_ = 0;
};

// Makes the next StartThread fail with `error` without creating a thread,
// so the start-failure paths can be run. 0 cancels.
void FailNextThreadStart(uint32_t error);

}  // namespace host
