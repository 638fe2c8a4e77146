/*
 * Checks the hash map template in its several key and value instances, and with it a bucket table
 * of linked nodes and a growing pointer array. The tests read the public fields of the containers,
 * such as capacity, count, slots and stamp, so they pin the layout and the growth points as well
 * as the results. Keys are picked by their hash: some share a home slot to force long probes,
 * others spread out. Random runs then compare the maps with std::unordered_map. Dispose callbacks
 * and destructor counts show who releases an entry and how often.
 */
#include "Platform/CHashMap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <type_traits>
#include <string>
#include <unordered_map>
#include <vector>

// The type stays incomplete here. The tests store and compare pointers to it but never follow one,
// so any address or small number can stand for a value.
struct RValue;

namespace {

using MemberMap = CHashMap<int32_t, RValue*>;
using IntIntMap = CHashMap<int32_t, int32_t>;

// Lets one test body feed maps with pointer values and maps with integer values. The choice has to
// be made with if constexpr, since the cast of the other branch would not compile for the type.
// FromValue is the way back.
template <typename V>
V ToValue(int64_t v) {
  if constexpr (std::is_pointer_v<V>) return reinterpret_cast<V>(static_cast<uintptr_t>(v));
  else return static_cast<V>(v);
}
template <typename V>
int64_t FromValue(V v) {
  if constexpr (std::is_pointer_v<V>) return static_cast<int64_t>(reinterpret_cast<uintptr_t>(v));
  else return static_cast<int64_t>(v);
}

// Pointer keys 4096 bytes apart share their home slot in any map of up to 64
// slots: (p >> 6) steps by 64, and 7 is invertible modulo 64.
void* ClusteredPtr(int i) { return reinterpret_cast<void*>(static_cast<uintptr_t>(0x100000 + i * 4096)); }
// Neighbours differ by 1 in (p >> 6), so their homes lie 7 slots apart: in an 8-slot map eight
// keys in a row get eight different homes.
void* SpreadPtr(int i) { return reinterpret_cast<void*>(static_cast<uintptr_t>(0x100000 + i * 64)); }
// Spread keys that never meet a clustered one.
void* OtherPtr(int i) { return reinterpret_cast<void*>(static_cast<uintptr_t>(0x10000000 + i * 64)); }

// A stored hash of 0 marks an empty slot, which is why the integer and pointer hashes add 1. For
// the pointer 0x40 * 5 that is 5 * 7 + 1 = 36. These values are fixed on purpose: the clustered
// keys and the colliding keys below depend on them.
TEST(CHashMapHash, KeyHashesOfEachInstance) {
  EXPECT_EQ(MemberMap::HashKey(41), 42u);
  EXPECT_EQ(MemberMap::HashKey(INT32_MIN), 1u);  // wraps into the 31 bits
  EXPECT_EQ(CHashMap<int32_t>::HashKey(1), (0x1E3779B1u + 1u) & 0x7fffffffu);
  EXPECT_EQ(CHashMap<int32_t>::HashKey(3), (3u * 0x1E3779B1u + 1u) & 0x7fffffffu);
  EXPECT_EQ(IntIntMap::HashKey(3), CHashMap<int32_t>::HashKey(3));
  EXPECT_EQ(CHashMap<int64_t>::HashKey(1), (0x9E3779B9u + 1u) & 0x7fffffffu);
  EXPECT_EQ(PtrHashMap::HashKey(reinterpret_cast<void*>(0x40 * 5)), 36u);
  EXPECT_EQ(GCPtrHashMap::HashKey(reinterpret_cast<void*>(0x40 * 5)), 36u);
  // MurmurHash3 x86 32-bit, seed 0, masked to 31 bits.
  EXPECT_EQ(CHashMap<const char*>::HashKey("hello"), 0x248bfa47u);
}

TEST(CHashMapGrowth, SixthInsertDoublesACapacityEightMap) {
  CHashMap<int32_t, RValue*> members;
  ASSERT_TRUE(members.Init());
  PtrHashMap pointers;
  ASSERT_TRUE(pointers.Init());
  // Any non-null address will do as a value, because the member map's Find returns the value
  // itself and null means absent. The pointer map's Find returns the slot, so there a null value
  // can still be told from a missing key.
  RValue* value = reinterpret_cast<RValue*>(&members);
  for (int i = 0; i < 5; ++i) {
    ASSERT_TRUE(members.Insert(i, value));
    ASSERT_TRUE(pointers.Insert(SpreadPtr(i), nullptr));
  }
  EXPECT_EQ(members.capacity, 8);
  EXPECT_EQ(pointers.capacity, 8);
  // The count is compared before the insert: 0.6 * 8 is cut to 4, and the sixth insert is the
  // first to see a count above it, 5. For 16 slots the limits become 9 (0.6) and 6 (0.4).
  ASSERT_TRUE(members.Insert(5, value));
  ASSERT_TRUE(pointers.Insert(SpreadPtr(5), nullptr));
  EXPECT_EQ(members.capacity, 16);
  EXPECT_EQ(pointers.capacity, 16);
  EXPECT_EQ(members.count, 6);
  EXPECT_EQ(members.mask, 15);
  EXPECT_EQ(members.growThreshold, 9);
  EXPECT_EQ(pointers.secondThreshold, 6);
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(members.Find(i), value) << i;
    EXPECT_NE(pointers.Find(SpreadPtr(i)), nullptr) << i;
  }
}

