// A room's layer records in the package: the layers and elements a room
// asset gets from them, the effect parameters, the check that refuses a
// broken layer part, and the copy into the live room on entry.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Files/Game/Game_Load.h"
#include "Files/Graphics/Graphics_EffectsManager.h"
#include "Files/Room/Room_LayerElements.h"
#include "Files/Room/Room_LayerList.h"
#include "Files/Room/Room_LayerPools.h"
#include "Files/Room/Room_LayerScripts.h"
#include "Files/Room/Room_Layers.h"
#include "Files/Room/Room_Load.h"
#include "Files/Room/Room_Main.h"
#include "Platform/MemoryManager.h"
#include "support/ConsoleCapture.h"
#include "support/LayerInvariants.h"
#include "support/LayerTestSupport.h"
#include "support/RoomWorld.h"

namespace {

using test::RoomLayerDef;

// Snapshot of the layer's elements from head to tail. The tests compare this order to tell an
// element pushed at the head from one linked at the tail.
std::vector<CLayerElement*> Elements(const CLayer* layer) {
  std::vector<CLayerElement*> out;
  for (CLayerElement* e = layer->m_elements.head; e != nullptr; e = e->m_flink) out.push_back(e);
  return out;
}

CLayer* LayerNamed(CRoom* room, const char* name) { return Layer_FindByName(room, name); }

RoomLayerDef Layer(const std::string& name, int32_t id, int32_t kind, int32_t depth = 0) {
  RoomLayerDef l;
  l.name = name;
  l.id = id;
  l.kind = kind;
  l.depth = depth;
  return l;
}

test::RoomSpriteDef SpriteDef(const std::string& name, int32_t index) {
  test::RoomSpriteDef s;
  s.name = name;
  s.index = index;
  return s;
}

// Loads a package with one object and one room whose layers the test gives. Asset() is the room as
// loaded; Enter() makes the live copy from it, so a test can change the asset first and then see
// what the copy took over.
class RoomLayerData : public test::RoomWorld {
 protected:
  bool LoadLayers(std::vector<RoomLayerDef> layers) {
    test::RoomDef room;
    room.layers = std::move(layers);
    test::ObjectDef o;
    o.name = "thing";
    return LoadWorld({o}, {room});
  }
  CRoom* Asset() { return Room_Get(0); }
};

TEST_F(RoomLayerData, InstanceIdsComeBackReversedAndARecordIdKeepsRunTimeIdsAboveIt) {
  RoomLayerDef instances = Layer("Instances", 500, 2, 100);
  // Each id is pushed at the head as it is read: 7, then 8 before it, then 9 before both, which
  // gives 9, 8, 7.
  instances.instances = {7, 8, 9};
  instances.x = 3.5f;
  instances.hspeed = -2.0f;
  instances.visible = 0;
  ASSERT_TRUE(LoadLayers({instances, Layer("NoMap", 12, 4, 200)}));
  CLayer* layer = LayerNamed(Asset(), "Instances");
  ASSERT_NE(layer, nullptr);
  EXPECT_EQ(layer->m_id, 500);
  EXPECT_EQ(layer->m_depth, 100);
  EXPECT_EQ(layer->m_xoffset, 3.5f);
  EXPECT_EQ(layer->m_hspeed, -2.0f);
  EXPECT_EQ(layer->m_visible, 0);
  EXPECT_EQ(layer->m_pEffectInfo, nullptr);
  std::vector<int32_t> ids;
  for (CLayerElement* e : Elements(layer)) {
    ASSERT_EQ(e->m_type, LAYER_ELEMENT_INSTANCE);
    ids.push_back(static_cast<CLayerInstanceElement*>(e)->m_instanceID);
  }
  EXPECT_EQ(ids, (std::vector<int32_t>{9, 8, 7}));
  EXPECT_EQ(LayerNamed(Asset(), "NoMap")->m_elements.count, 0) << "tile set -1: no tilemap";
  // The highest id in the records is 500, so the id counter must have moved past it; otherwise a
  // run-time layer could get the id of a layer from the data.
  EXPECT_GE(Layer_NewId(), 501);
  EXPECT_EQ(test::CheckLayers(Asset()), "");
}

TEST_F(RoomLayerData, EveryLayerIdOfTheDataIsFoundAgainAndOneIdTwiceIsRefused) {
  // 0 and INT_MIN share the int hash's 31 bits; the third id's hash is the
  // empty-slot mark.
  uint32_t inverse = 0x1E3779B1u;
  // Inverse of the odd multiplier modulo 2^32, by Newton's iteration. An odd number is its own
  // inverse modulo 8, so the start value has 3 right bits, and each round doubles them: 6, 12, 24,
  // 48. Four rounds cover 32 bits; the fifth changes nothing.
  for (int i = 0; i < 5; ++i) inverse *= 2u - 0x1E3779B1u * inverse;
  // This key times the multiplier has all ones in its low 31 bits. Masking the key keeps it
  // non-negative and leaves those product bits alone, since bit 31 of a factor only reaches bit 31
  // and up.
  const auto emptyMark = static_cast<int32_t>((0x7FFFFFFFu * inverse) & 0x7FFFFFFFu);
  // Ties the key to HashIntKey itself: should the hash change, the test stops here instead of
  // passing on an ordinary key.
  ASSERT_EQ(hashmap_detail::HashIntKey(emptyMark), 0u);
  RoomLayerDef instances = Layer("Instances", emptyMark, 2, 30);
  // 7 is pushed, then 8 in front of it, and the second 7 is passed over: 8, 7. Had the later
  // listing won, the list would read 7, 8.
  instances.instances = {7, 8, 7};
  ASSERT_TRUE(LoadLayers({Layer("Zero", 0, 4, 10), Layer("Lowest", INT32_MIN, 4, 20), instances}));
  for (const auto& [name, id] : {std::pair{"Zero", 0}, {"Lowest", INT32_MIN}, {"Instances", emptyMark}}) {
    SCOPED_TRACE(name);
    CLayer* layer = LayerNamed(Asset(), name);
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(Layer_FindById(Asset(), id), layer);
  }
  // The instance listed twice keeps one element, the one its first listing made.
  std::vector<int32_t> ids;
  for (CLayerElement* e : Elements(LayerNamed(Asset(), "Instances")))
    ids.push_back(static_cast<CLayerInstanceElement*>(e)->m_instanceID);
  EXPECT_EQ(ids, (std::vector<int32_t>{8, 7}));
  EXPECT_EQ(test::CheckLayers(Asset()), "");

  TearDown();
  SetUp();
  console_.Clear();
  // Names and depths differ, so the shared id 5 is what the load has to refuse.
  EXPECT_FALSE(LoadLayers({Layer("One", 5, 4), Layer("Two", 5, 4, 10)}));
  EXPECT_NE(Console().find("two layers share an id"), std::string::npos) << Console();
}

TEST_F(RoomLayerData, EffectPropertiesFormParametersByRunsOfOneName) {
  RoomLayerDef fx = Layer("Fx", 3, 6);
  fx.effectType = "_filter_tint";
  // Neighbours with one name join into one parameter, so the two A rows become one with two
  // values. The eight rows give five parameters, A, B, C, D and T; P and Q, whose values are
  // picture file names, give none, although their types differ.
  fx.properties = {{0, "A", "1.5"},      {0, "A", "2"},     {0, "B", "3"},           {1, "C", "#FF000080"},
                   {1, "D", "FF000080"}, {2, "T", "hello"}, {2, "P", "art/pic.png"}, {0, "Q", "shot.jpg"}};
  RoomLayerDef plain = Layer("Plain", 4, 2);
  plain.effectType = "_effect_x";
  ASSERT_TRUE(LoadLayers({fx, plain}));
  const LayerEffectInfo* info = LayerNamed(Asset(), "Fx")->m_pEffectInfo;
  ASSERT_NE(info, nullptr);
  EXPECT_STREQ(info->name, "_filter_tint");
  EXPECT_EQ(info->fromRoomData, 0) << "an effect layer's effect is not limited to it";
  EXPECT_EQ(LayerNamed(Asset(), "Plain")->m_pEffectInfo->fromRoomData, 1);
  ASSERT_EQ(info->paramCount, 5);
  // A colour is a hash sign and eight digits and becomes four floats, last digit pair first: in
  // #FF000080 the 80 gives 128 / 255, the two 00 pairs give 0 and the leading FF gives 1. Without
  // the hash sign all four are 0.
  struct Expected {
    const char* name;
    int32_t type;
    std::vector<float> values;
  } expected[] = {
      {"A", LAYER_EFFECT_PARAM_FLOAT, {1.5f, 2.0f}},
      {"B", LAYER_EFFECT_PARAM_FLOAT, {3.0f}},
      {"C", LAYER_EFFECT_PARAM_FLOAT, {128.0f / 255.0f, 0.0f, 0.0f, 1.0f}},
      {"D", LAYER_EFFECT_PARAM_FLOAT, {0.0f, 0.0f, 0.0f, 0.0f}},  // no hash sign
  };
  for (int32_t p = 0; p < 4; ++p) {
    SCOPED_TRACE(expected[p].name);
    const LayerEffectParam& param = info->params[p];
    EXPECT_STREQ(param.name, expected[p].name);
    EXPECT_EQ(param.type, expected[p].type);
    ASSERT_EQ(param.count, static_cast<int32_t>(expected[p].values.size()));
    const auto* values = static_cast<const float*>(param.values);
    for (size_t v = 0; v < expected[p].values.size(); ++v) EXPECT_FLOAT_EQ(values[v], expected[p].values[v]);
  }
  const LayerEffectParam& text = info->params[4];
  EXPECT_STREQ(text.name, "T");
  EXPECT_EQ(text.type, LAYER_EFFECT_PARAM_STRING);
  ASSERT_EQ(text.count, 1);
  EXPECT_STREQ(static_cast<char**>(text.values)[0], "hello");
}

TEST_F(RoomLayerData, AssetListsGiveOneElementEachPushedAtTheHead) {
  RoomLayerDef assets = Layer("Assets", 5, 3);
  test::RoomTileDef tile;
  tile.x = 10;
  tile.y = 20;
  tile.index = 4;
  tile.left = 1;
  tile.top = 2;
  tile.width = 30;
  tile.height = 40;
  // The top byte is the alpha and the low 24 bits are the blend: 128 / 255 and 0xFF0000 here. The
  // sprite's 0x40123456 splits the same way.
  tile.colour = 0x80FF0000u;
  assets.tiles = {tile};
  assets.sprites = {SpriteDef("A", 1), SpriteDef("B", 2), SpriteDef("C", 3)};
  assets.sprites[0].position = 2.0f;
  assets.sprites[0].colour = 0x40123456u;
  test::RoomSpriteDef seq = SpriteDef("Seq", 6);
  seq.position = 12.0f;
  seq.speed = 0.5f;
  assets.sequences = {seq};
  test::RoomParticleDef ps;
  ps.name = "Sparks";
  ps.systemId = 9;
  ps.resource = 2;
  assets.particles = {ps};
  test::RoomTextDef text;
  text.name = "Title";
  text.text = "Hello";
  // Two alignments in one word: the low byte, 1, becomes m_halign and the next byte, 2, m_valign.
  // The values differ so that a swap would show.
  text.alignment = 0x0201;
  text.wrap = 1;
  assets.texts = {text};
  ASSERT_TRUE(LoadLayers({assets}));
  const std::vector<CLayerElement*> e = Elements(LayerNamed(Asset(), "Assets"));
  ASSERT_EQ(e.size(), 7u);
  // Read order: the tile, A, B, C, the sequence, the system, the text; each at the head.
  const uint32_t kinds[] = {LAYER_ELEMENT_TEXT,   LAYER_ELEMENT_PARTICLE, LAYER_ELEMENT_SEQUENCE, LAYER_ELEMENT_SPRITE,
                            LAYER_ELEMENT_SPRITE, LAYER_ELEMENT_SPRITE,   LAYER_ELEMENT_TILE};
  for (size_t k = 0; k < e.size(); ++k) EXPECT_EQ(e[k]->m_type, kinds[k]) << k;
  EXPECT_STREQ(e[3]->m_pName, "C");
  EXPECT_STREQ(e[5]->m_pName, "A");
  const auto* a = static_cast<CLayerSpriteElement*>(e[5]);
  EXPECT_EQ(a->m_imageIndex, 2.0f);
  EXPECT_EQ(a->m_sequencePos, 2.0f);
  EXPECT_EQ(a->m_blend, 0x123456u);
  EXPECT_FLOAT_EQ(a->m_alpha, 0x40 / 255.0f);
  const auto* t = static_cast<CLayerTileElement*>(e[6]);
  EXPECT_EQ(t->m_visible, 1);
  EXPECT_EQ(t->m_pName, nullptr);
  EXPECT_EQ(t->m_x, 10.0f);
  EXPECT_EQ(t->m_index, 4);
  EXPECT_EQ(t->m_xo, 1);
  EXPECT_EQ(t->m_yo, 2);
  EXPECT_EQ(t->m_width, 30);
  EXPECT_EQ(t->m_blend, 0xFF0000u);
  EXPECT_FLOAT_EQ(t->m_alpha, 128.0f / 255.0f);
  const auto* s = static_cast<CLayerSequenceElement*>(e[2]);
  EXPECT_EQ(s->m_sequenceIndex, 6);
  EXPECT_EQ(s->m_headPosition, 12.0f);
  EXPECT_EQ(s->m_animSpeed, 0.5f);
  const auto* p = static_cast<CLayerParticleElement*>(e[1]);
  EXPECT_EQ(p->m_systemID, 9);
  EXPECT_EQ(p->m_resourceIndex, 2);
  const auto* x = static_cast<CLayerTextElement*>(e[0]);
  EXPECT_STREQ(x->m_text, "Hello");
  // The element points into the loaded image, so this text is valid only as long as the image is
  // and is not a heap block of its own.
  EXPECT_TRUE(PackageReader.image.Contains(x->m_text)) << "used in place";
  EXPECT_EQ(x->m_halign, 1);
  EXPECT_EQ(x->m_valign, 2);
  EXPECT_EQ(x->m_wrap, 1);
  EXPECT_EQ(test::CheckLayers(Asset()), "");
}

TEST_F(RoomLayerData, ABrokenLayerPartRefusesThePackageWithOneLine) {
  // Each case spoils one thing in an otherwise well-formed map and names the console line that
  // must follow, so a refusal for another reason does not pass.
  const struct {
    const char* what;
    std::function<void(RoomLayerDef&)> spoil;
    const char* line;
  } cases[] = {
      {"a negative map size", [](RoomLayerDef& l) { l.mapWidth = -1; }, "a tilemap has a negative size"},
      {"too many cells",
       [](RoomLayerDef& l) {
         // 2^15 by 2^14 is 2^29 cells, or 2^31 bytes at four bytes a cell, one more than a signed
         // 32-bit number can hold, although either side alone is modest.
         l.mapWidth = 1 << 15;
         l.mapHeight = 1 << 14;
         l.cells.clear();
         l.packing = test::PackedCells::Short;
       },
       "a tilemap has too many cells"},
      {"an unknown property type",
       [](RoomLayerDef& l) {
         l.properties = {{7, "A", "1"}};
       },
       "an effect property has an unknown value type"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    RoomLayerDef map = Layer("Map", 1, 4);
    map.tileSet = 0;
    map.mapWidth = 2;
    map.mapHeight = 2;
    map.cells = {1, 2, 3, 4};
    c.spoil(map);
    console_.Clear();
    EXPECT_FALSE(LoadLayers({map}));
    EXPECT_NE(Console().find(c.line), std::string::npos) << Console();
  }
}

TEST_F(RoomLayerData, APackedStreamThatRunsOffTheImageIsRefused) {
  RoomLayerDef map = Layer("Map", 1, 4);
  map.tileSet = 0;
  map.mapWidth = 4;
  map.mapHeight = 4;
  map.cells = std::vector<uint32_t>(16, 3);
  ASSERT_TRUE(LoadLayers({map}));
  // Labels are offsets from the package's base. The map's width and height are the two 32-bit
  // words just before its cells, where the patch below writes.
  const uint32_t cells = package_.label("$room:0:layer0:cells");
  const uint32_t list = package_.label("$room:0:layers");
  PackageView view{package_.base(), package_.size()};
  // The same list passes before the patch, so the refusal further down comes from the two changed
  // words.
  EXPECT_TRUE(Room_CheckLayerList(view, list, 0));
  // A map of 2^20 cells behind a stream of 16: the walk reads on through
  // the bytes that follow, which cannot add up to that many (at most 128
  // cells a byte) before the image ends.
  ASSERT_LT(package_.size(), 8192u);
  // 1024 by 1024 is 1,048,576 cells, exactly 8192 bytes times 128 cells. As the package is shorter
  // than 8192 bytes, even the densest stream falls short, whatever the bytes hold.
  const uint32_t side = 1024;
  std::memcpy(package_.base() + cells - 8, &side, 4);
  std::memcpy(package_.base() + cells - 4, &side, 4);
  console_.Clear();
  EXPECT_FALSE(Room_CheckLayerList(view, list, 0));
  EXPECT_NE(Console().find("room 0: a tilemap's packed cells run past the package"), std::string::npos) << Console();
}

// ---- Entering a room ----

TEST_F(RoomLayerData, EnteringCopiesLayersAndElementsWithTheirIdsInTheLinkingOrder) {
  RoomLayerDef mixed = Layer("Mixed", 20, 3);
  mixed.sprites = {SpriteDef("A", 1), SpriteDef("B", 2), SpriteDef("C", 3)};
  RoomLayerDef map = Layer("Map", 21, 4, 10);
  map.tileSet = 0;
  map.mapWidth = 3;
  map.mapHeight = 2;
  map.cells = {5, 5, 5, 5, 6, 7};
  RoomLayerDef untouched = map;
  untouched.name = "Untouched";
  untouched.id = 22;
  RoomLayerDef instances = Layer("People", 23, 2, -5);
  instances.instances = {100001, 100002};
  ASSERT_TRUE(LoadLayers({mixed, map, untouched, instances}));
  CRoom* asset = Asset();
  // A sprite added behind the two instances, as a builtin would.
  CLayerSpriteElement* s = LayerPool_AllocSpriteElement();
  // The sprite goes to the tail, so the asset's list reads 100002, 100001, sprite. The live list
  // must read 100001, 100002, sprite, the order in which they were linked. A plain reversal would
  // put the sprite first, which this layer is here to tell apart.
  Layer_AddElement(asset, LayerNamed(asset, "People"), s, false);
  // A map changed at run time holds cells of its own; its mask goes along.
  auto* changed = static_cast<CLayerTilemapElement*>(LayerNamed(asset, "Map")->m_elements.head);
  auto* own = static_cast<uint32_t*>(MemoryManager::CheckedAlloc(6 * 4, __FILE__, __LINE__, true));
  // 40 to 45 do not occur in the package's cells, 5, 5, 5, 5, 6, 7, so the live map shows which
  // source it was copied from.
  for (uint32_t k = 0; k < 6; ++k) own[k] = 40 + k;
  changed->m_pTiles = own;
  changed->m_tileMask = 0x1234;
  LayerNamed(asset, "Mixed")->m_dynamic = 1;
  CRoom* live = Enter(0, false);
  EXPECT_EQ(test::CheckLayers(live), "");
  // Both lists are walked in step until both have ended. If one ends early the assertion fails, so
  // the layers must match in number as well as in id and order.
  for (CLayer *from = asset->layerContainers.layers.head, *to = live->layerContainers.layers.head;
       from != nullptr || to != nullptr; from = from->m_flink, to = to->m_flink) {
    ASSERT_TRUE(from != nullptr && to != nullptr);
    EXPECT_EQ(to->m_id, from->m_id);
    EXPECT_EQ(to->m_dynamic, 0);
    EXPECT_NE(to, from);
  }
  auto names = [](const CLayer* layer) {
    std::vector<std::string> out;
    for (CLayerElement* e : Elements(layer)) out.push_back(e->m_pName != nullptr ? e->m_pName : "-");
    return out;
  };
  EXPECT_EQ(names(LayerNamed(live, "Mixed")), (std::vector<std::string>{"A", "B", "C"})) << "the asset holds C, B, A";
  const std::vector<CLayerElement*> people = Elements(LayerNamed(live, "People"));
  ASSERT_EQ(people.size(), 3u);
  EXPECT_EQ(static_cast<CLayerInstanceElement*>(people[0])->m_instanceID, 100001);
  EXPECT_EQ(static_cast<CLayerInstanceElement*>(people[1])->m_instanceID, 100002);
  EXPECT_EQ(people[2]->m_type, LAYER_ELEMENT_SPRITE);
  EXPECT_EQ(people[2]->m_id, s->m_id);
  for (CLayerElement* e : Elements(LayerNamed(asset, "Mixed")))
    EXPECT_NE(Layer_FindElementById(live, e->m_id, nullptr), nullptr) << "element ids are kept";
  // Reads width times height cells straight from the element, so they must be unpacked by now. The
  // live map needs cells outside the image even where the asset's map was left as loaded.
  auto cells = [](const CLayer* layer) {
    const auto* t = static_cast<const CLayerTilemapElement*>(layer->m_elements.head);
    EXPECT_FALSE(PackageReader.image.Contains(t->m_pTiles));
    return std::vector<uint32_t>(t->m_pTiles, t->m_pTiles + t->m_mapWidth * t->m_mapHeight);
  };
  EXPECT_EQ(cells(LayerNamed(live, "Map")), (std::vector<uint32_t>{40, 41, 42, 43, 44, 45}));
  EXPECT_EQ(cells(LayerNamed(live, "Untouched")), (std::vector<uint32_t>{5, 5, 5, 5, 6, 7}));
  EXPECT_EQ(static_cast<CLayerTilemapElement*>(LayerNamed(live, "Map")->m_elements.head)->m_tileMask, 0x1234u);
  EXPECT_STREQ(LayerNamed(live, "Map")->m_elements.head->m_pName, "Map");
}

TEST_F(RoomLayerData, ATextSetOnTheAssetSurvivesEnteringAndLeavingTwice) {
  RoomLayerDef assets = Layer("Words", 30, 3);
  test::RoomTextDef text;
  text.name = "Line";
  text.text = "from the package";
  assets.texts = {text};
  ASSERT_TRUE(LoadLayers({assets}));
  auto* source = static_cast<CLayerTextElement*>(LayerNamed(Asset(), "Words")->m_elements.head);
  // The asset's text is now a heap string and no longer part of the image. The copy has to
  // duplicate it: if the two shared it, freeing the copy's text would leave the asset with a dead
  // pointer.
  source->m_text = DuplicateString("set at run time");
  // The second round enters from the asset after the first copy is gone, which a single round
  // would not test.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    CRoom* live = Enter(0, false);
    const auto* copy = static_cast<CLayerTextElement*>(LayerNamed(live, "Words")->m_elements.head);
    EXPECT_STREQ(copy->m_text, "set at run time");
    EXPECT_NE(copy->m_text, source->m_text) << "a private copy";
    g_CurrentRoom = nullptr;
    RunningRooms.DeleteItem(0);
  }
  EXPECT_STREQ(source->m_text, "set at run time");
}

TEST_F(RoomLayerData, AnEffectStructEntersTheEffectListOnceAndABeginScriptMakesTheScriptInstanceOnce) {
  ASSERT_TRUE(LoadLayers({Layer("Glow", 40, 6), Layer("Scripted", 41, 2), Layer("Also", 42, 2)}));
  auto* fx = new FXObject();
  // The live layer is expected to hold this same pointer, not a clone, and its id, 40, to stand
  // once in the room's list of effect layers.
  test::SetLayerFX(LayerNamed(Asset(), "Glow"), fx);
  RValue script;
  SetRValueReal(&script, 3);
  Layer_SetScriptBegin(LayerNamed(Asset(), "Scripted"), &script);
  Layer_SetScriptEnd(LayerNamed(Asset(), "Also"), &script);
  // Drops any script instance left from earlier, so the one found after entering was made by that
  // entry.
  Layer_ForgetScriptInstance();
  CRoom* live = Enter(0, false);
  ASSERT_EQ(live->effectLayerIds.count, 1);
  EXPECT_EQ(live->effectLayerIds.items[0], 40);
  EXPECT_EQ(Layer_GetFX(LayerNamed(live, "Glow")), fx);
  EXPECT_TRUE(Layer_HasBeginScript(LayerNamed(live, "Scripted")));
  CInstance* self = Layer_ScriptInstance();
  ASSERT_NE(self, nullptr);
  EXPECT_EQ(self->i_id, 0);
  g_CurrentRoom = nullptr;
  RunningRooms.DeleteItem(0);
  Enter(0, false);
  EXPECT_EQ(Layer_ScriptInstance(), self) << "later copies reuse it";
  // The script instance outlives the room it was made for, as the check above shows, so it is
  // dropped by hand for the tests that follow.
  Layer_ForgetScriptInstance();
}

}  // namespace
