// Particles in the running game: a package's particle-system asset on a
// room layer, made when the room starts, stepped and drawn offscreen.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "support/Assembler.h"
#include "support/ObjectChunk.h"
#include "support/OneInstanceGame.h"
#include "support/PackageWriter.h"
#include "support/ParticleChunk.h"
#include "support/RoomChunk.h"
#include "support/RunFolder.h"
#include "support/RunnerProcess.h"
#include "support/SaidLines.h"
#include "support/ScriptText.h"

namespace {

using namespace test::script;

constexpr int32_t kDraw = 8;

std::string Said(uint32_t prefix, int x, int y) {
  return "push.s " + std::to_string(prefix) + "\nconv.s.v\n" + Arg(y) + Arg(x) + Arg(0) + Call("surface_getpixel", 3) +
         Call("string", 1) + "add.v.v\n" + Call("show_debug_message", 1) + Discard();
}
std::string Pixel(uint32_t r, uint32_t g, uint32_t b) { return "pixel " + std::to_string(r | g << 8 | b << 16); }

// A room whose assets layer shows the package's first particle-system asset
// (under a room-chosen id); an instance reads the pixels at the end of the
// draw pass of the given frame, then ends the game.
std::vector<std::string> RunRoom(test::PackageWriter& w, const std::vector<std::pair<int, int>>& probes, int frame) {
  const test::RunFolder scratch;
  if (!scratch.made()) return {"no scratch folder"};
  const std::string folder = scratch.path();
  const uint32_t said = w.addString("said:pixel ");
  // Counts the draw ends in a global, probing at the chosen one.
  const std::string create = "push.d 0\nconv.d.v\npop.v.v global.frames\nexit.i\n";
  std::string end = "push.v global.frames\npush.d 1\nadd.d.v\npop.v.v global.frames\n"
                    "push.v global.frames\npush.d " + std::to_string(frame) + "\nset.d.v eq\nbf skip\n";
  for (const auto& [x, y] : probes) end += Said(said, x, y);
  end += Call("game_end", 0) + Discard() + "skip:\nexit.i\n";
  test::ObjectDef probe;
  probe.name = "probe";
  probe.events.push_back({0, 0, w.addProgram("krl_Object_probe_Create_0",
                                             test::Assembler().allowUnboundNames().assemble(create))});
  probe.events.push_back({kDraw, 73, w.addProgram("krl_Object_probe_Draw_73",
                                                  test::Assembler().allowUnboundNames().assemble(end))});
  test::RoomDef room;
  room.name = "rm";
  room.width = 640;
  room.height = 480;
  test::RoomLayerDef instances;
  instances.name = "Instances";
  instances.id = 1;
  instances.kind = 2;
  instances.depth = -100;
  instances.instances = {100001};
  test::RoomLayerDef effects;
  effects.name = "Effects";
  effects.id = 2;
  effects.kind = 3;
  effects.depth = 100;
  effects.particles = {test::RoomParticleDef{"sparks", 0x800001, 0, 0, 0}};
  room.layers = {instances, effects};
  const test::Package p = test::OneInstanceGame(w, {probe}, room);
  const std::string path = scratch.WritePackage(p);
  test::ProcessOptions options = scratch.OffscreenOptions();
  const test::ProcessResult r = test::RunProcess(KOVRA_EXE, {"-noerrors", "-game", path}, options);
  EXPECT_FALSE(r.timedOut) << r.out << r.err;
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_EQ(r.out.find("Error"), std::string::npos) << r.out;
  return test::SaidLines(r.out);
}

// A red square of 2 x 64 pixels bursts at (200, 150) when the room makes
// its system; a stream emitter of green squares at (450, 300) fills in over
// the steps, its first squares living 30 steps. The frame's pixels show
// both on the room's clear colour.
TEST(ParticleRun, ARoomLayersAssetIsMadeSteppedAndDrawnForSixtyFrames) {
  test::PackageWriter w;
  test::EmitterEntryDef burst;
  burst.mode = 1;
  burst.centre[0] = 200;
  burst.centre[1] = 150;
  burst.size[0] = burst.size[1] = 0;
  burst.shape = 2;
  burst.particleSize = 2;
  for (uint32_t& c : burst.colours) c = 0xFF0000FFu;
  test::EmitterEntryDef stream = burst;
  stream.mode = 0;
  stream.centre[0] = 450;
  stream.centre[1] = 300;
  stream.life = 30;
  for (uint32_t& c : stream.colours) c = 0xFF00FF00u;
  test::WriteParticleChunks(w, {burst, stream}, {{"ps_sparks", {0, 1}}});
  const std::vector<std::string> said = RunRoom(w, {{200, 150}, {450, 300}, {600, 40}}, 60);
  ASSERT_EQ(said.size(), 3u);
  EXPECT_EQ(said[0], Pixel(255, 0, 0));
  EXPECT_EQ(said[1], Pixel(0, 255, 0));
  EXPECT_NE(said[2], Pixel(255, 0, 0));
  EXPECT_NE(said[2], Pixel(0, 255, 0));
}

}  // namespace
