// The array free-list thread: its hand-off with the collector, what it
// releases and what it leaves to the main thread, malformed entries, and its
// pacing.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <random>
#include <thread>
#include <vector>

#include "support/ThreadTestSupport.h"
#include "support/GCTestSupport.h"
#include "Host/Clock/Clock.h"
#include "Platform/CThread.h"
#include "Platform/FrameClock.h"
#include "Files/ScriptObject/FunctionObject.h"
#include "Files/ScriptObject/GCRootSet.h"

namespace {

using gctest::CollectorTest;
using gctest::InTable;
using gctest::SetElement;
using gctest::SetMember;

// Member ids are spread from these two bases: kSlot to kSlot + 63 name the kept values on the
// global object, kText to kText + 4 the members of each struct. 100063 stays below 100500, so the
// ranges never meet.
constexpr int32_t kSlot = 100000;
constexpr int32_t kText = 100500;

bool ThreadIdle() { return FreeListThread_Idle(); }

// Zeroes both inputs of the pacing for the length of a test. By the NoSpeedNoDelta case below that
// means a period of 33333 microseconds, whatever values an earlier test left behind.
class FreeListThreadTest : public CollectorTest {
 protected:
  void SetUp() override {
    CollectorTest::SetUp();
    savedSpeed_ = g_GameSpeed.load();
    savedDelta_ = g_TimingFrameDelta.load();
    g_GameSpeed.store(0.0);
    g_TimingFrameDelta.store(0);
  }
  void TearDown() override {
    // The base teardown runs while the pacing globals are still zero; the saved values go back
    // only afterwards.
    CollectorTest::TearDown();
    g_GameSpeed.store(savedSpeed_);
    g_TimingFrameDelta.store(savedDelta_);
  }

