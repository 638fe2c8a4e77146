// The asset registry and the asset lookup builtins.
#include "Files/Game/Game_Assets.h"

#include "Files/Base/PackageView.h"
#include "Files/Particle/Particle_Resources.h"
#include "Files/Sequence/Sequence_Manager.h"
#include "QVAL/src/Audio_Assets.h"
#include "support/ResourceFixture.h"

namespace {

// The tests drive the asset lookup builtins by name through Call and Number, and call the helpers
// under them directly for names, kinds and references. The AssetLookup fixture fills the stores
// that are searched: sprites, objects, sounds and registered functions, with one name placed in
// two stores so that the search order shows. The expected results depend on the slots chosen in
// SetUp, so a change there moves the indices in the tests below. The last test needs no fixture:
// it empties the function registry, runs the resource registrations and compares the table entry
// by entry with a written list.
void Noop(RValue*, CInstance*, CInstance*, int32_t, RValue*) {}

class AssetLookup : public test::ResourceFixture {
 protected:
  // The base SetUp comes first and the stores are filled on top of it. The name "shared" goes to
  // sprite 1 and also to sound 0, and object slot 2 is left out, so a lookup shows both its
  // precedence and how it treats a gap.
  void SetUp() override {
    ResourceFixture::SetUp();
    hero_.m_name = "hero";
    other_.m_name = "shared";
    sprites_[0] = &hero_;
    sprites_[1] = &other_;
    g_SpriteTable = {2, sprites_};
    world_.Object(0, "obj_player");
    world_.Object(1, "__QVInternalObject__");
    world_.Object(3, "obj_wall");
    // This is the slot that got "__QVInternalObject__" above; the two must agree, or the id list
    // of the objects would no longer leave that object out.
    ObjectTypeTable.internalIndex = 1;
    // With the state at 0 Audio_Find only warns and finds nothing, so the sounds can be found only
    // in the running state.
    g_AudioState = kAudioRunning;
    int32_t id = -1;
    AudioAssetDesc shared{"shared", nullptr, 0, 1.0f, 0, 0, 0.0f};
    AudioAssetDesc music{"music", nullptr, 0, 1.0f, 0, 0, 0.0f};
    // Creation order gives the sound index: "shared" becomes sound 0 and "music" sound 1. The id
    // written back is not used.
    QVAL_AudioCreate(&shared, &id);
    QVAL_AudioCreate(&music, &id);
    Function_Add("show_message", Noop, 1);
    // This function is registered like the one above, yet a lookup of its name is expected to give
    // -1.
    Function_Add("@@This@@", Noop, 0);
  }
  // A value that is not a reference comes back as -1, so a plain number can't pass for a payload
  // in a comparison.
  int64_t RefPayload(const RValue& r) { return GetRValueKind(&r) == VALUE_REF ? r.v64 : -1; }
  // The high half holds 0x1000000 plus the kind and the low half the index: kind 2, index 1 gives
  // 0x0100000200000001. The index passes through uint32_t so that a negative one would not spread
  // its sign into the kind half.
  static int64_t Payload(int32_t kind, int32_t index) {
    return static_cast<int64_t>((static_cast<uint64_t>(0x1000000 + kind) << 32) | static_cast<uint32_t>(index));
  }

