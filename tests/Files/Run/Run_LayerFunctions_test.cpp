// The layer group as the master registrar enters it: its 249 names in their
// fixed order with their counts and handlers, between the platform group's
// last name and the first multiplayer name.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "Files/Base/Console.h"
#include "Files/Code/Code_Function.h"
#include "Files/Function/Function_Data_Structures.h"
#include "Files/Function/Function_Graphics.h"
#include "Files/Function/Function_Layer_Handlers.h"
#include "Files/Function/Function_Sprite.h"
#include "Files/Run/Run_Functions.h"
#include "support/ConsoleCapture.h"

namespace {

// One expected registry entry. The fields are the three parts of a BuiltinFunction that the first
// test compares, and the second test counts the same rows without touching the registry.
struct Golden {
  // Compared as text, not by address, so the registrar may hold its own copy of the string. Case
  // and underscores have to match exactly.
  const char* name;
  // Has to equal the entry's argc exactly. The second test also tallies this field over the whole
  // table, so changing one row's count means moving one from the old total to the new total there.
  int32_t argc;
  // Compared by address, so an entry passes only with this very function; another one that behaves
  // the same would fail. Two rows may name the same handler.
  TRoutine handler;
};

// The order of the rows is part of what is tested: row k is compared with the registry entry k
// places after layer_get_id. Row 0 is layer_get_id itself and row 3, layer_create, must sit three
// entries later. A row put in the middle moves the expected place of every row after it, so a new
// name has to go in at the position where the registrar enters it. layer_background_sprite and
// layer_background_change are separate rows with the same handler, and both are needed because
// each name takes an entry of its own.
const Golden kLayerGroup[] = {
    {"layer_get_id", 1, F_LayerGetId},
    {"layer_get_id_at_depth", 1, F_LayerGetIdAtDepth},
    {"layer_get_depth", 1, F_LayerGetDepth},
    {"layer_create", 2, F_LayerCreate},
    {"layer_destroy", 1, F_LayerDestroy},
    {"layer_destroy_instances", 1, F_LayerDestroyInstances},
    {"layer_add_instance", 2, F_LayerAddInstance},
    {"layer_has_instance", 2, F_LayerHasInstance},
    {"layer_set_visible", 2, F_LayerSetVisible},
    {"layer_get_visible", 1, F_LayerGetVisible},
    {"layer_exists", 1, F_LayerExists},
    {"layer_x", 2, F_LayerX},
    {"layer_y", 2, F_LayerY},
    {"layer_get_x", 1, F_LayerGetX},
    {"layer_get_y", 1, F_LayerGetY},
    {"layer_hspeed", 2, F_LayerHspeed},
    {"layer_vspeed", 2, F_LayerVspeed},
    {"layer_get_hspeed", 1, F_LayerGetHspeed},
    {"layer_get_vspeed", 1, F_LayerGetVspeed},
    {"layer_get_flexpanel_node", 1, F_LayerGetFlexpanelNode},
    {"layer_script_begin", 2, F_LayerScriptBegin},
    {"layer_script_end", 2, F_LayerScriptEnd},
    {"layer_shader", 2, F_LayerShader},
    {"layer_get_script_begin", 1, F_LayerGetScriptBegin},
    {"layer_get_script_end", 1, F_LayerGetScriptEnd},
    {"layer_get_shader", 1, F_LayerGetShader},
    {"layer_set_target_room", 1, F_LayerSetTargetRoom},
    {"layer_get_target_room", 0, F_LayerGetTargetRoom},
    {"layer_reset_target_room", 0, F_LayerResetTargetRoom},
    {"layer_get_all", 0, F_LayerGetAll},
    {"layer_get_all_elements", 1, F_LayerGetAllElements},
    {"layer_get_name", 1, F_LayerGetName},
    {"layer_depth", 2, F_LayerDepth},
    {"layer_get_element_layer", 1, F_LayerGetElementLayer},
    {"layer_get_element_type", 1, F_LayerGetElementType},
    {"layer_element_move", 2, F_LayerElementMove},
    {"layer_force_draw_depth", 2, F_LayerForceDrawDepth},
    {"layer_is_draw_depth_forced", 0, F_LayerIsDrawDepthForced},
    {"layer_get_forced_depth", 0, F_LayerGetForcedDepth},
    {"layer_get_type", 1, F_LayerGetType},
    {"layer_background_get_id", 1, F_LayerBackgroundGetId},
    {"layer_background_exists", 2, F_LayerBackgroundExists},
    {"layer_background_create", 2, F_LayerBackgroundCreate},
    {"layer_background_destroy", 1, F_LayerBackgroundDestroy},
    {"layer_background_visible", 2, F_LayerBackgroundVisible},
    {"layer_background_htiled", 2, F_LayerBackgroundHtiled},
    {"layer_background_vtiled", 2, F_LayerBackgroundVtiled},
    {"layer_background_xscale", 2, F_LayerBackgroundXscale},
    {"layer_background_yscale", 2, F_LayerBackgroundYscale},
    {"layer_background_stretch", 2, F_LayerBackgroundStretch},
    {"layer_background_blend", 2, F_LayerBackgroundBlend},
    {"layer_background_alpha", 2, F_LayerBackgroundAlpha},
    {"layer_background_index", 2, F_LayerBackgroundIndex},
    {"layer_background_speed", 2, F_LayerBackgroundSpeed},
    {"layer_background_sprite", 2, F_LayerBackgroundSprite},
    {"layer_background_change", 2, F_LayerBackgroundSprite},
    {"layer_background_get_visible", 1, F_LayerBackgroundGetVisible},
    {"layer_background_get_sprite", 1, F_LayerBackgroundGetSprite},
    {"layer_background_get_htiled", 1, F_LayerBackgroundGetHtiled},
    {"layer_background_get_vtiled", 1, F_LayerBackgroundGetVtiled},
    {"layer_background_get_xscale", 1, F_LayerBackgroundGetXscale},
    {"layer_background_get_yscale", 1, F_LayerBackgroundGetYscale},
    {"layer_background_get_stretch", 1, F_LayerBackgroundGetStretch},
    {"layer_background_get_blend", 1, F_LayerBackgroundGetBlend},
    {"layer_background_get_alpha", 1, F_LayerBackgroundGetAlpha},
    {"layer_background_get_index", 1, F_LayerBackgroundGetIndex},
    {"layer_background_get_speed", 1, F_LayerBackgroundGetSpeed},
    {"layer_sprite_get_id", 2, F_LayerSpriteGetId},
    {"layer_sprite_exists", 2, F_LayerSpriteExists},
    {"layer_sprite_create", 4, F_LayerSpriteCreate},
    {"layer_sprite_destroy", 1, F_LayerSpriteDestroy},
    {"layer_sprite_change", 2, F_LayerSpriteChange},
    {"layer_sprite_index", 2, F_LayerSpriteIndex},
    {"layer_sprite_speed", 2, F_LayerSpriteSpeed},
    {"layer_sprite_xscale", 2, F_LayerSpriteXscale},
    {"layer_sprite_yscale", 2, F_LayerSpriteYscale},
    {"layer_sprite_angle", 2, F_LayerSpriteAngle},
    {"layer_sprite_blend", 2, F_LayerSpriteBlend},
    {"layer_sprite_alpha", 2, F_LayerSpriteAlpha},
    {"layer_sprite_x", 2, F_LayerSpriteX},
    {"layer_sprite_y", 2, F_LayerSpriteY},
    {"layer_sprite_get_sprite", 1, F_LayerSpriteGetSprite},
    {"layer_sprite_get_index", 1, F_LayerSpriteGetIndex},
    {"layer_sprite_get_speed", 1, F_LayerSpriteGetSpeed},
    {"layer_sprite_get_xscale", 1, F_LayerSpriteGetXscale},
    {"layer_sprite_get_yscale", 1, F_LayerSpriteGetYscale},
    {"layer_sprite_get_angle", 1, F_LayerSpriteGetAngle},
    {"layer_sprite_get_blend", 1, F_LayerSpriteGetBlend},
    {"layer_sprite_get_alpha", 1, F_LayerSpriteGetAlpha},
    {"layer_sprite_get_x", 1, F_LayerSpriteGetX},
    {"layer_sprite_get_y", 1, F_LayerSpriteGetY},
    {"instance_activate_layer", 1, F_InstanceActivateLayer},
    {"instance_deactivate_layer", 1, F_InstanceDeactivateLayer},
    {"layer_tilemap_get_id", 1, F_LayerTilemapGetId},
    {"layer_tilemap_exists", 2, F_LayerTilemapExists},
    {"layer_tilemap_create", 6, F_LayerTilemapCreate},
    {"layer_tilemap_destroy", 1, F_LayerTilemapDestroy},
    {"tilemap_tileset", 2, F_TilemapTileset},
    {"tilemap_x", 2, F_TilemapX},
    {"tilemap_y", 2, F_TilemapY},
    {"tilemap_set", 4, F_TilemapSet},
    {"tilemap_set_at_pixel", 4, F_TilemapSetAtPixel},
    {"tileset_get_texture", 1, F_TilesetGetTexture},
    {"tileset_get_uvs", 1, F_TilesetGetUVs},
    {"tileset_get_name", 1, F_TilesetGetName},
    {"tileset_get_info", 1, F_TilesetGetInfo},
    {"tilemap_get_tileset", 1, F_TilemapGetTileset},
    {"tilemap_get_tile_width", 1, F_TilemapGetTileWidth},
    {"tilemap_get_tile_height", 1, F_TilemapGetTileHeight},
    {"tilemap_get_width", 1, F_TilemapGetWidth},
    {"tilemap_get_height", 1, F_TilemapGetHeight},
    {"tilemap_set_width", 2, F_TilemapSetWidth},
    {"tilemap_set_height", 2, F_TilemapSetHeight},
    {"tilemap_get_x", 1, F_TilemapGetX},
    {"tilemap_get_y", 1, F_TilemapGetY},
    {"tilemap_get", 3, F_TilemapGet},
    {"tilemap_get_at_pixel", 3, F_TilemapGetAtPixel},
    {"tilemap_get_cell_x_at_pixel", 3, F_TilemapGetCellXAtPixel},
    {"tilemap_get_cell_y_at_pixel", 3, F_TilemapGetCellYAtPixel},
    {"tilemap_clear", 2, F_TilemapClear},
    {"draw_tilemap", 3, F_DrawTilemap},
    {"draw_tile", 5, F_DrawTile},
    {"tilemap_set_global_mask", 1, F_TilemapSetGlobalMask},
    {"tilemap_get_global_mask", 0, F_TilemapGetGlobalMask},
    {"tilemap_set_mask", 2, F_TilemapSetMask},
    {"tilemap_get_mask", 1, F_TilemapGetMask},
    {"tilemap_get_frame", 1, F_TilemapGetFrame},
    {"tile_set_empty", 1, F_TileSetEmpty},
    {"tile_set_index", 2, F_TileSetIndex},
    {"tile_set_flip", 2, F_TileSetFlip},
    {"tile_set_mirror", 2, F_TileSetMirror},
    {"tile_set_rotate", 2, F_TileSetRotate},
    {"tile_get_empty", 1, F_TileGetEmpty},
    {"tile_get_index", 1, F_TileGetIndex},
    {"tile_get_flip", 1, F_TileGetFlip},
    {"tile_get_mirror", 1, F_TileGetMirror},
    {"tile_get_rotate", 1, F_TileGetRotate},
    {"layer_tile_exists", 2, F_LayerTileExists},
    {"layer_tile_create", 8, F_LayerTileCreate},
    {"layer_tile_destroy", 1, F_LayerTileDestroy},
    {"layer_tile_change", 2, F_LayerTileChange},
    {"layer_tile_xscale", 2, F_LayerTileXscale},
    {"layer_tile_yscale", 2, F_LayerTileYscale},
    {"layer_tile_blend", 2, F_LayerTileBlend},
    {"layer_tile_alpha", 2, F_LayerTileAlpha},
    {"layer_tile_x", 2, F_LayerTileX},
    {"layer_tile_y", 2, F_LayerTileY},
    {"layer_tile_region", 5, F_LayerTileRegion},
    {"layer_tile_visible", 2, F_LayerTileVisible},
    {"layer_tile_get_sprite", 1, F_LayerTileGetSprite},
    {"layer_tile_get_xscale", 1, F_LayerTileGetXscale},
    {"layer_tile_get_yscale", 1, F_LayerTileGetYscale},
    {"layer_tile_get_blend", 1, F_LayerTileGetBlend},
    {"layer_tile_get_alpha", 1, F_LayerTileGetAlpha},
    {"layer_tile_get_x", 1, F_LayerTileGetX},
    {"layer_tile_get_y", 1, F_LayerTileGetY},
    {"layer_tile_get_region", 1, F_LayerTileGetRegion},
    {"layer_tile_get_visible", 1, F_LayerTileGetVisible},
    {"layer_instance_get_instance", 1, F_LayerInstanceGetInstance},
    {"layer_sequence_create", 4, F_LayerSequenceCreate},
    {"layer_sequence_destroy", 1, F_LayerSequenceDestroy},
    {"layer_sequence_exists", 2, F_LayerSequenceExists},
    {"layer_sequence_x", 2, F_LayerSequenceX},
    {"layer_sequence_y", 2, F_LayerSequenceY},
    {"layer_sequence_angle", 2, F_LayerSequenceAngle},
    {"layer_sequence_xscale", 2, F_LayerSequenceXscale},
    {"layer_sequence_yscale", 2, F_LayerSequenceYscale},
    {"layer_sequence_headpos", 2, F_LayerSequenceHeadpos},
    {"layer_sequence_headdir", 2, F_LayerSequenceHeaddir},
    {"layer_sequence_pause", 1, F_LayerSequencePause},
    {"layer_sequence_play", 1, F_LayerSequencePlay},
    {"layer_sequence_speedscale", 2, F_LayerSequenceSpeedscale},
    {"layer_sequence_get_x", 1, F_LayerSequenceGetX},
    {"layer_sequence_get_y", 1, F_LayerSequenceGetY},
    {"layer_sequence_get_angle", 1, F_LayerSequenceGetAngle},
    {"layer_sequence_get_xscale", 1, F_LayerSequenceGetXscale},
    {"layer_sequence_get_yscale", 1, F_LayerSequenceGetYscale},
    {"layer_sequence_get_headpos", 1, F_LayerSequenceGetHeadpos},
    {"layer_sequence_get_headdir", 1, F_LayerSequenceGetHeaddir},
    {"layer_sequence_get_sequence", 1, F_LayerSequenceGetSequence},
    {"layer_sequence_get_instance", 1, F_LayerSequenceGetInstance},
    {"layer_sequence_is_paused", 1, F_LayerSequenceIsPaused},
    {"layer_sequence_is_finished", 1, F_LayerSequenceIsFinished},
    {"layer_sequence_get_speedscale", 1, F_LayerSequenceGetSpeedscale},
    {"layer_sequence_get_length", 1, F_LayerSequenceGetLength},
    {"sequence_instance_exists", 1, F_SequenceInstanceExists},
    {"layer_particle_xscale", 2, F_LayerParticleXscale},
    {"layer_particle_yscale", 2, F_LayerParticleYscale},
    {"layer_particle_angle", 2, F_LayerParticleAngle},
    {"layer_particle_blend", 2, F_LayerParticleBlend},
    {"layer_particle_alpha", 2, F_LayerParticleAlpha},
    {"layer_particle_x", 2, F_LayerParticleX},
    {"layer_particle_y", 2, F_LayerParticleY},
    {"layer_particle_get_id", 2, F_LayerParticleGetId},
    {"layer_particle_get_instance", 1, F_LayerParticleGetInstance},
    {"layer_particle_get_system", 1, F_LayerParticleGetSystem},
    {"layer_particle_get_xscale", 1, F_LayerParticleGetXscale},
    {"layer_particle_get_yscale", 1, F_LayerParticleGetYscale},
    {"layer_particle_get_angle", 1, F_LayerParticleGetAngle},
    {"layer_particle_get_blend", 1, F_LayerParticleGetBlend},
    {"layer_particle_get_alpha", 1, F_LayerParticleGetAlpha},
    {"layer_particle_get_x", 1, F_LayerParticleGetX},
    {"layer_particle_get_y", 1, F_LayerParticleGetY},
    {"layer_text_get_id", 2, F_LayerTextGetId},
    {"layer_text_exists", 2, F_LayerTextExists},
    {"layer_text_create", 5, F_LayerTextCreate},
    {"layer_text_destroy", 1, F_LayerTextDestroy},
    {"layer_text_x", 2, F_LayerTextX},
    {"layer_text_y", 2, F_LayerTextY},
    {"layer_text_angle", 2, F_LayerTextAngle},
    {"layer_text_xscale", 2, F_LayerTextXscale},
    {"layer_text_yscale", 2, F_LayerTextYscale},
    {"layer_text_blend", 2, F_LayerTextBlend},
    {"layer_text_alpha", 2, F_LayerTextAlpha},
    {"layer_text_font", 2, F_LayerTextFont},
    {"layer_text_xorigin", 2, F_LayerTextXorigin},
    {"layer_text_yorigin", 2, F_LayerTextYorigin},
    {"layer_text_origin", 2, F_LayerTextOrigin},
    {"layer_text_text", 2, F_LayerTextText},
    {"layer_text_halign", 2, F_LayerTextHalign},
    {"layer_text_valign", 2, F_LayerTextValign},
    {"layer_text_charspacing", 2, F_LayerTextCharspacing},
    {"layer_text_linespacing", 2, F_LayerTextLinespacing},
    {"layer_text_paragraphspacing", 2, F_LayerTextParagraphspacing},
    {"layer_text_framew", 2, F_LayerTextFramew},
    {"layer_text_frameh", 2, F_LayerTextFrameh},
    {"layer_text_wrap", 2, F_LayerTextWrap},
    {"layer_text_wrapmode", 2, F_LayerTextWrapmode},
    {"layer_text_get_x", 1, F_LayerTextGetX},
    {"layer_text_get_y", 1, F_LayerTextGetY},
    {"layer_text_get_xscale", 1, F_LayerTextGetXscale},
    {"layer_text_get_yscale", 1, F_LayerTextGetYscale},
    {"layer_text_get_angle", 1, F_LayerTextGetAngle},
    {"layer_text_get_blend", 1, F_LayerTextGetBlend},
    {"layer_text_get_alpha", 1, F_LayerTextGetAlpha},
    {"layer_text_get_font", 1, F_LayerTextGetFont},
    {"layer_text_get_xorigin", 1, F_LayerTextGetXorigin},
    {"layer_text_get_yorigin", 1, F_LayerTextGetYorigin},
    {"layer_text_get_origin", 1, F_LayerTextGetOrigin},
    {"layer_text_get_text", 1, F_LayerTextGetText},
    {"layer_text_get_halign", 1, F_LayerTextGetHalign},
    {"layer_text_get_valign", 1, F_LayerTextGetValign},
    {"layer_text_get_charspacing", 1, F_LayerTextGetCharspacing},
    {"layer_text_get_linespacing", 1, F_LayerTextGetLinespacing},
    {"layer_text_get_paragraphspacing", 1, F_LayerTextGetParagraphspacing},
    {"layer_text_get_framew", 1, F_LayerTextGetFramew},
    {"layer_text_get_frameh", 1, F_LayerTextGetFrameh},
    {"layer_text_get_wrap", 1, F_LayerTextGetWrap},
    {"layer_text_get_wrapmode", 1, F_LayerTextGetWrapmode},
};

// Gives each test an empty registry and a redirected debug console, and puts both back afterwards,
// since they are globals shared with the other tests of the process. GoogleTest builds a new
// fixture object for each test, so saved_ and console_ never carry over from one test to the next.
class LayerRegistration : public ::testing::Test {
 protected:
  // Runs after the members are built, so console_ already exists when the registry is emptied and
  // the console pointer is changed.
  void SetUp() override {
    // The full registrar is run by the first test. Names left over from an earlier test would
    // otherwise still be there when it enters its own, and could shift positions or count as
    // repeats.
    Function_ResetRegistry();
    // The old pointer has to be kept before the next line overwrites it, as TearDown has no other
    // way to get it back.
    saved_ = DebugConsole;
    // Sends what is written through DebugConsole to the release console, so that text of both
    // kinds takes one route while the registrar runs.
    DebugConsole = ReleaseConsole;
  }
  // Runs even when an ASSERT has ended the test early, so the global pointer and the registry are
  // put back after a failure too. console_ is still alive here, because members are destroyed only
  // after TearDown.
  void TearDown() override {
    DebugConsole = saved_;
    Function_ResetRegistry();
  }
  // Holds the pointer that was in DebugConsole before SetUp changed it. The fixture does not own
  // the console and never deletes it.
  IConsole* saved_ = nullptr;
  // Its lifetime is that of the fixture object, so it spans SetUp, the test body and TearDown. The
  // first test searches its text for complaints about repeated names.
  test::ConsoleCapture console_;
};

TEST_F(LayerRegistration, TheGroupRunsInItsOrderWithItsCountsAndHandlers) {
  // Runs the whole registrar and not the layer group alone, because the test also checks which
  // names stand directly before and after the group, and that no other group enters one of its
  // names again.
  InitKRLFunctions();
  // The search covers all the text captured so far, so a repeat reported for any group fails here,
  // not just one among the layer names. The full text is added to the failure message to show
  // which name it was.
  EXPECT_EQ(console_.All().find("called twice"), std::string::npos) << console_.All();
  // Position of layer_get_id in the table. It is looked up instead of written as a number, so
  // groups entered earlier can grow or shrink without breaking this test. Every index below is
  // counted from it, which is why a failed lookup ends the test.
  int32_t first = -1;
  ASSERT_TRUE(Function_Find("layer_get_id", &first));
  // Keeps the loop within the registered entries: with 249 rows, the last one compared is first +
  // 248, which has to be below g_BuiltinCount.
  ASSERT_LE(first + static_cast<int32_t>(std::size(kLayerGroup)), g_BuiltinCount);
  // The name check ends the test at the first difference, because one missing or extra entry
  // shifts all later names and would only repeat the same failure. Count and handler differences
  // do not end it, so one run reports all of them as long as the names line up.
  for (size_t k = 0; k < std::size(kLayerGroup); ++k) {
    // The registry is indexed with int32_t and the loop counts with size_t, so k is cast before
    // the addition to keep the sum signed.
    const BuiltinFunction& f = g_BuiltinTable[first + static_cast<int32_t>(k)];
    const Golden& g = kLayerGroup[k];
    ASSERT_STREQ(f.name, g.name) << "at " << k;
    EXPECT_EQ(f.argc, g.argc) << g.name;
    EXPECT_EQ(f.handler, g.handler) << g.name;
    // Starts at -1, which is no table position, so a value left from an earlier row cannot pass
    // for a result.
    int32_t id = -1;
    // Looks the name up again and expects this same position. For layer_create that is first + 3;
    // a lookup that ended at another entry of that name would give a different index and fail,
    // even though the entry compared above was right.
    EXPECT_TRUE(Function_Find(g.name, &id) && id == first + static_cast<int32_t>(k)) << g.name << " found once";
  }
  // The platform group's last name before it, the multiplayer group after it.
  EXPECT_STREQ(g_BuiltinTable[first - 1].name, "uwp_device_touchscreen_available");
  // The index first + 249 is the entry right after the last row, layer_text_get_wrapmode. A layer
  // name added at the end of the group in the registrar but not in the table shows up here, since
  // the loop above would not notice it.
  EXPECT_STREQ(g_BuiltinTable[first + static_cast<int32_t>(std::size(kLayerGroup))].name, "rollback_use_manual_start");
}

// Checks the table against fixed totals and never runs the registrar. A row added, dropped or
// edited by mistake is caught here even if the registrar was changed in the same way.
TEST_F(LayerRegistration, TheCountsTallyAndOnlyTheTileSetQueriesUseOtherAreasHandlers) {
  // Maps an argument count to the number of rows that have it. A count seen for the first time
  // starts at 0 before it is raised.
  std::map<int32_t, int> counts;
  // Keeps each handler address once, so its size falls below the number of rows by one for each
  // repeated use.
  std::set<TRoutine> handlers;
  for (const Golden& g : kLayerGroup) {
    ++counts[g.argc];
    handlers.insert(g.handler);
  }
  // Adding or removing a row means changing this number, the totals on the next line and the
  // handler count below together.
  EXPECT_EQ(std::size(kLayerGroup), 249u);
  // The whole map is compared, so a count that is not listed, such as 7, fails as well as a wrong
  // total. The totals add up to the table: 6 + 128 + 101 + 5 + 4 + 3 + 1 + 1 = 249.
  EXPECT_EQ(counts, (std::map<int32_t, int>{{0, 6}, {1, 128}, {2, 101}, {3, 5}, {4, 4}, {5, 3}, {6, 1}, {8, 1}}));
  // One handler for two names; the four tile-set queries are other areas' handlers.
  EXPECT_EQ(handlers.size(), 249u - 1);
  // The tile-set queries sit in the middle of the tile-map rows, between tilemap_set_at_pixel and
  // tilemap_get_tileset, although their handlers belong elsewhere.
  const TRoutine foreign[] = {F_TilesetGetTexture, F_TilesetGetUVs, F_TilesetGetName, F_TilesetGetInfo};
  int foreignNames = 0;
  // Compares every row with each of the four handlers and adds one for each match, so a second
  // name given to one of them would raise the sum to 5.
  for (const Golden& g : kLayerGroup)
    for (TRoutine f : foreign) foreignNames += g.handler == f ? 1 : 0;
  EXPECT_EQ(foreignNames, 4);
}

}  // namespace
