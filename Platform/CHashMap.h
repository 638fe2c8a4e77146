#pragma once
// The engine's open-addressing hash map: a power-of-two slot array, linear
// probing with robin-hood displacement, a 31-bit hash stored in every slot
// (0 marks an empty slot) and growth by doubling. One template carries the
// algorithms; each instance supplies its key hash, its key comparison and its
// header form:
//
//   CHashMap<int, T*>         object member maps and other pointer tables:
//                             hash (key + 1), short header, 0.6 growth only
//   CHashMap<int>             64-bit values, hash (key * 0x1E3779B1 + 1)
//   CHashMap<int, int>        32-bit values, same hash
//   CHashMap<int64_t, V>      64-bit keys (finds compare the key too)
//   CHashMap<const char*, V>  string keys (MurmurHash3; the map keeps the key
//                             pointer, not a copy); V defaults to int32_t
//   PtrHashMap, GCPtrHashMap  pointer keys with 64-bit values
//
// Every instance but the member maps has the long header: a dispose callback,
// the longest probe seen and a second threshold, so a map whose keys cluster
// (a probe of 17 steps) grows at 40 % load instead of 60 %.
//
// Maps have no owner of their own: the slot array comes from the engine
// allocator and is freed by FreeSlots or the destructor. A failed slot-array
// allocation leaves the slots null; such a map finds nothing and refuses
// inserts instead of crashing.
#include <atomic>
#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>

#include "Platform/Hash.h"
#include "Platform/MemoryManager.h"

