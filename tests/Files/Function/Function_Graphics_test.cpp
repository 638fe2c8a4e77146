// The Graphic group's registration, the colour builtins and the clears.
#include "Files/Function/Function_Graphics.h"

#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

#include "Files/Code/Code_Convert.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/ScriptArray.h"
#include "Files/Font/Font_Text.h"
#include "Files/Function/Function_Data_Structures.h"
#include "Files/Graphics/Graphics_DeviceTexture.h"
#include "Files/Graphics/Graphics_Display.h"
#include "Files/Graphics/Graphics_Frame.h"
#include "Files/Graphics/Graphics_RenderState.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Room/Room_Main.h"
#include "Files/Sprite/Sprite_Draw.h"
#include "Files/Sprite/Sprite_Main.h"
#include "Files/Sprite/Sprite_VectorCache.h"
#include "Platform/FrameClock.h"
#include "Files/Graphics/Graphics_Bitmap32.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/ScriptObject/QVObjectBase.h"
#include "Files/Sequence/Sequence_Class.h"
#include "Files/Animation/SkeletonAnimation_Class.h"
#include "skel/Atlas.h"
#include "skel/SkeletonData.h"
#include "skel/SkeletonJson.h"
#include "Platform/MemoryManager.h"
#include "support/BuiltinCall.h"
#include "support/ConsoleCapture.h"
#include "support/GraphicsFixture.h"
#include "support/Values.h"
#include "support/VectorCacheEntries.h"

