// A room's state in a saved game: the record's layout, the round trip, the
// place step, and records whose counts cannot hold.
#include "Files/Room/Room_LayerElements.h"
#include "Files/Room/Room_LayerList.h"
#include "Files/Room/Room_LayerPools.h"
#include "Files/Room/Room_Save.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Files/Buffer/IBuffer.h"
#include "Files/Code/Code_Convert.h"
#include "Files/Object/Object_Lists.h"
#include "Files/Room/Room_Layers.h"
#include "support/LayerInvariants.h"
#include "Platform/MemoryManager.h"
#include "Files/Object/Object_Type.h"
#include "Files/Room/Room_LayerScripts.h"
#include "support/LayerTestSupport.h"
#include "support/BuiltinCall.h"
#include "support/RoomWorld.h"
#include "support/Values.h"

namespace {

using test::RoomDef;
using test::RoomInstanceDef;

// Keeps a loaded world with two rooms. Room 0, entered as source_, holds two instances, and room 1
// is left at its defaults. The tests write source_ or one of its layers into a buffer, rewind, and
// read the record into the room that Fresh() makes.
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
    // Slot 1 is overwritten without a look at what it held, so a test calls this once: a second
    // call would drop the first room from the list.
    RoomList_SetLength(&RunningRooms, 2);
    auto* room = new CRoom();
    room->Clear();
    RunningRooms.items[1] = room;
    return room;
  }
  // Moves the position past one value, so a call whose result is dropped serves to skip a field. A
  // double holds every 32-bit integer and float exactly, so the comparisons lose nothing.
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
  // Even with a null caption the record opens with a string, an empty one, so the fields after it
  // keep their order.
  Room_SetCaption(nullptr);
  empty->width = 7;
  IBuffer b(0, BUFFER_GROW, 1);
  Room_Serialise(empty, &b);
  b.Seek(BUFFER_SEEK_START, 0);
  EXPECT_EQ(Text(b), "");
  EXPECT_EQ(At(b, BUFFER_S32), 7);
  // Three words are passed over unchecked to reach the code text, and one more after it to reach
  // the views.
  for (int k = 0; k < 3; ++k) At(b, BUFFER_S32);
  EXPECT_EQ(Text(b), "");
  At(b, BUFFER_S32);
  const int32_t viewsStart = b.position;
  // A view is 17 four-byte values, the tenth of them a float. Eight views make 8 x 17 x 4 = 544
  // bytes; the position check proves this size, not the type of each value.
  for (int v = 0; v < 8; ++v)
    for (int k = 0; k < 17; ++k) At(b, k == 9 ? BUFFER_F32 : BUFFER_S32);
  EXPECT_EQ(b.position - viewsStart, 8 * 17 * 4);
  for (int k = 0; k < 3; ++k) EXPECT_EQ(At(b, BUFFER_S32), 0);
  // Nothing may follow the third count when all three are zero.
  EXPECT_EQ(b.position, b.usedSize);
}

TEST_F(RoomSaveTest, RoundTripWithPlacePutsInstancesInTheIdMapAndOnLayers) {
  // 12.75 tells cutting off from rounding: the expected 12 would be 13 if the value were rounded.
  source_->views[2]->viewX = 12.75f;
  // This instance is flagged deactivated but stays in the active list. The count of 2 after the
  // load shows that the flag keeps it neither out of the record nor out of the new room.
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
  // The map must lead to the target's own instance. The flag and the layer id below must agree
  // with it: the id has to resolve to a layer of the target.
  EXPECT_EQ(InstanceIdMap.Find(100001), first);
  EXPECT_NE(first->i_flags & INSTANCE_ON_LAYER, 0u);
  EXPECT_NE(Layer_FindById(target, first->i_layer), nullptr);
  EXPECT_EQ(b.position, b.usedSize);
}

