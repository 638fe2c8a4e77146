#pragma once
// ds_map: a chained hash table keyed by script values, keys compared within
// the data-structure precision. The bucket count is fixed when the map is
// made; it never rehashes. Walks go bucket by bucket, each bucket in
// insertion order.
#include <cstdint>

#include "Files/Code/RValue.h"

class DsReference;
struct PtrVector;

struct DsMapPair {
  RValue key;
  RValue value;
  // While the value carries a nesting mark: the serial of the structure the
  // mark was made for (DsMarkStored).
  uint64_t nested;
  // Releases both values (left undefined).
  void Clear();
  void SetKey(const RValue* v, DsReference* holder);
  void SetValue(const RValue* v, DsReference* holder);
};

struct DsMapEntry {
  DsMapEntry* prev;
  DsMapEntry* next;
  uint32_t hash;
  DsMapPair pair;  // owned
};

struct DsMapBucket {
  DsMapEntry* first;
  DsMapEntry* last;
};

struct DsHashTable {
  DsMapBucket* buckets = nullptr;
  int32_t mask = -1;  // bucket count - 1
  int32_t count = 0;

  bool Init(int32_t bucketCount);
  void InsertEntry(uint32_t hash, DsMapEntry* entry);
  void RemoveEntry(DsMapEntry* entry);
  int32_t BucketCount() const { return mask + 1; }
};

class CDsMap {
 public:
  static constexpr int32_t kDefaultBuckets = 256;
  // Larger requests are capped: buckets cost memory whether used or not.
  static constexpr int32_t kMaxBuckets = 1 << 20;

  // Counts below 1 take the default.
  explicit CDsMap(int32_t bucketCount = kDefaultBuckets);
  // Clears (destroying owned nested structures), then frees the table.
  ~CDsMap();
  CDsMap(const CDsMap&) = delete;
  CDsMap& operator=(const CDsMap&) = delete;

  static uint32_t HashKey(const RValue* key);

  DsMapPair* Find(const RValue* key) const;
  bool Exists(const RValue* key) const { return Find(key) != nullptr; }
  // False (nothing changes) when the key is there already.
  bool Add(const RValue* key, const RValue* value);
  // Stores or replaces key and value; out (when given) gets the old value,
  // or the new one for a new key, without nesting marks. Illegal key kinds
  // are reported and stored.
  void Set(const RValue* key, const RValue* value, RValue* out);
  // Replaces the value of an existing key (true) or adds the pair (false).
  bool Replace(const RValue* key, const RValue* value);
  void Delete(const RValue* key);
  // Neighbours in walk order; null at the ends and for an absent key.
  DsMapPair* FindNextKey(const RValue* key) const;
  DsMapPair* FindPreviousKey(const RValue* key) const;
  // Walk order.
  DsMapEntry* FirstEntry() const;
  DsMapEntry* NextEntry(const DsMapEntry* entry) const;
  DsMapEntry* LastEntry() const;
  // Destroys owned nested structures, releases every pair and the holder.
  void Clear();
  // Becomes a copy of the source (marks included; no nested destruction).
  void Assign(const CDsMap* source);
  // Frees every pair, last bucket first; the buckets stay.
  void FreeEntries();

  // The collector's three walks over keys and values.
  void MarkValues() const;
  void CollectObjects(PtrVector* out) const;
  void VisitObjects(uint32_t* bitmap, int32_t bitmapSize) const;

  // A string key given as C text.
  DsMapPair* FindString(const char* key) const;
  // Adds a string key with the text as a string, or the number when the
  // text is null. Takes no lock.
  static bool AddFromC(CDsMap* map, const char* key, const char* text, double number);

  int32_t Count() const { return table.count; }

  DsHashTable table;
  uint32_t stamp = 0;
  DsReference* holder = nullptr;
  // Unique to this map for the run: an index can be freed and taken by
  // another map, a serial never repeats.
  const uint64_t serial;

 private:
  DsMapEntry* FindEntry(const RValue* key, uint32_t hash) const;
  // The new entry; null when memory ran out.
  DsMapEntry* Append(uint32_t hash, const RValue* key, const RValue* value);
};

// The map at an index (under the data-structure lock); null when none.
CDsMap* FindDsMap(int32_t index);
// Under the data-structure lock: the first free map index (the caller
// stores its map there while still holding the lock); -1 when out of memory.
int32_t DsMap_ReserveIndex();
// A new published map filled from `count` triples {const char* key, double
// number, const char* text or null}; a repeated key keeps its first value.
// Any thread. Returns the index, -1 when it could not be stored.
int32_t CreateDsMap(int32_t count, ...);
// Add one pair to a live map by index, under the lock; false when the map
// does not exist or the key is null. DsMapAddStruct is main thread only.
bool DsMapAddNumber(int32_t index, const char* key, double number);
bool DsMapAddStringValue(int32_t index, const char* key, const char* text);
bool DsMapAddBool(int32_t index, const char* key, int32_t truth);
bool DsMapAddStruct(int32_t index, const char* key, QVObjectBase* object);
// The adders of the extension table: true only when the key was new (an
// equal key keeps its value); false too for a map that does not exist.
bool DsMapAddDouble(int32_t index, const char* key, double number);
bool DsMapAddString(int32_t index, const char* key, const char* text);
// A copy of any value, and an int64: true when the map exists and the key
// is not null.
bool DsMapAddValue(int32_t index, const char* key, const RValue* value);
bool DsMapAddInt64(int32_t index, const char* key, int64_t number);
// Destroys a live map and frees its index; false for an empty slot.
bool DsMap_Destroy(int32_t index);
// As DsMap_Destroy; a dead index prints "DestroyDsMap Attempting to destroy
// map that has already been destroyed %d\n" unless quiet.
bool DestroyDsMap(int32_t index, bool quiet = false);

// A map the runtime made and publishes to scripts (async_load, event_data).
// A script may destroy it and make its own, which can take the same index:
// the hold destroys only the map it was taken on.
struct DsMapHold {
  int32_t index = -1;
  uint64_t serial = 0;  // 0: no map was there
};
// The map now at the index; -1 or an empty slot holds nothing.
DsMapHold DsMap_Hold(int32_t index);
// Destroys the held map while its slot still holds it. Otherwise (an index
// of 0 or more whose slot is empty or holds another map) the slot is left
// and, unless quiet, the "already been destroyed" line is printed.
bool DsMap_DestroyHeld(const DsMapHold& hold, bool quiet = false);
