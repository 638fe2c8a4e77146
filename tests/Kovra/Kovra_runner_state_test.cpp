// State the runner's own flow keeps, seen from a written game: the high-score
// table drawn with the text drawing, and the hand-over counter a runner
// started by a game change bumps for its waiting parent.
#include <gtest/gtest.h>
#include <stdio.h>
#include <unistd.h>

#include <new>
#include <string>
#include <vector>

#include "Files/Run/Run_Window.h"
#include "Host/Process/Spawn.h"
#include "support/PackageDescription.h"
#include "support/PackageScript.h"
#include "support/RunnerFolder.h"
#include "support/RunnerProcess.h"
#include "support/SaidLines.h"
#include "support/ScriptText.h"
#include "support/TriedCalls.h"

namespace {

using test::TextValue;
using test::script::Arg;
using test::script::Call;
using test::script::Discard;
constexpr test::script::PackageScript prog(" ");
std::string Var(const std::string& name) { return "push.v self." + name + "\n"; }
std::string Store(const std::string& name) { return "pop.v.v self." + name + "\n"; }

class RunnerStateRun : public test::RunnerFolderTest {};

// The 96 x 100 surface's pixels as a CRC.
std::string SurfaceCrc(const std::string& surface) {
  return Arg(0) + Var(surface) + Var("buf") + Call("buffer_get_surface", 3) + Discard() + Arg(96 * 100 * 4) + Arg(0) +
         Var("buf") + Call("buffer_crc32", 3);
}
std::string Surface(const std::string& name) {
  return Arg(100) + Arg(96) + Call("surface_create", 2) + Store(name) + Var(name) + Call("surface_set_target", 1) +
         Discard() + Arg(0) + Call("draw_clear", 1) + Discard();
}
std::string Reset() { return Call("surface_reset_target", 0) + Discard(); }
std::string TextAt(double x, double y, const std::string& text) {
  return TextValue(text) + Arg(y) + Arg(x) + Call("draw_text", 3) + Discard();
}

// draw_highscore draws each entry as draw_text draws it: the name at the left
// edge, the value ending at the right edge, one line a tenth of the height
// down; the same text drawn by hand gives the same pixels.
TEST_F(RunnerStateRun, DrawHighscoreDrawsTheTableWithTheTextDrawing) {
  std::string draw = Arg(1) + Arg(1) + Arg(96 * 100 * 4) + "    call.i buffer_create 3\n" + Store("buf");
  draw += Call("highscore_clear", 0) + Discard() + Arg(42) + TextValue("Ann") + Call("highscore_add", 2) + Discard();
  draw += Arg(0xFFFFFF) + Call("draw_set_colour", 1) + Discard();
  draw += Surface("table") + Arg(100) + Arg(90) + Arg(0) + Arg(0) + Call("draw_highscore", 4) + Discard() + Reset();
  // Ten lines 10 pixels apart: Ann 42 first, then nine <nobody> 0.
  draw += Surface("hand");
  for (int k = 0; k < 10; ++k) {
    const std::string name = k == 0 ? "Ann" : "<nobody>", value = k == 0 ? "42" : "0";
    draw += TextAt(0, 10 * k, name) + TextValue(value) + Arg(10 * k) + Arg(90) + TextValue(value) +
            Call("string_width", 1) + "    sub.v.v\n" + Call("draw_text", 3) + Discard();
  }
  draw += Reset() + Surface("blank") + Reset();
  draw += prog.Say("table", SurfaceCrc("table")) + prog.Say("hand", SurfaceCrc("hand")) +
          prog.Say("blank", SurfaceCrc("blank"));
  draw += Arg(0) + Call("game_end", 1) + Discard() + "    exit.i\n";
  const std::string description =
      "game \"Scores\"\nobject obj_table\nroom rm_main 128 128\n"
      "instance obj_table 0 0\nevent obj_table draw 0\n" +
      draw + "end\n";
  const test::ProcessResult r = RunOffscreen(test::ReadPackageDescription(description), {"-noerrors"});
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  const std::vector<std::string> said = test::SaidLines(r.out);
  ASSERT_EQ(said.size(), 3u) << r.out << r.err;
  const std::string table = said[0].substr(6), hand = said[1].substr(5), blank = said[2].substr(6);
  EXPECT_EQ(table, hand) << r.out;
  EXPECT_NE(table, blank) << r.out;
}

// A runner handed the block of a parent that changed the game bumps the
// hand-over counter once, after its first present, so the parent can end;
// it goes on running its game after that.
TEST_F(RunnerStateRun, AChildRunnerCountsItsHandOverOnceAfterItsFirstPresent) {
  void* memory = nullptr;
  const int fd = host::CreateSharedBlock(sizeof(SharedRunnerBlock), &memory);
  ASSERT_GE(fd, 0);
  auto* block = new (memory) SharedRunnerBlock();
  block->clientWidth = 64;
  block->clientHeight = 48;
  block->windowedWidth = 64;
  block->windowedHeight = 48;
  block->handOverCounter = 7;
  char handle[32];
  snprintf(handle, sizeof(handle), "%llX", static_cast<unsigned long long>(fd));
  // Five steps, then the end; the counter is read back after the run.
  std::string step = Var("n") + Arg(1) + "    add.v.v\n" + Store("n");
  step += Var("n") + "    push.d 5\n    set.d.v lt\n    bt more\n" + Arg(0) + Call("game_end", 1) + Discard() +
          "more:\n    exit.i\n";
  const std::string description =
      "game \"Child\"\nobject obj_run\nroom rm_main 64 48\ninstance obj_run 0 0\n"
      "event obj_run create 0\n" +
      Arg(0) + Store("n") + "    exit.i\nend\nevent obj_run step 0\n" + step + "end\n";
  const test::Package p = test::ReadPackageDescription(description);
  const test::RunFolder scratch;
  ASSERT_TRUE(scratch.made());
  const std::string path = scratch.WritePackage(p);
  test::ProcessOptions options = scratch.OffscreenOptions();
  options.env.push_back({kRunnerBlockVariable, handle});
  const test::ProcessResult r = test::RunProcess(KOVRA_EXE, {"-noerrors", "-game", path}, options);
  EXPECT_FALSE(r.timedOut) << r.out << r.err;
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_EQ(block->handOverCounter.load(), 8u) << r.out << r.err;
  host::CloseSharedBlock(fd, memory, sizeof(SharedRunnerBlock));
}

}  // namespace
