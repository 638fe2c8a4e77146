/*
 * Stores script value pairs in doubly linked bucket chains and reaches whole maps by index through
 * DsTables. A lookup hashes the key, masks the hash to a bucket and compares along that chain;
 * Add, Set and Assign then hand new pairs to Append, which links them at the chain's tail. Values
 * needing a collector holder get one made before they are stored. The index functions at the end
 * take g_DsLock around finding, publishing or destroying a map, while most CDsMap methods take no
 * lock themselves and leave that to the caller.
 */
#include "Files/Support/Support_Data_Structures_Map.h"

#include <cstdarg>
#include <cstring>

#include "Files/Base/Console.h"
#include "Files/Code/Code_Convert.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/RefString.h"
#include "Files/ScriptObject/GC_Barrier.h"
#include "Files/Support/Support_Data_Structures.h"
#include "Files/Support/Support_Data_Structures_Compare.h"
#include "Platform/CHashMap.h"
#include "Platform/Hash.h"

// --- pairs and the hash table ---

void DsMapPair::Clear() {
  // Each half is set back to undefined after its release because CDsMap::Clear calls this first
  // and FreeEntries later frees the same pair again.
  FreeRValue(&key);
  SetRValueUndefined(&key);
  FreeRValue(&value);
  SetRValueUndefined(&value);
}

void DsMapPair::SetKey(const RValue* v, DsReference* holder) { DsStoreValue(&key, v, holder); }
void DsMapPair::SetValue(const RValue* v, DsReference* holder) { DsStoreValue(&value, v, holder); }

bool DsHashTable::Init(int32_t bucketCount) {
  buckets = static_cast<DsMapBucket*>(
      MemoryManager::CheckedAlloc(sizeof(DsMapBucket) * static_cast<uint64_t>(bucketCount), __FILE__, __LINE__, true));
  // 256 buckets give mask 255, so hash 0x1234 lands in bucket 0x34 (52). A failed allocation
  // leaves mask -1, which makes BucketCount() 0 and lets the walks end without touching the null
  // array.
  mask = buckets != nullptr ? bucketCount - 1 : -1;
  count = 0;
  return buckets != nullptr;
}

// Appending at the tail keeps a bucket in insertion order. The full hash is kept in the entry
// because RemoveEntry and NextEntry work out the bucket from it again. Duplicates are not checked
// here.
void DsHashTable::InsertEntry(uint32_t hash, DsMapEntry* entry) {
  DsMapBucket& bucket = buckets[hash & static_cast<uint32_t>(mask)];
  entry->hash = hash;
  entry->next = nullptr;
  entry->prev = bucket.last;
  if (bucket.last != nullptr) {
    bucket.last->next = entry;
  } else {
    bucket.first = entry;
  }
  bucket.last = entry;
  count += 1;
}

// Only unlinks: the entry keeps its own links and its memory, and the caller frees it afterwards.
// A missing neighbour means the entry was at that end, so the bucket's first or last pointer moves
// instead.
void DsHashTable::RemoveEntry(DsMapEntry* entry) {
  DsMapBucket& bucket = buckets[entry->hash & static_cast<uint32_t>(mask)];
  if (entry->prev != nullptr) {
    entry->prev->next = entry->next;
  } else {
    bucket.first = entry->next;
  }
  if (entry->next != nullptr) {
    entry->next->prev = entry->prev;
  } else {
    bucket.last = entry->prev;
  }
  count -= 1;
}

// --- the map ---

namespace {

// Reads g_Crc32Table, which the map constructor sets up through InitCrc32Table. The result is used
// without a final inversion, so any other code that compares hashes must do the same.
uint32_t Crc32Bytes(const void* bytes, size_t n) {
  uint32_t crc = 0xFFFFFFFFu;
  const auto* p = static_cast<const uint8_t*>(bytes);
  for (size_t i = 0; i < n; ++i) crc = g_Crc32Table[(crc ^ p[i]) & 0xFF] ^ (crc >> 8);
  return crc;
}

uint32_t HashReal(double d) {
  // -0 and 0 compare equal, so they must be one key.
  if (d == 0.0) d = 0.0;
  return Crc32Bytes(&d, sizeof d);
}

// Set reports a kind outside this list but still goes on to store the pair; Add and Replace do not
// consult it.
bool LegalKey(const RValue* key) {
  switch (GetRValueKind(key)) {
    case VALUE_REAL:
    case VALUE_STRING:
    case VALUE_ARRAY:
    case VALUE_PTR:
    case VALUE_UNDEFINED:
    case VALUE_OBJECT:
    case VALUE_INT32:
    case VALUE_INT64:
    case VALUE_BOOL:
    case VALUE_REF: return true;
    default: return false;
  }
}

// The entry must already be out of its chain, or the whole chain about to be reset as in
// FreeEntries, since no links are repaired here.
void FreePair(DsMapEntry* entry) {
  FreeRValue(&entry->pair.key);
  FreeRValue(&entry->pair.value);
  MemoryManager::Free(entry);
}

// The caller owns the string made here and releases it with FreeRValue.
void MakeString(RValue* v, const char* text) {
  v->flags = 0;
  CreateRValueString(v, text);
}

}  // namespace

