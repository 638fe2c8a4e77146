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

}  // namespace
