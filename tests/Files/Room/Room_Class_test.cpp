// Room copies, rooms made at run time, teardown, and the room tables.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "Files/Code/Code_VariableNames.h"
#include "Files/Code/RefString.h"
#include "Files/Graphics/Graphics_Camera.h"
#include "Files/Physics/PhysicsWorld_Class.h"
#include "Files/Room/Room_Main.h"
#include "support/RoomWorld.h"

namespace {

using test::RoomDef;
using test::RoomInstanceDef;

// Fixture for tests that copy, add or tear down rooms. It loads a small package through LoadWorld
// and leaves room changes to the tests. Only the first room gets placed instances and a view, so
// room 0 serves as the source wherever records, views or cameras are compared.
class RoomCopies : public test::RoomWorld {
 protected:
  // n must be at least 1, since rooms[0] is written without a check. Rooms are named rm_0, rm_1
  // and so on, and the object's one event runs a block that Ran() reports as "cleanup".
  bool LoadRooms(int32_t n, std::vector<RoomInstanceDef> placed = {}) {
    std::vector<RoomDef> rooms(static_cast<size_t>(n));
    for (int32_t k = 0; k < n; ++k) rooms[static_cast<size_t>(k)].name = "rm_" + std::to_string(k);
    rooms[0].instances = std::move(placed);
    rooms[0].views = {test::RoomViewDef{}};
    return LoadWorld({Object("obj_a", {{12, 0}}, {Code("cleanup")})}, rooms);
  }
  static RoomInstanceDef At(int32_t id) {
    RoomInstanceDef d;
    d.id = id;
    return d;
  }
};

// Five loaded rooms take indices 0 to 4, so the new one gets 5 and its name is built from that
// number. Its creation list exists but is empty, so callers can read count without a null check.
TEST_F(RoomCopies, AnAddedRoomIsNamedByItsIndexWithTheDefaults) {
  ASSERT_TRUE(LoadRooms(5));
  EXPECT_EQ(Room_Add(), 5);
  EXPECT_STREQ(Room_GetName(5), "__newroom5");
  const CRoom* room = Room_Get(5);
  ASSERT_NE(room, nullptr);
  EXPECT_EQ(room->speed, 30);
  EXPECT_EQ(room->width, 640);
  EXPECT_EQ(room->height, 480);
  ASSERT_NE(room->creationList, nullptr);
  EXPECT_EQ(room->creationList->count, 0);
  EXPECT_EQ(Room_Count(), 6);
  EXPECT_EQ(Room_Find("__newroom5"), 5);
}

TEST_F(RoomCopies, ADuplicateOwnsItsCreationList) {
  ASSERT_TRUE(LoadRooms(1, {At(100001), At(100002), At(100003)}));
  // With one room loaded only index 0 is valid. -1 and 1 lie just outside on either side, and both
  // give -1 instead of a room.
  EXPECT_EQ(Room_Duplicate(-1), -1);
  EXPECT_EQ(Room_Duplicate(1), -1);
  const int32_t copy = Room_Duplicate(0);
  ASSERT_EQ(copy, 1);
  EXPECT_STREQ(Room_GetName(1), "__newroom1");
  CRoom* source = Room_Get(0);
  CRoom* duplicate = Room_Get(1);
  ASSERT_NE(duplicate->creationList, nullptr);
  ASSERT_EQ(duplicate->creationList->count, 3);
  EXPECT_NE(duplicate->creationList, source->creationList);
  // Writing to a record, not just comparing list pointers, shows that the records themselves are
  // copied and not shared between the two lists.
  duplicate->creationList->Records()[0]->x = 999;
  EXPECT_NE(source->creationList->Records()[0]->x, 999);
  EXPECT_EQ(duplicate->speed, source->speed);
  // The copy made no instances.
  EXPECT_EQ(duplicate->activeCount, 0);
  // Made into the current room, the duplicate's own records make the instances.
  Room_Add();
  // Room_Add has just made room 2 as the destination. A source that does not exist (7) is refused,
  // and the three records from the first assignment stay in place.
  ASSERT_TRUE(Room_Assign(2, 1));
  EXPECT_FALSE(Room_Assign(2, 7));
  EXPECT_EQ(Room_Get(2)->creationList->count, 3);
}

TEST_F(RoomCopies, ACopyTakesTheViewsButTheSurfaceAndMakesItsOwnCameras) {
  ASSERT_TRUE(LoadRooms(1));
  CRoom* source = Room_Get(0);
  // Surface and angle are set to values other than the defaults, so the copy shows which is
  // carried over (30) and which is reset (17 becomes -1).
  source->views[0]->surfaceId = 17;
  source->views[0]->angle = 30.0f;
  CRoom copy;
  copy.Clear();
  copy.Assign(source, false);
  EXPECT_EQ(copy.views[0]->surfaceId, -1);
  EXPECT_EQ(copy.views[0]->angle, 30.0f);
  EXPECT_EQ(copy.views[0]->viewWidth, 320.0f);
  ASSERT_NE(copy.views[0]->cameraId, -1);
  EXPECT_NE(copy.views[0]->cameraId, source->views[0]->cameraId);
  const CCamera* made = Camera_Find(copy.views[0]->cameraId);
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->viewWidth, Camera_Find(source->views[0]->cameraId)->viewWidth);
  // LoadRooms defines one view, so the other views have no camera in the source and the copy must
  // not make any for them.
  for (int k = 1; k < kRoomViewCount; ++k) EXPECT_EQ(copy.views[k]->cameraId, -1);
  copy.FreeContents();
  EXPECT_EQ(copy.views[0], nullptr);
}

