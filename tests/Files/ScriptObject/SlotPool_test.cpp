// Member value slots: the chunked pool, the main-thread cache, and the
// check that stops the process when the pool's free list is corrupt.
#include "Files/ScriptObject/SlotPool.h"

#include <gtest/gtest.h>

#include "support/ExitTrap.h"

namespace {

TEST(SlotPool, SlotsComeFromChunksAndOnlyTheirOwnSlotsGoBack) {
  RValue* a = SlotPool::Alloc();
  RValue* b = SlotPool::Alloc();
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(a) % 16, reinterpret_cast<uintptr_t>(b) % 16);
  const int64_t freeBefore = SlotPool::FreeBytes();
  const int64_t usedBefore = SlotPool::UsedSlots();

  EXPECT_TRUE(SlotPool::Free(a));
  EXPECT_EQ(SlotPool::FreeBytes(), freeBefore + 16);
  EXPECT_EQ(SlotPool::UsedSlots(), usedBefore - 1);
  EXPECT_EQ(SlotPool::Alloc(), a);  // last freed first

  RValue foreign{};
  EXPECT_FALSE(SlotPool::Free(&foreign));
  EXPECT_FALSE(SlotPool::Free(nullptr));
  EXPECT_EQ(SlotPool::UsedSlots(), usedBefore);
  SlotPool::Verify();
  EXPECT_TRUE(SlotPool::Free(a));
  EXPECT_TRUE(SlotPool::Free(b));
}

TEST(SlotPool, AChunkHolds65535Slots) {
  const int64_t start = SlotPool::FreeBytes() / 16;
  std::vector<RValue*> taken;
  // Drain what is free, then one more opens a new chunk.
  for (int64_t i = 0; i <= start; ++i) taken.push_back(SlotPool::Alloc());
  EXPECT_EQ(SlotPool::FreeBytes(), int64_t(SlotPool::kSlotsPerChunk - 1) * 16);
  for (RValue* slot : taken) EXPECT_TRUE(SlotPool::Free(slot));
}

TEST(SlotPool, ReleasedSlotsAreCachedAndReusedFirst) {
  RValue* slot = AllocValueSlot();
  ASSERT_NE(slot, nullptr);
  const uint32_t cached = g_SlotCacheCount;
  const int64_t freeBytes = SlotPool_FreeBytes();
  slot->val = 3.5;
  slot->kind = VALUE_REAL;
  ReleaseValueSlot(slot);
  EXPECT_EQ(slot->kind, uint32_t(VALUE_UNDEFINED));
  EXPECT_EQ(slot->flags, 0u);
  EXPECT_EQ(g_SlotCacheCount, cached + 1);
  EXPECT_EQ(SlotPool_FreeBytes(), freeBytes + 16);
  EXPECT_EQ(AllocValueSlot(), slot);
  EXPECT_EQ(g_SlotCacheCount, cached);
  CacheValueSlot(slot);
}

TEST(SlotPool, VerifyStopsTheProcessOnAFreeSlotOutsideEveryChunk) {
  RValue* slot = SlotPool::Alloc();
  ASSERT_TRUE(SlotPool::Free(slot));
  // Corrupt the free list's head link, then put it back.
  void* link = slot->ptr;
  RValue foreign{};
  foreign.ptr = nullptr;
  slot->ptr = &foreign;
  int code = 0;
  {
    test::ExitTrap trap;
    try {
      SlotPool::Verify();
    } catch (const test::ExitCalled& exit) {
      code = exit.code;
    }
  }
  slot->ptr = link;
  EXPECT_EQ(code, 1);
  SlotPool::Verify();
}

}  // namespace
