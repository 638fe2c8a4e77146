// The element builtins of the layer group (backgrounds, sprites, tile-map
// elements and activation by layer, legacy tiles, sequences, particle
// systems, texts): every builtin's count message, fallback result and
// not-found report from one table, then each family's own rules.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "Files/Code/Code_Convert.h"
#include "Files/FlexPanel/FlexPanel_Elements.h"
#include "Files/Font/Font_Main.h"
#include "Files/Function/Function_Game_Tilemap.h"
#include "Files/Function/Function_Layer_Handlers.h"
#include "Files/Function/Function_Core.h"
#include "Files/Game/Game_Load.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Particle/Particle_System.h"
#include "Files/Room/Room_LayerElements.h"
#include "Files/Room/Room_LayerList.h"
#include "Files/Room/Room_LayerPools.h"
#include "Files/Room/Room_Layers.h"
#include "Files/Room/Room_Main.h"
#include "Files/Sequence/Sequence_Class.h"
#include "Files/Sequence/Sequence_Instance.h"
#include "Files/Sequence/Sequence_Manager.h"
#include "Files/Sprite/Sprite_Main.h"
#include "Platform/MemoryManager.h"
#include "support/LayerBuiltinWorld.h"
#include "support/RecordingBuiltins.h"
#include "support/SpriteMasks.h"
#include "support/Values.h"

namespace {

using test::Real;
using test::Ref;

// Fixture for the element builtins. It adds sequences and the font count to the layer world, both
// global state that a test may change and that has to be back in place for the next one.
class ElementBuiltins : public test::LayerBuiltinWorld {
 protected:
  void SetUp() override {
    test::LayerBuiltinWorld::SetUp();
    // Text tests set g_Fonts.count to fix the range of valid font numbers, so the real count is
    // kept here.
    savedFonts_ = g_Fonts.count;
  }
  void TearDown() override {
    g_Fonts.count = savedFonts_;
    // g_Sequences outlives a test, so whatever NewSequence put into it is taken out again before
    // the world is torn down.
    for (CSequence* s : sequences_) Sequence_Delete(&g_Sequences, s);
    test::LayerBuiltinWorld::TearDown();
    SequenceInstance_FreeAll();
  }
  // A sequence of the table with that name and length.
  CSequence* NewSequence(const char* name, float length) {
    // The sequence belongs to the global table. It is also noted in sequences_, so that TearDown
    // can delete it even when the test stops at a failed ASSERT.
    CSequence* s = Sequence_New(&g_Sequences);
    // The name is a heap copy made with MemoryManager, so the sequence does not hold the caller's
    // literal.
    s->m_name = MemoryManager::StrDup(name);
    s->m_length = length;
    sequences_.push_back(s);
    return s;
  }
  // Builtins return element ids as script reals. Keeping them as doubles lets a test hand them
  // straight back through Real(id) and compare them without a conversion.
  double Id(const char* name, std::vector<RValue> args) { return Num(name, std::move(args)); }
  template <typename T>
  T* Element(double id) {
    // The cast is unchecked, so T has to match the kind the element was created with. The search
    // covers room_ only; an element in another room has to be looked up with that room. An unknown
    // id gives null.
    return static_cast<T*>(Layer_FindElementById(room_, static_cast<int32_t>(id), nullptr));
  }