TEST_F(RoomCopies, ACopyGetsAWorldOfItsOwnWithTheSettingsAndTheFreeGoesWithIt) {
  ASSERT_TRUE(LoadRooms(1));
  CRoom* source = Room_Get(0);
  // The world is handed to the source room by raw pointer and the test never deletes it. The copy
  // must therefore build a second world: a shared pointer would be freed by both rooms.
  auto* world = new CPhysicsWorld(30, 0.05f);
  world->SetGravity(3, 4);
  source->physicsWorld = world;
  CRoom copy;
  copy.Clear();
  copy.Assign(source, false);
  const auto* made = static_cast<const CPhysicsWorld*>(copy.physicsWorld);
  ASSERT_NE(made, nullptr);
  EXPECT_NE(made, world);
  EXPECT_EQ(made->updateSpeed, 30);
  EXPECT_FLOAT_EQ(made->pixelToMetreScale, 0.05f);
  EXPECT_FLOAT_EQ(made->GravityY(), 4);
  copy.FreeContents();
  EXPECT_EQ(copy.physicsWorld, nullptr);  // freed: LSan sees no leak
}

TEST_F(RoomCopies, TeardownRunsCleanUpOnlyForInstancesThatLeaveWithTheRoom) {
  ASSERT_TRUE(LoadRooms(1, {At(100001), At(100002), At(100003)}));
  std::vector<CInstance*> placed = Active(Enter(0));
  // All three instances start alive, then the second is made persistent and the third destroyed.
  // That leaves only the first to run the event, hence a single "cleanup".
  for (CInstance* i : placed) i->i_flags |= INSTANCE_ALIVE;
  placed[1]->i_flags |= INSTANCE_PERSISTENT;
  placed[2]->i_flags |= INSTANCE_DESTROYED;
  // The current room is dropped before the list is cleared, so the global cannot be left pointing
  // at a freed room.
  g_CurrentRoom = nullptr;
  RoomList_Clear(&RunningRooms);
  EXPECT_EQ(Ran(), (std::vector<std::string>{"cleanup"}));
  EXPECT_EQ(g_CurrentRoom, nullptr);
  EXPECT_EQ(Instance_FindById(100001), nullptr);
}

