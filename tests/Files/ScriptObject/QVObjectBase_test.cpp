// Object records: allocation, recycling, member slots and their release.
#include "Files/Code/ScriptArray.h"
#include "Files/ScriptObject/PropertyAccessor.h"
#include "Files/ScriptObject/SlotPool.h"
#include "support/ObjectTestSupport.h"

namespace {

using objtest::ObjectLayerTest;

TEST_F(ObjectLayerTest, NewObjectIsExtensibleAndStampedForTheCollector) {
  // Values other than zero, so a stamped field can be told from one that was merely cleared. The
  // mark epoch is expected to stay 0 even though the current epoch is 7.
  g_GCEpoch = 7;
  g_GCAllocGeneration = 1;
  QVObjectBase* obj = QVObjectBase::Alloc(5, VALUE_UNDEFINED, OBJECT_KIND_ACCESSOR_PAIR);
  EXPECT_EQ(obj->m_flags, OBJFLAG_EXTENSIBLE);
  EXPECT_EQ(obj->m_generation, 1);
  EXPECT_EQ(obj->m_birthEpoch, 7u);
  EXPECT_EQ(obj->m_markEpoch, 0u);
  // The requested capacity is only noted down. No member map exists until the first member is
  // made, which is why m_members is still null below.
  EXPECT_EQ(obj->m_slotCapacity, 5u);
  EXPECT_EQ(obj->m_largestCapacity, 5u);
  EXPECT_EQ(obj->m_kind, uint32_t(OBJECT_KIND_ACCESSOR_PAIR));
  EXPECT_EQ(obj->m_defaultKind, uint32_t(VALUE_UNDEFINED));
  EXPECT_EQ(obj->m_members, nullptr);
  EXPECT_EQ(obj->m_prototype, nullptr);
  EXPECT_EQ(g_GCObjectTable.objects[obj->m_slot], obj);
  // With a single object in the generation, its slot is both the lowest and the highest one of the
  // range.
  EXPECT_EQ(g_GCGenerations[1].lowestSlot, obj->m_slot);
  EXPECT_EQ(g_GCGenerations[1].highestSlot, obj->m_slot);
}

// One way of freeing and its result: pooled is passed to GC_FreeObjectSlot, and mapKept tells
// whether the member map should still be attached when the record comes back.
struct RecycleCase {
  bool pooled;
  bool mapKept;
};

class RecycleTest : public ObjectLayerTest, public ::testing::WithParamInterface<RecycleCase> {};

// Fills in a prototype, a class, extra flags and a member holding a string, frees the object, then
// checks that the reused record shows none of it.
TEST_P(RecycleTest, FreedStructComesBackCleared) {
  const RecycleCase c = GetParam();
  QVObjectBase* proto = QVObjectBase::Alloc(0, DEFAULT_KIND_UNSET, OBJECT_KIND_STRUCT);
  QVObjectBase* obj = QVObjectBase::Alloc(2, DEFAULT_KIND_UNSET, OBJECT_KIND_STRUCT);
  SetPrototype(obj, proto);
  obj->m_class = "Object";
  obj->m_flags |= OBJFLAG_CONSTRUCTOR | OBJFLAG_DISPOSED;
  RValue* member = obj->FindOrAllocSlot(100001);
  RValue text = objtest::String("held");
  AssignRValue(member, &text);
  // Gives up the local reference, so the member holds the test's only remaining one when the
  // object is freed.
  FreeRValue(&text);
  VarSlotMap* map = obj->m_members;
  // Noted before the free, because the table entry to check afterwards is the one the object had
  // while it was alive.
  const int32_t oldSlot = obj->m_slot;

  GC_FreeObjectSlot(obj, c.pooled);
  // The record goes to the free list in both cases; pooled only decides what happens to its map.
  EXPECT_EQ(g_ObjectFreeList[OBJECT_KIND_STRUCT], obj);
  EXPECT_EQ(g_GCObjectTable.objects[oldSlot], nullptr);

  // Freed after obj, so it now heads the list. One allocation has to take it off before the next
  // can return obj.
  GC_FreeObjectSlot(proto, false);
  QVObjectBase* again = QVObjectBase::Alloc(9, DEFAULT_KIND_UNSET, OBJECT_KIND_STRUCT);
  ASSERT_EQ(again, proto);  // last freed first
  QVObjectBase* recycled = QVObjectBase::Alloc(3, DEFAULT_KIND_UNSET, OBJECT_KIND_STRUCT);
  ASSERT_EQ(recycled, obj);
  EXPECT_EQ(recycled->m_flags, OBJFLAG_EXTENSIBLE);
  EXPECT_EQ(recycled->m_prototype, nullptr);
  EXPECT_EQ(recycled->m_class, nullptr);
  // The capacities follow the new request for 3 and not the 2 of the record's first life.
  EXPECT_EQ(recycled->m_slotCapacity, 3u);
  EXPECT_EQ(recycled->m_largestCapacity, 3u);
  EXPECT_GE(recycled->m_slot, 0);
  EXPECT_EQ(g_GCObjectTable.objects[recycled->m_slot], recycled);
  if (c.mapKept) {
    // The same map is reused, but emptied: a lookup of the old member id finds nothing.
    EXPECT_EQ(recycled->m_members, map);
    EXPECT_EQ(recycled->m_members->count, 0);
    EXPECT_EQ(recycled->m_members->Find(100001), nullptr);
  } else {
    EXPECT_EQ(recycled->m_members, nullptr);
  }
}

INSTANTIATE_TEST_SUITE_P(Pooling, RecycleTest, ::testing::Values(RecycleCase{true, true}, RecycleCase{false, false}));

// A new map has room for 8 entries, and 20 members make it grow past that. A map of this size is
// not kept with the record even when the free is pooled, unlike the small one in the recycling
// test.
TEST_F(ObjectLayerTest, PooledFreeOfALargeMapDropsIt) {
  QVObjectBase* obj = QVObjectBase::Alloc(0, DEFAULT_KIND_UNSET, OBJECT_KIND_STRUCT);
  for (int id = 0; id < 20; ++id) obj->FindOrAllocSlot(100000 + id);
  ASSERT_GT(obj->m_members->capacity, 8);
  GC_FreeObjectSlot(obj, true);
  EXPECT_EQ(obj->m_members, nullptr);
}

TEST_F(ObjectLayerTest, NewMemberReadsAsTheObjectsDefaultKind) {
  const uint32_t kinds[] = {VALUE_UNDEFINED, VALUE_UNSET};
  for (uint32_t kind : kinds) {
    QVObjectBase* obj = QVObjectBase::Alloc(0, kind, OBJECT_KIND_STRUCT);
    RValue* slot = obj->FindOrAllocSlot(100007);
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(slot->kind, kind);
    EXPECT_EQ(slot->flags, 0u);
    EXPECT_EQ(slot->v64, 0);
    // A second request for the same id returns the existing slot, so a member can't be doubled.
    EXPECT_EQ(obj->FindOrAllocSlot(100007), slot);
    // One member is enough to create a map of 8 entries, although the object was allocated with
    // capacity 0.
    EXPECT_EQ(obj->m_members->capacity, 8);
  }
}

// The chain is obj, proto, grand. The middle object has no map at all, so the search has to step
// over it to reach the member two levels up.
TEST_F(ObjectLayerTest, ReadFindsInheritedMembersWithoutMakingOwnOnes) {
  QVObjectBase* grand = QVObjectBase::Alloc(0, DEFAULT_KIND_UNSET, OBJECT_KIND_STRUCT);
  QVObjectBase* proto = QVObjectBase::Alloc(0, DEFAULT_KIND_UNSET, OBJECT_KIND_STRUCT);
  QVObjectBase* obj = QVObjectBase::Alloc(0, DEFAULT_KIND_UNSET, OBJECT_KIND_STRUCT);
  SetPrototype(obj, proto);
  SetPrototype(proto, grand);
  RValue* inherited = grand->FindOrAllocSlot(100003);
  *inherited = objtest::Number(4);
  RValue* own = obj->FindOrAllocSlot(100004);

  // The result is the slot inside grand itself and not a copy, so writing through it would change
  // the prototype's member.
  EXPECT_EQ(obj->GetMemberForRead(100003), inherited);
  EXPECT_EQ(obj->GetMemberForRead(100004), own);
  EXPECT_EQ(obj->m_members->count, 1);
  EXPECT_EQ(proto->m_members, nullptr);

  // An id that is nowhere on the chain does create a member on the object that was asked, with the
  // object's default kind.
  RValue* fresh = obj->GetMemberForRead(100005);
  EXPECT_EQ(obj->m_members->Find(100005), fresh);
  EXPECT_EQ(fresh->kind, uint32_t(VALUE_UNSET));
}

// Gives 7 only when it is called with the no-index marker and with the struct as self, and -1
// otherwise. Checking for 7 therefore covers both; a self that is the accessor would fail because
// its kind differs.
RValue* ReadSeven(QVObjectBase* self, QVObjectBase*, RValue* result, int32_t argc, RValue** args) {
  // The accessor is read as a whole: the index argument is the no-index marker.
  const bool wholeRead = argc == 1 && args[0]->kind == VALUE_INT64 && args[0]->v64 == INT32_MIN;
  result->val = wholeRead && self->m_kind == OBJECT_KIND_STRUCT ? 7.0 : -1.0;
  result->flags = 0;
  result->kind = VALUE_REAL;
  return result;
}

TEST_F(ObjectLayerTest, ReadOfAnAccessorMemberGivesItsCurrentValue) {
  QVObjectBase* accessor = QVObjectBase::Alloc(3, DEFAULT_KIND_UNSET, OBJECT_KIND_PROPERTY);
  RValue* getter = accessor->FindOrAllocSlot(PROPERTY_MEMBER_GETTER);
  getter->ptr = reinterpret_cast<void*>(&ReadSeven);
  getter->flags = 0;
  getter->kind = VALUE_PTR;
  QVObjectBase* obj = QVObjectBase::Alloc(0, DEFAULT_KIND_UNSET, OBJECT_KIND_STRUCT);
  RValue* member = obj->FindOrAllocSlot(100010);
  *member = objtest::Struct(accessor);

  RValue* read = obj->GetMemberForRead(100010);
  ASSERT_NE(read, nullptr);
  // The getter's result lives in storage apart from the member, which goes on holding the
  // accessor. That storage must still be aligned for an RValue.
  EXPECT_NE(read, member);
  EXPECT_EQ(read->kind, uint32_t(VALUE_REAL));
  EXPECT_EQ(read->val, 7.0);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(read) % alignof(RValue), 0u);
}