namespace {

using test::Real;

// Gives nullptr for an unregistered name. Two unknown names would therefore compare equal, which
// is why the spelling checks need a null check on one side first.
TRoutine HandlerOf(const char* name) {
  int32_t id = -1;
  if (!Function_Find(name, &id)) return nullptr;
  return g_BuiltinTable[id].handler;
}
// An unknown name gives -99 and not -1, because -1 is itself a declared count in the table, for
// example for draw_clear_ext.
int32_t CountOf(const char* name) {
  int32_t id = -1;
  return Function_Find(name, &id) ? g_BuiltinTable[id].argc : -99;
}

// Base fixture for the tests here. It starts each test from an emptied registry holding the
// Graphic group, and calls the builtins by name through caller_.
class GraphicBuiltins : public test::GraphicsFixture {
 protected:
  void SetUp() override {
    GraphicsFixture::SetUp();
    // The reset comes before the registration so that names left by an earlier test cannot shift
    // the ids or the total count that the order test compares.
    Function_ResetRegistry();
    InitGraphicFunctions();
    // The alignment lives in a global that outlasts a test, so it is put back to 0 here and not
    // left to whichever test ran before.
    g_Text.halign = g_Text.valign = 0;
  }
  void TearDown() override {
    // Undoes SetUp in reverse: the registry is emptied while the graphics fixture is still up,
    // then the base tears down.
    Function_ResetRegistry();
    GraphicsFixture::TearDown();
  }
  double Number(const char* name, std::initializer_list<RValue> args) { return caller_.Number(name, args); }
  // For builtins called for their effect. The result is still freed, since a builtin may hand back
  // a value that owns memory.
  void Call(const char* name, std::initializer_list<RValue> args) {
    RValue r = caller_.Call(name, args);
    FreeRValue(&r);
  }
  // Runs builtins by name and gathers the errors they report. TakeErrors hands over what has
  // gathered since the last take, so a test can check one call after another.
  test::BuiltinCaller caller_;
};

// The group's names in their registration order, with their declared counts.
struct GroupName {
  const char* name;
  // A count of -1 marks a name without a fixed number of arguments. draw_clear_ext, for instance,
  // is called below with none, two and three.
  int32_t argc;
};
// The position in this table is part of the expectation: entry i must have the id of
// display_get_width plus i. A new builtin has to be inserted at its place in the registration, and
// both uses of 332 in the order test raised with it.
const GroupName kGroupOrder[] = {
      {"display_get_width", 0},
      {"display_get_height", 0},
      {"display_get_frequency", 0},
      {"display_get_orientation", 0},
      {"display_reset", 1},
      {"display_mouse_get_x", 0},
      {"display_mouse_get_y", 0},
      {"display_mouse_set", 2},
      {"draw_enable_drawevent", 1},
      {"display_set_windows_alternate_sync", 1},
      {"display_set_ui_visibility", 1},
      {"display_set_timing_method", 1},
      {"display_get_timing_method", 0},
      {"display_set_sleep_margin", 1},
      {"display_get_sleep_margin", 0},
      {"window_set_visible", 1},
      {"window_get_visible", 0},
      {"window_set_fullscreen", 1},
      {"window_get_fullscreen", 0},
      {"window_set_showicons", 1},
      {"window_get_showicons", 0},
      {"window_set_stayontop", 1},
      {"window_get_stayontop", 0},
      {"window_set_sizeable", 1},
      {"window_get_sizeable", 0},
      {"window_set_showborder", 1},
      {"window_get_showborder", 0},
      {"window_set_caption", 1},
      {"window_get_caption", 0},
      {"window_set_cursor", 1},
      {"window_get_cursor", 0},
      {"window_set_color", 1},
      {"window_set_colour", 1},
      {"window_get_color", 0},
      {"window_get_colour", 0},
      {"window_enable_borderless_fullscreen", 1},
      {"window_get_borderless_fullscreen", 0},
      {"window_set_min_width", 1},
      {"window_set_max_width", 1},
      {"window_set_min_height", 1},
      {"window_set_max_height", 1},
      {"window_set_position", 2},
      {"window_set_size", 2},
      {"window_set_rectangle", 4},
      {"window_center", 0},
      {"window_default", 0},
      {"window_get_x", 0},
      {"window_get_y", 0},
      {"window_get_width", 0},
      {"window_get_height", 0},
      {"window_get_visible_rects", 4},
      {"window_minimise", 0},
      {"window_minimize", 0},
      {"window_restore", 0},
      {"window_mouse_get_x", 0},
      {"window_mouse_get_y", 0},
      {"window_mouse_set", 2},
      {"window_mouse_set_locked", 1},
      {"window_mouse_get_locked", 0},
      {"window_mouse_get_delta_x", 0},
      {"window_mouse_get_delta_y", 0},
      {"window_view_mouse_get_x", 1},
      {"window_view_mouse_get_y", 1},
      {"window_view_mouse_set", 3},
      {"window_views_mouse_get_x", 0},
      {"window_views_mouse_get_y", 0},
      {"window_views_mouse_set", 2},
      {"screen_save", 1},
      {"screen_save_part", 5},
      {"draw_getpixel", 2},
      {"draw_getpixel_ext", 2},
      {"draw_set_color", 1},
      {"draw_set_colour", 1},
      {"draw_set_alpha", 1},
      {"draw_get_color", 0},
      {"draw_get_colour", 0},
      {"draw_get_alpha", 0},
      {"make_color_rgb", 3},
      {"make_colour_rgb", 3},
      {"make_color_hsv", 3},
      {"make_colour_hsv", 3},
      {"color_get_red", 1},
      {"colour_get_red", 1},
      {"color_get_green", 1},
      {"colour_get_green", 1},
      {"color_get_blue", 1},
      {"colour_get_blue", 1},
      {"color_get_hue", 1},
      {"colour_get_hue", 1},
      {"color_get_saturation", 1},
      {"colour_get_saturation", 1},
      {"color_get_value", 1},
      {"colour_get_value", 1},
      {"merge_color", 3},
      {"merge_colour", 3},
      {"draw_clear", 1},
      {"draw_clear_alpha", 2},
      {"draw_clear_depth", 1},
      {"draw_clear_stencil", 1},
      {"draw_clear_ext", -1},
      {"draw_point", 2},
      {"draw_line", 4},
      {"draw_line_width", 5},
      {"draw_rectangle", 5},
      {"draw_roundrect", 5},
      {"draw_roundrect_ext", 5},
      {"draw_triangle", 7},
      {"draw_circle", 4},
      {"draw_ellipse", 5},
      {"draw_arrow", 5},
      {"draw_button", 5},
      {"draw_healthbar", 11},
      {"draw_path", 4},
      {"draw_point_color", 3},
      {"draw_point_colour", 3},
      {"draw_line_color", 6},
      {"draw_line_colour", 6},
      {"draw_line_width_color", 7},
      {"draw_line_width_colour", 7},
      {"draw_rectangle_color", 9},
      {"draw_rectangle_colour", 9},
      {"draw_roundrect_color", 7},
      {"draw_roundrect_colour", 7},
      {"draw_roundrect_color_ext", 7},
      {"draw_roundrect_colour_ext", 7},
      {"draw_triangle_color", 10},
      {"draw_triangle_colour", 10},
      {"draw_circle_color", 6},
      {"draw_circle_colour", 6},
      {"draw_ellipse_color", 7},
      {"draw_ellipse_colour", 7},
      {"draw_get_circle_precision", 0},
      {"draw_set_circle_precision", 1},
      {"draw_primitive_begin", 1},
      {"draw_primitive_begin_texture", 2},
      {"draw_primitive_end", 0},
      {"draw_vertex", 2},
      {"draw_vertex_color", 4},
      {"draw_vertex_colour", 4},
      {"draw_vertex_texture", 4},
      {"draw_vertex_texture_color", 6},
      {"draw_vertex_texture_colour", 6},
      {"sprite_get_uvs", 2},
      {"font_get_uvs", 2},
      {"font_get_info", 1},
      {"font_cache_glyph", 2},
      {"sprite_get_texture", 2},
      {"sprite_get_info", 1},
      {"sprite_get_convex_hull", -1},
      {"font_get_texture", 1},
      {"font_enable_sdf", 2},
      {"font_get_sdf_enabled", 1},
      {"font_sdf_spread", 2},
      {"font_get_sdf_spread", 1},
      {"font_enable_effects", 2},
      {"texture_get_width", 1},
      {"texture_get_height", 1},
      {"texture_preload", 1},
      {"texture_set_priority", 2},
      {"texture_global_scale", 1},
      {"texture_get_uvs", 1},
      {"texturegroup_add", 3},
      {"texturegroup_delete", 1},
      {"draw_get_font", 0},
      {"draw_set_font", 1},
      {"draw_get_halign", 0},
      {"draw_set_halign", 1},
      {"draw_get_valign", 0},
      {"draw_set_valign", 1},
      {"string_width", 1},
      {"string_height", 1},
      {"string_width_ext", 3},
      {"string_height_ext", 3},
      {"draw_text", 3},
      {"draw_text_ext", 5},
      {"draw_text_transformed", 6},
      {"draw_text_ext_transformed", 8},
      {"draw_text_color", 8},
      {"draw_text_colour", 8},
      {"draw_text_transformed_color", 11},
      {"draw_text_transformed_colour", 11},
      {"draw_text_ext_color", 10},
      {"draw_text_ext_colour", 10},
      {"draw_text_ext_transformed_color", 13},
      {"draw_text_ext_transformed_colour", 13},
      {"draw_self", 0},
      {"draw_sprite", 4},
      {"draw_sprite_ext", 9},
      {"draw_sprite_pos", 11},
      {"draw_sprite_stretched", 6},
      {"draw_sprite_stretched_ext", 8},
      {"draw_sprite_part", 8},
      {"draw_sprite_part_ext", 12},
      {"draw_sprite_general", 16},
      {"draw_sprite_tiled", 4},
      {"draw_sprite_tiled_ext", 8},
      {"shader_enable_corner_id", 1},
      {"surface_create", -1},
      {"surface_create_ext", 3},
      {"surface_format_is_supported", 1},
      {"surface_get_format", 1},
      {"surface_resize", 3},
      {"surface_free", 1},
      {"surface_exists", 1},
      {"surface_get_width", 1},
      {"surface_get_height", 1},
      {"surface_get_texture", 1},
      {"surface_get_texture_depth", 1},
      {"surface_get_target", 0},
      {"surface_get_target_depth", 0},
      {"surface_set_target", -1},
      {"surface_get_target_ext", 1},
      {"surface_set_target_ext", 2},
      {"surface_reset_target", 0},
      {"surface_depth_disable", 1},
      {"surface_get_depth_disable", 0},
      {"surface_has_depth", 1},
      {"draw_surface", 3},
      {"draw_surface_ext", 8},
      {"draw_surface_stretched", 5},
      {"draw_surface_stretched_ext", 7},
      {"draw_surface_part", 7},
      {"draw_surface_part_ext", 11},
      {"draw_surface_general", 15},
      {"draw_surface_tiled", 3},
      {"draw_surface_tiled_ext", 7},
      {"surface_save", 2},
      {"surface_save_part", 6},
      {"surface_getpixel", 3},
      {"surface_getpixel_ext", 3},
      {"surface_copy", 4},
      {"surface_copy_part", 8},
      {"skeleton_animation_set", 1},
      {"skeleton_animation_get", 0},
      {"skeleton_animation_mix", 3},
      {"skeleton_animation_set_ext", 2},
      {"skeleton_animation_get_ext", 1},
      {"skeleton_animation_get_duration", 1},
      {"skeleton_animation_get_frames", 1},
      {"skeleton_animation_clear", 1},
      {"skeleton_skin_set", 2},
      {"skeleton_skin_get", 2},
      {"skeleton_skin_create", 2},
      {"skeleton_attachment_set", 2},
      {"skeleton_attachment_get", 2},
      {"skeleton_attachment_create", 8},
      {"skeleton_attachment_create_colour", 10},
      {"skeleton_attachment_create_color", 10},
      {"skeleton_attachment_replace", 8},
      {"skeleton_attachment_replace_colour", 10},
      {"skeleton_attachment_replace_color", 10},
      {"skeleton_attachment_destroy", 1},
      {"skeleton_attachment_exists", 1},
      {"skeleton_collision_draw_set", 1},
      {"skeleton_bone_data_get", 2},
      {"skeleton_bone_data_set", 2},
      {"skeleton_bone_state_get", 2},
      {"skeleton_bone_state_set", 2},
      {"draw_skeleton", 11},
      {"draw_skeleton_time", 11},
      {"draw_skeleton_instance", 4},
      {"draw_skeleton_collision", 9},
      {"draw_enable_skeleton_blendmodes", 1},
      {"draw_get_enable_skeleton_blendmodes", 0},
      {"draw_enable_skeleton_blend_override", 1},
      {"draw_get_enable_skeleton_blend_override", 0},
      {"skeleton_animation_list", 2},
      {"skeleton_skin_list", 2},
      {"skeleton_bone_list", 2},
      {"skeleton_slot_list", 2},
      {"skeleton_slot_data", 2},
      {"skeleton_slot_data_instance", 1},
      {"skeleton_slot_colour_set", 3},
      {"skeleton_slot_color_set", 3},
      {"skeleton_slot_colour_get", 1},
      {"skeleton_slot_color_get", 1},
      {"skeleton_slot_alpha_get", 1},
      {"skeleton_animation_get_frame", 1},
      {"skeleton_animation_set_frame", 2},
      {"skeleton_animation_is_looping", 1},
      {"skeleton_animation_is_finished", 1},
      {"skeleton_animation_get_position", 1},
      {"skeleton_animation_set_position", 2},
      {"skeleton_animation_get_event_frames", 2},
      {"skeleton_get_minmax", 0},
      {"skeleton_get_num_bounds", 0},
      {"skeleton_get_bounds", 1},
      {"skeleton_find_slot", 3},
      {"draw_enable_swf_aa", 1},
      {"draw_set_swf_aa_level", 1},
      {"draw_get_swf_aa_level", 0},
      {"draw_enable_svg_aa", 1},
      {"draw_set_svg_aa_level", 1},
      {"draw_get_svg_aa_level", 0},
      {"vector_sprite_cache_limit", 1},
      {"vector_sprite_cache_prune_fraction", 1},
      {"vector_sprite_cache_prune_age", 1},
      {"vector_sprite_cache_get_limit", 0},
      {"vector_sprite_cache_get_prune_fraction", 0},
      {"vector_sprite_cache_get_prune_age", 0},
      {"vector_sprite_cache_get_used", 0},
      {"vector_sprite_cache_get_max_used", 0},
      {"vector_sprite_cache_get_oldest_entry_age", 0},
      {"ref_create", -1},
      {"dbg_view", -1},
      {"dbg_section", -1},
      {"dbg_slider", -1},
      {"dbg_drop_down", -1},
      {"dbg_watch", -1},
      {"dbg_same_line", 0},
      {"dbg_button", -1},
      {"dbg_text_input", -1},
      {"dbg_checkbox", -1},
      {"dbg_colour", -1},
      {"dbg_color", -1},
      {"dbg_text", 1},
      {"dbg_text_separator", -1},
      {"dbg_sprite", -1},
      {"dbg_view_delete", 1},
      {"dbg_view_exists", 1},
      {"dbg_section_delete", 1},
      {"dbg_section_exists", 1},
      {"dbg_slider_int", -1},
      {"dbg_add_font_glyphs", -1},
      {"dbg_sprite_button", -1},
      {"dbg_set_view", 1},
      {"dbg_set_section", 1},
      {"dbg_control_delete", 1},
      {"dbg_control_exists", 1},
      {"dbg_get_gamepad_input", 0},
      {"is_mouse_over_debug_overlay", -1},
      {"is_keyboard_used_debug_overlay", -1},
};

// Walks the table against the registry, then checks that the color and colour spellings lead to
// the same handler. Inserting a name in the middle of the registration fails here for each name
// after it.
TEST_F(GraphicBuiltins, TheGroupRegistersItsNamesInOrderWithSharedHandlersForTheTwoSpellings) {
  ASSERT_EQ(std::size(kGroupOrder), 332u);
  // Ids are compared relative to the group's first name, so the test does not depend on which id
  // the registry hands out first.
  int32_t first = -1;
  ASSERT_TRUE(Function_Find("display_get_width", &first));
  for (size_t i = 0; i < std::size(kGroupOrder); ++i) {
    const GroupName& g = kGroupOrder[i];
    int32_t id = -1;
    // Asserted, not expected: with the name missing, id would stay -1 and index the table out of
    // bounds on the following lines.
    ASSERT_TRUE(Function_Find(g.name, &id)) << g.name;
    // For example display_get_height is entry 1, so its id must be first + 1; a swap of two
    // neighbours shows up as two failures.
    EXPECT_EQ(id - first, static_cast<int32_t>(i)) << g.name << " is out of its place";
    EXPECT_EQ(g_BuiltinTable[id].argc, g.argc) << g.name;
    EXPECT_NE(g_BuiltinTable[id].handler, nullptr) << g.name;
  }
  // The loop proves that the listed names are there; this proves that nothing follows them, since
  // the last listed id is first + 331.
  EXPECT_EQ(g_BuiltinCount, first + 332) << "the group registers nothing else";
  // F_NotImplementedYet is a handler like others as far as the null check can tell, so a name
  // bound to it would pass the loop above. These comparisons rule that out for a few names.
  EXPECT_NE(HandlerOf("draw_text"), F_NotImplementedYet) << "the text and surface names keep their handlers";
  EXPECT_NE(HandlerOf("surface_create"), F_NotImplementedYet);
  EXPECT_NE(HandlerOf("draw_surface_tiled_ext"), F_NotImplementedYet);
  // The first pair is spelled out because the element type of the braced list is deduced from it;
  // the plain braces after it convert to that type.
  for (const auto& [a, b] : {std::pair{"draw_set_color", "draw_set_colour"},
                             {"make_color_hsv", "make_colour_hsv"},
                             {"color_get_value", "colour_get_value"},
                             {"merge_color", "merge_colour"},
                             {"draw_text_color", "draw_text_colour"},
                             {"draw_text_ext_transformed_color", "draw_text_ext_transformed_colour"},
                             {"skeleton_animation_get", "skeleton_animation_get_ext"},
                             {"skeleton_slot_color_set", "skeleton_slot_colour_set"},
                             {"skeleton_slot_color_get", "skeleton_slot_colour_get"},
                             {"skeleton_attachment_create_color", "skeleton_attachment_create_colour"},
                             {"skeleton_attachment_replace_color", "skeleton_attachment_replace_colour"}}) {
    // Without this, a pair of unregistered names would pass as nullptr equal to nullptr.
    ASSERT_NE(HandlerOf(a), nullptr) << a;
    EXPECT_EQ(HandlerOf(a), HandlerOf(b)) << a;
  }
  // Counterpart to the pairs above: different channels must not end up on one handler.
  EXPECT_NE(HandlerOf("colour_get_red"), HandlerOf("colour_get_green"));
  // These two share a handler but not a count, so that handler has to cope with being called with
  // no argument and with one.
  EXPECT_EQ(CountOf("skeleton_animation_get"), 0);
  EXPECT_EQ(CountOf("skeleton_animation_get_ext"), 1);
  EXPECT_EQ(CountOf("dbg_text"), 1);
  EXPECT_EQ(CountOf("dbg_text_separator"), -1);
  EXPECT_EQ(CountOf("draw_clear_ext"), -1);
  EXPECT_EQ(CountOf("draw_sprite_general"), 16);
  // -99 is what CountOf gives for a name that is not registered, so this asserts absence and not a
  // count.
  EXPECT_EQ(CountOf("tileset_get_uvs"), -99) << "the layer group registers the tile-set names";
}

// A non-null handler is not enough here: the names must also be bound to something other than
// F_NotImplementedYet.
TEST_F(GraphicBuiltins, ShapesPrimitivesTexturesAndFontQueriesAllHaveTheirHandlers) {
  const char* const built[] = {
      "draw_point", "draw_line", "draw_line_width", "draw_roundrect", "draw_roundrect_ext", "draw_triangle",
      "draw_circle", "draw_ellipse", "draw_arrow", "draw_button", "draw_healthbar", "draw_path",
      "draw_point_colour", "draw_line_colour", "draw_line_width_colour", "draw_roundrect_colour",
      "draw_roundrect_colour_ext", "draw_triangle_colour", "draw_circle_colour", "draw_ellipse_colour",
      "draw_get_circle_precision", "draw_set_circle_precision", "draw_primitive_begin",
      "draw_primitive_begin_texture", "draw_primitive_end", "draw_vertex", "draw_vertex_colour",
      "draw_vertex_texture", "draw_vertex_texture_colour", "sprite_get_uvs", "font_get_uvs", "font_get_info",
      "font_cache_glyph", "sprite_get_texture", "font_get_texture", "font_enable_sdf", "font_get_sdf_enabled",
      "font_sdf_spread", "font_get_sdf_spread", "font_enable_effects", "texture_get_width", "texture_get_height",
      "texture_preload", "texture_set_priority", "texture_global_scale", "texture_get_uvs"};
  for (const char* name : built) {
    ASSERT_NE(HandlerOf(name), nullptr) << name;
    EXPECT_NE(HandlerOf(name), F_NotImplementedYet) << name;
  }
  // No null check is needed before comparing, because the colour spelling of each pair is in the
  // list above and has already been asserted non-null.
  for (auto [a, b] : {std::pair{"draw_point_color", "draw_point_colour"}, {"draw_vertex_color", "draw_vertex_colour"},
                      {"draw_vertex_texture_color", "draw_vertex_texture_colour"},
                      {"draw_roundrect_color_ext", "draw_roundrect_colour_ext"},
                      {"draw_line_width_color", "draw_line_width_colour"}})
    EXPECT_EQ(HandlerOf(a), HandlerOf(b)) << a;
}

// Levels go in through the setter and come back through the getter: 2 is stored as 1.0 and -1 as
// 0.0, while 0.5 and 0.25 pass unchanged.
TEST_F(GraphicBuiltins, VectorSpriteAntiAliasingLevelsAreClampedToZeroToOne) {
  // The setter and getter are named per case so that the swf and svg levels, which are separate
  // settings, are both covered at an end of the range and inside it.
  struct Case {
    const char* setter;
    const char* getter;
    double given, stored;
  } cases[] = {
      {"draw_set_swf_aa_level", "draw_get_swf_aa_level", 2, 1.0},
      {"draw_set_svg_aa_level", "draw_get_svg_aa_level", -1, 0.0},
      {"draw_set_swf_aa_level", "draw_get_swf_aa_level", 0.5, 0.5},
      {"draw_set_svg_aa_level", "draw_get_svg_aa_level", 0.25, 0.25},
  };
  for (const Case& c : cases) {
    Call(c.setter, {Real(c.given)});
    EXPECT_EQ(Number(c.getter, {}), c.stored) << c.setter << " " << c.given;
  }
  // Turning on one kind must leave the other alone, so the svg switch is set and the swf flag
  // checked as well. The flags are read from the global directly.
  Call("draw_enable_svg_aa", {Real(1)});
  EXPECT_TRUE(g_VectorSpriteAA.svgEnabled);
  EXPECT_FALSE(g_VectorSpriteAA.swfEnabled);
  VectorSpriteCache_Reset();
}

// Follows the cache settings and counters from their state after a reset, through one entry, to
// the prune that a lowered limit sets off. The steps build on each other and cannot be reordered.
TEST_F(GraphicBuiltins, VectorSpriteCacheSettingsReadBack) {
  // The first values checked are those that hold right after a reset, so whatever an earlier test
  // left in the cache has to go first.
  VectorSpriteCache_Reset();
  EXPECT_EQ(Number("vector_sprite_cache_get_limit", {}), 33554432);
  // With no entry in the cache there is no oldest one, and the age reads -1 and not 0.
  EXPECT_EQ(Number("vector_sprite_cache_get_oldest_entry_age", {}), -1);
  // The fraction is held to at most 1, so 3 reads back as 1.0.
  Call("vector_sprite_cache_prune_fraction", {Real(3)});
  EXPECT_EQ(Number("vector_sprite_cache_get_prune_fraction", {}), 1.0);
  // Unlike the fraction, the age is stored as given, negative values included.
  Call("vector_sprite_cache_prune_age", {Real(-7)});
  EXPECT_EQ(Number("vector_sprite_cache_get_prune_age", {}), -7);
  // The frame count is cast to a signed type before the subtraction: at frame 1 the entry's frame
  // must be -2, where unsigned arithmetic would wrap to a huge number.
  test::AddCacheEntry(500, static_cast<int64_t>(g_FrameCount) - 3);  // old enough to be freed
  EXPECT_EQ(Number("vector_sprite_cache_get_used", {}), 500);
  EXPECT_EQ(Number("vector_sprite_cache_get_max_used", {}), 500);
  // A negative limit is stored as 0. Setting it also prunes at once: the 500 in use drop to 0
  // without a frame passing, and the recorded maximum falls with them.
  Call("vector_sprite_cache_limit", {Real(-1)});
  EXPECT_EQ(Number("vector_sprite_cache_get_limit", {}), 0);
  EXPECT_EQ(Number("vector_sprite_cache_get_used", {}), 0);
  EXPECT_EQ(Number("vector_sprite_cache_get_max_used", {}), 0);
  // The added entry and the altered settings are global, so they are cleared for the tests that
  // follow.
  VectorSpriteCache_Reset();
}

// Colours carry red in the low byte, green in the next and blue in the third, and hue, saturation
// and value each run from 0 to 255, not to 360 or 1.
TEST_F(GraphicBuiltins, ColoursAreBuiltTakenApartAndMerged) {
  struct Case {
    const char* name;
    double a, b, c;
    double want;
  };
  // Blue 255 sits 16 bits up, giving 255 * 65536 = 16711680. Hue 85 is 85 * 360 / 255 = 120
  // degrees, pure green, 65280. Merging halfway takes 255 to 127.5 in red and in blue, cut to 127,
  // hence 0x7F007F.
  const Case cases[] = {
      {"make_colour_rgb", 255, 0, 0, 255},
      {"make_colour_rgb", 0, 0, 255, 16711680},
      {"make_colour_rgb", 256, 0, 0, 256},  // no masking: reads as green 1
      {"make_colour_hsv", 0, 0, 255, 16777215},
      {"make_colour_hsv", 300, 255, 255, 255},  // clamped to 255: hue 360 is 0, pure red
      {"make_colour_hsv", 85, 255, 255, 65280},
      {"merge_colour", 255, 16711680, 0.5, 0x7F007F},
      {"merge_colour", 0, 255, 2.0, 254},  // not clamped: 510 keeps its low byte
  };
  for (const Case& k : cases)
    EXPECT_EQ(Number(k.name, {Real(k.a), Real(k.b), Real(k.c)}), k.want) << k.name << " " << k.a << " " << k.b;
  // The three channels of 0x123456 differ, so a getter reading the wrong byte cannot pass: red is
  // the low 0x56, blue the high 0x12.
  EXPECT_EQ(Number("colour_get_red", {Real(0x123456)}), 0x56);
  EXPECT_EQ(Number("color_get_green", {Real(0x123456)}), 0x34);
  EXPECT_EQ(Number("colour_get_blue", {Real(0x123456)}), 0x12);
  // The reverse of the make_colour_hsv case above: green is at 120 degrees, and 120 * 255 / 360 =
  // 85.
  EXPECT_EQ(Number("colour_get_hue", {Real(65280)}), 85);
  // The three channels of a grey are equal, so there is no spread between the largest and the
  // smallest and the saturation is 0.
  EXPECT_EQ(Number("colour_get_saturation", {Real(0x808080)}), 0);
  // The value is the largest channel, here red at 0x80 = 128.
  EXPECT_EQ(Number("colour_get_value", {Real(0x000080)}), 128);
  // Yellow lies at 60 degrees, and 60 * 255 / 360 = 42.5. The tolerance allows for rounding in the
  // conversion.
  EXPECT_NEAR(Number("colour_get_hue", {Real(0x00FFFF)}), 42.5, 1e-4) << "fractions are kept";
  EXPECT_EQ(caller_.TakeErrors(), "");
}

// g_DrawColour holds both settings in one word, alpha in bits 24 to 31 and the colour below. Each
// setter must replace its own part and keep the other's.
TEST_F(GraphicBuiltins, TheDrawingColourKeepsTheDrawingAlphaInItsTopByte) {
  Call("draw_set_alpha", {Real(0.5)});
  // 0.5 * 255 = 127.5 is cut to 127, not rounded up to 128.
  EXPECT_EQ(g_DrawAlpha, 127u);
  // Alpha is kept as a byte, so 0.5 does not read back as 0.5 but as 127 / 255, about 0.498. The
  // expected value is divided in float and then widened, to match to the last bit.
  EXPECT_DOUBLE_EQ(Number("draw_get_alpha", {}), static_cast<double>(127.0f / 255.0f));
  // The 0x12 in the top byte of the argument is dropped, and the alpha set before, 127 = 0x7F,
  // takes its place.
  Call("draw_set_colour", {Real(0x12345678)});
  EXPECT_EQ(g_DrawColour, 0x7F345678u);
  // The getter leaves the alpha byte out, so a script gets back a plain colour.
  EXPECT_EQ(Number("draw_get_color", {}), 0x345678);
  // Alpha above 1 is held at 0xFF and, below, negative alpha at 0. Without the clamp the excess
  // could spill into the colour bits or wrap.
  Call("draw_set_alpha", {Real(1.5)});
  EXPECT_EQ(g_DrawColour, 0xFF345678u);
  Call("draw_set_alpha", {Real(-1)});
  EXPECT_EQ(g_DrawColour, 0x00345678u);
}

// Out-of-range values are not clamped to the nearest one: 3 becomes 0, although 2 is the closest
// valid alignment.
TEST_F(GraphicBuiltins, TextAlignmentOutsideItsValuesIsTheFirst) {
  Call("draw_set_halign", {Real(3)});
  EXPECT_EQ(Number("draw_get_halign", {}), 0);
  Call("draw_set_halign", {Real(2)});
  EXPECT_EQ(Number("draw_get_halign", {}), 2);
  // The alignment is 2 at this point, so reading 0 shows that -1 was turned into 0 and not just
  // ignored.
  Call("draw_set_halign", {Real(-1)});
  EXPECT_EQ(g_Text.halign, 0);
  // Fractions are cut off: 1.7 becomes 1, where rounding would give 2.
  Call("draw_set_valign", {Real(1.7)});
  EXPECT_EQ(Number("draw_get_valign", {}), 1);
}

// Adds an opened display and a frame in progress, so that the clears have a target, and looks at
// what the GPU recorder noted.
class ClearBuiltins : public GraphicBuiltins {
 protected:
  void SetUp() override {
    GraphicBuiltins::SetUp();
    ASSERT_TRUE(Open());
    ASSERT_TRUE(Graphics_FrameBegin());
    // Opening the display and beginning the frame may record clears of their own. They are dropped
    // so that a test sees just the ones it causes.
    gpu.clears.clear();
  }
  void TearDown() override {
    // The frame begun in SetUp is ended before the base fixture takes the graphics down.
    Graphics_FrameEnd(false);
    GraphicBuiltins::TearDown();
  }
  bool ColourCleared() const { return ColourClear() != nullptr; }
  // Depth and stencil are looked for in all recorded clears, whatever view they name, as they need
  // not share a record with the colour.
  bool DepthCleared() const {
    for (const auto& c : gpu.clears)
      if (c.depth) return true;
    return false;
  }
  bool StencilCleared() const {
    for (const auto& c : gpu.clears)
      if (c.stencil) return true;
    return false;
  }
  // A colour clear is recognised by its view being the screen texture's target view. The result
  // points into gpu.clears, so emptying the list or recording another clear makes it stale; fetch
  // it again. With several matches the first is returned.
  const test::GpuRecorder::Clear* ColourClear() const {
    for (const auto& c : gpu.clears)
      if (c.view == g_Display.screenTexture->targetView) return &c;
    return nullptr;
  }
};

// The list is emptied between the calls because the lookups return the first match, which would
// otherwise still be the previous clear.
TEST_F(ClearBuiltins, EachClearReachesTheTargetWithItsColourAndParts) {
  // The low byte is red, so it lands in rgba[0]. Alpha 1.5 is held to 1. This call clears depth
  // and stencil along with the colour.
  Call("draw_clear_alpha", {Real(0x0000FF), Real(1.5)});
  ASSERT_NE(ColourClear(), nullptr);
  EXPECT_FLOAT_EQ(ColourClear()->rgba[0], 1.0f);
  EXPECT_FLOAT_EQ(ColourClear()->rgba[3], 1.0f);
  EXPECT_TRUE(DepthCleared());
  EXPECT_TRUE(StencilCleared());

  gpu.clears.clear();
  // Now the third byte is full, which is blue and lands in rgba[2]. Alpha 0.5 goes through the
  // byte value 127, so the target gets 127 / 255 and not exactly 0.5.
  Call("draw_clear_alpha", {Real(0xFF0000), Real(0.5)});
  ASSERT_NE(ColourClear(), nullptr);
  EXPECT_FLOAT_EQ(ColourClear()->rgba[2], 1.0f);
  EXPECT_FLOAT_EQ(ColourClear()->rgba[3], 127.0f / 255.0f);

  gpu.clears.clear();
  // An undefined argument leaves its part untouched, and so does a missing one: colour and alpha
  // are undefined, the stencil is not passed, and the depth clear is the single record.
  Call("draw_clear_ext", {test::Undefined(), test::Undefined(), Real(0.5)});
  EXPECT_FALSE(ColourCleared());
  EXPECT_FALSE(StencilCleared());
  ASSERT_EQ(gpu.clears.size(), 1u);
  EXPECT_FLOAT_EQ(gpu.clears[0].depthValue, 0.5f);

  gpu.clears.clear();
  // The opposite choice: colour with its alpha, and a depth given as undefined, which must not
  // count as depth 0.
  Call("draw_clear_ext", {Real(0x00FF00), Real(1), test::Undefined()});
  EXPECT_TRUE(ColourCleared());
  EXPECT_FALSE(DepthCleared());

  gpu.clears.clear();
  // Calling with no arguments is allowed: nothing is cleared and no error is raised.
  Call("draw_clear_ext", {});
  EXPECT_TRUE(gpu.clears.empty());
  EXPECT_EQ(caller_.TakeErrors(), "");
}

// Colour and alpha come as a pair in draw_clear_ext: giving one without the other is an error in
// either direction, and then no part of the clear is done.
TEST_F(ClearBuiltins, AClearWithItsArgumentsWrongReportsAndClearsNothing) {
  Call("draw_clear_ext", {Real(0xFF), test::Undefined()});
  EXPECT_EQ(caller_.TakeErrors(),
            "draw_clear_ext() - argument alpha must be specified if argument col is not undefined");
  Call("draw_clear_ext", {test::Undefined(), Real(1)});
  EXPECT_EQ(caller_.TakeErrors(),
            "draw_clear_ext() - argument col must be specified if argument alpha is not undefined");
  // One argument too many here, one too few for the stencil below; both are refused with the same
  // kind of message, naming the builtin called.
  Call("draw_clear_depth", {Real(0.5), Real(1)});
  EXPECT_EQ(caller_.TakeErrors(), "draw_clear_depth() - should be passed a single parameter");
  Call("draw_clear_stencil", {});
  EXPECT_EQ(caller_.TakeErrors(), "draw_clear_stencil() - should be passed a single parameter");
  // The list is not emptied between the four calls, so this one check covers them together.
  EXPECT_TRUE(gpu.clears.empty());
}

}  // namespace

