#pragma once
// The library's side of the host tables: the owners of one mutex or thread,
// the log call, sample memory, the device-change signal and the pacing clock.
#include <atomic>
#include <cstdint>

#include "QVAL/src/Audio_Main.h"

// Formats into a zero-filled 1,024-byte buffer; dropped while no log
// function is installed.
void QVAL_Log(int32_t level, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Writes the last-error text and returns the code.
int32_t QVAL_SetError(int32_t code, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Sample memory through the allocator table.
void* Audio_AllocSamples(uint64_t bytes);
void Audio_FreeSamples(void* block);

const QVAL_ThreadFunctions& Audio_ThreadTable();

// One mutex made through the mutex table.
class HostMutex {
 public:
  HostMutex();
  ~HostMutex();
  HostMutex(const HostMutex&) = delete;
  HostMutex& operator=(const HostMutex&) = delete;
  void lock();
  void unlock();

 private:
  QVAL_MutexHandle handle_;
};

// One thread made through the thread table, or nothing. The handle is read
// by the thread itself for its stop query while the owner swaps it in.
class HostThread {
 public:
  HostThread() = default;
  ~HostThread() { Join(); }
  HostThread(HostThread&& other) noexcept : handle_(other.handle_.exchange(nullptr)) {}
  HostThread& operator=(HostThread&& other) noexcept;
  HostThread(const HostThread&) = delete;
  HostThread& operator=(const HostThread&) = delete;

  void Start(QVAL_ThreadFn fn, void* arg);
  void Join();
  bool StopRequested() const;
  bool Running() const { return handle_.load(std::memory_order_acquire) != nullptr; }
  void Swap(HostThread& other) noexcept;

 private:
  std::atomic<QVAL_ThreadHandle> handle_{nullptr};
};

// Takes a pending reset request (at most one per request burst).
bool QVAL_TakeDeviceResetRequest();
// False once any device change was reported.
bool QVAL_DevicePresentFlag();

// The mixing thread's pacing clock: base is the end of the latest block.
void QVAL_SetPacingBase(const int64_t* timeNs, int32_t frames, int32_t rate);
// Sleeps in 1 ms steps until at least minFrames are due; answers the frames
// due beyond them.
int32_t QVAL_WaitFramesDue(int32_t minFrames, int32_t rate);

// The monotonic clock in nanoseconds.
int64_t Audio_SteadyNanoseconds();