CDsMap::CDsMap(int32_t bucketCount) : serial(DsNewSerial()) {
  InitCrc32Table();
  // A request of 0 or -5 becomes 256. If the allocation below fails the map still exists with null
  // buckets, which is why lookups and stores test for them.
  if (bucketCount < 1) bucketCount = kDefaultBuckets;
  if (bucketCount > kMaxBuckets) bucketCount = kMaxBuckets;
  table.Init(bucketCount);
}

CDsMap::~CDsMap() {
  // Clear has to run while the buckets still exist, because it reaches the nested structures by
  // walking them.
  Clear();
  MemoryManager::Free(table.buckets);
  table.buckets = nullptr;
  table.mask = -1;
  DsHolder_Release(holder);
}

// Keys that should match must hash alike, whatever their kind. Strings hash by text, arrays,
// objects and the like by their 8-byte payload rather than their contents, and the remaining
// numeric kinds as reals, so an int32 5 and a real 5.0 meet in one bucket.
uint32_t CDsMap::HashKey(const RValue* key) {
  switch (GetRValueKind(key)) {
    case VALUE_STRING: return Crc32String(RValueStringText(key));
    case VALUE_ARRAY:
    case VALUE_PTR:
    case VALUE_VEC3:
    case VALUE_OBJECT:
    case VALUE_VEC4:
    case VALUE_VEC44:
    case VALUE_ACCESSOR: return Crc32Bytes(&key->v64, sizeof key->v64);
    case VALUE_UNDEFINED:
    case VALUE_UNSET: return 0;
    case VALUE_REAL: return HashReal(key->val);
    default: {
      // Bits outside KIND_MASK are stripped from a local copy before conversion, leaving the
      // caller's key as it was.
      RValue plain = *key;
      plain.kind &= KIND_MASK;
      return HashReal(RValueToReal(&plain));
    }
  }
}

DsMapEntry* CDsMap::FindEntry(const RValue* key, uint32_t hash) const {
  // With no buckets the mask is -1, so indexing would run off a null array. Delete and Replace
  // rely on this test.
  if (table.buckets == nullptr) return nullptr;
  // An entry must pass both the hash test and the comparison. Two reals within epsilon but with
  // different bits, such as 0.1 + 0.2 and 0.3, therefore normally remain separate keys.
  const double epsilon = DsPrecision();
  for (DsMapEntry* e = table.buckets[hash & static_cast<uint32_t>(table.mask)].first; e != nullptr; e = e->next)
    if (e->hash == hash && RValueCompare(&e->pair.key, key, epsilon) == 0) return e;
  return nullptr;
}

DsMapPair* CDsMap::Find(const RValue* key) const {
  DsMapEntry* e = FindEntry(key, HashKey(key));
  return e != nullptr ? &e->pair : nullptr;
}

DsMapPair* CDsMap::FindString(const char* key) const {
  RValue probe;
  MakeString(&probe, key != nullptr ? key : "");
  DsMapPair* pair = Find(&probe);
  FreeRValue(&probe);
  return pair;
}

// Does not look for an equal key, so callers must have searched first or, like Assign, start from
// an empty table. Returns before touching the map when the allocation fails.
DsMapEntry* CDsMap::Append(uint32_t hash, const RValue* key, const RValue* value) {
  auto* entry = static_cast<DsMapEntry*>(MemoryManager::CheckedAlloc(sizeof(DsMapEntry), __FILE__, __LINE__, true));
  if (entry == nullptr) return nullptr;
  // The fresh memory needs valid values in both slots before SetKey and SetValue store over them.
  SetRValueUndefined(&entry->pair.key);
  SetRValueUndefined(&entry->pair.value);
  entry->pair.nested = 0;
  // The holder is made before the stores because both are given it.
  if (DsNeedsHolder(key) || DsNeedsHolder(value)) DsHolder_Ensure(holder, DS_KIND_MAP, this);
  entry->pair.SetKey(key, holder);
  entry->pair.SetValue(value, holder);
  table.InsertEntry(hash, entry);
  return entry;
}

