// A room's state in a saved game: the record's layout, the round trip, the
// place step, and records whose counts cannot hold.
#include "Files/Room/Room_Save.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Files/Buffer/IBuffer.h"
#include "Files/Code/Code_Convert.h"
#include "Files/Object/Object_Lists.h"
#include "Files/Room/Room_Layers.h"
#include "support/LayerTestSupport.h"
#include "support/BuiltinCall.h"
#include "support/RoomWorld.h"
#include "support/Values.h"

namespace {

using test::RoomDef;
using test::RoomInstanceDef;

class RoomSaveTest : public test::RoomWorld {
 protected:
  void SetUp() override {
    test::RoomWorld::SetUp();
    test::ObjectDef a;
    a.name = "obj_a";
    a.depth = 5;
    RoomDef room;
    room.caption = "Saved";
    room.width = 640;
    room.speed = 30;
    RoomInstanceDef first, second;
    first.id = 100001;
    first.x = 10;
    second.id = 100002;
    second.x = 20;
    room.instances = {first, second};
    ASSERT_TRUE(LoadWorld({a}, {room, RoomDef{}}, {0, 1}));
    source_ = Enter(0);
  }
  // A fresh room kept in the running list so the fixture frees it.
  CRoom* Fresh() {
    RoomList_SetLength(&RunningRooms, 2);
    auto* room = new CRoom();
    room->Clear();
    RunningRooms.items[1] = room;
    return room;
  }
  static double At(IBuffer& b, int32_t type) {
    RValue r;
    b.Read(type, &r);
    const double d = RValueToReal(&r);
    FreeRValue(&r);
    return d;
  }
  static std::string Text(IBuffer& b) {
    char* t = b.ReadString();
    std::string s = t != nullptr ? t : "<none>";
    QVFree(t);
    return s;
  }
  CRoom* source_ = nullptr;
};

TEST_F(RoomSaveTest, AnEmptyRoomWritesItsSettingsEightViewsAndThreeZeroCounts) {
  CRoom* empty = Fresh();
  Room_SetCaption(nullptr);
  empty->width = 7;
  IBuffer b(0, BUFFER_GROW, 1);
  Room_Serialise(empty, &b);
  b.Seek(BUFFER_SEEK_START, 0);
  EXPECT_EQ(Text(b), "");
  EXPECT_EQ(At(b, BUFFER_S32), 7);
  for (int k = 0; k < 3; ++k) At(b, BUFFER_S32);
  EXPECT_EQ(Text(b), "");
  At(b, BUFFER_S32);
  const int32_t viewsStart = b.position;
  for (int v = 0; v < 8; ++v)
    for (int k = 0; k < 17; ++k) At(b, k == 9 ? BUFFER_F32 : BUFFER_S32);
  EXPECT_EQ(b.position - viewsStart, 8 * 17 * 4);
  for (int k = 0; k < 3; ++k) EXPECT_EQ(At(b, BUFFER_S32), 0);
  EXPECT_EQ(b.position, b.usedSize);
}

TEST_F(RoomSaveTest, RoundTripWithPlacePutsInstancesInTheIdMapAndOnLayers) {
  source_->views[2]->viewX = 12.75f;
  source_->activeInstances->i_nextInRoom->i_flags |= INSTANCE_DEACTIVATED;
  IBuffer b(0, BUFFER_GROW, 1);
  Room_Serialise(source_, &b);
  const int32_t layers = test::LayerCount(source_);
  // The saved ids must not collide with the source's in the id map.
  Room_ClearActiveInstances(source_);

  CRoom* target = Fresh();
  b.Seek(BUFFER_SEEK_START, 0);
  ASSERT_TRUE(Room_Deserialise(target, &b, true));
  EXPECT_STREQ(target->caption, "Saved");
  EXPECT_EQ(target->width, 640);
  EXPECT_EQ(target->speed, 30);
  EXPECT_EQ(target->views[2]->viewX, 12.0f) << "view positions are saved as whole numbers";
  EXPECT_EQ(test::LayerCount(target), layers);
  ASSERT_EQ(target->activeCount, 2);
  CInstance* first = target->activeInstances;
  EXPECT_EQ(first->i_id, 100001);
  EXPECT_EQ(first->i_x, 10);
  EXPECT_EQ(InstanceIdMap.Find(100001), first);
  EXPECT_NE(first->i_flags & INSTANCE_ON_LAYER, 0u);
  EXPECT_NE(Layer_FindById(target, first->i_layer), nullptr);
  EXPECT_EQ(b.position, b.usedSize);
}

// The place step goes by whole depths; a script may have set any float, and
// depths past the integer range take the layer at its end (NaN: depth 0).
TEST_F(RoomSaveTest, DepthsPastTheIntegerRangePlaceOnTheLayerAtItsEnd) {
  const struct {
    float depth;
    float layer;
  } cases[] = {{1e30f, 2147483648.0f}, {-1.9e34f, -2147483648.0f}, {std::nanf(""), 0.0f}, {-7.5f, -7.0f}};
  CInstance* instance = source_->activeInstances;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.depth);
    instance->i_depth = c.depth;
    Layer_DetachInstance(source_, instance);
    Layer_PlaceInstance(source_, instance);
    const CLayer* layer = Layer_FindById(source_, instance->i_layer);
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(layer->m_depth, c.layer);
  }
}

