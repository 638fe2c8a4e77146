// The collector: when it runs, what it frees and keeps, incremental steps,
// dispose methods, generations, compaction and the game-change routines.
#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <thread>
#include <vector>
#include <unordered_set>

#include "support/GCTestSupport.h"
#include "Files/ScriptObject/FunctionObject.h"
#include "Files/Code/VM_Exec.h"
#include "Files/Code/VM_FrameInline.h"
#include "Files/Object/Object_Lists.h"
#include "Files/ScriptObject/GCRootSet.h"
#include "Files/ScriptObject/LocalsPool.h"
#include "Files/Support/Support_Various.h"
#include "Host/Clock/Clock.h"

namespace {

using gctest::CollectorTest;
using gctest::InTable;
using gctest::NewStruct;
using gctest::NewStructIn;
using gctest::SetMember;
using gctest::StructValue;

constexpr int32_t kLink = 100001;
constexpr int32_t kDispose = 100777;

// A chain of n structs hanging from `from` through member kLink.
std::vector<QVObjectBase*> HangChain(QVObjectBase* from, int n) {
  std::vector<QVObjectBase*> chain;
  QVObjectBase* at = from;
  for (int i = 0; i < n; ++i) {
    QVObjectBase* next = NewStruct();
    SetMember(at, kLink, StructValue(next));
    chain.push_back(next);
    at = next;
  }
  return chain;
}

// Leaves an automatic collection in the middle of its marking.
void StartIncrementalCollection() {
  g_GCTimeBudget = -1000000;  // the deadline has passed before the first check
  GC_Collect(-1);
  ASSERT_EQ(g_GCState, GC_STATE_MARKING);
  g_GCTimeBudget = 1000000;
}

void FinishIncrementalCollection() {
  for (int i = 0; i < 1000 && g_GCState != GC_STATE_IDLE; ++i) GC_Collect(-1);
  ASSERT_EQ(g_GCState, GC_STATE_IDLE);
}

// ---------------------------------------------------------------------------
// When a step runs

struct SwitchCase {
  const char* name;
  bool enabled;
  bool requested;  // gc_collect was called
  int32_t generation;
  bool collects;
};

class CollectorSwitch : public CollectorTest, public ::testing::WithParamInterface<SwitchCase> {};

TEST_P(CollectorSwitch, DisabledCollectorRunsOnlyOnRequest) {
  const SwitchCase& c = GetParam();
  MakeGlobal();
  QVObjectBase* garbage = NewStruct();
  g_GCEnabled = c.enabled;
  if (c.requested) {
    g_GCForceCollect = true;
    g_GCNextGeneration = 3;
  }
  const int32_t counter = g_GCCollectionCounter;
  GC_Collect(c.generation);
  EXPECT_EQ(!InTable(garbage), c.collects);
  EXPECT_EQ(g_GCCollectionCounter, counter + (c.collects ? 1 : 0));
  EXPECT_FALSE(g_GCForceCollect || (c.collects && g_GCState != GC_STATE_IDLE));
  if (c.requested && c.collects) {
    EXPECT_EQ(g_GCLastCollectedGeneration, 3);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, CollectorSwitch,
                         ::testing::Values(SwitchCase{"EnabledAutomatic", true, false, -1, true},
                                           SwitchCase{"DisabledAutomatic", false, false, -1, false},
                                           SwitchCase{"DisabledForcedGeneration", false, false, 4, false},
                                           SwitchCase{"DisabledRequested", false, true, -1, true},
                                           SwitchCase{"EnabledRequested", true, true, -1, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(CollectorTest, EmptyTableCollectsCleanly) {
  for (int32_t g : {-1, 0, 2, 4}) GC_Collect(g);
  EXPECT_EQ(g_GCCollectionCounter, 4);
  EXPECT_EQ(g_GCState, GC_STATE_IDLE);
  EXPECT_EQ(g_GCObjectTable.used, 0);
}

TEST_F(CollectorTest, GenerationFiveOrMoreCollectsNothing) {
  MakeGlobal();
  QVObjectBase* garbage = NewStruct();
  const uint32_t epoch = g_GCEpoch;
  GC_Collect(5);
  GC_Collect(9);
  EXPECT_TRUE(InTable(garbage));
  EXPECT_EQ(g_GCEpoch, epoch);
  EXPECT_EQ(g_GCCollectionCounter, 0);
  // The automatic step still works afterwards.
  GC_Collect(-1);
  EXPECT_FALSE(InTable(garbage));
}

// ---------------------------------------------------------------------------
// What survives

TEST_F(CollectorTest, ReachableObjectsSurviveAndUnreachableOnesGo) {
  QVObjectBase* global = MakeGlobal();
  std::vector<QVObjectBase*> chain = HangChain(global, 50);
  QVObjectBase* garbage = NewStruct();
  QVObjectBase* garbageChild = NewStruct();
  SetMember(garbage, kLink, StructValue(garbageChild));
  // A cycle that nothing reaches.
  QVObjectBase* a = NewStruct();
  QVObjectBase* b = NewStruct();
  SetMember(a, kLink, StructValue(b));
  SetMember(b, kLink, StructValue(a));

  GC_Collect(0);
  EXPECT_TRUE(InTable(global));
  for (QVObjectBase* obj : chain) EXPECT_TRUE(InTable(obj));
  for (QVObjectBase* obj : {garbage, garbageChild, a, b}) EXPECT_FALSE(InTable(obj));
  EXPECT_EQ(g_GCObjectTable.used, 51);
  EXPECT_EQ(g_GCGenerations[0].freed, 4);
  EXPECT_EQ(g_GCGenerations[0].touched, 51);
  EXPECT_TRUE(g_GCFinishedThisFrame);
  gctest::ExpectTableConsistent();
}

// A frame's locals object waits, registered and emptied, for the next frame:
// it counts as live (the one statistic that changes), a collection keeps it
// while what it held goes, and freeing it takes it out of the pool. Locals
// objects made elsewhere are freed as before, and a full pool frees the rest.
TEST_F(CollectorTest, WaitingLocalsObjectsAreKeptEmptyAndLeaveThePoolWhenFreed) {
  ASSERT_EQ(GC_PooledLocalsCount(), 0);
  QVObjectBase* locals = VM_MakeLocals(4);
  ASSERT_NE(locals, nullptr);
  QVObjectBase* held = NewStruct();
  SetMember(locals, kLink, StructValue(held));
  const int32_t used = g_GCObjectTable.used;
  VM_ReleaseLocals(locals);
  EXPECT_EQ(GC_PooledLocalsCount(), 1);
  EXPECT_TRUE(InTable(locals));
  EXPECT_EQ(g_GCObjectTable.used, used);
  EXPECT_TRUE(locals->m_members == nullptr || locals->m_members->Find(kLink) == nullptr);

  QVObjectBase* garbage = NewStruct();
  GC_Collect(4);
  EXPECT_TRUE(InTable(locals));
  EXPECT_FALSE(InTable(held));
  EXPECT_FALSE(InTable(garbage));
  gctest::ExpectTableConsistent();

  // Taken again with another capacity, as a fresh record.
  EXPECT_EQ(VM_MakeLocals(6), locals);
  EXPECT_EQ(GC_PooledLocalsCount(), 0);
  EXPECT_EQ(locals->m_slotCapacity, 6u);
  EXPECT_STREQ(locals->m_class, "Locals");
  EXPECT_EQ(locals->m_prototype, nullptr);
  EXPECT_TRUE(locals->m_members == nullptr || locals->m_members->count == 0);
  VM_ReleaseLocals(locals);
  GC_FreeObjectSlot(locals, false);
  EXPECT_EQ(GC_PooledLocalsCount(), 0);
  EXPECT_FALSE(InTable(locals));

  QVObjectBase* plain = QVObjectBase::Alloc(4, VALUE_UNSET, 0);
  VM_ReleaseLocals(plain);
  EXPECT_FALSE(InTable(plain));
  EXPECT_EQ(GC_PooledLocalsCount(), 0);

  std::vector<QVObjectBase*> deep;
  for (int i = 0; i < 70; ++i) deep.push_back(VM_MakeLocals(2));
  const int32_t inUse = g_GCObjectTable.used;
  for (QVObjectBase* obj : deep) VM_ReleaseLocals(obj);
  EXPECT_EQ(GC_PooledLocalsCount(), 64);
  EXPECT_EQ(g_GCObjectTable.used, inUse - 6);
  gctest::ExpectTableConsistent();
}

// The frame's inline take and release leave a locals record as the
// out-of-line pair does: one never given a member goes back unchanged but
// for its prototype; one with a member goes back emptied; a record made
// elsewhere is freed, and a full pool frees the next.
TEST_F(CollectorTest, InlineLocalsReleaseMatchesThePoolPath) {
  enum class Shape { Untouched, WithPrototype, WithMember, NotFrameLocals, PoolFull };
  struct Case {
    Shape shape;
    bool pooled;
  };
  const Case cases[] = {{Shape::Untouched, true},
                        {Shape::WithPrototype, true},
                        {Shape::WithMember, true},
                        {Shape::NotFrameLocals, false},
                        {Shape::PoolFull, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.shape));
    QVObjectBase* locals =
        c.shape == Shape::NotFrameLocals ? QVObjectBase::Alloc(4, VALUE_UNSET, 0) : VM_MakeLocalsInline(4);
    ASSERT_NE(locals, nullptr);
    if (c.shape == Shape::PoolFull) {
      std::vector<QVObjectBase*> filler;
      for (int i = 0; i < 64; ++i) filler.push_back(VM_MakeLocals(2));
      for (QVObjectBase* obj : filler) VM_ReleaseLocals(obj);
      ASSERT_EQ(GC_PooledLocalsCount(), 64);
    }
    const int32_t before = GC_PooledLocalsCount();
    if (c.shape == Shape::WithPrototype) locals->m_prototype = NewStruct();
    if (c.shape == Shape::WithMember) SetMember(locals, kLink, StructValue(NewStruct()));
    VM_ReleaseLocalsInline(locals);
    EXPECT_EQ(GC_PooledLocalsCount(), before + (c.pooled ? 1 : 0));
    EXPECT_EQ(InTable(locals), c.pooled);
    if (c.pooled) {
      EXPECT_EQ(locals->m_prototype, nullptr);
      EXPECT_TRUE(locals->m_members == nullptr || locals->m_members->count == 0);
      EXPECT_EQ(VM_MakeLocalsInline(3), locals);
      EXPECT_EQ(locals->m_slotCapacity, 3u);
      EXPECT_STREQ(locals->m_class, "Locals");
      GC_FreeObjectSlot(locals, false);
    }
    while (GC_PooledLocalsCount() > 0) GC_FreeObjectSlot(VM_MakeLocals(1), false);
    gctest::ExpectTableConsistent();
  }
}

TEST_F(CollectorTest, EveryRuntimeRootKeepsItsGraph) {
  QVObjectBase** roots[] = {&g_CameraRootObject, &g_DebuggerRootObject, &GlobalObject, &GlobalScopeChain};
  for (QVObjectBase** root : roots) {
    *root = NewStruct();
    QVObjectBase* child = NewStruct();
    SetMember(*root, kLink, StructValue(child));
    GC_Collect(4);
    EXPECT_TRUE(InTable(*root));
    EXPECT_TRUE(InTable(child));
    QVObjectBase* gone = *root;
    *root = nullptr;
    GC_Collect(4);
    EXPECT_FALSE(InTable(gone));
    EXPECT_FALSE(InTable(child));
  }
  g_StepHookInstance = new CInstance(100001, -1);
  GC_Collect(4);
  EXPECT_TRUE(InTable(g_StepHookInstance));
}

TEST_F(CollectorTest, RootedObjectsSurviveFullCollections) {
  GCRootSet* set = GC_CreateRootSet();
  QVObjectBase* rooted = NewStruct();
  QVObjectBase* child = NewStruct();
  SetMember(rooted, kLink, StructValue(child));
  GC_AddRoot(rooted);
  GC_Collect(4);
  EXPECT_TRUE(InTable(set));
  EXPECT_TRUE(InTable(rooted));
  EXPECT_TRUE(InTable(child));
  GC_RemoveRoot(rooted);
  GC_Collect(4);
  EXPECT_FALSE(InTable(rooted));
  EXPECT_FALSE(InTable(child));
  GC_DestroyRootSet();
}

TEST_F(CollectorTest, ObjectBornDuringMarkingSurvivesItsCollection) {
  QVObjectBase* global = MakeGlobal();
  HangChain(global, 200);
  QVObjectBase* before = NewStruct();
  StartIncrementalCollection();
  QVObjectBase* during = NewStruct();
  EXPECT_EQ(during->m_birthEpoch, g_GCEpoch);
  FinishIncrementalCollection();
  EXPECT_FALSE(InTable(before));
  EXPECT_TRUE(InTable(during));
  GC_Collect(0);
  EXPECT_FALSE(InTable(during));
}

TEST_F(CollectorTest, StoreIntoMarkedRootDuringMarkingKeepsTheObject) {
  QVObjectBase* global = MakeGlobal();
  HangChain(global, 200);
  QVObjectBase* loose = NewStruct();  // unreachable when marking starts
  StartIncrementalCollection();
  ASSERT_EQ(global->m_markEpoch, g_GCEpoch);
  SetMember(global, kLink + 1, StructValue(loose));
  FinishIncrementalCollection();
  EXPECT_TRUE(InTable(loose));
}

TEST_F(CollectorTest, ForcedCollectionAbandonsTheIncrementalOne) {
  QVObjectBase* global = MakeGlobal();
  HangChain(global, 200);
  QVObjectBase* garbage = NewStruct();
  StartIncrementalCollection();
  const uint32_t epoch = g_GCEpoch;
  GC_Collect(0);
  EXPECT_EQ(g_GCEpoch, epoch + 1);
  EXPECT_EQ(g_GCState, GC_STATE_IDLE);
  EXPECT_FALSE(InTable(garbage));
  EXPECT_EQ(g_GCMarkList.processed, g_GCMarkList.count);
}

TEST_F(CollectorTest, ObjectDestroyedOutsideTheCollectorLeavesTheMarkList) {
  QVObjectBase* global = MakeGlobal();
  HangChain(global, 200);
  StartIncrementalCollection();
  // Queued by the barrier, then destroyed at once, as a call's locals are.
  QVObjectBase* old = NewStruct();
  QVObjectBase* container = NewStruct();
  old->m_birthEpoch -= 1;
  SetMember(container, kLink, StructValue(old));
  ASSERT_NE(old->m_flags & OBJFLAG_QUEUED, 0u);
  GC_RemoveObject(old);
  GC_FreeObjectSlot(old, false);
  PurgeFreeLists();  // the record really goes
  FinishIncrementalCollection();
  gctest::ExpectTableConsistent();
}

// ---------------------------------------------------------------------------
// Time budget

// A clock that moves one microsecond at every read by the test's thread, so
// a step's length is the work it did between reads, whatever the machine's
// speed; other threads read it without moving it.
std::atomic<int64_t> g_StepClock{0};
std::thread::id g_StepClockThread;
int64_t StepClock() {
  if (std::this_thread::get_id() != g_StepClockThread) return g_StepClock.load();
  return g_StepClock.fetch_add(1000) + 1000;
}

TEST_F(CollectorTest, MarkingStepsKeepToTheTimeBudget) {
  g_StepClockThread = std::this_thread::get_id();
  const host::clock::CounterSource previous = host::clock::SetCounterSource(&StepClock);
  QVObjectBase* global = MakeGlobal();
  for (int branch = 0; branch < 40; ++branch) {
    QVObjectBase* head = NewStruct();
    SetMember(global, kLink + branch, StructValue(head));
    HangChain(head, 500);
  }
  g_GCPreviousLiveCount = -1;
  g_GCSmoothedGrowth = 0.0f;
  int steps = 0;
  int overBudget = 0;
  do {
    const int64_t start = Timing_GetTime();
    GC_Collect(-1);
    const int64_t took = Timing_GetTime() - start;
    steps += 1;
    // A step checks the clock every 32 entries: it may pass the budget by
    // the few reads of its last round.
    if (g_GCState == GC_STATE_MARKING && took > g_GCTimeBudget + 8) overBudget += 1;
  } while (g_GCState != GC_STATE_IDLE && steps < 100000);
  host::clock::SetCounterSource(previous);
  EXPECT_GT(steps, 5);
  EXPECT_EQ(overBudget, 0);
  EXPECT_EQ(g_GCObjectTable.used, 1 + 40 * 501);
}

// ---------------------------------------------------------------------------
// Dispose

class DisposeTest : public CollectorTest {
 protected:
  void SetUp() override {
    CollectorTest::SetUp();
    g_GameRunning = true;
    g_GCDisposeVarId = kDispose;
  }
};

TEST_F(DisposeTest, FirstCollectionDisposesAndFreesNothingTheNextFrees) {
  MakeGlobal();
  QVObjectBase* owner = NewStruct();
  QVObjectBase* method = NewStruct();
  SetMember(owner, kDispose, StructValue(method));
  QVObjectBase* plain = NewStruct();  // no dispose method, dead as well

  GC_Collect(0);
  EXPECT_TRUE(InTable(owner));
  EXPECT_TRUE(InTable(plain));
  EXPECT_NE(owner->m_flags & OBJFLAG_DISPOSED, 0u);
  EXPECT_EQ(g_GCState, GC_STATE_IDLE);
  EXPECT_EQ(g_GCCollectionCounter, 1);

  GC_Collect(0);
  EXPECT_FALSE(InTable(owner));
  EXPECT_FALSE(InTable(method));
  EXPECT_FALSE(InTable(plain));
}

// Calls of the dispose method below: self, other.
std::vector<std::pair<QVObjectBase*, QVObjectBase*>> g_DisposeCalls;

void CountDispose(QVObjectBase* self, QVObjectBase* other, RValue*, int32_t argc, RValue**) {
  EXPECT_EQ(argc, 0);
  g_DisposeCalls.emplace_back(self, other);
}

struct DisposeCallCase {
  const char* name;
  bool bound;
};

class DisposeCall : public DisposeTest, public ::testing::WithParamInterface<DisposeCallCase> {};

TEST_P(DisposeCall, MethodRunsOnceAndTheObjectGoesAtTheNextCollection) {
  MakeGlobal();
  GC_CreateRootSet();
  g_DisposeCalls.clear();
  QVObjectBase* owner = NewStruct();
  auto* method = new FunctionObject();
  method->m_nativeMethod = reinterpret_cast<void*>(&CountDispose);
  QVObjectBase* boundTo = nullptr;
  if (GetParam().bound) {
    boundTo = NewStruct();
    SetMember(GlobalObject, kLink, StructValue(boundTo));
    const RValue self = StructValue(boundTo);
    PushContextStack(method);
    AssignRValue(&method->m_boundSelf, &self);
    PopContextStack();
  }
  SetMember(owner, kDispose, StructValue(method));

  GC_Collect(0);
  ASSERT_EQ(g_DisposeCalls.size(), 1u);
  EXPECT_EQ(g_DisposeCalls[0].first, GetParam().bound ? boundTo : owner);
  EXPECT_EQ(g_DisposeCalls[0].second, owner);
  EXPECT_TRUE(InTable(owner));
  EXPECT_TRUE(InTable(method));

  GC_Collect(0);
  EXPECT_EQ(g_DisposeCalls.size(), 1u);
  EXPECT_FALSE(InTable(owner));
  EXPECT_FALSE(InTable(method));
  GC_Collect(0);
  EXPECT_EQ(g_DisposeCalls.size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Cases, DisposeCall,
                         ::testing::Values(DisposeCallCase{"Unbound", false}, DisposeCallCase{"BoundToAStruct", true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DisposeTest, ReachedAgainClearsTheDisposedMark) {
  QVObjectBase* global = MakeGlobal();
  QVObjectBase* owner = NewStruct();
  SetMember(owner, kDispose, StructValue(NewStruct()));
  GC_Collect(0);
  ASSERT_NE(owner->m_flags & OBJFLAG_DISPOSED, 0u);
  // Brought back to life, it counts as never disposed.
  SetMember(global, kLink, StructValue(owner));
  GC_Collect(0);
  EXPECT_EQ(owner->m_flags & OBJFLAG_DISPOSED, 0u);
  SetMember(global, kLink, objtest::Undefined());
  GC_Collect(0);
  EXPECT_TRUE(InTable(owner));  // disposed again first
  GC_Collect(0);
  EXPECT_FALSE(InTable(owner));
}

TEST_F(DisposeTest, NoDisposeVariableOrGameNotRunningFreesAtOnce) {
  for (bool running : {false, true}) {
    g_GameRunning = running;
    g_GCDisposeVarId = running ? -1 : kDispose;  // -1: the game has no such name
    MakeGlobal();
    QVObjectBase* owner = NewStruct();
    SetMember(owner, kDispose, StructValue(NewStruct()));
    GC_Collect(0);
    EXPECT_FALSE(InTable(owner)) << running;
  }
}

// ---------------------------------------------------------------------------
// Generations

TEST_F(CollectorTest, YoungObjectHeldOnlyByAnOldContainerSurvivesYoungCollections) {
  MakeGlobal();
  QVObjectBase* old = NewStructIn(3);
  QVObjectBase* young = NewStruct();
  SetMember(old, kLink, StructValue(young));
  ASSERT_TRUE(g_GCGenerations[0].objects.Contains(young));
  for (int g = 0; g < 3; ++g) {
    GC_Collect(g);
    EXPECT_TRUE(InTable(young)) << g;
    EXPECT_TRUE(InTable(old)) << g;
  }
  // A collection that reaches the container's generation finds both dead.
  GC_Collect(4);
  EXPECT_FALSE(InTable(old));
  EXPECT_FALSE(InTable(young));
  for (int g = 0; g < GC_GENERATION_COUNT; ++g) EXPECT_EQ(g_GCGenerations[g].objects.count, 0) << g;
}

TEST_F(CollectorTest, OlderObjectsAreNotFreedByYoungerCollections) {
  MakeGlobal();
  QVObjectBase* old = NewStructIn(2);
  GC_Collect(0);
  GC_Collect(1);
  EXPECT_TRUE(InTable(old));
  GC_Collect(2);
  EXPECT_FALSE(InTable(old));
}

struct PromotionCase {
  int32_t collected;
  int32_t before;
  int32_t after;
};

class Promotion : public CollectorTest, public ::testing::WithParamInterface<PromotionCase> {};

TEST_P(Promotion, SurvivorsBelowTheCollectedGenerationMinusOneMoveUp) {
  const PromotionCase& c = GetParam();
  QVObjectBase* global = MakeGlobal();
  QVObjectBase* survivor = NewStructIn(c.before);
  SetMember(global, kLink, StructValue(survivor));
  GC_Collect(c.collected);
  EXPECT_EQ(survivor->m_generation, c.after);
  gctest::ExpectTableConsistent();
}

INSTANTIATE_TEST_SUITE_P(Cases, Promotion,
                         ::testing::Values(PromotionCase{0, 0, 0}, PromotionCase{1, 0, 0}, PromotionCase{2, 0, 1},
                                           PromotionCase{2, 1, 1}, PromotionCase{3, 0, 1}, PromotionCase{3, 1, 2},
                                           PromotionCase{3, 2, 2}, PromotionCase{4, 2, 3}, PromotionCase{4, 3, 3}));

TEST_F(CollectorTest, SetsMoveUpWithThePromotion) {
  QVObjectBase* global = MakeGlobal();
  QVObjectBase* container = NewStructIn(3);
  SetMember(global, kLink, StructValue(container));
  QVObjectBase* young = NewStruct();
  SetMember(container, kLink, StructValue(young));
  ASSERT_TRUE(g_GCGenerations[0].objects.Contains(young));
  ASSERT_TRUE(g_GCGenerations[2].objects.Contains(container));

  GC_Collect(2);
  EXPECT_EQ(young->m_generation, 1);
  EXPECT_FALSE(g_GCGenerations[0].objects.Contains(young));
  EXPECT_TRUE(g_GCGenerations[1].objects.Contains(young));
  EXPECT_TRUE(InTable(young));

  // Unhooked from the global object: the container and its young object
  // live on until a collection reaches generation 3.
  SetMember(global, kLink, objtest::Undefined());
  GC_Collect(1);
  EXPECT_TRUE(InTable(young));
  GC_Collect(3);
  EXPECT_FALSE(InTable(container));
  EXPECT_FALSE(InTable(young));
}

struct NextCase {
  const char* name;
  int32_t g;
  int32_t touched, freed;
  int64_t time;
  int32_t firstTouched, firstFreed;
  float freeRatio;
  int64_t youngerTime;  // time of generation g-1
  int32_t next;
};

class NextGeneration : public CollectorTest, public ::testing::WithParamInterface<NextCase> {};

TEST_P(NextGeneration, ChosenFromTheLastCollectionsStatistics) {
  const NextCase& c = GetParam();
  GenerationRecord& r = g_GCGenerations[c.g];
  r.touched = c.touched;
  r.freed = c.freed;
  r.timeCurrent = c.time;
  r.firstTouched = c.firstTouched;
  r.firstFreed = c.firstFreed;
  r.freeRatio = c.freeRatio;
  if (c.g > 0) g_GCGenerations[c.g - 1].timeCurrent = c.youngerTime;
  g_GCGenerations[3].touched = 777;
  EXPECT_EQ(GC_ChooseNextGeneration(c.g), c.next);
  if (c.next == 3 && c.g >= 3) {
    EXPECT_EQ(g_GCGenerations[3].firstTouched, 777);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NextGeneration,
    ::testing::Values(NextCase{"SmallAndQuick", 1, 200, 0, 500, 0, 0, 4096.0f, 0, 0},
                      NextCase{"ManyTouched", 1, 201, 200, 0, 0, 0, 0.001f, 0, 0},
                      NextCase{"SlowStep", 0, 10, 9, 501, 0, 0, 0.001f, 0, 0},
                      NextCase{"SurvivorsGrewPastTwiceTheFirst", 1, 1000, 100, 0, 400, 100, 0.001f, 0, 2},
                      NextCase{"NothingFreedEver", 0, 1000, 0, 0, 0, 0, 0.0f, 0, 1},
                      NextCase{"FreeRateFellBelowHalf", 0, 1000, 100, 0, 0, 0, 0.5f, 0, 1},
                      NextCase{"FreeRateHeld", 0, 1000, 900, 0, 0, 0, 0.5f, 0, 0},
                      NextCase{"FreshRecordStepsUp", 2, 1000, 999, 0, 0, 0, 4096.0f, 0, 3},
                      NextCase{"SlowerThanTheYoungerGeneration", 2, 1000, 900, 1000, 0, 0, 0.001f, 400, 3},
                      NextCase{"NotMuchSlower", 2, 1000, 900, 1000, 0, 0, 0.001f, 600, 0},
                      NextCase{"CappedAtThree", 3, 1000, 0, 0, 400, 300, 0.001f, 0, 3},
                      NextCase{"FullCollectionStepsNowhere", 4, 1000, 900, 0, 0, 0, 0.0f, 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CollectorTest, FreeRatioGrowsWhenItWasConsulted) {
  GenerationRecord& r = g_GCGenerations[0];
  r.touched = 1000;
  r.freed = 900;
  r.freeRatio = 0.5f;
  GC_ChooseNextGeneration(0);
  EXPECT_FLOAT_EQ(r.freeRatio, 0.55f);
}

TEST_F(CollectorTest, SmallYoungCollectionMakesTheNextStartFromZero) {
  // "Small" is also "quick": a still clock keeps a loaded machine from
  // making the collection look slow.
  const host::clock::CounterSource previous = host::clock::SetCounterSource([]() -> int64_t { return 0; });
  MakeGlobal();
  GC_Collect(1);
  EXPECT_EQ(g_GCNextGeneration, 0);
  GC_Collect(-1);
  host::clock::SetCounterSource(previous);
  EXPECT_EQ(g_GCLastCollectedGeneration, 0);
}

TEST_F(CollectorTest, DroppingAnOldStructRaisesTheNextAutomaticCollection) {
  QVObjectBase* global = MakeGlobal();
  QVObjectBase* old = NewStructIn(2);
  SetMember(global, kLink, StructValue(old));
  SetMember(global, kLink, objtest::Undefined());
  EXPECT_EQ(g_GCRequestedGeneration, 2);
  GC_Collect(-1);
  EXPECT_EQ(g_GCLastCollectedGeneration, 3);
  EXPECT_EQ(g_GCRequestedGeneration, -1);
  EXPECT_FALSE(InTable(old));
}

TEST_F(CollectorTest, SparseYoungerSetsAreShrunkBeforeAnOlderCollection) {
  QVObjectBase* container = NewStructIn(2);
  GlobalObject = container;
  for (int i = 0; i < 100; ++i) SetMember(container, kLink + i, StructValue(NewStruct()));
  for (int i = 0; i < 98; ++i) SetMember(container, kLink + i, objtest::Undefined());
  QVObjectBase* left[] = {container->m_members->Find(kLink + 98)->pObj, container->m_members->Find(kLink + 99)->pObj};
  // The 98 go; the set that held all 100 moves up to generation 1 with the
  // two survivors, still at its full size.
  GC_Collect(3);
  GCPtrHashMap& set = g_GCGenerations[1].objects;
  ASSERT_EQ(set.count, 2);
  ASSERT_GT(set.capacity, 32);
  GC_Collect(2);
  EXPECT_EQ(set.capacity, 16);
  EXPECT_EQ(set.growThreshold, 9);
  EXPECT_TRUE(set.Contains(left[0]));
  EXPECT_TRUE(set.Contains(left[1]));
  EXPECT_TRUE(InTable(left[0]));
}

// ---------------------------------------------------------------------------
// Compaction

TEST_F(CollectorTest, CompactionMovesSurvivorsDownAndKeepsReferencesValid) {
  QVObjectBase* global = MakeGlobal();
  std::vector<QVObjectBase*> kept;
  for (int i = 0; i < 1000; ++i) {
    QVObjectBase* obj = NewStruct();
    SetMember(obj, kLink, objtest::Number(i));
    if (i % 5 == 4) {
      SetMember(global, kLink + int32_t(kept.size()), StructValue(obj));
      kept.push_back(obj);
    }
  }
  GC_Collect(0);
  ASSERT_EQ(g_GCObjectTable.used, 1 + 200);
  gctest::ExpectTableConsistent();
  int32_t highest = 0;
  for (size_t k = 0; k < kept.size(); ++k) {
    QVObjectBase* obj = kept[k];
    ASSERT_EQ(g_GCObjectTable.objects[obj->m_slot], obj);
    highest = std::max(highest, obj->m_slot);
    // Members reach the same objects, whose content is untouched.
    RValue* ref = global->m_members->Find(kLink + int32_t(k));
    ASSERT_NE(ref, nullptr);
    EXPECT_EQ(ref->pObj, obj);
    EXPECT_EQ(obj->m_members->Find(kLink)->val, double(k * 5 + 4));
  }
  EXPECT_LT(highest, 201);  // dense at the bottom of the table

  // New objects take free slots only.
  std::vector<QVObjectBase*> fresh;
  for (int i = 0; i < 500; ++i) fresh.push_back(NewStruct());
  gctest::ExpectTableConsistent();
  EXPECT_EQ(g_GCObjectTable.used, 1 + 200 + 500);
  for (QVObjectBase* obj : kept) ASSERT_EQ(g_GCObjectTable.objects[obj->m_slot], obj);
}

TEST_F(CollectorTest, DenseRangeIsNotCompacted) {
  QVObjectBase* global = MakeGlobal();
  std::vector<QVObjectBase*> all;
  for (int i = 0; i < 100; ++i) {
    QVObjectBase* obj = NewStruct();
    all.push_back(obj);
    if (i % 10 != 0) SetMember(global, kLink + i, StructValue(obj));
  }
  std::vector<int32_t> slots;
  for (QVObjectBase* obj : all) slots.push_back(obj->m_slot);
  GC_Collect(0);
  for (int i = 0; i < 100; ++i) {
    if (i % 10 != 0) {
      EXPECT_EQ(all[size_t(i)]->m_slot, slots[size_t(i)]);
    }
  }
}

// ---------------------------------------------------------------------------
// Removal and game change

TEST_F(CollectorTest, RemoveObjectLeavesEverySetUpToItsGeneration) {
  QVObjectBase* container = NewStructIn(4);
  QVObjectBase* young = NewStruct();
  SetMember(container, kLink, StructValue(young));
  for (int g = 1; g <= 3; ++g) ASSERT_TRUE(g_GCGenerations[g].objects.Contains(container));
  GC_RemoveObject(container);
  GC_RemoveObject(young);
  for (int g = 0; g < GC_GENERATION_COUNT; ++g) EXPECT_EQ(g_GCGenerations[g].objects.count, 0) << g;
  GC_RemoveObject(nullptr);
  QVObjectBase* odd = NewStruct();
  g_GCGenerations[0].objects.Insert(odd, nullptr);
  odd->m_generation = -1;
  GC_RemoveObject(odd);
  EXPECT_TRUE(g_GCGenerations[0].objects.Contains(odd));
  g_GCGenerations[0].objects.Remove(odd);
  odd->m_generation = 0;
}

// Objects freed directly (a call's locals, the global object, the test
// fixtures' instances) must leave nothing a later collection walks.
TEST_F(CollectorTest, ObjectFreedOutsideTheCollectorLeavesItsSetsAndTheRootSet) {
  QVObjectBase* container = NewStructIn(4);
  QVObjectBase* young = NewStruct();
  SetMember(container, kLink, StructValue(young));
  ASSERT_TRUE(g_GCGenerations[0].objects.Contains(young));
  GC_FreeObjectSlot(young, false);
  GC_FreeObjectSlot(container, false);
  PurgeFreeLists();
  for (int g = 0; g < GC_GENERATION_COUNT; ++g) EXPECT_EQ(g_GCGenerations[g].objects.count, 0) << g;
  GC_CreateRootSet();
  GlobalObject = NewStruct();
  GC_AddRoot(GlobalObject);
  GlobalObject_Free();
  PurgeFreeLists();
  EXPECT_EQ(g_pGCRootSet->m_roots.count, 0);
  for (int g = 0; g < 4; ++g) GC_Collect(g);  // walks the sets and the roots
  gctest::ExpectTableConsistent();
  GC_DestroyRootSet();
}

TEST_F(CollectorTest, GameChangeSequenceLeavesNothingBehind) {
  QVObjectBase* global = MakeGlobal();
  HangChain(global, 100);
  QVObjectBase* old = NewStructIn(3);
  SetMember(global, kLink + 1, StructValue(old));
  SetMember(old, kLink, StructValue(NewStruct()));
  g_CameraRootObject = NewStruct();
  GC_FullCollectForGameChange();
  EXPECT_EQ(g_GCObjectTable.used, 104);
  GC_Reset();
  EXPECT_EQ(g_GCCollectionCounter, 0);
  EXPECT_EQ(g_GCNextGeneration, 0);
  for (int g = 0; g < GC_GENERATION_COUNT; ++g) {
    EXPECT_EQ(g_GCGenerations[g].objects.count, 0);
    EXPECT_EQ(g_GCGenerations[g].lastCollection, -1);
    EXPECT_EQ(g_GCGenerations[g].freeRatio, 4096.0f);
  }
  GC_ReleaseGlobalRoots();
  EXPECT_EQ(GlobalObject, nullptr);
  EXPECT_EQ(g_CameraRootObject, nullptr);
  GC_Collect(4);
  EXPECT_EQ(g_GCObjectTable.used, 0);
}

// Game change lets go of every root, the managed-object root set too: the
// full collection after it frees the set and what only the set kept.
TEST_F(CollectorTest, ReleasingTheGlobalRootsLetsTheRootSetGo) {
  MakeGlobal();
  const int32_t saved = g_GCAllocGeneration;
  g_GCAllocGeneration = 3;
  GC_CreateRootSet();
  g_GCAllocGeneration = saved;
  QVObjectBase* rooted = NewStructIn(3);
  SetMember(rooted, kLink, StructValue(NewStruct()));
  GC_AddRoot(rooted);
  GC_Collect(4);
  ASSERT_TRUE(InTable(rooted));
  GC_ReleaseGlobalRoots();
  EXPECT_EQ(g_pGCRootSet, nullptr);
  GC_AddRoot(NewStruct());  // nothing to enter it in any more
  GC_Collect(4);
  EXPECT_EQ(g_GCObjectTable.used, 0);
}

// The shared struct prototypes are rooted, so the game-change collection
// frees them with everything else; their caches must let go as well, so a
// struct made afterwards (the shutdown that follows may make one) gets a live
// prototype, not the freed one.
TEST_F(CollectorTest, PrototypesFreedByTheGameChangeCollectionAreMadeAfresh) {
  MakeGlobal();
  GC_CreateRootSet();
  RValue plain = StructValue(NewStruct());
  JS_InitStructObject(&plain);
  ASSERT_NE(g_pStructObjectPrototype, nullptr);
  static QVObjectBase* cache;
  cache = nullptr;
  QVObjectBase::InitNativeStruct(NewStruct(), &cache, "Box", "BoxPrototype", nullptr, 0);
  ASSERT_NE(cache, nullptr);

  GC_ReleaseGlobalRoots();
  GC_FullCollectForGameChange();
  ASSERT_EQ(g_GCObjectTable.used, 0);
  EXPECT_EQ(g_pStructObjectPrototype, nullptr);
  EXPECT_EQ(cache, nullptr);

  RValue later = StructValue(NewStruct());
  JS_InitStructObject(&later);
  EXPECT_TRUE(InTable(later.pObj->m_prototype));
  QVObjectBase* box = NewStruct();
  QVObjectBase::InitNativeStruct(box, &cache, "Box", "BoxPrototype", nullptr, 0);
  EXPECT_TRUE(InTable(cache));
  EXPECT_EQ(box->m_prototype, cache);
}

TEST_F(CollectorTest, GameChangeCollectionRunsEvenWhenSwitchedOff) {
  MakeGlobal();
  QVObjectBase* garbage = NewStruct();
  g_GCEnabled = false;
  GC_FullCollectForGameChange();
  EXPECT_FALSE(InTable(garbage));
  EXPECT_FALSE(g_GCEnabled);
}

}  // namespace

// Churn: 100,000 structs and arrays made, linked into a changing graph and
// dropped across many collector steps. A model of the graph says what must
// be alive; the real graph is read back against it after every step (a freed
// object would be read after free, a recycled one would carry the wrong tag),
// and full collections must leave exactly the reachable objects.
namespace {

using gctest::CollectorTest;
using gctest::SetElement;
using gctest::SetMember;

constexpr int32_t kRootBase = 100000;  // member ids of the global object's slots
constexpr int32_t kTag = 100900;
constexpr int32_t kChildBase = 100901;
constexpr int kRootSlots = 256;

struct Node {
  bool isArray;
  std::vector<int32_t> children;  // node ids
};

class Churn {
 public:
  explicit Churn(QVObjectBase* global, uint32_t seed) : global_(global), random_(seed) {
    rootIds_.assign(kRootSlots, -1);
  }

  // Makes one node, maybe linking it to what some root slot holds now, and
  // puts it into a random root slot (what was there may become garbage).
  void MakeOne() {
    const int32_t id = int32_t(nodes_.size());
    Node node;
    node.isArray = (random_() % 3) == 0;
    RValue made;
    if (node.isArray) {
      made = gctest::NewArray();
      SetElement(&made, 0, objtest::Number(id));
    } else {
      made = gctest::StructValue(gctest::NewStruct());
      SetMember(made.pObj, kTag, objtest::Number(id));
    }
    const int links = (random_() % 10) < 3 ? 1 + int(random_() % 2) : 0;
    for (int l = 0; l < links; ++l) {
      const int slot = int(random_() % kRootSlots);
      if (rootIds_[size_t(slot)] < 0) continue;
      RValue* child = global_->m_members->Find(kRootBase + slot);
      const int32_t index = int32_t(node.children.size());
      if (node.isArray) SetElement(&made, 1 + index, *child);
      else SetMember(made.pObj, kChildBase + index, *child);
      node.children.push_back(rootIds_[size_t(slot)]);
    }
    nodes_.push_back(node);
    const int slot = int(random_() % kRootSlots);
    SetMember(global_, kRootBase + slot, made);
    FreeRValue(&made);  // the maker's own reference
    rootIds_[size_t(slot)] = id;
    // Now and then an older node gets a link to the new one: old-to-young
    // stores for the barrier, and cycles.
    if (random_() % 10 == 0) AddLink(int(random_() % kRootSlots), slot);
  }

  void AddLink(int fromSlot, int toSlot) {
    const int32_t from = rootIds_[size_t(fromSlot)];
    if (from < 0 || nodes_[size_t(from)].children.size() >= 6) return;
    RValue* container = global_->m_members->Find(kRootBase + fromSlot);
    RValue* target = global_->m_members->Find(kRootBase + toSlot);
    Node& node = nodes_[size_t(from)];
    const int32_t index = int32_t(node.children.size());
    if (node.isArray) SetElement(container, 1 + index, *target);
    else SetMember(container->pObj, kChildBase + index, *target);
    node.children.push_back(rootIds_[size_t(toSlot)]);
  }

  void DropOne() {
    const int slot = int(random_() % kRootSlots);
    if (rootIds_[size_t(slot)] < 0) return;
    SetMember(global_, kRootBase + slot, objtest::Undefined());
    rootIds_[size_t(slot)] = -1;
  }

  // Reads the whole real graph against the model; answers the number of
  // distinct live nodes.
  size_t Verify() {
    std::unordered_set<int32_t> seen;
    for (int slot = 0; slot < kRootSlots; ++slot) {
      const int32_t id = rootIds_[size_t(slot)];
      if (id < 0) continue;
      RValue* value = global_->m_members->Find(kRootBase + slot);
      EXPECT_NE(value, nullptr);
      if (value == nullptr) continue;
      Walk(value, id, &seen);
    }
    return seen.size();
  }

 private:
  void Walk(const RValue* value, int32_t id, std::unordered_set<int32_t>* seen) {
    const Node& node = nodes_[size_t(id)];
    if (node.isArray) {
      ASSERT_EQ(GetRValueKind(value), uint32_t(VALUE_ARRAY));
      ScriptArray* array = value->pArray;
      ASSERT_NE(array, nullptr);
      ASSERT_EQ(array->holder->m_array, array);
      ASSERT_GE(array->length, 1);
      ASSERT_EQ(array->items[0].val, double(id));
      if (!seen->insert(id).second) return;
      ASSERT_GE(array->length, int32_t(1 + node.children.size()));
      for (size_t c = 0; c < node.children.size(); ++c) Walk(&array->items[1 + c], node.children[c], seen);
    } else {
      ASSERT_EQ(GetRValueKind(value), uint32_t(VALUE_OBJECT));
      QVObjectBase* obj = value->pObj;
      ASSERT_NE(obj->m_members, nullptr);
      RValue* tag = obj->m_members->Find(kTag);
      ASSERT_NE(tag, nullptr);
      ASSERT_EQ(tag->val, double(id));
      if (!seen->insert(id).second) return;
      for (size_t c = 0; c < node.children.size(); ++c) {
        RValue* child = obj->m_members->Find(kChildBase + int32_t(c));
        ASSERT_NE(child, nullptr);
        Walk(child, node.children[c], seen);
      }
    }
  }

  QVObjectBase* global_;
  std::mt19937 random_;
  std::vector<Node> nodes_;
  std::vector<int32_t> rootIds_;
};

class CollectorStress : public CollectorTest, public ::testing::WithParamInterface<bool> {};

TEST_P(CollectorStress, ChurnFreesNothingLiveAndKeepsNothingDead) {
  g_ArrayCopyOnWrite = GetParam() ? 1 : 0;
  QVObjectBase* global = MakeGlobal();
  Churn churn(global, 12345u);
  std::mt19937 random(777u);
  constexpr int kSteps = 500;
  constexpr int kPerStep = 200;
  for (int step = 0; step < kSteps; ++step) {
    for (int i = 0; i < kPerStep; ++i) {
      churn.MakeOne();
      if (i % 4 == 0) churn.DropOne();
    }
    if (step % 25 == 24) {
      GC_Collect(int32_t(random() % 5));
    } else {
      GC_Collect(-1);
    }
    const size_t live = churn.Verify();
    if (HasFatalFailure()) return;
    if (step % 50 == 49) {
      // A full collection leaves the reachable nodes and the global object.
      GC_Collect(4);
      ASSERT_EQ(size_t(g_GCObjectTable.used), live + 1) << "step " << step;
      gctest::ExpectTableConsistent();
    }
  }
  // Everything dropped: one full collection frees all of it.
  for (int slot = 0; slot < kRootSlots; ++slot) SetMember(global, kRootBase + slot, objtest::Undefined());
  GC_Collect(4);
  EXPECT_EQ(g_GCObjectTable.used, 1);
  gctest::ExpectTableConsistent();
}

INSTANTIATE_TEST_SUITE_P(CopyOnWrite, CollectorStress, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? std::string("On") : std::string("Off"); });

// Arrays inside arrays and structs that all die in one sweep, with copy on
// write counting references: whichever order they sit in the table, no
// release may touch an array that is already gone.
struct NestingCase {
  const char* name;
  bool innerFirst;
  bool structOwner;
};

class DeadNesting : public CollectorTest, public ::testing::WithParamInterface<NestingCase> {};

TEST_P(DeadNesting, NestedArraysDieTogetherWithoutTouchingFreedOnes) {
  const NestingCase& c = GetParam();
  g_ArrayCopyOnWrite = 1;
  MakeGlobal();
  for (int round = 0; round < 3; ++round) {
    RValue inner;
    RValue outer;
    if (c.innerFirst) {
      inner = gctest::NewArray();
      outer = gctest::NewArray();
    } else {
      outer = gctest::NewArray();
      inner = gctest::NewArray();
    }
    RValue text = objtest::String("text");
    SetElement(&inner, 0, text);
    FreeRValue(&text);
    SetElement(&outer, 0, inner);
    SetElement(&outer, 1, inner);
    if (c.structOwner) {
      QVObjectBase* owner = gctest::NewStruct();
      SetMember(owner, kTag, inner);
      SetMember(owner, kTag + 1, outer);
    }
    FreeRValue(&inner);
    FreeRValue(&outer);
    GC_Collect(round == 1 ? 4 : 0);
    EXPECT_EQ(g_GCObjectTable.used, 1) << round;
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, DeadNesting,
                         ::testing::Values(NestingCase{"InnerFirst", true, false},
                                           NestingCase{"OuterFirst", false, false},
                                           NestingCase{"InnerFirstInStruct", true, true},
                                           NestingCase{"OuterFirstInStruct", false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// Every kind of object the table holds dying in one sweep, each referring
// to the others: none may be read after another was destroyed.
TEST_F(CollectorTest, ObjectsOfEveryKindDieTogether) {
  g_ArrayCopyOnWrite = 1;
  MakeGlobal();
  // The method prototype stays rooted, as the package loader arranges, and
  // so does the prototype every instance shares.
  GC_CreateRootSet();
  GetMethodPrototype();
  Instance_GetPrototype();
  const int32_t base = g_GCObjectTable.used;
  for (int round = 0; round < 4; ++round) {
    QVObjectBase* plain = gctest::NewStruct();
    auto* method = new FunctionObject();
    auto* instance = new CInstance(100000 + round, -1);
    RValue array = gctest::NewArray();
    RValue inner = gctest::NewArray();
    SetElement(&inner, 0, gctest::StructValue(method));
    SetElement(&array, 0, inner);
    SetElement(&array, 1, gctest::StructValue(instance));
    SetElement(&array, 2, gctest::StructValue(plain));
    SetMember(plain, kTag, gctest::StructValue(method));
    SetMember(plain, kTag + 1, array);
    SetMember(instance, kTag, inner);
    SetMember(instance, kTag + 1, gctest::StructValue(plain));
    PushContextStack(method);
    const RValue self = gctest::StructValue(plain);
    AssignRValue(&method->m_boundSelf, &self);
    PopContextStack();
    FreeRValue(&array);
    FreeRValue(&inner);
    GC_Collect(round);
    EXPECT_EQ(g_GCObjectTable.used, base) << round;
  }
}

}  // namespace
