// The instances of a room: creation into the current room, the room's
// placed instances, the pending creation ids, removal and activation moves.
#include "Files/Room/Room_Instances.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Files/Game/Game_Load.h"
#include "Files/Object/Object_Lists.h"
#include "Files/Room/Room_LayerList.h"
#include "Files/Room/Room_Layers.h"
#include "support/LayerTestSupport.h"
#include "support/RoomWorld.h"

namespace {

using test::RoomDef;
using test::RoomInstanceDef;

// Tests load a small package, enter a room and compare what creation, removal and activation leave
// in the room's active and inactive lists, the id map, the object's count and the layer elements.
// The package must be loaded before Enter, and ids are checked relative to
// GeneralInfo.lastInstanceId as read just before the step under test. Instances that a step only
// unlinks stay readable afterwards, so several tests look at them once more and then free them by
// hand.
class RoomInstances : public test::RoomWorld {
 protected:
  // Object index 0 is obj_a with depth 5. The tests meet that number again as the depth of the
  // layer created instances land on and as the 5.000000 in the list dump.
  bool LoadPlain(std::vector<RoomDef> rooms = {RoomDef{}}) {
    test::ObjectDef a;
    a.name = "obj_a";
    a.depth = 5;
    return LoadWorld({a}, rooms);
  }
  static RoomInstanceDef At(int32_t id, int32_t object = 0) {
    RoomInstanceDef d;
    d.id = id;
    d.object = object;
    return d;
  }
};

TEST_F(RoomInstances, CreatedInstancesAreAppendedLinkedMappedAndPlacedOnTheLayerOfTheirDepth) {
  ASSERT_TRUE(LoadPlain());
  CRoom* room = Enter(0);
  // Read before the three creations, because they must take exactly the next three ids in order:
  // last + 1, last + 2 and last + 3.
  const uint32_t last = GeneralInfo.lastInstanceId;
  CInstance* a = Room_CreateInstance(0, 1, 2);
  CInstance* b = Room_CreateInstance(0, 3, 4);
  CInstance* c = Room_CreateInstance(0, 5, 6);
  EXPECT_EQ(Active(room), (std::vector<CInstance*>{a, b, c}));
  EXPECT_EQ(room->activeLast, c);
  EXPECT_EQ(room->activeCount, 3);
  EXPECT_EQ(a->i_prevInRoom, nullptr);
  EXPECT_EQ(c->i_nextInRoom, nullptr);
  EXPECT_EQ(c->i_prevInRoom, b);
  EXPECT_EQ(Ids({a, b, c}), (std::vector<int32_t>{static_cast<int32_t>(last) + 1, static_cast<int32_t>(last) + 2,
                                                  static_cast<int32_t>(last) + 3}));
  EXPECT_EQ(Instance_FindById(b->i_id), b);
  ASSERT_NE((a->i_flags & INSTANCE_ON_LAYER), 0u);
  const CLayer* layer = Layer_FindById(room, a->i_layer);
  ASSERT_NE(layer, nullptr);
  EXPECT_EQ(layer->m_depth, 5.0f);
  EXPECT_EQ(test::InstancesOn(layer), 3);
  EXPECT_EQ(Object_FindByIndex(0)->m_instanceCount, 3);
}

TEST_F(RoomInstances, CreatingOnNoLayerGivesNullAndTakesNoId) {
  ASSERT_TRUE(LoadPlain());
  Enter(0);
  const uint32_t last = GeneralInfo.lastInstanceId;
  EXPECT_EQ(Room_CreateInstanceOnLayer(nullptr, 0, 0, 0), nullptr);
  // The refused creation must not use up an id, so the counter still has its old value.
  EXPECT_EQ(GeneralInfo.lastInstanceId, last);
  CLayer* layer = test::LayerWithId(Room_GetCurrent(), 7, LAYER_TYPE_ROOM);
  // The object's own depth is 5, so the -30 found on the instance below can only have come from
  // the layer.
  layer->m_depth = -30;
  CInstance* on = Room_CreateInstanceOnLayer(layer, 0, 0, 0);
  ASSERT_NE(on, nullptr);
  EXPECT_EQ(on->i_layer, 7);
  EXPECT_EQ(on->i_depth, -30.0f);
}

TEST_F(RoomInstances, PlacedInstancesSkipInertAndCarriedRecordsAndTakeTheirImageState) {
  RoomDef r;
  RoomInstanceDef tinted = At(100010);
  // The top byte is the alpha and the low 24 bits are the blend: 0x80 is 128, giving 128 / 255 or
  // about 0.502, and 0xFF0000 remains as the colour.
  tinted.colour = 0x80FF0000u;
  tinted.scaleX = 2.0f;
  tinted.angle = 90.0f;
  tinted.imageIndex = 3;
  // Of the three records only the last becomes an instance: 100011 has object -1, and 100012 is
  // the id of the carried instance registered below.
  r.instances = {At(100011, -1), At(100012), tinted};
  ASSERT_TRUE(LoadPlain({r}));
  // A persistent instance of that id came along from the last room.
  CInstance* carried = CInstance::Create(100012, 0, false, 0, 0);
  CarriedInstances_Add(carried, nullptr);
  const uint32_t last = GeneralInfo.lastInstanceId;
  CRoom* room = Enter(0);
  CarriedInstances_Clear();
  // Placed instances bring their ids from the room data, so entering the room leaves the run-time
  // id counter where it was.
  EXPECT_EQ(GeneralInfo.lastInstanceId, last);
  ASSERT_EQ(Ids(Active(room)), (std::vector<int32_t>{100010}));
  const CInstance* i = room->activeInstances;
  EXPECT_EQ(i->i_imageblend, 0xFF0000u);
  EXPECT_FLOAT_EQ(i->i_imagealpha, 128.0f / 255.0f);
  EXPECT_EQ(i->i_imagescalex, 2.0f);
  EXPECT_EQ(i->i_imageangle, 90.0f);
  EXPECT_EQ(i->i_imageindex, 3.0f);
  // The scale of 2 and the angle of 90 are not defaults, so the instance may not take the plain
  // drawing path.
  EXPECT_EQ(i->i_flags & INSTANCE_PLAIN_DRAW, 0u);
  GC_FreeObjectSlot(carried, false);
}

TEST_F(RoomInstances, TheFirstEntryIntoTheFirstRoomTakesThePackagesCreationOrderOnce) {
  struct Case {
    int16_t version;
    std::vector<int32_t> first;
  } cases[] = {{4, {100003, 100001, 100002}}, {3, {}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    // The writer and the code count start afresh for the second case, so that its package holds
    // nothing of the first.
    writer_ = test::PackageWriter();
    codeCount_ = 0;
    RoomDef r;
    r.dataVersion = c.version;
    r.instances = {At(100001), At(100002), At(100003)};
    r.creationOrder = {100003, 100001, 100002};
    ASSERT_TRUE(LoadPlain({r}));
    // The package's order is used only while this flag is false. The entry sets it, which is why
    // the second entry below falls back to the list order. With data version 3 the first entry
    // leaves the pending list empty.
    FirstRoomFlag = false;
    EXPECT_EQ(Pending(Enter(0)), c.first);
    EXPECT_TRUE(FirstRoomFlag);
    RoomList_Clear(&RunningRooms);
    g_CurrentRoom = nullptr;
    // A later entry lists the placed instances in their list order.
    EXPECT_EQ(Pending(Enter(0)), (std::vector<int32_t>{100001, 100002, 100003}));
    Room_FreeAll();
  }
}

TEST_F(RoomInstances, PendingIdsTakeTheirHintOr256AndGrowBy256) {
  CRoom room;
  room.AddPendingCreateId(1, -1);
  EXPECT_EQ(room.pendingCreateIds.capacity, 256);
  // Fills the array to exactly 256 entries without growing it. Entry 257 then no longer fits and
  // takes the capacity to 256 + 256 = 512, landing at index 256.
  for (int32_t k = 2; k <= 256; ++k) room.AddPendingCreateId(k, -1);
  EXPECT_EQ(room.pendingCreateIds.capacity, 256);
  room.AddPendingCreateId(257, -1);
  EXPECT_EQ(room.pendingCreateIds.capacity, 512);
  EXPECT_EQ(room.pendingCreateIds.items[256], 257);
  MemoryManager::Free(room.pendingCreateIds.items);
  CRoom hinted;
  hinted.AddPendingCreateId(9, 3);
  EXPECT_EQ(hinted.pendingCreateIds.capacity, 3);
  MemoryManager::Free(hinted.pendingCreateIds.items);
}

TEST_F(RoomInstances, AddedRecordsCopyTheListAndTakeTheNextId) {
  RoomDef r;
  r.instances = {At(100001)};
  ASSERT_TRUE(LoadPlain({r}));
  CRoom* source = Room_Get(0);
  const uint32_t last = GeneralInfo.lastInstanceId;
  // The position is stored as whole numbers, cut and not rounded: 10.7 becomes 10, where rounding
  // would give 11.
  const int32_t id = Room_AddInstanceRecord(source, 0, 10.7f, 20.2f);
  EXPECT_EQ(id, static_cast<int32_t>(last) + 1);
  ASSERT_EQ(source->creationList->count, 2);
  InstanceCreationRecord* added = source->creationList->Records()[1];
  EXPECT_EQ(added->x, 10);
  EXPECT_EQ(added->y, 20);
  EXPECT_EQ(added->colour, 0xFFFFFFFFu);
  EXPECT_EQ(added->scaleX, 1.0f);
  // The package's record was copied, not moved.
  EXPECT_EQ(source->creationList->Records()[0]->id, 100001);
  EXPECT_FALSE(PackageReader.image.Contains(source->creationList->Records()[0]));
}

TEST_F(RoomInstances, MarkedInstancesLeaveEveryListAtTheNextRemoval) {
  ASSERT_TRUE(LoadPlain());
  CRoom* room = Enter(0);
  CInstance* a = Room_CreateInstance(0, 0, 0);
  CInstance* b = Room_CreateInstance(0, 0, 0);
  // Flag and counter are set by hand as a pair, and the removal is expected to bring the counter
  // back to 0. It unlinks b without freeing it, so b's id can still be read below and the test
  // frees it itself.
  b->i_flags |= INSTANCE_DESTROYED;
  g_DeletedInstanceCount = 1;
  RemoveDeletedInstances(false);
  EXPECT_EQ(Active(room), (std::vector<CInstance*>{a}));
  EXPECT_EQ(room->activeLast, a);
  EXPECT_EQ(Instance_FindById(b->i_id), nullptr);
  EXPECT_EQ(Object_FindByIndex(0)->m_instanceCount, 1);
  EXPECT_EQ(g_DeletedInstanceCount, 0);
  EXPECT_EQ(test::InstancesOn(Layer_FindById(room, a->i_layer)), 1);
  GC_FreeObjectSlot(b, false);
}

TEST_F(RoomInstances, ActivationMovesBetweenTheListsAndABackAndForthLeavesTheInstanceActive) {
  ASSERT_TRUE(LoadPlain());
  CRoom* room = Enter(0);
  CInstance* a = Room_CreateInstance(0, 0, 0);
  CInstance* b = Room_CreateInstance(0, 0, 0);
  // Neither call moves anything between the lists yet; Room_UpdateActivation does that from the
  // final state. For a, the pair cancels out and it keeps its place.
  a->Deactivate();
  a->Activate();
  b->Deactivate();
  Room_UpdateActivation();
  EXPECT_EQ(Active(room), (std::vector<CInstance*>{a}));
  EXPECT_EQ(room->inactiveInstances, b);
  EXPECT_EQ(room->inactiveCount, 1);
  EXPECT_NE(b->i_flags & INSTANCE_IN_INACTIVE_LIST, 0u);
  EXPECT_EQ(a->i_flags & INSTANCE_IN_INACTIVE_LIST, 0u);
  EXPECT_EQ(ActivationSet.count, 0);
  b->Activate();
  Room_UpdateActivation();
  // A reactivated instance is appended at the tail, so b comes after a. The object's count of 2
  // includes both.
  EXPECT_EQ(Active(room), (std::vector<CInstance*>{a, b}));
  EXPECT_EQ(room->inactiveCount, 0);
  EXPECT_EQ(Object_FindByIndex(0)->m_instanceCount, 2);
}

TEST_F(RoomInstances, ClearingManagedInstancesTakesOnlyThoseAndADetachedOneKeepsItsObject) {
  test::ObjectDef plain;
  plain.name = "obj_plain";
  test::ObjectDef managed;
  managed.name = "obj_managed";
  managed.managed = true;
  // Persistent as well, so that the test can see the clearing take this flag off the instance.
  managed.persistent = true;
  ASSERT_TRUE(LoadWorld({plain, managed}, {RoomDef{}}));
  CRoom* room = Enter(0);
  CInstance* a = Room_CreateInstance(0, 0, 0);
  CInstance* m = Room_CreateInstance(1, 0, 0);
  CInstance* b = Room_CreateInstance(0, 0, 0);
  ASSERT_NE(m->i_flags & INSTANCE_MANAGED, 0u);
  Room_ClearManagedInstances();
  EXPECT_EQ(Active(room), (std::vector<CInstance*>{a, b}));
  EXPECT_EQ(m->i_flags & INSTANCE_PERSISTENT, 0u);
  EXPECT_EQ(Instance_FindById(m->i_id), nullptr);
  EXPECT_EQ(Object_FindByIndex(1)->m_instanceCount, 0);
  // Detaching takes b out of the active list, the id map and the object's count (2 down to 1),
  // while b's own pointer to its object type stays set.
  Room_DetachInstance(b, true);
  EXPECT_EQ(Active(room), (std::vector<CInstance*>{a}));
  EXPECT_EQ(b->i_objectType, Object_FindByIndex(0));
  EXPECT_EQ(Object_FindByIndex(0)->m_instanceCount, 1);
  EXPECT_EQ(Instance_FindById(b->i_id), nullptr);
  GC_FreeObjectSlot(m, false);
}

TEST_F(RoomInstances, TheActiveListDumpStopsAtAThousandLines) {
  ASSERT_TRUE(LoadPlain());
  CRoom* room = Enter(0);
  for (int k = 0; k < 1500; ++k) Room_CreateInstance(0, 0, 0);
  console_.Clear();
  Room_DumpActiveList(room);
  const std::string dump = Console();
  EXPECT_EQ(dump.rfind("Dump active list\n", 0), 0u);
  size_t lines = 0;
  for (char ch : dump) lines += ch == '\n';
  // The heading and 1000 instance lines; the other 500 instances are left out.
  EXPECT_EQ(lines, 1001u);
  EXPECT_NE(dump.find("\t5.000000\tobj_a\n"), std::string::npos);
}

}  // namespace