TEST(CHashMapGrowth, InitialCapacities) {
  PtrHashMap p;
  GCPtrHashMap g;
  // The constructor argument is the capacity that Init uses when it is called without one.
  CHashMap<const char*> s(32);
  ASSERT_TRUE(p.Init());
  ASSERT_TRUE(g.Init());
  ASSERT_TRUE(s.Init());
  EXPECT_EQ(p.capacity, 8);
  EXPECT_EQ(g.capacity, 16);
  EXPECT_EQ(s.capacity, 32);
  EXPECT_EQ(p.dispose, nullptr);
}

// After an insert took 17 probe steps, a long-header map grows once its count
// passes 0.4 of the capacity instead of 0.6; the member map ignores probes.
TEST(CHashMapGrowth, LongProbeLowersTheGrowthPoint) {
  PtrHashMap clustered;
  ASSERT_TRUE(clustered.Init(64));
  // The keys share one home, so key i walks i steps and the eighteenth walks 17.
  for (int i = 0; i < 18; ++i) ASSERT_TRUE(clustered.Insert(ClusteredPtr(i), nullptr));
  EXPECT_EQ(clustered.longestProbe, 17);
  while (clustered.count < 26) ASSERT_TRUE(clustered.Insert(OtherPtr(clustered.count), nullptr));
  EXPECT_EQ(clustered.capacity, 64);
  // 0.4 * 64 is cut to 25. The insert that brought the count to 26 still saw 25 and did not grow;
  // this one sees 26.
  ASSERT_TRUE(clustered.Insert(OtherPtr(5000), nullptr));
  EXPECT_EQ(clustered.capacity, 128);
  for (int i = 0; i < 18; ++i) EXPECT_NE(clustered.Find(ClusteredPtr(i)), nullptr) << i;

  // One probe short of the limit keeps the 0.6 rule.
  PtrHashMap shortCluster;
  ASSERT_TRUE(shortCluster.Init(64));
  for (int i = 0; i < 17; ++i) ASSERT_TRUE(shortCluster.Insert(ClusteredPtr(i), nullptr));
  EXPECT_EQ(shortCluster.longestProbe, 16);
  while (shortCluster.count < 38) ASSERT_TRUE(shortCluster.Insert(OtherPtr(shortCluster.count), nullptr));
  // 38 entries are well past the lower growth point of 25, so the capacity shows that the cluster
  // of 17 did not bring that point into force while the map filled.
  EXPECT_EQ(shortCluster.capacity, 64);
  ASSERT_TRUE(shortCluster.Insert(OtherPtr(5000), nullptr));
  EXPECT_EQ(shortCluster.capacity, 128);
}

TEST(CHashMapGrowth, MemberMapHasNoProbeRule) {
  CHashMap<int32_t, void*> members;
  ASSERT_TRUE(members.Init(64));
  // Keys 64 apart share their home slot.
  for (int i = 0; i < 30; ++i) ASSERT_TRUE(members.Insert(i * 64, &members));
  // The last key sits 29 steps from home and the count has passed 25, so a map with the probe rule
  // would have grown by now.
  EXPECT_EQ(members.capacity, 64);
  for (int i = 0; i < 30; ++i) EXPECT_EQ(members.Find(i * 64), &members);
  // This absent key has the same home as the thirty others, so the search runs into the full
  // cluster and still has to end.
  EXPECT_EQ(members.Find(30 * 64), nullptr);
}