bool CDsMap::Add(const RValue* key, const RValue* value) {
  if (table.buckets == nullptr) return false;
  const uint32_t hash = HashKey(key);
  if (FindEntry(key, hash) != nullptr) return false;
  Append(hash, key, value);
  return true;
}

void CDsMap::Set(const RValue* key, const RValue* value, RValue* out) {
  if (!LegalKey(key)) QVError("Illegal key type for ds_map");
  if (table.buckets == nullptr) return;
  if (DsNeedsHolder(key) || DsNeedsHolder(value)) DsHolder_Ensure(holder, DS_KIND_MAP, this);
  const uint32_t hash = HashKey(key);
  if (DsMapEntry* e = FindEntry(key, hash)) {
    // The old value has to be copied out before SetValue below overwrites it.
    if (out != nullptr) {
      RValue plain = e->pair.value;
      plain.kind &= KIND_MASK;
      AssignRValue(out, &plain);
    }
    // The key is replaced too, so an int32 5 can become a real 5.0. The entry can stay in its
    // bucket because FindEntry matched only on an equal hash.
    e->pair.SetKey(key, holder);
    e->pair.SetValue(value, holder);
    return;
  }
  if (out != nullptr) {
    AssignRValue(out, value);
    out->kind &= KIND_MASK;
  }
  Append(hash, key, value);
}

// Unlike Set, a match keeps the stored key and changes only the value.
bool CDsMap::Replace(const RValue* key, const RValue* value) {
  const uint32_t hash = HashKey(key);
  if (DsMapEntry* e = FindEntry(key, hash)) {
    if (DsNeedsHolder(value)) DsHolder_Ensure(holder, DS_KIND_MAP, this);
    e->pair.SetValue(value, holder);
    return true;
  }
  Add(key, value);
  return false;
}

// Releases the pair without the DsDestroyNested call that Clear makes. The entry is unlinked
// before it is freed because RemoveEntry reads its links.
void CDsMap::Delete(const RValue* key) {
  DsMapEntry* e = FindEntry(key, HashKey(key));
  if (e == nullptr) return;
  table.RemoveEntry(e);
  FreePair(e);
}

DsMapEntry* CDsMap::FirstEntry() const {
  for (int32_t b = 0; b < table.BucketCount(); ++b)
    if (table.buckets[b].first != nullptr) return table.buckets[b].first;
  return nullptr;
}

// When the chain ends, the bucket is recovered from the stored hash: with 256 buckets, hash 0x305
// means bucket 5, and the scan resumes at 6. The entry must still be allocated, so a walk that
// frees entries has to step first.
DsMapEntry* CDsMap::NextEntry(const DsMapEntry* entry) const {
  if (entry->next != nullptr) return entry->next;
  for (int32_t b = static_cast<int32_t>(entry->hash & static_cast<uint32_t>(table.mask)) + 1; b < table.BucketCount();
       ++b)
    if (table.buckets[b].first != nullptr) return table.buckets[b].first;
  return nullptr;
}

DsMapEntry* CDsMap::LastEntry() const {
  for (int32_t b = table.BucketCount() - 1; b >= 0; --b)
    if (table.buckets[b].last != nullptr) return table.buckets[b].last;
  return nullptr;
}

DsMapPair* CDsMap::FindNextKey(const RValue* key) const {
  // Equal keys with equal hashes share a bucket, so the first match in walk
  // order is the first match of that bucket.
  DsMapEntry* e = FindEntry(key, HashKey(key));
  if (e == nullptr) return nullptr;
  DsMapEntry* next = NextEntry(e);
  return next != nullptr ? &next->pair : nullptr;
}

DsMapPair* CDsMap::FindPreviousKey(const RValue* key) const {
  // Keys that compare equal may lie in other buckets: walk in order.
  const double epsilon = DsPrecision();
  // Trails the walk by one entry, so a match on the very first entry gives null.
  DsMapEntry* previous = nullptr;
  for (DsMapEntry* e = FirstEntry(); e != nullptr; e = NextEntry(e)) {
    if (RValueCompare(&e->pair.key, key, epsilon) == 0) return previous != nullptr ? &previous->pair : nullptr;
    previous = e;
  }
  return nullptr;
}

