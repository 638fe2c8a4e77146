#pragma once
// The 16-byte value slots that object members live in: a pool of 1 MiB
// chunks behind a slim lock, and a main-thread cache of released slots used
// without the lock.
#include <cstdint>

#include "Files/Code/RValue.h"

namespace SlotPool {

constexpr uint64_t kChunkBytes = 1048608;  // 1 MiB + 32
constexpr uint32_t kSlotsPerChunk = 65535;
constexpr uint32_t kFirstSlotOffset = 32;

RValue* Alloc();
// True when the slot belongs to one of the chunks and was taken back.
bool Free(RValue* slot);
// Stops the process when a free entry lies outside every chunk.
void Verify();
constexpr uint32_t SlotSize() { return 16; }
int64_t FreeBytes();
int64_t UsedSlots();

}  // namespace SlotPool

// Main-thread cache of released slots (also the shared free chain the
// decref list gives slots back to).
extern RValue* g_SlotCacheHead;
extern uint32_t g_SlotCacheCount;

int64_t SlotPool_FreeBytes();

// A slot for a new member: from the cache, else the pool.
RValue* AllocValueSlot();
// Releases the value (FreeRValue), leaves it undefined and caches the slot.
void ReleaseValueSlot(RValue* slot);
// Caches a slot whose value was already released.
void CacheValueSlot(RValue* slot);
