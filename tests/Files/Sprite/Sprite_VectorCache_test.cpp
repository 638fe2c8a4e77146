// The store of baked vector-shape buffers: the recency list and its budget,
// trims that keep recent entries, age pruning spread over frames, limit
// changes, owners and their map, and shapes freed before their entries.
#include "Files/Sprite/Sprite_VectorCache.h"

#include <gtest/gtest.h>

#include <vector>

#include "Files/Sprite/Sprite_Vector.h"
#include "support/VectorCacheEntries.h"

namespace {

// The clock of these tests. It is a global so that a lambda without captures can read it as the
// cache's frame counter.
int64_t g_Frame = 0;

class VectorCacheTest : public ::testing::Test {
 protected:
  void SetUp() override {
    VectorSpriteCache_Reset();
    // Installed after the reset, the same order LimitChanges follows when it resets the store
    // between its cases.
    c.frameCounter = [] { return g_Frame; };
    g_Frame = 0;
  }
  void TearDown() override { VectorSpriteCache_Reset(); }
  static void Frames(int64_t from, int64_t to) {
    for (g_Frame = from; g_Frame <= to; ++g_Frame) VectorSpriteCache_Update();
    g_Frame = to;
  }
  // A reference to the global state, so writing c.limit or c.pruneAge changes the store itself.
  VectorSpriteCacheState& c = g_VectorSpriteCache;
};

TEST_F(VectorCacheTest, DefaultsAndAgePruningFromFrame1800WithinTheFrameBudget) {
  EXPECT_EQ(c.limit, 33554432);
  EXPECT_FLOAT_EQ(c.pruneFraction, 0.01f);
  EXPECT_EQ(c.pruneAge, 1800);
  // One million bytes in all, far below the limit, so entries can go here by age but not for want
  // of room.
  for (int i = 0; i < 10; ++i) test::AddCacheEntry(100000, 0);
  g_Frame = 1799;
  VectorSpriteCache_Update();
  EXPECT_EQ(c.count, 10) << "nothing is old enough before frame 1800";
  g_Frame = 1800;
  VectorSpriteCache_Update();
  // A budget of 335,544 bytes: whole entries go until it is met, and the
  // overshoot is paid back from the next frames.
  EXPECT_EQ(c.count, 6);
  // Three entries free 300,000 bytes and leave 35,544 of the budget, so a fourth goes and the
  // balance drops to -64,456.
  EXPECT_EQ(c.pruneBudget, 335544 - 400000);
  g_Frame = 1801;
  VectorSpriteCache_Update();
  EXPECT_EQ(c.count, 3);
  // The debt leaves 271,088 bytes for this frame. Two entries do not use that up, a third does,
  // and the balance ends at -28,912.
  EXPECT_EQ(c.pruneBudget, 335544 - 64456 - 300000);
  EXPECT_EQ(c.usedBytes, 300000);
}

TEST_F(VectorCacheTest, AnOverfullStoreTrimsOldestFirstButKeepsTheLastThreeFrames) {
  c.limit = 1000;
  // The frames are out of order on purpose of the check below: the list keeps the order of adding,
  // so this entry is at the head although its frame is 5.
  test::AddCacheEntry(400, 5);
  test::AddCacheEntry(400, 1);
  test::AddCacheEntry(400, 8);  // drawn after frame counter - 3: kept
  EXPECT_EQ(c.maxUsedBytes, 1200);
  g_Frame = 10;
  VectorSpriteCache_Update();
  EXPECT_EQ(c.usedBytes, 800);
  EXPECT_EQ(c.maxUsedBytes, c.usedBytes) << "a trim to the limit resets the peak";
  ASSERT_NE(c.head, nullptr);
  // The entry of frame 5 went first and brought the store to 800 bytes, within the limit, so the
  // trim stopped before the one of frame 1.
  EXPECT_EQ(c.head->lastUsedFrame, 1);
  test::AddCacheEntry(900, 10);
  VectorSpriteCache_Update();
  // Of 1,700 bytes the entry of frame 1 frees 400. Those of frames 8 and 10 are later than 10 - 3
  // = 7 and stay, even above the limit of 1,000.
  EXPECT_EQ(c.usedBytes, 1300) << "only recent entries left: the store stays over";
  EXPECT_EQ(c.count, 2);
}

TEST_F(VectorCacheTest, AnEntryDrawnEveryFrameIsNeverPruned) {
  c.pruneAge = 0;
  VectorCacheEntry* e = test::AddCacheEntry(500, 0);
  test::AddCacheEntry(500, 0);
  for (g_Frame = 1; g_Frame < 50; ++g_Frame) {
    // The touch comes before the update, so e has age 0 when pruning looks at it, while its
    // untouched twin grows older and goes.
    VectorSpriteCache_Touch(e);
    VectorSpriteCache_Update();
  }
  EXPECT_EQ(c.count, 1);
  EXPECT_EQ(c.head, e);
}

TEST_F(VectorCacheTest, TheOldestAgeIsMinusOneWhenEmptyAndZeroAfterADraw) {
  // -1 sets an empty store apart from one whose oldest entry was drawn this frame, which gives 0.
  EXPECT_EQ(VectorSpriteCache_OldestAge(), -1);
  g_Frame = 40;
  VectorCacheEntry* e = test::AddCacheEntry(100, 12);
  EXPECT_EQ(VectorSpriteCache_OldestAge(), 28);
  VectorSpriteCache_Touch(e);
  EXPECT_EQ(VectorSpriteCache_OldestAge(), 0);
}

TEST_F(VectorCacheTest, LimitChanges) {
  struct Case {
    int64_t limit, stored, used, maxUsed;
    int32_t count;
  } cases[] = {
      {2000, 2000, 900, 0, 3},  // raised: nothing goes, the peak resets
      {1000, 1000, 900, 900, 3},  // the same: nothing changes
      {700, 700, 600, 0, 2},  // the oldest old entry goes
      {-5, 0, 300, 0, 1},  // negative is 0; the recent entry stays listed
  };
  // Each case starts with 900 bytes in three entries at frame 10. Those of frames 1 and 2 are old
  // enough to go, that of frame 9 is not.
  for (const Case& k : cases) {
    VectorSpriteCache_Reset();
    c.frameCounter = [] { return g_Frame; };
    g_Frame = 10;
    // Written directly, so that SetLimit below is the first call to act on a changed limit.
    c.limit = 1000;
    VectorShape shape;
    VectorCacheOwner* owner = test::CacheOwner(&shape, 7);
    test::AddCacheEntry(300, 1, owner);
    test::AddCacheEntry(300, 2, owner);
    VectorCacheEntry* recent = test::AddCacheEntry(300, 9, owner);
    // The map is searched by the key's contents, so a copy still works once the owner has been
    // freed.
    const VectorCacheOwner key = *owner;  // the owner itself may go
    VectorSpriteCache_SetLimit(k.limit);
    EXPECT_EQ(c.limit, k.stored) << k.limit;
    EXPECT_EQ(c.usedBytes, k.used) << k.limit;
    // A changed limit sets the peak to 0, unlike the trim inside an update, which sets it to the
    // bytes in use.
    EXPECT_EQ(c.maxUsedBytes, k.maxUsed) << k.limit;
    EXPECT_EQ(c.count, k.count) << k.limit;
    if (k.limit < 0) {
      EXPECT_EQ(recent->owner, nullptr) << "detached";
      EXPECT_EQ(VectorCacheOwnerMap_FindValue(shape.cacheOwners, &key), nullptr) << "the empty owner goes";
      g_Frame = 20;
      VectorSpriteCache_Update();
      EXPECT_EQ(c.count, 0) << "a later trim frees it";
    }
  }
}

TEST_F(VectorCacheTest, ATrimSparesTheOwnerItIsAskedToAndDropsOthersWhenEmpty) {
  VectorShape shape;
  VectorCacheOwner* spared = test::CacheOwner(&shape, 1);
  VectorCacheOwner* other = test::CacheOwner(&shape, 2);
  test::AddCacheEntry(500, 0, spared);
  test::AddCacheEntry(500, 0, other);
  const VectorCacheOwner otherKey = *other;
  c.limit = 1000;
  g_Frame = 10;
  // All 1,000 bytes are in use under a limit of 1,000, so both entries must go. Sparing an owner
  // keeps the owner in its map, not its entries.
  EXPECT_TRUE(VectorSpriteCache_Trim(1000, spared, -1));
  EXPECT_EQ(c.count, 0);
  EXPECT_EQ(VectorCacheOwnerMap_FindValue(shape.cacheOwners, spared), spared);
  EXPECT_EQ(spared->entryCount, 0);
  EXPECT_EQ(VectorCacheOwnerMap_FindValue(shape.cacheOwners, &otherKey), nullptr);
  // Not enough old entries: false.
  test::AddCacheEntry(500, 9, spared);
  // The entry of frame 9 is too recent at frame 10 to be freed, so the request cannot be met.
  EXPECT_FALSE(VectorSpriteCache_Trim(1000, nullptr, -1));
}

TEST_F(VectorCacheTest, AShapeFreedFirstLeavesItsEntriesForLaterTrims) {
  auto* shape = new VectorShape();
  VectorCacheEntry* e = test::AddCacheEntry(200, 0, test::CacheOwner(shape, 3));
  delete shape;
  // Freeing the shape clears the entry's link to its owner but leaves the entry listed and counted
  // until a trim reaches it.
  EXPECT_EQ(e->owner, nullptr);
  EXPECT_EQ(c.count, 1);
  c.limit = 0;
  g_Frame = 5;
  VectorSpriteCache_Update();
  EXPECT_EQ(c.count, 0);
  EXPECT_EQ(c.usedBytes, 0);
}

TEST_F(VectorCacheTest, TheOwnerMapGrowsAndFindsEveryOwnerAfterRemovals) {
  VectorShape shape;
  std::vector<VectorCacheOwner*> owners;
  // Keys whose hashes collide in the low bits make long probe runs.
  for (uint64_t k = 0; k < 40; ++k) owners.push_back(test::CacheOwner(&shape, (k << 3) | (k % 3)));
  EXPECT_GE(shape.cacheOwners->capacity, 64);
  for (size_t i = 0; i < owners.size(); i += 2) {
    // Removal takes the owner out of the map without freeing it, and it reads the key from the
    // owner, so the delete has to follow.
    ASSERT_TRUE(VectorCacheOwnerMap_Remove(shape.cacheOwners, owners[i]));
    delete owners[i];
  }
  EXPECT_EQ(shape.cacheOwners->count, 20);
  // The owners left must stay reachable although every second one, possibly in the same probe run,
  // has been taken out.
  for (size_t i = 1; i < owners.size(); i += 2)
    EXPECT_EQ(VectorCacheOwnerMap_FindValue(shape.cacheOwners, owners[i]), owners[i]) << i;
}

}  // namespace
