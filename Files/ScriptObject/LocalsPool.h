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

// A frame's locals laid out by the numbering of its body's locals
// (VMCodeBlock::localIds): local k is member ids[k], whose slot is slots[k],
// unset (ERV_Unstored) until first stored. Valid while the member map keeps
// the structure stamp it had when laid out: no member added, replaced or
// removed since, so every slot is where the table says. The record keeps
// its own copy of the ids, as the body may go first.
struct LocalsLayout {
  uint64_t key;  // the body's VMCodeBlock::localsKey; 0 when none
  uint64_t mapStamp;
  int32_t count;
  int32_t capacity;  // entries of the tables, which follow the record in its allocation
};
inline RValue** LocalsLayoutSlots(const LocalsLayout* layout) {
  return reinterpret_cast<RValue**>(const_cast<LocalsLayout*>(layout) + 1);
}
inline int32_t* LocalsLayoutIds(const LocalsLayout* layout) {
  return reinterpret_cast<int32_t*>(LocalsLayoutSlots(layout) + layout->capacity);
}
constexpr uint64_t LocalsLayoutBytes(int32_t capacity) {
  return sizeof(LocalsLayout) + (sizeof(RValue*) + sizeof(int32_t)) * static_cast<uint64_t>(capacity);
}

// Whether the locals' members are still where their layout puts them.
inline bool LocalsKeepLayout(const QVObjectBase* locals, const LocalsLayout* layout) {
  return locals->m_members != nullptr && locals->m_members->stamp == layout->mapStamp && locals->m_slotCapacity != 0;
}
inline const LocalsLayout* ValidLocalsLayout(const QVObjectBase* locals) {
  const LocalsLayout* layout = locals->m_layout;
  if (layout == nullptr || layout->key == 0 || !LocalsKeepLayout(locals, layout)) return nullptr;
  return layout;
}
// A laid-out local as it waits for its first store.
inline void ResetToUnstored(RValue* slot) {
  slot->v64 = 0;
  slot->flags = ERV_Unstored;
  slot->kind = VALUE_UNSET;
}

// Lays the just-taken locals out by the count ids under key: members
// emptied first, then one unset member per id. False, with no layout
// marked, where a slot cannot be had.
bool GC_LayOutLocals(QVObjectBase* locals, uint64_t key, const int32_t* ids, int32_t count);

// The end of GC_PoolLaidOutLocals from slot k on, whose value owns
// something: out of line, so that the common return (plain values only)
// saves no register and calls nothing.
void GC_PoolLaidOutLocalsFrom(QVObjectBase* locals, int32_t k);
inline void GC_PutBackLaidOutLocals(QVObjectBase* locals) {
  SetPrototype(locals, nullptr);
  locals->m_flags |= OBJFLAG_POOLED;
  g_LocalsPool.items[g_LocalsPool.count++] = locals;
}

// GC_PoolLocals for a frame's locals still as laid out: each slot's value
// is released in place and the members stay, so the next call of the same
// body takes them as they are. False, with nothing done, for every other case.
inline bool GC_PoolLaidOutLocals(QVObjectBase* locals) {
  const LocalsLayout* layout = ValidLocalsLayout(locals);
  if (layout == nullptr || locals->m_weakRefs != nullptr || locals->m_slot < 0 ||
      (locals->m_flags & (OBJFLAG_FRAME_LOCALS | OBJFLAG_POOLED)) != OBJFLAG_FRAME_LOCALS ||
      g_LocalsPool.count >= kLocalsPoolCapacity)
    return false;
  RValue* const* slots = LocalsLayoutSlots(layout);
  for (int32_t k = 0, n = layout->count; k < n; ++k) {
    RValue* slot = slots[k];
    if (!IsPlainKind(GetRValueKind(slot))) [[unlikely]] {
      GC_PoolLaidOutLocalsFrom(locals, k);
      return true;
    }
    ResetToUnstored(slot);
  }
  GC_PutBackLaidOutLocals(locals);
  return true;
}

// The waiting object the next take would give, taken as it is for count
// locals, when it is laid out under key (never 0); null (nothing taken)
// otherwise.
inline QVObjectBase* GC_TakeLocalsLaidOutFor(uint64_t key, uint32_t count) {
  if (g_LocalsPool.count == 0) return nullptr;
  // ValidLocalsLayout, but for the key's own test: the body's is never 0.
  const QVObjectBase* obj = g_LocalsPool.items[g_LocalsPool.count - 1];
  const LocalsLayout* layout = obj->m_layout;
  if (layout == nullptr || layout->key != key || !LocalsKeepLayout(obj, layout)) return nullptr;
  return GC_TakePooledLocalsInline(count);
}
