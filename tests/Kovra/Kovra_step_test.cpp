// A written game run frame by frame under the offscreen video driver: every
// frame runs the step's phases and its draw pass in order, until a quit
// request ends the game between frames.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "support/ObjectChunk.h"
#include "support/OneInstanceGame.h"
#include "support/PackageWriter.h"
#include "support/RoomChunk.h"
#include "support/RunFolder.h"
#include "support/RunnerProcess.h"
#include "support/SaidLines.h"

namespace {

constexpr int32_t kStep = 3, kDraw = 8;

TEST(StepRun, EveryFrameRunsBeginStepStepEndStepAndDrawInOrder) {
  const test::RunFolder scratch;
  ASSERT_TRUE(scratch.made());
  const std::string folder = scratch.path();
  test::PackageWriter w;
  test::ObjectDef o;
  o.name = "ticker";
  o.events = {{kStep, 1, test::AddSayProgram(&w, "krl_Object_ticker_Step_1", "begin step")},
              {kStep, 0, test::AddSayProgram(&w, "krl_Object_ticker_Step_0", "step")},
              {kStep, 2, test::AddSayProgram(&w, "krl_Object_ticker_Step_2", "end step")},
              {kDraw, 0, test::AddSayProgram(&w, "krl_Object_ticker_Draw_0", "draw")}};
  test::RoomDef room;
  room.name = "rm";
  const test::Package p = test::OneInstanceGame(w, {o}, room);
  const std::string path = scratch.WritePackage(p);
  test::ProcessOptions options = scratch.Options();
  // The quit comes after the second frame has drawn; frames end whole.
  options.signalAfter = "said:draw\nsaid:begin step\nsaid:step\nsaid:end step\nsaid:draw\n";
  const test::ProcessResult r = test::RunProcess(KOVRA_EXE, {"-noerrors", "-game", path}, options);
  ASSERT_FALSE(r.timedOut) << r.out << r.err;
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  const std::vector<std::string> said = test::SaidLines(r.out);
  const std::vector<std::string> cycle = {"begin step", "step", "end step", "draw"};
  ASSERT_GE(said.size(), 2 * cycle.size()) << r.out;
  EXPECT_EQ(said.size() % cycle.size(), 0u) << r.out;
  for (size_t i = 0; i < said.size(); ++i) EXPECT_EQ(said[i], cycle[i % cycle.size()]) << "line " << i;
}

}  // namespace
