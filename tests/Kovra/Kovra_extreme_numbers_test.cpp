// A written game drawn offscreen that hands the graphics, sprite, font, view
// and motion builtins numbers at the ends of the 32-bit range (and NaN): a
// view whose port lies near -2^31 and 2^31 is drawn and its mouse position
// mapped every step, then regions, offsets, first characters, scissors and
// directions that wrap 32-bit sums. The sanitizer build stops on undefined
// arithmetic, so the run must end cleanly; in-range calls beside them give
// the results they always gave.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/ObjectChunk.h"
#include "support/OneInstanceGame.h"
#include "support/PackageWriter.h"
#include "support/RoomChunk.h"
#include "support/RunnerFolder.h"
#include "support/SaidLines.h"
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

}  // namespace
