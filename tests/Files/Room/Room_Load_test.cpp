// The "ROOM" chunk and the room order of the general chunk.
#include "Files/Room/Room_Load.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "Files/Graphics/Graphics_Camera.h"
#include "Files/Physics/PhysicsWorld_Class.h"
#include "Files/Room/Room_Main.h"
#include "support/ObjectChunk.h"
#include "support/RoomChunk.h"

namespace {

using test::RoomDef;
using test::RoomInstanceDef;

// Builds on the object fixture, because rooms are loaded as part of a whole package and their
// views can name objects to follow.
class RoomLoad : public test::ObjectPackageFixture {
 protected:
  // Writes the room chunk first, since LoadObjects completes the package and loads it. The single
  // object gets index 0, which a view can follow. The version is that of the general chunk, not of
  // a room record.
  bool LoadRooms(const std::vector<RoomDef>& rooms, int version = 17) {
    test::WriteRoomChunk(writer_, rooms);
    test::ObjectDef a;
    a.name = "obj_a";
    return LoadObjects({a}, version);
  }
  // Follows the result of Room_Get without a check, so it is meant for rooms that are present.
  const CRoom& Room(int32_t i) { return *Room_Get(i); }
};

TEST_F(RoomLoad, ARecordFillsItsRoomAndAnEmptyViewListKeepsTheDefaultViews) {
  RoomDef r;
  r.name = "rm_title";
  r.caption = "Title";
  r.width = 800;
  r.height = 600;
  r.speed = 45;
  r.persistent = 1;
  r.flags = 1 | 2;  // views on, clear the view backgrounds, clear the display
  RoomDef gap;
  // An absent record keeps its index: the count below is 2, yet room 1 does not exist and its name
  // reads as "<undefined>".
  gap.present = false;
  ASSERT_TRUE(LoadRooms({r, gap}));
  ASSERT_EQ(Room_Count(), 2);
  const CRoom& room = Room(0);
  EXPECT_STREQ(room.name, "rm_title");
  EXPECT_STREQ(room.caption, "Title");
  EXPECT_EQ(room.width, 800);
  EXPECT_EQ(room.height, 600);
  EXPECT_EQ(room.speed, 45);
  EXPECT_EQ(room.persistent, 1);
  EXPECT_EQ(room.viewsEnabled, 1);
  EXPECT_EQ(room.clearViewBackgrounds, 1);
  EXPECT_EQ(room.clearDisplayBuffer, 1);
  EXPECT_EQ(room.creationCode, nullptr);
  EXPECT_STREQ(Room_GetName(0), "rm_title");
  EXPECT_FALSE(Room_Exists(1));
  EXPECT_STREQ(Room_GetName(1), "<undefined>");
  // The room has a view object in every slot even though the package lists none. Such views have
  // no camera, shown by an id of -1.
  for (const RoomView* v : room.views) {
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->viewWidth, 640.0f);
    EXPECT_EQ(v->viewHeight, 480.0f);
    EXPECT_EQ(v->portWidth, 640);
    EXPECT_EQ(v->portHeight, 480);
    EXPECT_EQ(v->hborder, 32);
    EXPECT_EQ(v->vborder, 32);
    EXPECT_EQ(v->hspeed, -1);
    EXPECT_EQ(v->vspeed, -1);
    EXPECT_EQ(v->followObject, -1);
    EXPECT_EQ(v->cameraId, -1);
    EXPECT_EQ(v->surfaceId, -1);
  }
}

TEST_F(RoomLoad, AViewOfThePackageGetsACameraLookingAtItsCentre) {
  RoomDef r;
  r.views = {test::RoomViewDef{}};
  r.views[0].x = 100;
  r.views[0].object = 0;
  // This bit works the other way round from the rest: set, it turns clearing off. The flags 1 | 2
  // in the test before leave clearing on.
  r.flags = 4;  // the display is not cleared
  ASSERT_TRUE(LoadRooms({r}));
  const RoomView& v = *Room(0).views[0];
  EXPECT_EQ(v.visible, 1);
  EXPECT_EQ(v.viewX, 100.0f);
  EXPECT_EQ(v.viewWidth, 320.0f);
  EXPECT_EQ(v.hborder, 16);
  EXPECT_EQ(v.hspeed, 2);
  EXPECT_EQ(v.followObject, 0);
  EXPECT_EQ(v.angle, 0.0f);
  EXPECT_EQ(Room(0).clearDisplayBuffer, 0);
  const CCamera* camera = Camera_Find(v.cameraId);
  ASSERT_NE(camera, nullptr);
  EXPECT_EQ(camera->viewX, 100.0f);
  EXPECT_EQ(camera->speedY, 3.0f);
  EXPECT_EQ(camera->borderX, 16.0f);
  EXPECT_EQ(camera->target, 0);
  // The centre of the view maps to the origin.
  const float* m = camera->viewMatrix;
  // The centre is 260 = 100 + 320 / 2 across and 120 down. The sum applies the matrix to that
  // point, with the translation in m[12] and m[13].
  EXPECT_FLOAT_EQ(260.0f * m[0] + 120.0f * m[4] + m[12], 0.0f);
  EXPECT_FLOAT_EQ(260.0f * m[1] + 120.0f * m[5] + m[13], 0.0f);
  EXPECT_EQ(CameraStore.lastRoomCameraId, v.cameraId);
  // Just the first view is listed, so the second keeps its default and gets no camera.
  EXPECT_EQ(Room(0).views[1]->cameraId, -1);
}