// A layer with every kind of element the record keeps, written and read back.
TEST_F(RoomSaveTest, ALayerComesBackWithItsScriptsAndElementsUnderNewElementIds) {
  // Shared table state, set for this test and put back to -1 at its end.
  ObjectTypeTable.internalIndex = 1;
  Layer_ForgetScriptInstance();
  CLayer* layer = test::LayerWithId(source_, 70, LAYER_TYPE_ROOM, 15);
  Layer_SetName(layer, "Saved layer");
  layer->m_dynamic = 1;
  layer->m_visible = 0;
  layer->m_xoffset = 2.5f;
  layer->m_vspeed = -1.0f;
  layer->m_shaderID = 4;
  RValue v;
  SetRValueReal(&v, 3);
  Layer_SetScriptBegin(layer, &v);
  // -1 means no script, so the layer must come back with a begin script and without an end script.
  SetRValueReal(&v, -1);
  Layer_SetScriptEnd(layer, &v);
  CLayerBackgroundElement* bg = LayerPool_AllocBackgroundElement();
  bg->m_pBackground = static_cast<LayerBackgroundSettings*>(
      MemoryManager::CheckedAlloc(sizeof(LayerBackgroundSettings), __FILE__, __LINE__, true));
  *bg->m_pBackground = LayerBackgroundSettings{1, 0, 6, 1, 0, 2.0f, 3.0f, 1, 0x112233, 0.5f, 1.5f, 0.25f, 1};
  Layer_AddElement(source_, layer, bg, false);
  // The layer is given by its id, 70, and not by pointer. The last two arguments are the map's
  // size in cells: 4 x 3 = 12.
  CLayerTilemapElement* map = Tilemap_Create(source_, 70, 2, 8.0f, 16.0f, 4, 3);
  ASSERT_NE(map, nullptr);
  // Each cell gets its own value, 100 to 111, so a cell that is lost or moved shows in the
  // comparison.
  for (uint32_t k = 0; k < 12; ++k) map->m_pTiles[k] = 100 + k;
  map->m_tileMask = 0xFFFF;
  map->m_animationFrame = 1.5f;
  CLayerSpriteElement* sprite = LayerPool_AllocSpriteElement();
  sprite->m_spriteIndex = 9;
  sprite->m_x = 30.0f;
  sprite->m_blend = 0xABCDEF;
  Layer_AddElement(source_, layer, sprite, false);
  CLayerTileElement* tile = LayerPool_AllocTileElement();
  tile->m_visible = 1;
  tile->m_index = 5;
  tile->m_xo = 7;
  tile->m_height = 12;
  tile->m_blend = 0x80FF0000u;
  Layer_AddElement(source_, layer, tile, false);
  // The tile is added last, so its id is the mark that each loaded element's id must exceed.
  const int32_t lastElementId = tile->m_id;

  IBuffer b(0, BUFFER_GROW, 1);
  RoomLayer_Serialise(layer, &b);
  const int32_t written = b.usedSize;
  b.Seek(BUFFER_SEEK_START, 0);
  // Setting the begin script above may already have made the instance. Forgetting it here means
  // that the one found after the load was made by the load.
  Layer_ForgetScriptInstance();
  CRoom* target = Fresh();
  ASSERT_TRUE(Layer_ReadFromBuffer(target, &b));
  EXPECT_EQ(b.position, written) << "the reader reads exactly what the writer wrote";
  CLayer* back = Layer_FindById(target, 70);
  ASSERT_NE(back, nullptr);
  EXPECT_STREQ(back->m_pName, "Saved layer");
  EXPECT_EQ(back->m_depth, 15);
  EXPECT_EQ(back->m_dynamic, 1);
  EXPECT_EQ(back->m_visible, 0);
  EXPECT_EQ(back->m_xoffset, 2.5f);
  EXPECT_EQ(back->m_vspeed, -1.0f);
  EXPECT_EQ(back->m_shaderID, 4);
  EXPECT_TRUE(Layer_HasBeginScript(back));
  EXPECT_FALSE(Layer_HasEndScript(back));
  EXPECT_NE(Layer_ScriptInstance(), nullptr) << "a begin script makes the layer-script instance";
  EXPECT_GT(Layer_NewId(), 70) << "a layer made after the load takes a new id";
  std::vector<uint32_t> kinds;
  for (CLayerElement* e = back->m_elements.head; e != nullptr; e = e->m_flink) {
    kinds.push_back(e->m_type);
    EXPECT_GT(e->m_id, lastElementId) << "element ids go on from the counter";
  }
  EXPECT_EQ(kinds.size(), 4u);
  // Gives the first element of a kind, or null when there is none, so each result is asserted
  // before use. The cast on null is needed because both returns of the lambda must have the same
  // type.
  auto find = [back](uint32_t kind) {
    for (CLayerElement* e = back->m_elements.head; e != nullptr; e = e->m_flink)
      if (e->m_type == kind) return e;
    return static_cast<CLayerElement*>(nullptr);
  };
  const auto* bgBack = static_cast<CLayerBackgroundElement*>(find(LAYER_ELEMENT_BACKGROUND));
  ASSERT_NE(bgBack, nullptr);
  ASSERT_NE(bgBack->m_pBackground, nullptr);
  // The settings were filled by position: 6 was the third value, 3.0 the seventh, 0x112233 the
  // ninth and 0.25 the twelfth. Reading them by name ties the struct's field order to the record.
  EXPECT_EQ(bgBack->m_pBackground->index, 6);
  EXPECT_EQ(bgBack->m_pBackground->yscale, 3.0f);
  EXPECT_EQ(bgBack->m_pBackground->blend, 0x112233u);
  EXPECT_EQ(bgBack->m_pBackground->image_speed, 0.25f);
  const auto* mapBack = static_cast<CLayerTilemapElement*>(find(LAYER_ELEMENT_TILEMAP));
  ASSERT_NE(mapBack, nullptr);
  EXPECT_EQ(mapBack->m_mapWidth, 4);
  EXPECT_EQ(mapBack->m_mapHeight, 3);
  EXPECT_EQ(std::vector<uint32_t>(mapBack->m_pTiles, mapBack->m_pTiles + 12),
            std::vector<uint32_t>(map->m_pTiles, map->m_pTiles + 12));
  EXPECT_EQ(mapBack->m_tileMask, 0xFFFFu);
  EXPECT_EQ(mapBack->m_animationFrame, 1.5f);
  EXPECT_EQ(mapBack->m_x, 8.0f);
  const auto* spriteBack = static_cast<CLayerSpriteElement*>(find(LAYER_ELEMENT_SPRITE));
  ASSERT_NE(spriteBack, nullptr);
  EXPECT_EQ(spriteBack->m_spriteIndex, 9);
  EXPECT_EQ(spriteBack->m_x, 30.0f);
  EXPECT_EQ(spriteBack->m_blend, 0xABCDEFu);
  const auto* tileBack = static_cast<CLayerTileElement*>(find(LAYER_ELEMENT_TILE));
  ASSERT_NE(tileBack, nullptr);
  EXPECT_EQ(tileBack->m_index, 5);
  EXPECT_EQ(tileBack->m_xo, 7);
  EXPECT_EQ(tileBack->m_height, 12);
  EXPECT_EQ(tileBack->m_blend, 0x80FF0000u);
  EXPECT_EQ(test::CheckLayers(target), "");
  // Without a room the record is read all the same and nothing stays out of the pools.
  b.Seek(BUFFER_SEEK_START, 0);
  const int32_t freeLayers = LayerPool_LayerCounts().freeCount;
  const int32_t freeMaps = LayerPool_ElementCounts(LAYER_ELEMENT_TILEMAP).freeCount;
  ASSERT_TRUE(Layer_ReadFromBuffer(nullptr, &b));
  // The position still ends behind the record, so whatever follows it in a buffer can be read
  // next.
  EXPECT_EQ(b.position, written);
  EXPECT_EQ(LayerPool_LayerCounts().freeCount, freeLayers);
  EXPECT_EQ(LayerPool_ElementCounts(LAYER_ELEMENT_TILEMAP).freeCount, freeMaps);
  // Cut short: refused.
  IBuffer cut(0, BUFFER_GROW, 1);
  RoomLayer_Serialise(layer, &cut);
  // Only the last eight bytes go, so the shortage lies at the end of the record and not in its
  // head.
  cut.Resize(written - 8);
  cut.Seek(BUFFER_SEEK_START, 0);
  EXPECT_FALSE(Layer_ReadFromBuffer(target, &cut));
  Layer_ForgetScriptInstance();
  ObjectTypeTable.internalIndex = -1;
}