  int32_t savedFonts_ = 0;
  std::vector<CSequence*> sequences_;
};

// ---- One table of the conventions ----

enum Preset {
  // The form a fallback result takes. IsPreset tests the kind together with the value, so a real
  // -1 and a reference with index -1 are different answers.
  kNumber,
  // A real bool, used by sequence_instance_exists; the other exists builtins in the table answer
  // with the number 0.
  kFalse,
  kSpriteRef,
  kTilemapRef,
  // An instance reference falls back to index -4, where the other reference kinds in the table use
  // -1.
  kInstanceRef,
  kParticleInstanceRef,
  kParticleResourceRef,
};
// Where a not-found report goes: nowhere, to the console, or to the error text. The tests check
// both outputs for each row, so a message on the wrong one fails as well.
enum Channel { kSilent, kConsole, kRaised };
// Decides which bad first argument the not-found test passes: the name of a layer that does not
// exist, or an element id that does not exist.
enum FirstArg { kLayerArg, kElementArg };

// One row holds everything the three table tests need for a builtin: how many arguments it takes,
// what it answers and what it reports, once for a wrong count and once for a layer or element it
// cannot find.
struct ElementCase {
  const char* name;
  // The count registered in g_BuiltinTable. The count test passes one argument more than this.
  int32_t argc;
  // Compared as a whole, so the odd spellings are part of the contract: many tile builtins put
  // their own name in quotes, and layer_text_create reports itself as layer_textitem_create.
  const char* countMessage;
  Preset preset;
  double countPreset;  // what a wrong count leaves (a reference's index for the reference kinds)
  // Often equal to countPreset, but not for many particle and text getters.
  // layer_particle_get_xscale leaves -1 after a wrong count and 1 for an element it cannot find,
  // the neutral scale.
  double missingPreset;  // what a missing layer or element leaves
  Channel missing;
  // The exact text, with its final newline where the builtin writes one. Some messages end in a
  // newline and some do not, so copy them as they are. It is empty for the silent rows.
  const char* missingText;
  FirstArg first;
};

// The rows are grouped by family. When a builtin is added, its row belongs here and the expected
// number of rows in the test below has to grow with it. Watch the exceptions when copying a row:
// layer_sequence_get_headdir falls back to 1, the exists builtins to 0, and the sequence transform
// setters report to the console although the matching getters are silent.
const ElementCase kCases[] = {
    {"layer_background_get_id", 1, "layer_background_get_id() - wrong number of arguments", kNumber, -1, -1, kSilent, "", kLayerArg},
    {"layer_background_exists", 2, "layer_background_exists() - wrong number of arguments", kNumber, 0, 0, kSilent, "", kLayerArg},
    {"layer_background_create", 2, "layer_background_create() - wrong number of arguments", kNumber, -1, -1, kRaised, "layer_background_create() - could not find specified layer in current room", kLayerArg},
    {"layer_background_destroy", 1, "layer_background_destroy() - wrong number of arguments", kNumber, -1, -1, kSilent, "", kElementArg},
    {"layer_background_visible", 2, "layer_background_visible() - wrong number of arguments", kNumber, -1, -1, kSilent, "", kElementArg},
    {"layer_background_htiled", 2, "layer_background_htiled() - wrong number of arguments", kNumber, -1, -1, kSilent, "", kElementArg},
    {"layer_background_vtiled", 2, "layer_background_vtiled() - wrong number of arguments", kNumber, -1, -1, kSilent, "", kElementArg},
    {"layer_background_xscale", 2, "layer_background_xscale() - wrong number of arguments", kNumber, -1, -1, kSilent, "", kElementArg},
    {"layer_background_yscale", 2, "layer_background_yscale() - wrong number of arguments", kNumber, -1, -1, kSilent, "", kElementArg},
    {"layer_background_stretch", 2, "layer_background_stretch() - wrong number of arguments", kNumber, -1, -1, kSilent, "", kElementArg},
    {"layer_background_blend", 2, "layer_background_blend() - wrong number of arguments", kNumber, -1, -1, kSilent, "", kElementArg},
    {"layer_background_alpha", 2, "layer_background_alpha() - wrong number of arguments", kNumber, -1, -1, kSilent, "", kElementArg},
    {"layer_background_index", 2, "layer_background_index() - wrong number of arguments", kNumber, -1, -1, kSilent, "", kElementArg},
    {"layer_background_speed", 2, "layer_background_speed() - wrong number of arguments", kNumber, -1, -1, kSilent, "", kElementArg},
    {"layer_background_sprite", 2, "layer_background_sprite() - wrong number of arguments", kNumber, -1, -1, kSilent, "", kElementArg},
    {"layer_background_change", 2, "layer_background_change() - wrong number of arguments", kNumber, -1, -1, kSilent, "", kElementArg},
    {"layer_background_get_visible", 1, "layer_background_get_visible() - wrong number of arguments", kNumber, -1, -1, kSilent, "", kElementArg},
    {"layer_background_get_sprite", 1, "layer_background_get_sprite() - wrong number of arguments", kSpriteRef, -1, -1, kSilent, "", kElementArg},
    {"layer_background_get_htiled", 1, "layer_background_get_htiled() - wrong number of arguments", kNumber, -1, -1, kSilent, "", kElementArg},
    {"layer_background_get_vtiled", 1, "layer_background_get_vtiled() - wrong number of arguments", kNumber, -1, -1, kSilent, "", kElementArg},
    {"layer_background_get_xscale", 1, "layer_background_get_xscale() - wrong number of arguments", kNumber, -1, -1, kSilent, "", kElementArg},
    {"layer_background_get_yscale", 1, "layer_background_get_yscale() - wrong number of arguments", kNumber, -1, -1, kSilent, "", kElementArg},
    {"layer_background_get_stretch", 1, "layer_background_get_stretch() - wrong number of arguments", kNumber, -1, -1, kSilent, "", kElementArg},
    {"layer_background_get_blend", 1, "layer_background_get_blend() - wrong number of arguments", kNumber, -1, -1, kSilent, "", kElementArg},
    {"layer_background_get_alpha", 1, "layer_background_get_alpha() - wrong number of arguments", kNumber, -1, -1, kSilent, "", kElementArg},
    {"layer_background_get_index", 1, "layer_background_get_index() - wrong number of arguments", kNumber, -1, -1, kSilent, "", kElementArg},
    {"layer_background_get_speed", 1, "layer_background_get_speed() - wrong number of arguments", kNumber, -1, -1, kSilent, "", kElementArg},
    {"layer_sprite_get_id", 2, "layer_sprite_get_id() - wrong number of arguments", kNumber, -1, -1, kSilent, "", kLayerArg},
    {"layer_sprite_exists", 2, "layer_sprite_exists() - wrong number of arguments", kNumber, 0, 0, kSilent, "", kLayerArg},
    {"layer_sprite_create", 4, "layer_sprite_create() - wrong number of arguments", kNumber, -1, -1, kRaised, "layer_sprite_create() - could not find specified layer in current room\n", kLayerArg},
    {"layer_sprite_destroy", 1, "layer_sprite_destroy() - wrong number of arguments", kNumber, -1, -1, kSilent, "", kElementArg},
    {"layer_sprite_change", 2, "layer_sprite_change() - wrong number of arguments", kNumber, -1, -1, kSilent, "", kElementArg},
    {"layer_sprite_index", 2, "layer_sprite_index() - wrong number of arguments", kNumber, -1, -1, kSilent, "", kElementArg},
    {"layer_sprite_speed", 2, "layer_sprite_speed() - wrong number of arguments", kNumber, -1, -1, kSilent, "", kElementArg},
    {"layer_sprite_xscale", 2, "layer_sprite_xscale() - wrong number of arguments", kNumber, -1, -1, kSilent, "", kElementArg},
    {"layer_sprite_yscale", 2, "layer_sprite_yscale() - wrong number of arguments", kNumber, -1, -1, kSilent, "", kElementArg},
    {"layer_sprite_angle", 2, "layer_sprite_angle() - wrong number of arguments", kNumber, -1, -1, kSilent, "", kElementArg},
    {"layer_sprite_blend", 2, "layer_sprite_blend() - wrong number of arguments", kNumber, -1, -1, kSilent, "", kElementArg},
    {"layer_sprite_alpha", 2, "layer_sprite_alpha() - wrong number of arguments", kNumber, -1, -1, kSilent, "", kElementArg},
    {"layer_sprite_x", 2, "layer_sprite_x() - wrong number of arguments", kNumber, -1, -1, kSilent, "", kElementArg},
    {"layer_sprite_y", 2, "layer_sprite_y() - wrong number of arguments", kNumber, -1, -1, kSilent, "", kElementArg},
    {"layer_sprite_get_sprite", 1, "layer_sprite_get_sprite() - wrong number of arguments", kNumber, -1, -1, kSilent, "", kElementArg},
    {"layer_sprite_get_index", 1, "layer_sprite_get_index() - wrong number of arguments", kNumber, -1, -1, kSilent, "", kElementArg},
    {"layer_sprite_get_speed", 1, "layer_sprite_get_speed() - wrong number of arguments", kNumber, -1, -1, kSilent, "", kElementArg},
    {"layer_sprite_get_xscale", 1, "layer_sprite_get_xscale() - wrong number of arguments", kNumber, -1, -1, kSilent, "", kElementArg},
    {"layer_sprite_get_yscale", 1, "layer_sprite_get_yscale() - wrong number of arguments", kNumber, -1, -1, kSilent, "", kElementArg},
    {"layer_sprite_get_angle", 1, "layer_sprite_get_angle() - wrong number of arguments", kNumber, -1, -1, kSilent, "", kElementArg},
    {"layer_sprite_get_blend", 1, "layer_sprite_get_blend() - wrong number of arguments", kNumber, -1, -1, kSilent, "", kElementArg},
    {"layer_sprite_get_alpha", 1, "layer_sprite_get_alpha() - wrong number of arguments", kNumber, -1, -1, kSilent, "", kElementArg},
    {"layer_sprite_get_x", 1, "layer_sprite_get_x() - wrong number of arguments", kNumber, -1, -1, kSilent, "", kElementArg},
    {"layer_sprite_get_y", 1, "layer_sprite_get_y() - wrong number of arguments", kNumber, -1, -1, kSilent, "", kElementArg},
    {"instance_activate_layer", 1, "instance_activate_layer() - wrong number of arguments", kNumber, 0, 0, kSilent, "", kLayerArg},
    {"instance_deactivate_layer", 1, "instance_deactivate_layer() - wrong number of arguments", kNumber, 0, 0, kSilent, "", kLayerArg},
    {"layer_tilemap_get_id", 1, "layer_tilemap_get_id() - wrong number of arguments", kTilemapRef, -1, -1, kConsole, "layer_tilemap_get_id() - specified tilemap not found\n", kLayerArg},
    {"layer_tilemap_exists", 2, "layer_tilemap_exists() - wrong number of arguments", kNumber, 0, 0, kConsole, "layer_tilemap_exists() - specified tilemap not found\n", kLayerArg},
    {"layer_tilemap_create", 6, "layer_tilemap_create() - wrong number of arguments", kTilemapRef, -1, -1, kRaised, "layer_tilemap_create() - could not find specified layer in current room\n", kLayerArg},
    {"layer_tilemap_destroy", 1, "layer_tilemap_destroy() - wrong number of arguments", kNumber, -1, -1, kSilent, "", kElementArg},
    {"layer_tile_exists", 2, "layer_tile_exists() - takes one or two parameters", kNumber, 0, 0, kSilent, "", kLayerArg},
    {"layer_tile_create", 8, "layer_tile_create() - wrong number of arguments", kNumber, -1, -1, kConsole, "layer_tile_create() - could not find specified layer in current room\n", kLayerArg},
    {"layer_tile_destroy", 1, "layer_tile_destroy() - wrong number of arguments", kNumber, -1, -1, kSilent, "", kElementArg},
    {"layer_tile_change", 2, "\"layer_tile_change\"() - wrong number of arguments", kNumber, -1, -1, kSilent, "", kElementArg},
    {"layer_tile_xscale", 2, "\"layer_tile_xscale\"() - wrong number of arguments", kNumber, -1, -1, kSilent, "", kElementArg},
    {"layer_tile_yscale", 2, "\"layer_tile_yscale\"() - wrong number of arguments", kNumber, -1, -1, kSilent, "", kElementArg},
    {"layer_tile_blend", 2, "\"layer_tile_blend\"() - wrong number of arguments", kNumber, -1, -1, kSilent, "", kElementArg},
    {"layer_tile_alpha", 2, "\"layer_tile_alpha\"() - wrong number of arguments", kNumber, -1, -1, kSilent, "", kElementArg},
    {"layer_tile_x", 2, "\"layer_tile_x\"() - wrong number of arguments", kNumber, -1, -1, kSilent, "", kElementArg},
    {"layer_tile_y", 2, "\"layer_tile_y\"() - wrong number of arguments", kNumber, -1, -1, kSilent, "", kElementArg},
    {"layer_tile_region", 5, "layer_tile_region() - wrong number of arguments", kNumber, -1, -1, kSilent, "", kElementArg},
    {"layer_tile_visible", 2, "\"layer_tile_visible\"() - wrong number of arguments", kNumber, -1, -1, kSilent, "", kElementArg},
    {"layer_tile_get_sprite", 1, "\"layer_tile_get_sprite\"() - wrong number of arguments", kNumber, -1, -1, kSilent, "", kElementArg},
    {"layer_tile_get_xscale", 1, "\"layer_tile_get_xscale\"() - wrong number of arguments", kNumber, -1, -1, kSilent, "", kElementArg},
    {"layer_tile_get_yscale", 1, "\"layer_tile_get_yscale\"() - wrong number of arguments", kNumber, -1, -1, kSilent, "", kElementArg},
    {"layer_tile_get_blend", 1, "\"layer_tile_get_blend\"() - wrong number of arguments", kNumber, -1, -1, kSilent, "", kElementArg},
    {"layer_tile_get_alpha", 1, "\"layer_tile_get_alpha\"() - wrong number of arguments", kNumber, -1, -1, kSilent, "", kElementArg},
    {"layer_tile_get_x", 1, "\"layer_tile_get_x\"() - wrong number of arguments", kNumber, -1, -1, kSilent, "", kElementArg},
    {"layer_tile_get_y", 1, "\"layer_tile_get_y\"() - wrong number of arguments", kNumber, -1, -1, kSilent, "", kElementArg},
    {"layer_tile_get_region", 1, "layer_tile_get_region() - wrong number of arguments", kNumber, -1, -1, kSilent, "", kElementArg},
    {"layer_tile_get_visible", 1, "\"layer_tile_get_visible\"() - wrong number of arguments", kNumber, -1, -1, kSilent, "", kElementArg},
    {"layer_instance_get_instance", 1, "layer_instance_get_instance() - wrong number of arguments", kInstanceRef, -4, -4, kSilent, "", kElementArg},
    {"layer_sequence_create", 4, "layer_sequence_create() - wrong number of arguments", kNumber, -1, -1, kRaised, "layer_sequence_create() - could not find specified layer in current room", kLayerArg},
    {"layer_sequence_destroy", 1, "layer_sequence_destroy() - wrong number of arguments", kNumber, -1, -1, kSilent, "", kElementArg},
    {"layer_sequence_exists", 2, "layer_sequence_exists() - wrong number of arguments", kNumber, 0, 0, kSilent, "", kLayerArg},
    {"layer_sequence_x", 2, "layer_sequence_x() - wrong number of arguments", kNumber, -1, -1, kConsole, "layer_sequence_x() - invalid sequence element specified", kElementArg},
    {"layer_sequence_y", 2, "layer_sequence_y() - wrong number of arguments", kNumber, -1, -1, kConsole, "layer_sequence_y() - invalid sequence element specified", kElementArg},
    {"layer_sequence_angle", 2, "layer_sequence_angle() - wrong number of arguments", kNumber, -1, -1, kConsole, "layer_sequence_angle() - invalid sequence element specified", kElementArg},
    {"layer_sequence_xscale", 2, "layer_sequence_xscale() - wrong number of arguments", kNumber, -1, -1, kConsole, "layer_sequence_xscale() - invalid sequence element specified", kElementArg},
    {"layer_sequence_yscale", 2, "layer_sequence_yscale() - wrong number of arguments", kNumber, -1, -1, kConsole, "layer_sequence_yscale() - invalid sequence element specified", kElementArg},
    {"layer_sequence_headpos", 2, "layer_sequence_headpos() - wrong number of arguments", kNumber, -1, -1, kSilent, "", kElementArg},
    {"layer_sequence_headdir", 2, "layer_sequence_headdir() - wrong number of arguments", kNumber, -1, -1, kSilent, "", kElementArg},
    {"layer_sequence_pause", 1, "layer_sequence_pause() - wrong number of arguments", kNumber, -1, -1, kSilent, "", kElementArg},
    {"layer_sequence_play", 1, "layer_sequence_play() - wrong number of arguments", kNumber, -1, -1, kSilent, "", kElementArg},
    {"layer_sequence_speedscale", 2, "layer_sequence_speedscale() - wrong number of arguments", kNumber, -1, -1, kSilent, "", kElementArg},
    {"layer_sequence_get_x", 1, "layer_sequence_get_x() - wrong number of arguments", kNumber, -1, -1, kSilent, "", kElementArg},
    {"layer_sequence_get_y", 1, "layer_sequence_get_y() - wrong number of arguments", kNumber, -1, -1, kSilent, "", kElementArg},
    {"layer_sequence_get_angle", 1, "layer_sequence_get_angle() - wrong number of arguments", kNumber, -1, -1, kSilent, "", kElementArg},
    {"layer_sequence_get_xscale", 1, "layer_sequence_get_xscale() - wrong number of arguments", kNumber, -1, -1, kSilent, "", kElementArg},
    {"layer_sequence_get_yscale", 1, "layer_sequence_get_yscale() - wrong number of arguments", kNumber, -1, -1, kSilent, "", kElementArg},
    {"layer_sequence_get_headpos", 1, "layer_sequence_get_headpos() - wrong number of arguments", kNumber, -1, -1, kSilent, "", kElementArg},
    {"layer_sequence_get_headdir", 1, "layer_sequence_get_headdir() - wrong number of arguments", kNumber, 1, 1, kSilent, "", kElementArg},
    {"layer_sequence_get_sequence", 1, "layer_sequence_get_sequence() - wrong number of arguments", kNumber, -1, -1, kSilent, "", kElementArg},
    {"layer_sequence_get_instance", 1, "layer_sequence_get_instance() - wrong number of arguments", kNumber, -1, -1, kSilent, "", kElementArg},
    {"layer_sequence_is_paused", 1, "layer_sequence_is_paused() - wrong number of arguments", kNumber, -1, -1, kSilent, "", kElementArg},
    {"layer_sequence_is_finished", 1, "layer_sequence_is_finished() - wrong number of arguments", kNumber, -1, -1, kSilent, "", kElementArg},
    {"layer_sequence_get_speedscale", 1, "layer_sequence_get_speedscale() - wrong number of arguments", kNumber, -1, -1, kSilent, "", kElementArg},
    {"layer_sequence_get_length", 1, "layer_sequence_get_length() - wrong number of arguments", kNumber, -1, -1, kSilent, "", kElementArg},
    {"sequence_instance_exists", 1, "sequence_instance_exists() - wrong number of arguments", kFalse, 0, 0, kSilent, "", kElementArg},
    {"layer_particle_xscale", 2, "layer_particle_xscale() - wrong number of arguments", kNumber, -1, -1, kSilent, "", kElementArg},
    {"layer_particle_yscale", 2, "layer_particle_yscale() - wrong number of arguments", kNumber, -1, -1, kSilent, "", kElementArg},
    {"layer_particle_angle", 2, "layer_particle_angle() - wrong number of arguments", kNumber, -1, -1, kSilent, "", kElementArg},
    {"layer_particle_blend", 2, "layer_particle_blend() - wrong number of arguments", kNumber, -1, -1, kSilent, "", kElementArg},
    {"layer_particle_alpha", 2, "layer_particle_alpha() - wrong number of arguments", kNumber, -1, -1, kSilent, "", kElementArg},
    {"layer_particle_x", 2, "layer_particle_x() - wrong number of arguments", kNumber, -1, -1, kSilent, "", kElementArg},
    {"layer_particle_y", 2, "layer_particle_y() - wrong number of arguments", kNumber, -1, -1, kSilent, "", kElementArg},
    {"layer_particle_get_id", 2, "layer_particle_get_id() - wrong number of arguments", kNumber, -1, -1, kSilent, "", kLayerArg},
    {"layer_particle_get_instance", 1, "layer_particle_get_instance() - wrong number of arguments", kParticleInstanceRef, -1, -1, kSilent, "", kElementArg},
    {"layer_particle_get_system", 1, "layer_particle_get_system() - wrong number of arguments", kParticleResourceRef, -1, -1, kSilent, "", kElementArg},
    {"layer_particle_get_xscale", 1, "layer_particle_get_xscale() - wrong number of arguments", kNumber, -1, 1, kSilent, "", kElementArg},
    {"layer_particle_get_yscale", 1, "layer_particle_get_yscale() - wrong number of arguments", kNumber, -1, 1, kSilent, "", kElementArg},
    {"layer_particle_get_angle", 1, "layer_particle_get_angle() - wrong number of arguments", kNumber, -1, 0, kSilent, "", kElementArg},
    {"layer_particle_get_blend", 1, "layer_particle_get_blend() - wrong number of arguments", kNumber, -1, 0, kSilent, "", kElementArg},
    {"layer_particle_get_alpha", 1, "layer_particle_get_alpha() - wrong number of arguments", kNumber, -1, 0, kSilent, "", kElementArg},
    {"layer_particle_get_x", 1, "layer_particle_get_x() - wrong number of arguments", kNumber, -1, 0, kSilent, "", kElementArg},
    {"layer_particle_get_y", 1, "layer_particle_get_y() - wrong number of arguments", kNumber, -1, 0, kSilent, "", kElementArg},
    {"layer_text_get_id", 2, "layer_text_get_id() - wrong number of arguments", kNumber, -1, -1, kSilent, "", kLayerArg},
    {"layer_text_exists", 2, "layer_text_exists() - wrong number of arguments", kNumber, 0, 0, kSilent, "", kLayerArg},
    {"layer_text_create", 5, "layer_textitem_create() - wrong number of arguments", kNumber, -1, -1, kRaised, "layer_textitem_create() - could not find specified layer in current room\n", kLayerArg},
    {"layer_text_destroy", 1, "layer_text_destroy() - wrong number of arguments", kNumber, -1, -1, kSilent, "", kElementArg},
    {"layer_text_angle", 2, "layer_text_angle() - wrong number of arguments", kNumber, -1, -1, kSilent, "", kElementArg},
    {"layer_text_blend", 2, "layer_text_blend() - wrong number of arguments", kNumber, -1, -1, kSilent, "", kElementArg},
    {"layer_text_alpha", 2, "layer_text_alpha() - wrong number of arguments", kNumber, -1, -1, kSilent, "", kElementArg},
    {"layer_text_font", 2, "layer_text_font() - wrong number of arguments", kNumber, 0, 0, kSilent, "", kElementArg},
    {"layer_text_xorigin", 2, "layer_text_xorigin() - wrong number of arguments", kNumber, -1, -1, kSilent, "", kElementArg},
    {"layer_text_yorigin", 2, "layer_text_yorigin() - wrong number of arguments", kNumber, -1, -1, kSilent, "", kElementArg},
    {"layer_text_origin", 2, "layer_text_origin() - wrong number of arguments", kNumber, -1, -1, kSilent, "", kElementArg},
    {"layer_text_text", 2, "layer_text_text() - wrong number of arguments", kNumber, 0, 0, kSilent, "", kElementArg},
    {"layer_text_halign", 2, "layer_text_halign() - wrong number of arguments", kNumber, 0, 0, kSilent, "", kElementArg},
    {"layer_text_valign", 2, "layer_text_valign() - wrong number of arguments", kNumber, 0, 0, kSilent, "", kElementArg},
    {"layer_text_charspacing", 2, "layer_text_charspacing() - wrong number of arguments", kNumber, -1, -1, kSilent, "", kElementArg},
    {"layer_text_linespacing", 2, "layer_text_linespacing() - wrong number of arguments", kNumber, -1, -1, kSilent, "", kElementArg},
    {"layer_text_paragraphspacing", 2, "layer_text_paragraphspacing() - wrong number of arguments", kNumber, -1, -1, kSilent, "", kElementArg},
    {"layer_text_framew", 2, "layer_text_framew() - wrong number of arguments", kNumber, -1, -1, kSilent, "", kElementArg},
    {"layer_text_frameh", 2, "layer_text_frameh() - wrong number of arguments", kNumber, -1, -1, kSilent, "", kElementArg},
    {"layer_text_wrap", 2, "layer_text_wrap() - wrong number of arguments", kNumber, -1, -1, kSilent, "", kElementArg},
    {"layer_text_wrapmode", 2, "layer_text_wrapmode() - wrong number of arguments", kNumber, -1, -1, kSilent, "", kElementArg},
    {"layer_text_get_xscale", 1, "layer_text_get_xscale() - wrong number of arguments", kNumber, -1, 1, kSilent, "", kElementArg},
    {"layer_text_get_yscale", 1, "layer_text_get_yscale() - wrong number of arguments", kNumber, -1, 1, kSilent, "", kElementArg},
    {"layer_text_get_angle", 1, "layer_text_get_angle() - wrong number of arguments", kNumber, -1, 0, kSilent, "", kElementArg},
    {"layer_text_get_blend", 1, "layer_text_get_blend() - wrong number of arguments", kNumber, -1, 16777215, kSilent, "", kElementArg},
    {"layer_text_get_alpha", 1, "layer_text_get_alpha() - wrong number of arguments", kNumber, -1, 1, kSilent, "", kElementArg},
    {"layer_text_get_font", 1, "layer_text_get_font() - wrong number of arguments", kNumber, 0, 0, kSilent, "", kElementArg},
    {"layer_text_get_xorigin", 1, "layer_text_get_xorigin() - wrong number of arguments", kNumber, -1, 0, kSilent, "", kElementArg},
    {"layer_text_get_yorigin", 1, "layer_text_get_yorigin() - wrong number of arguments", kNumber, -1, 0, kSilent, "", kElementArg},
    {"layer_text_get_origin", 1, "layer_text_get_origin() - wrong number of arguments", kNumber, -1, 0, kSilent, "", kElementArg},
    {"layer_text_get_text", 1, "layer_text_get_text() - wrong number of arguments", kNumber, 0, 0, kSilent, "", kElementArg},
    {"layer_text_get_halign", 1, "layer_text_get_halign() - wrong number of arguments", kNumber, 0, 0, kSilent, "", kElementArg},
    {"layer_text_get_valign", 1, "layer_text_get_valign() - wrong number of arguments", kNumber, 0, 0, kSilent, "", kElementArg},
    {"layer_text_get_charspacing", 1, "layer_text_get_charspacing() - wrong number of arguments", kNumber, -1, 0, kSilent, "", kElementArg},
    {"layer_text_get_linespacing", 1, "layer_text_get_linespacing() - wrong number of arguments", kNumber, -1, 0, kSilent, "", kElementArg},
    {"layer_text_get_paragraphspacing", 1, "layer_text_get_paragraphspacing() - wrong number of arguments", kNumber, -1, 0, kSilent, "", kElementArg},
    {"layer_text_get_framew", 1, "layer_text_get_framew() - wrong number of arguments", kNumber, -1, -1, kSilent, "", kElementArg},
    {"layer_text_get_frameh", 1, "layer_text_get_frameh() - wrong number of arguments", kNumber, -1, -1, kSilent, "", kElementArg},
    {"layer_text_get_wrap", 1, "layer_text_get_wrap() - wrong number of arguments", kNumber, -1, 0, kSilent, "", kElementArg},
    {"layer_text_get_wrapmode", 1, "layer_text_get_wrapmode() - wrong number of arguments", kNumber, -1, 0, kSilent, "", kElementArg},
};

// Tells whether r is exactly the fallback a row describes. Kind and value both have to match, so
// an int32 -1 or a bool does not pass for the real -1.
bool IsPreset(const RValue& r, Preset preset, double value) {
  // For the reference kinds the value is the index inside the reference; its type has to match
  // too, so a sprite reference with index -1 is no tile-map fallback.
  const auto ref = [&](RefKind type) {
    return r.kind == VALUE_REF && RefTypeOf(&r) == type && RefIndexOf(&r) == value;
  };
  switch (preset) {
    case kNumber: return r.kind == VALUE_REAL && r.val == value;
    // Here the value column is not consulted: the answer has to be false.
    case kFalse: return r.kind == VALUE_BOOL && r.val == 0;
    case kSpriteRef: return ref(RefKind::Sprite);
    case kTilemapRef: return ref(RefKind::Tilemap);
    case kInstanceRef: return ref(RefKind::Instance);
    case kParticleInstanceRef: return ref(RefKind::ParticleSystemInstance);
    case kParticleResourceRef: return ref(RefKind::ParticleSystemResource);
  }
  // Each enumerator returns inside the switch; this line covers a Preset holding some other
  // number.
  return false;
}

TEST_F(ElementBuiltins, TheTableCoversEveryElementBuiltinWithItsCount) {
  // 169 names; the six position and scale builtins of texts check no count.
  EXPECT_EQ(std::size(kCases), 163u);
  for (const ElementCase& c : kCases) {
    int32_t id = -1;
    // The lookup has to succeed before id is used as an index into g_BuiltinTable, so this is an
    // ASSERT.
    ASSERT_TRUE(Function_Find(c.name, &id)) << c.name;
    EXPECT_EQ(g_BuiltinTable[id].argc, c.argc) << c.name;
  }
}

// Calls each row with one argument too many and expects the count message, the count fallback and
// a quiet console.
TEST_F(ElementBuiltins, AWrongCountRaisesTheCountMessageAndLeavesThePreset) {
  CLayer* layer = NewLayer(0, "ground");
  for (const ElementCase& c : kCases) {
    // layer_background_create takes 2 arguments and gets 3 here. All of them name an existing
    // layer, so a builtin that skipped the count check would find its layer and could create an
    // element, which the last check of the test would notice.
    std::vector<RValue> args(static_cast<size_t>(c.argc + 1), LayerRef(layer));
    const RValue r = Call(c.name, args);
    EXPECT_TRUE(IsPreset(r, c.preset, c.countPreset)) << c.name << " gave kind " << r.kind << " value " << r.val;
    // Errors() hands out the text collected so far and empties it, so each row is compared with
    // its own message alone.
    EXPECT_EQ(Errors(), c.countMessage) << c.name;
    EXPECT_EQ(Console(), "") << c.name;
  }
  EXPECT_EQ(layer->m_elements.count, 0) << "a refused creation makes nothing";
}

// Calls each row with the right count but with a first argument that names nothing, and checks the
// result and both outputs.
TEST_F(ElementBuiltins, AMissingLayerOrElementIsReportedOnItsOwnChannel) {
  for (const ElementCase& c : kCases) {
    // The remaining arguments are plain zeros; the lookup of the first one is expected to fail
    // before they matter.
    std::vector<RValue> args(static_cast<size_t>(c.argc), Real(0));
    // The bad value depends on the row: the text "nope" where a layer is expected, the id 9999
    // where an element is expected.
    args[0] = c.first == kLayerArg ? Text("nope") : Real(9999);
    const RValue r = Call(c.name, args);
    EXPECT_TRUE(IsPreset(r, c.preset, c.missingPreset)) << c.name << " gave kind " << r.kind << " value " << r.val;
    // A row has one channel at most, so the comparison on the other one demands an empty text.
    EXPECT_EQ(Errors(), c.missing == kRaised ? c.missingText : "") << c.name;
    EXPECT_EQ(Console(), c.missing == kConsole ? c.missingText : "") << c.name;
  }
}

// An id that exists but belongs to an element of another kind has to be answered exactly like an
// id that does not exist.
TEST_F(ElementBuiltins, AnElementOfAnotherKindIsNotFound) {
  CLayer* layer = NewLayer(0, "mixed");
  // A tile batch is an element none of the tested builtins accepts, so with a valid id the refusal
  // can come only from the test of the kind.
  const int32_t batch = Layer_AddElement(room_, layer, LayerPool_AllocTileBatchElement(), false);
  for (const ElementCase& c : kCases) {
    const std::string name = c.name;
    // The removals take any kind; the instance test takes a sequence index.
    if (c.first != kElementArg || name.find("_destroy") != std::string::npos || name == "sequence_instance_exists")
      continue;
    std::vector<RValue> args(static_cast<size_t>(c.argc), Real(0));
    args[0] = Real(batch);
    const RValue r = Call(c.name, args);
    EXPECT_TRUE(IsPreset(r, c.preset, c.missingPreset)) << c.name << " gave kind " << r.kind << " value " << r.val;
    EXPECT_EQ(Errors(), c.missing == kRaised ? c.missingText : "") << c.name;
    EXPECT_EQ(Console(), c.missing == kConsole ? c.missingText : "") << c.name;
  }
  // The batch is still on its layer: none of the calls removed it.
  EXPECT_EQ(layer->m_elements.count, 1);
}

// The destroy builtins listed here do not look at the element's kind, so each is tried on a sprite
// element and on a background element. The sequence removal has rules of its own and a separate
// test.
TEST_F(ElementBuiltins, EveryRemovalTakesAnElementOfAnyKind) {
  const char* removals[] = {"layer_background_destroy", "layer_sprite_destroy", "layer_tilemap_destroy",
                            "layer_tile_destroy", "layer_text_destroy"};
  CLayer* layer = NewLayer(0, "doomed");
  for (const char* name : removals) {
    // In the running room the element is queued and no longer found by its kind.
    const double running = Id("layer_sprite_create", {LayerRef(layer), Real(0), Real(0), Real(0)});
    Call(name, {Real(running)});
    // The getter answers its fallback of -1 right after the call, although removal in the running
    // room is only queued.
    EXPECT_EQ(Num("layer_sprite_get_x", {Real(running)}), -1) << name;
    EXPECT_EQ(Num("layer_sprite_exists", {LayerRef(layer), Real(running)}), 0) << name;
    // In a room that is not running it goes at once, with the dynamic layer it empties.
    CRoom* other = Room_Get(1);
    // A layer made by depth is dynamic: it exists for the elements on it and goes away with the
    // last of them.
    CLayer* dynamic = Layer_CreateAtDepth(other, 50);
    const int32_t id = Layer_AddElement(other, dynamic, LayerPool_AllocBackgroundElement(), false);
    // targetRoom redirects the layer builtins to room 1.
    g_LayerSystem.targetRoom = 1;
    Call(name, {Real(id)});
    EXPECT_EQ(Layer_FindElementById(other, id, nullptr), nullptr) << name;
    // Taking the only element away has also removed the dynamic layer at depth 50.
    EXPECT_EQ(Layer_FindAtDepth(other, 50, true), nullptr) << name;
    // Back to the running room, where the next round of the loop creates its sprite element.
    g_LayerSystem.targetRoom = -1;
  }
  EXPECT_EQ(Errors(), "");
}

// ---- Backgrounds ----

TEST_F(ElementBuiltins, BackgroundIdPrefersTheOneNamedLikeItsLayerElseTheOneNearestTheTail) {
  CLayer* layer = NewLayer(0, "Sky");
  const double a = Id("layer_background_create", {LayerRef(layer), Real(0)});
  const double b = Id("layer_background_create", {LayerRef(layer), Real(0)});
  // The test asks the list which of the two is nearest the tail, so it does not depend on the end
  // at which new elements are added.
  const double nearestTail = layer->m_elements.tail->m_id;
  ASSERT_TRUE(nearestTail == a || nearestTail == b);
  // The layer is called "Sky" and found as "sky": layer names are compared without regard to case.
  EXPECT_EQ(Num("layer_background_get_id", {Text("sky")}), nearestTail);
  // A sprite element of the layer's name does not count; a background of that name does.
  const double sprite = Id("layer_sprite_create", {LayerRef(layer), Real(0), Real(0), Real(0)});
  Element<CLayerElement>(sprite)->m_pName = "SKY";
  EXPECT_EQ(Num("layer_background_get_id", {Text("sky")}), nearestTail);
  Element<CLayerElement>(sprite)->m_pName = nullptr;
  // The name goes to the background that is not nearest the tail. Had it gone to the other one,
  // both rules would give the same answer and the test would prove nothing.
  const double named = nearestTail == a ? b : a;
  Element<CLayerElement>(named)->m_pName = "sKY";
  EXPECT_EQ(Num("layer_background_get_id", {Text("sky")}), named);
  // The exists query walks the layer's own list and wants the kind.
  EXPECT_EQ(Num("layer_background_exists", {LayerRef(layer), Real(named)}), 1);
  // The sprite element is on that layer, but it is no background, so the answer is 0.
  EXPECT_EQ(Num("layer_background_exists", {LayerRef(layer), Real(sprite)}), 0);
  EXPECT_EQ(Num("layer_background_exists", {Text("elsewhere"), Real(named)}), 0);
}

// The index is brought into the range from 0 up to the number of frames and keeps its fraction.
// With four frames -1 becomes 3, 9 becomes 1, 4 becomes 0, and -6.5 becomes 1.5 after adding 8.
TEST_F(ElementBuiltins, ABackgroundIndexWrapsIntoItsSpritesFrames) {
  test::SpriteSet sprites;
  test::SpriteDesc four;
  four.frames = 4;
  const int32_t sprite = sprites.Add(four);
  CLayer* layer = NewLayer(0, "back");
  const double id = Id("layer_background_create", {LayerRef(layer), Real(sprite)});
  struct Case {
    double value, stored;
  } cases[] = {{2.5, 2.5}, {-1, 3}, {9, 1}, {4, 0}, {-6.5, 1.5}};
  for (const Case& c : cases) {
    Call("layer_background_index", {Real(id), Real(c.value)});
    EXPECT_EQ(Num("layer_background_get_index", {Real(id)}), c.stored) << c.value;
  }
  // Without a sprite the value is kept.
  Call("layer_background_sprite", {Real(id), Real(999)});
  // There is no sprite 999, hence no frame count to wrap by, and 9 stays 9.
  Call("layer_background_index", {Real(id), Real(9)});
  EXPECT_EQ(Num("layer_background_get_index", {Real(id)}), 9);
}

// First the state right after creation, then a round trip through each setter and its getter.
TEST_F(ElementBuiltins, ACreatedBackgroundHasItsDefaultsAndStoresWhatItIsGiven) {
  CLayer* layer = NewLayer(0, "back");
  const double id = Id("layer_background_create", {LayerRef(layer), Real(3)});
  const LayerBackgroundSettings* b = Element<CLayerBackgroundElement>(id)->m_pBackground;
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->visible, 1);
  EXPECT_EQ(b->foreground, 0);
  // One comparison covers the three flags: tiling in both directions and stretching all start
  // switched off.
  EXPECT_EQ(b->htiled + b->vtiled + b->stretch, 0);
  EXPECT_EQ(b->image_speed, 1.0f);
  EXPECT_EQ(b->speed_type, 0u);
  // The blend colour is read back as an unsigned 32-bit number, so the default with all bits set
  // appears as 4294967295 and not as -1.
  EXPECT_EQ(Num("layer_background_get_blend", {Real(id)}), 4294967295.0);
  EXPECT_EQ(Num("layer_background_get_alpha", {Real(id)}), 1);
  EXPECT_EQ(Num("layer_background_get_xscale", {Real(id)}), 1);
  // value is what the setter gets and read what the getter must answer. They differ for a blend of
  // -1, which comes back as 4294967295. An alpha of 2 and a negative scale are stored without
  // clamping.
  struct Setter {
    const char* set;
    const char* get;
    double value, read;
  } setters[] = {
      {"layer_background_blend", "layer_background_get_blend", 16777215, 16777215},
      {"layer_background_blend", "layer_background_get_blend", -1, 4294967295.0},
      {"layer_background_alpha", "layer_background_get_alpha", 2, 2},
      {"layer_background_visible", "layer_background_get_visible", 0, 0},
      {"layer_background_htiled", "layer_background_get_htiled", 1, 1},
      {"layer_background_vtiled", "layer_background_get_vtiled", 1, 1},
      {"layer_background_stretch", "layer_background_get_stretch", 1, 1},
      {"layer_background_xscale", "layer_background_get_xscale", -2.5, -2.5},
      {"layer_background_yscale", "layer_background_get_yscale", 0.25, 0.25},
      {"layer_background_speed", "layer_background_get_speed", 0.5, 0.5},
  };
  for (const Setter& s : setters) {
    // A setter answers -1 on success too, the same number as its fallback, so only the getter on
    // the next line shows that the value was stored.
    EXPECT_EQ(Num(s.set, {Real(id), Real(s.value)}), -1) << s.set;
    EXPECT_EQ(Num(s.get, {Real(id)}), s.read) << s.set << " " << s.value;
  }
  EXPECT_EQ(Errors(), "");
}

