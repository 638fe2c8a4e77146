// A written game drawn offscreen by the runner: a package shader pair is
// translated at load, the room's draw event draws one surface into another
// through it with a colour set from script, then draws that surface into
// the room through the view's camera, and reads the pixels back; a sprite
// of the package's texture page is drawn the same way.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "support/ScriptText.h"
#include "support/Assembler.h"
#include "support/DxbcWriter.h"
#include "support/ImageFiles.h"
#include "support/ObjectChunk.h"
#include "support/OneInstanceGame.h"
#include "support/PackageWriter.h"
#include "support/RoomChunk.h"
#include "support/RunFolder.h"
#include "support/RunnerProcess.h"
#include "support/SaidLines.h"
#include "support/ShaderChunk.h"
#include "support/SpriteChunkWriter.h"

namespace {

using namespace test::script;

constexpr int32_t kDraw = 8;

// Every pixel the colour uniform.
std::vector<uint8_t> ColourPixelBlock() {
  test::ShaderBlockDesc ps;
  ps.bytecode = test::AssembleDxbc(R"(ps_4_0
in SV_Position 0 v0 xyzw
in COLOR 0 v1 xyzw
in TEXCOORD 0 v2 xy
out SV_Target 0 o0 xyzw
dcl_constantbuffer cb0[1]
dcl_output o0.xyzw
mov o0, cb0[0]
ret
)");
  ps.buffers = {{"$Globals", 0, 16}};
  ps.variables = {{"colour", 0, 0, 16, 3, 4, 1, 0}};
  return test::WriteShaderBlock(ps);
}

// Says the application surface's pixel at (x, y).
std::string Said(uint32_t prefix, int x, int y) {
  return "push.s " + std::to_string(prefix) + "\nconv.s.v\n" + Arg(y) + Arg(x) + Arg(0) + Call("surface_getpixel", 3) +
         Call("string", 1) + "add.v.v\n" + Call("show_debug_message", 1) + Discard();
}

// Runs the package offscreen with the built runner: one room with the view
// at (100, 100), 64 x 48, and a "painter" whose draw event is the code
// (ending the game); checks that it said the expected lines.
void RunPainter(test::PackageWriter& w, const std::string& draw, const std::vector<std::string>& expected) {
  const test::RunFolder scratch;
  if (!scratch.made()) {
    ADD_FAILURE() << "no scratch folder";
    return;
  }
  const std::string folder = scratch.path();
  test::ObjectDef o;
  o.name = "painter";
  o.events = {
      {kDraw, 0, w.addProgram("krl_Object_painter_Draw_0", test::Assembler().allowUnboundNames().assemble(draw))}};
  test::RoomDef room;
  room.name = "rm";
  room.flags = 1;  // views on
  test::RoomViewDef view;
  view.x = view.y = 100;
  view.w = 64;
  view.h = 48;
  view.hspeed = view.vspeed = -1;
  room.views = {view};
  const test::Package p = test::OneInstanceGame(w, {o}, room);
  const std::string path = scratch.WritePackage(p);
  test::ProcessOptions options = scratch.OffscreenOptions();
  const test::ProcessResult r = test::RunProcess(KOVRA_EXE, {"-noerrors", "-game", path}, options);
  EXPECT_FALSE(r.timedOut) << r.out << r.err;
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_EQ(r.out.find("not compatible"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("Error"), std::string::npos) << r.out;
  EXPECT_EQ(test::SaidLines(r.out), expected) << r.out << r.err;
}

// A pixel as surface_getpixel says it: red in the low byte.
std::string Pixel(uint32_t r, uint32_t g, uint32_t b) { return "pixel " + std::to_string(r | g << 8 | b << 16); }

TEST(GraphicsRun, APackageShaderDrawsASurfaceIntoAnother) {
  test::PackageWriter w;
  std::vector<test::ShaderRecordDesc> shaders(1);
  shaders[0] = {"sh_colour", 1, test::FixtureVertexBytes(), ColourPixelBlock(), {}};
  test::WriteShaderChunk(w, shaders);

  // Surfaces 1 and 2 (the application surface is 0); surface 1 drawn into
  // surface 2 with the shader, then a pixel of surface 2 said.
  const uint32_t uniform = w.addString("colour");
  const uint32_t said = w.addString("said:pixel ");
  const std::string draw = Arg(8) + Arg(8) + Call("surface_create", 2) + Discard() +  //
                           Arg(8) + Arg(8) + Call("surface_create", 2) + Discard() +  //
                           Arg(2) + Call("surface_set_target", 1) + Discard() +  //
                           Arg(0) + Call("shader_set", 1) + Discard() +  //
                           Arg(1) + Arg(1) + Arg(0.6) + Arg(0.2) +  //
                           "push.s " + std::to_string(uniform) + "\nconv.s.v\n" + Arg(0) +
                           Call("shader_get_uniform", 2) + Call("shader_set_uniform_f", 5) + Discard() +  //
                           Arg(0) + Arg(0) + Arg(1) + Call("draw_surface", 3) + Discard() +  //
                           Arg(0) + Call("shader_reset", 1) + Discard() +  //
                           Call("surface_reset_target", 0) + Discard() +  //
                           "push.s " + std::to_string(said) + "\nconv.s.v\n" +  //
                           Arg(3) + Arg(3) + Arg(2) + Call("surface_getpixel", 3) + Call("string", 1) + "add.v.v\n" +
                           Call("show_debug_message", 1) + Discard() +  //
                           // Surface 2 at room (116, 108): the view's camera puts it at (16, 8)
                           // of the view, ten times larger in the port that fills the 640 x 480
                           // application surface the room is drawn into.
                           Arg(8) + Arg(8) + Arg(108) + Arg(116) + Arg(2) + Call("draw_surface_stretched", 5) +
                           Discard() +  //
                           Said(said, 165, 85) + Said(said, 235, 155) + Said(said, 155, 85) + Said(said, 165, 165) +  //
                           Call("game_end", 0) + Discard() + "exit.i";
  // 0.2, 0.6 and 1 of 255; outside the drawn square the application
  // surface is as it was made, transparent black.
  const std::string colour = Pixel(51, 153, 255);
  RunPainter(w, draw, {colour, colour, colour, "pixel 0", "pixel 0"});
}

TEST(GraphicsRun, ASpriteDrawsThroughAPackageShaderASurfaceAndACamera) {
  test::PackageWriter w;
  std::vector<test::ShaderRecordDesc> shaders(1);
  shaders[0] = {"sh_tint", 1, test::FixtureVertexBytes(), test::FixturePixelBytes(), {}};
  test::WriteShaderChunk(w, shaders);
  // An 8 x 8 sprite, its left half one colour and its right half another
  // (bytes R, G, B, A), alone on the texture page.
  constexpr uint32_t kLeft = 0xFFC08040u, kRight = 0xFF0020FFu;
  std::vector<uint32_t> page(64);
  for (size_t i = 0; i < page.size(); ++i) page[i] = i % 8 < 4 ? kLeft : kRight;
  test::PageEntryDesc entry;
  entry.w = entry.h = entry.cropWidth = entry.cropHeight = entry.width = entry.height = 8;
  test::WritePageEntries(w, {entry});
  test::SpriteRecordDesc sprite;
  sprite.name = "spr_halves";
  sprite.width = sprite.height = 8;
  sprite.bbox[2] = sprite.bbox[3] = 7;
  sprite.collisionKind = 0;
  sprite.entries = {"tpe0"};
  test::WriteSprites(w, {sprite});
  test::WriteTexturePage(w, test::PngFile(page, 8, 8), 8, 8);

  // The sprite drawn at (4, 4) of 16 x 16 surface 1 with the shader's tint
  // halving green; then the surface drawn at room (116, 108), which the
  // view's camera puts at (16, 8) of the view, ten times larger in the
  // port that fills the 640 x 480 application surface.
  const uint32_t uniform = w.addString("tint");
  const uint32_t said = w.addString("said:pixel ");
  // The page loads in the background: until it is ready the event asks
  // for it again and draws nothing.
  const std::string draw = Arg(0) + Call("sprite_prefetch", 1) + Discard() +  //
                           Arg(0) + Call("texture_is_ready", 1) + "conv.v.b\nbt ready\nexit.i\nready:\n" +  //
                           Arg(16) + Arg(16) + Call("surface_create", 2) + Discard() +  //
                           Arg(1) + Call("surface_set_target", 1) + Discard() +  //
                           Arg(0) + Call("shader_set", 1) + Discard() +  //
                           Arg(1) + Arg(1) + Arg(0.5) + Arg(1) +  //
                           "push.s " + std::to_string(uniform) + "\nconv.s.v\n" + Arg(0) +
                           Call("shader_get_uniform", 2) + Call("shader_set_uniform_f", 5) + Discard() +  //
                           Arg(4) + Arg(4) + Arg(0) + Arg(0) + Call("draw_sprite", 4) + Discard() +  //
                           Arg(0) + Call("shader_reset", 1) + Discard() +  //
                           Call("surface_reset_target", 0) + Discard() +  //
                           Arg(108) + Arg(116) + Arg(1) + Call("draw_surface", 3) + Discard() +  //
                           // Sprite texels (1, 1) and (6, 6), surface texel (1, 1), room (150, 100).
                           Said(said, 215, 135) + Said(said, 265, 185) + Said(said, 175, 95) + Said(said, 505, 5) +  //
                           Call("game_end", 0) + Discard() + "exit.i";
  RunPainter(w, draw, {Pixel(0x40, 0x40, 0xC0), Pixel(0xFF, 0x10, 0x00), "pixel 0", "pixel 0"});
}

}  // namespace

// Game programs the translator would abort on or run away with: each makes
// only its shader "not compiled", and the game goes on.
TEST(GraphicsRun, BadPackageShadersAreNotCompiledAndTheGameRunsOn) {
  const auto vertex = [](const char* text) {
    test::ShaderBlockDesc vs = test::FixtureVertexBlock();
    vs.bytecode = test::AssembleDxbc(text);
    return test::WriteShaderBlock(vs);
  };
  test::ShaderBlockDesc undeclared = test::FixturePixelBlock();
  undeclared.bytecode = test::AssembleDxbc(R"(ps_4_0
in SV_Position 0 v0 xyzw
in COLOR 0 v1 xyzw
in TEXCOORD 0 v2 xy
out SV_Target 0 o0 xyzw
dcl_sampler s0
dcl_input_ps v2.xy
dcl_output o0.xyzw
dcl_temps 1
sample r0, v2.xyxx, t0, s0
mov o0, r0
ret
)");
  const char* const pastTemps = R"(vs_4_0
in POSITION 0 v0 xyzw
out SV_Position 0 o0 xyzw
dcl_input v0.xyzw
dcl_output_siv o0.xyzw position
dcl_temps 1
mov r3, v0
mov o0, r3
ret
)";
  const char* const manyTemps = R"(vs_4_0
in POSITION 0 v0 xyzw
out SV_Position 0 o0 xyzw
dcl_input v0.xyzw
dcl_output_siv o0.xyzw position
dcl_temps 100000000
mov r0, v0
mov o0, r0
ret
)";
  test::PackageWriter w;
  std::vector<test::ShaderRecordDesc> shaders(4);
  shaders[0] = {"sh_undeclared", 1, test::FixtureVertexBytes(), test::WriteShaderBlock(undeclared), {}};
  shaders[1] = {"sh_past_temps", 1, vertex(pastTemps), test::FixturePixelBytes(), {}};
  shaders[2] = {"sh_many_temps", 1, vertex(manyTemps), test::FixturePixelBytes(), {}};
  shaders[3] = {"sh_good", 1, test::FixtureVertexBytes(), test::FixturePixelBytes(), {}};
  test::WriteShaderChunk(w, shaders);
  const uint32_t said = w.addString("said:");
  std::string draw;
  for (int i = 0; i < 4; ++i) {
    draw += "push.s " + std::to_string(said) + "\nconv.s.v\n" + Arg(i) + Call("shader_is_compiled", 1) +
            Call("string", 1) + "add.v.v\n" + Call("show_debug_message", 1) + Discard();
  }
  draw += Call("game_end", 0) + Discard() + "exit.i";
  RunPainter(w, draw, {"0", "0", "0", "1"});
}
