#include "Host/Thread/Thread.h"

#include <unistd.h>

#include <atomic>
#include <cstdint>

namespace host {
namespace {

std::atomic<uint64_t> g_nextThreadNumber{1};
// 0 until MarkMainThread: then the process's first thread counts as the main
// thread, so the answer is right also during static initialisation.
std::atomic<uint64_t> g_mainThreadNumber{0};
// Constant-initialised, so reading it needs no per-thread set-up call.
thread_local uint64_t t_threadNumber = 0;

uint64_t ThreadNumber() {
  uint64_t number = t_threadNumber;
  if (number == 0) {
    number = g_nextThreadNumber.fetch_add(1, std::memory_order_relaxed);
    t_threadNumber = number;
  }
  return number;
}

}  // namespace

bool IsMainThread() {
  const uint64_t main = g_mainThreadNumber.load(std::memory_order_relaxed);
  if (main == 0) return gettid() == getpid();
  return ThreadNumber() == main;
}

void MarkMainThread() { g_mainThreadNumber.store(ThreadNumber(), std::memory_order_relaxed); }

}  // namespace host