// Two names lead to one handler. It takes a sprite reference or a plain number, and reports a
// reference of another type.
TEST_F(ElementBuiltins, BothSpriteSettersOfABackgroundTakeASpriteReferenceOnly) {
  CLayer* layer = NewLayer(0, "back");
  const double id = Id("layer_background_create", {LayerRef(layer), Real(1)});
  for (const char* name : {"layer_background_sprite", "layer_background_change"}) {
    Call(name, {Real(id), Ref(RefKind::Sprite, 6)});
    // The getter gives a typed sprite reference, unlike layer_sprite_get_sprite, which answers
    // with a plain number.
    const RValue got = Call("layer_background_get_sprite", {Real(id)});
    ASSERT_EQ(got.kind, VALUE_REF) << name;
    EXPECT_EQ(RefTypeOf(&got), RefKind::Sprite);
    EXPECT_EQ(RefIndexOf(&got), 6) << name;
    // A plain number is taken as a sprite index.
    Call(name, {Real(id), Real(2)});
    EXPECT_EQ(Element<CLayerBackgroundElement>(id)->m_pBackground->index, 2) << name;
    // A sound reference is the getter's type error, and -1 is stored.
    Call(name, {Real(id), Ref(RefKind::Sound, 2)});
    EXPECT_NE(Errors().find("incorrect type (sound) expecting a sprite"), std::string::npos) << name;
    EXPECT_EQ(Element<CLayerBackgroundElement>(id)->m_pBackground->index, -1) << name;
    // One argument instead of two. The message carries the name the script called, although both
    // names share the handler.
    Call(name, {Real(id)});
    EXPECT_EQ(Errors(), std::string(name) + "() - wrong number of arguments");
  }
  int32_t sprite = -1, change = -1;
  ASSERT_TRUE(Function_Find("layer_background_sprite", &sprite));
  ASSERT_TRUE(Function_Find("layer_background_change", &change));
  // The shared handler is part of the expectation: giving one of the names its own function would
  // fail here.
  EXPECT_EQ(g_BuiltinTable[sprite].handler, g_BuiltinTable[change].handler);
}

