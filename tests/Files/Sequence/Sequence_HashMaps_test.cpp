// The int-keyed pointer maps of the sequence code and the path-keyed maps.
#include "Files/Sequence/Sequence_HashMaps.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <unordered_map>
#include <vector>

namespace {

using hashmap_detail::HashIntKey;

// The inverse of the int hash's multiplier modulo 2^32, so a test can pick
// keys by the hash they get.
uint32_t Inverse() {
  // Newton's iteration for an inverse modulo a power of two. An odd number is its own inverse
  // modulo 8, so the start value has 3 correct bits, and each round doubles them: 6, 12, 24, then
  // past 32. Four rounds would reach the full width, and the fifth leaves the value as it is.
  uint32_t x = 0x1E3779B1u;
  for (int i = 0; i < 5; ++i) x *= 2u - 0x1E3779B1u * x;
  return x;
}
// Undoes hash = key * multiplier + 1 in wrapping 32-bit arithmetic. HashIntKey also clears the top
// bit, so the key gets exactly the requested hash only for requests below 2^31.
int32_t KeyWithHash(uint32_t hash) { return static_cast<int32_t>((hash - 1u) * Inverse()); }

// Makes distinct, non-null, 16-byte-aligned addresses to serve as values. No object lives there,
// so the tests may compare these pointers but must not follow them.
SequenceKeyframeData* Data(uintptr_t n) { return reinterpret_cast<SequenceKeyframeData*>(n * 16); }

TEST(SequenceIntMaps, ACapacityOneChannelMapGrowsToTwoBeforeItsSecondKey) {
  KeyframeChannelMap map;
  ASSERT_TRUE(map.Init());
  EXPECT_EQ(map.capacity, 1);
  ASSERT_TRUE(map.Insert(3, Data(1)));
  EXPECT_EQ(map.capacity, 1);
  // One key fits in the single slot, so growth waits for the second insert. It happens before the
  // key goes in: at capacity 2 the grow threshold is 1 (0.6 * 2, rounded down), yet the count ends
  // at 2 because the next check comes with the next insert.
  ASSERT_TRUE(map.Insert(4, Data(2)));
  EXPECT_EQ(map.capacity, 2);
  EXPECT_EQ(map.growThreshold, 1);
  EXPECT_EQ(map.secondThreshold, 0);
  EXPECT_EQ(map.count, 2);
  EXPECT_EQ(map.Find(3)->value, Data(1));
  EXPECT_EQ(map.Find(4)->value, Data(2));
  TrackTraitMap traits;
  ASSERT_TRUE(traits.Init());
  EXPECT_EQ(traits.capacity, 8);
}

TEST(SequenceIntMaps, ReplacingRemovingAndFindingNothing) {
  KeyframeChannelMap map;
  EXPECT_EQ(map.FindSlot(5), nullptr) << "no slots yet";
  ASSERT_TRUE(map.Init());
  EXPECT_EQ(map.FindSlot(5), nullptr) << "an empty map";
  ASSERT_TRUE(map.Insert(5, Data(1)));
  ASSERT_TRUE(map.Insert(6, Data(2)));
  ASSERT_TRUE(map.Insert(5, Data(3)));
  EXPECT_EQ(map.count, 2) << "a replaced channel keeps the count";
  EXPECT_EQ(map.Find(5)->value, Data(3));
  // Key 7 was never inserted. A failed removal must leave the present entries where lookups find
  // them, hence the checks of the count and of key 6.
  EXPECT_FALSE(map.Remove(7));
  EXPECT_EQ(map.count, 2);
  EXPECT_EQ(map.Find(6)->value, Data(2));
}

TEST(SequenceIntMaps, RemovingTheMiddleOfThreeKeysOfOneHomeSlotKeepsTheOthers) {
  TrackTraitMap map;
  ASSERT_TRUE(map.Init());
  // Three keys whose hashes share the low three bits: one home slot of eight.
  const int32_t a = KeyWithHash(0x105), b = KeyWithHash(0x205), c = KeyWithHash(0x305);
  // 0x105, 0x205 and 0x305 all end in binary 101, so each key wants slot 5 and the later ones have
  // to be placed by probing.
  ASSERT_EQ(HashIntKey(a) & 7u, HashIntKey(b) & 7u);
  ASSERT_EQ(HashIntKey(b) & 7u, HashIntKey(c) & 7u);
  auto* pa = reinterpret_cast<SequenceObjectBase*>(uintptr_t{16});
  auto* pb = reinterpret_cast<SequenceObjectBase*>(uintptr_t{32});
  auto* pc = reinterpret_cast<SequenceObjectBase*>(uintptr_t{48});
  ASSERT_TRUE(map.Insert(a, pa));
  ASSERT_TRUE(map.Insert(b, pb));
  ASSERT_TRUE(map.Insert(c, pc));
  // The key taken out sits inside a probe run. If its slot were simply emptied, a lookup of c
  // could stop at the gap and miss it, so c is the entry this removal puts at risk.
  EXPECT_TRUE(map.Remove(b));
  EXPECT_EQ(map.count, 2);
  ASSERT_NE(map.Find(a), nullptr);
  ASSERT_NE(map.Find(c), nullptr);
  EXPECT_EQ(map.Find(a)->value, pa);
  EXPECT_EQ(map.Find(c)->value, pc);
  EXPECT_EQ(map.Find(b), nullptr);
}

TEST(SequenceIntMaps, AKeyWhoseHashWouldBeZeroIsKeptApartFromKeyZero) {
  const int32_t zero = KeyWithHash(0);  // (k * multiplier + 1) & 0x7fffffff == 0
  ASSERT_EQ(HashIntKey(zero), 0u);
  ASSERT_EQ(HashIntKey(0), 1u);
  CHashMap<int32_t, int64_t> plain;  // the int maps' own rule cannot hold it
  ASSERT_TRUE(plain.Init());
  EXPECT_FALSE(plain.Insert(zero, 1));
  KeyframeChannelMap map;
  ASSERT_TRUE(map.Init());
  // This map takes the key that the plain map refuses, by storing it under hash 1, the hash of key
  // 0. From here on a hash match is not enough to identify an entry, and the key itself has to be
  // compared as well.
  ASSERT_TRUE(map.Insert(zero, Data(1)));
  EXPECT_EQ(map.FindSlot(0), nullptr) << "key 0 shares the stored hash but is another key";
  ASSERT_TRUE(map.Insert(0, Data(2)));
  EXPECT_EQ(map.count, 2);
  ASSERT_NE(map.Find(zero), nullptr);
  EXPECT_EQ(map.Find(zero)->value, Data(1));
  EXPECT_EQ(map.Find(0)->value, Data(2));
  EXPECT_TRUE(map.Remove(zero));
  EXPECT_EQ(map.Find(zero), nullptr);
  EXPECT_EQ(map.Find(0)->value, Data(2));
}

// Random operations against std::unordered_map, on spread keys (the 0.6
// rule grows the map) and on keys that pile onto one home slot (long probes
// grow it at the second threshold).
TEST(SequenceIntMaps, RandomOperationsAgreeWithAStandardMapUnderBothGrowRules) {
  // The seeds are fixed, so a failing step number can be reproduced. The clustered hashes are
  // multiples of 4096, which puts them in home slot 0 of any table of up to 4096 slots. With just
  // 200 keys for 4000 steps, replacements and removals of absent keys come up often.
  for (const bool clustered : {false, true}) {
    std::mt19937 rng(clustered ? 7 : 69);
    std::uniform_int_distribution<int> op(0, 9), pick(0, 199);
    std::vector<int32_t> keys;
    for (uint32_t i = 0; i < 200; ++i)
      keys.push_back(clustered ? KeyWithHash((i + 1) << 12) : static_cast<int32_t>(rng()));
    TrackTraitMap map;
    ASSERT_TRUE(map.Init());
    std::unordered_map<int32_t, uintptr_t> reference;
    bool sawLongProbe = false;
    for (int step = 0; step < 4000; ++step) {
      const int32_t key = keys[static_cast<size_t>(pick(rng))];
      // Of the ten outcomes, six insert or replace, two remove, and the last two change nothing
      // and go straight to the lookup.
      const int o = op(rng);
      if (o < 6) {
        // The value is derived from the step, so it is never null and never repeats. An old value
        // left behind by a replacement therefore shows up as a mismatch.
        const uintptr_t v = static_cast<uintptr_t>(step + 1) * 16;
        ASSERT_TRUE(map.Insert(key, reinterpret_cast<SequenceObjectBase*>(v)));
        reference[key] = v;
      } else if (o < 8) {
        EXPECT_EQ(map.Remove(key), reference.erase(key) == 1);
      }
      const auto* slot = map.Find(key);
      const auto it = reference.find(key);
      ASSERT_EQ(slot != nullptr, it != reference.end()) << "step " << step;
      if (slot != nullptr) ASSERT_EQ(reinterpret_cast<uintptr_t>(slot->value), it->second);
      ASSERT_EQ(map.count, static_cast<int32_t>(reference.size()));
      if (map.longestProbe >= 17) sawLongProbe = true;
    }
    // The steps above check just the key they touched. This final walk catches entries that were
    // lost while some other key was inserted or removed.
    for (const auto& [k, v] : reference) ASSERT_EQ(reinterpret_cast<uintptr_t>(map.Find(k)->value), v);
    EXPECT_EQ(sawLongProbe, clustered);
  }
}

TEST(SequenceFunctionMaps, AreTheIntToIntMap) {
  SequenceFunctionMap map;
  ASSERT_TRUE(map.Init());
  EXPECT_EQ(map.capacity, 8);
  ASSERT_TRUE(map.Insert(12, 100034));
  EXPECT_EQ(map.Find(12)->value, 100034);
}

// --- evaluation paths --------------------------------------------------------

EvalPath Borrowed(std::vector<int64_t>& entries) {
  // The path points into the vector's own storage, so the vector must outlive it and must not be
  // resized meanwhile. It must not go to a function that frees its argument.
  return EvalPath{static_cast<int32_t>(entries.size()), entries.data()};
}

EvalPath Owned(std::vector<int64_t> entries) {
  EvalPath copy;
  std::vector<int64_t> e = entries;
  // EXPECT rather than ASSERT, because a fatal gtest assertion returns without a value and so
  // cannot be used in a function that returns one. The caller receives the copy and has to free it
  // or pass it to a function that does.
  EXPECT_TRUE(EvalPath_Copy(&copy, Borrowed(e)));
  return copy;
}

TEST(EvalPaths, TheHashOnATableOfPaths) {
  // Entry i uses s = i + 7, and its two shift counts add up to 31. Entry 25 is the first for which
  // s reaches 32 and the right shift comes back to 0. The 25 zero entries before it leave the hash
  // at 0, so the result shows that entry alone.
  std::vector<int64_t> last25(26, 0);
  last25[25] = 2;  // s = 32: shifted left by 31 and right by 0
  const struct {
    std::vector<int64_t> entries;
    uint32_t hash;
  } cases[] = {
      {{}, 0u},
      {{1}, 0x01000000u},  // s = 7: left 24, right 7
      {{1, 1}, 0x01800000u},  // s = 8: left 23
      {{0x80}, 0x80000001u},  // the high bits fall off the left shift
      {{int64_t{5} << 32 | 1}, 0x01000000u},  // only the low 32 bits count
      {{0x12345678}, (0x12345678u << 24) | (0x12345678u >> 7)},
      {last25, 0x00000002u},  // not a rotation: (2 << 31) | 2
  };
  for (const auto& c : cases) {
    std::vector<int64_t> e = c.entries;
    EXPECT_EQ(EvalPath_HashOf(Borrowed(e)), c.hash) << e.size() << " entries";
    EXPECT_EQ(EvalPath_Hash(Owned(c.entries)), c.hash) << "the taking form frees its argument";
  }
}

TEST(EvalPaths, EqualityComparesCountAndEntriesAndFreesBoth) {
  EXPECT_TRUE(EvalPath_Equal(Owned({1, 2, 3}), Owned({1, 2, 3})));
  // The shorter path is a prefix of the longer one, so the counts have to be compared too. The
  // next case has equal counts and the same numbers in another order.
  EXPECT_FALSE(EvalPath_Equal(Owned({1, 2, 3}), Owned({1, 2})));
  EXPECT_FALSE(EvalPath_Equal(Owned({1, 2, 3}), Owned({1, 3, 2})));
  EXPECT_TRUE(EvalPath_Equal(Owned({}), Owned({})));
}

TEST(EvalPaths, TheMapOwnsCopiesOfItsKeysAndFindsBorrowedOnes) {
  EvalPathMap<int32_t> map;
  EXPECT_EQ(map.capacity, 8);
  int64_t stack[3] = {4, 5, 6};
  EvalPath key{3, stack};
  ASSERT_TRUE(map.Insert(key, 10));
  EXPECT_NE(map.slots[map.Find(key)].key.entries, stack) << "a copy is stored";
  stack[2] = 7;  // the caller's buffer changes; the stored key does not
  EXPECT_EQ(map.Find(key), -1);
  int64_t again[3] = {4, 5, 6};
  // Find gives a slot position, with -1 for a missing key. Positions do not survive growth, so the
  // test looks them up anew after changes.
  const int32_t at = map.Find(EvalPath{3, again});
  ASSERT_GE(at, 0);
  EXPECT_EQ(map.slots[at].value, 10);
  ASSERT_TRUE(map.Insert(EvalPath{3, again}, 11));
  EXPECT_EQ(map.count, 1) << "an equal path replaces the value";
  EXPECT_EQ(map.slots[map.Find(EvalPath{3, again})].value, 11);
  // The empty path hashes to 0 and is still stored.
  ASSERT_TRUE(map.Insert(EvalPath{}, 12));
  EXPECT_GE(map.Find(EvalPath{}), 0);
  // Twenty distinct two-entry paths join {4, 5, 6} and the empty path, which makes 22. Path {0, 0}
  // is not equal to the empty path, since their counts differ.
  for (int64_t i = 0; i < 20; ++i) {
    int64_t entries[2] = {i, i * 3};
    ASSERT_TRUE(map.Insert(EvalPath{2, entries}, static_cast<int32_t>(i)));
  }
  EXPECT_EQ(map.count, 22);
  EXPECT_GT(map.capacity, 8);
  // One path object receives the keys in turn, and a single free after the loop releases what the
  // walk left in it.
  int32_t cursor = 0, seen = 0;
  EvalPath walked;
  while (map.Next(&cursor, &walked) >= 0) ++seen;
  EvalPath_Free(&walked);
  EXPECT_EQ(seen, 22);
  EXPECT_TRUE(map.Remove(EvalPath{3, again}));
  EXPECT_FALSE(map.Remove(EvalPath{3, again}));
  // Removing {4, 5, 6} left 21 entries, and the ten even paths bring that to 11: the ten odd ones
  // and the empty path. The last loop checks that the odd ones are still reachable after the
  // removals around them.
  for (int64_t i = 0; i < 20; i += 2) {
    int64_t entries[2] = {i, i * 3};
    map.RemoveAt(map.Find(EvalPath{2, entries}));
  }
  EXPECT_EQ(map.count, 11);
  for (int64_t i = 1; i < 20; i += 2) {
    int64_t entries[2] = {i, i * 3};
    const int32_t pos = map.Find(EvalPath{2, entries});
    ASSERT_GE(pos, 0);
    EXPECT_EQ(map.slots[pos].value, i);
  }
  // The rest of the stored copies go with the map (the leak checker sees them).
}

}  // namespace
