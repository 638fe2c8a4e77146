// The generational, incremental collector.
#include "Files/ScriptObject/GC_Collect.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "Files/Code/Code_Exception.h"
#include "Files/Code/RValue.h"
#include "Files/Code/ScriptArray.h"
#include "Files/Code/Code_DebugHooks.h"
#include "Files/Code/Code_Exception.h"
#include "Files/Code/Code_VariableNames.h"
#include "Files/ScriptObject/KRL_Convert.h"
#include "Files/ScriptObject/KRL_Property.h"
#include "Files/ScriptObject/MethodCall.h"
#include "Files/ScriptObject/PropertyAccessor.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Code/Code_Runner.h"
#include "Files/ScriptObject/GC_GlobalRoots.h"
#include "Files/ScriptObject/GCRootSet.h"
#include "Files/ScriptObject/LocalsPool.h"
#include "Files/ScriptObject/GC_Barrier.h"
#include "Files/ScriptObject/GC_FreeListThread.h"
#include "Files/ScriptObject/GC_Lists.h"
#include "Files/ScriptObject/QVObjectBase.h"
#include "Files/Support/Support_Various.h"
#include "Platform/MemoryManager.h"

GCSwitches g_GCSwitches;

void GC_ResetSwitches() { g_GCSwitches = GCSwitches{}; }

