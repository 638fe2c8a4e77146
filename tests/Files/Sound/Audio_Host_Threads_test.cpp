// The mutex and allocator tables called from library-like threads at once:
// threads made through the thread table hammer one mutex and the allocator.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "Files/Sound/Audio_Host.h"

namespace {

// Six threads share one mutex and the allocator, and the counts at the end show whether either
// gave way. Each Worker points at the one Shared and keeps its own tally of bad blocks, which
// needs no lock and is read after the joins.
struct Shared {
  QVAL_MutexHandle mutex = nullptr;
  int64_t counter = 0;  // under mutex
  int32_t rounds = 0;
};

struct Worker {
  Shared* shared = nullptr;
  QVAL_ThreadHandle self = nullptr;
  int32_t badBlocks = 0;
};

int Hammer(void* arg) {
  auto* w = static_cast<Worker*>(arg);
  Shared* s = w->shared;
  for (int32_t i = 0; i < s->rounds; ++i) {
    Audio_HostMutexLock(s->mutex);
    Audio_HostMutexLock(s->mutex);  // the library's sections are recursive
    ++s->counter;
    Audio_HostMutexUnlock(s->mutex);
    Audio_HostMutexUnlock(s->mutex);
    // Cycles through 16, 32, 64 and 128.
    const uint64_t alignment = uint64_t{16} << (i % 4);
    auto* aligned = static_cast<uint8_t*>(Audio_HostAllocAligned(alignment, 48 + i % 7));
    if (aligned == nullptr || reinterpret_cast<uintptr_t>(aligned) % alignment != 0) ++w->badBlocks;
    // Dirties the block, so that reused memory handed out unzeroed by the plain allocation can be
    // noticed.
    if (aligned != nullptr) memset(aligned, i & 0xFF, 48);
    auto* plain = static_cast<uint8_t*>(Audio_HostAlloc(24 + i % 5));
    if (plain == nullptr || plain[0] != 0) ++w->badBlocks;
    Audio_HostFree(aligned);
    Audio_HostFree(plain);
  }
  return 0;
}

TEST(AudioHostThreads, MutexAndAllocatorHoldUpUnderManyThreads) {
  Shared shared;
  shared.mutex = Audio_HostMutexCreate();
  shared.rounds = 2000;
  // Sized once and never grown, so the pointers given to the threads stay valid.
  std::vector<Worker> workers(6);
  for (Worker& w : workers) {
    w.shared = &shared;
    Audio_HostThreadCreate(&w.self, &Hammer, &w);
    ASSERT_NE(w.self, nullptr);
  }
  for (Worker& w : workers) Audio_HostThreadJoin(w.self);
  // 6 * 2000 is 12000; a lost update would leave fewer.
  EXPECT_EQ(shared.counter, int64_t{6} * shared.rounds);
  for (const Worker& w : workers) EXPECT_EQ(w.badBlocks, 0);
  Audio_HostMutexDestroy(shared.mutex);
}

}  // namespace