// Record is a static function that is told nothing about the map, so the log is shared by the
// whole program. A test that uses it clears it first, or it would count the calls of earlier
// tests.
struct DisposeLog {
  static std::vector<std::pair<void*, void*>> calls;
  static void Record(void** key, void** value) { calls.emplace_back(*key, *value); }
};
std::vector<std::pair<void*, void*>> DisposeLog::calls;

TEST(CHashMapPointer, ReplaceDisposesTheOldEntryOnce) {
  DisposeLog::calls.clear();
  PtrHashMap map;
  ASSERT_TRUE(map.Init());
  map.dispose = DisposeLog::Record;
  void* key = SpreadPtr(3);
  int a = 0, b = 0;
  ASSERT_TRUE(map.Insert(key, &a));
  ASSERT_TRUE(map.Insert(key, &b));
  EXPECT_EQ(map.count, 1);
  ASSERT_EQ(DisposeLog::calls.size(), 1u);
  EXPECT_EQ(DisposeLog::calls[0].first, key);
  // The callback gets the value that was replaced. The new one stays in the map and is not
  // reported.
  EXPECT_EQ(DisposeLog::calls[0].second, &a);
  ASSERT_NE(map.Find(key), nullptr);
  EXPECT_EQ(map.Find(key)->value, &b);
}

// Removal shifts the rest of the cluster back: every other key stays
// reachable, no slot is left between an entry and its home.
TEST(CHashMapPointer, RemoveShiftsTheClusterBack) {
  // The victims are the first, a middle and the last entry of the cluster, so the shift moves
  // seven, four and no entries.
  for (int victim : {0, 3, 7}) {
    DisposeLog::calls.clear();
    PtrHashMap map;
    ASSERT_TRUE(map.Init(64));
    map.dispose = DisposeLog::Record;
    for (int i = 0; i < 8; ++i) ASSERT_TRUE(map.Insert(ClusteredPtr(i), ClusteredPtr(i + 100)));
    // The home is slot 1 here: (0x100000 >> 6) * 7 + 1 leaves 1 modulo 64. The cluster fills slots
    // 1 to 8 and does not wrap, so the plain loop over home + i below is enough.
    const int32_t home = static_cast<int32_t>(PtrHashMap::HashKey(ClusteredPtr(0)) & 63);
    ASSERT_TRUE(map.Remove(ClusteredPtr(victim)));
    // The second removal finds nothing, and the log below proves that it did not dispose the entry
    // again.
    EXPECT_FALSE(map.Remove(ClusteredPtr(victim)));
    ASSERT_EQ(DisposeLog::calls.size(), 1u);
    EXPECT_EQ(DisposeLog::calls[0].second, ClusteredPtr(victim + 100));
    EXPECT_EQ(map.count, 7);
    for (int i = 0; i < 8; ++i) {
      if (i == victim) {
        EXPECT_EQ(map.Find(ClusteredPtr(i)), nullptr);
        continue;
      }
      auto* slot = map.Find(ClusteredPtr(i));
      ASSERT_NE(slot, nullptr) << "victim " << victim << " lost " << i;
      EXPECT_EQ(slot->value, ClusteredPtr(i + 100));
    }
    for (int p = home; p < home + 7; ++p) EXPECT_NE(map.slots[p].hash, 0u) << p;
    EXPECT_EQ(map.slots[home + 7].hash, 0u);
  }
}

TEST(CHashMapPointer, RemoveAtIgnoresEmptyAndOutOfRangeSlots) {
  PtrHashMap map;
  ASSERT_TRUE(map.Init());
  ASSERT_TRUE(map.Insert(SpreadPtr(1), nullptr));
  const int32_t pos = map.FindIndex(SpreadPtr(1));
  map.RemoveAt(-1);
  map.RemoveAt(map.capacity);
  // With one entry in the map the neighbouring slot is sure to be empty. The mask wraps the
  // position if the entry sits in the last slot.
  map.RemoveAt((pos + 1) & map.mask);
  EXPECT_EQ(map.count, 1);
  map.RemoveAt(pos);
  EXPECT_EQ(map.count, 0);
  EXPECT_FALSE(map.Contains(SpreadPtr(1)));
}

