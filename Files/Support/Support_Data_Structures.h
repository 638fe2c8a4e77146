#pragma once
// The store of the six data-structure kinds that scripts hold by index: one
// table per kind, the data-structure lock, the collector holder a container
// gets once it stores an object, the guard against destroying nested maps
// and lists twice, and the shutdown that empties every table.
//
// The data-structure lock guards the map and list tables and the contents of
// maps and lists; other threads build ds_maps under it. It is re-entrant and
// is taken after the async lock. Stacks, queues, grids and priority queues
// are main-thread only.
#include <cstdint>
#include <cstring>

#include "Files/Code/Code_Args.h"
#include "Files/ScriptObject/QVObjectBase.h"
#include "Platform/FreeSlots.h"
#include "Platform/MemoryManager.h"
#include "Platform/Mutex.h"

class CDsMap;
class CDsList;
class CDsStack;
class CDsQueue;
class CDsGrid;
class CDsPriority;

// The kind number a holder (and ds_exists) names its container by.
enum DsKind : int32_t {
  DS_KIND_RELEASED = -1,
  DS_KIND_MAP = 1,
  DS_KIND_LIST = 2,
  DS_KIND_STACK = 3,
  DS_KIND_QUEUE = 4,
  DS_KIND_GRID = 5,
  DS_KIND_PRIORITY = 6,
};

// Marks in a stored value's kind word: the value is the index of a map or a
// list that the container owns. A value with both counts as a map. Marks
// live only in a map's pair values and a list's elements: every store into
// a container drops the marks of what it copies, and every value a
// container hands out leaves them behind.
constexpr uint32_t DS_MARK_MAP = 0x80000000u;
constexpr uint32_t DS_MARK_LIST = 0x40000000u;
constexpr uint32_t DS_MARKS = DS_MARK_MAP | DS_MARK_LIST;

// Value kinds that make a container get its holder: array, struct or
// method, accessor.
constexpr uint32_t DS_HOLDER_KIND_MASK = 0x844;
inline bool DsNeedsHolder(const RValue* v) {
  const uint32_t kind = GetRValueKind(v);
  return kind < 32 && ((1u << kind) & DS_HOLDER_KIND_MASK) != 0;
}

// One kind's table: indices are slots; a freed slot is handed out again by
// the next reservation; `length` never shrinks; growth is 16 slots at a time.
template <class T>
struct DsTable {
  static constexpr int32_t kGrowth = 16;
  T** slots = nullptr;
  int32_t length = 0;  // slots handed out so far
  int32_t capacity = 0;  // slots allocated; those at and past length are null
  FreeSlots freed;  // the emptied slots below length

  // The first empty slot, or a new one at the end; -1 when memory runs out.
  int32_t ReserveIndex() {
    const int32_t reused = freed.Lowest(length, [this](int32_t i) { return slots[i] == nullptr; });
    if (reused >= 0) return reused;
    if (length == capacity) {
      const int32_t grown = length + kGrowth;
      void* block = MemoryManager::Realloc(slots, sizeof(T*) * static_cast<uint64_t>(grown), __FILE__, __LINE__, false);
      if (block == nullptr) return -1;
      slots = static_cast<T**>(block);
      memset(slots + capacity, 0, sizeof(T*) * static_cast<size_t>(grown - capacity));
      capacity = grown;
    }
    freed.Handed(length);
    return length++;
  }
  T* Find(int32_t index) const { return index >= 0 && index < length ? slots[index] : nullptr; }
  // Empties the slot and gives what it held.
  T* Take(int32_t index) {
    T* item = Find(index);
    if (item != nullptr) {
      slots[index] = nullptr;
      freed.Freed(index);
    }
    return item;
  }
  void* const* Live() const { return reinterpret_cast<void* const*>(slots); }
};