namespace {

constexpr int32_t kMaxGeneration = GC_GENERATION_COUNT - 1;
constexpr int32_t kSetMinimumCapacity = 16;

// Mark bitmap: one bit per slot of the object table.
uint32_t* g_MarkBitmap = nullptr;
int32_t g_MarkBitmapWords = 0;

// The slot range of the collection in progress, [start, end).
int32_t g_RangeStart = 0x7fffffff;
int32_t g_RangeEnd = 0;

// Objects found dead by the sweep, in slot order.
struct DeadList {
  QVObjectBase** items = nullptr;
  int32_t count = 0;
  int32_t capacity = 0;
};
DeadList g_DeadList;

template <typename T>
bool Reserve(T*& items, int32_t& capacity, int32_t needed) {
  if (needed <= capacity) return true;
  int32_t grown = capacity == 0 ? 1 : capacity;
  while (grown < needed) grown *= 2;
  void* p = MemoryManager::Realloc(items, sizeof(T) * uint64_t(grown), __FILE__, __LINE__, false);
  if (p == nullptr) return false;
  items = static_cast<T*>(p);
  capacity = grown;
  return true;
}

void AppendDead(QVObjectBase* obj) {
  if (!Reserve(g_DeadList.items, g_DeadList.capacity, g_DeadList.count + 1)) return;
  g_DeadList.items[g_DeadList.count++] = obj;
}

void AppendRoot(GenerationRecord& record, QVObjectBase* obj) {
  if (obj == nullptr) return;
  if (!Reserve(record.roots, record.rootCapacity, record.rootCount + 1)) return;
  record.roots[record.rootCount++] = obj;
}

inline bool QueuedOrMarked(const QVObjectBase* obj) {
  return (obj->m_flags & OBJFLAG_QUEUED) != 0 || obj->m_markEpoch == g_GCEpoch;
}

// Sizes the bitmap to the table; words the table gained read as unmarked.
void SizeBitmap() {
  const int32_t words = (g_GCObjectTable.capacity + 31) / 32;
  if (words <= g_MarkBitmapWords) return;
  void* p = MemoryManager::Realloc(g_MarkBitmap, sizeof(uint32_t) * uint64_t(words), __FILE__, __LINE__, false);
  if (p == nullptr) return;
  g_MarkBitmap = static_cast<uint32_t*>(p);
  memset(g_MarkBitmap + g_MarkBitmapWords, 0, sizeof(uint32_t) * size_t(words - g_MarkBitmapWords));
  g_MarkBitmapWords = words;
}

inline int32_t BitmapSlots() { return std::min(g_GCObjectTable.capacity, g_MarkBitmapWords * 32); }

void ResetRange() {
  g_RangeStart = 0x7fffffff;
  g_RangeEnd = 0;
}

// Sets of generations 0..g-1 that grew far beyond their content are rebuilt
// smaller, so that walking them stays cheap.
void ShrinkYoungerSets(int32_t g) {
  for (int32_t i = 0; i < g && i < GC_GENERATION_COUNT; ++i) {
    GCPtrHashMap& set = g_GCGenerations[i].objects;
    if (set.slots == nullptr || set.capacity <= kSetMinimumCapacity || set.capacity <= 16 * set.count) continue;
    struct Entry {
      void* key;
      void* value;
    };
    const int32_t count = set.count;
    Entry* saved = nullptr;
    if (count > 0) {
      saved = static_cast<Entry*>(MemoryManager::Alloc(sizeof(Entry) * uint64_t(count), __FILE__, __LINE__, false));
      if (saved == nullptr) continue;
    }
    int32_t n = 0;
    const auto dispose = set.dispose;
    for (int32_t s = 0; s < set.capacity && n < count; ++s) {
      if (set.slots[s].hash == 0) continue;
      if (dispose != nullptr) dispose(&set.slots[s].key, &set.slots[s].value);
      saved[n++] = Entry{set.slots[s].key, set.slots[s].value};
    }
    const int32_t wanted = std::max(int32_t(float(count) * 1.6666666f), kSetMinimumCapacity);
    set.Init(int32_t(std::bit_ceil(uint32_t(wanted))));
    set.dispose = dispose;
    for (int32_t k = 0; k < n; ++k) set.Insert(saved[k].key, saved[k].value);
    if (saved != nullptr) MemoryManager::Free(saved);
  }
}

// Removes an object from the set of generation g.
void RemoveFromSet(int32_t g, QVObjectBase* obj) {
  if (g < 0 || g >= GC_GENERATION_COUNT) return;
  g_GCGenerations[g].objects.Remove(obj);
}

// A collection takes an object out of the sets that can hold it: its own
// generation's and, when it was entered as a container, every younger one.
void RemoveFromSets(QVObjectBase* obj) {
  const int32_t own = std::min(obj->m_generation, kMaxGeneration);
  if ((obj->m_flags & OBJFLAG_IN_YOUNGER_SETS) != 0) {
    for (int32_t g = 0; g <= own; ++g) RemoveFromSet(g, obj);
  } else {
    RemoveFromSet(own, obj);
  }
  obj->m_flags &= ~(OBJFLAG_IN_GEN_SET | OBJFLAG_IN_YOUNGER_SETS);
}

// An object destroyed outside the collector must not stay in the mark list.
void ForgetMarkEntry(QVObjectBase* obj) {
  if ((obj->m_flags & OBJFLAG_QUEUED) == 0) return;
  for (int32_t i = 0; i < g_GCMarkList.count; ++i) {
    GCMarkEntry& entry = g_GCMarkList.entries[i];
    if (entry.isValue == 0 && entry.ptr == obj) entry.ptr = nullptr;
  }
  obj->m_flags &= ~OBJFLAG_QUEUED;
}

void GatherRoots(GenerationRecord& record) {
  record.rootCount = 0;
  AppendRoot(record, g_StepHookInstance);
  AppendRoot(record, g_CameraRootObject);
  AppendRoot(record, g_WallpaperConfig);
  AppendRoot(record, g_WallpaperSubscriptionData);
  AppendRoot(record, g_DebuggerRootObject);
  // The globals that hold the game's object graph, and the root set.
  AppendRoot(record, GlobalObject);
  AppendRoot(record, GlobalScopeChain);
  AppendRoot(record, g_pGCRootSet);
  for (int32_t i = 0; i < record.rootCount; ++i) {
    QVObjectBase* root = record.roots[i];
    if (QueuedOrMarked(root)) continue;
    root->m_flags |= OBJFLAG_QUEUED;
    GC_AppendMarkEntry(root, false, true);
  }
}

// Starts a collection of generation g (state idle -> marking).
void BeginCollection(int32_t g) {
  GenerationRecord& record = g_GCGenerations[g];
  g_GCCollectGeneration = g;
  g_GCEpoch += 1;
  record.timePrevious = record.timeCurrent;
  record.timeCurrent = 0;
  int32_t lowest = 0x7fffffff;
  int32_t highest = -1;
  for (int32_t i = 0; i <= g; ++i) {
    lowest = std::min(lowest, g_GCGenerations[i].lowestSlot);
    highest = std::max(highest, g_GCGenerations[i].highestSlot);
  }
  g_RangeStart = lowest;
  g_RangeEnd = highest + 1;
  // Entries already scanned may name objects freed since; only the ones
  // never reached still carry the queued flag.
  for (int32_t i = g_GCMarkList.processed; i < g_GCMarkList.count; ++i) {
    GCMarkEntry& entry = g_GCMarkList.entries[i];
    if (entry.isValue == 0 && entry.ptr != nullptr) static_cast<QVObjectBase*>(entry.ptr)->m_flags &= ~OBJFLAG_QUEUED;
  }
  g_GCMarkList.count = 0;
  g_GCMarkList.processed = 0;
  g_GCState = GC_STATE_MARKING;
  g_GCMarkedCount = 0;
  g_GCBarrierLimit = g;
  uint32_t maxAge = 0;
  GCPtrHashMap& set = record.objects;
  if (set.slots != nullptr) {
    for (int32_t s = 0; s < set.capacity; ++s) {
      if (set.slots[s].hash == 0) continue;
      QVObjectBase* obj = static_cast<QVObjectBase*>(set.slots[s].key);
      if (obj->m_generation == g) maxAge = std::max(maxAge, g_GCEpoch - obj->m_birthEpoch);
      if (QueuedOrMarked(obj)) continue;
      obj->m_flags |= OBJFLAG_QUEUED;
      GC_AppendMarkEntry(obj, false, true);
    }
  }
  record.maxAge = maxAge;
}

int32_t WorkMinimum() {
  const int32_t live = g_GCObjectTable.used;
  if (g_GCPreviousLiveCount >= 0) {
    const int32_t growth = std::max(live - g_GCPreviousLiveCount, 0);
    g_GCSmoothedGrowth = float(growth) * 3.0f * 0.02f + g_GCSmoothedGrowth * 0.98f;
  }
  g_GCPreviousLiveCount = live;
  return int32_t(g_GCSmoothedGrowth);
}

// Scans the mark list from the saved position. False when the deadline
// passed first (the position is kept for the next step).
bool MarkFromList(bool forced, int32_t workMinimum, int64_t deadline, int32_t* processedOut) {
  const int32_t slots = BitmapSlots();
  int32_t processed = 0;
  while (g_GCMarkList.processed < g_GCMarkList.count) {
    // Marking appends to the list, which may move it: copy the entry out.
    const GCMarkEntry entry = g_GCMarkList.entries[g_GCMarkList.processed++];
    if (entry.ptr != nullptr) {
      if (entry.isValue != 0) {
        GC_MarkValue(static_cast<const RValue*>(entry.ptr));
      } else {
        QVObjectBase* obj = static_cast<QVObjectBase*>(entry.ptr);
        // A root older than the collected generation is still scanned.
        g_GCMarkIgnoreLimitOnce = entry.isRoot;
        obj->Mark(g_MarkBitmap, slots);
        g_GCMarkIgnoreLimitOnce = 0;
        obj->m_flags &= ~OBJFLAG_QUEUED;
      }
    }
    processed += 1;
    if (!forced && processed >= workMinimum && (processed & 31) == 0 && Timing_GetTime() > deadline) {
      *processedOut = processed;
      return false;
    }
  }
  *processedOut = processed;
  return true;
}

// Unmarked used slots of the range go to the dead list in slot order.
void Sweep(int32_t* liveOut, int32_t* firstDeadOut) {
  g_GCBarrierLimit = GC_NO_LIMIT;
  // Nothing refers to the waiting locals objects; they are kept all the same.
  GC_MarkPooledLocals(g_MarkBitmap, BitmapSlots());
  g_DeadList.count = 0;
  const GCObjectTable& t = g_GCObjectTable;
  const int32_t start = std::max(g_RangeStart, 0);
  const int32_t end = std::min({g_RangeEnd, t.capacity, g_MarkBitmapWords * 32});
  int32_t live = 0;
  int32_t firstDead = 0x7fffffff;
  for (int32_t word = start >> 5; start < end && word <= (end - 1) >> 5; ++word) {
    uint32_t inRange = ~0u;
    if (word == start >> 5) inRange &= ~0u << (start & 31);
    if (word == (end - 1) >> 5 && (end & 31) != 0) inRange &= ~0u >> (32 - (end & 31));
    const uint32_t used = t.usedBits[word] & inRange;
    const uint32_t marked = g_MarkBitmap[word] & used;
    live += std::popcount(marked);
    uint32_t dead = used & ~marked;
    while (dead != 0) {
      const int32_t slot = word * 32 + std::countr_zero(dead);
      dead &= dead - 1;
      QVObjectBase* obj = t.objects[slot];
      if (obj == nullptr) continue;
      if (slot < firstDead) firstDead = slot;
      AppendDead(obj);
    }
  }
  *liveOut = live;
  *firstDeadOut = firstDead;
}

// Calls "@@Dispose@@" of dead objects that have one. True when any had one:
// those objects then wait for the next collection.
bool RunDisposeMethods(int32_t g) {
  if (g_GCDisposeVarId < 0) g_GCDisposeVarId = Variable_GetId("@@Dispose@@");
  if (g_GCDisposeVarId < 0) return false;
  bool found = false;
  for (int32_t i = 0; i < g_DeadList.count; ++i) {
    QVObjectBase* obj = g_DeadList.items[i];
    if (obj->m_generation > g || obj->m_birthEpoch == g_GCEpoch || (obj->m_flags & OBJFLAG_DISPOSED) != 0) continue;
    RValue* method = obj->GetDisposeMethod();
    if (method == nullptr) continue;
    found = true;
    // Flagged first: the method may itself start a collection.
    obj->m_flags |= OBJFLAG_DISPOSED;
    if (GetRValueKind(method) == VALUE_OBJECT && method->pObj != nullptr &&
        method->pObj->m_kind == OBJECT_KIND_FUNCTION) {
      RValue result;
      SetRValueUndefined(&result);
      RValue callee = *method;
      // A bound method runs with its own self; the dead object is other.
      try {
        CallBoundMethod(obj, obj, &result, &callee, 0, nullptr);
      } catch (QVKRLException& thrown) {
        // Nothing above the collector could catch it.
        FreeRValue(&result);
        ReportUnhandledException(&thrown.value);
      }
      FreeRValue(&result);
    }
  }
  return found;
}

// Releases the elements of a dead array holder while every other array is
// still there: with copy on write, an element that is an array counts a
// reference on an array whose holder may die in the same sweep.
void ReleaseHolderElements(ArrayObject* holder) {
  ScriptArray* array = holder->m_array;
  if (array == nullptr) return;
  for (int32_t i = 0; i < array->length; ++i) {
    RValue* element = &array->items[i];
    ReplaceRValueUndefined(element);
  }
  array->length = 0;
}

// Frees the dead objects of generations up to g (from the last to the
// first), at once or through the free-list thread.
void FreeDead(int32_t g, bool atOnce) {
  GenerationRecord& record = g_GCGenerations[g];
  record.freed = 0;
  // Keep only the objects that go, in slot order.
  int32_t kept = 0;
  for (int32_t i = 0; i < g_DeadList.count; ++i) {
    QVObjectBase* obj = g_DeadList.items[i];
    if (obj->m_birthEpoch == g_GCEpoch || obj->m_generation > g) continue;
    g_DeadList.items[kept++] = obj;
  }
  for (int32_t i = kept; i-- > 0;) {
    QVObjectBase* obj = g_DeadList.items[i];
    if ((obj->m_flags & OBJFLAG_IN_GEN_SET) != 0) RemoveFromSets(obj);
    record.freed += 1;
  }
  if (atOnce) {
    // Arrays last, their elements first: nothing that dies here may touch
    // an array that already went. The kinds are read while all still live.
    QVObjectBase** items = g_DeadList.items;
    QVObjectBase** arrays = std::stable_partition(
        items, items + kept, [](const QVObjectBase* obj) { return obj->m_kind != OBJECT_KIND_ARRAY; });
    const int32_t others = int32_t(arrays - items);
    for (int32_t i = kept; i-- > others;) ReleaseHolderElements(static_cast<ArrayObject*>(items[i]));
    for (int32_t i = others; i-- > 0;) GC_FreeObjectSlot(items[i], true);
    for (int32_t i = kept; i-- > others;) GC_FreeObjectSlot(items[i], true);
  } else {
    for (int32_t i = kept; i-- > 0;) {
      QVObjectBase* obj = g_DeadList.items[i];
      obj->ReleaseWeakRefs();
      GC_ReleaseObjectSlot(obj);
      obj->m_slot = -1;
      obj->m_class = nullptr;
      GC_AddDeferredFree(obj);
    }
  }
  g_DeadList.count = 0;
}

// The sets of younger generations move up with the promotion that follows.
void ShiftSets(int32_t g) {
  if (g < 2) return;
  GCPtrHashMap& from = g_GCGenerations[g - 2].objects;
  if (from.slots != nullptr) {
    for (int32_t s = 0; s < from.capacity; ++s)
      if (from.slots[s].hash != 0)
        GenerationRecord_AddObject(&g_GCGenerations[g - 1], static_cast<QVObjectBase*>(from.slots[s].key));
  }
  from.Clear(false, true);
  // Sets 0..g-3 move up one record; generation 0 takes the emptied set.
  for (int32_t i = g - 2; i > 0; --i) {
    GCPtrHashMap& upper = g_GCGenerations[i].objects;
    GCPtrHashMap& lower = g_GCGenerations[i - 1].objects;
    std::swap(upper.capacity, lower.capacity);
    std::swap(upper.count, lower.count);
    std::swap(upper.mask, lower.mask);
    std::swap(upper.growThreshold, lower.growThreshold);
    std::swap(upper.slots, lower.slots);
    std::swap(upper.dispose, lower.dispose);
    std::swap(upper.longestProbe, lower.longestProbe);
    std::swap(upper.secondThreshold, lower.secondThreshold);
  }
}

inline bool SlotUsed(int32_t slot) { return (g_GCObjectTable.usedBits[slot >> 5] & (1u << (slot & 31))) != 0; }

void MoveObject(QVObjectBase* obj, int32_t from, int32_t to) {
  GCObjectTable& t = g_GCObjectTable;
  t.objects[to] = obj;
  t.objects[from] = nullptr;
  t.usedBits[to >> 5] |= 1u << (to & 31);
  t.usedBits[from >> 5] &= ~(1u << (from & 31));
  obj->m_slot = to;
}

// Promotion and, when the range got sparse, moving live objects down into
// the holes so the table stays dense.
void CompactAndPromote(int32_t g, int32_t live, int32_t firstDead) {
  const bool sparse = live > 0 && g_RangeEnd > g_RangeStart && double(g_RangeEnd - g_RangeStart) / live > 2.0;
  int32_t resetUpTo;
  if (g >= 2) resetUpTo = g - 2;
  else if (sparse) resetUpTo = g;
  else return;
  int32_t low = 0x7fffffff;
  int32_t high = -1;
  for (int32_t i = 0; i <= resetUpTo; ++i) {
    low = std::min(low, g_GCGenerations[i].lowestSlot);
    high = std::max(high, g_GCGenerations[i].highestSlot);
    g_GCGenerations[i].lowestSlot = 0x7fffffff;
    g_GCGenerations[i].highestSlot = -1;
  }
  GCObjectTable& t = g_GCObjectTable;
  const int32_t first = std::min(low, firstDead);
  high = std::min(high, t.capacity - 1);
  int32_t cursor = first - 1;
  for (int32_t s = std::max(first, 0); s <= high;) {
    if ((s & 31) == 0 && t.usedBits[s >> 5] == 0) {
      s += 32;
      continue;
    }
    if (!SlotUsed(s) || t.objects[s] == nullptr) {
      s += 1;
      continue;
    }
    QVObjectBase* obj = t.objects[s];
    if (obj->m_generation < g - 1) obj->m_generation += 1;
    do {
      cursor += 1;
    } while (cursor < s && (cursor < 0 || SlotUsed(cursor)));
    if (cursor < s) MoveObject(obj, s, cursor);
    else cursor = s;
    const int32_t gen = std::clamp(obj->m_generation, 0, kMaxGeneration);
    GenerationRecord& record = g_GCGenerations[gen];
    record.lowestSlot = std::min(record.lowestSlot, obj->m_slot);
    record.highestSlot = std::max(record.highestSlot, obj->m_slot);
    s += 1;
  }
  t.rangeDepth = 0;
  if (cursor <= t.capacity - 1 && t.rangeCapacity >= 2) {
    t.ranges[0] = std::max(cursor, 0);
    t.ranges[1] = t.capacity - 1;
    t.rangeDepth = 2;
  }
}

void RecordStatistics(int32_t g, int32_t counter, int64_t elapsed) {
  GenerationRecord& record = g_GCGenerations[g];
  const int32_t touched = g_GCMarkedCount;
  if (record.lastCollection == -1) {
    record.firstTouched = touched;
    record.firstFreed = record.freed;
    record.targetGeneration = g;
  } else {
    bool othersSince = false;
    for (int32_t i = 0; i < GC_GENERATION_COUNT; ++i)
      if (i != g && g_GCGenerations[i].lastCollection > record.lastCollection) othersSince = true;
    if (othersSince) {
      record.targetGeneration = g;
      for (int32_t i = g + 1; i < GC_GENERATION_COUNT; ++i) {
        if (g_GCGenerations[i].lastCollection <= record.lastCollection) continue;
        record.firstTouched = touched;
        record.freeRatio = touched == 0 ? 4096.0f : float(record.freed) / float(touched);
        record.targetGeneration = i;
        record.previousMaxAge = record.maxAge;
      }
    }
  }
  record.touched = touched;
  record.lastCollection = counter;
  record.timeCurrent += elapsed;
  g_GCFinishedThisFrame = true;
  ResetRange();
  g_GCState = GC_STATE_IDLE;
}

// One step of a collection of generation g.
void CollectStep(int32_t g, int32_t counter, bool forced) {
  SizeBitmap();
  if (g_GCState == GC_STATE_IDLE) {
    if (g_MarkBitmap != nullptr) memset(g_MarkBitmap, 0, sizeof(uint32_t) * size_t(g_MarkBitmapWords));
    if (g > kMaxGeneration) return;
    BeginCollection(g);
  }
  GenerationRecord& record = g_GCGenerations[g];
  const int64_t start = Timing_GetTime();
  const int64_t deadline = start + g_GCTimeBudget;

  GatherRoots(record);
  const int32_t workMinimum = WorkMinimum();

  int32_t processed = 0;
  if (!MarkFromList(forced, workMinimum, deadline, &processed)) {
    record.timeCurrent += Timing_GetTime() - start;
    return;
  }
  if (processed > 0 && !forced && record.timeCurrent > 0) {
    // Leave the sweep to the next frame when the last one took longer than
    // what is left of this one.
    const int64_t now = Timing_GetTime();
    const int64_t elapsed = now - start;
    if (now + (record.timePrevious - record.timeCurrent - elapsed) > deadline) {
      record.timeCurrent += elapsed;
      return;
    }
  }

  if (FreeListThread_InUse()) {
    if (!forced && !FreeListThread_Idle()) {
      record.timeCurrent += Timing_GetTime() - start;
      return;
    }
    FreeListThread_WaitIdle();
    GC_ProcessDecRefList();
  }
  g_GCMultithreaded = g_GCRequestedMultithreaded;
  const bool threaded = !forced && FreeListThread_InUse();

  g_GCPhaseTimes.sweepStart = Timing_GetTime();
  int32_t live = 0;
  int32_t firstDead = 0x7fffffff;
  Sweep(&live, &firstDead);

  g_GCPhaseTimes.disposeStart = Timing_GetTime();
  if (RunDisposeMethods(g)) {
    g_GCState = GC_STATE_DISPOSED;
    g_DeadList.count = 0;
    ResetRange();
    record.timeCurrent += Timing_GetTime() - start;
    return;
  }

  g_GCPhaseTimes.freeStart = Timing_GetTime();
  FreeDead(g, !threaded);
  if (threaded) FreeListThread_HandOff();

  g_GCPhaseTimes.setShiftStart = Timing_GetTime();
  ShiftSets(g);

  g_GCPhaseTimes.compactionStart = Timing_GetTime();
  CompactAndPromote(g, live, firstDead);

  RecordStatistics(g, counter, Timing_GetTime() - start);
}

}  // namespace