TEST(CHashMapPointer, ShrinkRebuildsAtTheSmallestFittingPowerOfTwo) {
  struct Case {
    int32_t capacity;
    int32_t entries;
    int32_t expected;
  } cases[] = {{256, 10, 16}, {256, 3, 8}, {64, 30, 64}, {16, 10, 16}};
  for (const Case& c : cases) {
    DisposeLog::calls.clear();
    PtrHashMap map;
    ASSERT_TRUE(map.Init(c.capacity));
    for (int i = 0; i < c.entries; ++i) ASSERT_TRUE(map.Insert(SpreadPtr(i), SpreadPtr(i + 1)));
    // Set after the inserts, so that the log holds just the calls made by Shrink. A call here does
    // not mean that the key has left the map: the entries are all found again below.
    map.dispose = DisposeLog::Record;
    map.Shrink();
    EXPECT_EQ(map.capacity, c.expected) << c.capacity << "/" << c.entries;
    EXPECT_EQ(map.count, c.entries);
    // The old copy of every moved entry goes to the callback.
    EXPECT_EQ(DisposeLog::calls.size(), static_cast<size_t>(c.entries));
    for (int i = 0; i < c.entries; ++i) {
      auto* slot = map.Find(SpreadPtr(i));
      ASSERT_NE(slot, nullptr);
      EXPECT_EQ(slot->value, SpreadPtr(i + 1));
    }
  }
  // 20 entries want 64 slots at that load: a 32-slot map is left alone.
  DisposeLog::calls.clear();
  PtrHashMap full;
  ASSERT_TRUE(full.Init(32));
  for (int i = 0; i < 20; ++i) ASSERT_TRUE(full.Insert(SpreadPtr(i), nullptr));
  full.dispose = DisposeLog::Record;
  full.Shrink();
  EXPECT_EQ(full.capacity, 32);
  EXPECT_TRUE(DisposeLog::calls.empty());
}

TEST(CHashMapPointer, ClearWithAndWithoutSlots) {
  DisposeLog::calls.clear();
  GCPtrHashMap map;
  ASSERT_TRUE(map.Init());
  map.dispose = DisposeLog::Record;
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(map.Insert(SpreadPtr(i), nullptr));
  // The first argument asks for the callback on each entry, the second keeps the slot array. Here
  // the entries vanish without a call and the capacity remains 16.
  map.Clear(false, true);
  EXPECT_TRUE(DisposeLog::calls.empty());
  EXPECT_EQ(map.count, 0);
  EXPECT_EQ(map.capacity, 16);
  EXPECT_FALSE(map.Contains(SpreadPtr(0)));
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(map.Insert(SpreadPtr(i), nullptr));
  map.Clear(true, false);
  EXPECT_EQ(DisposeLog::calls.size(), 5u);
  // Without its slot array the map must still answer lookups, which the next check relies on.
  EXPECT_EQ(map.slots, nullptr);
  EXPECT_FALSE(map.Contains(SpreadPtr(0)));
  // A map without slots makes a new array on the next insert.
  ASSERT_TRUE(map.Insert(SpreadPtr(9), nullptr));
  EXPECT_TRUE(map.Contains(SpreadPtr(9)));
}

TEST(CHashMapKeys, UnstorableAndAliasedIntegerKeys) {
  CHashMap<int32_t, RValue*> members;
  ASSERT_TRUE(members.Init());
  RValue* v = reinterpret_cast<RValue*>(&members);
  // Both hash to 0, the empty mark.
  EXPECT_FALSE(members.Insert(-1, v));
  EXPECT_FALSE(members.Insert(0x7fffffff, v));
  EXPECT_EQ(members.count, 0);
  EXPECT_EQ(members.Find(-1), nullptr);

  // k and k + 2^31 share a 31-bit hash: finds do not tell them apart.
  ASSERT_TRUE(members.Insert(7, v));
  EXPECT_EQ(members.Find(static_cast<int32_t>(7u + 0x80000000u)), v);
  CHashMap<int32_t> ints;
  ASSERT_TRUE(ints.Init());
  // The multiplying hash has the same blind spot: its factor is odd, so adding 2^31 to the key
  // changes just bit 31 of the product, and the mask drops that bit.
  ASSERT_TRUE(ints.Insert(7, 70));
  auto* slot = ints.Find(static_cast<int32_t>(7u + 0x80000000u));
  ASSERT_NE(slot, nullptr);
  EXPECT_EQ(slot->value, 70);
}

