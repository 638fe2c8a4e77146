// The layer group's builtins against rooms built in memory: every
// builtin's fallback result, count message and not-found report from one
// table, then whole layers, the target room, lists, depths and moves.
#include "Files/Function/Function_Layer.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "Files/Code/Code_Args.h"
#include "Files/Code/Code_Convert.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/ScriptArray.h"
#include "Files/Code/VM_State.h"
#include "Files/Function/Function_Game_Tilemap.h"
#include "Files/Function/Function_Core.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Object/Object_Lists.h"
#include "Files/Object/Object_State.h"
#include "Files/Room/Room_Instances.h"
#include "Files/Room/Room_LayerElements.h"
#include "Files/Room/Room_LayerList.h"
#include "Files/Room/Room_LayerPools.h"
#include "Files/Room/Room_LayerScripts.h"
#include "Files/Room/Room_Layers.h"
#include "Files/Room/Room_Main.h"
#include "Files/Room/Room_TilemapDraw.h"
#include "Files/ScriptObject/QVObjectBase.h"
#include "support/BuiltinCall.h"
#include "support/ConsoleCapture.h"
#include "support/LayerTestSupport.h"
#include "support/LayerBuiltinWorld.h"
#include "support/RoomWorld.h"
#include "support/Values.h"

namespace {

using test::Real;
using test::Ref;
using LayerBuiltins = test::LayerBuiltinWorld;

// ---- One table of the conventions ----

enum Preset { kNumber, kLayerRef, kShaderRef, kScriptRef, kFalse, kUndefined };
// Says where a failed lookup must show up. kRaised text is read with Errors() and kConsole text
// with Console(), while kSilent demands that both stay empty. kNoLookup marks builtins whose
// arguments name nothing that could be missing, and the lookup test skips those rows.
enum Channel { kSilent, kConsole, kRaised, kNoLookup };

// One row serves two tests: the count test uses argc, countMessage and preset, and the lookup test
// uses argc, preset, missing and missingText. The preset is shared because a builtin answers the
// same fallback whether it refuses the count or fails to find its target.
struct ConventionCase {
  const char* name;
  int32_t argc;  // the count the builtin accepts
  // Compared in full, so it is spelled out for each row and not built from the name. The wording
  // varies, tilemap_set ends in a newline, and tile_get_empty reports itself as
  // tilemap_tile_get_empty.
  const char* countMessage;
  Preset preset;
  // Read for kNumber alone. The reference presets always expect index -1, and kFalse and
  // kUndefined carry their value in the preset itself, so the number in those rows has no effect.
  double presetValue;
  // A row with any channel but kNoLookup needs argc of at least 1, since the lookup test writes
  // the bad target into args[0].
  Channel missing;  // with a layer "nope", an element 9999 or a tile set 99
  const char* missingText;
};

// Names are more than labels here. The lookup test searches them for "tile" and "element_" to
// decide which kind of missing target to pass, so a new row whose name breaks that pattern needs a
// change there as well. Console texts end in a newline, and the raised text of layer_add_instance
// does not.
const ConventionCase kConventions[] = {
    {"layer_get_id", 1, "layer_get_id() - takes a single argument", kLayerRef, -1, kSilent, ""},
    {"layer_get_depth", 1, "layer_get_depth() - wrong number of arguments", kNumber, -1, kConsole,
     "layer_get_depth() - layer not found in current room\n"},
    {"layer_destroy", 1, "layer_destroy() - wrong number of arguments", kNumber, -1, kConsole,
     "layer_destroy() - layer not found in current room\n"},
    {"layer_destroy_instances", 1, "layer_destroy_instances() - takes one argument", kNumber, -1, kConsole,
     "layer_destroy_instances() - can't find specified layer\n"},
    {"layer_add_instance", 2, "layer_add_instance() - wrong number of arguments", kNumber, -1, kRaised,
     "layer_add_instance() - could not find specified layer in current room"},
    {"layer_has_instance", 2, "layer_has_instance() - wrong number of arguments", kFalse, 0, kConsole,
     "layer_has_instance() - could not find specified layer in current room\n"},
    {"layer_set_visible", 2, "layer_set_visible() - wrong number of arguments", kNumber, -1, kConsole,
     "layer_set_visible() - could not find specified layer in current room\n"},
    {"layer_get_visible", 1, "layer_get_visible() - wrong number of arguments", kNumber, 0, kConsole,
     "layer_get_visible() - could not find specified layer in current room\n"},
    {"layer_exists", 1, "layer_exists() - wrong number of arguments", kNumber, 0, kSilent, ""},
    {"layer_x", 2, "layer_x() - wrong number of arguments", kNumber, -1, kSilent, ""},
    {"layer_y", 2, "layer_y() - wrong number of arguments", kNumber, -1, kSilent, ""},
    {"layer_get_x", 1, "layer_get_x() - wrong number of arguments", kNumber, 0, kSilent, ""},
    {"layer_get_y", 1, "layer_get_y() - wrong number of arguments", kNumber, 0, kSilent, ""},
    {"layer_hspeed", 2, "layer_hspeed() - wrong number of arguments", kNumber, -1, kSilent, ""},
    {"layer_vspeed", 2, "layer_vspeed() - wrong number of arguments", kNumber, -1, kSilent, ""},
    {"layer_get_hspeed", 1, "layer_get_hspeed() - wrong number of arguments", kNumber, 0, kSilent, ""},
    {"layer_get_vspeed", 1, "layer_get_vspeed() - wrong number of arguments", kNumber, 0, kSilent, ""},
    {"layer_get_flexpanel_node", 1, "layer_get_flexpanel_node() - wrong number of arguments", kUndefined, 0, kSilent,
     ""},
    {"layer_script_begin", 2, "layer_script_begin() - wrong number of arguments", kNumber, -1, kSilent, ""},
    {"layer_script_end", 2, "layer_script_end() - wrong number of arguments", kNumber, -1, kSilent, ""},
    {"layer_shader", 2, "layer_shader() - wrong number of arguments", kNumber, -1, kSilent, ""},
    {"layer_get_script_begin", 1, "layer_get_script_begin() - wrong number of arguments", kScriptRef, -1, kSilent, ""},
    {"layer_get_script_end", 1, "layer_get_script_end() - wrong number of arguments", kScriptRef, -1, kSilent, ""},
    {"layer_get_shader", 1, "layer_get_shader() - wrong number of arguments", kShaderRef, -1, kSilent, ""},
    {"layer_get_all", 0, "layer_get_all() - doesn't take any arguments", kNumber, -1, kNoLookup, ""},
    {"layer_get_all_elements", 1, "layer_get_all_elements() - takes one argument", kNumber, -1, kConsole,
     "layer_get_all_elements() - can't find specified layer\n"},
    {"layer_get_name", 1, "layer_get_name() - takes a layer name or ID", kNumber, -1, kConsole,
     "layer_get_name() - can't find specified layer\n"},
    {"layer_depth", 2, "layer_depth() - wrong number of parameters", kNumber, -1, kConsole,
     "layer_depth() - can't find specified layer\n"},
    {"layer_get_element_layer", 1, "layer_get_element_layer() - takes a single parameter", kNumber, -1, kConsole,
     "layer_get_element_layer() - can't find specified element\n"},
    {"layer_get_element_type", 1, "layer_get_element_type() - takes a single parameter", kNumber, -1, kConsole,
     "layer_get_element_type() - can't find specified element\n"},
    {"layer_element_move", 2, "layer_element_move() - takes two parameters", kNumber, -1, kConsole,
     "layer_element_move() - can't find specified element\n"},
    {"layer_force_draw_depth", 2, "layer_force_draw_depth() - takes two parameters", kUndefined, 0, kNoLookup, ""},
    {"tilemap_tileset", 2, "tilemap_tileset() - wrong number of arguments", kNumber, -1, kSilent, ""},
    {"tilemap_x", 2, "tilemap_x() - wrong number of arguments", kNumber, -1, kSilent, ""},
    {"tilemap_y", 2, "tilemap_y() - wrong number of arguments", kNumber, -1, kSilent, ""},
    {"tilemap_set", 4, "tilemap_set() - wrong number of arguments\n", kFalse, 0, kConsole,
     "tilemap_set() - couldn't find specified tilemap\n"},
    {"tilemap_set_at_pixel", 4, "tilemap_set_at_pixel() - wrong number of arguments", kFalse, 0, kConsole,
     "tilemap_set_at_pixel() - couldn't find specified tilemap\n"},
    {"tilemap_get_tileset", 1, "tilemap_get_tileset() - wrong number of arguments", kNumber, -1, kSilent, ""},
    {"tilemap_get_tile_width", 1, "tilemap_get_tile_width() - wrong number of arguments", kNumber, -1, kSilent, ""},
    {"tilemap_get_tile_height", 1, "tilemap_get_tile_height() - wrong number of arguments", kNumber, -1, kSilent, ""},
    {"tilemap_get_width", 1, "tilemap_get_width() - wrong number of arguments", kNumber, -1, kSilent, ""},
    {"tilemap_get_height", 1, "tilemap_get_height() - wrong number of arguments", kNumber, -1, kSilent, ""},
    {"tilemap_set_width", 2, "tilemap_set_width() - wrong number of arguments", kNumber, -1, kSilent, ""},
    {"tilemap_set_height", 2, "tilemap_set_height() - wrong number of arguments", kNumber, -1, kSilent, ""},
    {"tilemap_get_x", 1, "tilemap_get_x() - wrong number of arguments", kNumber, -1, kSilent, ""},
    {"tilemap_get_y", 1, "tilemap_get_y() - wrong number of arguments", kNumber, -1, kSilent, ""},
    {"tilemap_get", 3, "tilemap_get() - wrong number of arguments", kNumber, -1, kConsole,
     "tilemap_get() - couldn't find specified tilemap\n"},
    {"tilemap_get_at_pixel", 3, "tilemap_get_at_pixel() - wrong number of arguments", kNumber, -1, kConsole,
     "tilemap_get_at_pixel() - couldn't find specified tilemap\n"},
    {"tilemap_get_cell_x_at_pixel", 3, "tilemap_get_cell_x_at_pixel() - wrong number of arguments", kNumber, -1,
     kConsole, "tilemap_get_cell_x_at_pixel() - couldn't find specified tilemap\n"},
    {"tilemap_get_cell_y_at_pixel", 3, "tilemap_get_cell_y_at_pixel() - wrong number of arguments", kNumber, -1,
     kConsole, "tilemap_get_cell_y_at_pixel() - couldn't find specified tilemap\n"},
    {"tilemap_clear", 2, "tilemap_clear() - wrong number of arguments", kNumber, -1, kSilent, ""},
    {"tilemap_set_mask", 2, "tilemap_set_mask() - wrong number of arguments", kNumber, -1, kConsole,
     "tilemap_set_mask() - couldn't find specified tilemap\n"},
    {"tilemap_get_mask", 1, "tilemap_get_mask() - wrong number of arguments", kNumber, -1, kConsole,
     "tilemap_get_mask() - couldn't find specified tilemap\n"},
    {"tilemap_get_frame", 1, "tilemap_get_frame() - wrong number of arguments", kNumber, -1, kConsole,
     "tilemap_get_frame() - couldn't find specified tilemap\n"},
    {"draw_tilemap", 3, "draw_tilemap() - wrong number of arguments", kNumber, -1, kConsole,
     "draw_tilemap() - couldn't find specified tilemap\n"},
    {"draw_tile", 5, "draw_tile() - wrong number of arguments", kNumber, -1, kConsole,
     "draw_tile() - couldn't find specified tilemap\n"},
    {"tilemap_set_global_mask", 1, "tilemap_set_global_mask() - wrong number of arguments", kNumber, -1, kNoLookup, ""},
    {"tile_set_empty", 1, "tile_set_empty() - wrong number of arguments", kNumber, -1, kNoLookup, ""},
    {"tile_set_index", 2, "tile_set_index() - wrong number of arguments", kNumber, -1, kNoLookup, ""},
    {"tile_set_flip", 2, "tile_set_flip() - wrong number of arguments", kNumber, -1, kNoLookup, ""},
    {"tile_set_mirror", 2, "tile_set_mirror() - wrong number of arguments", kNumber, -1, kNoLookup, ""},
    {"tile_set_rotate", 2, "tile_set_rotate() - wrong number of arguments", kNumber, -1, kNoLookup, ""},
    {"tile_get_empty", 1, "tilemap_tile_get_empty() - wrong number of arguments", kNumber, -1, kNoLookup, ""},
    {"tile_get_index", 1, "tilemap_tile_get_index() - wrong number of arguments", kNumber, -1, kNoLookup, ""},
    {"tile_get_flip", 1, "tilemap_tile_get_flip() - wrong number of arguments", kNumber, -1, kNoLookup, ""},
    {"tile_get_mirror", 1, "tilemap_tile_get_mirror() - wrong number of arguments", kNumber, -1, kNoLookup, ""},
    {"tile_get_rotate", 1, "tilemap_tile_get_rotate() - wrong number of arguments", kNumber, -1, kNoLookup, ""},
};

// Checks the value's kind before its content, so equal numbers of different kinds do not pass for
// each other. layer_has_instance must give a boolean 0 and layer_get_visible a real 0; swapping
// the two kinds would fail both rows.
bool IsPreset(const RValue& r, const ConventionCase& c) {
  switch (c.preset) {
    case kNumber: return r.kind == VALUE_REAL && r.val == c.presetValue;
    // A missing layer is still a typed reference: the index is -1, but the reference kind has to
    // be Layer. A plain real -1 is refused here.
    case kLayerRef: return r.kind == VALUE_REF && RefTypeOf(&r) == RefKind::Layer && RefIndexOf(&r) == -1;
    case kShaderRef: return r.kind == VALUE_REF && RefTypeOf(&r) == RefKind::Shader && RefIndexOf(&r) == -1;
    case kScriptRef: return r.kind == VALUE_REF && RefTypeOf(&r) == RefKind::Script && RefIndexOf(&r) == -1;
    case kFalse: return r.kind == VALUE_BOOL && r.val == 0;
    // No value is compared, because an undefined result is recognised by its kind alone.
    case kUndefined: return r.kind == VALUE_UNDEFINED;
  }
  return false;
}

// Every row runs against the same layer, so a refusal has to be complete: if layer_destroy acted
// despite the extra argument, the rows after it and the final speed check would work on a
// destroyed layer.
TEST_F(LayerBuiltins, AWrongCountRaisesTheCountMessageAndLeavesThePreset) {
  // A real layer rules out a lookup failure as the cause of the fallback. For layer_x, which
  // accepts two arguments, the call gets three references to this layer.
  CLayer* layer = NewLayer(0, "ground");
  // A speed other than zero makes a write visible. The layer_hspeed row passes a layer reference
  // as the speed, and the check after the loop would catch it if it were stored.
  layer->m_hspeed = 3;
  for (const ConventionCase& c : kConventions) {
    // One more argument than accepted, each a real layer, so only the count can refuse.
    std::vector<RValue> args(static_cast<size_t>(c.argc + 1), LayerRef(layer));
    const RValue r = Call(c.name, args);
    EXPECT_TRUE(IsPreset(r, c)) << c.name << " gave kind " << r.kind << " value " << r.val;
    // The whole captured text is compared, so each row also proves that nothing was raised besides
    // its own message and nothing is left over from the row before.
    EXPECT_EQ(Errors(), c.countMessage) << c.name;
    EXPECT_EQ(Console(), "") << c.name;
  }
  EXPECT_EQ(layer->m_hspeed, 3.0f) << "a refused setter changes nothing";
}

// Each call has the accepted number of arguments, so the count check passes and the fallback can
// come from the failed lookup. The row then says which channel carries the report.
TEST_F(LayerBuiltins, AMissingLayerElementOrTileSetIsReportedOnItsOwnChannel) {
  for (const ConventionCase& c : kConventions) {
    if (c.missing == kNoLookup) continue;
    // Matches the tilemap_ names as well as draw_tile and draw_tilemap. The tile_set_ and
    // tile_get_ names would match too, but their rows are kNoLookup and have been skipped by now.
    const bool tiles = std::string(c.name).find("tile") != std::string::npos;
    // The trailing underscore matters. layer_get_element_type takes an element id and matches,
    // while layer_get_all_elements takes a layer, has an "s" after "element", and so gets the name
    // "nope".
    const bool element = std::string(c.name).find("element_") != std::string::npos;
    // A layer named "nope", an element 9999 or a tile set 99; the rest are plain zeros.
    std::vector<RValue> args(static_cast<size_t>(c.argc), Real(0));
    // draw_tile is singled out because its first argument is a tile set, not a tile map element.
    // The tile test comes first, then the element test, and whatever is left takes a layer.
    args[0] = tiles ? Real(std::string(c.name) == "draw_tile" ? 99 : 9999) : element ? Real(9999) : Text("nope");
    // Both the element and the target layer are missing in this call, yet the row expects just the
    // element message, so the element has to be looked up and reported first.
    if (std::string(c.name) == "layer_element_move") args[1] = Text("nope");
    const RValue r = Call(c.name, args);
    EXPECT_TRUE(IsPreset(r, c)) << c.name << " gave kind " << r.kind << " value " << r.val;
    // Both channels are checked on every row. A raised message must leave the console empty, a
    // console message must raise nothing, and a silent row must leave both empty.
    EXPECT_EQ(Errors(), c.missing == kRaised ? c.missingText : "") << c.name;
    EXPECT_EQ(Console(), c.missing == kConsole ? c.missingText : "") << c.name;
  }
}

// One layer is asked for by name, by reference and by plain number, and all three must agree. The
// second half takes the current room away to show what the same lookups answer without one.
TEST_F(LayerBuiltins, LookupsFollowTheRoomAndTheArgumentKind) {
  CLayer* layer = NewLayer(0, "Ground");
  // The layer was made as "Ground", so finding it as "gROUND" shows that names are matched without
  // regard to case.
  EXPECT_EQ(Num("layer_exists", {Text("gROUND")}), 1);
  EXPECT_EQ(Num("layer_exists", {LayerRef(layer)}), 1);
  EXPECT_EQ(Num("layer_exists", {Real(layer->m_id)}), 1);
  EXPECT_EQ(Num("layer_exists", {Real(-1)}), 0);
  // A reference of another kind is the getter's type error and finds nothing.
  EXPECT_EQ(Num("layer_exists", {Ref(RefKind::Sprite, layer->m_id)}), 0);
  EXPECT_NE(Errors().find("incorrect type (sprite)"), std::string::npos);
  // layer_get_id answers its preset before the count when there is no room at all.
  g_CurrentRoom = nullptr;
  // Called with no arguments although one is required. With a room this would be a count error, so
  // the empty Errors() below proves that the room is tested first.
  const RValue none = Call("layer_get_id", {});
  EXPECT_EQ(RefTypeOf(&none), RefKind::Layer);
  EXPECT_EQ(RefIndexOf(&none), -1);
  EXPECT_EQ(Errors(), "");
  // Before the first room every lookup fails.
  EXPECT_EQ(Num("layer_exists", {Text("ground")}), 0);
  EXPECT_EQ(Num("layer_get_depth", {Text("ground")}), -1);
  EXPECT_EQ(Console(), "layer_get_depth() - layer not found in current room\n");
  // g_CurrentRoom is a global, so the null set above would otherwise last beyond the end of this
  // test.
  g_CurrentRoom = room_;
}

// A queued element is not yet gone: its memory and id can still be read through map, but the tile
// map builtins must already treat it as missing.
TEST_F(LayerBuiltins, AQueuedElementIsNoLongerFoundByItsKind) {
  CLayer* layer = NewLayer(0, "tiles");
  CLayerTilemapElement* map = Tilemap_Create(room_, layer->m_id, 0, 0, 0, 3, 2);
  ASSERT_NE(map, nullptr);
  // Establishes that the id is found while the element is live, so the -1 after queueing comes
  // from the queueing and not from a wrong id.
  EXPECT_EQ(Num("tilemap_get_width", {Real(map->m_id)}), 3);
  Layer_QueueElementDelete(map);
  // tilemap_get_width fails silently, whereas draw_tilemap below reports to the console, as their
  // table rows say. Both must reject the queued element.
  EXPECT_EQ(Num("tilemap_get_width", {Real(map->m_id)}), -1);
  EXPECT_EQ(Num("draw_tilemap", {Real(map->m_id), Real(0), Real(0)}), -1);
  EXPECT_EQ(Console(), "draw_tilemap() - couldn't find specified tilemap\n");
  // The kind-blind queries still find it, with the pending bit in its kind word.
  EXPECT_EQ(Num("layer_get_element_type", {Real(map->m_id)}), LAYER_ELEMENT_TILEMAP + 65536);
  EXPECT_EQ(Num("layer_get_element_layer", {Real(map->m_id)}), layer->m_id);
  // A sprite element's id is no tile map.
  CLayerSpriteElement* sprite = LayerPool_AllocSpriteElement();
  // The id belongs to a live element of the same room and layer, so the lookup that follows can
  // fail on the kind alone.
  const int32_t spriteId = Layer_AddElement(room_, layer, sprite, false);
  EXPECT_EQ(Num("tilemap_get_width", {Real(spriteId)}), -1);
}

// ---- Whole layers ----

TEST_F(LayerBuiltins, CreatedLayersAreNamedByIdOrTypedByTheirName) {
  // Fixes the next id so that the generated name can be predicted. The counter is raised before
  // use: 25 becomes 26, which is 1a in hexadecimal, giving "_layer_1a".
  g_LayerSystem.layerIdCounter = 25;
  const RValue made = Call("layer_create", {Real(7)});
  ASSERT_EQ(made.kind, VALUE_REF);
  EXPECT_EQ(RefIndexOf(&made), 26);
  CLayer* layer = Layer_FindById(room_, 26);
  ASSERT_NE(layer, nullptr);
  EXPECT_STREQ(layer->m_pName, "_layer_1a");
  EXPECT_EQ(layer->m_depth, 7);
  const RValue found = Call("layer_get_id", {Text("_LAYER_1A")});
  EXPECT_EQ(RefIndexOf(&found), 26);
  // The first name also contains "gui_layer", so the overlay form must not be taken for the plain
  // interface form. The upper-case "GUI_LAYER" gives a room layer: the type prefix is
  // case-sensitive, although finding a layer by name is not.
  struct Case {
    const char* name;
    int32_t type;
  } cases[] = {{"top_gui_gui_layer_x", LAYER_TYPE_UI_OVERLAY},
               {"gui_layer_hud", LAYER_TYPE_UI},
               {"GUI_LAYER", LAYER_TYPE_ROOM},
               {"plain", LAYER_TYPE_ROOM}};
  for (const Case& c : cases) {
    // The extra 99 is accepted without changing the result. The type still follows from the name,
    // which the next checks read both from the layer and through layer_get_type.
    const RValue r = Call("layer_create", {Real(0), Text(c.name), Real(99)});
    const CLayer* l = Layer_FindById(room_, RefIndexOf(&r));
    ASSERT_NE(l, nullptr) << c.name;
    EXPECT_EQ(l->m_layerType, c.type) << c.name;
    EXPECT_EQ(Num("layer_get_type", {Text(c.name)}), c.type) << c.name;
  }
  Call("layer_create", {});
  EXPECT_EQ(Errors(), "layer_create() - must have at least 1 argument");
}

// The room holds three layers once the instance at depth 50 exists, because no named layer lies at
// that depth and an automatic one is made for it. The script-facing lists must show two.
TEST_F(LayerBuiltins, ListsLeaveOutAutomaticLayersAndDeadInstances) {
  NewLayer(100, "far");
  CLayer* near = NewLayer(0, "near");
  CInstance* onDepth = Room_CreateInstanceAtDepth(50, 0, 0, 0);
  ASSERT_NE(onDepth, nullptr);
  const std::vector<int32_t> all = RefIndices(Call("layer_get_all", {}));
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0], near->m_id) << "depth 0 comes before depth 100";
  // The automatic layer is the sole one at depth 50, so the query finds nothing to list. The
  // answer is then an array holding a single -1, not an empty array.
  EXPECT_EQ(RefIndices(Call("layer_get_id_at_depth", {Real(50)})), std::vector<int32_t>{-1});
  EXPECT_EQ(RefIndices(Call("layer_get_id_at_depth", {Real(0)})), std::vector<int32_t>{near->m_id});

  CInstance* alive = InstanceOn(near);
  CInstance* destroyed = InstanceOn(near);
  CInstance* cleaning = InstanceOn(near);
  // The flags are set by hand, which leaves both instances linked into the layer. Of its four
  // elements, three instances and a tile map, the list must drop these two and return two ids.
  destroyed->i_flags |= INSTANCE_DESTROYED;
  cleaning->i_flags |= INSTANCE_EXCLUDED;
  CLayerTilemapElement* map = Tilemap_Create(room_, near->m_id, 0, 0, 0, 1, 1);
  const std::vector<int32_t> ids = RefIndices(Call("layer_get_all_elements", {LayerRef(near)}));
  ASSERT_EQ(ids.size(), 2u);
  EXPECT_EQ(ids[1], map->m_id);
  // The live instance can still be traced to its layer by its own instance id, which is a
  // different number from the element id in the list above.
  EXPECT_EQ(Layer_GetInstanceLayerId(room_, alive->i_id), near->m_id);
  // Undoes the hand-made marks, so that code running later does not meet instances flagged as dead
  // that never went through destruction.
  destroyed->i_flags &= ~INSTANCE_DESTROYED;
  cleaning->i_flags &= ~INSTANCE_EXCLUDED;

  CLayer* unnamed = Layer_Create(room_, 5, nullptr, LAYER_TYPE_ROOM);
  // The layer was made with a null name. The builtin must still answer a string, an empty one, so
  // scripts do not receive another kind of value.
  const RValue name = Call("layer_get_name", {LayerRef(unnamed)});
  ASSERT_EQ(name.kind, VALUE_STRING);
  EXPECT_STREQ(RValueStringText(&name), "");
}

