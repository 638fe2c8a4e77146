// Value slots for object members. The pool hands out 16-byte slots carved
// from 1 MiB chunks; released slots go to a main-thread cache first, so the
// common path takes no lock.
#include "Files/ScriptObject/SlotPool.h"

#include <cstring>

#include "Files/Base/Console.h"
#include "Platform/MemoryStats.h"
#include "Host/Sync/Sync.h"
#include "Host/Process/Exit.h"
#include "Platform/MemoryManager.h"

// Slots parked here still count as used in g_Pool, because caching one does not touch the pool's
// counters.
RValue* g_SlotCacheHead = nullptr;
uint32_t g_SlotCacheCount = 0;

namespace {

// The slot pool's own lock: a leaf lock, held only around list updates.
constinit host::SlimLock g_PoolLock;

struct PoolState {
  unsigned char* chunks = nullptr;  // each chunk's first 8 bytes link the next
  RValue* freeList = nullptr;
  int64_t freeCount = 0;
  int64_t usedCount = 0;
};
PoolState g_Pool;

inline RValue* NextFree(RValue* slot) { return static_cast<RValue*>(slot->ptr); }

// The last slot ends exactly at the upper bound: 32 + 65535 * 16 = 1048592 = 16 + 1 MiB. Changing
// the chunk layout constants means changing this range too.
bool InChunk(const unsigned char* chunk, const void* p) {
  const unsigned char* q = static_cast<const unsigned char*>(p);
  return q >= chunk + 16 && q < chunk + 16 + (1u << 20);
}

// Walks the chunk list, so the caller must hold g_PoolLock.
bool InAnyChunk(const void* p) {
  for (unsigned char* chunk = g_Pool.chunks; chunk != nullptr;) {
    if (InChunk(chunk, p)) return true;
    unsigned char* next;
    memcpy(&next, chunk, sizeof(next));
    chunk = next;
  }
  return false;
}

bool AddChunk() {
  auto* chunk =
      static_cast<unsigned char*>(MemoryManager::CheckedAlloc(SlotPool::kChunkBytes, __FILE__, __LINE__, false));
  if (chunk == nullptr) return false;
  // The fill has to come before the chunk link is written, since it covers those first 8 bytes as
  // well.
  memset(chunk, 0x78, SlotPool::kChunkBytes);
  memcpy(chunk, &g_Pool.chunks, sizeof(g_Pool.chunks));
  g_Pool.chunks = chunk;
  RValue* slots = reinterpret_cast<RValue*>(chunk + SlotPool::kFirstSlotOffset);
  for (uint32_t i = 0; i < SlotPool::kSlotsPerChunk; ++i) {
    // The last slot links to the old free list, and the others to their neighbour, so a new chunk
    // is handed out in ascending address order.
    slots[i].ptr = i + 1 < SlotPool::kSlotsPerChunk ? &slots[i + 1] : g_Pool.freeList;
  }
  g_Pool.freeList = slots;
  g_Pool.freeCount += SlotPool::kSlotsPerChunk;
  g_ValueSlotPoolFreeCount.store(g_Pool.freeCount, std::memory_order_relaxed);
  return true;
}

}  // namespace

namespace SlotPool {

// The slot is not cleared: ptr still holds the list link and the other fields hold the fill or old
// contents, so the caller must write the whole value.
RValue* Alloc() {
  host::SlimLockGuard guard(g_PoolLock);
  if (g_Pool.freeList == nullptr && !AddChunk()) return nullptr;
  RValue* slot = g_Pool.freeList;
  g_Pool.freeList = NextFree(slot);
  g_Pool.freeCount -= 1;
  g_Pool.usedCount += 1;
  g_ValueSlotPoolFreeCount.store(g_Pool.freeCount, std::memory_order_relaxed);
  return slot;
}

// The chunk test runs before the slot is written, so a null or foreign pointer is refused
// untouched and the counters stay right.
bool Free(RValue* slot) {
  host::SlimLockGuard guard(g_PoolLock);
  if (slot == nullptr || !InAnyChunk(slot)) return false;
  slot->ptr = g_Pool.freeList;
  g_Pool.freeList = slot;
  g_Pool.freeCount += 1;
  g_Pool.usedCount -= 1;
  g_ValueSlotPoolFreeCount.store(g_Pool.freeCount, std::memory_order_relaxed);
  return true;
}

void Verify() {
  host::SlimLockGuard guard(g_PoolLock);
  for (RValue* slot = g_Pool.freeList; slot != nullptr; slot = NextFree(slot)) {
    if (!InAnyChunk(slot)) {
      ErrorConsole->Output("SlotPool: free slot %p lies outside every chunk\n", static_cast<void*>(slot));
      host::ExitProcess(1);
    }
  }
}

int64_t FreeBytes() {
  host::SlimLockGuard guard(g_PoolLock);
  return g_Pool.freeCount * SlotSize();
}

int64_t UsedSlots() {
  host::SlimLockGuard guard(g_PoolLock);
  return g_Pool.usedCount;
}

}  // namespace SlotPool

// Cached slots are not in the pool's free count, so adding them counts nothing twice: 10 free in
// the pool and 3 cached give 208 bytes.
int64_t SlotPool_FreeBytes() { return SlotPool::FreeBytes() + int64_t(g_SlotCacheCount) * SlotPool::SlotSize(); }

RValue* AllocValueSlot() {
  RValue* slot = g_SlotCacheHead;
  if (slot != nullptr) {
    g_SlotCacheHead = static_cast<RValue*>(slot->ptr);
    g_SlotCacheCount -= 1;
    g_ValueSlotCacheFreeCount.store(g_SlotCacheCount, std::memory_order_relaxed);
    return slot;
  }
  return SlotPool::Alloc();
}

// The list link overwrites the value's payload, so anything the slot owned must be released before
// this call.
void CacheValueSlot(RValue* slot) {
  slot->ptr = g_SlotCacheHead;
  slot->flags = 0;
  slot->kind = VALUE_UNDEFINED;
  g_SlotCacheHead = slot;
  g_SlotCacheCount += 1;
  g_ValueSlotCacheFreeCount.store(g_SlotCacheCount, std::memory_order_relaxed);
}

// FreeRValue must run first, while ptr still holds the value and not the cache link.
void ReleaseValueSlot(RValue* slot) {
  FreeRValue(slot);
  CacheValueSlot(slot);
}
