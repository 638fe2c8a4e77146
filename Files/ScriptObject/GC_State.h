#pragma once
// The collector state that object allocation, the write barrier and marking
// share with the collector: epoch, generation records, the mark list, the
// context stack and the batches that freed objects hand their values to.
#include <atomic>
#include <cstdint>

#include "Platform/CHashMap.h"

struct QVObjectBase;
struct RValue;

constexpr int GC_GENERATION_COUNT = 5;
constexpr int32_t GC_NO_LIMIT = 5;  // barrier limit outside a collection

enum GCStateValue : int32_t {
  GC_STATE_IDLE = 0,
  GC_STATE_MARKING = 1,
  GC_STATE_DISPOSED = 2,
};

struct GCClassCount {
  char* name;  // a copy; null allowed
  uint32_t count;
};

struct GenerationRecord {
  GCPtrHashMap objects;  // what a collection of this generation treats as extra roots
  QVObjectBase** roots = nullptr;
  int32_t rootCount = 0;
  int32_t rootCapacity = 0;
  int32_t lowestSlot = 0x7fffffff;
  int32_t highestSlot = -1;
  int32_t lastCollection = -1;
  int32_t firstTouched = 0;
  int32_t firstFreed = 0;
  int32_t touched = 0;
  int32_t freed = 0;
  float freeRatio = 4096.0f;
  uint32_t previousMaxAge = 0;
  uint32_t maxAge = 0;
  int32_t targetGeneration = 0;
  int64_t timeCurrent = 0;
  int64_t timePrevious = 0;
  GCClassCount* classCounts = nullptr;
  int32_t classCountCount = 0;
  int32_t classCountCapacity = 0;
};

// Five records, index 0 the youngest; never destroyed.
extern GenerationRecord* const g_GCGenerations;

// The collection's own state, one record; the rest of the engine uses the
// names below, which refer to its members.
struct GCCollectionState {
  uint32_t epoch = 1;
  int32_t state = GC_STATE_IDLE;  // GCStateValue
  int32_t collectGeneration = GC_NO_LIMIT;  // generation being collected
  int32_t barrierLimit = GC_NO_LIMIT;  // highest generation the barrier and marking queue
  uint8_t markIgnoreLimitOnce = 0;  // lets the next Mark ignore the limit
  int32_t markedCount = 0;  // objects marked in this collection
  int32_t requestedGeneration = -1;  // depth hint raised by assignments; -1 none
  int32_t allocGeneration = 0;  // generation new objects are born in
  int32_t disposeVarId = -1;  // id of "@@Dispose@@", -1 until known
  // The object whose variable the interpreter is accessing; the array
  // routines charge their stores to it.
  QVObjectBase* variableOwner = nullptr;
};
extern GCCollectionState g_GCCollection;

inline uint32_t& g_GCEpoch = g_GCCollection.epoch;
inline int32_t& g_GCState = g_GCCollection.state;
inline int32_t& g_GCCollectGeneration = g_GCCollection.collectGeneration;
inline int32_t& g_GCBarrierLimit = g_GCCollection.barrierLimit;
inline uint8_t& g_GCMarkIgnoreLimitOnce = g_GCCollection.markIgnoreLimitOnce;
inline int32_t& g_GCMarkedCount = g_GCCollection.markedCount;
inline int32_t& g_GCRequestedGeneration = g_GCCollection.requestedGeneration;
inline int32_t& g_GCAllocGeneration = g_GCCollection.allocGeneration;
inline int32_t& g_GCDisposeVarId = g_GCCollection.disposeVarId;
inline QVObjectBase*& g_VariableOwner = g_GCCollection.variableOwner;

// Mark list.
struct GCMarkEntry {
  void* ptr;
  uint8_t isValue;  // 0: object, 1: script value
  uint8_t isRoot;
};
struct GCMarkList {
  GCMarkEntry* entries = nullptr;
  int32_t count = 0;
  int32_t capacity = 0;
  int32_t processed = 0;
};
extern GCMarkList g_GCMarkList;

// Queues an object for scanning unless it is queued already or marked in
// this epoch (or, not as a root, older than the collected generation).
void GC_AddToMarkList(QVObjectBase* obj, bool isRoot);
// Appends an entry with no tests (the entry must not be queued yet).
void GC_AppendMarkEntry(void* ptr, bool isValue, bool isRoot);

// Context stack: its top is the container the barrier charges stores to.
struct GCContextStack {
  QVObjectBase** items = nullptr;
  int32_t count = 0;
  int32_t capacity = 0;
  int32_t lostPushes = 0;  // pushes that found no memory; their pops pop nothing
};
extern GCContextStack g_ContextStack;
void PushContextStack(QVObjectBase* obj);
void PopContextStack();
inline QVObjectBase* GetContextStackTop() {
  return g_ContextStack.count > 0 ? g_ContextStack.items[g_ContextStack.count - 1] : nullptr;
}
// PushContextStack(nullptr) and its pop, done in place while the stack has
// room and no lost pushes (the functions do the rest).
inline void PushEmptyContext() {
  GCContextStack& stack = g_ContextStack;
  if (stack.lostPushes == 0 && stack.count < stack.capacity) {
    stack.items[stack.count++] = nullptr;
  } else {
    PushContextStack(nullptr);
  }
}
inline void PopEmptyContext() {
  GCContextStack& stack = g_ContextStack;
  if (stack.lostPushes == 0 && stack.count > 0) {
    --stack.count;
  } else {
    PopContextStack();
  }
}

// Where objects freed for the free-list thread put what must be released on
// the main thread. The counts are read by that thread, hence atomic.
struct GCFreeBatch {
  RValue* slotFirst = nullptr;  // chain of released value slots
  RValue* slotLast = nullptr;
  RValue** values = nullptr;  // values whose string or array awaits release
  uint8_t* valueFlags = nullptr;  // 1: a member slot to give back once released
  std::atomic<uint32_t> valueCapacity{0};
  std::atomic<uint32_t> valueCount{0};
  QVObjectBase** objects = nullptr;  // array holders awaiting destruction
  std::atomic<uint32_t> objectCapacity{0};
  std::atomic<uint32_t> objectCount{0};
};
// The decref list: the global batch.
extern GCFreeBatch g_GCDecRefList;

void GCFreeBatch_AddValue(GCFreeBatch* batch, RValue* value, uint8_t flag);
void GCFreeBatch_AddObject(GCFreeBatch* batch, QVObjectBase* obj);
// Links a released value slot onto the batch's slot chain.
void GCFreeBatch_AddSlot(GCFreeBatch* batch, RValue* slot);

void GenerationRecord_Init(GenerationRecord* record);
void GenerationRecord_Reset(GenerationRecord* record);
void GenerationRecord_CountClass(GenerationRecord* record, const char* className);
void GenerationRecord_ClearClassCounts(GenerationRecord* record);
// Enters an object into the record's set (the set is made on first use).
void GenerationRecord_AddObject(GenerationRecord* record, QVObjectBase* obj);