namespace hashmap_detail {

constexpr uint32_t kHashMask = 0x7fffffff;
// A probe this long means the keys cluster: grow at the second threshold.
constexpr int32_t kLongProbe = 17;

template <typename K, typename V>
struct Slot {
  V value;
  K key;
  uint32_t hash;
};

template <typename S>
struct ShortHeader {
  int32_t capacity = 0;  // a power of two
  int32_t count = 0;
  int32_t mask = 0;  // capacity - 1
  int32_t growThreshold = 0;
  S* slots = nullptr;
};

// The stamp blocks: each short-header map takes one when it is built and
// counts its structural changes in the low half, so no two maps, nor two
// states of one map, ever show the same stamp. Stamp 0 is never given.
constexpr uint64_t kStampBlock = uint64_t{1} << 32;
inline std::atomic<uint64_t> g_NextStampBlock{kStampBlock};
inline uint64_t NewStampBlock() { return g_NextStampBlock.fetch_add(kStampBlock, std::memory_order_relaxed); }

// The member maps' header: the short one and its structure stamp, which
// changes whenever a key is added, replaced or removed or the slot array is
// replaced, so a slot found once can be reused while the stamp is unchanged.
// A watched map also counts each such change in g_WatchedMapChanges, which
// one look covers however many maps an answer was read from. Watched maps
// are main-thread state.
inline uint64_t g_WatchedMapChanges = 1;
template <typename S>
struct StampedHeader : ShortHeader<S> {
  uint64_t stamp = NewStampBlock();
  bool watched = false;
};

template <typename S, typename K, typename V>
struct LongHeader : ShortHeader<S> {
  using DisposeFn = void (*)(K* key, V* value);
  DisposeFn dispose = nullptr;
  int32_t longestProbe = 0;
  int32_t secondThreshold = 0;
};

inline int32_t NextPowerOfTwo(int32_t n) {
  int32_t p = 1;
  while (p < n && p < (1 << 30)) p <<= 1;
  return p;
}

// Rules of one instance: key and value types, the key hash, whether a find
// must compare keys on a hash hit, and the header form.
template <typename K, typename V, uint32_t (*HashFn)(K), bool (*EqualFn)(K, K), bool kFindComparesKey, bool kLong,
          bool kReplaceChecksDistance, bool kConfirmsHashOne = false>
struct Rules {
  using Key = K;
  using Value = V;
  using SlotType = Slot<K, V>;
  using Header = std::conditional_t<kLong, LongHeader<SlotType, K, V>, StampedHeader<SlotType>>;
  static constexpr bool longHeader = kLong;
  static constexpr bool findComparesKey = kFindComparesKey;
  static constexpr bool replaceChecksDistance = kReplaceChecksDistance;
  // Hash 1 stands for two keys (see HashKeyframeKey): a find confirms it.
  static constexpr bool confirmsHashOne = kConfirmsHashOne;
  static uint32_t Hash(K key) { return HashFn(key); }
  static bool Equal(K a, K b) { return EqualFn(a, b); }
};

inline uint32_t HashMemberKey(int32_t key) { return (static_cast<uint32_t>(key) + 1u) & kHashMask; }
inline uint32_t HashIntKey(int32_t key) { return (static_cast<uint32_t>(key) * 0x1E3779B1u + 1u) & kHashMask; }
// The int hash where a key whose hash would be 0 (an empty slot) is kept
// under 1, the hash key 0 has too.
inline uint32_t HashKeyframeKey(int32_t key) {
  const uint32_t hash = HashIntKey(key);
  return hash != 0 ? hash : 1;
}
inline uint32_t HashInt64Key(int64_t key) {
  const uint64_t product = static_cast<uint64_t>(key) * 0x9E3779B97F4A7C55ull;
  return (static_cast<uint32_t>(product >> 32) + 1u) & kHashMask;
}
inline uint32_t HashPtrKey(void* key) {
  return (static_cast<uint32_t>(reinterpret_cast<uintptr_t>(key) >> 6) * 7u + 1u) & kHashMask;
}
// A null name hashes to 0, which no slot can hold: it is never stored or
// found. A name whose hash is 0 (the empty name among them) is kept under 1.
inline uint32_t HashStringKey(const char* key) {
  if (key == nullptr) return 0;
  const uint32_t hash = MurmurHash3(key, static_cast<int>(strlen(key)), 0) & kHashMask;
  return hash != 0 ? hash : 1;
}

inline bool EqualInt(int32_t a, int32_t b) { return a == b; }
inline bool EqualInt64(int64_t a, int64_t b) { return a == b; }
inline bool EqualPtr(void* a, void* b) { return a == b; }
inline bool EqualString(const char* a, const char* b) { return a == b || strcmp(a, b) == 0; }

template <typename V>
using MemberRules = Rules<int32_t, V, HashMemberKey, EqualInt, false, false, true>;
template <typename V>
using IntRules = Rules<int32_t, V, HashIntKey, EqualInt, false, true, false>;
// The sequence maps' int keys: the int hash and long header, every key
// storable.
template <typename V>
using SequenceIntRules = Rules<int32_t, V, HashKeyframeKey, EqualInt, false, true, false, true>;
// Int keys that come from outside (ids in package data): every key storable
// and a find confirms the key, so k and k + 2^31 stay apart.
template <typename V>
using ExactIntRules = Rules<int32_t, V, HashKeyframeKey, EqualInt, true, true, false>;
template <typename V>
using Int64Rules = Rules<int64_t, V, HashInt64Key, EqualInt64, true, true, false>;
using PtrRules = Rules<void*, void*, HashPtrKey, EqualPtr, true, true, false>;
// Two names may share a 31-bit hash, so a hit is confirmed on the text.
template <typename V>
using StringRules = Rules<const char*, V, HashStringKey, EqualString, true, true, false>;

}  // namespace hashmap_detail

template <typename R>
class CHashMapBase : public R::Header {
 public:
  using Key = typename R::Key;
  using Value = typename R::Value;
  using Slot = typename R::SlotType;
  static constexpr bool kLongHeader = R::longHeader;

  CHashMapBase() = default;
  ~CHashMapBase() { FreeSlots(); }
  CHashMapBase(const CHashMapBase&) = delete;
  CHashMapBase& operator=(const CHashMapBase&) = delete;

  static uint32_t HashKey(Key key) { return R::Hash(key); }

  // Probe distance of the entry stored at pos.
  int32_t DistanceAt(int32_t pos) const {
    return (this->capacity - static_cast<int32_t>(this->slots[pos].hash & this->mask) + pos) & this->mask;
  }

  // Allocates a zeroed slot array for the stored capacity (rounded up to a
  // power of two), dropping whatever the old array held without freeing it.
  bool AllocSlots() {
    int32_t capacity = hashmap_detail::NextPowerOfTwo(this->capacity > 0 ? this->capacity : 1);
    Slot* slots = NewSlots(capacity);
    SetSlots(slots, capacity);
    return slots != nullptr;
  }

  // Sets the capacity and allocates the slot array. Any previous array is freed.
  bool Init(int32_t capacity) {
    FreeSlots();
    this->capacity = capacity;
    if constexpr (kLongHeader) this->dispose = nullptr;
    return AllocSlots();
  }

