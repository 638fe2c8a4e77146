// The particle builtins called by name in a running room: the group's
// registration, the argument readers' messages, each family's setters and
// queries, the info structs and the ready-made effects.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "Files/Code/Code_Function.h"
#include "Files/Function/Function_Data_Structures.h"
#include "Files/Function/Function_Particle.h"
#include "Files/Function/Function_Particle_Args.h"
#include "Files/Graphics/Graphics_Matrix.h"
#include "Files/Particle/Particle_Effects.h"
#include "Files/Particle/Particle_Resources.h"
#include "Files/Particle/Particle_System.h"
#include "Files/Room/Room_LayerList.h"
#include "Files/ScriptObject/QVObjectBase.h"
#include "Platform/FrameClock.h"
#include "Platform/MemoryManager.h"
#include "Platform/Random.h"
#include "support/LayerBuiltinWorld.h"
#include "support/Values.h"

namespace {

using test::Real;
using test::Ref;
using test::Undefined;

// Shorthand for the reference kinds that the scripts' ids carry. Ref(kind, index) builds an
// argument from one of these, and several tests pass the wrong kind with a valid index on purpose.
constexpr RefKind kType = RefKind::ParticleType, kSystem = RefKind::ParticleSystemInstance,
                  kEmitter = RefKind::ParticleEmitter;
constexpr RefKind kAsset = RefKind::ParticleSystemResource;

// Fixture for calling the builtins by name. The particle lists, the random state, the game speed
// and the measured frame rate are globals, so they are saved or emptied around each test. A test
// may therefore rely on its first type, system and asset having index 0.
class ParticleGroup : public test::LayerBuiltinWorld {
 protected:
  void SetUp() override {
    test::LayerBuiltinWorld::SetUp();
    // The state must be copied before the seeding below overwrites it, because TearDown puts this
    // copy back.
    savedRandom_ = g_Random;
    Random_SetSeed(74);
    // Leftover systems and types would shift the indices that tests write out as numbers, such as
    // "max is 1" in the argument messages.
    ParticleSystem_FreeAll();
    Particle_InitFunctions();
    savedSpeed_ = g_GameSpeed.load();
  }
  void TearDown() override {
    ParticleSystem_FreeAll();
    // The asset helpers below push raw pointers into the global resource lists and keep no copy,
    // so the lists are emptied here and not by the tests.
    ParticleResources_Free();
    g_GameSpeed.store(savedSpeed_);
    // The measured rate is set to zero and not to a saved value. The speed is the only one of the
    // two that SetUp records.
    g_FramesLastSecond.store(0);
    g_Random = savedRandom_;
    test::LayerBuiltinWorld::TearDown();
  }
  // Calls a creating builtin and returns the index inside the reference it gives back, which is -1
  // when creation failed. The result is stored in held_ first because RefIndexOf takes an address;
  // the pointer is used at once, so later growth of held_ does not matter.
  int32_t Index(const char* name, std::vector<RValue> args) {
    return RefIndexOf(&held_.emplace_back(Call(name, args)));
  }
  int32_t NewType() { return Index("part_type_create", {}); }
  int32_t NewSystem() { return Index("part_system_create", {}); }
  // Makes an emitter through the builtin but sets its region through the direct function, so that
  // tests which burst from it do not depend on part_emitter_region.
  int32_t NewEmitter(int32_t s) {
    const int32_t e = Index("part_emitter_create", {Ref(kSystem, s)});
    ParticleEmitter_SetRegion(s, e, 0, 0, 0, 10, 0, 10);
    return e;
  }
  // An emitter resource named so, with type 0, bursting `number`.
  static int32_t EmitterAsset(const char* name, float number) {
    // The raw pointer is handed to the global list. Type 0 must exist before such an emitter is
    // burst, which is why the burst test calls NewType first.
    auto* e = new CParticleEmitter{};
    e->name = MemoryManager::StrDup(name);
    e->enabled = 1;
    e->mode = 1;
    e->number = number;
    e->parttype = 0;
    g_ParticleEmitterResources.items.push_back(e);
    // The index of the entry just pushed. Calls inside a braced list run from left to right, so
    // {EmitterAsset("A", 1), EmitterAsset("B", 2)} on an empty list yields {0, 1}.
    return g_ParticleEmitterResources.count() - 1;
  }
  static int32_t SystemAsset(std::vector<int32_t> emitters, int32_t drawOrder = 0) {
    auto* r = new CParticleSystemResource{};
    r->name = MemoryManager::StrDup("ps_fire");
    r->draw_order = drawOrder;
    // Read before the push, so the stored index equals the position the asset is about to take.
    r->index = g_ParticleResources.count();
    r->emitters = std::move(emitters);
    g_ParticleResources.items.push_back(r);
    return r->index;
  }
  // Looks up a struct member and gives null both when the value is not a struct and when the
  // member is missing. Callers that dereference the result directly therefore need the member to
  // exist.
  static const RValue* M(const RValue& s, const char* name) {
    return s.kind == VALUE_OBJECT ? QVObjectBase::FindMember(s.pObj, name) : nullptr;
  }
  // A missing member reads as NaN, which compares unequal to everything, so an EXPECT_EQ on it
  // fails instead of passing by chance.
  static double N(const RValue& s, const char* name) {
    const RValue* v = M(s, name);
    return v != nullptr ? RValueToReal(v) : std::nan("");
  }
  // A missing or non-string name reads as "?", which keeps it apart from a name that is present
  // but empty; the info test expects the empty one for a system made without an asset.
  static std::string Name(const RValue& s) {
    const RValue* v = M(s, "name");
    return v != nullptr && v->kind == VALUE_STRING ? RValueText(v) : "?";
  }
  static std::string RValueText(const RValue* v);
  // Flattens an info struct's emitter list into strings of name and index, so that order and
  // numbering are compared together. An emitter named C whose "ind" reference holds 0 becomes
  // "C@0". A value without an emitters array gives an empty list.
  static std::vector<std::string> EmitterNames(const RValue& info) {
    std::vector<std::string> out;
    const RValue* list = M(info, "emitters");
    if (list == nullptr || list->kind != VALUE_ARRAY) return out;
    for (int32_t i = 0; i < list->pArray->length; ++i) {
      const RValue& e = list->pArray->items[i];
      out.push_back(Name(e) + "@" + std::to_string(RefIndexOf(M(e, "ind"))));
    }
    return out;
  }
  static int32_t Count(int32_t s) { return ParticleSystem_CountParticles(s); }