// Takes g_DsLock even when DsMap_Destroy already holds it, so the lock must be re-enterable by its
// own thread. The first pass destroys nested structures while the chains are intact, and the
// second frees the entries.
void CDsMap::Clear() {
  DsLockScope lock(g_DsLock);
  // Set while clearing so that a cycle of owned structures ends here.
  const uint32_t savedStamp = stamp;
  // A stamp that is already set belongs to an outer operation and is kept; the saved value is put
  // back at the end.
  if (stamp == 0) stamp = ++DsTables.stampCounter;
  for (DsMapEntry* e = FirstEntry(); e != nullptr; e = NextEntry(e)) {
    DsDestroyNested(&e->pair.value, e->pair.nested, this);
    e->pair.Clear();
  }
  FreeEntries();
  DsHolder_Release(holder);
  stamp = savedStamp;
}

void CDsMap::FreeEntries() {
  for (int32_t b = table.BucketCount() - 1; b >= 0; --b) {
    DsMapBucket& bucket = table.buckets[b];
    for (DsMapEntry* e = bucket.first; e != nullptr;) {
      // The link is read before FreePair releases the entry that holds it.
      DsMapEntry* next = e->next;
      FreePair(e);
      table.count -= 1;
      e = next;
    }
    bucket.first = bucket.last = nullptr;
  }
}

// The source must not be null. Assigning a map to itself returns early, since FreeEntries would
// otherwise empty the source. Keys are hashed again and placed by this map's own mask, so with a
// different bucket count the walk order can differ from the source's.
void CDsMap::Assign(const CDsMap* source) {
  if (source == this || table.buckets == nullptr) return;
  FreeEntries();
  if (holder == nullptr && source->holder != nullptr) DsHolder_Ensure(holder, DS_KIND_MAP, this);
  for (DsMapEntry* e = source->FirstEntry(); e != nullptr; e = source->NextEntry(e)) {
    if (DsMapEntry* copy = Append(HashKey(&e->pair.key), &e->pair.key, &e->pair.value)) {
      // The marks and the serial are carried over after the store, as Append starts each entry
      // with nested at 0.
      copy->pair.value.kind |= e->pair.value.kind & DS_MARKS;
      copy->pair.nested = e->pair.nested;
    }
  }
}

// This walk and the two below cover keys as well as values, because arrays and objects are legal
// keys.
void CDsMap::MarkValues() const {
  for (DsMapEntry* e = FirstEntry(); e != nullptr; e = NextEntry(e)) {
    GC_MarkValue(&e->pair.key);
    GC_MarkValue(&e->pair.value);
  }
}

void CDsMap::CollectObjects(PtrVector* out) const {
  for (DsMapEntry* e = FirstEntry(); e != nullptr; e = NextEntry(e)) {
    GC_CollectValueObject(&e->pair.key, out);
    GC_CollectValueObject(&e->pair.value, out);
  }
}

void CDsMap::VisitObjects(uint32_t* bitmap, int32_t bitmapSize) const {
  for (DsMapEntry* e = FirstEntry(); e != nullptr; e = NextEntry(e)) {
    GC_MarkValueSimple(&e->pair.key, bitmap, bitmapSize);
    GC_MarkValueSimple(&e->pair.value, bitmap, bitmapSize);
  }
}

bool CDsMap::AddFromC(CDsMap* map, const char* key, const char* text, double number) {
  if (map == nullptr || key == nullptr) return false;
  RValue k;
  RValue v;
  MakeString(&k, key);
  // Text that is not null wins, and the number is then ignored.
  if (text != nullptr) {
    MakeString(&v, text);
  } else {
    SetRValueReal(&v, number);
  }
  const bool added = map->Add(&k, &v);
  FreeRValue(&k);
  FreeRValue(&v);
  return added;
}

// --- the table of maps ---

CDsMap* FindDsMap(int32_t index) {
  // The lock ends with this call, so a caller that goes on using the pointer must hold g_DsLock
  // itself to keep the map from being destroyed meanwhile.
  DsLockScope lock(g_DsLock);
  return DsTables.maps.Find(index);
}

int32_t DsMap_ReserveIndex() {
  DsLockScope lock(g_DsLock);
  return DsTables.maps.ReserveIndex();
}

int32_t CreateDsMap(int32_t count, ...) {
  // The map is filled without the lock because no other thread can reach it until its slot is set
  // below.
  auto* map = new CDsMap();
  va_list args;
  va_start(args, count);
  for (int32_t i = 0; i < count; ++i) {
    // All three arguments are read on each pass to stay in step with the list. The number must be
    // passed as a double: a plain 1 would be read wrongly, so write 1.0.
    const char* key = va_arg(args, const char*);
    const double number = va_arg(args, double);
    const char* text = va_arg(args, const char*);
    CDsMap::AddFromC(map, key != nullptr ? key : "", text, number);
  }
  va_end(args);
  // Held from the reservation until the slot is stored, so no other thread can be given the same
  // index.
  DsLockScope lock(g_DsLock);
  const int32_t index = DsMap_ReserveIndex();
  if (index < 0) {
    delete map;
    return -1;
  }
  DsTables.maps.slots[index] = map;
  return index;
}

