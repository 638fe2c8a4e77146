#include "Files/Run/Run_DeferredDeletions.h"

#include <gtest/gtest.h>

#include <vector>

#include "Files/ScriptObject/QVObjectBase.h"
#include "support/FakeClock.h"
#include "support/ObjectTestSupport.h"

namespace {

int ListLength(uint32_t kind) {
  int n = 0;
  for (QVObjectBase* o = g_ObjectFreeList[kind]; o != nullptr; o = o->m_next) ++n;
  return n;
}

// Objects of the kind released the collector's way, so they are queued.
// All are made first: a record freed before the next is made would be reused.
void Queue(uint32_t kind, int count) {
  std::vector<QVObjectBase*> made;
  for (int i = 0; i < count; ++i) made.push_back(QVObjectBase::Alloc(0, DEFAULT_KIND_UNSET, kind));
  for (QVObjectBase* o : made) GC_FreeObjectSlot(o, true);
}

class DeferredDeletions : public objtest::ObjectLayerTest {
 protected:
  test::FakeClock clock_;
};

TEST_F(DeferredDeletions, OnlyKindsZeroTwoAndFourAreQueued) {
  for (uint32_t kind : {0u, 1u, 2u, 3u, 4u}) Queue(kind, 3);
  EXPECT_EQ(ListLength(0), 3);
  EXPECT_EQ(ListLength(1), 0);
  EXPECT_EQ(ListLength(2), 3);
  EXPECT_EQ(ListLength(3), 0);
  EXPECT_EQ(ListLength(4), 3);
}

TEST_F(DeferredDeletions, ABudgetOfZeroStillFreesEightBeforeTheFirstClockCheck) {
  Queue(0, 20);
  clock_.SetTickPerRead(1);
  EXPECT_EQ(RunDeferredDeletions(0), 0);
  EXPECT_EQ(ListLength(0), 12);
  EXPECT_EQ(g_ObjectFreeList[0]->m_prev, nullptr);
  // The rest is still usable by the allocator.
  QVObjectBase* reused = g_ObjectFreeList[0];
  EXPECT_EQ(QVObjectBase::Alloc(0, DEFAULT_KIND_UNSET, 0), reused);
  EXPECT_EQ(ListLength(0), 11);
}

TEST_F(DeferredDeletions, RunningOutAtTheEndOfAListLeavesItEmptyAndTheNextUntouched) {
  Queue(0, 8);
  Queue(2, 5);
  clock_.SetTickPerRead(1);
  EXPECT_EQ(RunDeferredDeletions(0), 0);
  EXPECT_EQ(g_ObjectFreeList[0], nullptr);
  EXPECT_EQ(ListLength(2), 5);
}

TEST_F(DeferredDeletions, AnAmpleBudgetFreesEverythingAndReturnsWhatIsLeft) {
  Queue(0, 10);
  Queue(4, 10);
  clock_.SetTickPerRead(2);
  const int64_t left = RunDeferredDeletions(1000);
  EXPECT_EQ(g_ObjectFreeList[0], nullptr);
  EXPECT_EQ(g_ObjectFreeList[4], nullptr);
  // One read at the start, one after the 8th record of each list, one at
  // the end: the end reads 6 microseconds after the start.
  EXPECT_EQ(clock_.Reads(), 4);
  EXPECT_EQ(left, 1000 - 6);
}

}  // namespace
