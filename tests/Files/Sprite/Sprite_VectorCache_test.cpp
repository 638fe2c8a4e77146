#include "Files/Sprite/Sprite_VectorCache.h"

#include <gtest/gtest.h>

namespace {

class VectorCacheTest : public ::testing::Test {
 protected:
  void SetUp() override {
    VectorSpriteCache_Reset();
    c.limit = 1000;
    c.pruneFraction = 0.1;  // 100 bytes a frame
    c.pruneAge = 50;
  }
  void TearDown() override { VectorSpriteCache_Reset(); }
  VectorSpriteCacheState& c = g_VectorSpriteCache;
};

TEST_F(VectorCacheTest, AnOverfullCacheTrimsOldestFirstButKeepsRecentEntries) {
  VectorSpriteCache_Add(400, 5);
  VectorSpriteCache_Add(400, 1);
  VectorSpriteCache_Add(400, 9);  // used 1 frame ago: kept
  EXPECT_EQ(c.highWater, 1200);
  VectorSpriteCache_FramePrune(10);  // before the prune age: only the trim
  EXPECT_EQ(c.size, 800);
  EXPECT_EQ(c.highWater, 800);
  ASSERT_EQ(c.entries.size(), 2u);
  EXPECT_EQ(c.entries[0].lastUsedFrame, 5u);
  EXPECT_EQ(c.entries[1].lastUsedFrame, 9u);
  EXPECT_EQ(c.pruneBudget, 0);
  // Recent entries stay even when the cache stays over its limit.
  VectorSpriteCache_Add(900, 10);
  VectorSpriteCache_FramePrune(11);
  EXPECT_EQ(c.size, 1300);
  EXPECT_EQ(c.entries.size(), 2u);
}

TEST_F(VectorCacheTest, AgedEntriesArePrunedWithinTheBudgetAndADeficitCarriesOver) {
  for (int i = 0; i < 5; ++i) VectorSpriteCache_Add(60, 0);  // 300 bytes, all old at frame 100
  VectorSpriteCache_FramePrune(100);
  // Budget 100: one 60-byte entry fits, a second would pass it.
  EXPECT_EQ(c.size, 240);
  EXPECT_EQ(c.pruneBudget, 40);
  VectorSpriteCache_FramePrune(101);  // no surplus kept: budget back to 100
  EXPECT_EQ(c.size, 180);
  EXPECT_EQ(c.pruneBudget, 40);

  // A trim past the limit is taken from the budget: the deficit waits.
  VectorSpriteCache_Reset();
  c.limit = 1000, c.pruneFraction = 0.1, c.pruneAge = 50;
  VectorSpriteCache_Add(900, 0);
  VectorSpriteCache_Add(400, 0);
  VectorSpriteCache_FramePrune(100);
  EXPECT_EQ(c.size, 400);
  EXPECT_EQ(c.pruneBudget, 100 - 900);
  VectorSpriteCache_FramePrune(101);
  EXPECT_EQ(c.pruneBudget, 100 - 900 + 100);
  EXPECT_EQ(c.size, 400);
}

TEST_F(VectorCacheTest, ATinyAllowanceIsOneByteAndIsCappedByTheSize) {
  c.pruneFraction = 0.0;
  VectorSpriteCache_Add(1, 0);
  VectorSpriteCache_FramePrune(60);
  EXPECT_EQ(c.size, 0);
  EXPECT_EQ(c.pruneBudget, 0);
  VectorSpriteCache_FramePrune(61);  // empty cache: allowance 0
  EXPECT_EQ(c.pruneBudget, 0);
}

TEST_F(VectorCacheTest, ANewLimitEvictsOnlyWhenLoweredBelowTheBytesUsed) {
  struct Case {
    int64_t limit;
    int64_t size, stored, highWater;
    size_t kept;
  } cases[] = {
      {2000, 900, 2000, 0, 3},  // raised: nothing goes
      {1000, 900, 1000, 900, 3},  // the same limit: nothing changes
      {700, 600, 700, 0, 2},  // the oldest old entry goes
      {-5, 0, 0, 0, 0},  // negative stores 0 and empties the cache
  };
  for (const Case& k : cases) {
    VectorSpriteCache_Reset();
    c.limit = 1000;
    VectorSpriteCache_Add(300, 1);
    VectorSpriteCache_Add(300, 2);
    VectorSpriteCache_Add(300, 3);
    VectorSpriteCache_SetLimit(k.limit, 100);
    EXPECT_EQ(c.size, k.size) << k.limit;
    EXPECT_EQ(c.limit, k.stored) << k.limit;
    EXPECT_EQ(c.highWater, k.highWater) << k.limit;
    EXPECT_EQ(c.entries.size(), k.kept) << k.limit;
  }
}

TEST_F(VectorCacheTest, ALoweredLimitEvictsRecentEntriesCountingTheirOverhead) {
  // All used this frame: the trim may take none, the walk takes the oldest
  // until their bytes plus 72 each make up the excess.
  struct Case {
    int64_t limit, size;
  } cases[] = {
      {150, 200},  // excess 150: the first entry counts 172
      {120, 100},  // excess 180: two entries count 344
      {0, 100},  // excess 300: the overhead counted leaves the newest
  };
  for (const Case& k : cases) {
    VectorSpriteCache_Reset();
    c.limit = 1000;
    for (uint64_t frame : {9, 10, 10}) VectorSpriteCache_Add(100, frame);
    VectorSpriteCache_SetLimit(k.limit, 10);
    EXPECT_EQ(c.size, k.size) << k.limit;
    EXPECT_EQ(c.limit, k.limit);
    ASSERT_FALSE(c.entries.empty());
    EXPECT_EQ(c.entries.front().lastUsedFrame, 10u) << "the oldest go first";
  }
}

TEST_F(VectorCacheTest, TheOldestAgeIsMinusOneWhenEmpty) {
  EXPECT_EQ(VectorSpriteCache_OldestAge(40), -1);
  VectorSpriteCache_Add(10, 30);
  VectorSpriteCache_Add(10, 12);
  EXPECT_EQ(VectorSpriteCache_OldestAge(40), 28);
}

}  // namespace