  // The global sprite table points at these members, so they have to live as long as the test that
  // reads it.
  CSprite hero_, other_;
  CSprite* sprites_[2] = {};
};

TEST_F(AssetLookup, StoresAreSearchedInTheirFixedOrder) {
  struct Case {
    const char* name;
    int64_t payload;
  };
  // A payload of -1 marks a name that must not be found. The builtin's index is asked for at run
  // time, so the case does not depend on how many functions were registered before it.
  const Case cases[] = {
      {"obj_wall", Payload(0, 3)},
      {"shared", Payload(1, 1)},  // a sprite beats a sound
      {"music", Payload(2, 1)},
      {"show_message", Payload(5, Builtin_FindIndexByName("show_message"))},
      {"@@This@@", -1},
      {"nothing", -1},
  };
  for (const Case& c : cases) {
    const RValue r = Call("asset_get_index", {test::StringValue(c.name)});
    if (c.payload < 0) {
      // A miss is the plain number -1 and not a reference with index -1, so the kind is checked as
      // well as the value.
      EXPECT_EQ(GetRValueKind(&r), VALUE_REAL) << c.name;
      EXPECT_EQ(r.val, -1.0) << c.name;
    } else {
      EXPECT_EQ(RefPayload(r), c.payload) << c.name;
    }
  }
  EXPECT_EQ(Number("asset_get_type", {test::StringValue("music")}), 2.0);
  EXPECT_EQ(Number("asset_get_type", {test::StringValue("nothing")}), -1.0);
  EXPECT_EQ(Errors(), "");
}

TEST_F(AssetLookup, ReferencesGiveTheirIndexAndKindOnlyWhenTheyAreAssets) {
  EXPECT_EQ(Number("asset_get_index", {test::Ref(RefKind::Sprite, 7)}), 7.0);
  EXPECT_EQ(Number("asset_get_index", {test::Ref(RefKind::DsList, 7)}), -1.0);  // a ds_list
  EXPECT_EQ(Number("asset_get_type", {test::Ref(RefKind::Sprite, 7)}), 1.0);
  EXPECT_EQ(Number("asset_get_type", {test::Ref(RefKind::DsList, 7)}), -1.0);
  // The 99 is a marker: a refused reference must leave the output as it was, which the check after
  // the first call proves.
  int32_t kind = 99;
  const RValue dsList = test::Ref(RefKind::DsList, 7);
  EXPECT_EQ(Asset_RefToIndex(&dsList, &kind), -1);
  EXPECT_EQ(kind, 99);
  const RValue tileSet = test::Ref(RefKind::TileSet, 2);
  // Unlike asset_get_index, the helper returns the whole payload, kind and index together:
  // 0x0100000D00000002 for tile set 2.
  EXPECT_EQ(Asset_RefToIndex(&tileSet, &kind), Payload(13, 2));
  EXPECT_EQ(kind, 13);
}

TEST_F(AssetLookup, AudioNotStartedWarnsAndTheSearchGoesOn) {
  g_AudioState = 0;
  const int32_t path = Path_Add();
  PathTable.names[path][0] = 'm';  // "__newpath0" becomes "m_newpath0"
  // Kind 4 is the path. Finding it together with the warning shows that the sound step was tried,
  // failed softly and did not stop the search.
  EXPECT_EQ(Number("asset_get_type", {test::StringValue("m_newpath0")}), 4.0);
  EXPECT_NE(console_.All().find("Warning: Prevented call into an uninitialised qval from Audio_Find\n"),
            std::string::npos);
  EXPECT_EQ(Number("asset_get_type", {test::StringValue("music")}), -1.0);
  // With audio off nothing is asked and nothing is said.
  console_.Clear();
  g_NoAudio = true;
  EXPECT_EQ(Number("asset_get_type", {test::StringValue("music")}), -1.0);
  EXPECT_EQ(console_.All(), "");
}

TEST_F(AssetLookup, IdsListEveryAssetOfAKindAndNeverTheInternalObject) {
  // Slot 1 is the internal object and slot 2 was never filled, which leaves 0 and 3.
  EXPECT_EQ(RefIndices(Call("asset_get_ids", {test::Real(0)})), (std::vector<int64_t>{0, 3}));
  EXPECT_EQ(RefIndices(Call("asset_get_ids", {test::Real(2)})), (std::vector<int64_t>{0, 1}));
  for (double kind : {12.0, 99.0, -1.0}) {
    const RValue r = Call("asset_get_ids", {test::Real(kind)});
    // An unknown kind gives an empty array, not an error value. The assertion stops the test here
    // because the next line reads through pArray.
    ASSERT_EQ(GetRValueKind(&r), VALUE_ARRAY) << kind;
    EXPECT_EQ(r.pArray->length, 0) << kind;
  }
  const RValue sounds = Call("asset_get_ids", {test::Real(2)});
  EXPECT_EQ(RefTypeOf(&sounds.pArray->items[1]), RefKind::Sound);
}

TEST_F(AssetLookup, NamesByKindAndIndex) {
  ParticleSystemResource_Load(PackageView{}, 0);  // an empty slot
  CSequence* sequence = Sequence_New(&g_Sequences);
  sequence->m_name = MemoryManager::StrDup("seq_a");
  EXPECT_STREQ(GetAssetName(0, ASSET_OBJECT), "obj_player");
  EXPECT_STREQ(GetAssetName(1, ASSET_SOUND), "music");
  // EXPECT_STREQ against a null pointer passes only when both are null. Index 100005 names no
  // script here, while the small index on the next line finds a builtin under the same asset kind.
  EXPECT_STREQ(GetAssetName(100000 + 5, ASSET_SCRIPT), nullptr);
  EXPECT_STREQ(GetAssetName(Builtin_FindIndexByName("show_message"), ASSET_SCRIPT), "show_message");
  EXPECT_STREQ(GetAssetName(0, ASSET_SEQUENCE), "seq_a");
  EXPECT_EQ(GetAssetName(0, ASSET_PARTICLESYSTEM), nullptr);
  EXPECT_EQ(GetAssetName(0, 12), nullptr);
  EXPECT_EQ(GetAssetName(-1, ASSET_SPRITE), nullptr);
  EXPECT_STREQ(Asset_KindName(10), "animation curve");
  EXPECT_STREQ(Asset_KindName(13), "tile set");
  // Kind 12 is a hole between named kinds, and 14 lies just past the last one tested.
  EXPECT_STREQ(Asset_KindName(12), "unknown");
  EXPECT_STREQ(Asset_KindName(14), "unknown");
}

// The resource group's registrations, name by name.
TEST(ResourceRegistrar, RegistersTheGroupInItsOrder) {
  // Each item is a name, a space and the argument count, with commas between items. Each literal
  // but the last must end in a comma, or two items run together and the count check below fails.
  static const char* const kExpected =
      "sprite_exists 1,sprite_get_name 1,sprite_get_number 1,sprite_get_width 1,sprite_get_height 1,"
      "sprite_get_xoffset 1,sprite_get_yoffset 1,sprite_get_bbox_mode 1,sprite_get_bbox_left 1,"
      "sprite_get_bbox_right 1,sprite_get_bbox_top 1,sprite_get_bbox_bottom 1,sprite_collision_mask 9,"
      "sprite_set_cache_size 2,sprite_set_cache_size_ext 3,font_set_cache_size 2,sprite_get_tpe 2,"
      "sprite_set_offset 3,sprite_set_bbox_mode 2,sprite_set_bbox 5,sprite_set_alpha_from_sprite 2,"
      "sprite_add 6,sprite_add_ext 5,sprite_create_from_surface 9,sprite_add_from_surface 8,sprite_replace 7,"
      "sprite_save_strip 2,sprite_delete 1,sprite_duplicate 1,sprite_assign 2,sprite_merge 2,sprite_save 3,"
      "sprite_prefetch 1,sprite_prefetch_multi 1,sprite_flush 1,sprite_flush_multi 1,"
      "sprite_set_speed 3,sprite_get_speed_type 1,sprite_get_speed 1,sprite_get_nineslice 1,"
      "sprite_set_nineslice 2,sprite_nineslice_create 0,"
      "texture_is_ready 1,texture_prefetch 1,texture_flush 1,texturegroup_get_textures 1,"
      "texturegroup_get_sprites 1,texturegroup_get_fonts 1,texturegroup_get_tilesets 1,"
      "texturegroup_get_names 0,texturegroup_load -1,texturegroup_unload 1,texturegroup_get_status 1,"
      "texturegroup_set_mode -1,texturegroup_exists 1,texture_debug_messages 1,"
      "font_exists 1,font_get_name 1,font_get_fontname 1,font_get_size 1,font_get_bold 1,font_get_italic 1,"
      "font_get_first 1,font_get_last 1,font_add_enable_aa 1,font_add_get_enable_aa 0,font_add 6,"
      "font_add_sprite 4,font_add_sprite_ext 4,font_replace_sprite 5,font_replace_sprite_ext 5,font_delete 1,"
      "script_exists 1,script_get_name 1,script_execute -1,script_execute_ext -1,"
      "path_exists 1,path_get_name 1,path_get_length 1,path_get_kind 1,path_get_closed 1,"
      "path_get_precision 1,path_get_number 1,path_get_point_x 2,path_get_point_y 2,path_get_point_speed 2,"
      "path_get_x 2,path_get_y 2,path_get_speed 2,path_set_kind 2,path_set_closed 2,path_set_precision 2,"
      "path_add 0,path_duplicate 1,path_assign 2,path_append 2,path_delete 1,path_add_point 4,"
      "path_insert_point 5,path_change_point 5,path_delete_point 2,path_clear_points 1,path_reverse 1,"
      "path_mirror 1,path_flip 1,path_rotate 2,path_rescale 3,path_shift 3,"
      "timeline_exists 1,timeline_get_name 1,timeline_add 0,timeline_delete 1,timeline_moment_clear 2,"
      "timeline_clear 1,timeline_moment_add_script 3,timeline_size 1,timeline_max_moment 1,object_exists 1,"
      "object_get_name 1,object_get_sprite 1,object_get_solid 1,object_get_visible 1,"
      "object_get_persistent 1,object_get_mask 1,object_get_parent 1,object_get_physics 1,"
      "object_is_ancestor 2,object_set_sprite 2,object_set_solid 2,object_set_visible 2,"
      "object_set_persistent 2,object_set_mask 2,"
      "room_exists 1,room_get_name 1,room_get_info 1,room_set_width 2,room_set_height 2,"
      "room_set_persistent 2,room_set_background_color 3,room_set_background_colour 3,"
      "room_set_viewport 7,room_get_viewport 2,room_set_view_enabled 2,room_add 0,room_duplicate 1,"
      "room_assign 2,room_instance_add 4,room_instance_clear 1,room_get_camera 2,room_set_camera 3,"
      "asset_get_index 1,asset_get_type 1,asset_get_ids 1,"
      "animcurve_get 1,animcurve_get_channel 2,animcurve_get_channel_index 2,animcurve_channel_evaluate 2,"
      "sequence_create 0,sequence_destroy 1,sequence_get 1,sequence_exists 1,animcurve_create 0,"
      "animcurve_destroy 1,animcurve_exists 1,animcurve_channel_new 0,animcurve_point_new 0,"
      "sequence_keyframe_new 1,sequence_keyframedata_new 1,sequence_track_new 1,sequence_get_objects 1,"
      "sequence_instance_override_object 3,"
      "fx_create 1,fx_get_name 1,fx_get_parameter_names 1,fx_get_parameter 2,fx_get_parameters 1,"
      "fx_get_single_layer 1,fx_set_parameter -1,fx_set_parameters 2,fx_set_single_layer 2,layer_set_fx 2,"
      "layer_get_fx 1,layer_clear_fx 1,layer_enable_fx 2,layer_fx_is_enabled 1,"
      "tag_get_asset_ids 2,tag_get_assets 1,asset_get_tags 1,asset_add_tags 2,asset_remove_tags 2,"
      "asset_has_tags 2,asset_has_any_tag 2,asset_clear_tags 1";
  std::vector<std::pair<std::string, int32_t>> expected;
  std::string all = kExpected;
  for (size_t at = 0; at < all.size();) {
    size_t end = all.find(',', at);
    // The last item has no comma after it, so it ends at the string's end; at then becomes size +
    // 1 and the loop stops.
    if (end == std::string::npos) end = all.size();
    const std::string item = all.substr(at, end - at);
    const size_t space = item.find(' ');
    expected.emplace_back(item.substr(0, space), std::stoi(item.substr(space + 1)));
    at = end + 1;
  }
  // This guards the list itself. The loop below indexes it by table position, so both counts are
  // asserted before any element is read.
  ASSERT_EQ(expected.size(), 193u);
  // The table must be empty here, or earlier registrations would shift each position compared
  // below.
  Function_ResetRegistry();
  Resource_InitFunctions();
  ASSERT_EQ(g_BuiltinCount, 193);
  for (int32_t i = 0; i < g_BuiltinCount; ++i) {
    EXPECT_EQ(g_BuiltinTable[i].name, expected[static_cast<size_t>(i)].first) << i;
    EXPECT_EQ(g_BuiltinTable[i].argc, expected[static_cast<size_t>(i)].second) << g_BuiltinTable[i].name;
    EXPECT_NE(g_BuiltinTable[i].handler, nullptr) << g_BuiltinTable[i].name;
  }
  // The registry is global, so it is emptied again for whatever test runs next.
  Function_ResetRegistry();
}

}  // namespace
