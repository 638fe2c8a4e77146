/*
 * Exercises UI layers from their chunk bytes to placed elements. The first tests load a written
 * chunk into g_UILayers, some of them going on to enter a room, call UILayers_Init to make the
 * room layers, and lay out. Later ones attach single elements to a hand-made layer and call Place,
 * and the last work on bare node trees without a room. Element rectangles are left, top, right,
 * bottom with the far edges included, so {0, 0, 63, 15} is 64 by 16. Layers, nodes and the sprite
 * table are globals, so each has to be emptied or restored between tests.
 */
#include "Files/FlexPanel/FlexPanel_UILayer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Files/Code/ScriptArray.h"
#include "Files/FlexPanel/FlexPanel_Elements.h"
#include "Files/Function/Function_FlexPanel.h"
#include "Files/ScriptObject/QVObjectBase.h"
#include "Files/Room/Room_LayerList.h"
#include "Files/Object/Object_Event.h"
#include "Files/Object/Object_Lists.h"
#include "Files/Physics/PhysicsWorld_Class.h"
#include "Files/Room/Room_Main.h"
#include "Files/Sequence/Sequence_Manager.h"
#include "Files/Sprite/Sprite_Main.h"
#include "Platform/MemoryManager.h"
#include "Files/Game/Game_Load.h"
#include "support/BuiltinCall.h"
#include "support/LayerTestSupport.h"
#include "support/Values.h"
#include "support/RoomWorld.h"
#include "support/UILayerChunkWriter.h"