int32_t GC_ChooseNextGeneration(int32_t g) {
  GenerationRecord& record = g_GCGenerations[g];
  const int32_t touched = record.touched;
  const int32_t freed = record.freed;
  const int64_t time = record.timeCurrent;
  if (touched <= 200 && time <= 500) return 0;
  int32_t step = 0;
  const int32_t firstKept = record.firstTouched - record.firstFreed;
  const float f = record.freeRatio;
  if (firstKept > 0 && float(touched - freed) / float(firstKept) > 2.0f) {
    step = 1;
  } else if (g < 3 && touched > 0 && f == 0.0f) {
    step = 1;
  } else if (g < 3 && touched > 0 && f > 0.0f) {
    const float ratio = float(freed) / float(touched);
    if (ratio < 4.0f && ratio / f < 0.5f) step = 1;
    record.freeRatio = f * 1.1f;
  }
  if (step == 0 && (g == 1 || g == 2)) {
    const int64_t before = g_GCGenerations[g - 1].timeCurrent;
    if (before > 0 && double(time) / double(before) > 2.0) step = 1;
  }
  if (step == 0) return 0;
  int32_t next = g + step;
  if (next >= 4) {
    next = 3;
    g_GCGenerations[3].firstTouched = g_GCGenerations[3].touched;
  }
  return next;
}