 private:
  double savedSpeed_ = 0.0;
  int64_t savedDelta_ = 0;
};

TEST_F(FreeListThreadTest, StartingTwiceMakesOneThreadAndStopClearsIt) {
  StartArrayFreeListThread();
  CThread* first = g_ArrayFreeListThread;
  ASSERT_NE(first, nullptr);
  StartArrayFreeListThread();
  EXPECT_EQ(g_ArrayFreeListThread, first);
  EXPECT_TRUE(FreeListThread_InUse());
  StopArrayFreeListThread();
  EXPECT_EQ(g_ArrayFreeListThread, nullptr);
  EXPECT_FALSE(FreeListThread_InUse());
  // Stopping with no thread running has to return quietly, so callers need not track whether one
  // was started.
  StopArrayFreeListThread();
}

TEST_F(FreeListThreadTest, DeadObjectsGoToTheThreadAndComeBackForReuse) {
  StartArrayFreeListThread();
  QVObjectBase* global = MakeGlobal();
  RValue text = objtest::String("kept by the test");
  RefCountedString* record = text.pRefString;
  QVObjectBase* deadStruct = gctest::NewStruct();
  SetMember(deadStruct, kText, text);
  RValue deadArray = gctest::NewArray();
  SetElement(&deadArray, 0, text);
  // The holder's address is read before FreeRValue gives the array up, since it is needed later to
  // look it up in the object table.
  QVObjectBase* deadHolder = deadArray.pArray->holder;
  FreeRValue(&deadArray);
  QVObjectBase* kept = gctest::NewStruct();
  SetMember(global, kSlot, gctest::StructValue(kept));
  // One reference each for the test's own value, the dead struct's member and the dead array's
  // element.
  ASSERT_EQ(record->refCount.load(), 3);

  const int32_t requested = g_FreeListRequested.load();
  GC_Collect(-1);
  // Slots are given back at once; the memory goes on the thread.
  EXPECT_FALSE(InTable(deadStruct));
  EXPECT_FALSE(InTable(deadHolder));
  EXPECT_TRUE(InTable(kept));
  // One collection makes exactly one request, and the batch of two is deadStruct and deadHolder.
  // The struct under global is not in it.
  EXPECT_EQ(g_FreeListRequested.load(), requested + 1);
  EXPECT_EQ(g_FreeListBatchSize, 2);
  ASSERT_TRUE(threadtest::WaitFor(ThreadIdle));

  // The string references wait for the main thread.
  EXPECT_EQ(record->refCount.load(), 3);
  // The struct's memory is parked on the pending list, not the free list. It moves across only in
  // GC_ProcessDecRefList, which also drops the two string references, taking the count from 3 to
  // 1.
  EXPECT_EQ(g_ObjectPendingHead[OBJECT_KIND_STRUCT], deadStruct);
  EXPECT_EQ(g_GCDecRefList.objectCount.load(), 1u);
  GC_ProcessDecRefList();
  EXPECT_EQ(record->refCount.load(), 1);
  EXPECT_EQ(g_ObjectFreeList[OBJECT_KIND_STRUCT], deadStruct);
  // Getting the same address back shows that the struct was recycled from the head of the free
  // list.
  EXPECT_EQ(gctest::NewStruct(), deadStruct);

  // The holder itself dies with the next batch.
  GC_Collect(-1);
  ASSERT_TRUE(threadtest::WaitFor(ThreadIdle));
  EXPECT_EQ(g_GCDecRefList.objectCount.load(), 0u);
  FreeRValue(&text);
}

TEST_F(FreeListThreadTest, ForcedCollectionWaitsForTheThreadAndFreesAtOnce) {
  StartArrayFreeListThread();
  MakeGlobal();
  for (int i = 0; i < 50; ++i) gctest::NewStruct();
  GC_Collect(-1);  // hands a batch over
  // Created after the hand-over, so this struct can't be in the earlier batch. The forced
  // collection has to find and free it by itself.
  QVObjectBase* late = gctest::NewStruct();
  GC_Collect(0);
  // Checked without WaitFor on purpose: the thread must already be idle when GC_Collect(0)
  // returns.
  EXPECT_TRUE(FreeListThread_Idle());
  EXPECT_EQ(g_GCDeferredFree.count, 0);  // nothing new was deferred
  EXPECT_FALSE(InTable(late));
  EXPECT_EQ(g_GCDecRefList.valueCount.load(), 0u);
}

TEST_F(FreeListThreadTest, AutomaticStepWaitsForABusyThreadInsteadOfSweeping) {
  StartArrayFreeListThread();
  MakeGlobal();
  bool sawWait = false;
  // Whether the thread is still busy at the second collection is a matter of timing, so the
  // scenario gets up to 50 tries and one hit is enough.
  for (int attempt = 0; attempt < 50 && !sawWait; ++attempt) {
    for (int i = 0; i < 20; ++i) gctest::NewStruct();
    GC_Collect(-1);
    for (int i = 0; i < 20; ++i) gctest::NewStruct();
    // Sampled before the step, because afterwards the thread may have finished. A busy thread
    // together with a state still at marking means the step held back from sweeping.
    const bool busy = !FreeListThread_Idle();
    GC_Collect(-1);
    if (busy && g_GCState == GC_STATE_MARKING) sawWait = true;
    // Each try ends with the thread idle and the collector stepped back to its idle state, so the
    // next one starts a fresh cycle.
    ASSERT_TRUE(threadtest::WaitFor(ThreadIdle));
    while (g_GCState != GC_STATE_IDLE) GC_Collect(-1);
  }
  EXPECT_TRUE(sawWait);
}

TEST_F(FreeListThreadTest, MalformedAndNullHoldersAreReportedAndStillDestroyed) {
  StartArrayFreeListThread();
  test::ConsoleCapture capture;
  ArrayObject* malformed = new ArrayObject();
  // The slot goes back first, because the next line overwrites m_slot with -1.
  GC_ReleaseObjectSlot(malformed);
  malformed->m_slot = -1;
  GCFreeBatch_AddObject(&g_GCDecRefList, malformed);
  GCFreeBatch_AddObject(&g_GCDecRefList, nullptr);
  g_FreeListBatchSize = 0;
  // Does the hand-over by hand instead of through GC_Collect. The entries are added before the
  // count is raised, and the release order publishes them to a thread that reads the count with
  // acquire. Both entries are handled although the batch size is 0.
  g_FreeListRequested.fetch_add(1, std::memory_order_release);
  ASSERT_TRUE(threadtest::WaitFor(ThreadIdle));
  // Last to first: the null entry is met first.
  EXPECT_EQ(test::ConsoleCapture::Text(), "NULL array found in free list\nArray in free list is malformed\n");
  EXPECT_EQ(g_GCDecRefList.objectCount.load(), 0u);
}

TEST_F(FreeListThreadTest, ABatchHandedOverJustBeforeTheStopIsStillFinished) {
  StartArrayFreeListThread();
  MakeGlobal();
  RValue array = gctest::NewArray();
  SetElement(&array, 0, objtest::Number(1));
  FreeRValue(&array);
  GC_Collect(-1);
  // There is no wait between the collection and the stop, so the stop itself must see the batch
  // through before it returns.
  StopArrayFreeListThread();
  EXPECT_TRUE(FreeListThread_Idle());
  EXPECT_EQ(g_GCDecRefList.objectCount.load(), 0u);
}

// Churn with the thread: structs holding strings and arrays, arrays holding
// arrays, most of them dropped, collected step by step while the thread
// frees in the background.
class ThreadedChurn : public FreeListThreadTest, public ::testing::WithParamInterface<bool> {};

TEST_P(ThreadedChurn, NothingLiveIsFreedAndEverythingDeadGoes) {
  g_ArrayCopyOnWrite = GetParam() ? 1 : 0;
  StartArrayFreeListThread();
  QVObjectBase* global = MakeGlobal();
  // The method prototype stays rooted, as the package loader arranges, and
  // so does the prototype every instance shares.
  GC_CreateRootSet();
  GetMethodPrototype();
  Instance_GetPrototype();
  // Taken after the global, the root set and both prototypes exist. Created later, they would
  // count as leaked objects in the final comparison.
  const int32_t base = g_GCObjectTable.used;
  // The fixed seed repeats the same sequence of values in each run; only the thread's timing
  // varies.
  std::mt19937 random(99u);
  RValue text = objtest::String("shared text");
  std::vector<double> expected(64, -1.0);
  std::vector<int> textRefs(64, 0);  // references to the text each kept value holds
  std::vector<int> extras(64, 0);  // function objects and instances it holds
  for (int step = 0; step < 300; ++step) {
    for (int i = 0; i < 100; ++i) {
      // Unique for each value, as i stays below 100: step 12 and i 34 give 12034. Tags are never
      // negative, so -1 in expected can mark a slot that was never filled.
      const double tag = step * 1000 + i;
      RValue made;
      if (random() % 2 == 0) {
        made = gctest::StructValue(gctest::NewStruct());
        SetMember(made.pObj, kText, text);
        SetMember(made.pObj, kText + 1, objtest::Number(tag));
        RValue inner = gctest::NewArray();
        SetElement(&inner, 0, text);
        SetMember(made.pObj, kText + 2, inner);
        FreeRValue(&inner);
        // Objects that destroy themselves when released.
        if (i % 5 == 0) SetMember(made.pObj, kText + 3, gctest::StructValue(new FunctionObject()));
        if (i % 7 == 0) SetMember(made.pObj, kText + 4, gctest::StructValue(new CInstance(100000 + i, -1)));
      } else {
        made = gctest::NewArray();
        SetElement(&made, 0, objtest::Number(tag));
        RValue inner = gctest::NewArray();
        SetElement(&inner, 0, text);
        SetElement(&made, 1, inner);
        // The same inner array is stored twice, yet it counts as one holder and one reference to
        // the text.
        SetElement(&made, 2, inner);
        FreeRValue(&inner);
      }
      if (random() % 8 == 0) {
        const int slot = int(random() % 64);
        // Storing into a used slot drops the value that was there, so formerly live values become
        // garbage too. The bookkeeping is overwritten along with it.
        SetMember(global, kSlot + slot, made);
        expected[size_t(slot)] = tag;
        // A struct holds the text itself and in its array; an array only in
        // its inner array.
        textRefs[size_t(slot)] = GetRValueKind(&made) == VALUE_OBJECT ? 2 : 1;
        // For a struct, i = 10 gives 1 and i = 35 gives 2, being divisible by both 5 and 7. Arrays
        // are given none.
        extras[size_t(slot)] = GetRValueKind(&made) == VALUE_OBJECT ? (i % 5 == 0) + (i % 7 == 0) : 0;
      }
      FreeRValue(&made);
    }
    // Steps 39, 79 and so on up to 279 force a collection with a random argument from 0 to 4; the
    // others take one automatic step.
    GC_Collect(step % 40 == 39 ? int32_t(random() % 5) : -1);
    // Every kept value still reads back.
    for (int slot = 0; slot < 64; ++slot) {
      if (expected[size_t(slot)] < 0) continue;
      RValue* v = global->m_members->Find(kSlot + slot);
      ASSERT_NE(v, nullptr);
      const double tag =
          GetRValueKind(v) == VALUE_OBJECT ? v->pObj->m_members->Find(kText + 1)->val : v->pArray->items[0].val;
      ASSERT_EQ(tag, expected[size_t(slot)]);
    }
    if (step % 7 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // A last forced collection clears what the automatic steps left, so the table can be compared
  // exactly.
  GC_Collect(4);
  int kept = 0;
  // Starts at 1 for the test's own reference. If the only kept value were a struct made at i = 35,
  // the table would hold base + 4 objects and the text 3 references.
  int refs = 1;
  int extra = 0;
  for (size_t slot = 0; slot < expected.size(); ++slot) {
    if (expected[slot] < 0) continue;
    kept += 1;
    refs += textRefs[slot];
    extra += extras[slot];
  }
  // Each kept value is its object, one inner array holder and what else
  // it was given.
  EXPECT_EQ(g_GCObjectTable.used, base + 2 * kept + extra);
  // Stopped before the references are counted, so the thread can't be working while the totals are
  // read.
  StopArrayFreeListThread();
  // Only the test and the kept values still hold the text.
  EXPECT_EQ(text.pRefString->refCount.load(), refs);
  gctest::ExpectTableConsistent();
  FreeRValue(&text);
}

INSTANTIATE_TEST_SUITE_P(CopyOnWrite, ThreadedChurn, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? std::string("On") : std::string("Off"); });

// ---------------------------------------------------------------------------
// Pacing

struct PeriodCase {
  const char* name;
  // Frames per second, cut to a whole number: 59.9 becomes 59, and 1000000 / 59 is 16949. When set
  // it wins over delta, as GameSpeed60 shows.
  double speed;
  // Measured frame time in microseconds, used when speed is 0.
  int64_t delta;
  bool pending;
  // Time since the last pass. It matters only with work pending, where the shorter of it and the
  // frame is taken: 5000 stays 5000, but 90000 gives 16666.
  int64_t since;
  int64_t period;
};

class Period : public ::testing::TestWithParam<PeriodCase> {};

// The result is held between 1 and 40000 microseconds. Speed 10 would give 100000 and is capped.
// 5.5e19 and infinity don't fit an int64_t, so they can't simply be converted, and they must yield
// 1 rather than 0.
TEST_P(Period, FollowsTheFrameRateAndNeverExceedsFortyMilliseconds) {
  const PeriodCase& c = GetParam();
  EXPECT_EQ(FreeListThread_Period(c.speed, c.delta, c.pending, c.since), c.period);
}

INSTANTIATE_TEST_SUITE_P(Cases, Period,
                         ::testing::Values(PeriodCase{"NoSpeedNoDelta", 0.0, 0, false, 0, 33333},
                                           PeriodCase{"GameSpeed60", 60.0, 5000, false, 0, 16666},
                                           PeriodCase{"MeasuredDelta", 0.0, 10000, false, 0, 10000},
                                           PeriodCase{"SlowGameIsCapped", 10.0, 0, false, 0, 40000},
                                           PeriodCase{"SpeedBelowTwoCountsAsOne", 1.5, 0, false, 0, 40000},
                                           PeriodCase{"FractionalSpeedTruncates", 59.9, 0, false, 0, 16949},
                                           PeriodCase{"PendingWorkSoonerThanAFrame", 60.0, 0, true, 5000, 5000},
                                           PeriodCase{"PendingWorkNotLaterThanAFrame", 60.0, 0, true, 90000, 16666},
                                           PeriodCase{"IdleIgnoresTheLastPass", 60.0, 0, false, 5000, 16666},
                                           PeriodCase{"HugeSpeedIsAMicrosecond", 5.5e19, 0, false, 0, 1},
                                           PeriodCase{"InfiniteSpeedIsAMicrosecond", HUGE_VAL, 0, false, 0, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

struct SleepCase {
  const char* name;
  bool first;
  int64_t previous;
  int64_t remaining;
  int64_t sleep;
};

class Sleep : public ::testing::TestWithParam<SleepCase> {};

// A previous sleep of 20000 with 10000 remaining is cut to 70 %, 7000. With 1000 before and 31000
// remaining, the sleep grows by 2 % of the 30000 difference, to 1600. The first paced pass and a
// passed deadline give 0.
TEST_P(Sleep, AimsAtSeventyPercentAndCreepsUpByTwo) {
  const SleepCase& c = GetParam();
  EXPECT_EQ(FreeListThread_NextSleep(c.first, c.previous, c.remaining), c.sleep);
}

INSTANTIATE_TEST_SUITE_P(Cases, Sleep,
                         ::testing::Values(SleepCase{"FirstPacedPass", true, 5000, 30000, 0},
                                           SleepCase{"CutBackWhenTimeIsShort", false, 20000, 10000, 7000},
                                           SleepCase{"CreepUpWhenTimeIsLeft", false, 1000, 31000, 1600},
                                           SleepCase{"NoTimeLeft", false, 0, -500, 0},
                                           SleepCase{"PastTheDeadline", false, 100, -1000, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

// The sleeps the idle thread asks for, recorded instead of waited: what is
// checked is the pacing the thread chooses, not how the machine keeps it.
std::atomic<int64_t> g_LongestSleep{0};
std::atomic<uint32_t> g_SleepCount{0};
// The deadline is an absolute reading of the host clock, in nanoseconds, so the current counter is
// subtracted to get the length asked for.
void RecordSleep(int64_t deadline) {
  const int64_t asked = deadline - host::clock::Counter();
  int64_t longest = g_LongestSleep.load();
  // Keeps the maximum without a lock. A failed exchange reloads longest, so the comparison is made
  // again with the newer value.
  while (asked > longest && !g_LongestSleep.compare_exchange_weak(longest, asked)) {}
  // Raised after the maximum is stored, so a test that sees 300 sleeps also sees their longest.
  g_SleepCount.fetch_add(1);
  std::this_thread::yield();
}

TEST_F(FreeListThreadTest, IdleThreadSleepsBetweenPassesButNeverFortyMilliseconds) {
  g_LongestSleep.store(0);
  g_SleepCount.store(0);
  // Installed before the thread starts and removed after it stops, so no sleep escapes the record
  // and the handler isn't swapped under a running thread.
  host::clock::SetSleepHandler(&RecordSleep);
  // The pass counter isn't reset, so the test works with the difference, which unsigned arithmetic
  // keeps right even if the counter wraps.
  const uint32_t first = g_FreeListThreadPasses.load();
  StartArrayFreeListThread();
  // The outcome is stored and asserted only after the cleanup. An ASSERT here would leave the test
  // with the thread running and the handler in place.
  const bool slept = threadtest::WaitFor([] { return g_SleepCount.load() >= 300; }, std::chrono::seconds(120));
  StopArrayFreeListThread();
  host::clock::SetSleepHandler(nullptr);
  ASSERT_TRUE(slept);
  EXPECT_GE(g_FreeListThreadPasses.load() - first, 300u);
  // 70 % of a 33 ms frame at most; the sleep creeps up towards that.
  EXPECT_LT(g_LongestSleep.load(), 40 * 1000000);
  // Shows that the creep really happens: starting from 0 with a whole 33333 microsecond frame
  // remaining, steps of 2 % pass 10 ms after about 18 sleeps, well within the 300 recorded.
  EXPECT_GT(g_LongestSleep.load(), 10 * 1000000);
}

}  // namespace