namespace test {
namespace {

// The tests that use it look at order numbers and not at the sprite, so the default index will do.
UIElementDesc Sprite(int32_t index = 0) {
  UIElementDesc e;
  e.type = 5;
  e.index = index;
  return e;
}

// Lists the node's own elements in stored order; those of child nodes are not included.
std::vector<int32_t> Orders(const FlexNodeObject* node) {
  std::vector<int32_t> out;
  for (const CFlexElement* e : node->m_elements) out.push_back(e->m_order);
  return out;
}

// Child objects are reached through the layout tree: the object's node, that node's child k, then
// the object attached to it.
FlexNodeObject* ChildObject(const FlexNodeObject* node, uint32_t k) { return FlexNode_Object(node->m_node->Child(k)); }

class UILayerTest : public RoomWorld {
 protected:
  // Layers are freed first, along with their trees; the second call then takes nodes that belong
  // to no layer. The room world goes last, after everything that refers to it.
  void TearDown() override {
    UILayers_Free();
    FlexPanel_FreeAllNodes();
    RoomWorld::TearDown();
  }
  // The chunk must be in the writer before LoadWorld builds the package. The room's 320 by 200 is
  // the size the layout test expects a room-space layer to take.
  bool LoadLayers(const std::vector<UILayerDesc>& layers, const std::vector<std::string>& extraTop = {},
                  const std::vector<ObjectDef>& objects = {}) {
    AddUILayerChunk(writer_, layers, extraTop);
    RoomDef room;
    room.width = 320;
    room.height = 200;
    return LoadWorld(objects, {room});
  }
};

TEST_F(UILayerTest, ChunkBuildsTreesAndNumbersElementsPerLayer) {
  UILayerDesc first;
  first.name = "hud";
  UINodeDesc inner;
  inner.name = "inner";
  inner.elements = {Sprite(), Sprite()};
  first.root.nodes = {inner};
  first.root.elements = {Sprite(), Sprite()};
  // Writes the root's entries as element, node, element. The root's elements are then numbered 10
  // and 40 around the inner node's 20 and 30, which tells depth-first numbering from one that
  // takes all of a node's elements first.
  first.root.order = "ene";
  UILayerDesc second;
  second.name = "menu";
  second.space = 2;
  second.root.elements = {Sprite()};
  ASSERT_TRUE(LoadLayers({first, second}));

  ASSERT_EQ(g_UILayers.count, 2);
  UILayer* hud = g_UILayers.items[0];
  EXPECT_STREQ(hud->m_name, "hud");
  EXPECT_EQ(hud->m_space, 1u);
  EXPECT_STREQ(FlexPanel_Context(hud->m_node)->name, "hud");
  ASSERT_EQ(hud->m_node->ChildCount(), 1u);
  FlexNodeObject* innerObject = ChildObject(hud, 0);
  ASSERT_NE(innerObject, nullptr);
  EXPECT_FALSE(innerObject->IsUILayer());
  EXPECT_TRUE(hud->IsUILayer());
  EXPECT_STREQ(FlexPanel_Context(innerObject->m_node)->name, "inner");
  // Depth first: the inner node's elements come between the root's two.
  EXPECT_EQ(Orders(hud), (std::vector<int32_t>{10, 40}));
  EXPECT_EQ(Orders(innerObject), (std::vector<int32_t>{20, 30}));
  // Numbering starts again at 10 for each layer.
  EXPECT_EQ(Orders(g_UILayers.items[1]), (std::vector<int32_t>{10}));
  EXPECT_EQ(UILayer_FindByName("menu"), g_UILayers.items[1]);
  // Names are matched with regard to case.
  EXPECT_EQ(UILayer_FindByName("MENU"), nullptr);

  // A restart reads the same bytes into the same trees.
  UILayers_Free();
  EXPECT_EQ(g_UILayers.count, 0);
  // Needs no new load: the chunk found by the first one is read again.
  UILR_Reload();
  ASSERT_EQ(g_UILayers.count, 2);
  EXPECT_EQ(Orders(g_UILayers.items[0]), (std::vector<int32_t>{10, 40}));
  EXPECT_EQ(Orders(ChildObject(g_UILayers.items[0], 0)), (std::vector<int32_t>{20, 30}));
}

TEST_F(UILayerTest, SkippedEntriesAndUnexpectedTypes) {
  UILayerDesc layer;
  UIElementDesc invalid;
  // An entry of this type is reported and skipped without using up a number, so the sprite after
  // it still gets 10.
  invalid.type = 2;
  layer.root.elements = {invalid, Sprite()};
  // A 0 offset at the top makes no layer, silently.
  ASSERT_TRUE(LoadLayers({layer}, {""}));
  ASSERT_EQ(g_UILayers.count, 1);
  EXPECT_EQ(Orders(g_UILayers.items[0]), (std::vector<int32_t>{10}));
  EXPECT_NE(Console().find("Unexpected node type 2 in UILR chunk\n"), std::string::npos);
  // Neither the zero offset nor the skipped entry counts as damage to the chunk.
  EXPECT_EQ(Console().find("malformed"), std::string::npos);
}

// Each case writes a bare UILR chunk and loads it directly. The load returns true even for a
// malformed chunk: the fault shows in the console message, and no layer is made.
TEST_F(UILayerTest, EmptyChunkAndBadOffsets) {
  struct Case {
    const char* what;
    std::vector<uint32_t> words;  // the chunk body after the count
    uint32_t count;
    bool malformed;
    bool nodeAtTop = false;  // one offset to a node entry (type 1) in the chunk
  };
  const std::vector<Case> cases = {
      {"no layers", {}, 0, false},
      {"a count past the body", {}, 3, true},
      {"an offset past the image", {0x7FFFFFF0u}, 1, true},
      {"a node entry at the top", {}, 1, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PackageWriter w;
    ChunkBody& b = w.chunk("UILR");
    b.u32(c.count);
    for (uint32_t v : c.words) b.u32(v);
    // Writes an offset that leads to the three words straight after it, the first being the
    // entry's type, 1. The offset is valid, so the entry yields no layer and no malformed message.
    if (c.nodeAtTop) b.ref("top").label("top").u32(1).u32(0).u32(0);
    const Package p = w.build();
    PackageView image{const_cast<uint8_t*>(p.base()), p.size()};
    console_.Clear();
    // The last argument is the word stored just ahead of the chunk's body.
    EXPECT_TRUE(UILR_Load(image, p.chunkBodies.at("UILR"), p.u32At(p.chunkBodies.at("UILR") - 4)));
    EXPECT_EQ(g_UILayers.count, 0);
    EXPECT_EQ(Console().find("Error loading game data: the UILR chunk is malformed") != std::string::npos,
              c.malformed);
    // The package is local to this pass of the loop, so the loader must let go of its bytes before
    // they are freed.
    UILR_Forget();
  }
}

// Follows two layers through a room start: space 1 gives an overlay layer, space 2 a layer of the
// ordinary UI type. It also covers a hidden layer, a repeated Init and a destroyed room layer.
TEST_F(UILayerTest, InitMakesRoomLayersAndLaysOut) {
  UILayerDesc gui;
  gui.name = "gui";
  gui.space = 1;
  UILayerDesc room;
  room.name = "room";
  room.space = 2;
  room.visible = false;
  ASSERT_TRUE(LoadLayers({gui, room}));
  CRoom* r = Enter(0);
  UILayers_Init();
  UILayer* g = g_UILayers.items[0];
  UILayer* m = g_UILayers.items[1];
  ASSERT_NE(g->m_roomLayer, nullptr);
  ASSERT_NE(m->m_roomLayer, nullptr);
  EXPECT_EQ(g->m_roomLayer->m_layerType, LAYER_TYPE_UI_OVERLAY);
  EXPECT_EQ(g->m_roomLayer->m_depth, 1);
  EXPECT_EQ(m->m_roomLayer->m_layerType, LAYER_TYPE_UI);
  EXPECT_EQ(m->m_roomLayer->m_depth, 2);
  EXPECT_EQ(m->m_roomLayer->m_visible, 0);
  EXPECT_EQ(Layer_FindById(r, g->m_roomLayerId), g->m_roomLayer);
  // The invisible one is never laid out; the room one takes the room's size.
  EXPECT_TRUE(std::isnan(m->m_node->LayoutWidth()));
  // Visibility is changed on the room layer and not on the UI layer, and the layout that follows
  // goes by it.
  m->m_roomLayer->m_visible = 1;
  UILayer_LayoutNow(m);
  EXPECT_EQ(m->m_node->LayoutWidth(), 320.0f);
  EXPECT_EQ(m->m_node->LayoutHeight(), 200.0f);
  // A second room start changes nothing.
  const int32_t layers = LayerCount(r);
  UILayers_Init();
  EXPECT_EQ(LayerCount(r), layers);
  // A room layer a script destroyed is not laid out, nor destroyed again.
  Layer_Destroy(r, g->m_roomLayerId);
  // RoomLayer() answers null once the room layer has been destroyed, though the UI layer itself
  // still exists.
  EXPECT_EQ(g->RoomLayer(), nullptr);
  const float guiRect[4] = {0, 0, 123, 45};
  UILayers_Layout(guiRect, LAYER_TYPE_UI_OVERLAY);
  // 123 is a width that appears nowhere else in the test, so finding it would mean the layer had
  // been laid out after all.
  EXPECT_NE(g->m_node->LayoutWidth(), 123.0f);
}

// A UI layer's root put below another node through the layout library (the
// builtins refuse it): a recursive delete of that node only takes the root
// out, so the layer stays listed and lays out; at game end a root below
// another layer's tree goes once, with its own layer.
TEST_F(UILayerTest, RootsBelowOtherTreesAreTakenOutNotDeleted) {
  UILayerDesc a;
  a.name = "a";
  UILayerDesc b;
  b.name = "b";
  // Gives the second root a child, so the later ChildCount check shows that the subtree was kept
  // along with the root.
  b.root.nodes = {UINodeDesc{}};
  ASSERT_TRUE(LoadLayers({a, b}));
  Enter(0);
  UILayers_Init();
  UILayer* first = g_UILayers.items[0];
  UILayer* second = g_UILayers.items[1];
  flex::Node* holder = FlexPanel_NewNode(nullptr);
  ASSERT_TRUE(holder->InsertChild(second->m_node, 0));
  FlexPanel_DeleteNode(holder, true);
  EXPECT_EQ(second->m_node->Parent(), nullptr);
  // The root keeps its slot in the node table, so references to it by index still find it.
  EXPECT_EQ(FlexPanel_NodeAt(FlexPanel_Context(second->m_node)->index), second->m_node);
  EXPECT_EQ(second->m_node->ChildCount(), 1u);
  const float gui[4] = {0, 0, 50, 40};
  UILayers_Layout(gui, LAYER_TYPE_UI_OVERLAY);
  // The root's width is right minus left of the rectangle, 50 - 0, without the extra 1 that
  // element rectangles need.
  EXPECT_EQ(second->m_node->LayoutWidth(), 50.0f);

  // The first layer's tree now contains the second layer's root, so freeing the first must not
  // delete what the second still owns.
  ASSERT_TRUE(first->m_node->InsertChild(second->m_node, 0));
  // Taken before the free, so the loop covers every slot that was in use whatever the call does to
  // the count.
  const int32_t count = g_FlexNodeTable.count;
  UILayers_Free();
  EXPECT_EQ(g_UILayers.count, 0);
  for (int32_t i = 0; i < count; ++i) EXPECT_EQ(FlexPanel_NodeAt(i), nullptr) << i;
}

// Covers a given instance id, an id of -1 and an instance on a hidden layer.
TEST_F(UILayerTest, InstanceElementsMakeTheirInstancesWithoutCreation) {
  UILayerDesc layer;
  UIElementDesc given;
  given.type = 3;
  given.index = 0;
  given.instanceId = 7;
  UIElementDesc next = given;
  // With -1 the instance takes the next free id from the game's counter.
  next.instanceId = -1;
  layer.root.elements = {given, next};
  UILayerDesc hidden;
  hidden.name = "hidden";
  UIElementDesc deactivated = given;
  deactivated.instanceId = 9;
  hidden.visible = false;
  hidden.root.elements = {deactivated};
  const int32_t create = Code("create");
  const int32_t pre = Code("pre");
  ASSERT_TRUE(LoadLayers({layer, hidden}, {}, {Object("obj", {{EVENT_PRE_CREATE, 0}, {EVENT_CREATE, 0}}, {pre, create})}));
  Enter(0);
  const int64_t counter = GeneralInfo.lastInstanceId;
  UILayers_Init();
  CInstance* seven = Instance_FindById(7);
  ASSERT_NE(seven, nullptr);
  // Three instances are made but the counter moves by one, as ids 7 and 9 came with their
  // elements.
  EXPECT_EQ(GeneralInfo.lastInstanceId, counter + 1);
  EXPECT_NE(Instance_FindById(static_cast<int32_t>(counter + 1)), nullptr);
  // Init makes the instances without running either event, although the object has code for both.
  EXPECT_TRUE(Ran().empty());
  CInstance* nine = Instance_FindById(9);
  ASSERT_NE(nine, nullptr);
  // The hidden layer's instance exists but is deactivated, while the visible layer's is active.
  EXPECT_NE(nine->i_flags & INSTANCE_DEACTIVATED, 0u);
  EXPECT_EQ(seven->i_flags & INSTANCE_DEACTIVATED, 0u);
  auto* element = static_cast<CFlexInstanceElement*>(g_UILayers.items[0]->m_elements[0]);
  EXPECT_EQ(element->m_madeInstanceId, 7);
  EXPECT_NE(element->m_elementId, -1);
}

// The counterpart of the test above: an element that arrives through the builtins after Init does
// get its events, pre-create before create.
TEST_F(UILayerTest, InsertedInstanceElementsGetTheirCreationEvents) {
  UILayerDesc layer;
  layer.name = "gui";
  const int32_t create = Code("create");
  const int32_t pre = Code("pre");
  ASSERT_TRUE(LoadLayers({layer}, {}, {Object("obj", {{EVENT_PRE_CREATE, 0}, {EVENT_CREATE, 0}}, {pre, create})}));
  Enter(0);
  UILayers_Init();
  // Registers the flexpanel builtins, which have to exist before they can be called by name.
  FlexPanel_Register();
  BuiltinCaller call;
  QVObjectBase* element = QVObjectBase::Alloc(0, DEFAULT_KIND_UNSET, OBJECT_KIND_STRUCT);
  QVObjectBase::AddString(element, "type", "Instance");
  QVObjectBase::AddReal(element, "instanceObjectIndex", 0);
  QVObjectBase* panel = QVObjectBase::Alloc(0, DEFAULT_KIND_UNSET, OBJECT_KIND_STRUCT);
  RValue list;
  SetRValueUndefined(&list);
  ScriptArray* a = NewResultArray(&list);
  ResizeRValueArray(a, 1);
  a->items[0] = ObjectValue(element);
  QVObjectBase::AddRValue(panel, "layerElements", &list, 0);
  FreeRValue(&list);
  RValue child = call.Call("flexpanel_create_node", {ObjectValue(panel)});
  // The layer's root is passed as a script would pass it, as a reference holding the node's table
  // index.
  const RValue root = Ref(RefKind::FlexPanel, FlexPanel_Context(g_UILayers.items[0]->m_node)->index);
  call.Call("flexpanel_node_insert_child", {root, child, Real(0)});
  EXPECT_EQ(call.TakeErrors(), "");
  EXPECT_EQ(Ran(), (std::vector<std::string>{"pre", "create"}));
  auto* made = static_cast<CFlexInstanceElement*>(FlexNode_Object(g_UILayers.items[0]->m_node->Child(0))->m_elements[0]);
  EXPECT_NE(Instance_FindById(made->m_madeInstanceId), nullptr);
}

// Attaches one element per case to a hand-made layer, places it in a rectangle and checks the
// scales, clip rectangle or position that come out. Attach has to come first, since Place acts on
// the layer element or instance that Attach made.
TEST_F(UILayerTest, StretchingAndTiling) {
  ASSERT_TRUE(LoadLayers({}, {}, {Object("obj", {}, {})}));
  CRoom* room = Enter(0);
  CLayer* layer = Layer_Create(room, 1, "ui", LAYER_TYPE_UI);
  const SpriteTableRecord saved = g_SpriteTable;
  CSprite wide, square, tall;
  wide.m_width = 32;
  wide.m_height = 16;
  square.m_width = square.m_height = 50;
  tall.m_width = 10;
  tall.m_height = 20;
  // Index 0 is 32 by 16, index 1 is 50 by 50 and index 2 is 10 by 20; the cases below refer to
  // sprites by these numbers.
  CSprite* sprites[3] = {&wide, &square, &tall};
  g_SpriteTable = SpriteTableRecord{};
  g_SpriteTable.count = 3;
  g_SpriteTable.sprites = sprites;
  const float clip[4] = {0, 0, 100, 100};
  struct SpriteCase {
    bool keepAspect;
    float xscale, yscale;
  };
  // The rectangle is 64 wide and the sprite 32, so x scale is 2. Without keepAspect y keeps its
  // scale of 1; with it y follows to 2, even though the sprite then overflows the 16 pixel height.
  for (const SpriteCase& c : {SpriteCase{false, 2, 1}, SpriteCase{true, 2, 2}}) {
    CFlexSpriteElement e;
    e.m_spriteIndex = 0;
    e.m_placement.stretchWidth = true;
    e.m_placement.keepAspect = c.keepAspect;
    e.Attach(layer, false);
    const float rect[4] = {0, 0, 63, 15};
    e.Place(rect, clip, false);
    auto* made = static_cast<CLayerSpriteElement*>(Layer_FindElementById(room, e.m_elementId, nullptr));
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->m_xScale, c.xscale);
    EXPECT_EQ(made->m_yScale, c.yscale);
  }
  {
    // Tiling across in a node that does not clip: the node's extent across,
    // the given clip rectangle's down.
    CFlexSpriteElement e;
    e.m_spriteIndex = 0;
    e.m_placement.tileHorizontal = true;
    e.Attach(layer, false);
    const float rect[4] = {10, 10, 49, 29};
    e.Place(rect, clip, false);
    auto* made = static_cast<CLayerSpriteElement*>(Layer_FindElementById(room, e.m_elementId, nullptr));
    ASSERT_NE(made->m_pClipRect, nullptr);
    EXPECT_EQ(std::vector<float>(made->m_pClipRect, made->m_pClipRect + 4), (std::vector<float>{10, 0, 49, 100}));
  }
  {
    // A wrapping text stretched across wraps at the node's width over its
    // scale and keeps its scales.
    CFlexTextElement e;
    e.m_text = MemoryManager::StrDup("words to wrap");
    e.m_wrap = true;
    e.m_scaleX = 2.0f;
    e.m_placement.stretchWidth = true;
    e.Attach(layer, false);
    const float rect[4] = {0, 0, 299, 19};
    e.Place(rect, clip, false);
    auto* made = static_cast<CLayerTextElement*>(Layer_FindElementById(room, e.m_elementId, nullptr));
    ASSERT_NE(made, nullptr);
    // The node is 300 wide and the text drawn at twice its size, so it wraps at 300 / 2 = 150.
    EXPECT_EQ(made->m_frameW, 150.0f);
    EXPECT_EQ(made->m_xScale, 2.0f);
    EXPECT_EQ(made->m_yScale, 1.0f);
  }
  {
    // A 100 x 50 sequence with y scale 3 stretched across 200: the axis not
    // stretched takes scale 1; it measures at its own size, unscaled.
    CSequence* sequence = Sequence_New(&g_Sequences);
    ASSERT_NE(sequence, nullptr);
    // These two fields are what the element takes as the sequence's width and height.
    sequence->m_reserved[0] = 100.0f;
    sequence->m_reserved[1] = 50.0f;
    CFlexSequenceElement e;
    e.m_sequenceIndex = sequence->m_index;
    e.m_scaleY = 3.0f;
    e.m_placement.stretchWidth = true;
    e.Attach(layer, false);
    const float rect[4] = {0, 0, 199, 49};
    e.Place(rect, clip, false);
    auto* made = static_cast<CLayerSequenceElement*>(Layer_FindElementById(room, e.m_elementId, nullptr));
    ASSERT_NE(made, nullptr);
    // The node is 200 wide and the sequence 100, which gives 2.
    EXPECT_EQ(made->m_xScale, 2.0f);
    EXPECT_EQ(made->m_yScale, 1.0f);
    float size[2] = {0, 0};
    e.Measure(size, nullptr, 400.0f, 400.0f);
    EXPECT_EQ(size[0], 100.0f);
    EXPECT_EQ(size[1], 50.0f);
    // One of no size keeps its scales.
    sequence->m_reserved[0] = 0.0f;
    // Dividing by a width of 0 would give an infinite scale, so the scales from the previous
    // placement have to stay.
    e.Place(rect, clip, false);
    EXPECT_EQ(made->m_xScale, 2.0f);
    EXPECT_TRUE(std::isfinite(made->m_yScale));
    Sequence_Delete(&g_Sequences, sequence);
  }
  struct InstanceCase {
    int32_t sprite;
    bool stretchHeight;
    float rect[4];
    float xscale, yscale, x, y;
  };
  // First case: a 50 by 50 sprite in 200 by 100 could grow 4 times across and 2 times down. The
  // smaller factor wins, leaving 100 spare across, half of it on the left: x = 50. Second case: 30
  // / 10 = 3 makes the sprite 60 high in a node 40 high, so y is -(60 - 40) / 2 = -10.
  const InstanceCase cases[] = {
      {1, true, {0, 0, 199, 99}, 2, 2, 50, 0},  // both stretched, kept square: centred across
      {2, false, {0, 0, 29, 39}, 3, 3, 0, -10},  // width only: moved up by half the overflow
  };
  for (const InstanceCase& c : cases) {
    CFlexInstanceElement e;
    e.m_objectIndex = 0;
    e.m_placement.stretchWidth = true;
    e.m_placement.stretchHeight = c.stretchHeight;
    e.m_placement.keepAspect = true;
    e.Attach(layer, false);
    CInstance* instance = Instance_FindById(e.m_madeInstanceId);
    ASSERT_NE(instance, nullptr);
    // The object has no sprite of its own, so one is set between Attach and Place, which needs its
    // size.
    instance->i_spriteindex = c.sprite;
    e.Place(c.rect, clip, false);
    EXPECT_EQ(instance->i_imagescalex, c.xscale);
    EXPECT_EQ(instance->i_imagescaley, c.yscale);
    EXPECT_EQ(instance->i_x, c.x);
    EXPECT_EQ(instance->i_y, c.y);
    // Back to no sprite, so the index does not outlast the table it belongs to.
    instance->i_spriteindex = -1;
  }
  g_SpriteTable = saved;
}

// Puts sprites in the sprite table for one test.
class SpriteTableSwap {
 public:
  // The table is pointed at the member's storage after the move, so this object has to live as
  // long as the sprites are looked up. It does not own the sprites themselves.
  explicit SpriteTableSwap(std::vector<CSprite*> sprites) : saved_(g_SpriteTable), sprites_(std::move(sprites)) {
    g_SpriteTable = SpriteTableRecord{};
    g_SpriteTable.count = static_cast<int32_t>(sprites_.size());
    g_SpriteTable.sprites = sprites_.data();
  }
  // Restoring in the destructor also covers a test that leaves early on a failed ASSERT.
  ~SpriteTableSwap() { g_SpriteTable = saved_; }