// Covers two ways of losing instances: destroying the layer itself, and emptying a layer that goes
// on existing with its other elements.
TEST_F(LayerBuiltins, DestroyingALayerDestroysItsInstances) {
  CLayer* layer = NewLayer(0, "doomed");
  CInstance* i = InstanceOn(layer);
  Call("layer_destroy", {Text("doomed")});
  EXPECT_EQ(Layer_FindByName(room_, "doomed"), nullptr);
  // The instance is still readable through its pointer after the layer is gone. Destruction shows
  // as a flag on it here, not as freed memory.
  EXPECT_NE(i->i_flags & INSTANCE_DESTROYED, 0u);

  CLayer* other = NewLayer(0, "cleared");
  CInstance* a = InstanceOn(other);
  CInstance* b = InstanceOn(other);
  Tilemap_Create(room_, other->m_id, 0, 0, 0, 1, 1);
  Call("layer_destroy_instances", {LayerRef(other)});
  EXPECT_NE(a->i_flags & INSTANCE_DESTROYED, 0u);
  EXPECT_NE(b->i_flags & INSTANCE_DESTROYED, 0u);
  // The instances must also be unlinked, not just flagged. Of three elements the tile map is the
  // one left, which the count below confirms.
  EXPECT_EQ(test::InstancesOn(other), 0);
  EXPECT_EQ(other->m_elements.count, 1) << "the tile map stays";
}