// The object holds a string, a number and an object reference. Only the string's slot is handed
// over with its value; the other two are released at once and chained as bare slots.
TEST_F(ObjectLayerTest, FreeIntoABatchHandsOverStringsAndArraysAndReleasesTheRest) {
  QVObjectBase* obj = QVObjectBase::Alloc(0, DEFAULT_KIND_UNSET, OBJECT_KIND_STRUCT);
  RValue text = objtest::String("kept for the main thread");
  AssignRValue(obj->FindOrAllocSlot(100001), &text);
  RValue* number = obj->FindOrAllocSlot(100002);
  *number = objtest::Number(1);
  QVObjectBase* other = QVObjectBase::Alloc(0, DEFAULT_KIND_UNSET, OBJECT_KIND_STRUCT);
  RValue ref = objtest::Struct(other);
  AssignRValue(obj->FindOrAllocSlot(100003), &ref);
  RValue* textSlot = obj->m_members->Find(100001);

  GCFreeBatch batch;
  obj->FreeDeferred(true, &batch);
  ASSERT_EQ(batch.valueCount.load(), 1u);
  EXPECT_EQ(batch.values[0], textSlot);
  EXPECT_EQ(batch.valueFlags[0], 1);
  EXPECT_EQ(textSlot->pRefString, text.pRefString);  // still holding its reference
  // One reference belongs to the local text and one to the member, whose release is still to come.
  EXPECT_EQ(text.pRefString->refCount.load(), 2);
  int chained = 0;
  // The chain runs through the ptr field of each slot. The kind is already undefined, so the link
  // is not taken for a value.
  for (RValue* s = batch.slotFirst; s != nullptr; s = static_cast<RValue*>(s->ptr)) {
    EXPECT_EQ(s->kind, uint32_t(VALUE_UNDEFINED));
    ++chained;
  }
  EXPECT_EQ(chained, 2);
  EXPECT_EQ(obj->m_members->count, 0);

  // What the main thread does with the batch later.
  ReleaseValueSlot(textSlot);
  EXPECT_EQ(text.pRefString->refCount.load(), 1);
  FreeRValue(&text);
  for (RValue* s = batch.slotFirst; s != nullptr;) {
    // Read before the slot is given to the cache, which may use the ptr field for its own
    // purposes.
    RValue* next = static_cast<RValue*>(s->ptr);
    CacheValueSlot(s);
    s = next;
  }
  // The arrays in the batch were allocated by FreeDeferred and are not freed along with the slots,
  // so the test frees them itself.
  MemoryManager::Free(batch.values);
  MemoryManager::Free(batch.valueFlags);
}