// The place step goes by whole depths; a script may have set any float, and
// depths past the integer range take the layer at its end (NaN: depth 0).
TEST_F(RoomSaveTest, DepthsPastTheIntegerRangePlaceOnTheLayerAtItsEnd) {
  // 1e30 is held at 2147483647, which as a float is 2147483648. -7.5 is cut toward zero and gives
  // -7, where rounding down would give -8.
  const struct {
    float depth;
    float layer;
  } cases[] = {{1e30f, 2147483648.0f}, {-1.9e34f, -2147483648.0f}, {std::nanf(""), 0.0f}, {-7.5f, -7.0f}};
  CInstance* instance = source_->activeInstances;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.depth);
    instance->i_depth = c.depth;
    // One instance serves all cases, so it must leave the layer of the case before; placing it
    // then picks the layer by the new depth and stores its id in i_layer.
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
  // One step below the end: the next layer takes INT32_MAX itself, and the one after it starts
  // again at 40 + 1 = 41.
  g_LayerSystem.layerIdCounter = INT32_MAX - 1;
  EXPECT_EQ(Layer_CreateAtDepth(source_, 3.0f)->m_id, INT32_MAX);
  EXPECT_EQ(Layer_CreateAtDepth(source_, 4.0f)->m_id, 41);
}