// The second argument may be an instance id or an object index. The instance is of object 1, a
// child of object 0, so asking for 0 or 1 must both find it, and on its own layer alone.
TEST_F(LayerBuiltins, HasInstanceAnswersWithTheBooleanKindForIdsAndObjects) {
  CLayer* layer = NewLayer(0, "l");
  CLayer* elsewhere = NewLayer(10, "e");
  CInstance* child = InstanceOn(layer, 1);
  const RValue byId = Call("layer_has_instance", {LayerRef(layer), Real(child->i_id)});
  EXPECT_EQ(byId.kind, VALUE_BOOL);
  EXPECT_EQ(byId.val, 1.0);
  EXPECT_EQ(Num("layer_has_instance", {LayerRef(elsewhere), Real(child->i_id)}), 0);
  EXPECT_EQ(Num("layer_has_instance", {LayerRef(layer), Real(0)}), 1) << "the parent object matches its child";
  EXPECT_EQ(Num("layer_has_instance", {LayerRef(layer), Real(1)}), 1);
  EXPECT_EQ(Num("layer_has_instance", {LayerRef(elsewhere), Real(0)}), 0);
  // 199999 names no instance, which is a different case from an existing instance on another
  // layer: the answer is 0 in both, but this one also prints a message.
  EXPECT_EQ(Num("layer_has_instance", {LayerRef(layer), Real(199999)}), 0);
  EXPECT_EQ(Console(), "layer_has_instance() - could not find specified instance\n");
}