TEST_F(ObjectLayerTest, KindsThatAreNotRecycledAreDestroyed) {
  ScriptArray* array = AllocScriptArray();
  ArrayObject* holder = array->holder;
  QVObjectBase* proto = QVObjectBase::Alloc(0, DEFAULT_KIND_UNSET, OBJECT_KIND_STRUCT);
  // Allocated as a struct and changed afterwards: the free goes by the kind the object has at that
  // moment, so it lands on no list.
  proto->m_kind = OBJECT_KIND_NATIVE_PROTOTYPE;
  GC_FreeObjectSlot(holder, false);
  GC_FreeObjectSlot(proto, false);
  for (int kind = 0; kind < OBJECT_KIND_COUNT; ++kind) EXPECT_EQ(g_ObjectFreeList[kind], nullptr);
  EXPECT_EQ(g_GCObjectTable.used, 0);
}

TEST_F(ObjectLayerTest, DeferredFreeOfAStructQueuesItOnThePendingList) {
  QVObjectBase* a = QVObjectBase::Alloc(0, DEFAULT_KIND_UNSET, OBJECT_KIND_STRUCT);
  QVObjectBase* b = QVObjectBase::Alloc(0, DEFAULT_KIND_UNSET, OBJECT_KIND_STRUCT);
  // Takes the object out of the collector's table first; only then is the record itself queued.
  GC_ReleaseObjectSlot(a);
  GC_ReleaseObjectSlot(b);
  FreeObjectDeferred(a);
  FreeObjectDeferred(b);
  // New entries go in at the front, so the head is the last one queued and the tail the first,
  // linked from b to a.
  EXPECT_EQ(g_ObjectPendingHead[OBJECT_KIND_STRUCT], b);
  EXPECT_EQ(g_ObjectPendingTail[OBJECT_KIND_STRUCT], a);
  EXPECT_EQ(b->m_next, a);
  // The list must let go of both records before they are deleted, or its global ends would point
  // at freed memory.
  g_ObjectPendingHead[OBJECT_KIND_STRUCT] = g_ObjectPendingTail[OBJECT_KIND_STRUCT] = nullptr;
  DeleteObject(a);
  DeleteObject(b);
}

}  // namespace