void GC_Collect(int32_t generation) {
  g_GCFinishedThisFrame = false;
  if (!g_GCEnabled && !g_GCForceCollect) return;
  const bool forced = g_GCForceCollect || generation >= 0;
  if (forced && g_GCState != GC_STATE_IDLE) g_GCState = GC_STATE_IDLE;
  g_GCForceCollect = false;

  int32_t g;
  if (g_GCState == GC_STATE_IDLE) {
    if (generation < 0) {
      g = std::max(g_GCNextGeneration, std::min(g_GCRequestedGeneration + 1, 3));
      g_GCRequestedGeneration = -1;
    } else {
      g = generation;
    }
    if (g > kMaxGeneration) {
      // Nothing to collect: only the bitmap is cleared.
      CollectStep(g, g_GCCollectionCounter, true);
      return;
    }
    g_GCNextGeneration = g;
    if (g > 0) ShrinkYoungerSets(g);
  } else {
    g = g_GCNextGeneration;
  }

  CollectStep(g, g_GCCollectionCounter, forced);
  if (g_GCState == GC_STATE_MARKING) return;
  if (g_GCState == GC_STATE_DISPOSED) {
    g_GCState = GC_STATE_IDLE;
    g_GCLastCollectedGeneration = g;
  } else {
    g_GCLastCollectedGeneration = g;
    g_GCNextGeneration = GC_ChooseNextGeneration(g);
  }
  g_GCCollectionCounter += 1;
}