TEST(CHashMapKeys, SixtyFourBitKeysWithOneHashStayApart) {
  const int64_t a = 12345;
  // Only bit 63 differs. Unlike the 32-bit maps, this one has to compare the whole key after the
  // hash matches, or the insert of b would replace a.
  const int64_t b = static_cast<int64_t>(static_cast<uint64_t>(a) ^ 0x8000000000000000ull);
  ASSERT_EQ(CHashMap<int64_t>::HashKey(a), CHashMap<int64_t>::HashKey(b));
  CHashMap<int64_t> map;
  ASSERT_TRUE(map.Init());
  ASSERT_TRUE(map.Insert(a, 1));
  EXPECT_EQ(map.Find(b), nullptr);
  ASSERT_TRUE(map.Insert(b, 2));
  EXPECT_EQ(map.count, 2);
  EXPECT_EQ(map.Find(a)->value, 1);
  EXPECT_EQ(map.Find(b)->value, 2);
  ASSERT_TRUE(map.Remove(a));
  EXPECT_EQ(map.Find(a), nullptr);
  EXPECT_EQ(map.Find(b)->value, 2);
}

// "name17451" and "name56742" agree in the low 31 bits of MurmurHash3.
TEST(CHashMapKeys, StringKeysWithOneHashAreToldApartByText) {
  const char* first = "name17451";
  std::string secondText = "name56742";
  ASSERT_EQ(CHashMap<const char*>::HashKey(first), CHashMap<const char*>::HashKey(secondText.c_str()));
  CHashMap<const char*> map(8);
  ASSERT_TRUE(map.Init());
  ASSERT_TRUE(map.Insert(first, 1));
  // The hash matches but the text does not, so the lookup must not return the first key's slot.
  EXPECT_EQ(map.Find(secondText.c_str()), nullptr);
  ASSERT_TRUE(map.Insert(secondText.c_str(), 2));
  EXPECT_EQ(map.count, 2);
  ASSERT_NE(map.Find("name17451"), nullptr);
  EXPECT_EQ(map.Find("name17451")->value, 1);
  EXPECT_EQ(map.Find("name56742")->value, 2);
  // The map keeps the caller's key pointer.
  EXPECT_EQ(map.Find("name56742")->key, secondText.c_str());
  // Same text through another pointer replaces.
  std::string again = "name17451";
  ASSERT_TRUE(map.Insert(again.c_str(), 3));
  EXPECT_EQ(map.count, 2);
  EXPECT_EQ(map.Find(first)->value, 3);
  // A null key is refused by Insert and simply not found by Find.
  EXPECT_FALSE(map.Insert(nullptr, 4));
  EXPECT_EQ(map.Find(nullptr), nullptr);
}

// Every instance against a reference map, with random inserts, replaces and
// removals over a small key space so clusters, swaps and shifts all happen.
template <typename Map, typename Key>
void RunAgainstReference(Map& map, Key (*makeKey)(int), int keySpace, uint32_t seed) {
  // The fixed seed repeats the same steps in each run, so a failure can be reproduced.
  std::mt19937 rng(seed);
  std::unordered_map<int, int64_t> reference;
  for (int step = 0; step < 4000; ++step) {
    const int k = static_cast<int>(rng() % static_cast<uint32_t>(keySpace));
    const int op = static_cast<int>(rng() % 3);
    // Two steps in three insert, so the map settles at about two thirds of the key space, some 200
    // of 300 keys. That leaves enough present keys for replaces and enough absent ones for failed
    // removals.
    if (op < 2) {
      const int64_t v = static_cast<int64_t>(rng() % 1000);
      ASSERT_TRUE(map.Insert(makeKey(k), ToValue<typename Map::Value>(v)));
      reference[k] = v;
    } else {
      // Removing an absent key must fail in the map just when the reference erases nothing.
      EXPECT_EQ(map.Remove(makeKey(k)), reference.erase(k) == 1);
    }
    ASSERT_EQ(map.count, static_cast<int32_t>(reference.size()));
  }
  for (int k = 0; k < keySpace; ++k) {
    auto* slot = map.FindSlot(makeKey(k));
    auto it = reference.find(k);
    if (it == reference.end()) {
      EXPECT_EQ(slot, nullptr) << k;
    } else {
      ASSERT_NE(slot, nullptr) << k;
      EXPECT_EQ(FromValue(slot->value), it->second) << k;
    }
  }
  // Robin-hood order: along the array no entry sits further from home than
  // its predecessor plus one.
  for (int32_t p = 0; p < map.capacity; ++p) {
    if (map.slots[p].hash == 0) continue;
    // The array is circular: the predecessor of slot 0 is the last slot.
    const int32_t prev = (p - 1) & map.mask;
    if (map.DistanceAt(p) > 0) {
      ASSERT_NE(map.slots[prev].hash, 0u) << p;
      // Entries with homes 5, 5 and 6 in slots 5, 6 and 7 have distances 0, 1 and 1, which is in
      // order. A distance of 3 after one of 1 would mean that an insert passed an entry it should
      // have swapped with.
      EXPECT_GE(map.DistanceAt(prev) + 1, map.DistanceAt(p)) << p;
    }
  }
}