// ---- Sprite elements ----

TEST_F(ElementBuiltins, ASpriteElementIsCreatedWhereItIsToldAndReadsBackPlainNumbers) {
  CLayer* layer = NewLayer(0, "Props");
  // The arguments are the layer, x, y and the sprite. The layer "Props" is found by the name
  // "props".
  const double id = Id("layer_sprite_create", {Text("props"), Real(12.5), Real(-3), Real(4)});
  ASSERT_GE(id, 0);
  EXPECT_EQ(Num("layer_sprite_exists", {LayerRef(layer), Real(id)}), 1);
  EXPECT_EQ(Element<CLayerElement>(id)->m_bRuntimeDataInitialised, 1) << "set up in the running room";
  const RValue sprite = Call("layer_sprite_get_sprite", {Real(id)});
  // A real and not a sprite reference; the background getter behaves differently here.
  EXPECT_EQ(sprite.kind, VALUE_REAL);
  EXPECT_EQ(sprite.val, 4);
  EXPECT_EQ(Num("layer_sprite_get_x", {Real(id)}), 12.5);
  EXPECT_EQ(Num("layer_sprite_get_y", {Real(id)}), -3);
  EXPECT_EQ(Num("layer_sprite_get_blend", {Real(id)}), 4294967295.0);
  // The values are chosen to show what is not adjusted: a negative speed, an alpha above 1, and an
  // index of 7.5 are read back as given. A blend of -1 comes back as its unsigned 32-bit form.
  struct Setter {
    const char* set;
    const char* get;
    double value, read;
  } setters[] = {
      {"layer_sprite_change", "layer_sprite_get_sprite", 9, 9},
      {"layer_sprite_speed", "layer_sprite_get_speed", -0.5, -0.5},
      {"layer_sprite_xscale", "layer_sprite_get_xscale", 2, 2},
      {"layer_sprite_yscale", "layer_sprite_get_yscale", 3, 3},
      {"layer_sprite_angle", "layer_sprite_get_angle", 90, 90},
      {"layer_sprite_blend", "layer_sprite_get_blend", -1, 4294967295.0},
      {"layer_sprite_blend", "layer_sprite_get_blend", 255, 255},
      {"layer_sprite_alpha", "layer_sprite_get_alpha", 1.5, 1.5},
      {"layer_sprite_x", "layer_sprite_get_x", 7, 7},
      {"layer_sprite_y", "layer_sprite_get_y", 8, 8},
      {"layer_sprite_index", "layer_sprite_get_index", 7.5, 7.5},
  };
  for (const Setter& s : setters) {
    // The answer is -1 for success as well, so the getter below is the real check.
    EXPECT_EQ(Num(s.set, {Real(id), Real(s.value)}), -1) << s.set;
    EXPECT_EQ(Num(s.get, {Real(id)}), s.read) << s.set << " " << s.value;
  }
  // In a room that is not running the element waits for the room's start.
  g_LayerSystem.targetRoom = 1;
  CLayer* far = NewLayer(0, "far", Room_Get(1));
  const double later = Id("layer_sprite_create", {LayerRef(far), Real(0), Real(0), Real(0)});
  // Element() searches room_ only, so the element in room 1 is looked up directly.
  EXPECT_EQ(static_cast<CLayerElement*>(Layer_FindElementById(Room_Get(1), static_cast<int32_t>(later), nullptr))
                ->m_bRuntimeDataInitialised,
            0);
  // The element created just before had this id minus one although it is in another room. An id is
  // therefore unique across rooms and does not show which room it belongs to.
  EXPECT_EQ(later, id + 1) << "element ids are shared by every room";
  EXPECT_EQ(Errors(), "");
}