  void FreeSlots() {
    if (this->slots != nullptr) MemoryManager::Free(this->slots);
    this->slots = nullptr;
    this->count = 0;
    NoteStructureChange();
  }

  // Called by every change of which keys map to which values, here and by
  // code that edits the slot array itself.
  void NoteStructureChange() {
    if constexpr (!kLongHeader) {
      if ((++this->stamp & (hashmap_detail::kStampBlock - 1)) == 0) this->stamp = hashmap_detail::NewStampBlock();
      if (this->watched) [[unlikely]]
        ++hashmap_detail::g_WatchedMapChanges;
    }
  }

  int32_t FindIndex(Key key) const {
    const uint32_t hash = R::Hash(key);
    if (hash == 0 || this->slots == nullptr) return -1;
    int32_t pos = static_cast<int32_t>(hash & static_cast<uint32_t>(this->mask));
    for (int32_t d = 0;; ++d) {
      const Slot& slot = this->slots[pos];
      if (slot.hash == 0) return -1;
      if (slot.hash == hash) {
        if constexpr (!R::findComparesKey) {
          if (!R::confirmsHashOne || hash != 1) return pos;
        }
        if (R::Equal(slot.key, key)) return pos;
      }
      if (d > DistanceAt(pos)) return -1;
      pos = (pos + 1) & this->mask;
    }
  }

  Slot* FindSlot(Key key) const {
    const int32_t index = FindIndex(key);
    return index < 0 ? nullptr : &this->slots[index];
  }

  bool Contains(Key key) const { return FindIndex(key) >= 0; }

  // Insert or replace. False when the key cannot be stored (its hash is 0)
  // or no slot array could be had.
  bool Insert(Key key, Value value) {
    const uint32_t hash = R::Hash(key);
    if (hash == 0) return false;
    if (this->slots == nullptr && !AllocSlots()) return false;
    if (NeedsGrow()) Grow();
    // A failed grow leaves the old array; it still has room unless full.
    if (this->count >= this->capacity) return false;
    InsertNoGrow(hash, key, value);
    NoteStructureChange();
    return true;
  }

  // Doubles the capacity and reinserts every entry in slot order. On a failed
  // allocation the map stays as it was.
  bool Grow() { return Rebuild(this->capacity * 2, false); }

  // Removes the entry at a known slot, calling the dispose callback on it,
  // and shifts the following cluster back so later finds still reach it.
  void RemoveAt(int32_t pos) {
    if (this->slots == nullptr || pos < 0 || pos >= this->capacity || this->slots[pos].hash == 0) return;
    if constexpr (kLongHeader) {
      if (this->dispose != nullptr) this->dispose(&this->slots[pos].key, &this->slots[pos].value);
    }
    int32_t next = (pos + 1) & this->mask;
    while (this->slots[next].hash != 0 && DistanceAt(next) != 0) {
      this->slots[pos] = this->slots[next];
      pos = next;
      next = (next + 1) & this->mask;
    }
    this->slots[pos].hash = 0;
    this->count -= 1;
    NoteStructureChange();
  }

  bool Remove(Key key) {
    const int32_t pos = FindIndex(key);
    if (pos < 0) return false;
    RemoveAt(pos);
    return true;
  }
  bool Delete(Key key) { return Remove(key); }

  // Rebuilds the map at the smallest power of two that holds the count at
  // 60 % load (at least 8), when that is not larger than the capacity.
  // Each entry moved out of the old array is handed to the dispose callback.
  bool Shrink() {
    int32_t wanted = static_cast<int32_t>(static_cast<float>(this->count) * 1.6666666f);
    if (wanted < 8) wanted = 8;
    const int32_t n = hashmap_detail::NextPowerOfTwo(wanted);
    if (this->slots == nullptr || this->capacity < n) return false;
    return Rebuild(n, true);
  }

  // With dispose, the callback sees every entry first. Then either every
  // slot is emptied (keepSlots) or the slot array is freed.
  void Clear(bool dispose, bool keepSlots) {
    if (this->slots == nullptr) return;
    if constexpr (kLongHeader) {
      if (dispose && this->dispose != nullptr) {
        for (int32_t i = 0; i < this->capacity; ++i)
          if (this->slots[i].hash != 0) this->dispose(&this->slots[i].key, &this->slots[i].value);
      }
    } else {
      (void)dispose;
    }
    if (keepSlots) {
      memset(static_cast<void*>(this->slots), 0, sizeof(Slot) * static_cast<size_t>(this->capacity));
      this->count = 0;
      if constexpr (kLongHeader) this->longestProbe = 0;
      NoteStructureChange();
    } else {
      FreeSlots();
    }
  }