// Run-time layer ids come from one counter above the room data's ids; a
// game that runs the counter to its end starts again above them.
TEST_F(RoomSaveTest, DepthLayerIdsGrowAndStartAgainAboveTheRoomDataIds) {
  Layer_NoteRoomDataId(40);
  const int32_t first = Layer_CreateAtDepth(source_, 1.0f)->m_id;
  EXPECT_GT(first, 40);
  EXPECT_EQ(Layer_CreateAtDepth(source_, 2.0f)->m_id, first + 1);
  g_LayerSystem.layerIdCounter = INT32_MAX - 1;
  EXPECT_EQ(Layer_CreateAtDepth(source_, 3.0f)->m_id, INT32_MAX);
  EXPECT_EQ(Layer_CreateAtDepth(source_, 4.0f)->m_id, 41);
}

TEST_F(RoomSaveTest, WithoutPlaceInstancesStayOutOfTheIdMapAndOffLayers) {
  IBuffer b(0, BUFFER_GROW, 1);
  Room_Serialise(source_, &b);
  Room_ClearActiveInstances(source_);
  CRoom* target = Fresh();
  b.Seek(BUFFER_SEEK_START, 0);
  ASSERT_TRUE(Room_Deserialise(target, &b, false));
  ASSERT_EQ(target->activeCount, 2);
  EXPECT_EQ(InstanceIdMap.Find(100001), nullptr);
  int32_t onLayers = 0;
  for (CLayer* l = target->layerContainers.layers.head; l != nullptr; l = l->m_flink) onLayers += test::InstancesOn(l);
  EXPECT_EQ(onLayers, 0);
}

TEST_F(RoomSaveTest, CountsBeyondTheBytesLeftApplyNothing) {
  IBuffer b(0, BUFFER_GROW, 1);
  Room_Serialise(source_, &b);
  const int32_t used = b.usedSize;
  // The layer count sits after the head: caption, five words, the code text, 8 x 17 views.
  IBuffer probe(0, BUFFER_GROW, 1);
  probe.WriteString("Saved");
  const int32_t layerCountAt = probe.usedSize + 4 * 4 + 1 + 4 + 8 * 17 * 4;
  RValue count;
  b.Peek(layerCountAt, BUFFER_S32, &count);
  ASSERT_EQ(RValueToReal(&count), test::LayerCount(source_));
  struct Case {
    const char* what;
    int32_t offset;
    double value;
  } cases[] = {
      {"layer count", layerCountAt, 1e6},
      {"negative layer count", layerCountAt, -1},
      {"cut short", -1, 0},
  };
  CRoom* target = Fresh();
  for (const Case& c : cases) {
    IBuffer copy(c.offset < 0 ? used - 10 : used, BUFFER_FIXED, 1);
    b.Copy(0, copy.size, &copy, 0, false);
    if (c.offset >= 0) {
      RValue v = test::Real(c.value);
      copy.Poke(c.offset, BUFFER_S32, &v);
    }
    copy.Seek(BUFFER_SEEK_START, 0);
    EXPECT_FALSE(Room_Deserialise(target, &copy, true)) << c.what;
    EXPECT_EQ(target->caption, nullptr) << c.what;
    EXPECT_EQ(test::LayerCount(target), 0) << c.what;
    EXPECT_EQ(target->activeCount, 0) << c.what;
    EXPECT_EQ(copy.position, 0) << c.what;
  }
}

TEST_F(RoomSaveTest, APhysicsRoomIsReportedAndStillWritten) {
  test::BuiltinCaller errors;
  int world = 0;
  source_->physicsWorld = &world;
  IBuffer b(0, BUFFER_GROW, 1);
  Room_Serialise(source_, &b);
  source_->physicsWorld = nullptr;
  EXPECT_EQ(errors.TakeErrors(), "ERROR: game_save unavailable for rooms using physics");
  EXPECT_GT(b.usedSize, 8 * 17 * 4);
}

TEST(RoomSaveTilemapTest, ATilemapWritesItsCellsBetweenTheFrameTimeAndTheClosingWord) {
  const uint32_t cells[6] = {1, 2, 3, 4, 5, 0x80000006u};
  IBuffer b(0, BUFFER_GROW, 1);
  LayerTilemap_Serialise(SavedTilemap{4, "tiles", 8, 16, 3, 2, 0.5f, cells, 0xABCDu}, &b);
  b.Seek(BUFFER_SEEK_START, 0);
  RValue r;
  auto next = [&](int32_t type) {
    b.Read(type, &r);
    return RValueToReal(&r);
  };
  EXPECT_EQ(next(BUFFER_S32), 4);
  char* name = b.ReadString();
  EXPECT_STREQ(name, "tiles");
  QVFree(name);
  EXPECT_EQ(next(BUFFER_F32), 8);
  EXPECT_EQ(next(BUFFER_F32), 16);
  EXPECT_EQ(next(BUFFER_S32), 3);
  EXPECT_EQ(next(BUFFER_S32), 2);
  EXPECT_EQ(next(BUFFER_F32), 0.5);
  for (uint32_t c : cells) EXPECT_EQ(next(BUFFER_U32), c);
  EXPECT_EQ(next(BUFFER_U32), 0xABCD);
  EXPECT_EQ(b.position, b.usedSize);
}

}  // namespace
