#include "Files/Room/Room_Animate.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Files/Background/Background_Class.h"
#include "Files/Background/Background_Main.h"
#include "Files/Code/Code_Convert.h"
#include "Files/Object/Object_Event.h"
#include "Files/Object/Object_EventLists.h"
#include "Files/Room/Room_Layers.h"
#include "Files/Room/Room_Instances.h"
#include "Files/Room/Room_Main.h"
#include "Files/ScriptObject/GCRootSet.h"
#include "Files/Sequence/Sequence_Class.h"
#include "Files/Sequence/Sequence_Events.h"
#include "Files/Sequence/Sequence_KeyframeData.h"
#include "Files/Sequence/Sequence_Main.h"
#include "Files/Sprite/Sprite_Frames.h"
#include "Files/Sprite/Sprite_Main.h"
#include "Files/Support/Support_Data_Structures_Map.h"
#include "Platform/FrameClock.h"
#include "support/LayerTestSupport.h"
#include "support/RoomWorld.h"
#include "support/SequenceWorld.h"
#include "support/Values.h"

namespace {

TEST(LayerAnimationTest, BackgroundIndicesStepAndWrapOnce) {
  EXPECT_FLOAT_EQ(Layer_StepBackgroundIndex(3.5f, 1, 1, 60, 4), 0.5f);
  EXPECT_FLOAT_EQ(Layer_StepBackgroundIndex(0.5f, -4, 1, 60, 4), 0.5f);
  EXPECT_FLOAT_EQ(Layer_StepBackgroundIndex(1.0f, 30, 0, 60, 4), 1.5f) << "frames per second";
  EXPECT_FLOAT_EQ(Layer_StepBackgroundIndex(1.0f, 30, 0, 0, 4), 1.0f) << "no speed without fps";
  EXPECT_FLOAT_EQ(Layer_StepBackgroundIndex(0.0f, 9, 1, 60, 4), 5.0f) << "one correction, not a loop";
  EXPECT_FLOAT_EQ(Layer_StepSpriteIndex(2.0f, 0.5f, 2, 1, 60, 3), 0.0f);
  EXPECT_FLOAT_EQ(Layer_StepSpriteIndex(2.0f, 1, 30, 0, 60, 3), 2.5f);
}

TEST(LayerAnimationTest, TilemapsAdvanceByTheTileSetsFrameLength) {
  float t = 0;
  t = Layer_StepTilemapFrame(t, 100000, 8, 60);
  EXPECT_NEAR(t, 1.0f / 6.0f, 1e-6);
  EXPECT_NEAR(Layer_StepTilemapFrame(7.9f, 100000, 8, 60), 0.0667f, 1e-3) << "wraps at 8";
  EXPECT_EQ(Layer_StepTilemapFrame(2, 0, 8, 60), 2) << "no frame length: no animation";
  EXPECT_EQ(Layer_StepTilemapFrame(2, 100000, 0, 60), 2);
}

TEST(LayerAnimationTest, FrameCountsOfSprites) {
  CSprite plain, skeleton;
  plain.m_frameCount = 6;
  skeleton.m_type = 2;
  skeleton.m_frameCount = 9;
  CSprite* sprites[2] = {&plain, &skeleton};
  const SpriteTableRecord saved = g_SpriteTable;
  g_SpriteTable = {2, sprites};
  EXPECT_EQ(Sprite_GetFrameCount(0), 6);
  EXPECT_EQ(Sprite_GetFrameCount(1), 1) << "a skeleton sprite without data";
  EXPECT_EQ(Sprite_GetFrameCount(-1), 0);
  EXPECT_EQ(Sprite_GetFrameCount(2), 0);
  g_SpriteTable = saved;
}

TEST(LayerAnimationTest, LayersScrollByTheirSpeedEveryPass) {
  CRoom room;
  room.Clear();
  CRoom* previous = g_CurrentRoom;
  g_CurrentRoom = &room;
  CLayer* layer = test::LayerWithId(&room, 7, LAYER_TYPE_ROOM);
  ASSERT_NE(layer, nullptr);
  layer->m_hspeed = 2;
  layer->m_vspeed = -1;
  Room_AnimateLayers();
  Room_AnimateLayers();
  EXPECT_EQ(layer->m_xoffset, 4);
  EXPECT_EQ(layer->m_yoffset, -2);
  g_CurrentRoom = previous;
  room.FreeContents();
  Room_AnimateLayers();  // no room: nothing
}

// A tile set of 4 frames a second stepped at 4 steps a second: one frame a
// step, wrapped at its two frames; a map naming no tile set stays.
TEST(LayerAnimationTest, TilemapsOfTheRunningRoomStepTheirFrames) {
  CRoom room;
  room.Clear();
  CRoom* previous = g_CurrentRoom;
  g_CurrentRoom = &room;
  const double speed = g_GameSpeed.load();
  g_GameSpeed.store(4.0);
  test::TileSetSlot tiles(8, 2, 3, 2);
  tiles.set.frameLength = 250000;
  test::LayerWithId(&room, 7, LAYER_TYPE_ROOM);
  CLayerTilemapElement* map = Tilemap_Create(&room, 7, 0, 0, 0, 1, 1);
  CLayerTilemapElement* loose = Tilemap_Create(&room, 7, 5, 0, 0, 1, 1);
  ASSERT_NE(map, nullptr);
  Room_AnimateLayers();
  EXPECT_FLOAT_EQ(map->m_animationFrame, 1.0f);
  Room_AnimateLayers();
  EXPECT_FLOAT_EQ(map->m_animationFrame, 0.0f);
  EXPECT_EQ(loose->m_animationFrame, 0.0f);
  g_GameSpeed.store(speed);
  g_CurrentRoom = previous;
  room.FreeContents();
}

TEST(LayerAnimationTest, APassStepsTilemapFramesAndElementFramesOnTheirLayers) {
  CRoom room;
  room.Clear();
  CRoom* previous = g_CurrentRoom;
  g_CurrentRoom = &room;
  const double speed = g_GameSpeed.load();
  g_GameSpeed = 10.0;
  Timing_Reset();
  // Tile set 0 animates (8 frames of 50 ms), 1 has no frame length, 2 no frames.
  CBackground animated, still, empty;
  animated.frameCount = 8;
  animated.frameLength = 50000;
  still.frameCount = 8;
  empty.frameLength = 50000;
  CBackground* sets[3] = {&animated, &still, &empty};
  const BackgroundTableRecord savedSets = g_Backgrounds;
  g_Backgrounds = {3, sets, nullptr};
  CSprite sprite;
  sprite.m_frameCount = 4;
  sprite.m_playbackSpeed = 1.0f;
  sprite.m_playbackSpeedType = 1;
  CSprite* sprites[1] = {&sprite};
  const SpriteTableRecord savedSprites = g_SpriteTable;
  g_SpriteTable = {1, sprites};
  CLayer* layer = test::LayerWithId(&room, 7, LAYER_TYPE_ROOM);
  CLayerTilemapElement* maps[3];
  for (int32_t k = 0; k < 3; ++k) {
    maps[k] = Tilemap_Create(&room, 7, k, 0, 0, 1, 1);
    ASSERT_NE(maps[k], nullptr);
  }
  CLayerSpriteElement* s = LayerPool_AllocSpriteElement();
  s->m_spriteIndex = 0;
  s->m_imageSpeed = 0.5f;
  Layer_AddElement(&room, layer, s, false);
  CLayerBackgroundElement* bg = LayerPool_AllocBackgroundElement();
  LayerBackgroundSettings settings{1, 0, 0, 0, 0, 1.0f, 1.0f, 0, 0xFFFFFF, 1.0f, 0.0f, 1.0f, 1};
  bg->m_pBackground = &settings;
  Layer_AddElement(&room, layer, bg, false);
  Room_AnimateLayers();
  EXPECT_FLOAT_EQ(maps[0]->m_animationFrame, 2.0f) << "20 frames a second at 10 steps a second";
  EXPECT_EQ(maps[1]->m_animationFrame, 0.0f);
  EXPECT_EQ(maps[2]->m_animationFrame, 0.0f) << "no NaN from a tile set without frames";
  EXPECT_FLOAT_EQ(s->m_imageIndex, 0.5f);
  EXPECT_FLOAT_EQ(settings.image_index, 1.0f);
  for (int k = 0; k < 3; ++k) Room_AnimateLayers();
  EXPECT_FLOAT_EQ(maps[0]->m_animationFrame, 0.0f) << "8 frames wrap";
  EXPECT_FLOAT_EQ(settings.image_index, 0.0f) << "4 frames wrap";
  bg->m_pBackground = nullptr;
  g_CurrentRoom = previous;
  room.FreeContents();
  g_SpriteTable = savedSprites;
  g_Backgrounds = savedSets;
  g_GameSpeed = speed;
  Timing_Reset();
}

// A running room with one layer of kind 1 and a sprite of four frames at
// one frame a step in the sprite table. Instances of the object hear
// broadcasts as "event_type|element_id|message".
class LayerAnimationPass : public test::RoomWorld {
 protected:
  void SetUp() override {
    RoomWorld::SetUp();
    auto hear = [this](RValue*, CInstance*, CInstance*, int32_t, RValue*) {
      CDsMap* map = FindDsMap(EventDataMap);
      if (map == nullptr) return heard_.push_back("no map");
      std::string line;
      for (const char* key : {"event_type", "element_id", "message"}) {
        RValue k = test::StringValue(key);
        DsMapPair* pair = map->Find(&k);
        FreeRValue(&k);
        if (pair == nullptr) line += "none";
        else if (GetRValueKind(&pair->value) == VALUE_STRING) line += RValueStringText(&pair->value);
        else line += std::to_string(static_cast<int>(pair->value.val));
        line += "|";
      }
      heard_.push_back(line);
    };
    ASSERT_TRUE(LoadWorld({Object("obj", {{EVENT_OTHER, 76}}, {Code("hear", hear)})}, {test::RoomDef{}}));
    room_ = Enter(0);
    layer_ = test::LayerWithId(room_, 7, LAYER_TYPE_ROOM);
    sprite_.m_frameCount = 4;
    sprite_.m_playbackSpeed = 1.0f;
    sprite_.m_playbackSpeedType = 1;
    savedSprites_ = g_SpriteTable;
    g_SpriteTable = {1, sprites_};
  }
  void TearDown() override {
    sprite_.m_sequence = nullptr;
    g_SpriteTable = savedSprites_;
    SequenceEvents_Reset();
    RoomWorld::TearDown();
  }
  CLayerSpriteElement* AddSprite() {
    CLayerSpriteElement* s = LayerPool_AllocSpriteElement();
    s->m_spriteIndex = 0;
    Layer_AddElement(room_, layer_, s, false);
    return s;
  }
  // A message key holding those texts; message keys last no time, as a
  // sprite's broadcast messages are loaded.
  static void Messages(CSequence* s, float at, std::vector<const char*> texts) {
    auto* data = static_cast<SequenceMessageEventKeyframeData*>(SequenceKeyframeData_New(15));
    data->channel = 0;
    data->SetEvents(texts.data(), static_cast<int32_t>(texts.size()));
    s->m_messageEventKeyframes->AddKeyframe(false, test::ChannelMap({data}), at, 0);
  }
  std::vector<std::string> heard_;
  CRoom* room_ = nullptr;
  CLayer* layer_ = nullptr;
  CSprite sprite_;
  CSprite* sprites_[1] = {&sprite_};
  SpriteTableRecord savedSprites_;
};

// The head moves one frame a step through a looping sequence four frames
// long; the image is the image of the frames key at the head, -1 where no
// key holds it.
TEST_F(LayerAnimationPass, ASpriteWithASequenceShowsTheFramesKeyAtItsHead) {
  const struct {
    const char* name;
    std::vector<SpriteFramesKey> keys;
    std::vector<float> images;  // after each of four passes
  } cases[] = {
      {"a key a frame", {{0, 1, 2}, {1, 1, 0}, {2, 1, 3}, {3, 1, 1}}, {0, 3, 1, 2}},
      {"no key at frame 1", {{0, 1, 2}, {2, 2, 1}}, {-1, 1, 1, 2}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto* sequence = new CSequence();
    GC_AddRoot(sequence);
    sequence->m_length = 4;
    sequence->m_loopmode = 1;
    sequence->m_hasSpriteFrames = true;
    for (const SpriteFramesKey& k : c.keys) ASSERT_TRUE(sequence->m_spriteFrames.push_back(k));
    sprite_.m_sequence = sequence;
    CLayerSpriteElement* s = AddSprite();
    std::vector<float> images;
    for (size_t k = 0; k < c.images.size(); ++k) {
      Room_AnimateLayers();
      images.push_back(s->m_imageIndex);
    }
    EXPECT_EQ(images, c.images);
    EXPECT_FLOAT_EQ(s->m_sequencePos, 0.0f) << "wrapped";
    Layer_DeleteElement(room_, s->m_id, false, false);
    sprite_.m_sequence = nullptr;
    GC_RemoveRoot(sequence);
  }
}

// The sprite's own sequence, four frames looping at a frame a step, holds
// message keys at frames 0, 1, 2 (two texts) and at its end, 4. Each pass is
// followed by the update's firing of the sprite events: every key is heard
// once as the head passes it, texts in key order, as the element's "sprite
// event", and comes round again only after the head wrapped; an element
// playing backwards hears them in the reverse order, a still one none.
TEST_F(LayerAnimationPass, ASpriteWithASequenceBroadcastsEachMessageKeyItsHeadPassesOnce) {
  ASSERT_NE(Room_CreateInstanceOnLayer(layer_, 0, 0, 0), nullptr);
  Object_BuildEventLists();
  using Heard = std::vector<std::vector<std::string>>;  // the texts heard on each pass
  const struct {
    const char* what;
    float imageSpeed;
    Heard heard;
  } cases[] = {
      {"a frame a step", 1, {{"start"}, {"one"}, {"two a", "two b"}, {"end"}, {"start"}, {"one"}}},
      {"half a frame a step",
       0.5f,
       {{"start"}, {}, {"one"}, {}, {"two a", "two b"}, {}, {}, {"end"}, {"start"}, {}}},
      {"backwards", -1, {{"end"}, {}, {"two a", "two b"}, {"one", "start"}, {"end"}}},
      {"a resting head on frame 0's key", 0, {{}, {}, {}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto* sequence = new CSequence();
    GC_AddRoot(sequence);
    sequence->m_length = 4;
    sequence->m_loopmode = 1;
    sequence->m_playbackSpeed = 1;
    sequence->m_playbackSpeedType = 1;
    sequence->m_hasSpriteFrames = true;
    for (int32_t k = 0; k < 4; ++k)
      ASSERT_TRUE(sequence->m_spriteFrames.push_back({static_cast<float>(k), 1, static_cast<float>(k)}));
    Messages(sequence, 0, {"start"});
    Messages(sequence, 1, {"one"});
    Messages(sequence, 2, {"two a", "two b"});
    Messages(sequence, 4, {"end"});
    sprite_.m_sequence = sequence;
    CLayerSpriteElement* s = AddSprite();
    s->m_imageSpeed = c.imageSpeed;
    Heard passes;
    for (size_t pass = 0; pass < c.heard.size(); ++pass) {
      heard_.clear();
      Room_AnimateLayers();
      FireSpriteMessageEvents();
      g_PendingSpriteEvents.count = 0;
      passes.push_back(heard_);
    }
    Heard expected;
    for (const auto& texts : c.heard) {
      expected.emplace_back();
      for (const std::string& text : texts)
        expected.back().push_back("sprite event|" + std::to_string(s->m_id) + "|" + text + "|");
    }
    EXPECT_EQ(passes, expected);
    EXPECT_EQ(EventDataMap, -1) << "each broadcast's map goes with it";
    Layer_DeleteElement(room_, s->m_id, false, false);
    sprite_.m_sequence = nullptr;
    GC_RemoveRoot(sequence);
  }
}

// Deactivated instances sit at the end of a room layer: the walk stops at
// the first, so an element after it keeps its frame.
TEST_F(LayerAnimationPass, TheWalkOfARoomLayerStopsAtADeactivatedInstance) {
  CInstance* active = Room_CreateInstanceOnLayer(layer_, 0, 0, 0);
  CInstance* asleep = Room_CreateInstanceOnLayer(layer_, 0, 0, 0);
  ASSERT_NE(active, nullptr);
  ASSERT_NE(asleep, nullptr);
  asleep->i_flags |= INSTANCE_DEACTIVATED;
  CLayerSpriteElement* before = AddSprite();
  CLayerSpriteElement* after = AddSprite();
  // In list order: a sprite, the active instance, the deactivated one, a sprite.
  CLayerElementList& list = layer_->m_elements;
  for (CLayerElement* e = list.head; e != nullptr;) {
    CLayerElement* next = e->m_flink;
    LayerElementList_Remove(&list, e);
    e = next;
  }
  auto elementOf = [this](const CInstance* i) {
    return LayerIdMap_Value<CLayerElement>(LayerInstanceMap_Find(&room_->layerContainers.instanceMap, i->i_id));
  };
  for (CLayerElement* e : std::vector<CLayerElement*>{before, elementOf(active), elementOf(asleep), after}) {
    ASSERT_NE(e, nullptr);
    LayerElementList_PushBack(&list, e);
  }
  Room_AnimateLayers();
  EXPECT_FLOAT_EQ(before->m_imageIndex, 1.0f);
  EXPECT_FLOAT_EQ(after->m_imageIndex, 0.0f);
  asleep->i_flags &= ~INSTANCE_DEACTIVATED;
  Room_AnimateLayers();
  EXPECT_FLOAT_EQ(after->m_imageIndex, 1.0f) << "awake again, the walk goes on";
}

}  // namespace