  template <typename F>
  void ForEach(F&& f) const {
    if (this->slots == nullptr) return;
    for (int32_t i = 0; i < this->capacity; ++i)
      if (this->slots[i].hash != 0) f(this->slots[i].key, this->slots[i].value);
  }

 protected:
  bool NeedsGrow() const {
    if (this->count > this->growThreshold) return true;
    if constexpr (kLongHeader) {
      if (this->longestProbe >= hashmap_detail::kLongProbe && this->count > this->secondThreshold) return true;
    }
    return false;
  }

  static Slot* NewSlots(int32_t capacity) {
    return static_cast<Slot*>(
        MemoryManager::CheckedAlloc(sizeof(Slot) * static_cast<uint64_t>(capacity), __FILE__, __LINE__, true));
  }

  // Installs a (zeroed) slot array: thresholds recomputed, count and longest
  // probe reset.
  void SetSlots(Slot* slots, int32_t capacity) {
    NoteStructureChange();
    this->slots = slots;
    this->capacity = capacity;
    this->mask = capacity - 1;
    this->count = 0;
    this->growThreshold = static_cast<int32_t>(static_cast<float>(capacity) * 0.6f);
    if constexpr (kLongHeader) {
      this->secondThreshold = static_cast<int32_t>(static_cast<float>(capacity) * 0.4f);
      this->longestProbe = 0;
    }
  }

  bool Rebuild(int32_t capacity, bool disposeMoved) {
    if (capacity <= 0 || capacity > (1 << 30)) return false;
    Slot* fresh = NewSlots(capacity);
    if (fresh == nullptr) return false;
    Slot* old = this->slots;
    const int32_t oldCapacity = this->capacity;
    SetSlots(fresh, capacity);
    if (old != nullptr) {
      for (int32_t i = 0; i < oldCapacity; ++i) {
        if (old[i].hash == 0) continue;
        InsertNoGrow(old[i].hash, old[i].key, old[i].value);
        if constexpr (kLongHeader) {
          if (disposeMoved && this->dispose != nullptr) this->dispose(&old[i].key, &old[i].value);
        }
      }
      MemoryManager::Free(old);
    }
    (void)disposeMoved;
    return true;
  }

  void InsertNoGrow(uint32_t hash, Key key, Value value) {
    this->count += 1;
    Slot carried{value, key, hash};
    int32_t pos = static_cast<int32_t>(hash & static_cast<uint32_t>(this->mask));
    int32_t d = 0;
    int32_t steps = 0;
    bool carryingOriginal = true;
    while (this->slots[pos].hash != 0) {
      Slot& slot = this->slots[pos];
      const int32_t slotDistance = DistanceAt(pos);
      // Once the original entry was displaced into place, the one carried
      // on is already stored once and cannot match another slot.
      if (carryingOriginal && slot.hash == carried.hash && R::Equal(slot.key, carried.key) &&
          (!R::replaceChecksDistance || slotDistance == d)) {
        if constexpr (kLongHeader) {
          if (this->dispose != nullptr) this->dispose(&slot.key, &slot.value);
        }
        slot = carried;
        this->count -= 1;
        NoteProbe(steps);
        return;
      }
      if (slotDistance < d) {
        Slot displaced = slot;
        slot = carried;
        carried = displaced;
        d = slotDistance;
        carryingOriginal = false;
      }
      pos = (pos + 1) & this->mask;
      d += 1;
      steps += 1;
    }
    this->slots[pos] = carried;
    NoteProbe(steps);
  }

  void NoteProbe(int32_t steps) {
    if constexpr (kLongHeader) {
      if (steps > this->longestProbe) this->longestProbe = steps;
    } else {
      (void)steps;
    }
  }
};

// Instances; the default value of a string-keyed map is a 32-bit index and
// that of an integer map a 64-bit number.
template <typename K>
struct CHashMapDefaultValue {
  using type = int64_t;
};
template <>
struct CHashMapDefaultValue<const char*> {
  using type = int32_t;
};

template <typename K, typename V = typename CHashMapDefaultValue<K>::type>
class CHashMap;

