#pragma once
// The ds_map table: script-visible maps from value keys to values, reached
// by index. Asynchronous events hand their results to scripts in such maps.
// g_DsMapLock guards the table and every map edit; it is taken after the
// async lock.
#include <cstdint>

#include "Files/Code/RValue.h"
#include "Platform/Mutex.h"

struct QVObjectBase;

struct DsMapEntry {
  RValue key;
  RValue value;
  DsMapEntry* next;
};

class CDsMap {
 public:
  static constexpr int32_t kBucketCount = 64;

  CDsMap();
  // Releases every key and value.
  ~CDsMap();
  CDsMap(const CDsMap&) = delete;
  CDsMap& operator=(const CDsMap&) = delete;

  // Strings hash by their CRC-32 text hash, every other key by its number.
  static uint32_t HashKey(const RValue* key);
  // Adds copies of key and value; false (nothing added) when an equal key
  // is already there.
  bool Add(const RValue* key, const RValue* value);
  // Null when the key is absent.
  DsMapEntry* Find(const RValue* key) const;
  // Convenience forms of Find for the common key kinds.
  DsMapEntry* FindString(const char* key) const;

  int32_t m_Count = 0;
  int32_t m_BucketCount = kBucketCount;
  DsMapEntry** m_Buckets = nullptr;
  QVObjectBase* m_Holder = nullptr;  // collector holder that stores are charged to; may be null
};

class CDsList;
class CDsStack;
class CDsQueue;
class CDsPriority;

// The data-structure tables (grids live in DsGrids). Null entries are free
// slots; the list, stack, queue and priority tables are kept by
// Support_Data_Structures_Lists.
struct DsTablesRecord {
  int32_t mapCount = 0;  // slots in maps
  CDsMap** maps = nullptr;
  int32_t listCount = 0;
  CDsList** lists = nullptr;
  int32_t stackCount = 0;
  CDsStack** stacks = nullptr;
  int32_t queueCount = 0;
  CDsQueue** queues = nullptr;
  int32_t priorityCount = 0;
  CDsPriority** priorities = nullptr;
};
extern DsTablesRecord DsTables;

extern LazyMutex g_DsMapLock;

// The first free slot of the map table (growing it when every slot is in
// use). The caller stores its map there while still holding g_DsMapLock;
// -1 when the table cannot grow.
int32_t DsMap_ReserveIndex();
// The map at an index; null for a free slot or an index out of range.
CDsMap* DsMap_Get(int32_t index);
// A new map in a new slot, filled from `count` triples {const char* key,
// double number, const char* text}; a null text stores the number. Returns
// the index, -1 when it could not be stored.
int32_t CreateDsMap(int32_t count, ...);
// Destroys the map at index and frees its slot. An empty slot writes
// "DestroyDsMap Attempting to destroy map that has already been destroyed
// %d\n" to the error console and returns false.
bool DestroyDsMap(int32_t index);
// Frees every map and list and their tables.
void DataStructures_FreeAll();