// The same call on two layer types has different reach. On a room layer it changes the visible
// field and leaves the instances alone; on an interface layer it also activates or deactivates
// them.
TEST_F(LayerBuiltins, HidingAnInterfaceLayerDeactivatesItsInstancesAndARoomLayerKeepsThem) {
  CLayer* room = NewLayer(0, "world");
  CLayer* ui = Layer_Create(room_, 0, "hud", LAYER_TYPE_UI);
  CInstance* kept = InstanceOn(room);
  CInstance* hidden = InstanceOn(ui);
  // The activation set and the change flags are globals. They are cleared first so that the checks
  // below see what these calls did and not what ran earlier.
  ActivationSet_Clear();
  InstanceListsChanged = {};
  Call("layer_set_visible", {LayerRef(room), Real(0)});
  EXPECT_EQ(room->m_visible, 0);
  EXPECT_EQ(kept->i_flags & INSTANCE_DEACTIVATED, 0u);
  EXPECT_FALSE(InstanceListsChanged.active);
  Call("layer_set_visible", {LayerRef(ui), Real(0)});
  EXPECT_NE(hidden->i_flags & INSTANCE_DEACTIVATED, 0u);
  EXPECT_TRUE(ActivationSet_Contains(hidden));
  // Deactivating moves an instance out of the active list and into the inactive one, so both have
  // to be marked as changed.
  EXPECT_TRUE(InstanceListsChanged.active && InstanceListsChanged.inactive);
  EXPECT_EQ(Num("layer_get_visible", {LayerRef(ui)}), 0);
  Call("layer_set_visible", {LayerRef(ui), Real(1)});
  EXPECT_EQ(hidden->i_flags & INSTANCE_DEACTIVATED, 0u);
  // Empties the global set again, since it was seen holding an instance that belongs to this
  // test's room.
  ActivationSet_Clear();
}

