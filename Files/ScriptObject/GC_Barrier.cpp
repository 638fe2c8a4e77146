// The write barrier and the marking operations of the object base.
#include "Files/ScriptObject/GC_Barrier.h"

#include "Files/Base/Console.h"
#include "Files/Code/RValue.h"
#include "Files/Code/ScriptArray.h"
#include "Files/ScriptObject/FunctionObject.h"
#include "Files/ScriptObject/QVObjectBase.h"
#include "Files/ScriptObject/WeakRef.h"
#include "Host/Thread/Thread.h"

namespace {

// An object born in the current epoch counts as marked, since FreeDead spares it in this
// collection anyway.
inline bool NotMarkedThisEpoch(const QVObjectBase* obj) {
  return obj->m_markEpoch != g_GCEpoch && obj->m_birthEpoch != g_GCEpoch && obj->m_markEpoch < g_GCEpoch;
}

inline bool MarkingWouldQueue(const QVObjectBase* obj) {
  return g_GCState == GC_STATE_MARKING && NotMarkedThisEpoch(obj) && obj->m_generation <= g_GCBarrierLimit;
}

inline GenerationRecord* Generation(int32_t g) {
  return g >= 0 && g < GC_GENERATION_COUNT ? &g_GCGenerations[g] : nullptr;
}

inline void SetBitmapBit(uint32_t* bitmap, int32_t bitmapSize, int32_t slot) {
  // Slot 37 is bit 5 of word 1. Slots outside the bitmap are ignored.
  if (bitmap != nullptr && slot >= 0 && slot < bitmapSize) bitmap[slot >> 5] |= 1u << (slot & 31);
}

}  // namespace

[[gnu::cold]] void GC_ReportOffThreadCopy() {
  ErrorConsole->Output("THREAD SAFETY ERROR, this code can only be executed on the main thread:\n%s\n",
                       "You are copying a struct/array to another struct/array or a data structure on a thread");
}

// What the barrier does when there is something to record or queue.
void GC_WriteBarrierRecord(QVObjectBase* container, QVObjectBase* obj) {
  bool queued = false;
  // A container already marked or born in this epoch may not be scanned again, so an object stored
  // into it now has to be queued here or the sweep could take it for dead.
  if (MarkingWouldQueue(obj) && (container->m_markEpoch == g_GCEpoch || container->m_birthEpoch == g_GCEpoch)) {
    GC_AddToMarkList(obj, false);
    queued = true;
  }
  if (container->m_generation <= obj->m_generation) return;
  if (GenerationRecord* own = Generation(obj->m_generation)) {
    obj->m_flags |= OBJFLAG_IN_GEN_SET;
    GenerationRecord_AddObject(own, obj);
  }
  // A container older than the collected generation may not be scanned at all, so the object is
  // queued even though its container is unmarked.
  if (!queued && MarkingWouldQueue(obj)) GC_AddToMarkList(obj, false);
  // When a container of generation 3 stores an object of generation 1, the object enters set 1 and
  // the container set 2. A collection of generation 2 starts from set 2 and so reaches the object
  // through a container that the limit would otherwise exclude.
  for (int32_t g = obj->m_generation + 1; g < container->m_generation; ++g) {
    GenerationRecord* record = Generation(g);
    if (record == nullptr) continue;
    // The second flag tells RemoveFromSets to search every younger set, not just the object's own.
    container->m_flags |= OBJFLAG_IN_GEN_SET | OBJFLAG_IN_YOUNGER_SETS;
    GenerationRecord_AddObject(record, container);
  }
}

void GC_QueueReachedObject(QVObjectBase* obj) { GC_AddToMarkList(obj, false); }

static void QueueValueObject(const RValue* value) {
  if (QVObjectBase* obj = RValueReferencedObject(value)) GC_AddToMarkList(obj, false);
}