// The string map keeps the key pointers it is given, so the texts need fixed addresses that
// outlive it. The vector is built once and never changed. Its 300 names match the key space of the
// run that uses it.
std::vector<std::string>& NameStore() {
  static std::vector<std::string> names = [] {
    std::vector<std::string> n;
    for (int i = 0; i < 300; ++i) n.push_back("member_" + std::to_string(i));
    return n;
  }();
  return names;
}

TEST(CHashMapReference, EveryInstanceAgreesWithAReferenceMap) {
  {
    CHashMap<int32_t> map;
    ASSERT_TRUE(map.Init());
    // The plus sign turns the lambda into a function pointer, without which Key could not be
    // deduced. Multiples of 1024 times an odd factor, plus 1, leave 1 modulo 1024, so these keys
    // share home slot 1 in any map of up to 1024 slots.
    RunAgainstReference(
        map, +[](int k) { return static_cast<int32_t>(k * 1024); }, 300, 1);
  }
  {
    CHashMap<int32_t, int32_t> map;
    ASSERT_TRUE(map.Init());
    RunAgainstReference(
        map, +[](int k) { return static_cast<int32_t>(k); }, 300, 2);
  }
  {
    CHashMap<int64_t> map;
    ASSERT_TRUE(map.Init());
    // The low 40 bits of these keys are zero, so they differ only in the upper part.
    RunAgainstReference(
        map, +[](int k) { return static_cast<int64_t>(k) << 40; }, 300, 3);
  }
  {
    CHashMap<const char*> map(8);
    ASSERT_TRUE(map.Init());
    RunAgainstReference(
        map, +[](int k) { return NameStore()[static_cast<size_t>(k)].c_str(); }, 300, 4);
  }
  {
    GCPtrHashMap map;
    ASSERT_TRUE(map.Init());
    RunAgainstReference(
        map, +[](int k) { return ClusteredPtr(k); }, 300, 5);
  }
}

TEST(CHashMapReference, MemberMapAgreesWithAReferenceMap) {
  CHashMap<int32_t, void*> map;
  ASSERT_TRUE(map.Init());
  std::mt19937 rng(9);
  std::unordered_map<int32_t, void*> reference;
  for (int step = 0; step < 4000; ++step) {
    // Keys 8 apart share homes: in 256 slots the 200 possible keys have only 32 homes between
    // them.
    const int32_t k = 100000 + static_cast<int32_t>(rng() % 200) * 8;
    // The values are never null, because this map's Find reports an absent key as null.
    void* v = SpreadPtr(static_cast<int>(rng() % 1000) + 1);
    if (rng() % 3 != 0) {
      ASSERT_TRUE(map.Insert(k, v));
      reference[k] = v;
    } else {
      EXPECT_EQ(map.Delete(k), reference.erase(k) == 1);
    }
    ASSERT_EQ(map.count, static_cast<int32_t>(reference.size()));
  }
  for (int32_t i = 0; i < 200; ++i) {
    const int32_t k = 100000 + i * 8;
    auto it = reference.find(k);
    EXPECT_EQ(map.Find(k), it == reference.end() ? nullptr : it->second) << k;
  }
}

TEST(CHashMapLifetime, CreateAndDestroyThroughTheAllocator) {
  auto* map = MemberMap::Create();
  ASSERT_NE(map, nullptr);
  EXPECT_EQ(map->capacity, 8);
  for (int i = 0; i < 100; ++i) ASSERT_TRUE(map->Insert(i, nullptr));
  MemberMap::Destroy(map);
  // Destroy has to accept a null map.
  MemberMap::Destroy(nullptr);
}