// The structure a builtin argument names (a reference of the kind or a
// plain index), checked against the kind's table; a failed check reports
// "%s argument %d invalid reference to (%s) - requested %d max is %d" and
// gives null.
template <class T>
T* DsArgument(RValue* args, int index, RefKind refType, const DsTable<T>& table) {
  return table.Find(QVGRefChecked(args, index, refType, table.length, table.Live()));
}

// A serial for a new map or list: unique for the run and never 0. An index
// is handed out again once freed; a serial never is.
uint64_t DsNewSerial();

// The structure at an index while it is still the one of that serial; null
// once the script destroyed it, whatever took the index since. For kinds
// that keep a serial (maps and lists).
template <class T>
T* DsFindSame(const DsTable<T>& table, int32_t index, uint64_t serial) {
  T* item = table.Find(index);
  return item != nullptr && serial != 0 && item->serial == serial ? item : nullptr;
}

// Everything the data-structure store keeps for the process.
struct DsTablesRecord {
  DsTable<CDsMap> maps;
  DsTable<CDsList> lists;
  DsTable<CDsStack> stacks;
  DsTable<CDsQueue> queues;
  DsTable<CDsGrid> grids;
  DsTable<CDsPriority> priorities;
  uint32_t stampCounter = 1;  // the last stamp handed to a nested destruction
  double precision = 1e-08;  // DsPrecision; a game change keeps it
};
extern DsTablesRecord DsTables;

// The epsilon every data-structure comparison uses (ds_set_precision).
inline double& DsPrecision() { return DsTables.precision; }

extern LazyMutex g_DsLock;
void DsLock_Init();
void DsLock_Enter();
void DsLock_Leave();
using DsLockScope = MutexScope<LazyMutex>;

// The collector holder of one container: a root while the container stores
// objects, marking what the container holds.
class DsReference : public SelfDeletingObject {
 public:
  DsReference(int32_t kind, void* container);
  bool Mark(uint32_t* bitmap, int32_t bitmapSize) override;
  // Frees the holder's own slots and the holder.
  void Destroy();

  int32_t kind;  // DsKind; DS_KIND_RELEASED after release
  void* container;  // not owned
};

// The container's holder, made on first need (main thread only).
DsReference* DsHolder_Ensure(DsReference*& holder, int32_t kind, void* container);
// Releases the holder (its kind becomes -1, it leaves the root set) and
// forgets it; the collector frees it later.
void DsHolder_Release(DsReference*& holder);

// Copies a value into container storage with the holder on the context
// stack, so the write barrier charges the store to the container.
void DsStoreValue(RValue* dest, const RValue* src, DsReference* holder);

// A mark names one structure, not only an index: the owner keeps, beside the
// marked value (in the map's pair, in the list's slot), the serial of the
// structure the mark was made for. Once that structure is destroyed, by the
// script or by the runtime, the mark names nothing, whatever takes the index
// afterwards.
//
// The index a marked value names in the table of its marked kind: a number,
// or a reference of that kind; -1 for anything else.
int32_t DsMarkedIndex(const RValue* value);
// The serial of the live structure a value with these marks names now; 0
// when it names none. What a marking keeps beside the value it marks.
uint64_t DsNamedSerial(const RValue* value, uint32_t marks);
// Sets the marks on a stored value and the serial its owner keeps beside it
// to that of the structure the value names now.
void DsMarkStored(RValue* stored, uint64_t* serial, uint32_t marks);
// The live map or list a stored marked value and its kept serial name, or
// null; isMap says which.
void* DsMarkedTarget(const RValue* value, uint64_t serial, bool* isMap);

// The nested destruction of a marked value: destroys the map or list it
// names (its index and kept serial) unless that structure is `running` or
// already being cleared or destroyed (its stamp is set).
void DsDestroyNested(const RValue* value, uint64_t serial, const void* running);

// Shutdown and game change: destroys every structure of every kind; the
// tables keep their length; async_load becomes -1.
void DataStructures_FreeAll();

#include "Files/Support/Support_Data_Structures_Map.h"