bool QVObjectBase::Mark(uint32_t* bitmap, int32_t bitmapSize) {
  const bool ignoreLimit = g_GCMarkIgnoreLimitOnce != 0;
  // The permission to pass the limit is used up at once, so it covers just the root entry that
  // MarkFromList set it for.
  g_GCMarkIgnoreLimitOnce = 0;
  if (!ignoreLimit && m_generation > g_GCBarrierLimit) return false;
  if (m_markEpoch >= g_GCEpoch) return false;
  // Stamped before the children are queued, so a cycle leading back here ends at the epoch test.
  m_markEpoch = g_GCEpoch;
  g_GCMarkedCount += 1;
  // An object reached again may have its dispose method called anew when it later dies.
  m_flags &= ~OBJFLAG_DISPOSED;
  if (m_kind == OBJECT_KIND_FUNCTION) {
    FunctionObject* fn = static_cast<FunctionObject*>(this);
    QueueValueObject(&fn->m_scope);
    QueueValueObject(&fn->m_boundSelf);
    GC_AddToMarkList(fn->m_instancePrototype, false);
  }
  SetBitmapBit(bitmap, bitmapSize, m_slot);
  GC_AddToMarkList(m_prototype, false);
  if (m_members != nullptr) {
    m_members->ForEach([](int32_t, RValue* value) {
      if (value != nullptr) QueueValueObject(value);
    });
  }
  // Weak references listed on a marked object are queued with it, so they survive even when
  // nothing else refers to them.
  for (uint32_t i = 0; i < m_weakRefCount; ++i) {
    WeakRef* ref = m_weakRefs[i];
    if (ref == nullptr || (ref->m_flags & OBJFLAG_QUEUED) != 0 || ref->m_markEpoch >= g_GCEpoch ||
        ref->m_generation > g_GCBarrierLimit)
      continue;
    ref->m_flags |= OBJFLAG_QUEUED;
    GC_AppendMarkEntry(ref, false, false);
  }
  return true;
}

// Marks this object alone, without the generation limit or the mark list; the children are left to
// MarkChildrenSimple, which goes one level down and passes over arrays.
bool QVObjectBase::MarkSimple(uint32_t* bitmap, int32_t bitmapSize) {
  if (m_markEpoch >= g_GCEpoch) return false;
  m_markEpoch = g_GCEpoch;
  SetBitmapBit(bitmap, bitmapSize, m_slot);
  return true;
}

void QVObjectBase::MarkChildrenSimple(uint32_t* bitmap, int32_t bitmapSize) {
  if (m_prototype != nullptr) m_prototype->MarkSimple(bitmap, bitmapSize);
  if (m_members == nullptr) return;
  for (int32_t i = 0; i < m_members->capacity; ++i) {
    const auto& entry = m_members->slots[i];
    if (entry.hash == 0 || entry.value == nullptr) continue;
    const uint32_t kind = GetRValueKind(entry.value);
    if ((kind == VALUE_OBJECT || kind == VALUE_ACCESSOR) && entry.value->pObj != nullptr)
      entry.value->pObj->MarkSimple(bitmap, bitmapSize);
  }
}

void GC_MarkValue(const RValue* value) {
  const uint32_t kind = GetRValueKind(value);
  if (kind == VALUE_OBJECT || kind == VALUE_ACCESSOR) {
    QVObjectBase* obj = value->pObj;
    if (obj == nullptr || (obj->m_flags & OBJFLAG_QUEUED) != 0 || obj->m_markEpoch >= g_GCEpoch ||
        obj->m_generation > g_GCBarrierLimit)
      return;
    // The flag keeps the object from being listed twice; MarkFromList clears it after the scan.
    obj->m_flags |= OBJFLAG_QUEUED;
    GC_AppendMarkEntry(obj, false, false);
  } else if (kind == VALUE_ARRAY && value->pArray != nullptr) {
    // An array is kept alive through its holder, the object the collector tracks.
    GC_AddToMarkList(value->pArray->holder, false);
  }
}

void GC_MarkValueSimple(const RValue* value, uint32_t* bitmap, int32_t bitmapSize) {
  const uint32_t kind = GetRValueKind(value);
  if ((kind == VALUE_OBJECT || kind == VALUE_ACCESSOR) && value->pObj != nullptr)
    value->pObj->MarkSimple(bitmap, bitmapSize);
}

void GC_CollectValueObject(const RValue* value, PtrVector* vector) {
  const uint32_t kind = GetRValueKind(value);
  if ((kind == VALUE_OBJECT || kind == VALUE_ACCESSOR) && value->pObj != nullptr) PtrVector_Push(vector, value->pObj);
}