// A move has to update both sides: the layer id stored in the instance and the element lists of
// the two layers. Checking the old layer's count catches an instance that ends up listed twice.
TEST_F(LayerBuiltins, AddInstanceMovesALiveInstanceBetweenLayers) {
  CLayer* from = NewLayer(0, "from");
  CLayer* to = NewLayer(20, "to");
  CInstance* i = InstanceOn(from);
  Call("layer_add_instance", {LayerRef(to), Real(i->i_id)});
  EXPECT_EQ(i->i_layer, to->m_id);
  EXPECT_EQ(test::InstancesOn(from), 0);
  EXPECT_EQ(test::InstancesOn(to), 1);
  // In the running room an id must name an existing instance, and 123456 does not. The same id is
  // accepted when another room is the target, because there it is merely recorded.
  Call("layer_add_instance", {LayerRef(to), Real(123456)});
  EXPECT_EQ(Errors(), "layer_add_instance() - could not find specified instance");
}

// Writes through the setters and reads back through the getters. The values differ from one
// another, so a setter writing to its neighbour's field would show up, and 12.5 shows that offsets
// keep fractions.
TEST_F(LayerBuiltins, OffsetsAndSpeedsOfRoomLayers) {
  CLayer* layer = NewLayer(0, "scroll");
  Call("layer_x", {LayerRef(layer), Real(12.5)});
  Call("layer_y", {LayerRef(layer), Real(-3)});
  Call("layer_hspeed", {LayerRef(layer), Real(2)});
  Call("layer_vspeed", {LayerRef(layer), Real(4)});
  Call("layer_shader", {LayerRef(layer), Real(7)});
  EXPECT_EQ(Num("layer_get_x", {LayerRef(layer)}), 12.5);
  EXPECT_EQ(Num("layer_get_y", {LayerRef(layer)}), -3);
  EXPECT_EQ(Num("layer_get_hspeed", {LayerRef(layer)}), 2);
  EXPECT_EQ(Num("layer_get_vspeed", {LayerRef(layer)}), 4);
  const RValue shader = Call("layer_get_shader", {LayerRef(layer)});
  EXPECT_EQ(RefTypeOf(&shader), RefKind::Shader);
  EXPECT_EQ(RefIndexOf(&shader), 7);
  // An interface layer's offsets live in its interface record, and none is bound.
  CLayer* ui = Layer_Create(room_, 0, "hud", LAYER_TYPE_UI);
  // With no interface record bound the write has nowhere to go. It must not land in the layer's
  // own offset field, and the getter must answer 0, not 5.
  Call("layer_x", {LayerRef(ui), Real(5)});
  EXPECT_EQ(ui->m_xoffset, 0.0f);
  EXPECT_EQ(Num("layer_get_x", {LayerRef(ui)}), 0);
}