namespace {

// Sprites of given kinds, without frames, in the sprite table while it lives.
class SpriteDrawBuiltins : public GraphicBuiltins {
 protected:
  // The resulting indices are used as plain numbers in the tests: 0 is the bitmap sprite, 1 the
  // vector, 2 the skeleton and 3 a null slot. The table holds four entries, hence the "max is 4"
  // in the messages.
  void SetUp() override {
    GraphicBuiltins::SetUp();
    saved_ = g_SpriteTable;
    for (int32_t kind : {kSpriteBitmap, kSpriteVector, kSpriteSkeleton}) {
      auto* s = new CSprite();
      s->m_type = kind;
      s->m_name = "spr";
      sprites_.push_back(s);
    }
    sprites_.push_back(nullptr);  // a free index
    // The global table points straight at the vector's storage, so nothing may be added to
    // sprites_ after this line: growth would move the storage and leave the table dangling.
    g_SpriteTable = {static_cast<int32_t>(sprites_.size()), sprites_.data(), false};
  }
  // The real table goes back before the sprites are deleted, so the global does not refer to freed
  // ones. Deleting the null slot does nothing. A test that lent a sprite local data has to take it
  // off before this runs.
  void TearDown() override {
    g_SpriteTable = saved_;
    for (CSprite* s : sprites_) delete s;
    GraphicBuiltins::TearDown();
  }
  SpriteTableRecord saved_;
  std::vector<CSprite*> sprites_;
};

// The result is a flat list of x, y pairs. With no limit the shape has four corners: (3, 1), (1,
// 0), (0, 0) and (0, 1).
TEST_F(SpriteDrawBuiltins, ConvexHullReadsTheFrameAndCountsItsArguments) {
  // Frame 0 of sprite 0: the pixels (0, 0), (1, 0) and the row (0, 1) .. (3, 1).
  CSprite* s = sprites_[0];
  s->m_width = 4;
  s->m_height = 2;
  // Right and bottom are the last pixel and not one past it: 3 and 1 for a sprite of 4 by 2.
  s->m_bbox[0] = 0, s->m_bbox[1] = 0, s->m_bbox[2] = 3, s->m_bbox[3] = 1;
  s->m_bitmapCount = 1;
  // The bitmaps stay on the sprite when the test ends, unlike the borrowed tables in the tests
  // below, so they are heap blocks and not locals.
  s->m_bitmaps = static_cast<CBitmap32**>(QV_ALLOC(sizeof(CBitmap32*)));
  s->m_bitmaps[0] = new CBitmap32();
  s->m_bitmaps[0]->InitFilled(4, 2, 0xFF000000u);
  // The bitmap starts filled with opaque pixels. Clearing the ones at x = 2 and 3 of the top row
  // gives the slanted right edge that makes the hull differ from the bounding box.
  s->m_bitmaps[0]->pixels[2] = s->m_bitmaps[0]->pixels[3] = 0;
  // Anything but an array comes back as an empty list, so a refused call and an empty hull look
  // the same to the checks below.
  auto hull = [&](std::initializer_list<RValue> args) {
    RValue r = caller_.Call("sprite_get_convex_hull", args);
    std::vector<double> out;
    if (GetRValueKind(&r) == VALUE_ARRAY)
      for (int32_t i = 0; i < r.pArray->length; ++i) out.push_back(r.pArray->items[i].val);
    FreeRValue(&r);
    return out;
  };
  // Set up before the calls, since the wrong-count message goes to the console and not to the
  // errors that caller_ gathers.
  test::ConsoleCapture console;
  EXPECT_EQ(hull({Real(0)}), (std::vector<double>{3, 1, 1, 0, 0, 0, 0, 1}));
  // The second argument limits the corners. Going from four to three, (1, 0) and (0, 0) give way
  // to their midpoint (0.5, 0).
  EXPECT_EQ(hull({Real(0), Real(3)}), (std::vector<double>{3, 1, 0.5, 0, 0, 1}));
  // An undefined limit means the same as none, which lets a script name the frame without choosing
  // a limit.
  EXPECT_EQ(hull({Real(0), test::Undefined(), Real(0)}), (std::vector<double>{3, 1, 1, 0, 0, 0, 0, 1}));
  EXPECT_FALSE(console.Contains("takes 1,2 or 3"));
  // Four arguments are reported but the call still goes through. Limit 2 goes one step further
  // than limit 3: (0.5, 0) and (0, 1) become their midpoint (0.25, 0.5).
  EXPECT_EQ(hull({Real(0), Real(2), Real(0), Real(7)}), (std::vector<double>{3, 1, 0.25, 0.5}));
  EXPECT_TRUE(console.Contains("sprite_get_convex_hull takes 1,2 or 3 parameters, called with 4\n"));
  // A frame that does not exist, a sprite without bitmaps to make.
  EXPECT_TRUE(hull({Real(0), Real(-1), Real(1)}).empty());
  EXPECT_TRUE(hull({Real(0), Real(-1), Real(-1)}).empty());
  // Index 3 is the null slot: inside the table, yet without a sprite.
  EXPECT_TRUE(hull({Real(3)}).empty());
}

// A member of a struct result, or undefined.
RValue Member(const RValue& v, const char* name) {
  if (GetRValueKind(&v) != VALUE_OBJECT) return test::Undefined();
  const RValue* m = QVObjectBase::FindMember(v.pObj, name);
  // The tests do not free a value obtained here. They free the whole struct once, at the end, and
  // stop using its members from then on.
  return m != nullptr ? *m : test::Undefined();
}
// Converts instead of reading val, so it does not tell a number from a bool. Where the kind
// matters, the tests ask KindOf as well.
double Num(const RValue& v, const char* name) {
  RValue m = Member(v, name);
  return RValueToReal(&m);
}
// A missing member and one that holds undefined both give VALUE_UNDEFINED. To assert that a key is
// absent, call FindMember and compare with nullptr.
uint32_t KindOf(const RValue& v, const char* name) {
  RValue m = Member(v, name);
  return GetRValueKind(&m);
}

// Fills a bitmap sprite by hand with three frames and a sequence of three keys, then checks each
// part of the struct that comes back.
TEST_F(SpriteDrawBuiltins, InfoDescribesABitmapSpriteItsFramesAndItsSequence) {
  CSprite* s = sprites_[0];
  s->m_width = 16;
  s->m_height = 16;
  s->m_frameCount = 3;
  s->m_transparent = s->m_smooth = s->m_preload = false;
  // This is what the expected rotated_bounds of 1 comes from.
  s->m_collisionKind = 2;
  s->m_bbox[0] = 1, s->m_bbox[1] = 2, s->m_bbox[2] = 14.5f, s->m_bbox[3] = 15;
  // The values in an entry differ where they can, so that a mix-up shows: offsets 1 and 2, crop 14
  // by 13, texture 7. The second entry starts at x = 16, and the third is left out of the table.
  TexturePageEntry entries[3] = {{0, 0, 16, 16, 1, 2, 14, 13, 16, 16, 7}, {16, 0, 16, 16, 0, 0, 16, 16, 16, 16, 7}, {}};
  // The null stands for a frame that has no place on a texture page; it still counts as a frame.
  TexturePageEntry* table[3] = {&entries[0], &entries[1], nullptr};
  s->m_entries = table;
  s->m_entryCount = 3;
  auto* sequence = new CSequence();  // the collector's to free
  sequence->m_playbackSpeed = 30;
  sequence->m_playbackSpeedType = 0;
  // One key per frame: key k starts at k, lasts 1 and shows image k, which is what frame_info must
  // repeat further down.
  for (float k : {0.0f, 1.0f, 2.0f}) ASSERT_TRUE(sequence->m_spriteFrames.push_back({k, 1, k}));
  s->m_sequence = sequence;
  RValue info = caller_.Call("sprite_get_info", {Real(0)});
  ASSERT_EQ(GetRValueKind(&info), static_cast<uint32_t>(VALUE_OBJECT));
  // bbox_right is 14.5 on purpose: the box is kept in floats, and a detour through integers would
  // lose the half.
  struct Field {
    const char* key;
    double value;
  } fields[] = {{"width", 16},       {"height", 16},        {"type", 0},         {"bbox_left", 1},
                {"bbox_right", 14.5}, {"num_subimages", 3}, {"frame_speed", 30}, {"frame_type", 0},
                {"rotated_bounds", 1}, {"use_mask", 0},      {"transparent", 0},  {"num_masks", 0}};
  for (const Field& f : fields) EXPECT_EQ(Num(info, f.key), f.value) << f.key;
  RValue frames = Member(info, "frames");
  ASSERT_EQ(GetRValueKind(&frames), static_cast<uint32_t>(VALUE_ARRAY));
  // Three, although the last table entry is null: a frame without an entry keeps its position, so
  // later indices would not shift.
  ASSERT_EQ(frames.pArray->length, 3);
  // A reference into the result's array, good until info is freed.
  const RValue& first = frames.pArray->items[0];
  struct FrameField {
    const char* key;
    double value;
  } frameFields[] = {{"w", 16},           {"x_offset", 1},        {"y_offset", 2},  {"crop_width", 14},
                     {"crop_height", 13}, {"original_width", 16}, {"texture", 7}};
  for (const FrameField& f : frameFields) EXPECT_EQ(Num(first, f.key), f.value) << f.key;
  EXPECT_EQ(Num(frames.pArray->items[1], "x"), 16);
  EXPECT_EQ(Num(frames.pArray->items[2], "w"), 0) << "a frame without an entry reads as zeros";
  // The sprite has no nine-slice, and a script sees undefined for it, whereas an empty message
  // store reads as the number 0.
  EXPECT_EQ(KindOf(info, "nineslice"), static_cast<uint32_t>(VALUE_UNDEFINED));
  EXPECT_EQ(KindOf(info, "messages"), static_cast<uint32_t>(VALUE_REAL)) << "an empty message store: the number 0";
  EXPECT_EQ(Num(info, "messages"), 0);
  RValue keys = Member(info, "frame_info");
  ASSERT_EQ(GetRValueKind(&keys), static_cast<uint32_t>(VALUE_ARRAY));
  ASSERT_EQ(keys.pArray->length, 3);
  for (int32_t k = 0; k < 3; ++k) {
    EXPECT_EQ(Num(keys.pArray->items[k], "frame"), k);
    EXPECT_EQ(Num(keys.pArray->items[k], "duration"), 1);
    EXPECT_EQ(Num(keys.pArray->items[k], "image_index"), k);
  }
  FreeRValue(&info);
  // The sequence is the collector's and the entry table lives on this function's stack, so both
  // come off the sprite before TearDown deletes it.
  s->m_sequence = nullptr;
  s->m_entries = nullptr;
}

// Three cases in a row: frames without entries, a skeleton sprite first without and then with an
// atlas, and an index outside the table.
TEST_F(SpriteDrawBuiltins, InfoOfSpritesWithoutFramesSkeletonsAndBadReferences) {
  CSprite* s = sprites_[0];
  s->m_frameCount = 2;  // frames without entries count as none
  auto* slice = QVObjectBase::Alloc(0, DEFAULT_KIND_UNSET, OBJECT_KIND_STRUCT);
  s->m_nineSlice = slice;
  RValue info = caller_.Call("sprite_get_info", {Real(0)});
  EXPECT_EQ(Num(info, "num_subimages"), 0);
  EXPECT_EQ(KindOf(info, "frames"), static_cast<uint32_t>(VALUE_REAL)) << "the number 0";
  EXPECT_EQ(Num(info, "frames"), 0);
  RValue nine = Member(info, "nineslice");
  ASSERT_EQ(GetRValueKind(&nine), static_cast<uint32_t>(VALUE_OBJECT));
  // Compares the pointers: the script gets the object itself, so changing it through the info
  // changes the sprite's.
  EXPECT_EQ(nine.pObj, slice) << "the sprite's own object";
  // Without a sequence there are no keys to list, and the member is undefined.
  EXPECT_EQ(KindOf(info, "frame_info"), static_cast<uint32_t>(VALUE_UNDEFINED));
  FreeRValue(&info);
  s->m_nineSlice = nullptr;

  // A skeleton sprite without data: its atlas keys, empty, and no bones.
  SkeletonSpriteData empty = {};
  // A local lent to the sprite; it has to be taken off again before the test ends.
  sprites_[2]->m_skeleton = &empty;
  info = caller_.Call("sprite_get_info", {Real(2)});
  EXPECT_EQ(Num(info, "type"), 2);
  EXPECT_EQ(Num(info, "num_atlas"), 0);
  // With no atlas the textures read as the number 0, not as an empty array, so a script must check
  // before indexing. The premultiplied flag is there all the same, as a bool.
  EXPECT_EQ(KindOf(info, "atlas_textures"), static_cast<uint32_t>(VALUE_REAL));
  EXPECT_EQ(KindOf(info, "premultiplied"), static_cast<uint32_t>(VALUE_BOOL));
  // These two look for the key itself, as KindOf could not tell an absent key from an undefined
  // one. A skeleton sprite has no frames key at all, while the bitmap sprite above had one holding
  // 0.
  EXPECT_EQ(QVObjectBase::FindMember(info.pObj, "bones"), nullptr);
  EXPECT_EQ(QVObjectBase::FindMember(info.pObj, "frames"), nullptr);
  FreeRValue(&info);
  // With an atlas: each page's texture in page order, the first page's
  // premultiplied-alpha flag.
  SkeletonPageDescriptors.count = 0;
  // Two pages, separated by the blank line. Just the first asks for premultiplied alpha, so the
  // flag must come from that page and not from the last one read.
  const std::string atlasText = "a.png\nsize: 4, 4\npma: true\n\nb.png\nsize: 4, 4\n";
  empty.atlas = spAtlas_create(atlasText.data(), static_cast<int>(atlasText.size()), "", nullptr);
  ASSERT_NE(empty.atlas, nullptr);
  TexturePageEntry entry = {};
  entry.texturePage = 7;
  // Covers both sources of a page's texture: the first page takes it from its entry, 7, and the
  // second has no entry and falls back on its own number, 9.
  AtlasPageTexture pages[2] = {{&entry, -1, 0}, {nullptr, 9, 0}};
  empty.atlas->pages->rendererObject = &pages[0];
  empty.atlas->pages->next->rendererObject = &pages[1];
  info = caller_.Call("sprite_get_info", {Real(2)});
  EXPECT_EQ(Num(info, "num_atlas"), 2);
  RValue textures = Member(info, "atlas_textures");
  ASSERT_EQ(GetRValueKind(&textures), static_cast<uint32_t>(VALUE_ARRAY));
  ASSERT_EQ(textures.pArray->length, 2);
  EXPECT_EQ(textures.pArray->items[0].val, 7);
  EXPECT_EQ(textures.pArray->items[1].val, 9);
  RValue premultiplied = Member(info, "premultiplied");
  EXPECT_TRUE(RValueToBool(&premultiplied));
  FreeRValue(&info);
  // The page objects are locals, so they are detached before the atlas is disposed of, which hands
  // each page's object back for release.
  empty.atlas->pages->rendererObject = empty.atlas->pages->next->rendererObject = nullptr;
  spAtlas_dispose(empty.atlas);
  sprites_[2]->m_skeleton = nullptr;

  // Index 9 lies past the four slots, so the result is undefined. The exact match also shows that
  // none of the earlier calls in this test reported an error.
  info = caller_.Call("sprite_get_info", {Real(9)});
  EXPECT_EQ(GetRValueKind(&info), static_cast<uint32_t>(VALUE_UNDEFINED));
  EXPECT_EQ(caller_.TakeErrors(), "sprite_get_info argument 1 invalid reference to (sprite) - requested 9 max is 4");
}

// The marker text keeps a missing member apart from one that holds an empty string, which a slot
// without an attachment has.
std::string Text(const RValue& v, const char* name) {
  RValue m = Member(v, name);
  return GetRValueKind(&m) == VALUE_STRING ? RValueStringText(&m) : "<not a string>";
}
// Gives an empty list both for an empty array and for no array at all, so a test that cares has to
// check the kind itself.
std::vector<std::string> Texts(const RValue& v, const char* name) {
  RValue m = Member(v, name);
  std::vector<std::string> out;
  if (GetRValueKind(&m) != VALUE_ARRAY) return out;
  for (int32_t i = 0; i < m.pArray->length; ++i) out.emplace_back(RValueStringText(&m.pArray->items[i]));
  return out;
}

// Parses a small rig from text and checks that names, bones and slots come out as written, with
// defaults where the rig is silent.
TEST_F(SpriteDrawBuiltins, InfoOfASkeletonSpriteListsItsNamesBonesAndSlots) {
  // The arm bone leaves out scaleY and shearX to bring out the defaults 1 and 0. One slot has a
  // colour and no dark colour, the other the reverse, and both skins share the name pose for the
  // body slot.
  constexpr const char* kRig =
      R"({"skeleton":{"spine":"4.1"},)"
      R"("bones":[{"name":"root"},{"name":"arm","parent":"root","length":5,"x":2,"y":-3,"rotation":30,)"
      R"("scaleX":2,"shearY":4,"transform":"noScale"}],)"
      R"("slots":[{"name":"body","bone":"root","attachment":"pose","color":"ff000080","blend":"additive"},)"
      R"({"name":"arm","bone":"arm","dark":"00ff00"}],)"
      R"("skins":[{"name":"default","attachments":{"body":{"pose":{"type":"point"},"zed":{"type":"point"}}}},)"
      R"({"name":"red","attachments":{"body":{"pose":{"type":"point"},"alt":{"type":"point"}}}}],)"
      R"("animations":{"walk":{}}})";
  SkeletonSpriteData data = {};
  // No atlas is needed, because the rig uses point attachments, which have no image.
  data.json = spSkeletonJson_create(nullptr);
  data.skeletonData = spSkeletonJson_readSkeletonData(data.json, kRig);
  ASSERT_NE(data.skeletonData, nullptr);
  sprites_[2]->m_skeleton = &data;
  RValue info = caller_.Call("sprite_get_info", {Real(2)});
  EXPECT_EQ(Texts(info, "animation_names"), std::vector<std::string>({"walk"}));
  EXPECT_EQ(Texts(info, "skin_names"), std::vector<std::string>({"default", "red"}));

  RValue bones = Member(info, "bones");
  ASSERT_EQ(GetRValueKind(&bones), static_cast<uint32_t>(VALUE_ARRAY));
  ASSERT_EQ(bones.pArray->length, 2);
  const RValue& root = bones.pArray->items[0];
  const RValue& arm = bones.pArray->items[1];
  // The root has no parent, and that reads as undefined and not as an empty name.
  EXPECT_EQ(KindOf(root, "parent"), static_cast<uint32_t>(VALUE_UNDEFINED));
  EXPECT_EQ(Text(arm, "parent"), "root");
  EXPECT_EQ(Text(arm, "name"), "arm");
  // The parent's index is 0, so arm is 1. The transform mode comes out as a number: noScale is 3
  // in the skeleton runtime's own order.
  const struct {
    const char* key;
    double value;
  } boneFields[] = {{"index", 1},   {"length", 5},  {"x", 2},       {"y", -3},      {"rotation", 30},
                    {"scale_x", 2}, {"scale_y", 1}, {"shear_x", 0}, {"shear_y", 4}, {"transform_mode", 3}};
  for (const auto& f : boneFields) EXPECT_EQ(Num(arm, f.key), f.value) << f.key;

  RValue slots = Member(info, "slots");
  ASSERT_EQ(GetRValueKind(&slots), static_cast<uint32_t>(VALUE_ARRAY));
  ASSERT_EQ(slots.pArray->length, 2);
  const RValue& body = slots.pArray->items[0];
  const RValue& armSlot = slots.pArray->items[1];
  EXPECT_EQ(Text(body, "bone"), "root");
  EXPECT_EQ(Text(body, "attachment"), "pose");
  EXPECT_EQ(Text(armSlot, "attachment"), "") << "no setup attachment: the empty text";
  // From ff000080: the first byte gives red 1, the next two 0, and the last is the alpha checked
  // below. Additive is blend mode 1.
  const struct {
    const char* key;
    double value;
  } slotFields[] = {{"index", 0}, {"red", 1}, {"green", 0}, {"blue", 0}, {"blend_mode", 1}};
  for (const auto& f : slotFields) EXPECT_EQ(Num(body, f.key), f.value) << f.key;
  // 0x80 is 128 of 255. The runtime keeps colours as floats, so an exact comparison with the
  // double would fail.
  EXPECT_NEAR(Num(body, "alpha"), 128.0 / 255.0, 1e-6);
  EXPECT_EQ(QVObjectBase::FindMember(body.pObj, "dark_red"), nullptr) << "no dark colour, no dark keys";
  EXPECT_EQ(Num(armSlot, "dark_green"), 1);
  EXPECT_EQ(Num(armSlot, "dark_red"), 0);
  // The names are gathered over both skins, pose and zed from one, pose and alt from the other.
  // The duplicate is listed once and the result is sorted.
  EXPECT_EQ(Texts(body, "attachments"), std::vector<std::string>({"alt", "pose", "zed"}));
  RValue none = Member(armSlot, "attachments");
  // Asserted before the length is read, since pArray means something only for an array.
  ASSERT_EQ(GetRValueKind(&none), static_cast<uint32_t>(VALUE_ARRAY)) << "an empty array, not the number 0";
  EXPECT_EQ(none.pArray->length, 0);
  FreeRValue(&info);
  // Taken off the sprite before the data is disposed of, so that TearDown does not delete a sprite
  // still pointing at it.
  sprites_[2]->m_skeleton = nullptr;
  spSkeletonData_dispose(data.skeletonData);
  spSkeletonJson_dispose(data.json);
}

// The argument check reports first and the draw itself second; TakeErrors joins the two with a
// bar. draw_sprite_part, at the end, stops after the first message.
TEST_F(SpriteDrawBuiltins, AMissingSpriteIsReportedTwiceAndDrawsNothing) {
  // Index 3 is within the table but null, and is reported like the index 9 used next, which is
  // past its end.
  Call("draw_sprite", {Real(3), Real(0), Real(1), Real(2)});
  EXPECT_EQ(caller_.TakeErrors(),
            "draw_sprite argument 1 invalid reference to (sprite) - requested 3 max is 4|Unable to render sprite 3\n");
  Call("draw_sprite_pos",
       {Real(9), Real(0), Real(0), Real(0), Real(1), Real(0), Real(1), Real(1), Real(0), Real(1), Real(1)});
  EXPECT_EQ(caller_.TakeErrors(),
            "draw_sprite_pos argument 1 invalid reference to (sprite) - requested 9 max is 4|"
            "Trying to draw non-existing sprite.");
  Call("draw_sprite_part", {Real(-1), Real(0), Real(0), Real(0), Real(1), Real(1), Real(0), Real(0)});
  EXPECT_EQ(caller_.TakeErrors(), "draw_sprite_part argument 1 invalid reference to (sprite) - requested -1 max is 4");
}

// An empty message means that the draw takes that kind. Vector sprites can be stretched but not
// cut into parts; skeleton sprites can be neither, though draw_sprite_ext accepts them.
TEST_F(SpriteDrawBuiltins, KindsTheDrawCannotTakeAreRefusedOrWarnedAbout) {
  struct Case {
    const char* name;
    int sprite;
    const char* message;
  };
  const Case cases[] = {
      {"draw_sprite_part", 1, "draw_sprite_part: not supported for vector sprites"},
      {"draw_sprite_part", 2, "draw_sprite_part: not supported for skeleton based sprites"},
      {"draw_sprite_general", 1, "draw_sprite_general: not supported for vector sprites"},
      {"draw_sprite_stretched", 1, ""},
      {"draw_sprite_stretched", 2, "draw_sprite_stretched: not supported for skeleton based sprites"},
      {"draw_sprite_part", 0, ""},
      {"draw_sprite_ext", 2, ""},
  };
  for (const Case& k : cases) {
    // Sixteen is what draw_sprite_general needs, the longest of these. The shorter ones get the
    // same list and ignore the rest, so one call serves the whole table.
    RValue args[16];
    for (RValue& a : args) a = Real(1);
    args[0] = Real(k.sprite);
    RValue r = caller_.Call(k.name, {args[0], args[1], args[2], args[3], args[4], args[5], args[6], args[7], args[8],
                                     args[9], args[10], args[11], args[12], args[13], args[14], args[15]});
    FreeRValue(&r);
    // Taking the errors also empties the store, so a message cannot leak into the next case.
    EXPECT_EQ(caller_.TakeErrors(), k.message) << k.name << " of sprite " << k.sprite;
  }
}

// With no current room the tiled draws return before looking at their arguments. A string in place
// of the sprite, and one argument where eight are declared, would otherwise raise an error.
TEST_F(SpriteDrawBuiltins, TiledDrawsWithoutARoomReadNothing) {
  CRoom* const room = g_CurrentRoom;
  g_CurrentRoom = nullptr;
  RValue text = test::StringValue("not a sprite");
  Call("draw_sprite_tiled", {text, Real(0), Real(0), Real(0)});
  FreeRValue(&text);
  Call("draw_sprite_tiled_ext", {Real(99)});
  // Put back before the check, so the global is right again whatever the outcome.
  g_CurrentRoom = room;
  EXPECT_EQ(caller_.TakeErrors(), "");
}

TEST_F(SpriteDrawBuiltins, DrawSpriteExtPutsTheDrawInstanceBack) {
  CInstance* const before = SkeletonEventTarget;
  // A marker, compared by address and not used as an instance. It is non-null and belongs to no
  // real instance, so the check below can tell a restored value from one that was cleared.
  SkeletonEventTarget = reinterpret_cast<CInstance*>(&saved_);
  Call("draw_sprite_ext", {Real(0), Real(0), Real(0), Real(0), Real(1), Real(1), Real(0), Real(0xFFFFFF), Real(1)});
  EXPECT_EQ(SkeletonEventTarget, reinterpret_cast<CInstance*>(&saved_));
  SkeletonEventTarget = before;
  EXPECT_EQ(caller_.TakeErrors(), "");
}

}  // namespace

namespace {

// The extra offset is used up by the draw that applies it. When nothing can be drawn it must stay
// pending.
TEST_F(SpriteDrawBuiltins, DrawSelfTakesThePendingFrameOffsetOnce) {
  auto* self = new CInstance(100001, -1, false);
  self->i_spriteindex = 0;
  self->i_imageindexExtra = 2;
  RValue r = caller_.Call("draw_self", {}, self);
  FreeRValue(&r);
  EXPECT_EQ(self->i_imageindexExtra, 0);
  // The draw works with a current instance while it runs, and afterwards the global must not keep
  // pointing at self, which is deleted below.
  EXPECT_EQ(SkeletonEventTarget, nullptr);
  self->i_spriteindex = 3;  // the free index: nothing drawn, nothing said
  self->i_imageindexExtra = 1;
  r = caller_.Call("draw_self", {}, self);
  FreeRValue(&r);
  // The offset stays 1 here because the call leaves before reaching the point where it would be
  // taken.
  EXPECT_EQ(self->i_imageindexExtra, 1);
  EXPECT_EQ(caller_.TakeErrors(), "");
  delete self;
}

}  // namespace