namespace {

// Whether the map exists; added says whether the key was new.
bool AddByIndex(int32_t index, const char* key, const RValue* value, bool* added = nullptr) {
  // One lock covers both the lookup and the store, so the map cannot be destroyed between them.
  DsLockScope lock(g_DsLock);
  CDsMap* map = DsTables.maps.Find(index);
  if (added != nullptr) *added = false;
  if (map == nullptr || key == nullptr) return false;
  RValue k;
  MakeString(&k, key);
  const bool isNew = map->Add(&k, value);
  if (added != nullptr) *added = isNew;
  FreeRValue(&k);
  return true;
}

}  // namespace

bool DsMapAddDouble(int32_t index, const char* key, double number) {
  RValue v;
  SetRValueReal(&v, number);
  bool added = false;
  AddByIndex(index, key, &v, &added);
  // Returns whether the key was new, whereas DsMapAddNumber returns whether the map was found.
  // Adding the same key twice gives true then false here, but true both times there, with the
  // first value kept in either case.
  return added;
}

bool DsMapAddString(int32_t index, const char* key, const char* text) {
  RValue v;
  MakeString(&v, text != nullptr ? text : "");
  bool added = false;
  AddByIndex(index, key, &v, &added);
  FreeRValue(&v);
  return added;
}

bool DsMapAddNumber(int32_t index, const char* key, double number) {
  RValue v;
  SetRValueReal(&v, number);
  return AddByIndex(index, key, &v);
}

bool DsMapAddStringValue(int32_t index, const char* key, const char* text) {
  RValue v;
  MakeString(&v, text != nullptr ? text : "");
  const bool added = AddByIndex(index, key, &v);
  FreeRValue(&v);
  return added;
}

bool DsMapAddBool(int32_t index, const char* key, int32_t truth) {
  RValue v;
  SetRValueBool(&v, truth != 0);
  return AddByIndex(index, key, &v);
}

bool DsMapAddValue(int32_t index, const char* key, const RValue* value) { return AddByIndex(index, key, value); }

bool DsMapAddInt64(int32_t index, const char* key, int64_t number) {
  RValue v;
  SetRValueInt64(&v, number);
  return AddByIndex(index, key, &v);
}

bool DsMapAddStruct(int32_t index, const char* key, QVObjectBase* object) {
  RValue v;
  // The value only borrows the object pointer for the call, so it is not released afterwards.
  v.pObj = object;
  v.flags = 0;
  v.kind = VALUE_OBJECT;
  return AddByIndex(index, key, &v);
}

bool DsMap_Destroy(int32_t index) {
  CDsMap* map = nullptr;
  {
    DsLockScope lock(g_DsLock);
    // Taken out of the table before deletion, so nested destruction run by the destructor no
    // longer finds this map at its index. The lock is kept until the delete is done.
    map = DsTables.maps.Take(index);
    if (map == nullptr) return false;
    delete map;
  }
  return true;
}

namespace {
void ReportDestroyed(int32_t index) {
  ErrorConsole->Output("DestroyDsMap Attempting to destroy map that has already been destroyed %d\n", index);
}
}  // namespace

bool DestroyDsMap(int32_t index, bool quiet) {
  if (DsMap_Destroy(index)) return true;
  if (!quiet) ReportDestroyed(index);
  return false;
}

DsMapHold DsMap_Hold(int32_t index) {
  DsLockScope lock(g_DsLock);
  const CDsMap* map = index >= 0 ? DsTables.maps.Find(index) : nullptr;
  return {index, map != nullptr ? map->serial : 0};
}

bool DsMap_DestroyHeld(const DsMapHold& hold, bool quiet) {
  if (hold.index < 0) return false;
  {
    DsLockScope lock(g_DsLock);
    // Suppose a hold has index 7 and serial 40, and slot 7 now has a map with serial 41: the
    // serials differ, so that map is left alone. Check and removal share one lock so the slot
    // cannot change hands between them.
    if (DsFindSame(DsTables.maps, hold.index, hold.serial) != nullptr) {
      delete DsTables.maps.Take(hold.index);
      return true;
    }
  }
  if (!quiet) ReportDestroyed(hold.index);
  return false;
}
