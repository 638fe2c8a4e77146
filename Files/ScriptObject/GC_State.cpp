// Collector state shared with allocation and the barrier, the context stack,
// the mark list and the free batches.
#include "Files/ScriptObject/GC_State.h"

#include <cstring>
#include <new>

#include "Files/Code/RValue.h"
#include "Files/ScriptObject/QVObjectBase.h"
#include "Platform/MemoryManager.h"

namespace {

// The records live for the whole process: no destructor runs at exit, so
// nothing is freed after the allocator itself is gone.
union GenerationStore {
  GenerationRecord records[GC_GENERATION_COUNT];
  constexpr GenerationStore() : records{} {}
  ~GenerationStore() {}
};
constinit GenerationStore g_GenerationStore;

// Doubles a growable array's capacity (from 1); false when memory ran out.
template <typename T>
bool GrowArray(T*& items, uint32_t& capacity) {
  const uint32_t grown = capacity == 0 ? 1 : capacity * 2;
  void* p = MemoryManager::Realloc(items, sizeof(T) * uint64_t(grown), __FILE__, __LINE__, false);
  if (p == nullptr) return false;
  items = static_cast<T*>(p);
  capacity = grown;
  return true;
}

template <typename T>
bool GrowArray(T*& items, int32_t& capacity) {
  uint32_t c = static_cast<uint32_t>(capacity);
  if (c >= 0x40000000u) return false;
  const bool ok = GrowArray(items, c);
  capacity = static_cast<int32_t>(c);
  return ok;
}

}  // namespace

GenerationRecord* const g_GCGenerations = g_GenerationStore.records;

GCCollectionState g_GCCollection;
GCMarkList g_GCMarkList;
GCContextStack g_ContextStack;
GCFreeBatch g_GCDecRefList;

// ---------------------------------------------------------------------------
// Context stack

void PushContextStack(QVObjectBase* obj) {
  // Once a push is lost, later ones stack above it and are lost too, so
  // every pop still matches its push.
  if (g_ContextStack.lostPushes > 0 ||
      (g_ContextStack.count == g_ContextStack.capacity && !GrowArray(g_ContextStack.items, g_ContextStack.capacity))) {
    g_ContextStack.lostPushes += 1;
    return;
  }
  g_ContextStack.items[g_ContextStack.count++] = obj;
}

void PopContextStack() {
  if (g_ContextStack.lostPushes > 0) {
    g_ContextStack.lostPushes -= 1;
    return;
  }
  if (g_ContextStack.count > 0) g_ContextStack.count -= 1;
}

// ---------------------------------------------------------------------------
// Mark list

void GC_AppendMarkEntry(void* ptr, bool isValue, bool isRoot) {
  if (g_GCMarkList.count == g_GCMarkList.capacity && !GrowArray(g_GCMarkList.entries, g_GCMarkList.capacity)) return;
  g_GCMarkList.entries[g_GCMarkList.count++] = GCMarkEntry{ptr, uint8_t(isValue ? 1 : 0), uint8_t(isRoot ? 1 : 0)};
}

void GC_AddToMarkList(QVObjectBase* obj, bool isRoot) {
  if (obj == nullptr) return;
  if ((obj->m_flags & OBJFLAG_QUEUED) != 0 || obj->m_markEpoch == g_GCEpoch) return;
  if (!isRoot && obj->m_generation > g_GCCollectGeneration) return;
  obj->m_flags |= OBJFLAG_QUEUED;
  GC_AppendMarkEntry(obj, false, isRoot);
}

// ---------------------------------------------------------------------------
// Free batches

