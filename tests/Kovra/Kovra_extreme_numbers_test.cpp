// A written game drawn offscreen that hands the graphics, sprite, font, view
// and motion builtins numbers at the ends of the 32-bit range (and NaN): a
// view whose port lies near -2^31 and 2^31 is drawn and its mouse position
// mapped every step, then regions, offsets, first characters, scissors and
// directions that wrap 32-bit sums. The sanitizer build stops on undefined
// arithmetic, so the run must end cleanly; in-range calls beside them give
// the results they always gave. Dates, skeleton tracks and the game speed
// likewise: each gives its failure value or its refusal, and a game whose
// speed is next to nothing still runs its steps and ends itself.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "support/ObjectChunk.h"
#include "support/PackageDescription.h"
#include "support/OneInstanceGame.h"
#include "support/PackageWriter.h"
#include "support/RoomChunk.h"
#include "support/RunnerFolder.h"
#include "support/SaidLines.h"
#include "support/SpriteChunkWriter.h"
#include "support/ScriptText.h"
#include "support/TriedCalls.h"

namespace {

using namespace test::script;

constexpr int32_t kCreate = 0, kStep = 3;

std::string Self(const std::string& name) { return "push.v self." + name + "\n"; }
std::string Store(const std::string& name, const std::string& value) { return value + "pop.v.v self." + name + "\n"; }
std::string Number(const std::string& literal) { return "push.d " + literal + "\nconv.d.v\n"; }

class ExtremeNumbersRun : public test::RunnerFolderTest {};

TEST_F(ExtremeNumbersRun, NumbersAtTheEndsOfTheRangeNeitherWrapNorCrash) {
  test::PackageWriter w;
  // The view's port far outside the window on both axes, from the start.
  const std::string create = Store("n", Arg(0)) +
                             Call("view_set_xport", {Arg(0), Number("-2147483647")}) + Discard() +
                             Call("view_set_yport", {Arg(0), Number("2147483647")}) + Discard() +
                             Call("view_set_hport", {Arg(0), Number("-2147483647")}) + Discard() + "exit.i\n";
  test::TriedCalls calls;
  // Two frames are drawn with that port before the calls run.
  calls.Code(Store("n", Self("n") + "push.d 1\nadd.d.v\n") + Self("n") + "push.d 3\nset.d.v lt\nbf go\nexit.i\ngo:\n");
  calls.Code(Store("sf", Call("surface_create", {Arg(32), Arg(32)})));
  auto fromSurface = [](const std::string& x, const std::string& y, const std::string& w, const std::string& h) {
    return Call("sprite_create_from_surface",
                {Self("sf"), Number(x), Number(y), Number(w), Number(h), Arg(0), Arg(0), Arg(0), Arg(0)});
  };
  calls.Code(Store("huge", fromSurface("0", "0", "2147483647", "1")));
  calls.Try("huge frames", Call("sprite_get_number", {Self("huge")}));
  calls.Code(Store("margin", fromSurface("-4", "0", "40", "32")));
  calls.Try("margin width", Call("sprite_get_width", {Self("margin")}));
  calls.Try("margin frames", Call("sprite_get_number", {Self("margin")}));
  calls.Code(Store("far", fromSurface("2147483600", "0", "100", "1")));
  calls.Try("far width", Call("sprite_get_width", {Self("far")}));
  calls.Code(Store("two", fromSurface("0", "0", "4", "4")));
  calls.Try("add far", Call("sprite_add_from_surface", {Self("two"), Self("sf"), Arg(0), Number("2147483600"), Arg(1),
                                                        Arg(100), Arg(0), Arg(0)}));
  calls.Try("two frames", Call("sprite_get_number", {Self("two")}));
  calls.Try("font", Call("font_add_sprite", {Self("two"), Number("2147483647"), Arg(0), Arg(0)}) +
                        Call("font_exists", 1));
  calls.Try("offset", Call("sprite_set_offset", {Self("two"), Number("2147483647"), Number("-2147483647")}));
  calls.Try("xoffset", Call("sprite_get_xoffset", {Self("two")}));
  calls.Try("scissor", Call("gpu_set_scissor", {Number("2147483647"), Number("2147483647"), Arg(100), Arg(100)}));
  calls.Try("scissor x", test::TextValue("x") + Call("gpu_get_scissor", 0) + Call("struct_get", 2));
  calls.Try("scissor w", test::TextValue("w") + Call("gpu_get_scissor", 0) + Call("struct_get", 2));
  calls.Try("towards", Call("move_towards_point", {Number("nan"), Arg(0), Arg(2)}));
  calls.Try("bounce nan", Call("move_bounce_all", {Arg(1)}));
  calls.Code(Store("direction", Number("1e30")));
  calls.Try("bounce huge", Call("move_bounce_all", {Arg(1)}));
  calls.Try("view x", Call("view_get_xport", {Arg(0)}));
  const test::Program step = calls.Assemble();
  w.addStrings(step.strings);
  test::ObjectDef o;
  o.name = "probe";
  o.events = {{kCreate, 0, w.addProgram("krl_Object_probe_Create_0", test::Assembler().allowUnboundNames().assemble(create))},
              {kStep, 0, w.addProgram("krl_Object_probe_Step_0", step)}};
  test::RoomDef room;
  room.flags = 1;  // views on
  room.views = {test::RoomViewDef{}};
  const test::ProcessResult r = RunPackage(test::OneInstanceGame(w, {o}, room), {"-noerrors"});
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_EQ(r.err.find("runtime error"), std::string::npos) << r.err;
  EXPECT_EQ(test::SaidLines(r.out), (std::vector<std::string>{"huge frames=0", "margin width=40", "margin frames=1",
                                                               "far width=100", "add far=undefined", "two frames=2",
                                                               "font=1", "offset=undefined", "xoffset=2147483647",
                                                               "scissor=undefined", "scissor x=2147483647",
                                                               "scissor w=100", "towards=undefined",
                                                               "bounce nan=undefined", "bounce huge=undefined",
                                                               "view x=-2147483647"}))
      << r.out << r.err;
}

// "walk" (1 s) first, then "wave" (0.5 s).
constexpr const char* kRigJson =
    R"({"skeleton":{"spine":"4.1"},"bones":[{"name":"root"}],"slots":[{"name":"s","bone":"root"}],)"
    R"("animations":{"walk":{"bones":{"root":{"rotate":[{"time":0},{"time":1}]}}},)"
    R"("wave":{"bones":{"root":{"rotate":[{"time":0},{"time":0.5,"value":10}]}}}}})";

TEST_F(ExtremeNumbersRun, DatesTracksAndTheGameSpeedAtTheEndsOfTheRangeGiveTheirFailureValues) {
  test::PackageWriter w;
  w.header().gameSpeed = 30.0f;
  test::WriteSprites(w, {test::SkeletonSpriteDesc("spr_rig", kRigJson, "rig.png\nsize: 16, 16\n")});
  const std::string top = Number("2147483647"), bottom = Number("-2147483648");
  auto text = [](const std::string& t) { return test::TextValue(t); };
  test::TriedCalls calls;
  calls.Code(Call("date_set_timezone", {Arg(1)}) + Discard());
  calls.Code(Store("d", Call("date_create_datetime", {Arg(2023), Arg(1), Arg(31), Arg(10), Arg(0), Arg(0)})));
  calls.Try("inc year", Call("date_inc_year", {Self("d"), top}));
  calls.Try("inc week", Call("date_inc_week", {Self("d"), Number("400000000")}));
  calls.Try("inc day", Call("date_inc_day", {Self("d"), bottom}));
  calls.Try("inc hour", Call("date_inc_hour", {Self("d"), top}));
  calls.Try("inc month", Call("date_inc_month", {Self("d"), top}));
  calls.Try("inc week in range", Call("date_get_day", {Call("date_inc_week", {Self("d"), Arg(1)})}));
  calls.Try("create year", Call("date_create_datetime", {Number("-2147483647"), Arg(1), Arg(1), Arg(0), Arg(0), Arg(0)}));
  calls.Try("create month", Call("date_create_datetime", {Arg(2000), bottom, Arg(1), Arg(0), Arg(0), Arg(0)}));
  calls.Try("valid", Call("date_valid_datetime", {top, top, top, top, top, top}));
  calls.Try("year of nan", Call("date_get_year", {Number("nan")}));
  calls.Try("string of huge", Call("date_datetime_string", {Number("1e30")}));
  calls.Try("set track top", Call("skeleton_animation_set_ext", {text("wave"), top}));
  calls.Try("set track billion", Call("skeleton_animation_set_ext", {text("wave"), Number("1000000000")}));
  calls.Try("set track 1000", Call("skeleton_animation_set_ext", {text("wave"), Arg(1000)}));
  calls.Try("set track 999", Call("skeleton_animation_set_ext", {text("wave"), Arg(999)}));
  calls.Try("track 999", Call("skeleton_animation_get_ext", {Arg(999)}));
  calls.Try("track top", Call("skeleton_animation_get_ext", {top}));
  calls.Try("track 1000", Call("skeleton_animation_get_ext", {Arg(1000)}));
  calls.Try("clear top", Call("skeleton_animation_clear", {top}));
  calls.Try("frame top", Call("skeleton_animation_get_frame", {top}));
  calls.Try("set frame top", Call("skeleton_animation_set_frame", {top, Arg(5)}));
  calls.Try("finished top", Call("skeleton_animation_is_finished", {top}));
  calls.Try("position top", Call("skeleton_animation_get_position", {top}));
  calls.Try("set position top", Call("skeleton_animation_set_position", {top, Number("0.5")}));
  calls.Try("speed nan", Call("game_set_speed", {Number("nan"), Arg(0)}));
  calls.Try("speed huge", Call("game_set_speed", {Number("1e300"), Arg(0)}));
  calls.Try("frames at huge", Call("skeleton_animation_get_frames", {text("wave")}));
  calls.Try("speed tiny", Call("game_set_speed", {Number("1e-20"), Arg(0)}));
  calls.Try("fps", Call("game_get_speed", {Arg(0)}));
  calls.Try("frames at tiny", Call("skeleton_animation_get_frames", {text("wave")}));
  calls.Try("micro huge", Call("game_set_speed", {Number("1e30"), Arg(1)}));
  calls.Try("micro zero", Call("game_set_speed", {Arg(0), Arg(1)}));
  calls.Try("micro speed", Call("game_get_speed", {Arg(1)}));
  calls.Code(Call("game_set_speed", {Arg(30), Arg(0)}) + Discard());
  calls.Try("room speed", "push.d 1e-20\nconv.d.v\npop.v.v builtin.room_speed\npush.v builtin.room_speed\n");
  const test::Program create = calls.Assemble();
  w.addStrings(create.strings);
  test::ObjectDef o;
  o.name = "rig";
  o.sprite = 0;
  o.events = {{kCreate, 0, w.addProgram("krl_Object_rig_Create_0", create)}};
  const test::ProcessResult r = RunOffscreen(test::OneInstanceGame(w, {o}), {"-noerrors"});
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_EQ(r.err.find("runtime error"), std::string::npos) << r.err;
  const std::string unencodable = "!invalid date conversion - dates earlier than 1 Jan 1970 will be incorrect";
  EXPECT_EQ(test::SaidLines(r.out),
            (std::vector<std::string>{
                "inc year=-1", "inc week=-1", "inc day=-1", "inc hour=-1", "inc month=-1", "inc week in range=7",
                "create year" + unencodable, "create month" + unencodable, "valid=0", "year of nan=-1",
                "string of huge=invalid time", "set track top=1", "set track billion=1", "set track 1000=1",
                "set track 999=1", "track 999=wave", "track top=", "track 1000=", "clear top=0", "frame top=0",
                "set frame top=0", "finished top=0", "position top=-1", "set position top=0",
                "speed nan!game_set_speed() - game time can't run backwards", "speed huge=undefined",
                "frames at huge=1073741824", "speed tiny=undefined", "fps=0.00", "frames at tiny=0",
                "micro huge=undefined", "micro zero=undefined", "micro speed=0",
                "room speed!Trying to set the room speed to a value <= 0."}))
      << r.out << r.err;
}

// What the sweep of every builtin found at the ends of the range: a user
// event, a script id, a backward length and a buffer sound id that each
// wrapped a 32- or 64-bit sum name nothing and the game goes on.
TEST_F(ExtremeNumbersRun, UserEventsScriptIdsRangesAndSoundIdsAtTheEndsOfTheRangeNameNothing) {
  test::PackageWriter w;
  test::TriedCalls calls;
  calls.Try("user top", Call("event_user", {Number("2147483647")}));
  calls.Try("script low", Call("script_execute", {Number("-2147483647")}));
  calls.Try("foreach back", Call("string_foreach", {test::TextValue("abc"), "push.i string_length\nconv.i.v\n", Arg(3),
                                                           Number("-1e30")}) + Discard() + test::TextValue("done"));
  calls.Try("free low", Call("audio_free_buffer_sound", {Number("-2147483647")}));
  const test::Program create = calls.Assemble();
  w.addStrings(create.strings);
  test::ObjectDef o;
  o.name = "probe";
  o.events = {{kCreate, 0, w.addProgram("krl_Object_probe_Create_0", create)}};
  const test::ProcessResult r = RunOffscreen(test::OneInstanceGame(w, {o}), {"-noerrors"});
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_EQ(r.err.find("runtime error"), std::string::npos) << r.err;
  EXPECT_EQ(test::SaidLines(r.out), (std::vector<std::string>{
                                        "user top=undefined", "script low!Trying to execute non-existing script.",
                                        "foreach back=done",
                                        "free low!Index did not map to an existing buffer sound"}))
      << r.out << r.err;
}

// A game that sets its speed to next to nothing: every frame lasts the
// longest period (one day), and the game runs its steps and ends itself.
TEST_F(ExtremeNumbersRun, AGameAtNextToNoSpeedRunsItsStepsAndEndsItself) {
  test::PackageWriter w;
  const std::string create = Call("game_set_speed", {Number("1e-20"), Arg(0)}) + Discard() + Store("n", Arg(0)) +
                             "exit.i\n";
  test::TriedCalls calls;
  calls.Code(Store("n", Self("n") + "push.d 1\nadd.d.v\n"));
  calls.Try("delta", "push.v self.delta_time\n");
  calls.Code(Self("n") + "push.d 3\nset.d.v lt\nbf last\nexit.i\nlast:\n");
  calls.Try("steps", Self("n"));
  const test::Program step = calls.Assemble();
  w.addStrings(step.strings);
  test::ObjectDef o;
  o.name = "slow";
  o.events = {{kCreate, 0, w.addProgram("krl_Object_slow_Create_0", test::Assembler().allowUnboundNames().assemble(create))},
              {kStep, 0, w.addProgram("krl_Object_slow_Step_0", step)}};
  const test::ProcessResult r = RunOffscreen(test::OneInstanceGame(w, {o}), {"-noerrors"});
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_EQ(r.err.find("runtime error"), std::string::npos) << r.err;
  EXPECT_EQ(test::SaidLines(r.out), (std::vector<std::string>{"delta=86400000000", "delta=86400000000",
                                                               "delta=86400000000", "steps=3"}))
      << r.out << r.err;
}

// A 16 x 16 mask as the sprite record stores it (two bytes a row), its bit
// for column c of row r set where `solid` says.
template <typename Solid>
std::vector<uint8_t> Mask16(Solid solid) {
  std::vector<uint8_t> m(32, 0);
  for (int r = 0; r < 16; ++r)
    for (int c = 0; c < 16; ++c)
      if (solid(c, r)) m[static_cast<size_t>(r * 2 + c / 8)] |= static_cast<uint8_t>(0x80 >> (c % 8));
  return m;
}

// The tried calls of an object's first step, not ending the game.
std::string FirstStepTries(const std::function<void(test::TriedCalls&)>& tries) {
  test::TriedCalls calls;
  calls.Code(Store("n", Self("n") + "push.d 1\nadd.d.v\n") + Self("n") + "push.d 1\nset.d.v eq\nbt go\nexit.i\ngo:\n");
  tries(calls);
  const std::string code = calls.Source();
  return code.substr(0, code.rfind("push.i 0\nconv.i.v\ncall.i game_end 1\n")) + "exit.i\n";
}

// Numbers the runtime derives from instance values past the 32-bit range: a
// precise ring (a hollow square two mask pixels thick) scaled by 1e8 meets
// what crosses its rim and nothing inside its hollow, whether the other side
// is an instance as large, a rectangle, a line or an ellipse; a circle finds
// an instance 3e9 pixels away; an image index of 3e9 tests the frame it
// draws, and 1e30 does not outlive a change of sprite; a random move of a box
// wider than 2^31, a wall stamped into a grid past 2^31 cells, a grid route
// whose cells span the 32-bit range and a step towards a goal 1e30 away each
// give what the same calls give in range. The sanitizer build stops on any
// undefined arithmetic.
TEST_F(ExtremeNumbersRun, DerivedNumbersPastThe32BitRangeGiveTheirInRangeResults) {
  const auto ring = Mask16([](int c, int r) { return c < 2 || c >= 14 || r < 2 || r >= 14; });
  const auto solid = Mask16([](int, int) { return true; });
  const auto empty = Mask16([](int, int) { return false; });
  auto sprite = [](const std::string& name, std::vector<std::vector<uint8_t>> masks) {
    test::SpriteRecordDesc d;
    d.name = name;
    d.collisionKind = 1;
    d.entries.assign(masks.size(), "");
    d.masks = std::move(masks);
    return d;
  };
  const std::vector<test::SpriteRecordDesc> sprites = {sprite("spr_ring", {ring}), sprite("spr_solid", {solid}),
                                                       sprite("spr_frames", {empty, solid, solid})};
  const int ringSprite = 0, solidSprite = 1, framesSprite = 2;
  // An object's Create: its sprite, scale and position.
  auto place = [](int spriteIndex, const std::string& scale, const std::string& x, const std::string& y) {
    return Store("n", Arg(0)) + Store("sprite_index", Arg(spriteIndex)) + Store("image_xscale", Number(scale)) +
           Store("image_yscale", Number(scale)) + Store("x", Number(x)) + Store("y", Number(y)) +
           Store("image_speed", Arg(0)) + "exit.i\n";
  };
  const std::string exists = "call.i instance_exists 1\n";
  const std::string ringObject = Arg(0);  // obj_ring
  std::string game = "game \"Far numbers\"\n";
  game +=
      "object obj_ring\nobject obj_big\nobject obj_plug\nobject obj_dot\nobject obj_frames\nobject obj_walker\n"
      "object obj_wall\nobject obj_runner\nobject obj_ctl\n";
  // The ring covers [0, 1.6e9) on both axes, its hollow [2e8, 1.4e9).
  game += "event obj_ring create\n" + place(ringSprite, "1e8", "0", "0") + "end\n";
  // [1e8, 1.7e9): over the rim. [4e8, 1.2e9): inside the hollow.
  game += "event obj_big create\n" + place(solidSprite, "1e8", "1e8", "1e8") + "end\n";
  game += "event obj_plug create\n" + place(solidSprite, "5e7", "4e8", "4e8") + "end\n";
  game += "event obj_dot create\n" + place(solidSprite, "64", "3e9", "3e9") + "end\n";  // 1,024 wide
  game += "event obj_frames create\n" + place(framesSprite, "1", "100", "100") + "end\n";
  game += "event obj_walker create\n" + place(solidSprite, "-1.4e8", "10", "10") + "end\n";
  game += "event obj_wall create\n" + place(solidSprite, "6.25e8", "0", "0") + "end\n";  // 1e10 wide
  game += "event obj_runner create\n" + place(solidSprite, "1", "40", "40") + "end\n";
  game += "event obj_ctl create\n" + Store("n", Arg(0)) + "exit.i\nend\n";
  game += "event obj_big step\n" + FirstStepTries([&](test::TriedCalls& c) {
            c.Try("big meets ring", Call("place_meeting", {Self("x"), Self("y"), ringObject}));
          }) +
          "end\n";
  game += "event obj_plug step\n" + FirstStepTries([&](test::TriedCalls& c) {
            c.Try("plug meets ring", Call("place_meeting", {Self("x"), Self("y"), ringObject}));
          }) +
          "end\n";
  game += "event obj_frames step\n" + FirstStepTries([&](test::TriedCalls& c) {
            c.Code(Store("image_index", Number("3e9")));
            c.Try("frame of 3e9", Call("collision_point", {Arg(108), Arg(108), Arg(4), Arg(1), Arg(0)}) + exists);
            c.Code(Store("image_index", Number("1e30")) + Store("sprite_index", Arg(solidSprite)));
            c.Try("index after a change", Self("image_index"));
          }) +
          "end\n";
  game += "event obj_walker step\n" + FirstStepTries([&](test::TriedCalls& c) {
            c.Code(Call("move_random", {Arg(1), Arg(1)}) + Discard());
            c.Try("random move", Self("x") + "push.d 64\nset.d.v ge\nconv.b.v\n");
          }) +
          "end\n";
  game += "event obj_runner step\n" + FirstStepTries([&](test::TriedCalls& c) {
            c.Try("far step", Call("mp_linear_step", {Number("1e30"), Self("y"), Number("1e10"), Arg(0)}));
            c.Try("far step x", Self("x"));
          }) +
          "end\n";
  // The controller's second step: shape queries, grids and the look-ahead.
  test::TriedCalls ctl;
  ctl.Code(Store("n", Self("n") + "push.d 1\nadd.d.v\n") + Self("n") + "push.d 2\nset.d.v eq\nbt go\nexit.i\ngo:\n");
  auto shape = [&](const std::string& name, const std::vector<std::string>& box) {
    std::vector<std::string> args;
    for (const std::string& v : box) args.push_back(Number(v));
    args.push_back(ringObject);
    args.push_back(Arg(1));
    args.push_back(Arg(0));
    return Call(name, args) + exists;
  };
  ctl.Try("rect inside", shape("collision_rectangle", {"3e8", "3e8", "1.3e9", "1.3e9"}));
  ctl.Try("rect across", shape("collision_rectangle", {"1e8", "3e8", "1.3e9", "1.3e9"}));
  ctl.Try("line inside", shape("collision_line", {"3e8", "8e8", "1.3e9", "8e8"}));
  ctl.Try("line across", shape("collision_line", {"0", "8e8", "1.6e9", "8e8"}));
  ctl.Try("ellipse inside", shape("collision_ellipse", {"3e8", "3e8", "1.3e9", "1.3e9"}));
  ctl.Try("ellipse across", shape("collision_ellipse", {"1e8", "1e8", "1.5e9", "1.5e9"}));
  // Whole numbers of single precision there (a multiple of 256).
  ctl.Try("circle far",
          Call("collision_circle", {Number("3000000512"), Number("3000000512"), Arg(300), Arg(3), Arg(1), Arg(0)}) +
              exists);
  ctl.Code(Store("g", Call("mp_grid_create", {Arg(0), Arg(0), Arg(100), Arg(1), Arg(1), Arg(1)})));
  ctl.Code(Call("mp_grid_add_instances", {Self("g"), Arg(6), Arg(0)}) + Discard());
  ctl.Try("wall stamped", Call("mp_grid_get_cell", {Self("g"), Arg(99), Arg(0)}));
  ctl.Code(Store(
      "g2", Call("mp_grid_create", {Number("-2000000000"), Arg(0), Arg(5), Arg(1), Number("1000000000"), Arg(1)})));
  ctl.Code(Store("p", Call("path_add", 0)));
  ctl.Try("wide route", Call("mp_grid_path", {Self("g2"), Self("p"), Number("-2000000000"), Arg(0),
                                              Number("2000000000"), Arg(0), Arg(0)}));
  ctl.Try("wide route cell", Call("path_get_point_x", {Self("p"), Arg(3)}));
  ctl.Code(Call("mp_potential_settings", {Arg(30), Arg(10), Number("1e38"), Arg(1)}) + Discard());
  ctl.Try("look ahead", Call("mp_potential_step", {Self("x") + Arg(100) + "add.v.v\n", Self("y"), Arg(4), Arg(0)}));
  ctl.Try("look ahead x", Self("x"));
  game += "event obj_ctl step\n" + ctl.Source() + "end\n";
  game += "room rm_main 64 64\n";
  for (const char* o :
       {"obj_ring", "obj_big", "obj_plug", "obj_dot", "obj_frames", "obj_walker", "obj_wall", "obj_runner", "obj_ctl"})
    game += std::string("instance ") + o + " 0 0\n";
  const test::Package package =
      test::ReadPackageDescription(game, [&sprites](test::PackageWriter& w) { test::WriteSprites(w, sprites); });
  const test::ProcessResult r = RunPackage(package, {"-noerrors"});
  ASSERT_FALSE(r.timedOut) << r.out << r.err;
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_EQ(r.err.find("runtime error"), std::string::npos) << r.err;
  std::vector<std::string> said = test::SaidLines(r.out);
  std::sort(said.begin(), said.end());
  std::vector<std::string> want = {
      "big meets ring=1", "plug meets ring=0",          "frame of 3e9=0",   "index after a change=0", "random move=1",
      "far step=0",       "far step x=10000000000",     "rect inside=0",    "rect across=1",          "line inside=0",
      "line across=1",    "ellipse inside=0",           "ellipse across=1", "circle far=1",           "wall stamped=-1",
      "wide route=1",     "wide route cell=1500000000", "look ahead=0",     "look ahead x=4"};
  std::sort(want.begin(), want.end());
  EXPECT_EQ(said, want) << r.out << r.err;
}

}  // namespace