// Member maps (CHashMap<int,RValue*>, CHashMap<int,void*>) and every
// int-keyed pointer table. Find answers the stored pointer, null when absent.
template <typename T>
class CHashMap<int32_t, T*> : public CHashMapBase<hashmap_detail::MemberRules<T*>> {
 public:
  static constexpr int32_t kInitialCapacity = 8;
  bool Init() { return this->CHashMapBase<hashmap_detail::MemberRules<T*>>::Init(kInitialCapacity); }
  using CHashMapBase<hashmap_detail::MemberRules<T*>>::Init;
  T* Find(int32_t key) const {
    const int32_t pos = this->FindIndex(key);
    return pos < 0 ? nullptr : this->slots[pos].value;
  }
  static CHashMap* Create(int32_t capacity = kInitialCapacity) {
    void* mem = MemoryManager::CheckedAlloc(sizeof(CHashMap), __FILE__, __LINE__, true);
    if (mem == nullptr) return nullptr;
    CHashMap* map = new (mem) CHashMap();
    map->Init(capacity);
    return map;
  }
  static void Destroy(CHashMap* map) {
    if (map == nullptr) return;
    map->~CHashMap();
    MemoryManager::Free(map);
  }
};

// Shared shape of the long-header instances: Find gives the slot (its first
// field is the value), Init without a capacity uses the stored one.
template <typename R, int32_t kDefaultCapacity>
class CHashMapLong : public CHashMapBase<R> {
 public:
  using CHashMapBase<R>::Init;
  bool Init() {
    const int32_t capacity = this->capacity > 0 ? this->capacity : kDefaultCapacity;
    return CHashMapBase<R>::Init(capacity);
  }
  typename CHashMapBase<R>::Slot* Find(typename R::Key key) const { return this->FindSlot(key); }
};

template <>
class CHashMap<int32_t, int64_t> : public CHashMapLong<hashmap_detail::IntRules<int64_t>, 8> {};
template <>
class CHashMap<int32_t, int32_t> : public CHashMapLong<hashmap_detail::IntRules<int32_t>, 8> {};
template <typename V>
class CHashMap<int64_t, V> : public CHashMapLong<hashmap_detail::Int64Rules<V>, 8> {};
template <typename V>
class CHashMap<const char*, V> : public CHashMapLong<hashmap_detail::StringRules<V>, 8> {
 public:
  explicit CHashMap(int32_t capacity = 0) { this->capacity = capacity; }
};

// Int-keyed pointer tables of the sequences (keyframe channels, track
// traits): the int hash with every key storable, the long header.
template <typename T, int32_t kDefaultCapacity>
class CIntPtrHashMap : public CHashMapLong<hashmap_detail::SequenceIntRules<T*>, kDefaultCapacity> {
 public:
  explicit CIntPtrHashMap(int32_t capacity = kDefaultCapacity) { this->capacity = capacity; }
};

class PtrHashMap : public CHashMapLong<hashmap_detail::PtrRules, 8> {};
// The collector's generation sets: same code, larger start.
class GCPtrHashMap : public CHashMapLong<hashmap_detail::PtrRules, 16> {};

// Chained table from an id to an object with a virtual destructor (the
// instance-id table): 512 buckets of doubly linked nodes, several nodes per
// key allowed, the first in its bucket found first.
template <typename T>
class CLinkedHashMap {
 public:
  struct Node {
    Node* previous;
    Node* next;
    int32_t key;
    T* value;
  };
  struct Bucket {
    Node* first;
    Node* last;
  };
  static constexpr int32_t kBucketCount = 512;

  Bucket* buckets = nullptr;
  int32_t mask = 0;
  int32_t count = 0;

  CLinkedHashMap() = default;
  // Gives back nodes and buckets; the values belong to whoever calls Free.
  ~CLinkedHashMap() { ReleaseStorage(); }
  CLinkedHashMap(const CLinkedHashMap&) = delete;
  CLinkedHashMap& operator=(const CLinkedHashMap&) = delete;

  bool Init() {
    ReleaseStorage();
    buckets =
        static_cast<Bucket*>(MemoryManager::CheckedAlloc(sizeof(Bucket) * kBucketCount, __FILE__, __LINE__, true));
    mask = buckets != nullptr ? kBucketCount - 1 : 0;
    count = 0;
    return buckets != nullptr;
  }