void GC_RemoveObject(QVObjectBase* obj) {
  if (obj == nullptr || obj->m_generation < 0) return;
  const int32_t own = std::min(obj->m_generation, kMaxGeneration);
  for (int32_t g = 0; g <= own; ++g) RemoveFromSet(g, obj);
  obj->m_flags &= ~(OBJFLAG_IN_GEN_SET | OBJFLAG_IN_YOUNGER_SETS);
  ForgetMarkEntry(obj);
}

void GC_Reset() {
  if (g_GCMultithreaded) FreeListThread_WaitIdle();
  GC_ProcessDecRefList();
  g_GCNextGeneration = 0;
  g_GCCollectionCounter = 0;
  for (int32_t g = 0; g < GC_GENERATION_COUNT; ++g) GenerationRecord_Reset(&g_GCGenerations[g]);
  // The objects that outlive the reset must stay inside their generation's
  // slot range, or no later collection would ever sweep them.
  const GCObjectTable& t = g_GCObjectTable;
  for (int32_t slot = 0; slot < t.capacity; ++slot) {
    QVObjectBase* obj = t.objects[slot];
    if (obj == nullptr) continue;
    GenerationRecord& record = g_GCGenerations[std::clamp(obj->m_generation, 0, kMaxGeneration)];
    record.lowestSlot = std::min(record.lowestSlot, slot);
    record.highestSlot = std::max(record.highestSlot, slot);
  }
}