TEST_F(RoomLoad, PhysicsFieldsFollowTheGeneralVersionAndGravityIsTruncated) {
  RoomDef r;
  r.physics = 1;
  r.gravityX = -0.5f;
  r.gravityY = 9.8f;
  r.pixelsToMetres = 0.25f;
  ASSERT_TRUE(LoadRooms({r}, 17));
  EXPECT_EQ(Room(0).physicsWorldEnabled, 1);
  EXPECT_EQ(Room(0).gravityX, 0);
  // Truncation goes towards zero: 9.8 becomes 9, and -0.5 becomes 0, where rounding down would
  // give -1.
  EXPECT_EQ(Room(0).gravityY, 9);
  EXPECT_EQ(Room(0).pixelsToMetres, 0.25f);
  // The room gets its world with the package's gravity and scale.
  const auto* world = static_cast<const CPhysicsWorld*>(Room(0).physicsWorld);
  ASSERT_NE(world, nullptr);
  EXPECT_FLOAT_EQ(world->pixelToMetreScale, 0.25f);
  EXPECT_FLOAT_EQ(world->GravityX(), 0);
  // The world is built from the room's truncated value, so it has 9 and not the 9.8 of the
  // package.
  EXPECT_FLOAT_EQ(world->GravityY(), 9);
  EXPECT_GT(world->updateSpeed, 0);
  EXPECT_EQ(world->updateIterations, 10);
}

TEST_F(RoomLoad, OnlyRoomsThatEnablePhysicsGetAWorld) {
  RoomDef plain;
  RoomDef physics;
  physics.physics = 1;
  ASSERT_TRUE(LoadRooms({plain, physics}, 17));
  EXPECT_EQ(Room(0).physicsWorld, nullptr);
  EXPECT_NE(Room(1).physicsWorld, nullptr);
}

TEST_F(RoomLoad, GravityPastTheIntegerRangeIsHeldAtItsEnds) {
  RoomDef r;
  r.gravityX = 3.5e12f;
  // Casting a NaN or a value outside the int32 range to an integer is undefined in C++, so the
  // loader has to handle both before it converts. NaN becomes 0.
  r.gravityY = std::nanf("");
  RoomDef low = r;
  low.gravityX = -3.5e12f;
  ASSERT_TRUE(LoadRooms({r, low}));
  EXPECT_EQ(Room(0).gravityX, INT32_MAX);
  EXPECT_EQ(Room(0).gravityY, 0);
  EXPECT_EQ(Room(1).gravityX, INT32_MIN);
}

TEST_F(RoomLoad, BelowGeneralVersionSixARoomHasNoPhysics) {
  RoomDef r;
  r.physics = 1;
  ASSERT_TRUE(LoadRooms({r}, 5));
  // The record asks for physics, but with general version 5 that request is not read and the
  // fields stay zero.
  EXPECT_EQ(Room(0).physicsWorldEnabled, 0);
  EXPECT_EQ(Room(0).gravityY, 0);
}