 private:
  SpriteTableRecord saved_;
  std::vector<CSprite*> sprites_;
};

// Places an instance twice and checks whether the second placement marks its bounding box as out
// of date. For a bitmap that depends on an actual move; for a skeleton sprite it happens either
// way.
TEST_F(UILayerTest, PlacingASkeletonSpriteMarksItsBoxEvenInPlace) {
  ASSERT_TRUE(LoadLayers({}, {}, {Object("obj", {}, {})}));
  CRoom* room = Enter(0);
  CLayer* layer = Layer_Create(room, 1, "ui", LAYER_TYPE_UI);
  CSprite bitmap, skeleton;
  bitmap.m_width = bitmap.m_height = skeleton.m_width = skeleton.m_height = 10;
  skeleton.m_type = kSpriteSkeleton;
  const SpriteTableSwap sprites({&bitmap, &skeleton});
  struct Case {
    int32_t sprite;
    float moveBy;
    bool marked;
  };
  const Case cases[] = {
      {0, 0, false},  // a bitmap left where it is: untouched
      {0, 5, true},   // a bitmap moved
      {1, 0, true},   // a skeleton left where it is still takes the position
      {1, 5, true},
      {-1, 0, false},  // no sprite
  };
  const float clip[4] = {0, 0, 320, 200};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "sprite " << c.sprite << " moved by " << c.moveBy);
    CFlexInstanceElement e;
    e.m_objectIndex = 0;
    e.m_offsetX = 3;
    e.Attach(layer, false);
    CInstance* instance = Instance_FindById(e.m_madeInstanceId);
    ASSERT_NE(instance, nullptr);
    instance->i_spriteindex = c.sprite;
    const float rect[4] = {20, 10, 39, 29};
    e.Place(rect, clip, false);
    // The node's left edge plus the element's offset: 20 + 3.
    EXPECT_EQ(instance->i_x, 23.0f);
    EXPECT_EQ(instance->i_y, 10.0f);
    // The first placement may have set the flag, so it is cleared here to let the check below see
    // the second one alone.
    instance->i_flags &= ~INSTANCE_BBOX_DIRTY;
    const float next[4] = {20 + c.moveBy, 10, 39 + c.moveBy, 29};
    e.Place(next, clip, false);
    EXPECT_EQ(instance->i_x, 23.0f + c.moveBy);
    EXPECT_EQ((instance->i_flags & INSTANCE_BBOX_DIRTY) != 0, c.marked);
    instance->i_spriteindex = -1;
  }
}

