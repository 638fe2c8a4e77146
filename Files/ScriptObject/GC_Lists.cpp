// The deferred-free list and the main-thread drain of the decref list.
#include "Files/ScriptObject/GC_Lists.h"

#include <atomic>

#include "Files/Base/Console.h"
#include "Files/Code/RValue.h"
#include "Files/Code/RefString.h"
#include "Files/Code/ScriptArray.h"
#include "Platform/MemoryStats.h"
#include "Files/Option/Option_Main.h"
#include "Files/ScriptObject/GC_FreeListThread.h"
#include "Files/ScriptObject/QVObjectBase.h"
#include "Files/ScriptObject/SlotPool.h"
#include "Platform/MemoryManager.h"

GCDeferredFreeList g_GCDeferredFree;

void GC_AddDeferredFree(QVObjectBase* obj) {
  if (obj == nullptr) return;
  GCDeferredFreeList& list = g_GCDeferredFree;
  if (list.count == list.capacity) {
    const int32_t grown = list.capacity == 0 ? 1 : list.capacity * 2;
    void* p = MemoryManager::Realloc(list.items, sizeof(QVObjectBase*) * uint64_t(grown), __FILE__, __LINE__, false);
    if (p == nullptr) return;
    list.items = static_cast<QVObjectBase**>(p);
    list.capacity = grown;
  }
  list.items[list.count++] = obj;
}

void GC_ProcessDecRefList() {
  // The thread fills these lists while it works on a batch.
  if (!FreeListThread_Idle()) return;
  GCFreeBatch& batch = g_GCDecRefList;

  for (int kind = 0; kind < OBJECT_KIND_COUNT; ++kind) {
    QVObjectBase* head = g_ObjectPendingHead[kind];
    if (head == nullptr) continue;
    QVObjectBase* tail = g_ObjectPendingTail[kind];
    QVObjectBase* freeHead = g_ObjectFreeList[kind];
    tail->m_next = freeHead;
    if (freeHead != nullptr) freeHead->m_prev = tail;
    head->m_prev = nullptr;
    g_ObjectFreeList[kind] = head;
    g_ObjectPendingHead[kind] = nullptr;
    g_ObjectPendingTail[kind] = nullptr;
  }

  const uint32_t count = batch.valueCount.load(std::memory_order_acquire);
  for (uint32_t n = count; n-- > 0;) {
    RValue* value = batch.values[n];
    if (value == nullptr) continue;
    switch (GetRValueKind(value)) {
      case VALUE_ARRAY:
        // The holder dies on the thread; only this reference goes here.
        if (g_ArrayCopyOnWrite && value->pArray != nullptr) value->pArray->refcount -= 1;
        break;
      case VALUE_STRING:
        if (value->pRefString != nullptr) ReleaseRefString(value->pRefString);
        break;
      default: ErrorConsole->Output("Invalid rval found in decref list\n"); break;
    }
    value->v64 = 0;
    value->flags = 0;
    value->kind = VALUE_UNSET;
    if (batch.valueFlags[n] == 1) GCFreeBatch_AddSlot(&batch, value);
  }

  if (batch.slotFirst != nullptr) {
    uint32_t cells = 0;
    for (RValue* cell = batch.slotFirst; cell != nullptr; cell = static_cast<RValue*>(cell->ptr)) cells += 1;
    std::atomic_thread_fence(std::memory_order_release);
    batch.slotLast->ptr = g_SlotCacheHead;
    g_SlotCacheHead = batch.slotFirst;
    g_SlotCacheCount += cells;
    g_ValueSlotCacheFreeCount.store(g_SlotCacheCount, std::memory_order_relaxed);
  }

  batch.slotFirst = nullptr;
  batch.slotLast = nullptr;
  batch.valueCount.store(0, std::memory_order_release);
  g_GCDeferredFree.count = 0;
}