void GC_FullCollectForGameChange() {
  if (g_Headless) return;
  const bool enabled = g_GCEnabled;
  g_GCEnabled = true;
  GC_Collect(4);
  FreeListThread_WaitIdle();
  GC_ProcessDecRefList();
  g_GCEnabled = enabled;
}

void GC_ReleaseGlobalRoots() {
  if (g_GCMultithreaded) {
    FreeListThread_WaitIdle();
    GC_ProcessDecRefList();
  }
  // The global instance and the root set hold the game's object graph: out
  // of every generation set as well, the full collection after this frees
  // them with everything only they kept.
  for (QVObjectBase* holder : {GlobalObject, static_cast<QVObjectBase*>(g_pGCRootSet)}) {
    if (holder == nullptr) continue;
    for (int32_t g = 0; g < GC_GENERATION_COUNT; ++g) RemoveFromSet(g, holder);
    holder->m_flags &= ~(OBJFLAG_IN_GEN_SET | OBJFLAG_IN_YOUNGER_SETS);
  }
  GlobalObject = nullptr;
  g_pGCRootSet = nullptr;
  GlobalScopeChain = nullptr;
  g_StepHookInstance = nullptr;
  g_CameraRootObject = nullptr;
  g_WallpaperConfig = nullptr;
  g_WallpaperSubscriptionData = nullptr;
  g_DebuggerRootObject = nullptr;
}
