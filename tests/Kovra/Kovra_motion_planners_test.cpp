// A written game whose instances, one without a sprite (whose box nothing
// checks) and one with a sprite, ask the path planners for goals that are no
// point (NaN, infinite) and move_and_collide for 2^31 - 1 sub-steps: each
// call returns at once with a failed walk and the instance where it stood,
// an in-range walk beside them records the path it always recorded, and the
// game ends itself at its step.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/PackageDescription.h"
#include "support/RunnerFolder.h"
#include "support/SaidLines.h"
#include "support/ScriptText.h"
#include "support/TriedCalls.h"

namespace {

using namespace test::script;

std::string Self(const std::string& name) { return "push.v self." + name + "\n"; }
std::string Number(const std::string& literal) { return "push.d " + literal + "\nconv.d.v\n"; }

// The tried calls of one instance, in its step `at`; the last ends the game.
std::string Tries(const std::string& tag, int at, bool ends) {
  test::TriedCalls calls;
  calls.Code(Self("n") + "push.d 1\nadd.d.v\npop.v.v self.n\n" + Self("n") + "push.d " + std::to_string(at) +
             "\nset.d.v eq\nbt go\nexit.i\ngo:\n");
  const std::string p = Self("p"), nan = Number("nan"), inf = Number("inf"), four = Arg(4), no = Arg(0);
  const std::string wall = Arg(2);  // obj_wall
  calls.Try(tag + " linear nan", Call("mp_linear_path", {p, nan, nan, four, no}));
  calls.Try(tag + " linear object nan", Call("mp_linear_path_object", {p, nan, nan, four, wall}));
  calls.Try(tag + " linear inf", Call("mp_linear_path", {p, inf, Number("-inf"), four, no}));
  calls.Try(tag + " potential nan", Call("mp_potential_path", {p, nan, nan, four, four, no}));
  calls.Try(tag + " potential object nan", Call("mp_potential_path_object", {p, nan, nan, four, four, wall}));
  calls.Try(tag + " potential inf", Call("mp_potential_path", {p, inf, Arg(0), four, four, no}));
  calls.Try(tag + " potential object inf", Call("mp_potential_path_object", {p, Number("-inf"), inf, four, four, wall}));
  calls.Try(tag + " step nan", Call("mp_potential_step", {nan, nan, four, no}));
  calls.Try(tag + " collide", Call("move_and_collide", {Arg(5), Arg(5), wall, Number("2147483647")}) +
                                  Call("array_length", 1));
  calls.Try(tag + " at", Self("x") + Call("string", 1) + test::TextValue(",") + "add.v.v\n" + Self("y") +
                             Call("string", 1) + "add.v.v\n");
  calls.Try(tag + " in range", Call("mp_linear_path", {p, Self("x") + Arg(20) + "add.v.v\n", Self("y"), four, no}));
  calls.Try(tag + " points", Call("path_get_number", {p}));
  std::string code = calls.Source();
  if (!ends) code = code.substr(0, code.rfind("push.i 0\nconv.i.v\ncall.i game_end 1\n")) + "exit.i\n";
  return code;
}

class MotionPlannerRun : public test::RunnerFolderTest {};

TEST_F(MotionPlannerRun, GoalsThatAreNoPointAndMovesOfNoEndReturnAtOnce) {
  std::string game = "game \"Planners\"\nsprite spr_box 16 16 box 0x00D7FF\n";
  game += "object obj_bare\nobject obj_boxed sprite spr_box\nobject obj_wall sprite spr_box solid\n";
  const std::string create = "    push.d 0\n    conv.d.v\n    pop.v.v self.n\n    call.i path_add 0\n"
                             "    pop.v.v self.p\n    exit.i\nend\n";
  game += "event obj_bare create 0\n" + create + "event obj_boxed create 0\n" + create;
  game += "event obj_bare step 0\n" + Tries("bare", 2, false) + "end\n";
  game += "event obj_boxed step 0\n" + Tries("boxed", 3, true) + "end\n";
  game += "room rm_main 320 240\ninstance obj_bare 40 40\ninstance obj_boxed 100 100\ninstance obj_wall 200 200\n";
  const test::ProcessResult r = RunPackage(test::ReadPackageDescription(game), {"-noerrors"});
  ASSERT_FALSE(r.timedOut) << r.out << r.err;
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_EQ(r.err.find("Sanitizer"), std::string::npos) << r.err;
  std::vector<std::string> want;
  for (const std::string tag : {"bare", "boxed"}) {
    for (const char* failed : {"linear nan", "linear object nan", "linear inf", "potential nan",
                               "potential object nan", "potential inf", "potential object inf", "step nan"})
      want.push_back(tag + " " + failed + "=0");
    want.push_back(tag + " collide=0");
    want.push_back(tag + " at=" + (tag == "bare" ? "40,40" : "100,100"));
    // Start, four steps of 4 and the goal 20 away.
    want.push_back(tag + " in range=1");
    want.push_back(tag + " points=6");
  }
  EXPECT_EQ(test::SaidLines(r.out), want) << r.out << r.err;
}

// Walks of many steps: a straight and a potential walk a million pixels long
// and a grid route through 200,000 cells are each recorded in one pass (each
// recorded step rebuilding the whole path would take the guard's time many
// times over); a potential walk with an infinite factor is refused as one
// with a factor of NaN is, while one whose limit only double precision
// holds walks as any other.
TEST_F(MotionPlannerRun, LongWalksAreRecordedInOnePassAndAnInfiniteFactorIsRefused) {
  test::TriedCalls calls;
  const std::string p = Self("p"), one = Arg(1), four = Arg(4), no = Arg(0);
  calls.Code(Call("path_add", 0) + "pop.v.v self.p\n");
  calls.Try("linear", Call("mp_linear_path", {p, Self("x") + Number("1000000") + "add.v.v\n", Self("y"), one, no}));
  calls.Try("linear points", Call("path_get_number", {p}));
  calls.Try("linear length", Call("path_get_length", {p}));
  calls.Try("potential",
            Call("mp_potential_path", {p, Self("x") + Number("1000000") + "add.v.v\n", Self("y"), one, four, no}));
  calls.Try("potential points", Call("path_get_number", {p}));
  // A factor whose limit single precision cannot hold still walks.
  calls.Try("huge factor",
            Call("mp_potential_path", {p, Self("x") + Arg(20) + "add.v.v\n", Self("y"), four, Number("1e38"), no}));
  calls.Try("infinite factor",
            Call("mp_potential_path", {p, Self("x") + Arg(20) + "add.v.v\n", Self("y"), four, Number("inf"), no}));
  calls.Try("kept points", Call("path_get_number", {p}));
  // A grid one cell high and 200,000 wide, walked from its first cell to its last.
  calls.Code(Call("mp_grid_create", {Arg(0), Arg(0), Number("200000"), one, one, one}) + "pop.v.v self.g\n");
  calls.Try("grid",
            Call("mp_grid_path", {Self("g"), p, Number("0.5"), Number("0.5"), Number("199999.5"), Number("0.5"), no}));
  calls.Try("grid points", Call("path_get_number", {p}));
  std::string game = "game \"Long walks\"\nobject obj_walker\n";
  game += "event obj_walker create 0\n" + calls.Source() + "end\n";
  game += "room rm_main 320 240\ninstance obj_walker 40 40\n";
  const test::ProcessResult r = RunPackage(test::ReadPackageDescription(game), {"-noerrors"});
  ASSERT_FALSE(r.timedOut) << r.out << r.err;
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_EQ(r.err.find("Sanitizer"), std::string::npos) << r.err;
  const std::vector<std::string> want = {
      "linear=1",      "linear points=1000001", "linear length=1000000", "potential=1", "potential points=1000001",
      "huge factor=1", "infinite factor=0",     "kept points=6",         "grid=1",      "grid points=200000"};
  EXPECT_EQ(test::SaidLines(r.out), want) << r.out << r.err;
}

}  // namespace
