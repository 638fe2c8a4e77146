// The decref list drained on the main thread and the deferred-free list.
#include <gtest/gtest.h>

#include "support/GCTestSupport.h"
#include "Files/ScriptObject/SlotPool.h"

namespace {

using gctest::CollectorTest;

// Fixture for tests that queue into the global g_GCDecRefList, which outlives a single test, so
// anything left there would reach the next one.
class DecRefListTest : public CollectorTest {
 protected:
  void TearDown() override {
    // Drops values that a failed test left queued. Some tests queue cells that are locals of the
    // test body, and those are gone by now.
    g_GCDecRefList.valueCount.store(0);
    CollectorTest::TearDown();
  }
};

struct DecRefCase {
  const char* name;
  uint32_t kind;
  // Goes into g_ArrayCopyOnWrite. Only with it set does the drain lower an array's refcount.
  bool copyOnWrite;
  // 1 for a cell that the drain hands back to the value slot cache, 0 for a cell that stays where
  // it is and is only cleared.
  uint8_t flag;
  bool reported;
};

class DecRefKinds : public DecRefListTest, public ::testing::WithParamInterface<DecRefCase> {};

TEST_P(DecRefKinds, ReleasesStringsAndArraysAndClearsEveryValue) {
  const DecRefCase& c = GetParam();
  g_ArrayCopyOnWrite = c.copyOnWrite ? 1 : 0;
  RValue keeper = objtest::Undefined();  // a second holder, to read counts through
  RValue* cell = AllocValueSlot();
  // The slot gets a plain undefined value before AssignRValue writes to it, because a slot taken
  // from the cache may still carry a chain link in ptr.
  cell->v64 = 0;
  cell->flags = 0;
  cell->kind = VALUE_UNDEFINED;
  int32_t before = 0;
  if (c.kind == VALUE_STRING) {
    keeper = objtest::String("shared");
    AssignRValue(cell, &keeper);
    // Read after the assignment, so it already includes the cell's own reference.
    before = keeper.pRefString->refCount.load();
  } else if (c.kind == VALUE_ARRAY) {
    keeper = gctest::NewArray();
    AssignRValue(cell, &keeper);
    before = keeper.pArray->refcount;
  } else {
    *cell = objtest::Number(4.5);
  }
  GCFreeBatch_AddValue(&g_GCDecRefList, cell, c.flag);
  // Taken after AllocValueSlot, so the cell is already out of the chain and a return shows up as
  // exactly one more slot.
  RValue* cacheBefore = g_SlotCacheHead;
  const uint32_t cachedBefore = g_SlotCacheCount;

  test::ConsoleCapture capture;
  GC_ProcessDecRefList();

  // The whole captured text is compared, so a reported case must print the message exactly once.
  EXPECT_EQ(test::ConsoleCapture::Text() == "Invalid rval found in decref list\n", c.reported)
      << test::ConsoleCapture::Text();
  EXPECT_EQ(g_GCDecRefList.valueCount.load(), 0u);
  if (c.kind == VALUE_STRING) {
    EXPECT_EQ(keeper.pRefString->refCount.load(), before - 1);
  } else if (c.kind == VALUE_ARRAY) {
    EXPECT_EQ(keeper.pArray->refcount, c.copyOnWrite ? before - 1 : before);
  }
  if (c.flag == 1) {
    // The cell went back to the shared chain of free value slots.
    EXPECT_EQ(g_SlotCacheHead, cell);
    // The returned cell links to the former head, which shows that it was pushed at the front.
    EXPECT_EQ(cell->ptr, cacheBefore);
    EXPECT_EQ(g_SlotCacheCount, cachedBefore + 1);
    EXPECT_EQ(cell->kind, uint32_t(VALUE_UNSET));
  } else {
    EXPECT_EQ(g_SlotCacheCount, cachedBefore);
    EXPECT_EQ(cell->v64, 0);
    EXPECT_EQ(cell->flags, 0u);
    EXPECT_EQ(cell->kind, uint32_t(VALUE_UNSET));
    // With flag 0 the drain leaves the cell to its holder, so the test returns it to the cache
    // itself.
    CacheValueSlot(cell);
  }
  FreeRValue(&keeper);
}

INSTANTIATE_TEST_SUITE_P(Cases, DecRefKinds,
                         ::testing::Values(DecRefCase{"String", VALUE_STRING, false, 1, false},
                                           DecRefCase{"StringInArrayItems", VALUE_STRING, false, 0, false},
                                           DecRefCase{"ArrayCounted", VALUE_ARRAY, true, 1, false},
                                           DecRefCase{"ArrayUncounted", VALUE_ARRAY, false, 0, false},
                                           DecRefCase{"Number", VALUE_REAL, false, 1, true},
                                           DecRefCase{"NumberInArrayItems", VALUE_REAL, false, 0, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DecRefListTest, ValuesAreReleasedFromTheLastToTheFirst) {
  // Two cells of one string: the text survives the first release only.
  RValue a = objtest::String("twice");
  RValue cells[2];
  for (RValue& cell : cells) {
    cell = objtest::Undefined();
    AssignRValue(&cell, &a);
  }
  RefCountedString* record = a.pRefString;
  // Flag 0 is required here: the cells live on the stack and must never enter the slot cache.
  GCFreeBatch_AddValue(&g_GCDecRefList, &cells[0], 0);
  GCFreeBatch_AddValue(&g_GCDecRefList, &cells[1], 0);
  GC_ProcessDecRefList();
  // Three holders, a and the two cells, minus the two releases leave 1, so the record may still be
  // read.
  EXPECT_EQ(record->refCount.load(), 1);
  EXPECT_EQ(cells[0].kind, uint32_t(VALUE_UNSET));
  EXPECT_EQ(cells[1].kind, uint32_t(VALUE_UNSET));
  FreeRValue(&a);
}

TEST_F(DecRefListTest, FinishedRecordsReturnToTheFreeListsOfTheirKind) {
  QVObjectBase* first = gctest::NewStruct();
  QVObjectBase* second = gctest::NewStruct();
  QVObjectBase* accessor = QVObjectBase::Alloc(0, DEFAULT_KIND_UNSET, OBJECT_KIND_ACCESSOR_PAIR);
  for (QVObjectBase* obj : {first, second, accessor}) {
    // The object gives up its slot and is marked as having none before it joins the pending chain
    // of its kind.
    GC_ReleaseObjectSlot(obj);
    obj->m_slot = -1;
    FreeObjectDeferred(obj);
  }
  // Each free pushes at the head, so the second object leads and the first one stays as the tail.
  ASSERT_EQ(g_ObjectPendingHead[OBJECT_KIND_STRUCT], second);
  ASSERT_EQ(g_ObjectPendingTail[OBJECT_KIND_STRUCT], first);
  QVObjectBase* older = g_ObjectFreeList[OBJECT_KIND_STRUCT];

  GC_ProcessDecRefList();
  EXPECT_EQ(g_ObjectPendingHead[OBJECT_KIND_STRUCT], nullptr);
  EXPECT_EQ(g_ObjectPendingTail[OBJECT_KIND_STRUCT], nullptr);
  // The pending chain goes in whole ahead of the old list: second, first, then whatever was free
  // before.
  EXPECT_EQ(g_ObjectFreeList[OBJECT_KIND_STRUCT], second);
  EXPECT_EQ(second->m_next, first);
  EXPECT_EQ(first->m_next, older);
  EXPECT_EQ(g_ObjectFreeList[OBJECT_KIND_ACCESSOR_PAIR], accessor);
  // And they are reused first.
  EXPECT_EQ(gctest::NewStruct(), second);
  EXPECT_EQ(gctest::NewStruct(), first);
}

TEST_F(DecRefListTest, SlotChainIsSplicedInFrontOfTheFreeValueSlots) {
  RValue* a = AllocValueSlot();
  RValue* b = AllocValueSlot();
  GCFreeBatch_AddSlot(&g_GCDecRefList, a);
  GCFreeBatch_AddSlot(&g_GCDecRefList, b);
  // Both slots are already allocated, so this is the head that the chain has to be joined to.
  RValue* head = g_SlotCacheHead;
  const uint32_t count = g_SlotCacheCount;
  GC_ProcessDecRefList();
  // Slots are appended to the chain, so a, added first, becomes the new head and b links on to the
  // old one.
  EXPECT_EQ(g_SlotCacheHead, a);
  EXPECT_EQ(a->ptr, b);
  EXPECT_EQ(b->ptr, head);
  EXPECT_EQ(g_SlotCacheCount, count + 2);
  EXPECT_EQ(g_GCDecRefList.slotFirst, nullptr);
  EXPECT_EQ(g_GCDecRefList.slotLast, nullptr);
}

TEST_F(DecRefListTest, NothingIsTouchedWhileTheThreadOwnsABatch) {
  RValue number = objtest::Number(1);
  GCFreeBatch_AddValue(&g_GCDecRefList, &number, 0);
  // One more request than processed batches stands for a batch still in progress, and the drain
  // must then return without doing anything.
  g_FreeListRequested.fetch_add(1);
  test::ConsoleCapture capture;
  GC_ProcessDecRefList();
  EXPECT_EQ(g_GCDecRefList.valueCount.load(), 1u);
  EXPECT_EQ(number.kind, uint32_t(VALUE_REAL));
  g_FreeListProcessed.fetch_add(1);
  GC_ProcessDecRefList();
  EXPECT_EQ(number.kind, uint32_t(VALUE_UNSET));
  // One message in all: the first call, which was held back, printed nothing.
  EXPECT_EQ(test::ConsoleCapture::Text(), "Invalid rval found in decref list\n");
}

TEST_F(DecRefListTest, DeferredFreeListGrowsByDoublingAndIsEmptiedByTheDrain) {
  QVObjectBase* objs[5];
  for (QVObjectBase*& obj : objs) obj = gctest::NewStruct();
  // The list is global and may keep its storage from earlier tests, so the first size can be
  // checked only when it started at 0.
  const int32_t capacity = g_GCDeferredFree.capacity;
  // A null object is ignored and takes no entry.
  GC_AddDeferredFree(nullptr);
  EXPECT_EQ(g_GCDeferredFree.count, 0);
  for (QVObjectBase* obj : objs) GC_AddDeferredFree(obj);
  EXPECT_EQ(g_GCDeferredFree.count, 5);
  EXPECT_GE(g_GCDeferredFree.capacity, 5);
  if (capacity == 0) {
    EXPECT_EQ(g_GCDeferredFree.capacity, 8);
  }
  for (int i = 0; i < 5; ++i) EXPECT_EQ(g_GCDeferredFree.items[i], objs[i]);
  GC_ProcessDecRefList();
  EXPECT_EQ(g_GCDeferredFree.count, 0);
}

}  // namespace
