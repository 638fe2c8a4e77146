#include "Platform/MemoryStats.h"

#include "Host/Heap/Heap.h"
#include "Platform/MemoryManager.h"

constinit std::atomic<int64_t> g_VMStackChunkFreeCount{0};
constinit std::atomic<int64_t> g_ValueSlotPoolFreeCount{0};
constinit std::atomic<int64_t> g_ValueSlotCacheFreeCount{0};

void GetMemoryStats(uint64_t* used, uint64_t* free, uint64_t* peak) {
  // PoolFreeBytes covers the allocator's pools and the VM stack chunks.
  int64_t held = MemoryManager::PoolFreeBytes();
  held += g_ValueSlotPoolFreeCount.load(std::memory_order_relaxed) * kValueSlotBytes;
  held += g_ValueSlotCacheFreeCount.load(std::memory_order_relaxed) * kValueSlotBytes;
  const uint64_t freeBytes = held > 0 ? static_cast<uint64_t>(held) : 0;
  const uint64_t inUse = host::heap::InUseBytes();
  // Free pool bytes lie inside in-use heap blocks; a heap that counts less
  // than that (it never should) gives 0 rather than a wrapped number.
  const uint64_t usedBytes = inUse > freeBytes ? inUse - freeBytes : 0;
  const uint64_t peakBytes = MemoryManager::RaisePeakHeapBytes(usedBytes);
  if (used != nullptr) *used = usedBytes;
  if (free != nullptr) *free = freeBytes;
  if (peak != nullptr) *peak = peakBytes;
}