// The search by name ends at the first match of any kind, and the kind is tested afterwards.
TEST_F(ElementBuiltins, SpriteIdStopsAtTheFirstElementOfThatName) {
  CLayer* layer = NewLayer(0, "named");
  const double sprite = Id("layer_sprite_create", {LayerRef(layer), Real(0), Real(0), Real(0)});
  const double back = Id("layer_background_create", {LayerRef(layer), Real(0)});
  Element<CLayerElement>(sprite)->m_pName = "Hero";
  // "Hero" is found as "HERO", so element names are compared without regard to case.
  EXPECT_EQ(Num("layer_sprite_get_id", {LayerRef(layer), Text("HERO")}), sprite);
  // The background now comes first in the list with the same name.
  Element<CLayerElement>(back)->m_pName = "hero";
  // New elements go to the head of the list, which puts the later background in front of the
  // sprite. The next check depends on that order.
  ASSERT_EQ(layer->m_elements.head->m_id, back);
  // A sprite of that name is still further down the list, but the background ended the search, so
  // the answer is -1.
  EXPECT_EQ(Num("layer_sprite_get_id", {LayerRef(layer), Text("HERO")}), -1);
  EXPECT_EQ(Num("layer_sprite_get_id", {LayerRef(layer), Text("nobody")}), -1);
}

// A sprite whose frames are its own sequence's four keys, each two frames long.
TEST_F(ElementBuiltins, ASpriteIndexFollowsTheKeysOfItsSpritesSequence) {
  test::SpriteSet sprites;
  test::SpriteDesc desc;
  desc.frames = 4;
  // Both sprites have four frames; only the second gets a sequence, so a difference between them
  // comes from the keys.
  const int32_t plain = sprites.Add(desc);
  const int32_t sequenced = sprites.Add(desc);
  // The length 8 is four keys of two frames each. Key k starts at 2k and shows image k.
  CSequence* frames = NewSequence("spr_walk_frames", 8);
  for (int k = 0; k < 4; ++k)
    ASSERT_TRUE(frames->m_spriteFrames.push_back(SpriteFramesKey{2.0f * k, 2.0f, static_cast<float>(k)}));
  // The keys are used once the sequence is flagged as having them and the sprite points at the
  // sequence.
  frames->m_hasSpriteFrames = true;
  sprites.Get(sequenced)->m_sequence = frames;
  CLayer* layer = NewLayer(0, "walkers");
  const double id = Id("layer_sprite_create", {LayerRef(layer), Real(0), Real(0), Real(sequenced)});
  auto* e = Element<CLayerSpriteElement>(id);
  // The index is wrapped first, then turned into a position: the start of its key plus the
  // fraction times the key's length. 7.5 wraps to 3.5, key 3 starts at 6, and half of 2 is 1,
  // which gives 7. 1.25 gives 2 + 0.5 = 2.5, and -0.5 wraps to 3.5 as well.
  struct Case {
    double value, index, position;
  } cases[] = {{7.5, 3.5, 7.0f}, {1.25, 1.25, 2.5f}, {-0.5, 3.5, 7.0f}, {0, 0, 0}};
  for (const Case& c : cases) {
    Call("layer_sprite_index", {Real(id), Real(c.value)});
    EXPECT_EQ(Num("layer_sprite_get_index", {Real(id)}), c.index) << c.value;
    // The position has to follow the index, otherwise the element would show one image and play on
    // from another.
    EXPECT_FLOAT_EQ(e->m_sequencePos, c.position) << c.value;
  }
  // A value that is no number reads a key of the list and is kept as it is.
  for (double odd : {NAN, INFINITY, -INFINITY}) {
    Call("layer_sprite_index", {Real(id), Real(odd)});
    // The infinities end as NaN too, not as an infinity.
    EXPECT_TRUE(std::isnan(e->m_imageIndex)) << odd;
  }
  // A plain sprite keeps the value and the position.
  e->m_sequencePos = 1.0f;
  // The same four frames without a sequence: 7.5 is not wrapped here, and the position of 1 set
  // just before stays, which shows that it was not recalculated.
  Call("layer_sprite_change", {Real(id), Real(plain)});
  Call("layer_sprite_index", {Real(id), Real(7.5)});
  EXPECT_EQ(Num("layer_sprite_get_index", {Real(id)}), 7.5);
  EXPECT_EQ(e->m_sequencePos, 1.0f);
  // The fixture deletes the sequence in TearDown, so the sprite gives up its pointer to it before
  // the sprite set goes out of scope.
  sprites.Get(sequenced)->m_sequence = nullptr;
}

// ---- Activation by layer and tile-map elements ----

TEST_F(ElementBuiltins, ALayersInstancesAreSwitchedTogetherAlsoFromAMixedState) {
  CLayer* layer = NewLayer(0, "crowd");
  std::vector<CInstance*> crowd = {InstanceOn(layer), InstanceOn(layer), InstanceOn(layer)};
  // Counts the instances whose deactivated flag is set, so 3 means all of them and 0 none.
  const auto deactivated = [&] {
    int n = 0;
    for (CInstance* i : crowd) n += (i->i_flags & INSTANCE_DEACTIVATED) != 0 ? 1 : 0;
    return n;
  };
  // The builtin answers 0 whether or not it finds the layer, so the flags are what shows the
  // effect.
  EXPECT_EQ(Num("instance_deactivate_layer", {Text("crowd")}), 0);
  EXPECT_EQ(deactivated(), 3);
  EXPECT_EQ(Num("instance_activate_layer", {Text("crowd")}), 0);
  EXPECT_EQ(deactivated(), 0);
  // The first one each walk meets is already in the wanted state: the walk goes on past it.
  static_cast<CLayerInstanceElement*>(layer->m_elements.head)->m_pInstance->SetDeactivated(true);
  // The instance at the head is already off. If the walk ended there, the count would be 1 and not
  // 3.
  Call("instance_deactivate_layer", {Text("crowd")});
  EXPECT_EQ(deactivated(), 3);
  // The same from the other end: the instance at the tail is already on before the whole layer is
  // activated.
  static_cast<CLayerInstanceElement*>(layer->m_elements.tail)->m_pInstance->SetDeactivated(false);
  Call("instance_activate_layer", {Text("crowd")});
  EXPECT_EQ(deactivated(), 0);
  // A room that is not running has no instances on its layers: nothing changes here.
  NewLayer(0, "crowd", Room_Get(1));
  // Room 1 has a layer of the same name. The call has to act on that one and leave the crowd in
  // the running room active.
  g_LayerSystem.targetRoom = 1;
  Call("instance_deactivate_layer", {Text("crowd")});
  EXPECT_EQ(deactivated(), 0);
}

// Follows the same name rule as backgrounds. In addition, a tile map whose cells still lie packed
// in the package gets cells of its own when it is asked for.
TEST_F(ElementBuiltins, TilemapIdPrefersTheOneNamedLikeItsLayerAndUnpacksIt) {
  // Stands in for the loaded package. The filler bytes around the packed cells make a read at the
  // wrong place visible as odd cell values.
  std::vector<uint8_t> image(64, 0xEE);
  const uint8_t packed[] = {0x82, 5, 0, 0, 0, 0x03, 1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0};
  memcpy(image.data() + 8, packed, sizeof packed);
  // The reader's view of the package is global and is about to point into a local vector, so the
  // old view is kept and put back below.
  const PackageView saved = PackageReader.image;
  PackageReader.image = PackageView{image.data(), static_cast<uint32_t>(image.size())};
  CLayer* layer = NewLayer(0, "Ground");
  const RValue first = Call("layer_tilemap_create", {LayerRef(layer), Real(0), Real(0), Real(0), Real(3), Real(2)});
  const RValue second = Call("layer_tilemap_create", {LayerRef(layer), Real(0), Real(0), Real(0), Real(3), Real(2)});
  ASSERT_EQ(first.kind, VALUE_REF);
  EXPECT_EQ(RefTypeOf(&first), RefKind::Tilemap);
  const int32_t tail = layer->m_elements.tail->m_id;
  // The tile map that is not at the tail gets the layer's name, so only the name rule can select
  // it.
  const int32_t other = tail == RefIndexOf(&first) ? RefIndexOf(&second) : RefIndexOf(&first);
  RValue got = Call("layer_tilemap_get_id", {Text("ground")});
  EXPECT_EQ(RefIndexOf(&got), tail);
  auto* named = Element<CLayerTilemapElement>(other);
  named->m_pName = "GROUND";
  // The element's own cells are released before the pointer is replaced, otherwise nothing would
  // refer to them any more.
  MemoryManager::Free(named->m_pTiles);
  // From here the element looks like one loaded from a room: its cell pointer lies inside the
  // package and the data there is still packed.
  named->m_pTiles = reinterpret_cast<uint32_t*>(image.data() + 8);
  got = Call("layer_tilemap_get_id", {Text("ground")});
  EXPECT_EQ(RefIndexOf(&got), other);
  // The lookup has replaced the pointer, so the unpacked cells can be changed without touching the
  // package.
  ASSERT_FALSE(PackageReader.image.Contains(named->m_pTiles)) << "its cells are its own now";
  // The map is 3 by 2, so its cells have the indices 0 to 5; one cell of each row is checked.
  EXPECT_EQ(named->m_pTiles[2], 5u);
  EXPECT_EQ(named->m_pTiles[5], 3u);
  // The view is put back before the local image goes out of scope.
  PackageReader.image = saved;
  // A layer without a tile map is silent; a missing layer is not.
  NewLayer(0, "bare");
  // The layer exists, so there is nothing to report; the answer is a tile-map reference with index
  // -1. A layer that does not exist gives the same reference, but with a console message.
  got = Call("layer_tilemap_get_id", {Text("bare")});
  EXPECT_EQ(RefTypeOf(&got), RefKind::Tilemap);
  EXPECT_EQ(RefIndexOf(&got), -1);
  EXPECT_EQ(Console(), "");
}

