// The particle builtins from a running game's scripts: a type defined by
// script, a system made on a named room layer streaming from an emitter,
// a ready-made effect above the instances, and an asset described by
// particle_get_info, all read back after 90 frames; and a persistent system
// carried with its particles into the next room.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "support/PackageDescription.h"
#include "support/ParticleChunk.h"
#include "support/RunnerFolder.h"
#include "support/SaidLines.h"
#include "support/ScriptText.h"

namespace {

using test::script::Call;

std::string D(double v) { return test::script::Arg(v); }
std::string S(const std::string& text) { return "    push.s \"" + text + "\"\n    conv.s.v\n"; }
std::string V(const std::string& name) { return "    push.v self." + name + "\n"; }
std::string Keep(const std::string& name) { return "    pop.v.v self." + name + "\n"; }
std::string Drop() { return test::script::Discard(); }
std::string Say(const std::string& tag, const std::string& value) {
  return S("said:" + tag + " ") + value + Call("string", 1) + "    add.v.v\n" + Call("show_debug_message", 1) + Drop();
}

std::string Description() {
  std::string d = "game \"Particle builtins\"\nobject obj_ctl\nroom rm 320 240 speed 60\ninstance obj_ctl 0 0\n";
  d += "event obj_ctl create 0\n" + D(0) + "    pop.v.v global.frames\n";
  d += Call("part_type_create", 0) + Keep("t");
  d += Call("part_type_shape", {V("t"), D(0)}) + Drop();
  d += Call("part_type_life", {V("t"), D(1000), D(1000)}) + Drop();
  d += Call("part_system_create_layer", {S("effects")}) + Keep("sys");
  d += Call("part_emitter_create", {V("sys")}) + Keep("em");
  d += Call("part_emitter_region", {V("sys"), V("em"), D(0), D(10), D(0), D(10), D(0), D(0)}) + Drop();
  d += Call("part_emitter_stream", {V("sys"), V("em"), V("t"), D(2)}) + Drop();
  d += Call("effect_create_above", {D(3), D(100), D(100), D(0), D(0xFFFFFF)}) + Drop();
  d += "    exit.i\nend\n";
  d += "event obj_ctl step 0\n" + std::string("    push.v global.frames\n    push.d 1\n    add.d.v\n") +
       "    pop.v.v global.frames\n    push.v global.frames\n    push.d 90\n    set.d.v eq\n    bf go\n";
  d += Say("count", Call("part_particles_count", {V("sys")}));
  d += Say("onlayer", Call("part_system_get_layer", {V("sys")}));
  d += Call("particle_get_info", {D(0)}) + Keep("info");
  d += Say("name", Call("variable_struct_get", {V("info"), S("name")}));
  d += Say("emitters", Call("array_length", {Call("variable_struct_get", {V("info"), S("emitters")})}));
  d += "    push.i 0\n    conv.i.v\n    call.i game_end 1\n    popz.v\ngo:\n    exit.i\nend\n";
  return d;
}

test::RoomLayers Layers() {
  test::RoomLayerDef instances;
  instances.name = "Instances";
  instances.id = 1;
  instances.kind = 2;
  instances.depth = 0;
  instances.instances = {100001};
  test::RoomLayerDef effects;
  effects.name = "Effects";
  effects.id = 7;
  effects.kind = 3;
  effects.depth = 100;
  return {{"rm", {instances, effects}}};
}

class ParticleBuiltinsRun : public test::RunnerFolderTest {};

TEST_F(ParticleBuiltinsRun, ScriptsDefineATypeStreamOnANamedLayerMakeAnEffectAndDescribeAnAsset) {
  const test::Package p = test::ReadPackageDescription(Description(), Layers(), [](test::PackageWriter& w) {
    test::EmitterEntryDef a, b;
    a.name = "sparks";
    b.name = "smoke";
    test::WriteParticleChunks(w, {a, b}, {{"ps_fire", {0, 1}}});
  });
  const test::ProcessResult r = RunPackage(p, {"-noerrors"});
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  std::map<std::string, std::string> said;
  for (const std::string& line : test::SaidLines(r.out))
    said[line.substr(0, line.find(' '))] = line.substr(line.find(' ') + 1);
  // Two particles a step, none dying, over the 89 steps before the 90th step event.
  EXPECT_EQ(said["count"], "178") << r.out;
  EXPECT_EQ(said["onlayer"], "7") << "the layer named in other letter case";
  EXPECT_EQ(said["name"], "ps_fire");
  EXPECT_EQ(said["emitters"], "2");
  EXPECT_EQ(r.out.find("does not exist"), std::string::npos) << r.out;
}

// A persistent system on the first room's "Effects" layer, five particles
// burst into it, then the next room: the system and its particles are there,
// on that room's "Effects" layer, and a system that was not persistent is gone.
std::string TwoRooms() {
  std::string d = "game \"Persistent particles\"\nobject obj_a\nobject obj_b\n";
  d += "room rm_a 320 240 speed 60\ninstance obj_a 0 0\nroom rm_b 320 240 speed 60\ninstance obj_b 0 0\n";
  d += "event obj_a create 0\n";
  d += Call("part_type_create", 0) + "    pop.v.v global.t\n";
  d += Call("part_type_life", {"    push.v global.t\n", D(1000), D(1000)}) + Drop();
  d += Call("part_system_create_layer", {S("Effects"), D(1)}) + "    pop.v.v global.kept\n";
  d += Call("part_system_create_layer", {S("Effects"), D(0)}) + "    pop.v.v global.left\n";
  d += Call("part_particles_create", {"    push.v global.kept\n", D(50), D(50), "    push.v global.t\n", D(5)}) + Drop();
  d += Call("part_particles_create", {"    push.v global.left\n", D(50), D(50), "    push.v global.t\n", D(3)}) + Drop();
  d += Say("before", Call("part_particles_count", {"    push.v global.kept\n"}));
  d += Call("room_goto_next", 0) + Drop() + "    exit.i\nend\n";
  d += "event obj_b create 0\n";
  d += Say("kept", Call("part_particles_count", {"    push.v global.kept\n"}));
  d += Say("layer", Call("part_system_get_layer", {"    push.v global.kept\n"}));
  d += Say("left", Call("part_system_exists", {"    push.v global.left\n"}));
  d += "    push.i 0\n    conv.i.v\n    call.i game_end 1\n    popz.v\n    exit.i\nend\n";
  return d;
}

test::RoomLayers TwoRoomLayers() {
  test::RoomLayerDef a;
  a.name = "Instances";
  a.id = 1;
  a.kind = 2;
  a.instances = {100001};
  test::RoomLayerDef effectsA;
  effectsA.name = "Effects";
  effectsA.id = 7;
  effectsA.kind = 3;
  effectsA.depth = 100;
  test::RoomLayerDef b = a;
  b.id = 2;
  b.instances = {100002};
  test::RoomLayerDef effectsB = effectsA;
  effectsB.id = 9;
  return {{"rm_a", {a, effectsA}}, {"rm_b", {b, effectsB}}};
}

TEST_F(ParticleBuiltinsRun, APersistentSystemGoesWithItsParticlesToTheNextRoomsEffectsLayer) {
  const test::Package p = test::ReadPackageDescription(TwoRooms(), TwoRoomLayers());
  const test::ProcessResult r = RunPackage(p, {"-noerrors"});
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_EQ(test::SaidLines(r.out), (std::vector<std::string>{"before 5", "kept 5", "layer 9", "left 0"})) << r.out;
}

// A level's controller that, in its Clean Up as the first room ends,
// touches a persistent system (clears it, sets its layer or its depth, or
// makes it) and puts four particles in it: the next room places the system
// as it places every system carried over, so its particles are drawn there.
TEST_F(ParticleBuiltinsRun, ASystemTouchedInACleanUpAtRoomEndIsPlacedInTheNextRoom) {
  const std::string sys = "    push.v global.sys\n";
  struct Case {
    const char* what;
    std::string cleanUp;  // before the particles are made
    std::vector<std::string> said;
  };
  const Case cases[] = {
      {"cleared", Call("part_system_clear", {sys}) + Drop(), {"count 4", "placed 1", "elements 1"}},
      {"layer set", Call("part_system_layer", {sys, S("Effects")}) + Drop(),
       {"count 4", "placed 1", "elements 1", "layer 9"}},
      {"depth set", Call("part_system_depth", {sys, D(50)}) + Drop(), {"count 4", "placed 1", "elements 1"}},
      // The new system beside the first on the automatic layer of depth 0.
      {"made", Call("part_system_create", 0) + "    pop.v.v global.sys\n", {"count 4", "placed 1", "elements 2"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string d = "game \"Room end particles\"\nobject obj_a\nobject obj_b\n";
    d += "room rm_a 320 240 speed 60\ninstance obj_a 0 0\nroom rm_b 320 240 speed 60\ninstance obj_b 0 0\n";
    d += "event obj_a create 0\n";
    d += Call("part_type_create", 0) + "    pop.v.v global.t\n";
    d += Call("part_type_life", {"    push.v global.t\n", D(1000), D(1000)}) + Drop();
    d += Call("part_system_create", 0) + "    pop.v.v global.sys\n";
    d += Call("room_goto_next", 0) + Drop() + "    exit.i\nend\n";
    d += "event obj_a cleanup\n" + c.cleanUp;
    d += Call("part_particles_create", {sys, D(50), D(50), "    push.v global.t\n", D(4)}) + Drop() + "    exit.i\nend\n";
    d += "event obj_b create 0\n";
    d += Say("count", Call("part_particles_count", {sys}));
    d += Say("placed", Call("layer_exists", {Call("part_system_get_layer", {sys})}));
    // Its element stands in the list of the layer it is on.
    d += Say("elements",
             Call("array_length", {Call("layer_get_all_elements", {Call("part_system_get_layer", {sys})})}));
    if (c.said.size() > 3) d += Say("layer", Call("part_system_get_layer", {sys}));
    d += "    push.i 0\n    conv.i.v\n    call.i game_end 1\n    popz.v\n    exit.i\nend\n";
    const test::Package p = test::ReadPackageDescription(d, TwoRoomLayers());
    const test::ProcessResult r = RunPackage(p, {"-noerrors"});
    ASSERT_FALSE(r.timedOut) << r.out << r.err;
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_EQ(r.err.find("Sanitizer"), std::string::npos) << r.err;
    EXPECT_EQ(test::SaidLines(r.out), c.said) << r.out;
  }
}

// Effects made at a depth of a room not running, 50 times: the layer made
// there keeps one system beside the two shared ones.
TEST_F(ParticleBuiltinsRun, EffectsOnALayerOfAnotherRoomShareOneSystem) {
  std::string d = "game \"Effects elsewhere\"\nobject obj_ctl\nroom rm_a 320 240 speed 60\ninstance obj_ctl 0 0\n";
  d += "room rm_b 64 64 speed 60\n";
  d += "event obj_ctl create 0\n" + Call("layer_set_target_room", {"    push.i @rm_b\n    conv.i.v\n"}) + Drop();
  for (int k = 0; k < 50; ++k)
    d += Call("effect_create_depth", {D(100), D(1), D(10), D(10), D(0), D(0xFFFFFF)}) + Drop();
  d += Call("layer_reset_target_room", 0) + Drop();
  d += Call("debug_event", {S("ResourceCounts"), D(1)}) + Keep("counts");
  d += Say("systems", Call("variable_struct_get", {V("counts"), S("partSystemCount")}));
  d += "    push.i 0\n    conv.i.v\n    call.i game_end 1\n    popz.v\n    exit.i\nend\n";
  const test::Package p = test::ReadPackageDescription(d);
  const test::ProcessResult r = RunPackage(p, {"-noerrors"});
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_EQ(test::SaidLines(r.out), (std::vector<std::string>{"systems 3"})) << r.out;
}

}  // namespace
