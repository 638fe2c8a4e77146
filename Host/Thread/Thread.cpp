#include "Host/Thread/Thread.h"

#include <pthread.h>
#include <sched.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <new>

namespace host {

namespace thread_detail {
// No thread has this number: until the mark is made, no thread is the main one.
std::atomic<uint64_t> g_mainThreadNumber{kNoMainThread};
// Constant-initialised, so reading it needs no per-thread set-up call.
constinit thread_local uint64_t t_threadNumber = 0;
}  // namespace thread_detail

namespace {

using thread_detail::g_mainThreadNumber;
using thread_detail::t_threadNumber;

std::atomic<uint64_t> g_nextThreadNumber{1};

std::atomic<uint32_t> g_failNextStart{0};

uint64_t ThreadNumber() {
  uint64_t number = t_threadNumber;
  if (number == 0) {
    number = g_nextThreadNumber.fetch_add(1, std::memory_order_relaxed);
    t_threadNumber = number;
  }
  return number;
}

// The process's first thread runs static initialisation.
struct MarkAtStartup {
  MarkAtStartup() { MarkMainThread(); }
} g_markAtStartup;

}  // namespace

// Shared by the handle's owner and the running thread: whichever lets go
// last frees it, so closing a handle early never pulls it from under the
// thread.
class ThreadHandle {
 public:
  ThreadHandle(ThreadFunction function, void* argument) : function_(function), argument_(argument) {}

  static void* Entry(void* self) {
    auto* handle = static_cast<ThreadHandle*>(self);
    handle->exitCode_.store(handle->function_(handle->argument_), std::memory_order_release);
    handle->Drop();
    return nullptr;
  }

  bool Start(uint32_t* error) {
    const int result = pthread_create(&thread_, nullptr, &Entry, this);
    if (result != 0) {
      if (error != nullptr) *error = static_cast<uint32_t>(result);
      return false;
    }
    return true;
  }

  void Wait() {
    std::lock_guard<std::mutex> guard(joinLock_);
    if (joined_) return;
    pthread_join(thread_, nullptr);
    joined_ = true;
  }

  void Close() {
    {
      std::lock_guard<std::mutex> guard(joinLock_);
      if (!joined_) {
        pthread_detach(thread_);
        joined_ = true;
      }
    }
    Drop();
  }

  uint32_t ExitCode() const { return exitCode_.load(std::memory_order_acquire); }

  void Drop() {
    if (refs_.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
  }

 private:
  ThreadFunction function_;
  void* argument_;
  pthread_t thread_{};
  std::mutex joinLock_;
  bool joined_ = false;
  std::atomic<uint32_t> exitCode_{0};
  std::atomic<int> refs_{2};  // the owner's handle and the thread
};

void MarkMainThread() { g_mainThreadNumber.store(ThreadNumber(), std::memory_order_relaxed); }

ThreadHandle* StartThread(ThreadFunction function, void* argument, uint32_t* error) {
  if (error != nullptr) *error = 0;
  const uint32_t injected = g_failNextStart.exchange(0, std::memory_order_acq_rel);
  if (injected != 0) {
    if (error != nullptr) *error = injected;
    return nullptr;
  }
  auto* handle = new (std::nothrow) ThreadHandle(function, argument);
  if (handle == nullptr) {
    if (error != nullptr) *error = 12;  // ENOMEM
    return nullptr;
  }
  if (!handle->Start(error)) {
    delete handle;
    return nullptr;
  }
  return handle;
}

void WaitForThread(ThreadHandle* handle) {
  if (handle != nullptr) handle->Wait();
}

uint32_t ThreadExitCode(ThreadHandle* handle) { return handle != nullptr ? handle->ExitCode() : 0; }

void CloseThread(ThreadHandle* handle) {
  if (handle != nullptr) handle->Close();
}

int32_t ProcessorCount() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    const int count = CPU_COUNT(&set);
    if (count > 0) return count;
  }
  const long online = sysconf(_SC_NPROCESSORS_ONLN);
  return online > 0 ? static_cast<int32_t>(online) : 1;
}

void SpinWait::Pause() {
  constexpr uint32_t kYields = 64;
  if (rounds_ < kYields) {
    ++rounds_;
    sched_yield();
    return;
  }
  // Not the clock's sleep: tests replace that one with a fake.
  timespec pause{0, 50000};
  nanosleep(&pause, nullptr);
}

void FailNextThreadStart(uint32_t error) { g_failNextStart.store(error, std::memory_order_release); }

}  // namespace host
