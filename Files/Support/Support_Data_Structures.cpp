#include "Files/Support/Support_Data_Structures.h"

#include <atomic>
#include <vector>

#include "Files/Base/AsyncRequest.h"
#include "Files/Code/Code_Convert.h"
#include "Files/ScriptObject/GCRootSet.h"
#include "Files/ScriptObject/GC_Barrier.h"
#include "Files/Support/Support_Data_Structures_Grid.h"
#include "Files/Support/Support_Data_Structures_Lists.h"

DsTablesRecord DsTables;
LazyMutex g_DsLock;

void DsLock_Init() {
  g_DsLock.Lock();
  g_DsLock.Unlock();
}
void DsLock_Enter() { g_DsLock.Lock(); }
void DsLock_Leave() { g_DsLock.Unlock(); }

uint64_t DsNewSerial() {
  // Maps are made on other threads too.
  static std::atomic<uint64_t> serials{0};
  return serials.fetch_add(1, std::memory_order_relaxed) + 1;
}

// --- holders ---

DsReference::DsReference(int32_t holderKind, void* owner)
    : SelfDeletingObject(0, DEFAULT_KIND_UNSET, OBJECT_KIND_ENGINE_REF), kind(holderKind), container(owner) {
  GC_AddRoot(this);
}

namespace {

void MarkRange(const RValue* values, int64_t first, int64_t end) {
  for (int64_t i = first; i < end; ++i) GC_MarkValue(&values[i]);
}

}  // namespace

bool DsReference::Mark(uint32_t* bitmap, int32_t bitmapSize) {
  const bool marked = QVObjectBase::Mark(bitmap, bitmapSize);
  if (!marked || container == nullptr) return marked;
  switch (kind) {
    case DS_KIND_MAP: static_cast<CDsMap*>(container)->MarkValues(); break;
    case DS_KIND_LIST: {
      auto* list = static_cast<CDsList*>(container);
      MarkRange(list->m_Elements.items, 0, list->m_Size);
      break;
    }
    case DS_KIND_STACK: {
      auto* stack = static_cast<CDsStack*>(container);
      MarkRange(stack->m_Elements.items, 0, stack->m_Size);
      break;
    }
    case DS_KIND_QUEUE: {
      auto* queue = static_cast<CDsQueue*>(container);
      MarkRange(queue->m_Elements.items, queue->m_Head, queue->m_Tail);
      break;
    }
    case DS_KIND_GRID: {
      auto* grid = static_cast<CDsGrid*>(container);
      MarkRange(grid->m_Cells, 0, static_cast<int64_t>(grid->m_Width) * grid->m_Height);
      break;
    }
    case DS_KIND_PRIORITY: {
      auto* priority = static_cast<CDsPriority*>(container);
      MarkRange(priority->m_Values.items, 0, priority->m_Size);
      MarkRange(priority->m_Priorities.items, 0, priority->m_Size);
      break;
    }
    default:  // released
      break;
  }
  return marked;
}

void DsReference::Destroy() {
  FreeSlots(false, nullptr);
  delete this;
}

DsReference* DsHolder_Ensure(DsReference*& holder, int32_t kind, void* container) {
  if (holder == nullptr) holder = new DsReference(kind, container);
  return holder;
}

void DsHolder_Release(DsReference*& holder) {
  if (holder == nullptr) return;
  holder->kind = DS_KIND_RELEASED;
  holder->container = nullptr;
  GC_RemoveRoot(holder);
  holder = nullptr;
}

void DsStoreValue(RValue* dest, const RValue* src, DsReference* holder) {
  // Only objects pass the write barrier; numbers and strings, which other
  // threads store, never touch the collector's context stack.
  if (!DsNeedsHolder(src)) {
    AssignRValue(dest, src);
  } else {
    PushContextStack(holder);
    AssignRValue(dest, src);
    PopContextStack();
  }
  // A copy owns nothing: only a marking makes the container an owner.
  dest->kind &= KIND_MASK;
}

// --- marks ---

