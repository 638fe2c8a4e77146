// A physics room run by the built runner: a dynamic box falls onto a static
// one, the collision event runs through the contact records, and the body's
// position comes back to the script as the instance's y; and a world made by
// the builtins, with bodies bound from fixture definitions, a revolute joint
// and ray casts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "support/PackageDescription.h"
#include "support/PackageScript.h"
#include "support/RunnerFolder.h"
#include "support/RunnerProcess.h"
#include "support/SaidLines.h"

namespace {

constexpr test::script::PackageScript prog(" ");

// The ground's top at y = 200; the box (32 high) rests with y = 168.
std::string Description() {
  std::string d = "game \"Physics\"\n";
  d += "sprite spr_box 32 32 box 0x00FF00\n";
  d += "object obj_ground sprite spr_box physics box density 0\n";
  d += "object obj_crate sprite spr_box physics box density 0.5 restitution 0.1\n";
  d += "room rm_drop 320 240 speed 60 physics gravity 0 10 scale 0.1\n";
  d += "instance obj_ground 128 200\ninstance obj_crate 128 100\n";
  d += "event obj_crate create 0\n    push.d 0\n    conv.d.v\n    pop.v.v global.frames\n    exit.i\nend\n";
  d += "event obj_crate collision obj_ground\n"
       "    push.s \"said:hit\"\n    conv.s.v\n    call.i show_debug_message 1\n    popz.v\n    exit.i\nend\n";
  // Frames counted in the step; at frame 30 (falling) and 120 (resting) the y is said.
  d += "event obj_crate step 0\n"
       "    push.v global.frames\n    push.d 1\n    add.d.v\n    pop.v.v global.frames\n"
       "    push.v global.frames\n    push.d 30\n    set.d.v eq\n    bt say\n"
       "    push.v global.frames\n    push.d 120\n    set.d.v eq\n    bf on\n"
       "say:\n    push.s \"said:y \"\n    conv.s.v\n    push.v self.y\n    call.i string 1\n    add.v.v\n"
       "    call.i show_debug_message 1\n    popz.v\n"
       "    push.v global.frames\n    push.d 120\n    set.d.v eq\n    bf on\n"
       "    push.i 0\n    conv.i.v\n    call.i game_end 1\n    popz.v\n"
       "on:\n    exit.i\nend\n";
  return d;
}

class PhysicsRun : public test::RunnerFolderTest {};

TEST_F(PhysicsRun, AFallingBodyHitsTheGroundAndRestsOnIt) {
  const test::Package p = test::ReadPackageDescription(Description());
  const test::ProcessResult r = RunOffscreen(p);
  ASSERT_FALSE(r.timedOut) << r.out << r.err;
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;

  int hits = 0, hitsBeforeFall = 0;
  std::vector<double> ys;
  for (const std::string& line : test::SaidLines(r.out)) {
    if (line == "hit") {
      ++hits;
      if (ys.empty()) ++hitsBeforeFall;
    } else if (line.rfind("y ", 0) == 0) {
      ys.push_back(std::stod(line.substr(2)));
    }
  }
  ASSERT_EQ(ys.size(), 2u) << r.out;
  // Half a second of free fall: about 12.5 pixels (solver drift aside).
  EXPECT_GT(ys[0], 105.0) << "the box fell";
  EXPECT_LT(ys[0], 125.0);
  EXPECT_EQ(hitsBeforeFall, 0) << "no contact while falling";
  EXPECT_GE(hits, 1) << r.out;
  EXPECT_NEAR(ys[1], 168.0, 4.0) << "resting on the ground";
}

// A persistent physics room left and entered again: its world and the
// crate's fall go on.
TEST_F(PhysicsRun, APersistentRoomKeepsItsWorld) {
  std::string d = "game \"Persistent\"\n";
  d += "sprite spr_box 32 32 box 0x00FF00\n";
  d += "object obj_crate sprite spr_box physics box density 0.5\n";
  d += "object obj_watch persistent\n";
  d += "room rm_a 320 2000 speed 60 persistent physics gravity 0 10 scale 0.1\n";
  d += "instance obj_crate 100 0\ninstance obj_watch 0 0\n";
  d += "room rm_b 64 64 speed 60\n";
  d += "event obj_watch create 0\n    push.d 0\n    conv.d.v\n    pop.v.v global.frames\n    exit.i\nend\n";
  d += "event obj_watch step 1\n"
       "    push.v global.frames\n    push.d 1\n    add.d.v\n    pop.v.v global.frames\n"
       "    push.v global.frames\n    push.d 10\n    set.d.v eq\n    bf back\n"
       "    push.i @rm_b\n    conv.i.v\n    call.i room_goto 1\n    popz.v\n"
       "back:\n    push.v global.frames\n    push.d 20\n    set.d.v eq\n    bf last\n"
       "    push.i @rm_a\n    conv.i.v\n    call.i room_goto 1\n    popz.v\n"
       "last:\n    push.v global.frames\n    push.d 40\n    set.d.v eq\n    bf on\n"
       "    push.i 0\n    conv.i.v\n    call.i game_end 1\n    popz.v\n"
       "on:\n    exit.i\nend\n";
  d += "event obj_crate step 0\n"
       "    push.s \"said:\"\n    conv.s.v\n    push.v self.y\n    call.i string 1\n    add.v.v\n"
       "    call.i show_debug_message 1\n    popz.v\n    exit.i\nend\n";
  const test::Package p = test::ReadPackageDescription(d);
  const test::ProcessResult r = RunOffscreen(p);
  ASSERT_FALSE(r.timedOut) << r.out << r.err;
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  std::vector<double> ys;
  for (const std::string& line : test::SaidLines(r.out)) ys.push_back(std::stod(line));
  // Frames 1-10 in the room, 11-20 away, 21-40 back.
  ASSERT_GE(ys.size(), 25u) << r.out;
  ASSERT_LE(ys.size(), 32u) << r.out;
  const size_t before = 9;
  EXPECT_GT(ys[before], ys[0]) << "fell before leaving";
  EXPECT_GT(ys.back(), ys[before] + 2) << "fell on after coming back" << r.out;
  for (size_t k = 1; k < ys.size(); ++k) EXPECT_GE(ys[k], ys[k - 1] - 0.01) << k;
}

// Code that pushes the value of a builtin call: the arguments are pushed
// last first, each already as code that leaves one value.
std::string CallCode(const std::string& name, const std::vector<std::string>& args) {
  std::string code;
  for (auto it = args.rbegin(); it != args.rend(); ++it) code += *it;
  return code + "    call.i " + name + " " + std::to_string(args.size()) + "\n";
}
std::string Num(double v) { return "    push.d " + std::to_string(v) + "\n    conv.d.v\n"; }
std::string Var(const std::string& ref) { return "    push.v " + ref + "\n"; }
std::string Do(const std::string& name, const std::vector<std::string>& args) {
  return CallCode(name, args) + "    popz.v\n";
}

// A box of the half sizes bound to the calling instance, its definition
// deleted again.
std::string BindBox(double halfWidth, double halfHeight, double density) {
  return CallCode("physics_fixture_create", {}) + "    pop.v.v global.f\n" +
         Do("physics_fixture_set_box_shape", {Var("global.f"), Num(halfWidth), Num(halfHeight)}) +
         Do("physics_fixture_set_density", {Var("global.f"), Num(density)}) +
         Do("physics_fixture_bind", {Var("global.f"), Num(-1)}) + Do("physics_fixture_delete", {Var("global.f")});
}

class PhysicsBuiltinsRun : public test::RunnerFolderTest {};

// The arm hangs from a pivot on the static ground: without the joint it
// would fall and rest on the ground (y 150), as the free box beside it falls.
TEST_F(PhysicsBuiltinsRun, BuiltinsMakeTheWorldBodiesAJointAndRayCasts) {
  std::string d = "game \"PhysicsBuiltins\"\n";
  d += "object obj_ctrl\nobject obj_ground\nobject obj_arm\nobject obj_drop\n";
  d += "room rm_a 320 240 speed 60\n";
  d += "instance obj_ctrl 0 0\ninstance obj_ground 160 200\ninstance obj_arm 160 100\ninstance obj_drop 300 100\n";
  // A block of nine water particles over the ground's left part.
  d += "event obj_ctrl create 0\n" + Do("physics_world_create", {Num(0.1)}) +
       Do("physics_particle_group_begin", {Num(0), Num(0), Num(100), Num(150), Num(0), Num(0), Num(0), Num(0),
                                           Num(0xFFFFFF), Num(1), Num(1), Num(0)}) +
       Do("physics_particle_group_box", {Num(10), Num(10), Num(0)}) + CallCode("physics_particle_group_end", {}) +
       "    pop.v.v global.g\n" + "    push.d 0\n    conv.d.v\n    pop.v.v global.frames\n    exit.i\nend\n";
  d += "event obj_ground create 0\n" + BindBox(100, 10, 0) + "    exit.i\nend\n";
  d += "event obj_drop create 0\n" + BindBox(5, 5, 1) + "    exit.i\nend\n";
  d += "event obj_arm create 0\n" + BindBox(5, 40, 1) +
       CallCode("physics_joint_revolute_create", {"    push.i @obj_ground\n    conv.i.v\n", Num(-1), Num(160),
                                                  Num(60), Num(-45), Num(45), Num(1), Num(0), Num(0), Num(0),
                                                  Num(0)}) +
       "    pop.v.v global.j\n    exit.i\nend\n";
  const std::string hit = CallCode(
      "struct_get", {CallCode("array_get", {Var("global.r"), Num(0)}), "    push.s \"instance\"\n    conv.s.v\n"});
  d += "event obj_ctrl step 0\n"
       "    push.v global.frames\n    push.d 1\n    add.d.v\n    pop.v.v global.frames\n"
       "    push.v global.frames\n    push.d 60\n    set.d.v eq\n    bf on\n" +
       CallCode("physics_raycast", {Num(160), Num(0), Num(160), Num(239), "    push.i @obj_ground\n    conv.i.v\n"}) +
       "    pop.v.v global.r\n" + prog.Say("ground", hit) +
       CallCode("physics_raycast", {Num(160), Num(0), Num(160), Num(239), Num(-3)}) + "    pop.v.v global.r\n" +
       prog.Say("first", hit) + prog.Say("limit", CallCode("physics_joint_get_value", {Var("global.j"), Num(19)})) +
       prog.Say("arm", Var("@obj_arm.y")) + prog.Say("drop", Var("@obj_drop.y")) +
       prog.Say("particles", CallCode("physics_particle_count", {})) +
       prog.Say("water", CallCode("physics_particle_group_get_centre_y", {Var("global.g")})) + Do("game_end", {"    push.i 0\n    conv.i.v\n"}) + "on:\n    exit.i\nend\n";
  const test::Package p = test::ReadPackageDescription(d);
  const test::ProcessResult r = RunOffscreen(p);
  ASSERT_FALSE(r.timedOut) << r.out << r.err;
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  std::vector<std::string> lines = test::SaidLines(r.out);
  ASSERT_EQ(lines.size(), 7u) << r.out;
  EXPECT_EQ(lines[0], "ground 100002") << "the ray hit the ground it was given";
  EXPECT_EQ(lines[1], "first 100003") << "among all, the arm lies first";
  EXPECT_EQ(lines[2], "limit -45");
  ASSERT_EQ(lines[3].rfind("arm ", 0), 0u);
  EXPECT_NEAR(std::stod(lines[3].substr(4)), 100, 3) << "held by the joint";
  ASSERT_EQ(lines[4].rfind("drop ", 0), 0u);
  EXPECT_GT(std::stod(lines[4].substr(5)), 130) << "a second of fall: about 50 units";
  EXPECT_EQ(lines[5], "particles 9");
  ASSERT_EQ(lines[6].rfind("water ", 0), 0u);
  const double water = std::stod(lines[6].substr(6));
  EXPECT_GT(water, 160) << "the water fell";
  EXPECT_LE(water, 190) << "onto the ground, not through it";
}

// Frames counted in global.frames by the step event of the object; the code
// runs at the frame given.
std::string AtFrame(int frame, const std::string& code, const std::string& label) {
  return "    push.v global.frames\n    push.d " + std::to_string(frame) + "\n    set.d.v eq\n    bf " + label + "\n" +
         code + label + ":\n";
}
std::string CountFrame() { return "    push.v global.frames\n    push.d 1\n    add.d.v\n    pop.v.v global.frames\n"; }
std::string End() { return Do("game_end", {"    push.i 0\n    conv.i.v\n"}); }

// A half-unit box bound 10,000 units from its body's origin at 0.1 metres a
// unit has no inertia left in float about its centre: the binding is refused
// and the game goes on; bound near the origin it is taken.
TEST_F(PhysicsBuiltinsRun, ASmallFixtureFarFromItsBodyIsRefusedAndTheGameGoesOn) {
  std::string d = "game \"FarFixture\"\nobject obj_ctrl\nroom rm_a 320 240 speed 60\ninstance obj_ctrl 100 100\n";
  d += "event obj_ctrl create 0\n" + Do("physics_world_create", {Num(0.1)}) + CallCode("physics_fixture_create", {}) +
       "    pop.v.v global.f\n" + Do("physics_fixture_set_box_shape", {Var("global.f"), Num(0.5), Num(0.5)}) +
       Do("physics_fixture_set_density", {Var("global.f"), Num(1)}) +
       prog.Say("far", CallCode("physics_fixture_bind_ext", {Var("global.f"), Num(-1), Num(10000), Num(0)})) +
       prog.Say("near", CallCode("physics_fixture_bind_ext", {Var("global.f"), Num(-1), Num(1), Num(0)})) + End() +
       "    exit.i\nend\n";
  const test::ProcessResult r = RunOffscreen(test::ReadPackageDescription(d));
  ASSERT_FALSE(r.timedOut) << r.out << r.err;
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_EQ(test::SaidLines(r.out), (std::vector<std::string>{"far -1", "near 0"})) << r.out << r.err;
}

// With no update speed the world takes no step, but the instance still
// follows its body: phy_position_x set to 50 on a body at 320 gives x 50.
TEST_F(PhysicsBuiltinsRun, AWorldWithoutAnUpdateSpeedStillWritesItsBodiesBack) {
  std::string d = "game \"NoUpdateSpeed\"\nobject obj_box\nroom rm_a 640 240 speed 60\ninstance obj_box 320 100\n";
  d += "event obj_box create 0\n" + Do("physics_world_create", {Num(0.1)}) + BindBox(5, 5, 1) +
       "    push.d 0\n    conv.d.v\n    pop.v.v global.frames\n    exit.i\nend\n";
  d += "event obj_box step 0\n" + CountFrame() +
       AtFrame(2,
               Do("physics_world_update_speed", {Num(0)}) +
                   "    push.d 50\n    conv.d.v\n    pop.v.v self.phy_position_x\n",
               "moved") +
       AtFrame(4, prog.Say("x", Var("self.x")) + End(), "said") + "    exit.i\nend\n";
  const test::ProcessResult r = RunOffscreen(test::ReadPackageDescription(d));
  ASSERT_FALSE(r.timedOut) << r.out << r.err;
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_EQ(test::SaidLines(r.out), (std::vector<std::string>{"x 50"})) << r.out << r.err;
}

// With no game speed set the world steps against the measured frame rate:
// each frame steps by the time the runner measured for it (delta_time), so
// over 60 unpaced frames a falling box gains the speed of the sum of those
// steps, not of two seconds at the fallback 30. The frame times come from
// the game itself, so a stall on a busy machine moves both sides alike.
// (From frame 11: the first frames' times hold the start-up.)
TEST_F(PhysicsBuiltinsRun, WithoutAGameSpeedTheWorldStepsAtTheMeasuredRate) {
  std::string d = "game \"MeasuredRate\"\nobject obj_box\nroom rm_a 320 240 speed 60\ninstance obj_box 100 0\n";
  d += "event obj_box create 0\n" + Do("game_set_speed", {Num(0), Num(0)}) + Do("physics_world_create", {Num(0.1)}) +
       BindBox(5, 5, 1) + "    push.d 0\n    conv.d.v\n    pop.v.v global.frames\n    exit.i\nend\n";
  // Frames 11 to 70 say the time the runner measured for them; their world
  // steps follow the step event.
  const std::string eachFrame = "    push.v global.frames\n    push.d 11\n    set.d.v ge\n    bf notyet\n"
                                "    push.v global.frames\n    push.d 71\n    set.d.v lt\n    bf notyet\n" +
                                prog.Say("dt", "    push.v self.delta_time\n") + "notyet:\n";
  d += "event obj_box step 0\n" + CountFrame() +
       AtFrame(11, "    push.v self.phy_linear_velocity_y\n    pop.v.v global.v0\n", "first") + eachFrame +
       AtFrame(71,
               prog.Say("gained", "    push.v self.phy_linear_velocity_y\n    push.v global.v0\n    sub.v.v\n") + End(),
               "last") +
       "    exit.i\nend\n";
  const test::ProcessResult r = RunOffscreen(test::ReadPackageDescription(d));
  ASSERT_FALSE(r.timedOut) << r.out << r.err;
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  const std::vector<std::string> lines = test::SaidLines(r.out);
  ASSERT_EQ(lines.size(), 61u) << r.out << r.err;
  // A frame of d microseconds runs the world at floor(1e6 / d) frames a
  // second, one step of its inverse; a frame over a second takes no step.
  double expected = 0.0;
  for (size_t i = 0; i < 60; ++i) {
    ASSERT_EQ(lines[i].rfind("dt ", 0), 0u) << lines[i];
    const double dt = std::stod(lines[i].substr(3));
    ASSERT_GT(dt, 0.0) << lines[i];
    const double rate = std::floor(1e6 / dt);
    if (rate >= 1.0) expected += 1.0 / rate;
  }
  ASSERT_EQ(lines[60].rfind("gained ", 0), 0u);
  // Free fall at 10 m/s^2: the speed gained is the simulated time. A fixed
  // 30 steps a second would simulate 2 s whatever the frames took.
  const double simulated = std::stod(lines[60].substr(7)) * 0.1 / 10.0;
  EXPECT_NEAR(simulated, expected, expected * 1e-3 + 1e-5) << "simulated " << simulated << " s over frames measured at "
                                                           << expected << " s";
}

}  // namespace