// Attach alone is enough to make the body; Place is not called. A body needs both a physics object
// and a room with a physics world, and the last two cases take away one of them each.
TEST_F(UILayerTest, InstanceElementsOfPhysicsObjectsGetBodiesAtTheirOwnAngle) {
  CSprite sprite;
  sprite.m_width = sprite.m_height = 8;
  const SpriteTableSwap sprites({&sprite});
  ObjectDef ball = Object("ball", {}, {});
  ball.sprite = 0;
  ball.usesPhysics = true;
  ball.shape = 1;
  ball.points = {0, 0, 8, 0, 8, 8, 0, 8};
  ObjectDef plain = Object("plain", {}, {});
  plain.sprite = 0;
  AddUILayerChunk(writer_, {});
  RoomDef physics;
  physics.physics = 1;
  // Turns the element's offset of 20, 30 into the body position of 10, 15 expected below.
  physics.pixelsToMetres = 0.5f;
  RoomDef none;
  ASSERT_TRUE(LoadWorld({ball, plain}, {physics, none}, {0, 1}));
  struct Case {
    int32_t room, object;
    bool stretch;
    bool body;
    float imageAngle;
  };
  const Case cases[] = {
      {0, 0, false, true, 30},  // a physics object: a body at the element's place and angle
      {0, 0, true, true, 0},    // stretched: the body keeps the angle the instance loses
      {0, 1, false, false, 30},  // not a physics object
      {1, 0, false, false, 30},  // a room without a world
  };
  int32_t entered = -1;
  CLayer* layer = nullptr;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "room " << c.room << " object " << c.object << " stretch " << c.stretch);
    // Cases are grouped by room, so a room is entered when it changes and not for every case. The
    // layer belongs to the room it was made in, so a new one is made on each entry.
    if (c.room != entered) {
      entered = c.room;
      layer = Layer_Create(Enter(c.room), 1, "ui", LAYER_TYPE_UI);
    }
    CFlexInstanceElement e;
    e.m_objectIndex = c.object;
    e.m_offsetX = 20;
    e.m_offsetY = 30;
    e.m_angle = 30;
    e.m_placement.stretchWidth = c.stretch;
    e.Attach(layer, false);
    CInstance* instance = Instance_FindById(e.m_madeInstanceId);
    ASSERT_NE(instance, nullptr);
    // A stretched instance is drawn at angle 0 while its body still gets the element's 30 degrees.
    EXPECT_EQ(instance->i_imageangle, c.imageAngle);
    ASSERT_EQ(instance->i_physicsObject != nullptr, c.body);
    if (!c.body) continue;
    EXPECT_FLOAT_EQ(instance->i_physicsObject->PositionX(), 10.0f);
    EXPECT_FLOAT_EQ(instance->i_physicsObject->PositionY(), 15.0f);
    // The body's angle is in radians and turns the other way: 30 degrees becomes about -0.5236.
    EXPECT_NEAR(instance->i_physicsObject->Angle(), -30.0f * 3.14159265f / 180.0f, 1e-5f);
  }
}