// Covers a map with no cells, a map with cells, and sizes that are refused before anything is put
// on the layer.
TEST_F(ElementBuiltins, ATilemapElementIsMadeEmptyAndOnlyInSizesThatFit) {
  CLayer* layer = NewLayer(0, "maps");
  // The arguments are layer, x, y, tile set, width and height. 10 by 0 is a valid size with no
  // cells, so the element exists while its cell pointer is null. Code that reads cells has to
  // expect this.
  const RValue flat = Call("layer_tilemap_create", {LayerRef(layer), Real(4), Real(5), Real(2), Real(10), Real(0)});
  auto* map = Element<CLayerTilemapElement>(RefIndexOf(&flat));
  ASSERT_NE(map, nullptr);
  EXPECT_EQ(map->m_pTiles, nullptr);
  EXPECT_EQ(map->m_backgroundIndex, 2);
  EXPECT_EQ(map->m_x, 4.0f);
  EXPECT_EQ(map->m_pName, nullptr) << "a made tile map has no name";
  EXPECT_EQ(Num("layer_tilemap_exists", {LayerRef(layer), Real(RefIndexOf(&flat))}), 1);
  const RValue full = Call("layer_tilemap_create", {LayerRef(layer), Real(0), Real(0), Real(-7), Real(3), Real(2)});
  map = Element<CLayerTilemapElement>(RefIndexOf(&full));
  ASSERT_NE(map->m_pTiles, nullptr);
  // All 3 * 2 = 6 cells start at zero.
  for (int k = 0; k < 6; ++k) EXPECT_EQ(map->m_pTiles[k], 0u);
  EXPECT_EQ(map->m_backgroundIndex, -7) << "stored without a test";
  const double sprite = Id("layer_sprite_create", {LayerRef(layer), Real(0), Real(0), Real(0)});
  // The sprite element is on the layer, but the exists query also wants the kind.
  EXPECT_EQ(Num("layer_tilemap_exists", {LayerRef(layer), Real(sprite)}), 0);
  EXPECT_EQ(Errors(), "");
  const int32_t before = layer->m_elements.count;
  // A test of the product alone would not do: -65536 times -65536 is 2^32, which is 0 in 32 bits,
  // and 100000 times 100000 is 10^10, far beyond them.
  struct Size {
    double w, h;
  } refused[] = {{-1, 4}, {4, -1}, {-65536, -65536}, {100000, 100000}};
  for (const Size& s : refused) {
    const RValue r = Call("layer_tilemap_create", {LayerRef(layer), Real(0), Real(0), Real(0), Real(s.w), Real(s.h)});
    // The result is a tile-map reference with index -1, and the refusal is raised as an error
    // rather than written to the console.
    EXPECT_EQ(RefIndexOf(&r), -1) << s.w << " x " << s.h;
    EXPECT_NE(Errors().find("layer_tilemap_create() - invalid tilemap size"), std::string::npos) << s.w;
  }
  // The refused sizes have left no half-made element behind.
  EXPECT_EQ(layer->m_elements.count, before);
  EXPECT_EQ(Console(), "");
}

// ---- Legacy tiles ----

TEST_F(ElementBuiltins, LegacyTilesAreMadeFoundAndChanged) {
  CLayer* layer = NewLayer(0, "Tiles");
  const double sprite = Id("layer_sprite_create", {LayerRef(layer), Real(0), Real(0), Real(0)});
  // After the layer come x, y and the sprite, then the four numbers of the region: 3, 4, 5 and 6,
  // 7, 8, 9.
  const double tile = Id("layer_tile_create", {Text("TILES"), Real(3), Real(4), Real(5), Real(6), Real(7), Real(8),
                                               Real(9)});
  // Tiles take their ids from the same counter as sprite elements, so the next one is one higher.
  EXPECT_EQ(tile, sprite + 1);
  auto* t = Element<CLayerTileElement>(tile);
  EXPECT_EQ(t->m_index, 5);
  EXPECT_EQ(t->m_visible, 1);
  EXPECT_EQ(Num("layer_tile_get_blend", {Real(tile)}), 4294967295.0);
  const RValue region = Call("layer_tile_get_region", {Real(tile)});
  // The getter returns the four numbers as an array, in the order in which the create and region
  // builtins take them.
  EXPECT_EQ(RefIndices(region), (std::vector<int32_t>{6, 7, 8, 9}));
  Call("layer_tile_region", {Real(tile), Real(1), Real(2), Real(3), Real(4)});
  EXPECT_EQ(RefIndices(Call("layer_tile_get_region", {Real(tile)})), (std::vector<int32_t>{1, 2, 3, 4}));
  // Visibility is a plain test against zero: 0.3 and -1 both count as visible and read back as 1.
  // Truncating to an integer first would turn 0.3 into 0.
  struct Case {
    double value, read;
  } visible[] = {{0.3, 1}, {0, 0}, {-1, 1}};
  for (const Case& c : visible) {
    Call("layer_tile_visible", {Real(tile), Real(c.value)});
    EXPECT_EQ(Num("layer_tile_get_visible", {Real(tile)}), c.read) << c.value;
  }
  // One argument: any element of that id; with a layer: a tile on that layer
  // (an undefined layer is two arguments all the same, and names no layer).
  CLayer* other = NewLayer(0, "other");
  // The number of arguments selects the question. The sprite element exists when asked by id
  // alone, but not when asked for as a tile on its layer. The tile is found on its own layer and
  // not on the other one.
  struct Exists {
    std::vector<RValue> args;
    double answer;
  } exists[] = {{{Real(sprite)}, 1},
                {{Real(tile)}, 1},
                {{Real(9999)}, 0},
                {{Real(sprite), test::Undefined()}, 0},
                {{LayerRef(layer), Real(sprite)}, 0},
                {{LayerRef(layer), Real(tile)}, 1},
                {{LayerRef(other), Real(tile)}, 0}};
  for (const Exists& e : exists) EXPECT_EQ(Num("layer_tile_exists", e.args), e.answer) << e.args.size();
  // A tile destroyed in the running room is gone for its builtins in the same step.
  EXPECT_EQ(Num("layer_tile_get_x", {Real(tile)}), 3);
  Call("layer_tile_destroy", {Real(tile)});
  // The getter answered 3 just before the call, so the -1 comes from the removal.
  EXPECT_EQ(Num("layer_tile_get_x", {Real(tile)}), -1);
  EXPECT_EQ(Errors(), "");
}

// From an element id to the instance it carries, with the fallback for an element that carries
// none.
TEST_F(ElementBuiltins, AnInstanceElementNamesItsInstance) {
  CLayer* layer = NewLayer(0, "people");
  CInstance* person = InstanceOn(layer);
  const int32_t element = layer->m_elements.head->m_id;
  RValue r = Call("layer_instance_get_instance", {Real(element)});
  EXPECT_EQ(RefTypeOf(&r), RefKind::Instance);
  // The reference holds the instance's own id, not the id of the layer element.
  EXPECT_EQ(RefIndexOf(&r), person->i_id);
  const RValue map = Call("layer_tilemap_create", {LayerRef(layer), Real(0), Real(0), Real(0), Real(1), Real(1)});
  r = Call("layer_instance_get_instance", {Real(RefIndexOf(&map))});
  EXPECT_EQ(RefTypeOf(&r), RefKind::Instance);
  // A tile map exists under this id but is no instance element, so the answer is an instance
  // reference with index -4.
  EXPECT_EQ(RefIndexOf(&r), -4);
}

// ---- Sequences ----

TEST_F(ElementBuiltins, ASequenceIsPlacedByNameReferenceOrStructAndGetsItsInstance) {
  CSequence* walk = NewSequence("seq_walk", 60);
  CLayer* layer = NewLayer(0, "story");
  const double byName = Id("layer_sequence_create", {LayerRef(layer), Real(10), Real(20), Text("seq_walk")});
  RValue structValue;
  SetRValueObject(&structValue, walk);
  const double byStruct = Id("layer_sequence_create", {LayerRef(layer), Real(0), Real(0), structValue});
  const double byRef =
      Id("layer_sequence_create", {LayerRef(layer), Real(0), Real(0), Ref(RefKind::Sequence, walk->m_index)});
  // However it was named, the element stores the index of the sequence in the table.
  for (double id : {byName, byStruct, byRef}) {
    ASSERT_GE(id, 0);
    EXPECT_EQ(Element<CLayerSequenceElement>(id)->m_sequenceIndex, walk->m_index);
    EXPECT_EQ(Num("layer_sequence_exists", {LayerRef(layer), Real(id)}), 1);
  }
  EXPECT_EQ(Num("layer_sequence_get_x", {Real(byName)}), 10);
  EXPECT_EQ(Num("layer_sequence_get_length", {Real(byName)}), 60);
  const RValue instance = Call("layer_sequence_get_instance", {Real(byName)});
  ASSERT_EQ(instance.kind, VALUE_OBJECT);
  EXPECT_EQ(instance.pObj->m_kind, OBJECT_KIND_SEQUENCE_INSTANCE);
  const RValue sequence = Call("layer_sequence_get_sequence", {Real(byName)});
  ASSERT_EQ(sequence.kind, VALUE_OBJECT);
  // The getter hands out the very sequence object of the table, so the pointers are equal.
  EXPECT_EQ(sequence.pObj, walk);
  // This query takes a sequence index, not an element id, and answers with a bool. The three
  // elements created above have instances of this sequence.
  const RValue exists = Call("sequence_instance_exists", {Real(walk->m_index)});
  EXPECT_EQ(exists.kind, VALUE_BOOL);
  EXPECT_EQ(exists.val, 1);
  EXPECT_EQ(Call("sequence_instance_exists", {Real(walk->m_index + 1)}).val, 0);
  // An undefined id is answered with 0 and raises no error.
  EXPECT_EQ(Num("layer_sequence_exists", {LayerRef(layer), test::Undefined()}), 0);
  EXPECT_EQ(Errors(), "");
  // What the sequence argument cannot name.
  EXPECT_EQ(Id("layer_sequence_create", {LayerRef(layer), Real(0), Real(0), Text("SEQ_WALK")}), -1);
  EXPECT_EQ(Errors(), "layer_sequence_create() - couldn't find specified sequence\n");
  // An index outside the table is reported by the check of the reference and not by the builtin's
  // own text, so the two failures can be told apart.
  EXPECT_EQ(Id("layer_sequence_create", {LayerRef(layer), Real(0), Real(0), Real(walk->m_index + 5)}), -1);
  EXPECT_NE(Errors().find("argument 1 invalid reference to (sequence) - requested"), std::string::npos);
  // In a room that is not running the element waits for its instance.
  g_LayerSystem.targetRoom = 1;
  CLayer* far = NewLayer(0, "far", Room_Get(1));
  const double waiting = Id("layer_sequence_create", {LayerRef(far), Real(5), Real(6), Text("seq_walk")});
  // x is kept in the element itself, so it can be read before there is an instance.
  EXPECT_EQ(Num("layer_sequence_get_x", {Real(waiting)}), 5);
  // The head position belongs to the instance, so until the room starts the answer is the fallback
  // of -1.
  EXPECT_EQ(Num("layer_sequence_get_headpos", {Real(waiting)}), -1);
  EXPECT_EQ(Num("layer_sequence_get_instance", {Real(waiting)}), -1);
}

