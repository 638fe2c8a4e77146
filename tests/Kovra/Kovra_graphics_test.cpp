// A written game drawn offscreen by the runner: a package shader pair is
// translated at load, the room's draw event draws one surface into another
// through it with a colour set from script, then draws that surface into
// the room through the view's camera, and reads the pixels back.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "support/Assembler.h"
#include "support/DxbcWriter.h"
#include "support/ObjectChunk.h"
#include "support/PackageWriter.h"
#include "support/RoomChunk.h"
#include "support/RunnerProcess.h"
#include "support/SaidLines.h"
#include "support/ShaderChunk.h"

namespace {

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

std::string Arg(double v) { return "push.d " + std::to_string(v) + "\nconv.d.v\n"; }
std::string Call(const std::string& name, int argc) { return "call.i " + name + " " + std::to_string(argc) + "\n"; }
std::string Discard() { return "popz.v\n"; }
// Says the application surface's pixel at (x, y).
std::string Said(uint32_t prefix, int x, int y) {
  return "push.s " + std::to_string(prefix) + "\nconv.s.v\n" + Arg(y) + Arg(x) + Arg(0) + Call("surface_getpixel", 3) +
         Call("string", 1) + "add.v.v\n" + Call("show_debug_message", 1) + Discard();
}

TEST(GraphicsRun, APackageShaderDrawsASurfaceIntoAnother) {
  char name[] = "/tmp/kovra-graphics-XXXXXX";
  ASSERT_NE(mkdtemp(name), nullptr);
  const std::string folder = name;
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
  test::ObjectDef o;
  o.name = "painter";
  o.events = {
      {kDraw, 0, w.addProgram("krl_Object_painter_Draw_0", test::Assembler().allowUnboundNames().assemble(draw))}};
  test::RoomDef room;
  room.name = "rm";
  room.instances = {test::RoomInstanceDef{0, 0, 0, 100001}};
  room.creationOrder = {100001};
  room.flags = 1;  // views on
  test::RoomViewDef view;
  view.x = view.y = 100;
  view.w = 64;
  view.h = 48;
  view.hspeed = view.vspeed = -1;
  room.views = {view};
  w.linkReferences();
  w.header().roomOrder = {0};
  test::WriteObjectChunk(w, {o}, 17);
  test::WriteRoomChunk(w, {room});
  const test::Package p = w.build();
  const std::string path = folder + "/data.win";
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(p.image.data()), static_cast<std::streamsize>(p.image.size()));

  test::ProcessOptions options;
  options.env = {{"TMPDIR", folder + "/"},
                 {"XDG_DATA_HOME", folder},
                 {"SDL_VIDEODRIVER", "offscreen"},
                 {"SDL_AUDIODRIVER", "dummy"}};
  options.workingFolder = folder;
  const test::ProcessResult r = test::RunProcess(KOVRA_EXE, {"-noerrors", "-game", path}, options);
  std::system(("rm -rf '" + folder + "'").c_str());
  ASSERT_FALSE(r.timedOut) << r.out << r.err;
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_EQ(r.out.find("not compatible"), std::string::npos) << r.out;
  // 0.2, 0.6 and 1 of 255: red in the low byte; outside the drawn square
  // the application surface is as it was made, transparent black.
  const std::string colour = "pixel " + std::to_string(51 | 153 << 8 | 255 << 16);
  EXPECT_EQ(test::SaidLines(r.out), (std::vector<std::string>{colour, colour, colour, "pixel 0", "pixel 0"}))
      << r.out << r.err;
}

}  // namespace