// The centre is half the 100 by 50 size, 50 and 25, while the far edges are the included ones, 99
// and 49. Anchor 9 takes the point passed in, here 30, 40 in a rectangle that starts at 0, 0.
TEST(FlexPlacementRules, AnchorPoints) {
  const float rect[4] = {0, 0, 99, 49};
  struct Case {
    int32_t anchor;
    float x, y;
  };
  for (const Case& c : std::vector<Case>{{0, 0, 0}, {4, 50, 25}, {8, 99, 49}, {2, 99, 0}, {9, 30, 40}}) {
    FlexPlacement p;
    p.anchor = c.anchor;
    float x, y;
    Flex_AnchorPoint(rect, p, c.anchor == 9 ? 30.0f : 0.0f, c.anchor == 9 ? 40.0f : 0.0f, &x, &y);
    EXPECT_EQ(x, c.x) << c.anchor;
    EXPECT_EQ(y, c.y) << c.anchor;
  }
}

// A tree of node objects laid out and placed as a UI layer places it.
class FlexPlaceTest : public ::testing::Test {
 protected:
  void TearDown() override { FlexPanel_FreeAllNodes(); }

  // Records what Place hands it.
  class Probe : public CFlexElement {
   public:
    void Attach(CLayer*, bool) override {}
    // Reports no size, so the probe does not ask the layout for room.
    void Measure(float* size, flex::Node*, float, float) override { size[0] = size[1] = 0; }
    // Copies the numbers, since the arrays belong to the caller and need not outlive the call.
    void Place(const float* rect, const float* clip, bool clipFlag) override {
      for (int k = 0; k < 4; ++k) {
        nodeRect[k] = rect[k];
        clipRect[k] = clip[k];
      }
      clipped = clipFlag;
    }
    void ToStruct(RValue*) override {}
    float nodeRect[4] = {}, clipRect[4] = {};
    bool clipped = false;
  };