int32_t DsMarkedIndex(const RValue* value) {
  const bool isMap = (value->kind & DS_MARK_MAP) != 0;
  if (!isMap && (value->kind & DS_MARK_LIST) == 0) return -1;
  RValue plain = *value;
  plain.kind &= KIND_MASK;
  // Only a number or a reference of the kind names a structure; a marked
  // string or object names none.
  const uint32_t kind = GetRValueKind(&plain);
  if (kind == VALUE_REF) {
    if (RefTypeOf(&plain) != (isMap ? RefKind::DsMap : RefKind::DsList)) return -1;
    return RefIndexOf(&plain);
  }
  if (kind == VALUE_REAL || kind == VALUE_INT32 || kind == VALUE_INT64 || kind == VALUE_BOOL)
    return RValueToInt32(&plain);
  return -1;
}

uint64_t DsNamedSerial(const RValue* value, uint32_t marks) {
  RValue marked = *value;
  marked.kind = (marked.kind & KIND_MASK) | (marks & DS_MARKS);
  const int32_t index = DsMarkedIndex(&marked);
  if (index < 0) return 0;
  DsLockScope lock(g_DsLock);
  if ((marks & DS_MARK_MAP) != 0) {
    const CDsMap* map = DsTables.maps.Find(index);
    return map != nullptr ? map->serial : 0;
  }
  const CDsList* list = DsTables.lists.Find(index);
  return list != nullptr ? list->serial : 0;
}

void DsMarkStored(RValue* stored, uint64_t* serial, uint32_t marks) {
  stored->kind |= marks & DS_MARKS;
  *serial = DsNamedSerial(stored, stored->kind);
}

void* DsMarkedTarget(const RValue* value, uint64_t serial, bool* isMap) {
  *isMap = (value->kind & DS_MARK_MAP) != 0;
  const int32_t index = DsMarkedIndex(value);
  if (index < 0) return nullptr;
  DsLockScope lock(g_DsLock);
  if (*isMap) return DsFindSame(DsTables.maps, index, serial);
  return DsFindSame(DsTables.lists, index, serial);
}

// --- nested destruction ---

namespace {

// Structures a nested destruction has taken out of their tables and not yet
// deleted. Deleting one clears it, and the clear queues what it owns here
// instead of deleting it inside itself, so nesting of any depth takes a
// fixed amount of native stack. Under the data-structure lock.
struct DoomedStructure {
  void* record;
  bool isMap;
};
std::vector<DoomedStructure> s_Doomed;
bool s_DeletingDoomed = false;

// Deletes what was queued, and what each deletion queues, until none is
// left; the caller that queued first does it, the others return at once.
void DeleteDoomed() {
  if (s_DeletingDoomed) return;
  s_DeletingDoomed = true;
  while (!s_Doomed.empty()) {
    const DoomedStructure doomed = s_Doomed.back();
    s_Doomed.pop_back();
    if (doomed.isMap) {
      delete static_cast<CDsMap*>(doomed.record);
    } else {
      delete static_cast<CDsList*>(doomed.record);
    }
  }
  s_DeletingDoomed = false;
}

}  // namespace

void DsDestroyNested(const RValue* value, uint64_t serial, const void* running) {
  if ((value->kind & DS_MARKS) == 0) return;
  DsLockScope lock(g_DsLock);
  bool isMap = false;
  void* target = DsMarkedTarget(value, serial, &isMap);
  if (target == nullptr || target == running) return;
  const int32_t index = DsMarkedIndex(value);
  if (isMap) {
    auto* map = static_cast<CDsMap*>(target);
    if (map->stamp != 0) return;
    map->stamp = ++DsTables.stampCounter;
    DsTables.maps.Take(index);
    s_Doomed.push_back({map, true});
  } else {
    auto* list = static_cast<CDsList*>(target);
    if (list->stamp != 0) return;
    list->stamp = ++DsTables.stampCounter;
    DsTables.lists.Take(index);
    s_Doomed.push_back({list, false});
  }
  DeleteDoomed();
}

// --- shutdown ---

namespace {

template <class T>
void DeleteAll(DsTable<T>& table) {
  for (int32_t i = 0; i < table.length; ++i) delete table.Take(i);
}

}  // namespace

void DataStructures_FreeAll() {
  DsLockScope lock(g_DsLock);
  for (int32_t i = 0; i < DsTables.maps.length; ++i) DsMap_Destroy(i);
  for (int32_t i = 0; i < DsTables.lists.length; ++i) DsList_Destroy(i);
  DeleteAll(DsTables.stacks);
  DeleteAll(DsTables.queues);
  DeleteAll(DsTables.grids);
  DeleteAll(DsTables.priorities);
  g_CurrentAsyncMap = -1;
}
