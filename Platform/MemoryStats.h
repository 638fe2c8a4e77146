#pragma once
// Memory statistics for the memory report and the debug overlay.
#include <atomic>
#include <cstdint>

// Free counts of the pools that live outside the engine allocator. Each
// owner keeps its counter equal to its pool's free count (store it whenever
// the count changes, under the pool's own lock); the statistics read them
// without taking those locks.
//
// The VM's stack-chunk pool: free 32 KB chunks (counted 32,768 bytes each by
// GetMemoryStats and MemoryManager::PoolFreeBytes).
extern std::atomic<int64_t> g_VMStackChunkFreeCount;
// The object model's 16-byte value slot pool: free slots in SlotPool.
extern std::atomic<int64_t> g_ValueSlotPoolFreeCount;
// The main-thread cache of released 16-byte value slots: its count.
extern std::atomic<int64_t> g_ValueSlotCacheFreeCount;

constexpr int64_t kVMStackChunkBytes = 32768;
constexpr int64_t kValueSlotBytes = 16;

// used: bytes of the C heap's in-use blocks less the bytes held free in the
// allocator's eight pools, the VM stack-chunk pool, the value slot pool and
// the slot cache; free: those free bytes; peak: the allocator's peak heap
// bytes, first raised to used when used is higher. Any argument may be null.
void GetMemoryStats(uint64_t* used, uint64_t* free, uint64_t* peak);