// Counts destructor runs, so that a test can tell a deleted value from one that was merely
// unlinked. The class has its own new and delete, so memory from CheckedAlloc goes back through
// Free whether the test or the table deletes the object.
struct Tracked {
  static int destroyed;
  int32_t id;
  explicit Tracked(int32_t i) : id(i) {}
  virtual ~Tracked() { ++destroyed; }
  static void* operator new(size_t size) { return MemoryManager::CheckedAlloc(size, __FILE__, __LINE__, true); }
  static void operator delete(void* p) { MemoryManager::Free(p); }
};
int Tracked::destroyed = 0;

TEST(CLinkedHashMap, KeysShareBucketsAndDisposeByMode) {
  Tracked::destroyed = 0;
  CLinkedHashMap<Tracked> table;
  ASSERT_TRUE(table.Init());
  // 512 buckets, picked by the low nine bits of the key: 100001 and 100513 both give 161.
  EXPECT_EQ(table.mask, 511);
  // 100001 and 100001 + 512 land in one bucket; the first added is found first.
  Tracked* a = new Tracked(100001);
  Tracked* b = new Tracked(100001 + 512);
  Tracked* c = new Tracked(100001);
  ASSERT_TRUE(table.Add(a->id, a));
  ASSERT_TRUE(table.Add(b->id, b));
  ASSERT_TRUE(table.Add(c->id, c));
  EXPECT_EQ(table.count, 3);
  EXPECT_EQ(table.Find(100001), a);
  EXPECT_EQ(table.Find(100001 + 512), b);
  EXPECT_TRUE(table.Remove(100001));
  EXPECT_EQ(table.Find(100001), c) << "the second node with the key is next";
  // Remove unlinks the node but leaves its value alive, so the test has to delete a itself.
  EXPECT_EQ(Tracked::destroyed, 0);
  delete a;

  struct Case {
    int32_t mode;
    int destroyed;
  } cases[] = {{1, 1}, {3, 1}, {2, 0}, {0, 0}};
  for (const Case& k : cases) {
    Tracked::destroyed = 0;
    Tracked* t = new Tracked(7);
    ASSERT_TRUE(table.Add(7, t));
    EXPECT_TRUE(table.RemoveAndDispose(7, k.mode));
    EXPECT_EQ(Tracked::destroyed, k.destroyed) << k.mode;
    EXPECT_EQ(table.Find(7), nullptr);
    if (k.mode == 0) delete t;
  }
  EXPECT_FALSE(table.RemoveAndDispose(7, 1));
  Tracked::destroyed = 0;
  table.Free();
  EXPECT_EQ(Tracked::destroyed, 2);  // b and c
  EXPECT_EQ(table.count, 0);
}

// An id changed behind the table's back still deletes each value once.
TEST(CLinkedHashMap, DeleteAllDeletesEveryValueOnce) {
  Tracked::destroyed = 0;
  CLinkedHashMap<Tracked> table;
  ASSERT_TRUE(table.Init());
  for (int i = 0; i < 40; ++i) {
    Tracked* t = new Tracked(100000 + i * 37);
    ASSERT_TRUE(table.Add(t->id, t));
    // Eight of the forty ids no longer match their bucket: 100000 was filed under 160, while its
    // new id 100003 would lead to 163. DeleteAll must not depend on the id to reach a value.
    if (i % 5 == 0) t->id += 3;
  }
  table.DeleteAll();
  EXPECT_EQ(Tracked::destroyed, 40);
  EXPECT_EQ(table.count, 0);
  EXPECT_EQ(table.Find(100000), nullptr);
}

TEST(PtrVector, PushGrowsByDoublingFromOne) {
  PtrVector v;
  int a = 0;
  EXPECT_EQ(PtrVector_Push(&v, &a), 0);
  EXPECT_EQ(v.capacity, 1);
  // Push stores a null and returns its index; PushNonNull skips a null, so the count stays at 2.
  // The third stored item then takes the capacity from 2 to 4.
  EXPECT_EQ(PtrVector_Push(&v, nullptr), 1);
  EXPECT_EQ(v.capacity, 2);
  PtrVector_PushNonNull(&v, nullptr);
  EXPECT_EQ(v.count, 2);
  PtrVector_PushNonNull(&v, &a);
  EXPECT_EQ(v.count, 3);
  EXPECT_EQ(v.capacity, 4);
  EXPECT_EQ(v.items[0], &a);
  EXPECT_EQ(v.items[1], nullptr);
  EXPECT_EQ(v.items[2], &a);
  PtrVector_Free(&v);
  EXPECT_EQ(v.items, nullptr);
}