void GCFreeBatch_AddValue(GCFreeBatch* batch, RValue* value, uint8_t flag) {
  uint32_t count = batch->valueCount.load(std::memory_order_relaxed);
  uint32_t capacity = batch->valueCapacity.load(std::memory_order_relaxed);
  if (count == capacity) {
    const uint32_t grown = capacity == 0 ? 1 : capacity * 2;
    void* values = MemoryManager::Realloc(batch->values, sizeof(RValue*) * uint64_t(grown), __FILE__, __LINE__, false);
    if (values == nullptr) return;
    batch->values = static_cast<RValue**>(values);
    void* flags = MemoryManager::Realloc(batch->valueFlags, grown, __FILE__, __LINE__, false);
    if (flags == nullptr) return;
    batch->valueFlags = static_cast<uint8_t*>(flags);
    capacity = grown;
    batch->valueCapacity.store(capacity, std::memory_order_release);
  }
  batch->values[count] = value;
  batch->valueFlags[count] = flag;
  batch->valueCount.store(count + 1, std::memory_order_release);
}

void GCFreeBatch_AddObject(GCFreeBatch* batch, QVObjectBase* obj) {
  uint32_t count = batch->objectCount.load(std::memory_order_relaxed);
  uint32_t capacity = batch->objectCapacity.load(std::memory_order_relaxed);
  if (count == capacity) {
    if (!GrowArray(batch->objects, capacity)) return;
    batch->objectCapacity.store(capacity, std::memory_order_release);
  }
  batch->objects[count] = obj;
  batch->objectCount.store(count + 1, std::memory_order_release);
}

void GCFreeBatch_AddSlot(GCFreeBatch* batch, RValue* slot) {
  slot->ptr = nullptr;
  if (batch->slotLast != nullptr) batch->slotLast->ptr = slot;
  else batch->slotFirst = slot;
  batch->slotLast = slot;
}

// ---------------------------------------------------------------------------
// Generation records

constexpr int32_t kGenerationSetCapacity = 16;

// The slot range and collection statistics, as a new or emptied record has them.
static void ResetRecordCounters(GenerationRecord* record) {
  record->lowestSlot = 0x7fffffff;
  record->highestSlot = -1;
  record->lastCollection = -1;
  record->firstTouched = 0;
  record->firstFreed = 0;
  record->touched = 0;
  record->freed = 0;
  record->freeRatio = 4096.0f;
  record->timeCurrent = 0;
  record->timePrevious = 0;
}

void GenerationRecord_Init(GenerationRecord* record) {
  record->objects.Init(kGenerationSetCapacity);
  record->roots = nullptr;
  record->rootCount = 0;
  record->rootCapacity = 0;
  ResetRecordCounters(record);
  record->previousMaxAge = 0;
  record->maxAge = 0;
  record->targetGeneration = 0;
  record->classCounts = nullptr;
  record->classCountCount = 0;
  record->classCountCapacity = 0;
}

void GenerationRecord_Reset(GenerationRecord* record) {
  const auto dispose = record->objects.dispose;
  record->objects.Clear(true, false);
  record->objects.Init(kGenerationSetCapacity);
  record->objects.dispose = dispose;
  record->rootCount = 0;
  ResetRecordCounters(record);
}

void GenerationRecord_AddObject(GenerationRecord* record, QVObjectBase* obj) {
  if (record->objects.slots == nullptr) {
    const auto dispose = record->objects.dispose;
    record->objects.Init(kGenerationSetCapacity);
    record->objects.dispose = dispose;
  }
  record->objects.Insert(obj, nullptr);
}

void GenerationRecord_CountClass(GenerationRecord* record, const char* className) {
  for (int32_t i = 0; i < record->classCountCount; ++i) {
    const char* name = record->classCounts[i].name;
    const bool same = (name == nullptr || className == nullptr) ? name == className : strcmp(name, className) == 0;
    if (same) {
      record->classCounts[i].count += 1;
      return;
    }
  }
  if (record->classCountCount == record->classCountCapacity &&
      !GrowArray(record->classCounts, record->classCountCapacity))
    return;
  char* copy = className != nullptr ? MemoryManager::StrDup(className) : nullptr;
  record->classCounts[record->classCountCount++] = GCClassCount{copy, 1};
}

void GenerationRecord_ClearClassCounts(GenerationRecord* record) {
  for (int32_t i = 0; i < record->classCountCount; ++i) {
    char* name = record->classCounts[i].name;
    if (name != nullptr) MemoryManager::Free(name);
    record->classCounts[i].name = nullptr;
  }
  record->classCountCount = 0;
}