  // Adds a node with a fixed box below parent. Absolute positioning keeps siblings from pushing
  // each other about, so the rectangles follow from the arguments alone.
  FlexChildNode* Child(FlexNodeObject* parent, float left, float top, float w, float h, bool clip) {
    auto* object = new FlexChildNode();
    // Ties object and node together; m_node is usable as a parent from here on.
    flex::Node* n = FlexPanel_NewNode(object);
    n->SetPositionType(flex::PositionType::Absolute);
    n->SetPosition(flex::Edge::Left, flex::Points(left));
    n->SetPosition(flex::Edge::Top, flex::Points(top));
    n->SetWidth(flex::Points(w));
    n->SetHeight(flex::Points(h));
    object->m_clip = clip;
    parent->m_node->InsertChild(n, parent->m_node->ChildCount());
    return object;
  }
};

TEST_F(FlexPlaceTest, NodeRectanglesAndNestedClips) {
  auto* root = new FlexChildNode();
  FlexPanel_NewNode(root);
  FlexChildNode* outer = Child(root, 10, 10, 50, 50, true);
  FlexChildNode* inner = Child(outer, 30, 30, 50, 50, true);
  FlexChildNode* plain = Child(root, 0, 0, 100, 50, false);
  auto* innerProbe = new Probe();
  auto* plainProbe = new Probe();
  inner->m_elements.push_back(innerProbe);
  plain->m_elements.push_back(plainProbe);
  // Place reads the finished layout, so this has to run first, once the tree is complete.
  flex::CalculateLayout(root->m_node, 100, 50, flex::Direction::LTR);
  const float rect[4] = {0, 0, 100, 50};
  FlexNode_Place(root, 0, 0, rect, false);
  // A node 100 by 50 at 0, 0 is handed on as 0..99 and 0..49, while the clip rectangle passed
  // through below keeps its 100 and 50.
  EXPECT_EQ(std::vector<float>(plainProbe->nodeRect, plainProbe->nodeRect + 4), (std::vector<float>{0, 0, 99, 49}));
  EXPECT_FALSE(plainProbe->clipped);
  EXPECT_EQ(std::vector<float>(plainProbe->clipRect, plainProbe->clipRect + 4), (std::vector<float>{0, 0, 100, 50}));
  // Inner (40..89) inside outer (10..59), both inside the given rectangle.
  EXPECT_TRUE(innerProbe->clipped);
  // Positions add up through the parents, so inner starts at 10 + 30 = 40. The right edge is the
  // smallest of 89, 59 and 100; the bottom is the smallest of 89, 59 and 50, so there the given
  // rectangle decides.
  EXPECT_EQ(std::vector<float>(innerProbe->clipRect, innerProbe->clipRect + 4), (std::vector<float>{40, 40, 59, 50}));
}

// Without elements there is nothing to measure, so a limit or an open size gives 0, while an exact
// size is returned as given.
TEST_F(FlexPlaceTest, LeafWithoutElementsMeasures) {
  auto* leaf = new FlexChildNode();
  flex::Node* n = FlexPanel_NewNode(leaf);
  const flex::Size atMost = FlexNode_MeasureElements(n, 200, flex::MeasureMode::AtMost, 10, flex::MeasureMode::Undefined);
  EXPECT_EQ(atMost.width, 0.0f);
  EXPECT_EQ(atMost.height, 0.0f);
  const flex::Size exactly = FlexNode_MeasureElements(n, 200, flex::MeasureMode::Exactly, 10, flex::MeasureMode::Exactly);
  EXPECT_EQ(exactly.width, 200.0f);
  EXPECT_EQ(exactly.height, 10.0f);
}

}  // namespace
}  // namespace test