TEST_F(LayerBuiltins, LayerScriptsAreKeptAndARealOneMakesTheScriptInstance) {
  // The script instance outlives a single call, so it is dropped first. Otherwise the null check
  // after setting -1 could meet one made earlier.
  Layer_ForgetScriptInstance();
  CLayer* layer = NewLayer(0, "scripted");
  // Never set: the number -1.
  RValue none = Call("layer_get_script_begin", {LayerRef(layer)});
  // A found layer without a script answers a plain real -1. The table's rows for a missing layer
  // expect a script reference with index -1 instead, so the two cases can be told apart by kind.
  EXPECT_EQ(none.kind, static_cast<uint32_t>(VALUE_REAL));
  EXPECT_EQ(none.val, -1);
  EXPECT_EQ(Num("layer_script_begin", {LayerRef(layer), Real(-1)}), -1);
  EXPECT_EQ(Layer_ScriptInstance(), nullptr) << "-1 is no script";
  // The setter returns -1 here even though it succeeds, so its result says nothing about success.
  // The new script instance and the value read back are the evidence.
  EXPECT_EQ(Num("layer_script_begin", {LayerRef(layer), Real(3)}), -1);
  ASSERT_NE(Layer_ScriptInstance(), nullptr);
  EXPECT_EQ(Num("layer_get_script_begin", {LayerRef(layer)}), 3);
  Call("layer_script_end", {LayerRef(layer), Real(0)});
  EXPECT_EQ(Num("layer_get_script_end", {LayerRef(layer)}), 0);
  EXPECT_EQ(Errors(), "");
  Layer_ForgetScriptInstance();
}

