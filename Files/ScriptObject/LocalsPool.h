#pragma once
// The locals pool: frames' locals objects kept registered and emptied
// between calls, so that a call makes and frees no object. An object waiting
// there counts as live to the collector; freeing it takes it out of the pool.
#include <cstdint>

#include "Files/ScriptObject/QVObjectBase.h"

// A frame's locals object (VM_MakeLocals), which goes back to the pool when
// its frame ends; with OBJFLAG_POOLED it waits there, empty.
constexpr uint32_t OBJFLAG_FRAME_LOCALS = 0x100;
constexpr uint32_t OBJFLAG_POOLED = 0x200;

// The waiting objects, the most recently pooled last.
constexpr int32_t kLocalsPoolCapacity = 64;
struct LocalsPool {
  QVObjectBase* items[kLocalsPoolCapacity];
  int32_t count;
};
extern LocalsPool g_LocalsPool;

// A waiting object set up as a "Locals" record of that capacity, or null
// when none waits.
QVObjectBase* GC_TakePooledLocals(uint32_t capacity);
// Empties the locals object and keeps it; false (nothing done) when the pool
// is full or the object is not a plain frame's locals record.
bool GC_PoolLocals(QVObjectBase* locals);
// Marks every waiting object live in the collector's bitmap.
void GC_MarkPooledLocals(uint32_t* bitmap, int32_t bitmapSize);
int32_t GC_PooledLocalsCount();

// GC_TakePooledLocals inline: a call takes back what the last return left.
inline QVObjectBase* GC_TakePooledLocalsInline(uint32_t capacity) {
  if (g_LocalsPool.count == 0) return nullptr;
  QVObjectBase* obj = g_LocalsPool.items[--g_LocalsPool.count];
  obj->m_flags &= ~OBJFLAG_POOLED;
  obj->m_slotCapacity = capacity;
  if (capacity > obj->m_largestCapacity) obj->m_largestCapacity = capacity;
  return obj;
}

// GC_PoolLocals for the common frame, whose locals object was never given a
// member or a weak reference: there is nothing to empty, so it only goes
// back. False, with nothing done, for every other case.
inline bool GC_PoolUntouchedLocals(QVObjectBase* locals) {
  if (locals->m_members != nullptr || locals->m_weakRefs != nullptr || locals->m_slot < 0 ||
      (locals->m_flags & (OBJFLAG_FRAME_LOCALS | OBJFLAG_POOLED)) != OBJFLAG_FRAME_LOCALS ||
      g_LocalsPool.count >= kLocalsPoolCapacity)
    return false;
  SetPrototype(locals, nullptr);
  locals->m_flags |= OBJFLAG_POOLED;
  g_LocalsPool.items[g_LocalsPool.count++] = locals;
  return true;
}
