// The write barrier, object marking, the context stack and the small
// collector records.
#include <thread>

#include "Files/Code/ScriptArray.h"
#include "Files/ScriptObject/GC_Barrier.h"
#include "support/ObjectTestSupport.h"

namespace {

using objtest::ObjectLayerTest;

// Sets the generation by hand, so a test can have an old object without running the collections
// that would age it.
QVObjectBase* StructOfGeneration(int32_t generation) {
  QVObjectBase* obj = QVObjectBase::Alloc(0, DEFAULT_KIND_UNSET, OBJECT_KIND_STRUCT);
  obj->m_generation = generation;
  return obj;
}

bool InSet(int g, QVObjectBase* obj) { return g_GCGenerations[g].objects.Contains(obj); }

// Totals the entries of all generation sets. Compared with the expected number, it catches an
// entry in a set that the test did not look at by name.
int SetEntries() {
  int n = 0;
  for (int g = 0; g < GC_GENERATION_COUNT; ++g) n += g_GCGenerations[g].objects.count;
  return n;
}

TEST_F(ObjectLayerTest, YoungObjectInOldContainerIsRecordedInBothSets) {
  QVObjectBase* young = StructOfGeneration(0);
  QVObjectBase* old = StructOfGeneration(2);
  GC_WriteBarrier(old, young);
  // Masking with both flags also proves that the second one is absent: the young object is in the
  // set of its own generation and in no other.
  EXPECT_EQ(young->m_flags & (OBJFLAG_IN_GEN_SET | OBJFLAG_IN_YOUNGER_SETS), OBJFLAG_IN_GEN_SET);
  EXPECT_TRUE(InSet(0, young));
  EXPECT_EQ(old->m_flags & (OBJFLAG_IN_GEN_SET | OBJFLAG_IN_YOUNGER_SETS),
            OBJFLAG_IN_GEN_SET | OBJFLAG_IN_YOUNGER_SETS);
  // The container belongs in the sets strictly between the two generations. For a container of
  // generation 2 and an object of generation 0 that is set 1 alone.
  EXPECT_TRUE(InSet(1, old));
  EXPECT_FALSE(InSet(0, old));
  EXPECT_FALSE(InSet(2, old));
  EXPECT_EQ(SetEntries(), 2);
}

struct BarrierCase {
  int32_t container;
  int32_t object;
  int containerSets[5];  // 1 where the container must be recorded
  bool objectRecorded;
};

class BarrierGenerations : public ObjectLayerTest, public ::testing::WithParamInterface<BarrierCase> {};

// The barrier acts only when the container is older than the object. The object then goes into the
// set of its own generation and the container into each set strictly between the two. A container
// of generation 4 storing an object of generation 1 is recorded in sets 2 and 3; generations 1 and
// 0 have nothing between them, so only the object is recorded.
TEST_P(BarrierGenerations, RecordsOnlyOldToYoungStores) {
  const BarrierCase c = GetParam();
  QVObjectBase* container = StructOfGeneration(c.container);
  QVObjectBase* obj = StructOfGeneration(c.object);
  GC_WriteBarrier(container, obj);
  EXPECT_EQ(InSet(c.object, obj), c.objectRecorded);
  // One entry for the object plus one for each set holding the container. The 4 and 1 case gives 1
  // + 2 = 3, and a duplicate or stray entry would break the total.
  int expected = c.objectRecorded ? 1 : 0;
  for (int g = 0; g < GC_GENERATION_COUNT; ++g) {
    EXPECT_EQ(InSet(g, container), c.containerSets[g] == 1) << "generation " << g;
    expected += c.containerSets[g];
  }
  EXPECT_EQ(SetEntries(), expected);
  // Where nothing is recorded, the flags must be exactly those the objects were allocated with, so
  // the barrier may not leave a flag behind without a set entry to match.
  if (!c.objectRecorded) {
    EXPECT_EQ(obj->m_flags, OBJFLAG_EXTENSIBLE);
    EXPECT_EQ(container->m_flags, OBJFLAG_EXTENSIBLE);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, BarrierGenerations,
                         ::testing::Values(BarrierCase{1, 1, {0, 0, 0, 0, 0}, false},  // same generation
                                           BarrierCase{0, 3, {0, 0, 0, 0, 0}, false},  // younger container
                                           BarrierCase{1, 0, {0, 0, 0, 0, 0}, true},  // adjacent: object only
                                           BarrierCase{4, 1, {0, 0, 1, 1, 0}, true}));

TEST_F(ObjectLayerTest, BarrierIgnoresNullPointers) {
  QVObjectBase* old = StructOfGeneration(3);
  GC_WriteBarrier(old, nullptr);
  GC_WriteBarrier(nullptr, old);
  EXPECT_EQ(SetEntries(), 0);
}

TEST_F(ObjectLayerTest, StoreIntoMarkedContainerDuringMarkingQueuesTheObjectOnce) {
  QVObjectBase* container = StructOfGeneration(0);
  QVObjectBase* young = StructOfGeneration(0);
  QVObjectBase* bornNow = nullptr;
  // The order matters. The container and the young object are created before the epoch moves to 5
  // and so count as born earlier, while the next object is born in the epoch being collected.
  g_GCEpoch = 5;
  bornNow = StructOfGeneration(0);
  g_GCState = GC_STATE_MARKING;
  g_GCCollectGeneration = g_GCBarrierLimit = 0;
  // Poses as a container that the collector has already visited. Its members will not be scanned
  // again in this epoch, so an object stored now would be missed unless the barrier queues it.
  container->m_markEpoch = 5;

  GC_WriteBarrier(container, young);
  // The repeated store adds no second entry, because the queued flag set by the first one is still
  // on the object.
  GC_WriteBarrier(container, young);
  ASSERT_EQ(g_GCMarkList.count, 1);
  EXPECT_EQ(g_GCMarkList.entries[0].ptr, young);
  EXPECT_EQ(g_GCMarkList.entries[0].isValue, 0);
  EXPECT_NE(young->m_flags & OBJFLAG_QUEUED, 0u);

  // Born in this epoch: survives this collection anyway.
  GC_WriteBarrier(container, bornNow);
  EXPECT_EQ(g_GCMarkList.count, 1);

  // An unmarked container does not queue what is stored into it.
  QVObjectBase* unmarked = StructOfGeneration(0);
  QVObjectBase* other = StructOfGeneration(0);
  unmarked->m_birthEpoch = 1;
  GC_WriteBarrier(unmarked, other);
  EXPECT_EQ(g_GCMarkList.count, 1);
}

TEST_F(ObjectLayerTest, OldToYoungStoreDuringMarkingQueuesTheYoungObject) {
  QVObjectBase* old = StructOfGeneration(2);
  QVObjectBase* young = StructOfGeneration(0);
  g_GCEpoch = 3;
  g_GCState = GC_STATE_MARKING;
  // The container's generation 2 lies above the limit of 1, so this collection does not mark it.
  // The young object is within the limit and would be lost if the store did not queue it, even
  // though the container carries no mark.
  g_GCCollectGeneration = g_GCBarrierLimit = 1;
  GC_WriteBarrier(old, young);
  ASSERT_EQ(g_GCMarkList.count, 1);
  EXPECT_EQ(g_GCMarkList.entries[0].ptr, young);
}

TEST_F(ObjectLayerTest, BarrierOffTheMainThreadIsReported) {
  test::ConsoleCapture capture;
  QVObjectBase* young = StructOfGeneration(0);
  QVObjectBase* old = StructOfGeneration(2);
  std::thread worker([&] { GC_WriteBarrier(old, young); });
  // Joining first means the worker has finished before the captured text and the sets are read.
  worker.join();
  EXPECT_NE(test::ConsoleCapture::Text().find(
                "THREAD SAFETY ERROR, this code can only be executed on the main thread:\nYou are copying a "
                "struct/array to another struct/array or a data structure on a thread\n"),
            std::string::npos);
  // The report does not stop the barrier: the store is still recorded.
  EXPECT_TRUE(InSet(0, young));
}

// ---------------------------------------------------------------------------
// Marking

class MarkingTest : public ObjectLayerTest {
 protected:
  // The base set-up runs first, so the values assigned here are the ones the tests see. A limit of
  // 4 covers all the generations these tests use, until one of them lowers it.
  void SetUp() override {
    ObjectLayerTest::SetUp();
    g_GCEpoch = 4;
    g_GCState = GC_STATE_MARKING;
    g_GCCollectGeneration = g_GCBarrierLimit = 4;
  }
  static bool Queued(void* p) {
    for (int32_t i = 0; i < g_GCMarkList.count; ++i)
      if (g_GCMarkList.entries[i].ptr == p) return true;
    return false;
  }
  // Eight words of 32 bits make the 256 slots that the tests pass as the bitmap size. The two
  // numbers must change together.
  uint32_t bitmap_[8] = {};
};

TEST_F(MarkingTest, MarkStampsTheObjectAndQueuesWhatItRefersTo) {
  QVObjectBase* proto = QVObjectBase::Alloc(0, DEFAULT_KIND_UNSET, OBJECT_KIND_STRUCT);
  QVObjectBase* child = QVObjectBase::Alloc(0, DEFAULT_KIND_UNSET, OBJECT_KIND_STRUCT);
  ScriptArray* array = AllocScriptArray();
  QVObjectBase* obj = QVObjectBase::Alloc(0, DEFAULT_KIND_UNSET, OBJECT_KIND_STRUCT);
  SetPrototype(obj, proto);
  // Set beforehand so that the check below can show that marking clears it.
  obj->m_flags |= OBJFLAG_DISPOSED;
  *obj->FindOrAllocSlot(100001) = objtest::Struct(child);
  RValue* arr = obj->FindOrAllocSlot(100002);
  arr->pArray = array;
  arr->flags = 0;
  arr->kind = VALUE_ARRAY;
  *obj->FindOrAllocSlot(100003) = objtest::Number(9);

  EXPECT_TRUE(obj->Mark(bitmap_, 256));
  EXPECT_EQ(obj->m_markEpoch, 4u);
  EXPECT_EQ(obj->m_flags & OBJFLAG_DISPOSED, 0u);
  EXPECT_EQ(g_GCMarkedCount, 1);
  // Each slot has one bit: the upper part of the slot number picks the word and the low five bits
  // pick the bit. Slot 70 would be bit 6 of word 2.
  EXPECT_NE(bitmap_[obj->m_slot >> 5] & (1u << (obj->m_slot & 31)), 0u);
  // The prototype, the child struct and the array make three entries. The number in the last slot
  // refers to no object and adds none, and the array is queued through its holder object.
  EXPECT_EQ(g_GCMarkList.count, 3);
  EXPECT_TRUE(Queued(proto));
  EXPECT_TRUE(Queued(child));
  EXPECT_TRUE(Queued(array->holder));

  // A second mark in the same epoch does nothing.
  EXPECT_FALSE(obj->Mark(bitmap_, 256));
  EXPECT_EQ(g_GCMarkedCount, 1);
  EXPECT_EQ(g_GCMarkList.count, 3);
}

TEST_F(MarkingTest, ObjectsAboveTheLimitAreMarkedOnlyWithTheOneShotFlag) {
  // With the limit at 0, an object of generation 2 is out of reach. Mark then returns false and
  // leaves the epoch stamp as it was.
  g_GCCollectGeneration = g_GCBarrierLimit = 0;
  QVObjectBase* old = StructOfGeneration(2);
  EXPECT_FALSE(old->Mark(bitmap_, 256));
  EXPECT_EQ(old->m_markEpoch, 0u);
  g_GCMarkIgnoreLimitOnce = 1;
  EXPECT_TRUE(old->Mark(bitmap_, 256));
  // The successful mark uses up the flag, so the next object above the limit is refused again.
  EXPECT_EQ(g_GCMarkIgnoreLimitOnce, 0);
  QVObjectBase* other = StructOfGeneration(2);
  EXPECT_FALSE(other->Mark(bitmap_, 256));
}

TEST_F(MarkingTest, ArrayAddsItsElementsOnlyWhenTheBaseMarkedIt) {
  ScriptArray* outer = AllocScriptArray();
  QVObjectBase* element = QVObjectBase::Alloc(0, DEFAULT_KIND_UNSET, OBJECT_KIND_STRUCT);
  ScriptArray* inner = AllocScriptArray();
  RValue e0 = objtest::Struct(element);
  RValue e1;
  e1.pArray = inner;
  e1.flags = 0;
  e1.kind = VALUE_ARRAY;
  RValue variable;
  variable.pArray = outer;
  variable.flags = 0;
  variable.kind = VALUE_ARRAY;
  SetArrayElement(&variable, &e0, nullptr, 0);
  SetArrayElement(&variable, &e1, nullptr, 1);
  // The stores above go through code that may queue objects while marking is on. Emptying the list
  // leaves only the entries that Mark itself adds.
  g_GCMarkList.count = 0;

  outer->holder->m_markEpoch = 4;  // already marked in this epoch
  // The current epoch stamp makes the base mark return false, and the elements must then be
  // skipped too. Otherwise an array reached twice would add its elements twice.
  EXPECT_FALSE(outer->holder->Mark(bitmap_, 256));
  EXPECT_EQ(g_GCMarkList.count, 0);

  // Clearing the stamp makes the holder unvisited again, so the same call now queues both
  // elements, the inner array through its own holder.
  outer->holder->m_markEpoch = 0;
  EXPECT_TRUE(outer->holder->Mark(bitmap_, 256));
  EXPECT_EQ(g_GCMarkList.count, 2);
  EXPECT_TRUE(Queued(element));
  EXPECT_TRUE(Queued(inner->holder));
}

TEST_F(MarkingTest, SimpleMarkingFollowsStructsButNotArrays) {
  QVObjectBase* proto = QVObjectBase::Alloc(0, DEFAULT_KIND_UNSET, OBJECT_KIND_STRUCT);
  QVObjectBase* child = QVObjectBase::Alloc(0, DEFAULT_KIND_UNSET, OBJECT_KIND_STRUCT);
  ScriptArray* array = AllocScriptArray();
  QVObjectBase* obj = QVObjectBase::Alloc(0, DEFAULT_KIND_UNSET, OBJECT_KIND_STRUCT);
  SetPrototype(obj, proto);
  *obj->FindOrAllocSlot(100001) = objtest::Struct(child);
  RValue* arr = obj->FindOrAllocSlot(100002);
  arr->pArray = array;
  arr->flags = 0;
  arr->kind = VALUE_ARRAY;

  EXPECT_TRUE(obj->MarkSimple(bitmap_, 256));
  EXPECT_FALSE(obj->MarkSimple(bitmap_, 256));
  // Stamps the prototype and the child directly and does not put them on the mark list, which
  // stays empty. The array's holder keeps its old stamp, so arrays need to be handled elsewhere.
  obj->MarkChildrenSimple(bitmap_, 256);
  EXPECT_EQ(proto->m_markEpoch, 4u);
  EXPECT_EQ(child->m_markEpoch, 4u);
  EXPECT_EQ(array->holder->m_markEpoch, 0u);
  EXPECT_EQ(g_GCMarkList.count, 0);
  // Slots beyond the bitmap are not written.
  QVObjectBase* far = QVObjectBase::Alloc(0, DEFAULT_KIND_UNSET, OBJECT_KIND_STRUCT);
  // A bitmap size of 0 puts any slot out of range. The object is still marked and true is
  // returned; only the write to the bitmap is left out.
  EXPECT_TRUE(far->MarkSimple(bitmap_, 0));
}

TEST_F(MarkingTest, MarkValueQueuesStructsOnceAndArraysThroughTheirHolder) {
  QVObjectBase* obj = QVObjectBase::Alloc(0, DEFAULT_KIND_UNSET, OBJECT_KIND_STRUCT);
  RValue value = objtest::Struct(obj);
  GC_MarkValue(&value);
  GC_MarkValue(&value);
  EXPECT_EQ(g_GCMarkList.count, 1);
  EXPECT_NE(obj->m_flags & OBJFLAG_QUEUED, 0u);

  ScriptArray* array = AllocScriptArray();
  RValue arr;
  arr.pArray = array;
  arr.flags = 0;
  arr.kind = VALUE_ARRAY;
  GC_MarkValue(&arr);
  EXPECT_TRUE(Queued(array->holder));
  RValue number = objtest::Number(1);
  GC_MarkValue(&number);
  // One entry for the struct, despite two calls, and one for the array's holder. A plain number
  // has nothing to mark.
  EXPECT_EQ(g_GCMarkList.count, 2);

  PtrVector collected;
  GC_CollectValueObject(&value, &collected);
  GC_CollectValueObject(&arr, &collected);
  // Collecting takes the object of a struct value but ignores the array, unlike marking, which
  // queues the array's holder.
  ASSERT_EQ(collected.count, 1);
  EXPECT_EQ(collected.items[0], obj);
  PtrVector_Free(&collected);
}

// ---------------------------------------------------------------------------
// Small records

TEST_F(ObjectLayerTest, ContextStackTopIsTheLastPushAndPopStopsAtEmpty) {
  EXPECT_EQ(GetContextStackTop(), nullptr);
  QVObjectBase* a = StructOfGeneration(0);
  QVObjectBase* b = StructOfGeneration(0);
  PushContextStack(a);
  PushContextStack(b);
  EXPECT_EQ(GetContextStackTop(), b);
  PopContextStack();
  EXPECT_EQ(GetContextStackTop(), a);
  PopContextStack();
  // One pop more than there were pushes. The count must stay at 0, since a negative one would make
  // the next push land outside the stack.
  PopContextStack();
  EXPECT_EQ(g_ContextStack.count, 0);
  EXPECT_EQ(GetContextStackTop(), nullptr);
  PushContextStack(b);
  EXPECT_EQ(GetContextStackTop(), b);
  PopContextStack();
}

TEST_F(ObjectLayerTest, AddToMarkListSkipsQueuedMarkedAndTooOldObjects) {
  g_GCEpoch = 6;
  g_GCCollectGeneration = 1;
  QVObjectBase* fresh = StructOfGeneration(1);
  QVObjectBase* marked = StructOfGeneration(0);
  // Equal to the current epoch, which is what makes an object count as already marked.
  marked->m_markEpoch = 6;
  QVObjectBase* old = StructOfGeneration(2);
  GC_AddToMarkList(fresh, false);
  GC_AddToMarkList(fresh, false);
  GC_AddToMarkList(marked, false);
  GC_AddToMarkList(old, false);
  // Only the first call added an entry. The object's generation 1 equals the limit, so the limit
  // is inclusive; the repeat, the marked object and the one of generation 2 were all turned away.
  EXPECT_EQ(g_GCMarkList.count, 1);
  GC_AddToMarkList(old, true);  // roots are queued whatever their generation
  ASSERT_EQ(g_GCMarkList.count, 2);
  EXPECT_EQ(g_GCMarkList.entries[1].isRoot, 1);
}

TEST(GenerationRecordTest, ClassCountsMatchByTextAndNull) {
  GenerationRecord record;
  GenerationRecord_Init(&record);
  // A local array has a different address from the literal used next, so the two calls can share a
  // count only if names are compared by their text.
  char name[] = "Object";
  GenerationRecord_CountClass(&record, name);
  GenerationRecord_CountClass(&record, "Object");
  GenerationRecord_CountClass(&record, nullptr);
  GenerationRecord_CountClass(&record, "Function");
  GenerationRecord_CountClass(&record, nullptr);
  ASSERT_EQ(record.classCountCount, 3);
  EXPECT_STREQ(record.classCounts[0].name, "Object");
  EXPECT_NE(record.classCounts[0].name, name);  // a copy
  EXPECT_EQ(record.classCounts[0].count, 2u);
  // A null name is counted as a class of its own, and both null calls land in the same entry.
  // Entries stay in the order in which the names were first seen.
  EXPECT_EQ(record.classCounts[1].name, nullptr);
  EXPECT_EQ(record.classCounts[1].count, 2u);
  EXPECT_EQ(record.classCounts[2].count, 1u);
  EXPECT_EQ(record.classCountCapacity, 4);
  GenerationRecord_ClearClassCounts(&record);
  EXPECT_EQ(record.classCountCount, 0);
  // Clearing resets the count but does not release the array, so the test has to free it.
  MemoryManager::Free(record.classCounts);
}

TEST(FreeBatchTest, ListsGrowByDoublingFromOne) {
  GCFreeBatch batch;
  RValue values[5];
  uint32_t capacities[5];
  for (int i = 0; i < 5; ++i) {
    // The flag alternates between 0 and 1, so the loop below would notice if the value and flag
    // lists got out of step while growing.
    GCFreeBatch_AddValue(&batch, &values[i], uint8_t(i & 1));
    capacities[i] = batch.valueCapacity.load();
  }
  EXPECT_EQ(capacities[0], 1u);
  EXPECT_EQ(capacities[1], 2u);
  EXPECT_EQ(capacities[2], 4u);
  // The capacities run 1, 2, 4, 4, 8: the fourth value still fits, and the fifth finds the list
  // full and doubles it.
  EXPECT_EQ(capacities[4], 8u);
  ASSERT_EQ(batch.valueCount.load(), 5u);
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(batch.values[i], &values[i]);
    EXPECT_EQ(batch.valueFlags[i], i & 1);
  }
  // A null pointer is stored and counted like any other entry.
  GCFreeBatch_AddObject(&batch, nullptr);
  GCFreeBatch_AddObject(&batch, nullptr);
  EXPECT_EQ(batch.objectCount.load(), 2u);
  EXPECT_EQ(batch.objectCapacity.load(), 2u);
  // The values, their flags and the objects are three separate allocations, each freed by the
  // test.
  MemoryManager::Free(batch.values);
  MemoryManager::Free(batch.valueFlags);
  MemoryManager::Free(batch.objects);
}

}  // namespace