  RandomState savedRandom_{};
  double savedSpeed_ = 0.0;
};

// A string value with no string behind it, or with no text, reads as empty, so that std::string is
// not built from a null pointer.
std::string ParticleGroup::RValueText(const RValue* v) {
  const char* text = v->pRefString != nullptr ? v->pRefString->Text() : nullptr;
  return text != nullptr ? text : "";
}

// Checks the table by position, so a name that is inserted, dropped or moved makes the rows after
// it fail too. The registry is reset first because the fixture has already filled it, and the
// group has to start at entry 0.
TEST_F(ParticleGroup, TheGroupRegistersItsSeventyEightNamesInOrderWithTheirCounts) {
  Function_ResetRegistry();
  Particle_InitFunctions();
  struct Row {
    const char* name;
    int32_t argc;
  };
  // Expected rows in registration order. A count of -1 stands at the two builtins that the tests
  // call with differing numbers of arguments: part_system_create with none or an asset, and
  // part_system_create_layer with or without the persistence flag.
  const std::vector<Row> expected = {
      {"part_type_create", 0},
      {"part_type_destroy", 1},
      {"part_type_exists", 1},
      {"part_type_clear", 1},
      {"part_type_shape", 2},
      {"part_type_sprite", 5},
      {"part_type_subimage", 2},
      {"part_type_size", 5},
      {"part_type_size_x", 5},
      {"part_type_size_y", 5},
      {"part_type_scale", 3},
      {"part_type_life", 3},
      {"part_type_step", 3},
      {"part_type_death", 3},
      {"part_type_speed", 5},
      {"part_type_direction", 5},
      {"part_type_orientation", 6},
      {"part_type_gravity", 3},
      {"part_type_color_mix", 3},
      {"part_type_color_rgb", 7},
      {"part_type_color_hsv", 7},
      {"part_type_color1", 2},
      {"part_type_color2", 3},
      {"part_type_color3", 4},
      {"part_type_colour_mix", 3},
      {"part_type_colour_rgb", 7},
      {"part_type_colour_hsv", 7},
      {"part_type_colour1", 2},
      {"part_type_colour2", 3},
      {"part_type_colour3", 4},
      {"part_type_alpha1", 2},
      {"part_type_alpha2", 3},
      {"part_type_alpha3", 4},
      {"part_type_blend", 2},
      {"particle_get_info", 1},
      {"particle_exists", 1},
      {"part_system_create", -1},
      {"part_system_destroy", 1},
      {"part_system_exists", 1},
      {"part_system_clear", 1},
      {"part_system_draw_order", 2},
      {"part_system_depth", 2},
      {"part_system_color", 3},
      {"part_system_colour", 3},
      {"part_system_position", 3},
      {"part_system_angle", 2},
      {"part_system_automatic_update", 2},
      {"part_system_automatic_draw", 2},
      {"part_system_update", 1},
      {"part_system_drawit", 1},
      {"part_system_create_layer", -1},
      {"part_system_get_layer", 1},
      {"part_system_layer", 2},
      {"part_system_global_space", 2},
      {"part_system_get_info", 1},
      {"part_particles_create", 5},
      {"part_particles_create_color", 6},
      {"part_particles_create_colour", 6},
      {"part_particles_burst", 4},
      {"part_particles_clear", 1},
      {"part_particles_count", 1},
      {"part_emitter_create", 1},
      {"part_emitter_destroy", 2},
      {"part_emitter_destroy_all", 1},
      {"part_emitter_enable", 3},
      {"part_emitter_exists", 2},
      {"part_emitter_clear", 2},
      {"part_emitter_region", 8},
      {"part_emitter_burst", 4},
      {"part_emitter_stream", 4},
      {"part_emitter_delay", 5},
      {"part_emitter_interval", 5},
      {"part_emitter_relative", 3},
      {"effect_create_below", 5},
      {"effect_create_above", 5},
      {"effect_create_layer", 6},
      {"effect_create_depth", 6},
      {"effect_clear", 0},
  };
  // Both sizes are asserted, not merely expected, because the loop indexes the list and the table
  // up to 77 and would run past a shorter one.
  ASSERT_EQ(expected.size(), 78u);
  ASSERT_EQ(g_BuiltinCount, 78);
  for (int32_t i = 0; i < 78; ++i) {
    EXPECT_STREQ(g_BuiltinTable[i].name, expected[static_cast<size_t>(i)].name) << i;
    EXPECT_EQ(g_BuiltinTable[i].argc, expected[static_cast<size_t>(i)].argc) << expected[static_cast<size_t>(i)].name;
    // A name registered with the placeholder handler would still match on name and count, so the
    // handler is compared separately.
    EXPECT_NE(g_BuiltinTable[i].handler, &F_NotImplementedYet) << expected[static_cast<size_t>(i)].name;
  }
  // Entries 42 and 43 are part_system_color and part_system_colour, counting from 0.
  EXPECT_EQ(g_BuiltinTable[42].handler, g_BuiltinTable[43].handler) << "color and colour share a handler";
}

// Runs builtins with wrong kinds, dead indices and missing layers and compares the exact messages.
// The rows share one type, one system and one emitter, and the checks after the loop read what the
// rows left in that type.
TEST_F(ParticleGroup, ArgumentReadersReportWithTheRunningBuiltinsNameAndTheHandlerGoesOn) {
  const int32_t t = NewType();
  const int32_t s = NewSystem();
  const int32_t e = NewEmitter(s);
  // With a layer present, the row asking for "Nope" fails on the name and not because the room has
  // no layers.
  NewLayer(10, "effects");
  // Errors() hands over the messages gathered so far and empties the log, so this call drops
  // anything from the setup before the exact comparisons start.
  Errors();
  // One call with the messages it should raise, joined by "|" in the order they are raised. An
  // empty text means that the call must stay quiet.
  struct Case {
    const char* name;
    std::vector<RValue> args;
    const char* errors;
  };
  // A wrong kind gives two messages: the reader turns the value into index -1, and the range check
  // then rejects -1. The "max is" figure is the count and not the highest index, so one type reads
  // "max is 1" although only index 0 exists. An emitter of a dead system is checked against a
  // count of 0. The destroy and exists rows expect no message, even for a dead id or a wrong kind.
  const std::vector<Case> cases = {
      {"part_type_life", {Real(t), Real(5), Real(6)}, ""},
      {"part_type_life",
       {Ref(kSystem, s), Real(5), Real(6)},
       "part_type_life argument 1 incorrect type (particle_system_instance) expecting a particle_type|"
       "part_type_life argument 1 invalid reference to (particle_type) - requested -1 max is 1"},
      {"part_type_life",
       {Ref(kType, 7), Real(5), Real(6)},
       "part_type_life argument 1 invalid reference to (particle_type) - requested 7 max is 1"},
      {"part_type_life",
       {Undefined(), Real(5), Real(6)},
       "part_type_life argument 1 incorrect type (undefined) expecting a particle_type|"
       "part_type_life argument 1 invalid reference to (particle_type) - requested -1 max is 1"},
      {"part_system_position",
       {Ref(kSystem, 9), Real(1), Real(2)},
       "part_system_position argument 1 invalid reference to (particle_system_instance) - requested 9"},
      {"part_emitter_enable",
       {Ref(kSystem, s), Ref(kEmitter, 4), Real(1)},
       "part_emitter_enable argument 2 invalid reference to (particle_emitter) - requested 4 max is 1"},
      {"part_emitter_enable",
       {Ref(kSystem, 9), Ref(kEmitter, 0), Real(1)},
       "part_emitter_enable argument 1 invalid reference to (particle_system_instance) - requested 9|"
       "part_emitter_enable argument 2 invalid reference to (particle_emitter) - requested 0 max is 0"},
      {"part_system_create_layer",
       {Text("Nope")},
       "part_system_create_layer invalid argument 1 layer name (Nope) does not exist"},
      {"part_system_layer",
       {Ref(kSystem, s), Ref(RefKind::Layer, 424242)},
       "part_system_layer invalid argument 2 layer ID (424242) does not exist"},
      {"part_emitter_interval",
       {Ref(kSystem, s), Ref(kEmitter, e), Real(1), Real(2), Real(-1)},
       "part_emitter_interval invalid argument 5 expecting a time source unit"},
      {"part_system_create",
       {Ref(kAsset, 3)},
       "part_system_create argument 1 invalid reference to (particle_system_resource) - requested 3|"
       "part_system_create particle system resource 3 does not exist"},
      {"part_type_sprite",
       {Real(t), Real(999), Real(1), Real(0), Real(0)},
       "part_type_sprite argument 2 invalid reference to (sprite) - requested 999 max is 0"},
      {"part_system_destroy", {Ref(kSystem, 55)}, ""},
      {"part_emitter_destroy", {Ref(kSystem, 55), Ref(kEmitter, 3)}, ""},
      {"part_system_exists", {Ref(kType, 0)}, ""},
      {"part_emitter_exists", {Undefined(), Ref(kType, 0)}, ""},
      {"part_type_exists", {Ref(kSystem, s)}, ""},
  };
  for (const Case& c : cases) {
    Call(c.name, c.args);
    EXPECT_EQ(Errors(), c.errors) << c.name;
  }
  // The first row stored 5. The later part_type_life rows also pass 5 but fail on the type, and
  // the plain number in the first row is read as an index.
  EXPECT_EQ(ParticleType_Get(t)->life_min, 5) << "a number works as the type index";
  EXPECT_EQ(ParticleType_Get(t)->sprite, 999) << "the sprite read is stored even when reported";
  // Each call must clear the running builtin when it returns; otherwise a later message would
  // carry the name of a builtin that has already finished.
  EXPECT_EQ(g_pCurrentBuiltin, nullptr);
  RValue outside[] = {Ref(kSystem, 77)};
  // Called directly, the reader has no running builtin to name and falls back to "Unknown
  // Function".
  ParticleArg_System(outside);
  EXPECT_EQ(Errors(), "Unknown Function argument 1 invalid reference to (particle_system_instance) - requested 77");
}

// The unit check only reports. Unit 2 raises the message and is then stored in the emitter along
// with the times, so code that reads delay_unit can meet values the check complained about.
TEST_F(ParticleGroup, ADelayWithAnUnknownUnitIsReportedAndStillPassedOn) {
  const int32_t s = NewSystem();
  const int32_t e = NewEmitter(s);
  Errors();
  Call("part_emitter_delay", {Ref(kSystem, s), Ref(kEmitter, e), Real(3), Real(4), Real(2)});
  EXPECT_EQ(Errors(), "part_emitter_delay invalid argument 5 expecting a time source unit");
  EXPECT_EQ(ParticleEmitter_Get(s, e)->delay_unit, 2);
  EXPECT_EQ(ParticleEmitter_Get(s, e)->delay_min, 3.0);
}

// Runs each setter on a live type and then on a missing one. The rows share a single type and
// their order matters: several expect values that an earlier row left behind, so moving or
// removing a row can break the ones after it.
TEST_F(ParticleGroup, TypeSettersWriteTheirFieldsAndABadTypeChangesNothing) {
  const int32_t t = NewType();
  // One setter call. args leaves out the leading type argument, which the loop adds, and fields
  // picks the members to compare, converted to double so that integer and float fields fit one
  // list.
  struct Case {
    const char* name;
    std::vector<double> args;
    std::function<std::vector<double>(const CParticleType&)> fields;
    std::vector<double> expected;
  };
  // The rows also fix the colour mode numbers: 0, 1 and 2 for one, two and three colours, 3 for
  // rgb, 4 for hsv and 5 for mix.
  const std::vector<Case> cases = {
      {"part_type_shape",
       {3},
       [](const CParticleType& p) {
         // Choosing a shape also drops the sprite, hence -1 in the second place.
         return std::vector<double>{double(p.shape), double(p.sprite)};
       },
       {3, -1}},
      {"part_type_subimage", {4}, [](const CParticleType& p) { return std::vector<double>{double(p.frame)}; }, {4}},
      {"part_type_size",
       {1, 2, 3, 4},
       [](const CParticleType& p) {
         // The plain size call writes both axes, so the four values are read from a mixture of x
         // and y fields.
         return std::vector<double>{p.size_xmin, p.size_ymax, p.size_yincr, p.size_xwiggle};
       },
       {1, 2, 3, 4}},
      {"part_type_size_x",
       {5, 6, 7, 8},
       [](const CParticleType& p) {
         // The last value shows that the x setter leaves y alone: size_ymin is still the 1 written
         // by the part_type_size row.
         return std::vector<double>{p.size_xmin, p.size_xmax, p.size_xincr, p.size_xwiggle, p.size_ymin};
       },
       {5, 6, 7, 8, 1}},
      {"part_type_size_y",
       {5, 6, 7, 8},
       [](const CParticleType& p) {
         // The reverse check: size_xmin is still the 5 from the row above.
         return std::vector<double>{p.size_ymin, p.size_ymax, p.size_yincr, p.size_ywiggle, p.size_xmin};
       },
       {5, 6, 7, 8, 5}},
      {"part_type_scale",
       {2, 3},
       [](const CParticleType& p) {
         return std::vector<double>{p.xscale, p.yscale};
       },
       {2, 3}},
      {"part_type_life",
       {9, 8},
       [](const CParticleType& p) {
         // The minimum is larger than the maximum here, and the pair is stored as given, neither
         // swapped nor clamped.
         return std::vector<double>{double(p.life_min), double(p.life_max)};
       },
       {9, 8}},
      {"part_type_step",
       {2, 5},
       [](const CParticleType& p) {
         // Type 5 does not exist at this point, yet the number is stored without a message. The
         // setter does not check the type to be spawned.
         return std::vector<double>{double(p.step_number), double(p.step_type)};
       },
       {2, 5}},
      {"part_type_death",
       {3, 6},
       [](const CParticleType& p) {
         return std::vector<double>{double(p.death_number), double(p.death_type)};
       },
       {3, 6}},
      {"part_type_speed",
       {1, 2, -1, 0.5},
       [](const CParticleType& p) {
         return std::vector<double>{p.speed_min, p.speed_max, p.speed_incr, p.speed_wiggle};
       },
       {1, 2, -1, 0.5}},
      {"part_type_direction",
       {10, 20, 1, 2},
       [](const CParticleType& p) {
         return std::vector<double>{p.dir_min, p.dir_max, p.dir_incr, p.dir_wiggle};
       },
       {10, 20, 1, 2}},
      {"part_type_orientation",
       {1, 2, 3, 4, 1},
       [](const CParticleType& p) {
         return std::vector<double>{p.ang_min, p.ang_max, p.ang_incr, p.ang_wiggle, double(p.ang_relative)};
       },
       {1, 2, 3, 4, 1}},
      {"part_type_gravity",
       {0.25, 90},
       [](const CParticleType& p) {
         return std::vector<double>{p.grav_amount, p.grav_dir};
       },
       {0.25, 90}},
      {"part_type_color_rgb",
       {10, 20, 30, 40, 50, 60},
       [](const CParticleType& p) {
         return std::vector<double>{double(p.color_mode), double(p.color_params[0]), double(p.color_params[5])};
       },
       {3, 10, 60}},
      {"part_type_colour2",
       {1, 2},
       [](const CParticleType& p) {
         // Two colours fill only the first two parameters. The 30 and 60 are left over from the
         // rgb row, so stale parameters stay behind when the mode changes.
         return std::vector<double>{double(p.color_mode), double(p.color_params[1]), double(p.color_params[2]),
                                    double(p.color_params[5])};
       },
       {1, 2, 30, 60}},
      {"part_type_color_hsv",
       {1, 2, 3, 4, 5, 6},
       [](const CParticleType& p) {
         return std::vector<double>{double(p.color_mode), double(p.color_params[3])};
       },
       {4, 4}},
      {"part_type_color_mix",
       {7, 8},
       [](const CParticleType& p) {
         // Mix also writes two parameters only; the 3 in the third place comes from the hsv row.
         return std::vector<double>{double(p.color_mode), double(p.color_params[0]), double(p.color_params[2])};
       },
       {5, 7, 3}},
      {"part_type_colour1",
       {0x123456},
       [](const CParticleType& p) {
         return std::vector<double>{double(p.color_mode), double(p.color_params[0])};
       },
       {0, 0x123456}},
      {"part_type_color3",
       {1, 2, 3},
       [](const CParticleType& p) {
         return std::vector<double>{double(p.color_mode), double(p.color_params[2])};
       },
       {2, 3}},
      {"part_type_alpha1",
       {0.25},
       [](const CParticleType& p) {
         // A single alpha is copied to all three stages, which gives a constant opacity.
         return std::vector<double>{p.alpha1, p.alpha2, p.alpha3};
       },
       {0.25, 0.25, 0.25}},
      {"part_type_alpha2",
       {1, 0},
       [](const CParticleType& p) {
         // With two alphas the middle stage is their mean: for 1 and 0 it is (1 + 0) / 2 = 0.5.
         return std::vector<double>{p.alpha1, p.alpha2, p.alpha3};
       },
       {1, 0.5, 0}},
      {"part_type_alpha3",
       {0.5, 0.25, 0.75},
       [](const CParticleType& p) {
         return std::vector<double>{p.alpha1, p.alpha2, p.alpha3};
       },
       {0.5, 0.25, 0.75}},
      {"part_type_blend", {1}, [](const CParticleType& p) { return std::vector<double>{double(p.additive)}; }, {1}},
  };
  for (const Case& c : cases) {
    // Only one type was made, so t + 1 is the first index past the end. Both lists then get the
    // same remaining arguments.
    std::vector<RValue> good{Ref(kType, t)}, bad{Ref(kType, t + 1)};
    for (double a : c.args) {
      good.push_back(Real(a));
      bad.push_back(Real(a));
    }
    Call(c.name, good);
    EXPECT_EQ(Errors(), "") << c.name;
    EXPECT_EQ(c.fields(*ParticleType_Get(t)), c.expected) << c.name;
    // A full copy taken after the good call. Comparing it byte by byte below also catches a change
    // to a field that the row does not list.
    const CParticleType before = *ParticleType_Get(t);
    Call(c.name, bad);
    // This also empties the log, so the next row's check for no messages is not upset by the error
    // provoked here.
    EXPECT_NE(Errors(), "") << c.name;
    EXPECT_EQ(std::memcmp(&before, ParticleType_Get(t), sizeof before), 0) << c.name;
  }
  Call("part_type_sprite", {Ref(kType, t), Ref(RefKind::Sprite, 4), Real(0), Real(1), Real(1)});
  // No sprites are loaded, so the reader reports sprite 4. The message is dropped because only the
  // stored fields matter here.
  Errors();
  EXPECT_EQ(ParticleType_Get(t)->shape, 3) << "a sprite leaves the shape";
  EXPECT_EQ(ParticleType_Get(t)->sprite, 4);
}

// Destroying a type frees its slot for the next creation. With types 0 to 4 made and 2 destroyed,
// the next one gets 2 and not 5.
TEST_F(ParticleGroup, TypesAreReusedByIndexAndExistsAsksQuietly) {
  for (int i = 0; i < 5; ++i) NewType();
  Call("part_type_destroy", {Ref(kType, 2)});
  EXPECT_EQ(Num("part_type_exists", {Real(2)}), 0.0);
  EXPECT_EQ(NewType(), 2);
  EXPECT_EQ(Num("part_type_exists", {Real(2)}), 1.0);
  // Type 2 exists again at this point, so the answer is 0 purely because the reference is of
  // another kind.
  EXPECT_EQ(Num("part_type_exists", {Ref(kSystem, 2)}), 0.0);
  EXPECT_EQ(Num("part_type_exists", {Undefined()}), 0.0);
  // Changes a field directly so that clearing has something to undo; part_type_clear puts back the
  // default maximum life of 100 and keeps the index in use.
  ParticleType_Get(1)->life_max = 3;
  Call("part_type_clear", {Real(1)});
  EXPECT_EQ(ParticleType_Get(1)->life_max, 100);
  EXPECT_EQ(Errors(), "");
}

// Covers the life of a system id, placement on layers, and the setters. System a is destroyed and
// made again under the same id, so the later calls through a act on the second system.
TEST_F(ParticleGroup, SystemsTakeFreedSlotsSitOnLayersByNameAndTheirSettersWrite) {
  const int32_t a = NewSystem(), b = NewSystem();
  EXPECT_EQ(b, a + 1);
  Call("part_system_destroy", {Ref(kSystem, a)});
  EXPECT_EQ(Num("part_system_exists", {Ref(kSystem, a)}), 0.0);
  EXPECT_EQ(NewSystem(), a);

  CLayer* effects = NewLayer(200, "effects");
  // The layer was created as "effects", so this succeeds only if names are compared without regard
  // to case.
  const int32_t onLayer = Index("part_system_create_layer", {Text("Effects")});
  ASSERT_NE(onLayer, -1);
  EXPECT_EQ(Num("part_system_get_layer", {Ref(kSystem, onLayer)}), effects->m_id);
  EXPECT_TRUE(ParticleSystem_Get(onLayer)->destroyAtRoomEnd) << "not persistent unless asked";
  // The optional second argument asks for persistence, which is stored inverted as
  // destroyAtRoomEnd. Here the layer is given by reference instead of by name.
  const int32_t kept = Index("part_system_create_layer", {LayerRef(effects), Real(1)});
  EXPECT_FALSE(ParticleSystem_Get(kept)->destroyAtRoomEnd);
  // An unknown layer name makes no system at all instead of one without a layer.
  EXPECT_EQ(Index("part_system_create_layer", {Text("fx")}), -1);
  EXPECT_EQ(Errors(), "part_system_create_layer invalid argument 1 layer name (fx) does not exist");
  // Scripts may hold the -1 of a failed creation, and asking whether it exists has to answer
  // without a message; the check at the end of the test confirms that.
  EXPECT_EQ(Num("part_system_exists", {Ref(kSystem, -1)}), 0.0);

  CLayer* other = NewLayer(300, "other");
  Call("part_system_layer", {Ref(kSystem, a), Text("OTHER")});
  EXPECT_EQ(Num("part_system_get_layer", {Ref(kSystem, a)}), other->m_id);

  Call("part_system_position", {Ref(kSystem, a), Real(5), Real(6)});
  Call("part_system_color", {Ref(kSystem, a), Real(0x00FF00), Real(0.5)});
  Call("part_system_angle", {Ref(kSystem, a), Real(30)});
  Call("part_system_draw_order", {Ref(kSystem, a), Real(0)});
  Call("part_system_global_space", {Ref(kSystem, a), Real(1)});
  Call("part_system_automatic_update", {Ref(kSystem, a), Real(0)});
  Call("part_system_automatic_draw", {Ref(kSystem, a), Real(0)});
  Call("part_system_depth", {Ref(kSystem, a), Real(-7)});
  const CParticleSystem* sys = ParticleSystem_Get(a);
  // The values are in the order of the fields listed, not of the calls above. The draw order
  // argument 0 lands in oldtonew as 0.
  EXPECT_EQ((std::vector<double>{sys->x, sys->y, double(sys->colour), sys->alpha, sys->angle, double(sys->oldtonew),
                                 double(sys->global_space), double(sys->automaticUpdate), double(sys->automaticDraw),
                                 sys->depth}),
            (std::vector<double>{5, 6, 0x00FF00, 0.5, 30, 0, 1, 0, 0, -7}));
  EXPECT_EQ(Errors(), "");
}

// Drawing a system on demand may move the world matrix to the system's position, and has to leave
// it as the script had it.
TEST_F(ParticleGroup, DrawingOnDemandPutsTheWorldMatrixBack) {
  const int32_t s = NewSystem();
  const int32_t t = NewType();
  ParticleSystem_SetAutoDraw(s, false);
  Call("part_system_position", {Ref(kSystem, s), Real(40), Real(0)});
  Call("part_system_update", {Ref(kSystem, s)});
  Call("part_particles_create", {Ref(kSystem, s), Real(1), Real(2), Ref(kType, t), Real(3)});
  float before[16];
  // A translation other than the identity, and other than the system's own 40, 0, is needed: a
  // handler that merely reset the matrix to identity afterwards would otherwise pass.
  Graphics::SetWorldTranslation(3, 4, 0);
  std::memcpy(before, g_MatrixBlock.m[kMatrixWorld], sizeof before);
  Call("part_system_drawit", {Ref(kSystem, s)});
  EXPECT_EQ(std::memcmp(before, g_MatrixBlock.m[kMatrixWorld], sizeof before), 0);
  Call("part_system_drawit", {Ref(kSystem, 99)});
  EXPECT_EQ(Errors(), "part_system_drawit argument 1 invalid reference to (particle_system_instance) - requested 99");
  // The matrix block is global and the fixture's own TearDown does not touch it, so the
  // translation is taken out here.
  Graphics::SetWorldIdentity();
}

// Follows particle counts through bursts, direct creation and emitter removal, then checks that
// the emitter setters reach the emitter's fields.
TEST_F(ParticleGroup, ParticlesAndEmittersFollowTheirCounts) {
  const int32_t t = NewType();
  const int32_t s = NewSystem();
  const int32_t e = NewEmitter(s);
  // The fraction is cut off, not rounded: 2.9 gives 2 particles.
  Call("part_emitter_burst", {Ref(kSystem, s), Ref(kEmitter, e), Ref(kType, t), Real(2.9)});
  EXPECT_EQ(Num("part_particles_count", {Ref(kSystem, s)}), 2.0);
  Call("part_particles_clear", {Ref(kSystem, s)});
  EXPECT_EQ(Num("part_particles_count", {Ref(kSystem, s)}), 0.0);

  Call("part_particles_create_colour", {Ref(kSystem, s), Real(0), Real(0), Ref(kType, t), Real(0xFF), Real(4)});
  EXPECT_EQ(Count(s), 4);
  ParticleType_Get(t)->life_min = ParticleType_Get(t)->life_max = 1;
  Call("part_emitter_burst", {Ref(kSystem, s), Ref(kEmitter, e), Ref(kType, t), Real(3)});
  // Removing the emitters leaves their particles in place: 4 created directly and 3 from the burst
  // make 7. No update runs in this test, so the life of 1 set above does not end any of them.
  Call("part_emitter_destroy_all", {Ref(kSystem, s)});
  EXPECT_EQ(Num("part_particles_count", {Ref(kSystem, s)}), 7.0) << "destroyed emitters still own particles";
  EXPECT_EQ(Num("part_emitter_exists", {Ref(kSystem, s), Ref(kEmitter, e)}), 0.0);

  const int32_t f = NewEmitter(s);
  EXPECT_EQ(Num("part_emitter_exists", {Ref(kSystem, s), Ref(kEmitter, f)}), 1.0);
  Call("part_emitter_destroy", {Ref(kSystem, s), Ref(kEmitter, f)});
  EXPECT_EQ(Num("part_emitter_exists", {Ref(kSystem, s), Ref(kEmitter, f)}), 0.0);

  const int32_t g = NewEmitter(s);
  // The region arguments after the two ids are xmin, xmax, ymin, ymax, shape and distribution,
  // which the comparison below reads back in the same order.
  Call("part_emitter_region",
       {Ref(kSystem, s), Ref(kEmitter, g), Real(1), Real(2), Real(3), Real(4), Real(2), Real(1)});
  Call("part_emitter_relative", {Ref(kSystem, s), Ref(kEmitter, g), Real(1)});
  Call("part_emitter_enable", {Ref(kSystem, s), Ref(kEmitter, g), Real(0)});
  Call("part_emitter_interval", {Ref(kSystem, s), Ref(kEmitter, g), Real(5), Real(6), Real(1)});
  // This pointer is read again after the stream and clear calls, so the emitter must not be
  // destroyed or replaced in between.
  const CParticleEmitter* em = ParticleEmitter_Get(s, g);
  EXPECT_EQ(
      (std::vector<double>{em->xmin, em->xmax, em->ymin, em->ymax, double(em->shape), double(em->distribution),
                           double(em->relative), double(em->enabled), em->interval_min, double(em->interval_unit)}),
      (std::vector<double>{1, 2, 3, 4, 2, 1, 1, 0, 5, 1}));
  Call("part_emitter_enable", {Ref(kSystem, s), Ref(kEmitter, g), Real(1)});
  // Streaming cuts the fraction as bursting does, so 2.5 is stored as 2. Clearing then returns the
  // number to 0.
  Call("part_emitter_stream", {Ref(kSystem, s), Ref(kEmitter, g), Ref(kType, t), Real(2.5)});
  EXPECT_EQ(em->number, 2.0f);
  Call("part_emitter_clear", {Ref(kSystem, s), Ref(kEmitter, g)});
  EXPECT_EQ(em->number, 0.0f);
  EXPECT_EQ(Errors(), "");
}

// The asset lists A, B and C, and the system ends up holding C, B and A. Bursts of 1, 2 and 3
// particles tell the emitters apart, so the first emitter has 3 and the last has 1.
TEST_F(ParticleGroup, BurstingAnAssetFillsANewSystemWithItsLastEmitterFirst) {
  // The emitter assets refer to type 0, and this call creates it.
  NewType();
  const int32_t asset = SystemAsset({EmitterAsset("A", 1), EmitterAsset("B", 2), EmitterAsset("C", 3)});
  const int32_t s = NewSystem();
  Call("part_particles_burst", {Ref(kSystem, s), Real(0), Real(0), Ref(kAsset, asset)});
  const CParticleSystem* sys = ParticleSystem_Get(s);
  ASSERT_EQ(sys->emitters.size(), 3u);
  EXPECT_EQ(sys->emitters[0]->particle_count, 3);
  EXPECT_EQ(sys->emitters[2]->particle_count, 1);
  // From here on each call names something that does not exist. The handlers go on after the
  // readers' reports and print their own console line, and the order of the calls gives the order
  // of the expected text.
  Call("part_particles_burst", {Ref(kSystem, 99), Real(0), Real(0), Ref(kAsset, asset)});
  Call("part_particles_burst", {Ref(kSystem, s), Real(0), Real(0), Ref(kAsset, 8)});
  Call("part_particles_create", {Ref(kSystem, 99), Real(0), Real(0), Ref(kType, 0), Real(1)});
  // The colour variant prints its message under the name part_particles_create.
  Call("part_particles_create_color", {Ref(kSystem, s), Real(0), Real(0), Ref(kType, 5), Real(0), Real(1)});
  Call("part_emitter_stream", {Ref(kSystem, s), Ref(kEmitter, 9), Ref(kType, 0), Real(1)});
  EXPECT_EQ(Console(),
            "part_particles_burst :: particle system does not exist!"
            "part_particles_burst :: particle system asset does not exist!"
            "part_particles_create :: particle system does not exist!"
            "part_particles_create :: particle type does not exist!"
            "part_emitter_stream :: specified emitter does not exist");
  // The readers reported the same bad indices to the error log, which is not compared in this
  // test.
  Errors();
}

// Compares the struct made from an asset with the one made from a system created from that asset,
// then looks at the emitters' type structs and at the quiet existence query.
TEST_F(ParticleGroup, InfoStructsDescribeAssetsAndSystemsInTheSystemsEmitterOrder) {
  const int32_t t = NewType();
  // The asset's draw order is 1, and the struct is expected to show oldtonew as false for it.
  const int32_t asset = SystemAsset({EmitterAsset("A", 0), EmitterAsset("B", 0), EmitterAsset("C", 0)}, 1);
  const RValue fromAsset = Call("particle_get_info", {Real(asset)});
  // The emitters come out reversed and "ind" counts in the new order, so C, last in the asset, is
  // "C@0". The struct built from a system must match.
  EXPECT_EQ(EmitterNames(fromAsset), (std::vector<std::string>{"C@0", "B@1", "A@2"}));
  EXPECT_EQ(Name(fromAsset), "ps_fire");
  EXPECT_EQ(M(fromAsset, "oldtonew")->kind, VALUE_BOOL);
  EXPECT_EQ(N(fromAsset, "oldtonew"), 0.0);

  const int32_t s = Index("part_system_create", {Ref(kAsset, asset)});
  ASSERT_NE(s, -1);
  const RValue fromSystem = Call("part_system_get_info", {Ref(kSystem, s)});
  EXPECT_EQ(EmitterNames(fromSystem), (std::vector<std::string>{"C@0", "B@1", "A@2"}));
  EXPECT_EQ(N(fromSystem, "oldtonew"), 0.0);
  // particle_get_info takes a system reference as well as an asset, and then describes the system.
  EXPECT_EQ(EmitterNames(Call("particle_get_info", {Ref(kSystem, s)})), EmitterNames(fromSystem));

  Call("part_type_color_rgb", {Ref(kType, t), Real(10), Real(20), Real(30), Real(40), Real(50), Real(60)});
  Call("part_type_shape", {Ref(kType, t), Real(2)});
  // A system made without an asset, with one emitter that was never given a type. Its struct still
  // shows type 0, which is the type t set up above, and the system's name is empty.
  const int32_t plain = NewSystem();
  NewEmitter(plain);
  const RValue info = Call("part_system_get_info", {Ref(kSystem, plain)});
  // These references point into the array held by info, so info has to stay alive while they are
  // used.
  const RValue& emitter = M(info, "emitters")->pArray->items[0];
  const RValue& type = *M(emitter, "parttype");
  ASSERT_EQ(type.kind, VALUE_OBJECT) << "an emitter never given a type shows type 0";
  // The struct shows the first three colour parameters as color1 to color3 even though the type is
  // in rgb mode, and it has no color_mode member to tell the modes apart.
  EXPECT_EQ((std::vector<double>{N(type, "color1"), N(type, "color2"), N(type, "color3"), N(type, "shape")}),
            (std::vector<double>{10, 20, 30, 2}));
  EXPECT_EQ(M(type, "color_mode"), nullptr);
  EXPECT_EQ(M(type, "sprite")->kind, VALUE_REF);
  EXPECT_EQ(RefTypeOf(M(type, "sprite")), RefKind::Sprite);
  // A type without a sprite still gives a sprite reference, with index -1, rather than undefined.
  EXPECT_EQ(RefIndexOf(M(type, "sprite")), -1);
  EXPECT_EQ(Name(info), "");

  Call("part_type_destroy", {Ref(kType, t)});
  const RValue untyped = Call("part_system_get_info", {Ref(kSystem, plain)});
  // Once type 0 is gone, the same emitter reports its type as undefined while the emitter entry
  // itself remains.
  EXPECT_EQ(M(M(untyped, "emitters")->pArray->items[0], "parttype")->kind, VALUE_UNDEFINED);

  EXPECT_EQ(Call("particle_get_info", {Real(7)}).kind, VALUE_UNDEFINED);
  EXPECT_EQ(Errors(), "particle_get_info argument 1 invalid reference to (particle_system_resource) - requested 7");
  // Leaves a null entry right after the asset. Index asset + 1 is then inside the list but has
  // nothing behind it, and particle_exists must answer false for it.
  g_ParticleResources.items.push_back(nullptr);
  struct Exists {
    RValue value;
    bool expected;
  };
  // A plain number or an asset reference is accepted. An empty slot, a negative index, another
  // kind of reference and undefined all answer false, as a boolean and without an error.
  for (const Exists& c : std::vector<Exists>{{Real(asset), true},
                                             {Ref(kAsset, asset), true},
                                             {Real(asset + 1), false},
                                             {Real(-1), false},
                                             {Ref(kSystem, asset), false},
                                             {Undefined(), false}}) {
    const RValue r = Call("particle_exists", {c.value});
    EXPECT_EQ(r.kind, VALUE_BOOL);
    EXPECT_EQ(RValueToReal(&r) != 0.0, c.expected);
  }
  EXPECT_EQ(Errors(), "");
}

// The factor scales effects written for 30 frames per second. It is a pure function of the two
// speeds, so this test needs no fixture and no running room.
TEST(EffectSpeedFactor, FollowsTheGameSpeedWhileTheGameKeepsUpElseTheMeasuredRate) {
  struct Case {
    double speed;
    int32_t measured;
    float expected;
  };
  // The factor is 30 divided by the rate, at most 1. At speed 60 a measured 55 still counts as
  // keeping up, giving 30 / 60 = 0.5, while 45 does not and gives 30 / 45. Speed 30 measured at 10
  // would give 3 and is held to 1. A NaN speed gives 1, and an infinite one falls back to the
  // measured 60.
  for (const Case& c : std::vector<Case>{{60, 60, 0.5f},
                                         {60, 55, 0.5f},
                                         {60, 45, 30.0f / 45.0f},
                                         {30, 10, 1.0f},
                                         {120, 30, 1.0f},
                                         {1.0, 0, 1.0f},
                                         {std::nan(""), 60, 1.0f},
                                         {std::numeric_limits<double>::infinity(), 60, 0.5f}})
    EXPECT_FLOAT_EQ(Effect_SpeedFactorFor(c.speed, c.measured), c.expected) << c.speed << " at " << c.measured;
}

// One long run over the two shared effect systems. Each part builds on the particles, types and
// ids left by the one before, so the steps cannot be reordered freely.
TEST_F(ParticleGroup, EffectsScaleByTheSpeedFactorAndShareTheirTypes) {
  // A speed of 60 that is fully reached gives the factor 0.5, which the life and size step checks
  // below depend on.
  g_GameSpeed.store(60);
  g_FramesLastSecond.store(60);
  Call("effect_create_below", {Real(4), Real(100), Real(100), Real(0), Real(0xFF)});
  const int32_t below = g_ParticleSystems.effectBelow;
  ASSERT_NE(below, -1);
  EXPECT_EQ(ParticleSystem_Get(below)->depth, 50.0f);
  EXPECT_EQ(Count(below), 6);
  // These references point into the system's own storage, so they are read before effect_clear
  // empties it.
  const CParticle& small = ParticleSystem_Get(below)->emitters[0]->particles[0];
  const CParticleType* kind4 = ParticleType_Get(small.type);
  EXPECT_EQ(small.life, 50);
  EXPECT_FLOAT_EQ(kind4->size_xincr, -0.005f);
  // The first effect creates the whole set of effect types at once, not only those it needs
  // itself.
  EXPECT_EQ(g_ParticleSystems.types.size(), 35u);

  // The measured 60 is above the new speed of 30, so the game counts as keeping up and the factor
  // becomes 1.
  g_GameSpeed.store(30);
  Call("effect_clear", {});
  Call("effect_create_above", {Real(0), Real(5), Real(6), Real(1), Real(0xFFFFFF)});
  const CParticleSystem* above = ParticleSystem_Get(g_ParticleSystems.effectAbove);
  ASSERT_NE(above, nullptr);
  EXPECT_EQ(above->depth, -15000.0f);
  const CParticleEmitter* em = above->emitters[0];
  ASSERT_EQ(em->particle_count, 21);
  // The mask keeps the low 24 bits, leaving out whatever the top byte holds. The core is the last
  // of the 21 particles; the first has the colour that was passed in.
  EXPECT_EQ(em->particles[20].colour & 0xFFFFFFu, 0u) << "the core particle is black";
  EXPECT_EQ(em->particles[0].colour & 0xFFFFFFu, 0xFFFFFFu);

  Call("effect_create_above", {Real(3), Real(0), Real(0), Real(2), Real(0)});
  // The explosion left 21 particles, at positions 0 to 20, so position 21 is the first one of the
  // firework.
  const int32_t fireworks = above->emitters[0]->particles[21].type;
  EXPECT_FLOAT_EQ(ParticleType_Get(fireworks)->grav_amount, 0.17f);
  // Size 0 rewrites the type that the large firework still uses. The gravity therefore changes
  // from 0.17 to 0.1 for particles already in flight.
  Call("effect_create_above", {Real(3), Real(0), Real(0), Real(0), Real(0)});
  EXPECT_FLOAT_EQ(ParticleType_Get(fireworks)->grav_amount, 0.1f) << "every size shares the firework type";

  // The count before the call is the position of the first new particle. That holds because the
  // effects made above so far all landed in emitter 0.
  const int32_t before = Count(g_ParticleSystems.effectAbove);
  Call("effect_create_above", {Real(2), Real(0), Real(0), Real(5), Real(0)});
  const CParticleType* ring = ParticleType_Get(above->emitters[0]->particles[before].type);
  EXPECT_FLOAT_EQ(ring->size_xincr, 0.35f) << "size 5 is medium";
  EXPECT_EQ(ring->yscale, 0.5f);

  // Destroys the shared system and every type without telling the effect code, so the next effect
  // has to notice that both are gone.
  ParticleSystem_Destroy(g_ParticleSystems.effectAbove);
  ParticleType_DestroyAll();
  // Kinds outside the known range add no particles, but the system and the types are still
  // prepared: the first pass goes from 0 types to 35 and the second leaves the number alone.
  for (int kind : {12, -1}) {
    const int32_t typesBefore = static_cast<int32_t>(g_ParticleSystems.types.size());
    Call("effect_create_above", {Real(kind), Real(0), Real(0), Real(1), Real(0)});
    EXPECT_EQ(Count(g_ParticleSystems.effectAbove), 0);
    EXPECT_EQ(static_cast<int32_t>(g_ParticleSystems.types.size()), typesBefore == 0 ? 35 : typesBefore);
  }
  EXPECT_NE(ParticleSystem_Get(g_ParticleSystems.effectAbove), nullptr);
  // The effect code still remembers this id after the system is destroyed. NewSystem then takes
  // the same id, so a check that merely asks whether the id is alive would put the effect into the
  // script's system.
  const int32_t dead = g_ParticleSystems.effectAbove;
  ParticleSystem_Destroy(dead);
  const int32_t mine = NewSystem();
  EXPECT_EQ(mine, dead) << "the freed id goes to the script's system";
  Call("effect_create_above", {Real(1), Real(0), Real(0), Real(1), Real(0)});
  EXPECT_EQ(Count(mine), 0) << "the effect does not land in the script's system";
  EXPECT_EQ(Count(g_ParticleSystems.effectAbove), 1) << "a destroyed shared system is made again";
  EXPECT_EQ(Console(), "");

  Call("effect_create_below", {Real(10), Real(0), Real(0), Real(2), Real(0)});
  Call("effect_create_below", {Real(11), Real(0), Real(0), Real(0), Real(0)});
  // The system below was emptied by effect_clear earlier and got nothing since, so the total is
  // the 9 rain particles plus the 1 of snow.
  EXPECT_EQ(Count(g_ParticleSystems.effectBelow), 9 + 1) << "large rain, small snow";
  EXPECT_EQ(Errors(), "");
}

// Effects given a depth use an automatic layer, and effects given a layer use that layer; either
// way the layer remembers its effect system in m_effectSystem.
TEST_F(ParticleGroup, EffectsOnLayersAndDepthsKeepOneSystemPerLayer) {
  // Counts the room's layers at a depth by walking the list, since a lookup alone would not show
  // that a second layer had been added.
  const auto layersAt = [this](int32_t depth) {
    int32_t n = 0;
    for (CLayer* l = room_->layerContainers.layers.head; l != nullptr; l = l->m_flink) n += l->m_depth == depth;
    return n;
  };
  Call("effect_create_depth", {Real(400), Real(1), Real(0), Real(0), Real(1), Real(0)});
  // The repeated call must find the layer and the system of the first one, giving one layer that
  // holds two particles.
  Call("effect_create_depth", {Real(400), Real(1), Real(0), Real(0), Real(1), Real(0)});
  CLayer* automatic = Layer_FindAtDepth(room_, 400, true);
  ASSERT_NE(automatic, nullptr);
  EXPECT_EQ(layersAt(400), 1);
  EXPECT_EQ(Count(automatic->m_effectSystem), 2);

  CLayer* named = NewLayer(500, "named");
  Call("effect_create_depth", {Real(500), Real(1), Real(0), Real(0), Real(1), Real(0)});
  // The lookup with true gives the automatic layer although a named one has the same depth. The
  // effect went to the automatic layer, so the named one still has -1 as its effect system.
  CLayer* beside = Layer_FindAtDepth(room_, 500, true);
  ASSERT_NE(beside, nullptr);
  EXPECT_NE(beside, named);
  EXPECT_EQ(layersAt(500), 2);
  EXPECT_EQ(named->m_effectSystem, -1);

  Call("effect_create_layer", {Text("NAMED"), Real(1), Real(0), Real(0), Real(1), Real(0)});
  const int32_t first = named->m_effectSystem;
  ASSERT_NE(ParticleSystem_Get(first), nullptr);
  EXPECT_TRUE(ParticleSystem_Get(first)->destroyAtRoomEnd);
  // The layer keeps the id of the destroyed system, and the script's new system takes that very
  // id. The next effect must recognise that it is not the layer's own and make another.
  ParticleSystem_Destroy(first);
  const int32_t mine = NewSystem();
  ASSERT_EQ(mine, first) << "the freed id goes to the script's system";
  Call("effect_create_layer", {LayerRef(named), Real(1), Real(0), Real(0), Real(1), Real(0)});
  EXPECT_NE(ParticleSystem_Get(named->m_effectSystem), nullptr) << "a dead system is made again";
  EXPECT_EQ(Count(named->m_effectSystem), 1);
  EXPECT_EQ(Count(mine), 0) << "the effect does not land in the script's system";

  Call("effect_create_below", {Real(1), Real(0), Real(0), Real(1), Real(0)});
  Call("effect_create_above", {Real(1), Real(0), Real(0), Real(1), Real(0)});
  // effect_clear empties the two shared systems only; the particle on the named layer is still
  // there afterwards.
  Call("effect_clear", {});
  EXPECT_EQ(Count(g_ParticleSystems.effectBelow) + Count(g_ParticleSystems.effectAbove), 0);
  EXPECT_EQ(Count(named->m_effectSystem), 1);
  EXPECT_EQ(Errors(), "");

  // Two messages are expected: one from the argument reader about the name, then one from the
  // effect call that found no layer to work with.
  Call("effect_create_layer", {Text("missing"), Real(1), Real(0), Real(0), Real(1), Real(0)});
  EXPECT_EQ(
      Errors(),
      "effect_create_layer invalid argument 1 layer name (missing) does not exist|Specified layer does not exist");
}

// A layer of a room not running keeps one effect system, though that system
// lives in the running room; a dead id taken by another system is not it.
TEST_F(ParticleGroup, ALayerOfAnotherRoomKeepsOneEffectSystem) {
  // Counts the live systems. The direct list can hold null slots and is checked entry by entry,
  // while the systems kept in high are counted by its size.
  const auto systems = [] {
    int32_t n = 0;
    for (CParticleSystem* s : g_ParticleSystems.direct) n += s != nullptr;
    return n + static_cast<int32_t>(g_ParticleSystems.high.size());
  };
  // Layer calls now act on room 1, which is not the running room. The value is global, so it is
  // set back to -1 at the end.
  g_LayerSystem.targetRoom = 1;
  // Fifty calls would leave fifty systems if the layer's system were looked for in the wrong room;
  // the total of 3 and the 50 particles in one system rule that out.
  for (int k = 0; k < 50; ++k) Call("effect_create_depth", {Real(100), Real(1), Real(0), Real(0), Real(1), Real(0)});
  CLayer* away = Layer_FindAtDepth(Room_Get(1), 100, true);
  ASSERT_NE(away, nullptr);
  EXPECT_EQ(systems(), 3) << "below, above and the layer's";
  EXPECT_EQ(Count(away->m_effectSystem), 50);
  ParticleSystem_Destroy(away->m_effectSystem);
  // Takes the id that the layer still remembers, so the next effect has to tell a reused id from
  // its own system.
  const int32_t mine = NewSystem();
  Call("effect_create_depth", {Real(100), Real(1), Real(0), Real(0), Real(1), Real(0)});
  EXPECT_NE(away->m_effectSystem, mine);
  EXPECT_EQ(Count(mine), 0) << "the effect does not land in the script's system";
  EXPECT_EQ(Count(away->m_effectSystem), 1);
  g_LayerSystem.targetRoom = -1;
  EXPECT_EQ(Errors(), "");
}

// Feeds NaN, infinities and huge numbers through the calls that take sizes, counts and positions,
// then uses ids after their owner is gone. Most of the calls only have to return, so few results
// are compared.
TEST_F(ParticleGroup, BadNumbersAndDeadIdsGiveTheirMessagesOrDefaultsAndNeverCrash) {
  const int32_t t = NewType();
  const int32_t s = NewSystem();
  const int32_t e = NewEmitter(s);
  const double nan = std::nan(""), inf = std::numeric_limits<double>::infinity();
  for (double v : {nan, inf, -inf, 1e9, -1e9}) {
    Call("part_type_size", {Ref(kType, t), Real(v), Real(v), Real(v), Real(v)});
    Call("part_type_speed", {Ref(kType, t), Real(v), Real(v), Real(v), Real(v)});
    // A life of 1 keeps particles from piling up over the rounds, since the update below runs once
    // in each.
    Call("part_type_life", {Ref(kType, t), Real(1), Real(1)});
    Call("part_emitter_burst", {Ref(kSystem, s), Ref(kEmitter, e), Ref(kType, t), Real(v)});
    Call("part_particles_create", {Ref(kSystem, s), Real(v), Real(v), Ref(kType, t), Real(v)});
    Call("part_emitter_stream", {Ref(kSystem, s), Ref(kEmitter, e), Ref(kType, t), Real(v)});
    Call("part_system_update", {Ref(kSystem, s)});
    // Stops the stream before the next value, so that the number set in this round does not carry
    // over.
    Call("part_emitter_stream", {Ref(kSystem, s), Ref(kEmitter, e), Ref(kType, t), Real(0)});
    Call("effect_create_below", {Real(3), Real(v), Real(v), Real(v), Real(v)});
    // The limit is two full emitters' worth, which a count of 1e9 or infinity would exceed if it
    // were taken literally.
    EXPECT_LE(Count(s), kParticleEmitterMaxParticles * 2) << v;
  }
  Call("part_system_destroy", {Ref(kSystem, s)});
  Call("part_type_destroy", {Ref(kType, t)});
  // Taken after the type was destroyed, so the comparison at the end shows that setting alpha on
  // the dead type added no entry.
  const size_t typesBefore = g_ParticleSystems.types.size();
  // These builtins take the system as their only argument, so one loop can try a destroyed id, a
  // negative number and undefined on each of them.
  for (const char* name : {"part_system_clear", "part_system_update", "part_particles_clear", "part_system_drawit",
                           "part_emitter_destroy_all", "part_emitter_create", "part_system_get_info"}) {
    Call(name, {Ref(kSystem, s)});
    Call(name, {Real(-5)});
    Call(name, {Undefined()});
  }
  // Queries on a dead system answer with a default: 0 particles, layer -1, and a new emitter
  // reference with index -1.
  EXPECT_EQ(Num("part_particles_count", {Ref(kSystem, s)}), 0.0);
  EXPECT_EQ(Num("part_system_get_layer", {Ref(kSystem, s)}), -1.0);
  EXPECT_EQ(RefIndexOf(&held_.emplace_back(Call("part_emitter_create", {Ref(kSystem, s)}))), -1);
  Call("part_emitter_region",
       {Ref(kSystem, s), Ref(kEmitter, e), Real(0), Real(0), Real(0), Real(0), Real(0), Real(0)});
  Call("part_type_alpha2", {Ref(kType, t), Real(1), Real(0)});
  // None of the calls above may bring the destroyed system back.
  EXPECT_EQ(ParticleSystem_Get(s), nullptr);
  EXPECT_EQ(g_ParticleSystems.types.size(), typesBefore);
  Errors();
}

}  // namespace