// ---- Target room ----

TEST_F(LayerBuiltins, TheTargetRoomsAssetIsEditedAndEnteringItShowsTheChange) {
  Call("layer_set_target_room", {Real(1)});
  EXPECT_EQ(Num("layer_get_target_room", {}), 1);
  const RValue made = Call("layer_create", {Real(30), Text("far_away")});
  // The new layer must not appear in the running room. Finding it in both places would mean that
  // the target setting had been ignored or applied twice.
  EXPECT_EQ(Layer_FindByName(room_, "far_away"), nullptr);
  CLayer* inAsset = Layer_FindByName(Room_Get(1), "far_away");
  ASSERT_NE(inAsset, nullptr);
  EXPECT_EQ(inAsset->m_id, RefIndexOf(&made));
  // Not running: the instance id is recorded without being looked up.
  Call("layer_add_instance", {Text("far_away"), Real(123456)});
  EXPECT_EQ(Errors(), "");
  const auto* recorded =
      LayerIdMap_Value<CLayerInstanceElement>(LayerInstanceMap_Find(&Room_Get(1)->layerContainers.instanceMap, 123456));
  ASSERT_NE(recorded, nullptr);
  EXPECT_EQ(recorded->m_layer, inAsset);
  // Adding the same id again must leave one element on the layer, so repeated edits of a room's
  // asset do not pile up records for one instance.
  Call("layer_add_instance", {Text("far_away"), Real(123456)});
  EXPECT_EQ(test::InstancesOn(inAsset), 1) << "the second record replaces the first";

  // After the reset the target reads -1, and later layer calls address the running room again.
  // Entering room 1 then shows that the layer added to its asset is carried into the room that
  // runs.
  Call("layer_reset_target_room", {});
  EXPECT_EQ(Num("layer_get_target_room", {}), -1);
  CRoom* entered = Enter(1, false);
  EXPECT_NE(Layer_FindByName(entered, "far_away"), nullptr);
}