TEST_F(RoomCopies, EffectLayersAreListedOnce) {
  CRoom room;
  std::vector<int32_t> capacities;
  // The repeated 4 adds nothing. Capacity doubles only when the list is full: 1 for id 4, 2 for id
  // 5, 4 for id 6, still 4 for id 7, then 8 for id 8, with five ids stored.
  for (int32_t id : {4, 4, 5, 6, 7, 8}) {
    room.AddEffectLayer(id);
    capacities.push_back(room.effectLayerIds.capacity);
  }
  EXPECT_EQ(room.effectLayerIds.count, 5);
  EXPECT_EQ(capacities, (std::vector<int32_t>{1, 1, 2, 4, 4, 8}));
  MemoryManager::Free(room.effectLayerIds.items);
}

TEST(RoomTables, ShrinkingTheRoomListFreesTheRoomsPastTheEnd) {
  RoomList list;
  RoomList_SetLength(&list, 5);
  for (uint64_t k = 0; k < 5; ++k) {
    auto* room = new CRoom();
    room->Clear();
    room->SetName(("rm" + std::to_string(k)).c_str());
    list.items[k] = room;
  }
  CRoom* kept = list.Room(2);
  RoomList_SetLength(&list, 3);
  EXPECT_EQ(list.count, 3u);
  EXPECT_EQ(list.Room(2), kept);
  // Slots gained by growing again must read null. Stale pointers to the freed rooms 3 and 4 would
  // be freed a second time with the list.
  RoomList_SetLength(&list, 5);
  EXPECT_EQ(list.Room(3), nullptr);
  EXPECT_EQ(list.Room(4), nullptr);
  // Inserting at the front moves each later entry up by one, so the kept room goes from index 2 to
  // 3. A null entry is allowed.
  RoomList_Insert(&list, 0, nullptr);
  EXPECT_EQ(list.count, 6u);
  EXPECT_EQ(list.Room(3), kept);
  // The list frees the rest when it goes; leak checking holds it to that.
}

// Every entry is the array's own copy: freeing an entry or the array frees
// it (leak checking holds it to that). Package names live in the timeline
// store, which knows which of its names are its own.
TEST(RoomTables, NamesAreTheArraysOwnCopies) {
  StringArray names;
  StringArray_Insert(&names, 0, DuplicateString("owned"));
  StringArray_Insert(&names, 1, DuplicateString("last"));
  StringArray_Insert(&names, 1, DuplicateString("middle"));
  ASSERT_EQ(names.count, 3);
  EXPECT_STREQ(names.items[1], "middle");
  EXPECT_STREQ(names.items[2], "last");
  // Freeing one entry sets its slot to null, so the StringArray_Free that follows meets a null
  // entry and does not free that string twice.
  StringArray_FreeItem(&names, 2);
  EXPECT_EQ(names.items[2], nullptr);
  StringArray_Free(&names);
  EXPECT_EQ(names.count, 0);
  EXPECT_EQ(names.items, nullptr);
}

// A full table grows to capacity + capacity / 2 + 1: 0 to 1, 1 to 2, 2 to 4, 4 to 7, 7 to 11. The
// fifth name causes the step to 7 and still gets index 4.
TEST(VariableNames, TheTableGrowsByHalfPlusOne) {
  // The tables are global, so they are emptied first. Names left by an earlier test would shift
  // both the capacities and the indices.
  Variable_FreeNameTables();
  std::vector<int32_t> capacities;
  int32_t fifth = -1;
  for (int k = 0; k < 8; ++k) {
    const int32_t index = Variable_AddName(("v" + std::to_string(k)).c_str());
    if (k == 4) fifth = index;
    capacities.push_back(g_InstanceVariableNames.capacity);
  }
  EXPECT_EQ(capacities, (std::vector<int32_t>{1, 2, 4, 4, 7, 7, 7, 11}));
  EXPECT_EQ(fifth, 4);
  Variable_FreeNameTables();
}

}  // namespace