TEST_F(RoomSaveTest, WithoutPlaceInstancesStayOutOfTheIdMapAndOffLayers) {
  IBuffer b(0, BUFFER_GROW, 1);
  Room_Serialise(source_, &b);
  // The source's instances have the same ids. Left in the map, they would be found below and hide
  // whether the load added any.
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
  // After the caption come four words (16 bytes), the empty code text (1), one word (4) and the
  // views (544), so the count lies 565 bytes behind it. The caption's own size is measured by
  // writing it to the probe.
  const int32_t layerCountAt = probe.usedSize + 4 * 4 + 1 + 4 + 8 * 17 * 4;
  RValue count;
  b.Peek(layerCountAt, BUFFER_S32, &count);
  // Guards the offset: if the layout changes, the test stops here instead of overwriting some
  // other field.
  ASSERT_EQ(RValueToReal(&count), test::LayerCount(source_));
  // An offset of -1 means that no count is changed and the copy is made ten bytes short instead.
  struct Case {
    const char* what;
    int32_t offset;
    double value;
  } cases[] = {
      {"layer count", layerCountAt, 1e6},
      {"negative layer count", layerCountAt, -1},
      {"cut short", -1, 0},
  };
  // One target serves all cases, which works because a refused record must leave it as it was: no
  // caption, layers or instances.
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
    // A refused read also puts the position back to where it began.
    EXPECT_EQ(copy.position, 0) << c.what;
  }
}

TEST_F(RoomSaveTest, APhysicsRoomIsReportedAndStillWritten) {
  test::BuiltinCaller errors;
  // Any address that is not null marks the room as having physics. It is taken out again right
  // after the write, before the fixture ends the room.
  int world = 0;
  source_->physicsWorld = &world;
  IBuffer b(0, BUFFER_GROW, 1);
  Room_Serialise(source_, &b);
  source_->physicsWorld = nullptr;
  EXPECT_EQ(errors.TakeErrors(), "ERROR: game_save unavailable for rooms using physics");
  // More bytes than the 544 of the views alone, so the report did not stop the write.
  EXPECT_GT(b.usedSize, 8 * 17 * 4);
}

TEST(RoomSaveTilemapTest, ATilemapWritesItsCellsBetweenTheFrameTimeAndTheClosingWord) {
  // 3 x 2 = 6 cells. The last has its top bit set and must come back as 2147483654, not as a
  // negative number.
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