  // Appends a node at the tail of the key's bucket.
  bool Add(int32_t key, T* value) {
    if (buckets == nullptr && !Init()) return false;
    Node* node = static_cast<Node*>(MemoryManager::CheckedAlloc(sizeof(Node), __FILE__, __LINE__, true));
    if (node == nullptr) return false;
    Bucket& b = buckets[key & mask];
    node->key = key;
    node->value = value;
    node->previous = b.last;
    node->next = nullptr;
    if (b.last != nullptr) b.last->next = node;
    else b.first = node;
    b.last = node;
    count += 1;
    return true;
  }

  T* Find(int32_t key) const {
    Node* node = FindNode(key);
    return node != nullptr ? node->value : nullptr;
  }

  Node* FindNode(int32_t key) const {
    if (buckets == nullptr) return nullptr;
    for (Node* n = buckets[key & mask].first; n != nullptr; n = n->next)
      if (n->key == key) return n;
    return nullptr;
  }

  // Takes a node out of its bucket and frees it; the value is left alone.
  void Unlink(Node* node) {
    if (buckets == nullptr || node == nullptr) return;
    Bucket& b = buckets[node->key & mask];
    if (node->previous != nullptr) node->previous->next = node->next;
    else b.first = node->next;
    if (node->next != nullptr) node->next->previous = node->previous;
    else b.last = node->previous;
    MemoryManager::Free(node);
    count -= 1;
  }

  bool Remove(int32_t key) {
    Node* node = FindNode(key);
    if (node == nullptr) return false;
    Unlink(node);
    return true;
  }

  enum DisposeMode : int32_t { kDelete = 1, kFreeOnly = 2, kDestroyThenFree = 3 };

  // Remove, disposing of the value by mode: 1 deleting destructor, 3
  // destructor then the block freed, 2 the block freed only, else nothing.
  bool RemoveAndDispose(int32_t key, int32_t mode) {
    Node* node = FindNode(key);
    if (node == nullptr) return false;
    T* value = node->value;
    Unlink(node);
    if (value == nullptr) return true;
    switch (mode) {
      case kDelete: delete value; break;
      case kDestroyThenFree:
        value->~T();
        MemoryManager::Free(value);
        break;
      case kFreeOnly: MemoryManager::Free(value); break;
      default: break;
    }
    return true;
  }

  // Deletes every value and node, buckets from the last to the first.
  void Clear() {
    if (buckets == nullptr) return;
    for (int32_t i = mask; i >= 0; --i) {
      Node* n = buckets[i].first;
      buckets[i].first = buckets[i].last = nullptr;
      while (n != nullptr) {
        Node* next = n->next;
        delete n->value;
        MemoryManager::Free(n);
        count -= 1;
        n = next;
      }
    }
  }

  // Deletes every value in bucket order, each through its own node: an
  // instance whose id changed without the table being told is still
  // deleted exactly once.
  void DeleteAll() {
    if (buckets == nullptr) return;
    for (int32_t i = 0; i <= mask; ++i) {
      while (Node* n = buckets[i].first) {
        T* value = n->value;
        Unlink(n);
        delete value;
      }
    }
  }

  // Clear, then the bucket array.
  void Free() {
    Clear();
    ReleaseStorage();
  }

  template <typename F>
  void ForEach(F&& f) const {
    if (buckets == nullptr) return;
    for (int32_t i = 0; i <= mask; ++i)
      for (Node* n = buckets[i].first; n != nullptr; n = n->next) f(n->key, n->value);
  }

 private:
  void ReleaseStorage() {
    if (buckets != nullptr) {
      for (int32_t i = 0; i <= mask; ++i) {
        Node* n = buckets[i].first;
        while (n != nullptr) {
          Node* next = n->next;
          MemoryManager::Free(n);
          n = next;
        }
      }
      MemoryManager::Free(buckets);
    }
    buckets = nullptr;
    mask = 0;
    count = 0;
  }
};

// A growable array of pointers through the engine allocator.
struct PtrVector {
  void** items = nullptr;
  int32_t capacity = 0;
  int32_t count = 0;
};

// Appends and returns the index; the capacity doubles when full (from 1).
// -1 when the array could not grow.
int32_t PtrVector_Push(PtrVector* vector, void* pointer);
// As PtrVector_Push, ignoring a null pointer.
void PtrVector_PushNonNull(PtrVector* vector, void* pointer);
void PtrVector_Free(PtrVector* vector);