TEST_F(RoomLoad, TheCreationOrderIsReadFromDataVersionFour) {
  struct Case {
    int16_t version;
    std::vector<int32_t> pending;
  } cases[] = {{1, {}}, {3, {}}, {4, {100002, 100001}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    RoomDef r;
    r.dataVersion = c.version;
    r.creationOrder = {100002, 100001};
    // The writer gathers everything added to it, so each case starts with a new one and sets the
    // code counter back with it.
    writer_ = test::PackageWriter();
    codeCount_ = 0;
    ASSERT_TRUE(LoadRooms({r}));
    const IdArray& ids = Room(0).pendingCreateIds;
    // The ids keep the order of the package, 100002 before 100001, and are not sorted.
    EXPECT_EQ(std::vector<int32_t>(ids.items, ids.items + ids.count), c.pending);
  }
}

TEST_F(RoomLoad, PlacedInstancesAreTheRoomsOwnCopiesAndThePackageKeepsItsBytes) {
  RoomDef full;
  RoomInstanceDef n;
  n.x = 12;
  n.creationCode = 1;
  full.instances = {n, n};
  RoomDef empty;
  ASSERT_TRUE(LoadRooms({full, empty}));
  const InstanceCreationList* list = Room(0).creationList;
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->count, 2);
  // Records() is not a const member, hence the cast. The test only reads through it.
  InstanceCreationRecord* const* records = const_cast<InstanceCreationList*>(list)->Records();
  for (int k = 0; k < 2; ++k) {
    const auto* at = reinterpret_cast<const uint8_t*>(records[k]);
    // The copies must lie outside the package bytes, because the loader writes code-table slots
    // into them.
    EXPECT_FALSE(package_.base() <= at && at < package_.base() + package_.size()) << k;
    // The record in the package still names its code index.
    EXPECT_EQ(package_.u32At(package_.label("$room:0:instance" + std::to_string(k)) + 16), 1u);
  }
  EXPECT_EQ(records[0]->x, 12);
  // The code indices became code-table slots: each record takes its own.
  EXPECT_NE(records[0]->creationCode, records[1]->creationCode);
  EXPECT_EQ(Room(1).creationList, nullptr);
  // The room record's offset to its instance list is unchanged too, so the package can be read
  // again as it was.
  EXPECT_EQ(package_.u32At(package_.label("$room:1") + 0x30), package_.label("$room:1:instances"));
}

// Records of a crafted package may overlap: a later room's view list lying
// on a placed instance's code field is read as the chunk check saw it.
TEST_F(RoomLoad, AViewListOverlappingAPlacedInstanceIsReadAsInThePackage) {
  RoomDef first;
  RoomInstanceDef n;
  n.creationCode = 0;
  n.preCreateCode = 0;
  first.instances = {n};
  RoomDef second;
  second.views = {test::RoomViewDef{}};
  test::WriteRoomChunk(writer_, {first, second});
  test::ObjectDef a;
  // The package is put together here instead of through LoadRooms, because its bytes are patched
  // once the labels have their final offsets.
  writer_.header().version = 17;
  writer_.addCode("krl_Object_a_Step_0", {0});
  writer_.addCode("krl_Object_a_Draw_0", {0});
  test::WriteObjectChunk(writer_, {a}, 17);
  test::Package p = writer_.build();
  // The view list of room 1 becomes the pre-create code field of room 0's
  // instance: a count of 0 in the package.
  const uint32_t field = p.label("$room:0:instance0") + 44;
  // 0x2C is where the room record keeps the offset of its view list.
  std::memcpy(p.base() + p.label("$room:1") + 0x2C, &field, 4);
  package_ = p;
  ASSERT_TRUE(LoadGameData(package_.base(), package_.size())) << Console();
  // The field is 0 in the package while the loaded record's preCreateCode, checked at the end, is
  // not. Had the slot been written in place, room 1 would have read it as its number of views.
  EXPECT_EQ(package_.u32At(field), 0u);
  const RoomView& view = *Room(1).views[0];
  EXPECT_FALSE(view.visible);
  EXPECT_EQ(view.viewWidth, 640.0f);
  EXPECT_EQ(view.cameraId, -1);
  ASSERT_NE(Room(0).creationList, nullptr);
  EXPECT_NE(Room(0).creationList->Records()[0]->preCreateCode, 0);
}

TEST_F(RoomLoad, BackgroundsAndTilesAreReportedAndTheLoadGoesOn) {
  RoomDef r;
  r.backgrounds = 1;
  r.tiles = 2;
  RoomDef next;
  next.name = "rm_next";
  ASSERT_TRUE(LoadRooms({r, next}));
  // Two tiles give a single report, so the message comes once per room and not once per tile.
  EXPECT_EQ(Reports(), (std::vector<std::string>{"Background found", "Room tiles found\n"}));
  EXPECT_TRUE(Room_Exists(1));
}

TEST_F(RoomLoad, AChunkOfNoRoomsEmptiesTheTables) {
  ASSERT_TRUE(LoadRooms({RoomDef{}, RoomDef{}}));
  EXPECT_EQ(Room_Count(), 2);
  writer_ = test::PackageWriter();
  codeCount_ = 0;
  // This load follows one that made two rooms, so it shows that the old rooms and their names are
  // dropped and not kept when the new chunk is empty.
  ASSERT_TRUE(LoadRooms({}));
  EXPECT_EQ(Room_Count(), 0);
  EXPECT_EQ(RoomTable.names.count, 0);
}