// The getter returns the number exactly as it was set, even when it names no room. The fallback to
// the running room takes place when a layer builtin uses the target, not when it is stored.
TEST_F(LayerBuiltins, AnIndexNamingNoRoomAddressesTheRunningRoom) {
  for (double target : {-5.0, 77.0}) {
    Call("layer_set_target_room", {Real(target)});
    EXPECT_EQ(Num("layer_get_target_room", {}), target);
    const RValue made = Call("layer_create", {Real(1)});
    EXPECT_NE(Layer_FindById(room_, RefIndexOf(&made)), nullptr) << target;
  }
}

// ---- Depths and moves ----

TEST_F(LayerBuiltins, DepthChangesMoveTheLayersInstancesButNotOnAnInterfaceLayer) {
  CLayer* layer = NewLayer(10, "deep");
  CInstance* i = InstanceOn(layer);
  // Starts the global queue at zero so the counts below are exact: still 0 after setting the same
  // depth, then 1 after a real change.
  Layer_ClearDepthChanges();
  Call("layer_depth", {LayerRef(layer), Real(10)});
  EXPECT_EQ(g_PendingDepthChanges.count, 0) << "the same depth queues nothing";
  Call("layer_depth", {LayerRef(layer), Real(-40)});
  EXPECT_EQ(layer->m_depth, -40);
  // The layer and its instance take the new depth at once, before the queue is applied. Just the
  // follow-up work waits for Layer_ApplyDepthChanges.
  EXPECT_EQ(i->i_depth, -40.0f);
  EXPECT_EQ(g_PendingDepthChanges.count, 1);
  Layer_ApplyDepthChanges();
  // Applying the queued change must leave the instance on this layer, which now has depth -40
  // itself, and not move it to an automatic layer made for that depth.
  EXPECT_EQ(i->i_layer, layer->m_id);
  CLayer* ui = Layer_Create(room_, 0, "hud", LAYER_TYPE_UI);
  Call("layer_depth", {LayerRef(ui), Real(5)});
  EXPECT_EQ(Errors(), "Can't set depth on a UI layer");
  EXPECT_EQ(ui->m_depth, 0);
}

TEST_F(LayerBuiltins, ElementsMoveOnlyToLayersOfTheAddressedRoom) {
  CLayer* a = NewLayer(0, "a");
  CLayer* b = NewLayer(5, "b");
  CLayerTilemapElement* map = Tilemap_Create(room_, a->m_id, 0, 0, 0, 1, 1);
  Call("layer_element_move", {Real(map->m_id), LayerRef(b)});
  EXPECT_EQ(map->m_layer, b);
  // This layer is real but belongs to the asset of room 1, while the addressed room is the running
  // one. Its id must therefore not be found, and the tile map stays where it was.
  CLayer* far = NewLayer(0, "far", Room_Get(1));
  Call("layer_element_move", {Real(map->m_id), LayerRef(far)});
  EXPECT_EQ(Console(), "layer_element_move() - can't find target layer\n");
  EXPECT_EQ(map->m_layer, b);
  EXPECT_EQ(a->m_elements.count, 0);
  EXPECT_NE(Layer_FindById(room_, a->m_id), nullptr) << "the emptied layer stays";
}

// Limiting and forcing are independent. 99999 is cut to 16000 and kept even though the first
// argument switches forcing off, and -500 lies within the limits and is stored unchanged.
TEST_F(LayerBuiltins, TheForcedDepthIsLimitedAndKeptWhenNotForced) {
  Call("layer_force_draw_depth", {Real(0), Real(99999)});
  EXPECT_EQ(Num("layer_get_forced_depth", {}), 16000);
  EXPECT_EQ(Num("layer_is_draw_depth_forced", {}), 0);
  Call("layer_force_draw_depth", {Real(1), Real(-500)});
  EXPECT_EQ(Num("layer_is_draw_depth_forced", {}), 1);
  EXPECT_EQ(Num("layer_get_forced_depth", {}), -500);
}

// ---- Registration ----

TEST_F(LayerBuiltins, AMethodOfALayerBuiltinHasItsRegisteredCountAsItsLength) {
  // The length is the registered count, not the range a builtin accepts: layer_create is
  // registered with 2, yet other tests here call it with one and with three arguments.
  struct Case {
    const char* name;
    double length;
  } cases[] = {{"layer_get_all", 0},     {"layer_create", 2},      {"draw_tile", 5},
               {"tilemap_set_width", 2}, {"tilemap_set_height", 2}, {"layer_tile_create", 8},
               {"layer_text_create", 5}, {"sequence_instance_exists", 1}};
  for (const Case& c : cases) {
    int32_t id = -1;
    ASSERT_TRUE(Function_Find(c.name, &id)) << c.name;
    // The first argument is the value the method is bound to, undefined here, and the second is
    // the function's id as found by name.
    RValue args[2] = {test::Undefined(), Real(id)};
    RValue method;
    SetRValueUndefined(&method);
    F_Method(&method, nullptr, nullptr, 2, args);
    ASSERT_EQ(method.kind, VALUE_OBJECT) << c.name;
    const RValue* length = QVObjectBase::FindMember(method.pObj, "length");
    ASSERT_NE(length, nullptr) << c.name;
    EXPECT_EQ(RValueToReal(length), c.length) << c.name;
    // Keeps the method value in the fixture's list beyond this iteration, where the local variable
    // would otherwise be its last holder here.
    held_.push_back(method);
  }
}

}  // namespace