// Covers what the head setters do with out-of-range values, and which dirty bit each setter leaves
// on the element.
TEST_F(ElementBuiltins, TheHeadIsKeptWithinTheSequenceAndMarkedOnlyWhenItMoves) {
  NewSequence("seq_walk", 60);
  CLayer* layer = NewLayer(0, "story");
  const double id = Id("layer_sequence_create", {LayerRef(layer), Real(0), Real(0), Text("seq_walk")});
  auto* e = Element<CLayerSequenceElement>(id);
  // The bit that marks a changed head position. It is above the low 32 bits, so the flags have to
  // be handled as 64-bit values throughout.
  constexpr uint64_t kHead = uint64_t{1} << 48;
  // The head is limited to 0 up to the length of 60; NaN becomes 0. The order of the cases
  // matters: the results 30, 0, 60 and 0 each differ from the one before, so the first call of
  // each round really moves the head.
  struct Case {
    double value, head;
  } cases[] = {{30, 30}, {-5, 0}, {75, 60}, {NAN, 0}};
  for (const Case& c : cases) {
    e->m_dirtyFlags = 0;
    Call("layer_sequence_headpos", {Real(id), Real(c.value)});
    EXPECT_EQ(Num("layer_sequence_get_headpos", {Real(id)}), c.head) << c.value;
    EXPECT_EQ(e->m_dirtyFlags, kHead) << c.value;
    e->m_dirtyFlags = 0;
    // The comparison uses the limited value: 75 is cut to 60 again, which is where the head
    // already stands, so no bit is set.
    Call("layer_sequence_headpos", {Real(id), Real(c.value)});
    EXPECT_EQ(e->m_dirtyFlags, 0u) << "the same position again changes nothing";
  }
  // Only the sign counts: -3 gives -1 and 0.5 gives 1. Zero and NaN have no sign to take and keep
  // the direction before them, which is why 0 gives 1 in the first case and -1 in the third. The
  // cases depend on their order.
  struct Direction {
    double value, direction;
  } directions[] = {{0, 1}, {-3, -1}, {0, -1}, {NAN, -1}, {0.5, 1}};
  for (const Direction& d : directions) {
    Call("layer_sequence_headdir", {Real(id), Real(d.value)});
    EXPECT_EQ(Num("layer_sequence_get_headdir", {Real(id)}), d.direction) << d.value;
  }
  // x and y share one bit and so do the two scales; the angle has its own.
  struct Transform {
    const char* set;
    const char* get;
    uint64_t bit;
  } transforms[] = {{"layer_sequence_x", "layer_sequence_get_x", 0x4000},
                    {"layer_sequence_y", "layer_sequence_get_y", 0x4000},
                    {"layer_sequence_angle", "layer_sequence_get_angle", 0x100},
                    {"layer_sequence_xscale", "layer_sequence_get_xscale", 0x8000},
                    {"layer_sequence_yscale", "layer_sequence_get_yscale", 0x8000}};
  for (const Transform& t : transforms) {
    e->m_dirtyFlags = 0;
    EXPECT_EQ(Num(t.set, {Real(id), Real(2.5)}), -1) << t.set;
    EXPECT_EQ(Num(t.get, {Real(id)}), 2.5) << t.set;
    // Compared for equality, so a setter that also marked something else would fail.
    EXPECT_EQ(e->m_dirtyFlags, t.bit) << t.set;
  }
  Call("layer_sequence_speedscale", {Real(id), Real(-2)});
  // A negative scale is stored as given, without a limit.
  EXPECT_EQ(Num("layer_sequence_get_speedscale", {Real(id)}), -2);
  EXPECT_EQ(Console(), "");
}

// Pause and play act on a flag of the instance. Play also moves the head, but only for a sequence
// that has finished.
TEST_F(ElementBuiltins, PauseAndPlaySetTheFlagsAndAFinishedSequenceStartsAgain) {
  NewSequence("seq_walk", 60);
  CLayer* layer = NewLayer(0, "story");
  const double id = Id("layer_sequence_create", {LayerRef(layer), Real(0), Real(0), Text("seq_walk")});
  // The test reads and sets fields of the instance directly, because it needs states such as
  // finished that would otherwise take a full run of the sequence.
  SequenceInstance* instance = SequenceInstance_Get(Element<CLayerSequenceElement>(id)->m_instanceIndex);
  ASSERT_NE(instance, nullptr);
  EXPECT_EQ(Num("layer_sequence_is_paused", {Real(id)}), 0);
  Call("layer_sequence_pause", {Real(id)});
  EXPECT_EQ(Num("layer_sequence_is_paused", {Real(id)}), 1);
  // A second pause leaves the sequence paused: the builtin sets the flag and does not toggle it.
  Call("layer_sequence_pause", {Real(id)});
  EXPECT_EQ(instance->m_paused, 1);
  Call("layer_sequence_play", {Real(id)});
  EXPECT_EQ(Num("layer_sequence_is_paused", {Real(id)}), 0);
  // Neither paused nor finished: play changes nothing.
  instance->m_headPosition = instance->m_lastHeadPosition = 12;
  Call("layer_sequence_play", {Real(id)});
  // The head stays at 12, so play on a running sequence does not start it again.
  EXPECT_EQ(instance->m_headPosition, 12.0f);
  // Where a finished sequence starts again depends on its direction: backwards from the last
  // frame, 60 - 1 = 59, otherwise from 0, also when the direction is 0.
  struct Finished {
    float direction, head;
  } finished[] = {{-1, 59}, {1, 0}, {0, 0}};
  for (const Finished& f : finished) {
    instance->m_finished = 1;
    instance->m_headDirection = f.direction;
    // 40 is none of the expected start positions, so the head must really have been moved.
    instance->m_headPosition = instance->m_lastHeadPosition = 40;
    EXPECT_EQ(Num("layer_sequence_is_finished", {Real(id)}), 1);
    Call("layer_sequence_play", {Real(id)});
    EXPECT_EQ(Num("layer_sequence_is_finished", {Real(id)}), 0) << f.direction;
    EXPECT_EQ(instance->m_headPosition, f.head) << f.direction;
    // The last position moves along with the head, so the next step does not see a jump from 40 to
    // the new start.
    EXPECT_EQ(instance->m_lastHeadPosition, f.head) << f.direction;
  }
  // With its element missing the getters answer their presets.
  Call("layer_sequence_destroy", {Real(id)});
  EXPECT_EQ(Num("layer_sequence_exists", {LayerRef(layer), Real(id)}), 0);
  // The fallback of this getter is 1, meaning forwards, where the other getters of the family
  // answer -1.
  EXPECT_EQ(Num("layer_sequence_get_headdir", {Real(id)}), 1);
  EXPECT_EQ(Num("layer_sequence_is_paused", {Real(id)}), -1);
  Call("layer_sequence_x", {Real(id), Real(1)});
  EXPECT_EQ(Console(), "layer_sequence_x() - invalid sequence element specified");
}

// Creating the element runs the create event of its sequence, destroying it runs the destroy
// event, and without an instance neither of them runs.
TEST_F(ElementBuiltins, ASequenceElementsInstanceRunsItsCreateAndDestroyEvents) {
  CSequence* walk = NewSequence("seq_walk", 60);
  test::RecordingBuiltins recorder;
  // A sequence finds its events as members with these names. Each gets a method around a recording
  // builtin, so the recorder shows which event ran.
  for (const char* event : {"event_create", "event_destroy"}) {
    // The recorder returns a function number, which is what F_Method needs to build a method
    // value.
    const int32_t id = recorder.add(std::string("on_") + event);
    RValue args[2] = {test::Undefined(), Real(id)};
    RValue method;
    SetRValueUndefined(&method);
    F_Method(&method, nullptr, nullptr, 2, args);
    ASSERT_EQ(method.kind, VALUE_OBJECT);
    QVObjectBase::AddObject(walk, event, method.pObj, 0);
  }
  CLayer* layer = NewLayer(0, "story");
  const double id = Id("layer_sequence_create", {LayerRef(layer), Real(0), Real(0), Text("seq_walk")});
  // The event has already run when the create call returns, not at some later step.
  EXPECT_EQ(recorder.callNames(), (std::vector<std::string>{"on_event_create"}));
  // Emptied so that the next comparison sees the calls of the removal alone.
  recorder.clear();
  Call("layer_sequence_destroy", {Real(id)});
  EXPECT_EQ(recorder.callNames(), (std::vector<std::string>{"on_event_destroy"}));
  recorder.clear();
  // An element without an instance (in a room that is not running) has no event to run.
  g_LayerSystem.targetRoom = 1;
  CLayer* far = NewLayer(0, "far", Room_Get(1));
  const double waiting = Id("layer_sequence_create", {LayerRef(far), Real(0), Real(0), Text("seq_walk")});
  Call("layer_sequence_destroy", {Real(waiting)});
  // Neither creating nor destroying the waiting element has called an event, yet the element
  // itself is gone.
  EXPECT_TRUE(recorder.calls().empty());
  EXPECT_EQ(Num("layer_sequence_exists", {LayerRef(far), Real(waiting)}), 0);
}

// The removal depends on the room. In the running room it wants a sequence element and leaves a
// sprite alone; in another room it removes whatever has the id. The other destroy builtins take
// any kind in both cases.
TEST_F(ElementBuiltins, ASequenceRemovalInAnotherRoomTakesAnyKindButNotInTheRunningRoom) {
  CLayer* layer = NewLayer(0, "story");
  const double sprite = Id("layer_sprite_create", {LayerRef(layer), Real(0), Real(0), Real(0)});
  Call("layer_sequence_destroy", {Real(sprite)});
  // Still there: the call found no sequence element under this id.
  EXPECT_EQ(Num("layer_sprite_exists", {LayerRef(layer), Real(sprite)}), 1);
  g_LayerSystem.targetRoom = 1;
  CLayer* far = NewLayer(0, "far", Room_Get(1));
  const double farSprite = Id("layer_sprite_create", {LayerRef(far), Real(0), Real(0), Real(0)});
  Call("layer_sequence_destroy", {Real(farSprite)});
  EXPECT_EQ(Num("layer_sprite_exists", {LayerRef(far), Real(farSprite)}), 0);
}

// ---- Particle systems ----

TEST_F(ElementBuiltins, AParticleElementNamesItsSystemAndKeepsItsOwnTransform) {
  CLayer* layer = NewLayer(0, "effects");
  // The system is built by hand and put into slot 3 of the table, so the test decides when it
  // disappears. Its id 3 and its resource 7 differ, which would show up if the two getters were
  // mixed up.
  auto* system = new CParticleSystem();
  system->id = 3;
  system->resourceIndex = 7;
  // The table may still be shorter than slot 3 needs, so it is extended with null entries first.
  if (g_ParticleSystems.direct.size() < 4) g_ParticleSystems.direct.resize(4, nullptr);
  g_ParticleSystems.direct[3] = system;
  CLayerParticleElement* e = LayerPool_AllocParticleElement();
  e->m_systemID = 3;
  const int32_t id = Layer_AddElement(room_, layer, e, false);
  const RValue instance = Call("layer_particle_get_instance", {Real(id)});
  EXPECT_EQ(RefTypeOf(&instance), RefKind::ParticleSystemInstance);
  EXPECT_EQ(RefIndexOf(&instance), 3);
  RValue resource = Call("layer_particle_get_system", {Real(id)});
  EXPECT_EQ(RefTypeOf(&resource), RefKind::ParticleSystemResource);
  EXPECT_EQ(RefIndexOf(&resource), 7);
  // The slot is emptied before the system is deleted, so the table does not hold a dangling
  // pointer.
  g_ParticleSystems.direct[3] = nullptr;
  delete system;
  resource = Call("layer_particle_get_system", {Real(id)});
  // The element still names system 3, so the getter has to cope with an empty slot.
  EXPECT_EQ(RefIndexOf(&resource), -1) << "a system that is gone";
  e->m_systemID = -1;
  resource = Call("layer_particle_get_system", {Real(id)});
  EXPECT_EQ(RefIndexOf(&resource), -1);
  // The default is 16777215, the 24 colour bits alone, unlike backgrounds and sprites, which start
  // with all 32 bits set. An element that cannot be found answers 0 instead.
  EXPECT_EQ(Num("layer_particle_get_blend", {Real(id)}), 16777215);
  // Stored as given, with no limit: an alpha of 4 stays 4. A blend of -1 sets all 32 bits and
  // reads back as 4294967295.
  struct Setter {
    const char* set;
    const char* get;
    double value, read;
  } setters[] = {{"layer_particle_xscale", "layer_particle_get_xscale", -2, -2},
                 {"layer_particle_yscale", "layer_particle_get_yscale", 3, 3},
                 {"layer_particle_angle", "layer_particle_get_angle", 45, 45},
                 {"layer_particle_blend", "layer_particle_get_blend", -1, 4294967295.0},
                 {"layer_particle_alpha", "layer_particle_get_alpha", 4, 4},
                 {"layer_particle_x", "layer_particle_get_x", 11, 11},
                 {"layer_particle_y", "layer_particle_get_y", 12, 12}};
  for (const Setter& s : setters) {
    EXPECT_EQ(Num(s.set, {Real(id), Real(s.value)}), -1) << s.set;
    EXPECT_EQ(Num(s.get, {Real(id)}), s.read) << s.set;
  }
  // By name: the first element of the name decides.
  const double sprite = Id("layer_sprite_create", {LayerRef(layer), Real(0), Real(0), Real(0)});
  e->m_pName = "Sparks";
  EXPECT_EQ(Num("layer_particle_get_id", {LayerRef(layer), Text("sPARKS")}), id);
  Element<CLayerElement>(sprite)->m_pName = "sparks";
  ASSERT_EQ(layer->m_elements.head->m_id, sprite);
  // The sprite element at the head has the same name and ends the search, so the particle element
  // behind it is not reached.
  EXPECT_EQ(Num("layer_particle_get_id", {LayerRef(layer), Text("sparks")}), -1);
}