// A member map's stamp changes with every change of which key holds which
// value, never on a find, and no two maps (one built where another died
// included) ever show the same stamp.
TEST(CHashMapStamp, EveryStructuralChangeGivesANewStampAndMapsNeverShareOne) {
  MemberMap* map = MemberMap::Create();
  ASSERT_NE(map, nullptr);
  std::vector<uint64_t> seen{map->stamp};
  // Compares with all stamps recorded so far, not just the last one, so a stamp that comes back
  // later is caught too.
  auto changed = [&](const char* what) {
    EXPECT_EQ(std::count(seen.begin(), seen.end(), map->stamp), 0) << what;
    seen.push_back(map->stamp);
  };
  auto* a = ToValue<RValue*>(16);
  auto* b = ToValue<RValue*>(32);
  map->Insert(1, a);
  changed("insert");
  const uint64_t before = map->stamp;
  EXPECT_EQ(map->Find(1), a);
  EXPECT_FALSE(map->Contains(2));
  EXPECT_EQ(map->stamp, before) << "finds change nothing";
  map->Insert(1, b);
  changed("replace");
  // Just the stamp after the last of these 38 inserts is compared, not the ones in between.
  for (int32_t k = 2; k < 40; ++k) map->Insert(k, a);  // grows several times
  changed("growth");
  map->Remove(1);
  changed("remove");
  EXPECT_FALSE(map->Remove(1));
  map->Shrink();
  changed("shrink");
  map->Clear(false, true);
  changed("clear keeping the slots");
  map->Insert(3, a);
  map->Clear(false, false);
  changed("clear");
  map->Init(8);
  changed("init");
  const uint64_t last = map->stamp;
  MemberMap::Destroy(map);
  MemberMap* again = MemberMap::Create();
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(std::count(seen.begin(), seen.end(), again->stamp), 0);
  // The new map may get the address of the one just destroyed. A stamp that rises across maps
  // keeps anyone who remembers address and stamp from taking one map for the other.
  EXPECT_GT(again->stamp, last);
  MemberMap::Destroy(again);
  MemberMap onStack;
  EXPECT_EQ(std::count(seen.begin(), seen.end(), onStack.stamp), 0);
  // A map has its stamp from construction on, before Init, and it is not 0.
  EXPECT_NE(onStack.stamp, 0u);
}

}  // namespace

TEST(CHashMapIntKeys, GrowthIsCheckedBeforeAReplace) {
  CHashMap<int32_t> map;
  ASSERT_TRUE(map.Init());
  EXPECT_EQ(map.capacity, 8);
  EXPECT_EQ(CHashMap<int32_t>::HashKey(0), 1u);
  // The callback lambda captures nothing, so it reports through static locals. These outlive the
  // test, hence the reset of the counter below.
  static int released = 0;
  static int32_t releasedKey = 0;
  static int64_t releasedValue = 0;
  released = 0;
  map.dispose = [](int32_t* key, int64_t* value) {
    released += 1;
    releasedKey = *key;
    releasedValue = *value;
  };
  for (int32_t k = 0; k < 5; ++k) ASSERT_TRUE(map.Insert(k, k * 10));
  EXPECT_EQ(map.capacity, 8);
  // count 5 > 4: replacing key 2 still doubles the map first.
  ASSERT_TRUE(map.Insert(2, 99));
  EXPECT_EQ(map.capacity, 16);
  EXPECT_EQ(map.count, 5);
  // Only the replaced entry is reported. Moving the five entries to the larger array makes no
  // calls, unlike Shrink, which reports each entry it moves.
  EXPECT_EQ(released, 1);
  EXPECT_EQ(releasedKey, 2);
  EXPECT_EQ(releasedValue, 20);
  EXPECT_EQ(map.Find(2)->value, 99);
  for (int32_t k : {0, 1, 3, 4}) EXPECT_EQ(map.Find(k)->value, k * 10) << k;
  EXPECT_EQ(map.Find(-7), nullptr);
}