TEST_F(RoomLoad, ABrokenOffsetRefusesThePackage) {
  struct Case {
    const char* what;
    uint32_t field;  // record offset of the u32 to break, or a list's first entry
    bool inList;
    uint32_t value;
    const char* message;
  } cases[] = {
      {"record", 0, false, 0, "room 0: the record lies outside the package"},
      {"caption", 0x04, false, 0xFFFFFF00u, "room 0: a name or caption lies outside the package"},
      {"views", 0x2C, false, 0xFFFFFF00u, "room 0: the view list lies outside the package"},
      {"view", 0x2C, true, 0xFFFFFF00u, "room 0: a view lies outside the package"},
      {"instance", 0x30, true, 0xFFFFFF00u, "room 0: a placed instance lies outside the package"},
      {"creation code", 0x20, false, 99, "room 0: the creation code names no code entry"},
      {"order", 0x38, false, 0xFFFFFF00u, "room 0: the creation order lies outside the package"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    writer_ = test::PackageWriter();
    codeCount_ = 0;
    RoomDef r;
    r.views = {test::RoomViewDef{}};
    r.instances = {RoomInstanceDef{}};
    test::WriteRoomChunk(writer_, {r});
    test::ObjectDef a;
    writer_.header().version = 17;
    // One code entry is added here, which leaves the index 99 of the creation code case far past
    // the table.
    writer_.addCode("krl_Object_a_Step_0", {0});
    test::WriteObjectChunk(writer_, {a}, 17);
    test::Package p = writer_.build();
    const uint32_t record = p.label("$room:0");
    if (std::string(c.what) == "record") {
      // The first room's offset follows the count in the chunk. It is set to 8 bytes before the
      // end, so the record starts inside the package but does not fit, and a check of the start
      // alone would let it pass.
      const uint32_t past = p.size() - 8;
      std::memcpy(p.base() + p.chunkBodies.at("ROOM") + 4, &past, 4);
    } else {
      // For a list entry the offset in the record is followed to the list and the 4 bytes of its
      // count are skipped. Otherwise the field in the record itself is overwritten.
      const uint32_t at = c.inList ? p.u32At(record + c.field) + 4 : record + c.field;
      std::memcpy(p.base() + at, &c.value, 4);
    }
    package_ = p;
    // Cleared so that a message from an earlier case cannot satisfy the search below.
    console_.Clear();
    EXPECT_FALSE(LoadGameData(package_.base(), package_.size()));
    EXPECT_NE(Console().find(c.message), std::string::npos) << Console();
  }
}

TEST(RoomOrder, ItsPlaceFollowsTheVersionByte) {
  struct Case {
    uint8_t version;
    uint32_t at;
  } cases[] = {{0x07, 0x2C}, {0x08, 0x64}, {0x09, 0x64}, {0x0A, 0x68}, {0x0B, 0x70},
               {0x0C, 0x78}, {0x0D, 0x7C}, {0x0E, 0x80}, {0x0F, 0x80}, {0x11, 0x80}};
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.version));
    EXPECT_EQ(RoomOrder_CountOffset(c.version), c.at);
    std::vector<uint8_t> header(0x100, 0);
    // The version is read from the second byte of the chunk.
    header[1] = c.version;
    // The first number is the count: 3 rooms, in the order 2, 0, 1.
    const uint32_t order[] = {3, 2, 0, 1};
    std::memcpy(header.data() + c.at, order, sizeof order);
    ASSERT_TRUE(RoomOrder_Load(header.data(), static_cast<uint32_t>(header.size())));
    EXPECT_EQ(std::vector<int32_t>(RoomOrder.rooms, RoomOrder.rooms + RoomOrder.count),
              (std::vector<int32_t>{2, 0, 1}));
  }
  // An order past the chunk reads as empty.
  std::vector<uint8_t> header(0x90, 0);
  header[1] = 0x11;
  const uint32_t huge = 1000;
  // The buffer has 0x90 bytes, so the count at 0x80 can be read but leaves room for 3 entries, not
  // 1000.
  std::memcpy(header.data() + 0x80, &huge, 4);
  RoomOrder_Load(header.data(), static_cast<uint32_t>(header.size()));
  // The loop above left an order of three rooms loaded. A refused one must clear it, pointer
  // included, and not leave it in place.
  EXPECT_EQ(RoomOrder.count, 0);
  EXPECT_EQ(RoomOrder.rooms, nullptr);
}

}  // namespace