// ---- Texts ----

TEST_F(ElementBuiltins, ATextIsCreatedEvenWithAFontOutsideTheTable) {
  // With two fonts the valid numbers are 0 and 1, so both -1 and 5 are outside.
  g_Fonts.count = 2;
  CLayer* layer = NewLayer(0, "Words");
  const double id = Id("layer_text_create", {Text("words"), Real(1), Real(2), Real(-1), Text("hello")});
  EXPECT_EQ(Errors(), "layer_text_create argument 4 invalid reference to (font) - requested -1 max is 2");
  // The error does not stop the creation: a valid element id comes back.
  ASSERT_GE(id, 0);
  EXPECT_EQ(Num("layer_text_exists", {LayerRef(layer), Real(id)}), 1);
  const RValue font = Call("layer_text_get_font", {Real(id)});
  EXPECT_EQ(RefTypeOf(&font), RefKind::Font);
  // The invalid number is kept in the element and is not replaced by some default font.
  EXPECT_EQ(RefIndexOf(&font), -1);
  const RValue text = Call("layer_text_get_text", {Real(id)});
  ASSERT_EQ(text.kind, VALUE_STRING);
  EXPECT_STREQ(RValueStringText(&text), "hello");
  Call("layer_text_font", {Real(id), Ref(RefKind::Font, 1)});
  EXPECT_EQ(Errors(), "");
  Call("layer_text_font", {Real(id), Real(5)});
  EXPECT_EQ(Errors(), "layer_text_font argument 2 invalid reference to (font) - requested 5 max is 2");
  // The setter writes 5 as well, so code that draws a text cannot count on m_fontIndex being
  // inside the font table.
  EXPECT_EQ(Element<CLayerTextElement>(id)->m_fontIndex, 5);
  Element<CLayerElement>(id)->m_pName = "Title";
  EXPECT_EQ(Num("layer_text_get_id", {LayerRef(layer), Text("TITLE")}), id);
}

// Sets each field once and reads it back. The setters do not agree on what they return, so the
// expected answer is part of each case.
TEST_F(ElementBuiltins, TextFieldsStoreWhatTheyAreGiven) {
  CLayer* layer = NewLayer(0, "words");
  const double id = Id("layer_text_create", {LayerRef(layer), Real(0), Real(0), Real(0), Text("a")});
  // Drops a message about font 0, which depends on how many fonts the table holds, so that the
  // last check sees only what the setters report.
  Errors();
  // answer is the setter's own result: 0 for position, scale and alignment, -1 for the others. For
  // halign, 257 comes back as 1, because a byte keeps 257 - 256. For wrap, 0.7 comes back as 1,
  // because anything but zero switches it on.
  struct Setter {
    const char* set;
    const char* get;
    double value, read, answer;
  } setters[] = {
      {"layer_text_x", "layer_text_get_x", 5, 5, 0},
      {"layer_text_y", "layer_text_get_y", 6, 6, 0},
      {"layer_text_xscale", "layer_text_get_xscale", 2, 2, 0},
      {"layer_text_yscale", "layer_text_get_yscale", 3, 3, 0},
      {"layer_text_angle", "layer_text_get_angle", 30, 30, -1},
      {"layer_text_blend", "layer_text_get_blend", -1, 4294967295.0, -1},
      {"layer_text_alpha", "layer_text_get_alpha", 7, 7, -1},
      {"layer_text_xorigin", "layer_text_get_xorigin", 8, 8, -1},
      {"layer_text_yorigin", "layer_text_get_yorigin", 9, 9, -1},
      {"layer_text_origin", "layer_text_get_origin", 12, 12, -1},
      {"layer_text_halign", "layer_text_get_halign", 257, 1, 0},
      {"layer_text_valign", "layer_text_get_valign", 2, 2, 0},
      {"layer_text_charspacing", "layer_text_get_charspacing", 1.5, 1.5, -1},
      {"layer_text_linespacing", "layer_text_get_linespacing", 2.5, 2.5, -1},
      {"layer_text_paragraphspacing", "layer_text_get_paragraphspacing", 3.5, 3.5, -1},
      {"layer_text_framew", "layer_text_get_framew", 100, 100, -1},
      {"layer_text_frameh", "layer_text_get_frameh", 50, 50, -1},
      {"layer_text_wrap", "layer_text_get_wrap", 0.7, 1, -1},
      {"layer_text_wrapmode", "layer_text_get_wrapmode", 2, 2, -1},
  };
  for (const Setter& s : setters) {
    EXPECT_EQ(Call(s.set, {Real(id), Real(s.value)}).val, s.answer) << s.set;
    const RValue r = Call(s.get, {Real(id)});
    // Converted to a real first, because the getters return different number kinds; the alignments
    // are 32-bit integers.
    EXPECT_EQ(RValueToReal(&r), s.read) << s.set;
  }
  // Each alignment is a byte of its own, read back as a 32-bit integer.
  const RValue halign = Call("layer_text_get_halign", {Real(id)});
  // A script that looks at the type gets an integer here, not a real.
  EXPECT_EQ(halign.kind, VALUE_INT32);
  EXPECT_EQ(halign.v32, 1);
  EXPECT_EQ(Errors(), "");
}

// On a UI layer the flex layout places the texts, so a script's position and scale have to go into
// the flex record instead of the element.
TEST_F(ElementBuiltins, OnAUILayerPositionAndScaleGoToTheFlexRecord) {
  CLayer* hud = Layer_Create(room_, 0, "hud", LAYER_TYPE_UI);
  // The record lives on the stack and the element only points at it, so the link has to be cut
  // before the test ends.
  CFlexTextElement record;
  CLayerTextElement* e = LayerPool_AllocTextElement();
  // The link is set before the element joins its layer, as for a text that comes with a layout.
  e->m_flexNode = &record;
  const int32_t id = Layer_AddElement(room_, hud, e, false);
  Call("layer_text_xscale", {Real(id), Real(4)});
  Call("layer_text_x", {Real(id), Real(30)});
  EXPECT_EQ(record.m_scaleX, 4.0f);
  EXPECT_EQ(record.m_offsetX, 30.0f);
  // The element keeps its starting values; only the record has changed.
  EXPECT_EQ(e->m_xScale, 1.0f);
  EXPECT_EQ(e->m_x, 0.0f);
  // The getters differ: the scale is read from the element and is still 1 after setting 4, while x
  // is read from the record and gives the 30 just set.
  EXPECT_EQ(Num("layer_text_get_xscale", {Real(id)}), 1) << "the scale getter reads the element";
  EXPECT_EQ(Num("layer_text_get_x", {Real(id)}), 30);
  // A text a script put on the UI layer has no flex record: its own fields.
  const double made = Id("layer_text_create", {LayerRef(hud), Real(0), Real(0), Real(0), Text("b")});
  Errors();
  Call("layer_text_y", {Real(made), Real(17)});
  EXPECT_EQ(Num("layer_text_get_y", {Real(made)}), 17);
  // The element stays on its layer until TearDown, after the record on the stack is gone.
  e->m_flexNode = nullptr;
}

// These builtins check no argument count, so they have to be careful with argc themselves. The
// handlers are called through the table here, with exactly the arguments the test chooses.
TEST_F(ElementBuiltins, ThePositionAndScaleBuiltinsOfTextsReadNoArgumentTheyWereNotGiven) {
  CLayer* layer = NewLayer(0, "words");
  const double id = Id("layer_text_create", {LayerRef(layer), Real(3), Real(4), Real(0), Text("a")});
  Errors();
  for (const char* name : {"layer_text_x", "layer_text_y", "layer_text_xscale", "layer_text_yscale"}) {
    // Only the element id: nothing changes (reading a value past the block would fault).
    RValue* one = static_cast<RValue*>(MemoryManager::Alloc(sizeof(RValue), __FILE__, __LINE__, true));
    *one = Real(id);
    // The result starts as undefined, so a 0 found afterwards is meant to come from the handler.
    RValue r;
    SetRValueUndefined(&r);
    int32_t fn = -1;
    ASSERT_TRUE(Function_Find(name, &fn));
    // argc is 1 and the block holds one value, so reading the new position or scale would go past
    // its end.
    g_BuiltinTable[fn].handler(&r, nullptr, nullptr, 1, one);
    EXPECT_EQ(r.val, 0) << name;
    MemoryManager::Free(one);
    // With no arguments even the element id must not be read: the pointer is null.
    g_BuiltinTable[fn].handler(&r, nullptr, nullptr, 0, nullptr);
    EXPECT_EQ(r.val, 0) << name;
  }
  for (const char* name : {"layer_text_get_x", "layer_text_get_y"}) {
    int32_t fn = -1;
    ASSERT_TRUE(Function_Find(name, &fn));
    RValue r;
    SetRValueUndefined(&r);
    g_BuiltinTable[fn].handler(&r, nullptr, nullptr, 0, nullptr);
    // The getters also answer a real 0 when they get no element id.
    EXPECT_EQ(r.kind, VALUE_REAL);
    EXPECT_EQ(r.val, 0) << name;
  }
  auto* e = Element<CLayerTextElement>(id);
  // The position and the scale are those from the creation: the short calls changed nothing.
  EXPECT_EQ(e->m_x, 3.0f);
  EXPECT_EQ(e->m_xScale, 1.0f);
  EXPECT_EQ(Errors(), "");
}

// A text from a loaded room points into the package image. Replacing it must neither free that
// memory nor write into it, while a text the element owns has to be freed.
TEST_F(ElementBuiltins, ReplacingATextThatLiesInThePackageLeavesThePackageBytes) {
  std::vector<char> image(32, 0);
  // 14 bytes are the 13 characters and the terminator. The text starts at offset 4, so its pointer
  // is not the start of the block.
  memcpy(image.data() + 4, "from the room", 14);
  const std::vector<char> before = image;
  const PackageView saved = PackageReader.image;
  // The element's text counts as package memory only if it lies in this view, so the view is laid
  // over the local image for the length of the test.
  PackageReader.image = PackageView{reinterpret_cast<uint8_t*>(image.data()), static_cast<uint32_t>(image.size())};
  CLayer* layer = NewLayer(0, "words");
  const double id = Id("layer_text_create", {LayerRef(layer), Real(0), Real(0), Real(0), Text("a")});
  Errors();
  auto* e = Element<CLayerTextElement>(id);
  // The text made at creation is owned by the element and is released before the pointer is turned
  // to the image.
  MemoryManager::Free(e->m_text);
  e->m_text = image.data() + 4;
  Call("layer_text_text", {Real(id), Text("replaced")});
  EXPECT_STREQ(e->m_text, "replaced");
  // Writing "replaced" over the old text in place would show up as a difference here.
  EXPECT_EQ(image, before);
  // An owned text is freed when replaced (the leak check of the sanitizer sees it).
  Call("layer_text_text", {Real(id), Text("again")});
  EXPECT_STREQ(e->m_text, "again");
  // Puts the old view back before the local image is destroyed.
  PackageReader.image = saved;
}

}  // namespace
