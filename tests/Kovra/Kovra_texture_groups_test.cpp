// A written game makes a texture group while it runs, offscreen: a 16 x 16
// image of four 8 x 8 quadrants (red, green / blue, white) written into its
// save area, two sprites defined on its quadrants, the group loaded, both
// drawn into a surface and read back; then the group is deleted and the
// sprite no longer exists.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/ScriptText.h"
#include "support/Assembler.h"
#include "support/ImageFiles.h"
#include "support/ObjectChunk.h"
#include "support/OneInstanceGame.h"
#include "support/PackageScript.h"
#include "support/PackageWriter.h"
#include "support/RoomChunk.h"
#include "support/RunnerFolder.h"
#include "support/SaidLines.h"

namespace {

using namespace test::script;

constexpr int32_t kDraw = 8;

class TextureGroupRun : public test::RunnerFolderTest {};

TEST_F(TextureGroupRun, SpritesOfAnAddedGroupDrawFromTheirQuadrantsUntilDeleted) {
  test::PackageWriter w;
  const PackageScript prog(w);
  std::vector<uint32_t> quadrants(256);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x)
      quadrants[static_cast<size_t>(y * 16 + x)] =
          y < 8 ? (x < 8 ? 0xFF0000FFu : 0xFF00FF00u) : (x < 8 ? 0xFFFF0000u : 0xFFFFFFFFu);
  const std::string definition =
      R"({"sprites": {"spr_a": {"width": 8, "height": 8, "frames": [{"x": 0, "y": 0, "w": 8, "h": 8}]},)"
      R"( "spr_b": {"width": 8, "height": 8, "frames": [{"x": 8, "y": 8, "w": 8, "h": 8}]}}})";
  std::string draw = "push.v self.x\npush.d 0\nset.d.v eq\nbf later\n";
  draw += Call("buffer_base64_decode", {prog.Text(Base64(test::PngFile(quadrants, 16, 16)))}) + prog.Store("file");
  draw += Call("buffer_save", {prog.Global("file"), prog.Text("quad.png")}) + Discard();
  draw += Call("buffer_delete", {prog.Global("file")}) + Discard();
  draw += Call("texturegroup_add", {prog.Text("runtime"), prog.Text("quad.png"), prog.Text(definition)}) + Discard();
  draw += prog.Say("load", Call("texturegroup_load", {prog.Text("runtime")}));
  draw += "push.d 1\nconv.d.v\npop.v.v self.x\nexit.i\nlater:\n";
  // Later frames wait (at most 600) for the group's textures.
  draw += "push.v self.x\npush.d 1\nadd.d.v\npop.v.v self.x\n";
  draw += Call("texturegroup_get_status", {prog.Text("runtime")}) + "push.d 2\nset.d.v lt\nbf ready\n";
  draw += "push.v self.x\npush.d 600\nset.d.v lt\nbf ready\nexit.i\nready:\n";
  draw += Call("asset_get_index", {prog.Text("spr_a")}) + prog.Store("a");
  draw += Call("asset_get_index", {prog.Text("spr_b")}) + prog.Store("b");
  draw += Call("surface_create", {Arg(16), Arg(8)}) + prog.Store("t");
  draw += Call("surface_set_target", {prog.Global("t")}) + Discard() + Call("draw_clear", {Arg(0)}) + Discard();
  draw += Call("draw_sprite", {prog.Global("b"), Arg(0), Arg(0), Arg(0)}) + Discard();
  draw += Call("draw_sprite", {prog.Global("a"), Arg(0), Arg(8), Arg(0)}) + Discard();
  draw += Call("surface_reset_target", {}) + Discard();
  for (const auto& [x, y] : std::vector<std::pair<int, int>>{{0, 0}, {7, 7}, {8, 0}, {15, 7}})
    draw += prog.Say("pixel", Call("surface_getpixel", {prog.Global("t"), Arg(x), Arg(y)}));
  draw += prog.Say("deleted", Call("texturegroup_delete", {prog.Text("runtime")}));
  draw += prog.Say("exists", Call("sprite_exists", {prog.Global("b")}));
  draw += prog.Say("again", Call("texturegroup_delete", {prog.Text("runtime")}));
  draw += Call("game_end", {}) + Discard() + "exit.i\n";

  const test::Program drawProgram = test::Assembler().allowUnboundNames().assemble(draw);
  test::ObjectDef o;
  o.name = "maker";
  o.events = {{kDraw, 0, w.addProgram("krl_Object_maker_Draw_0", drawProgram)}};
  const test::ProcessResult r = RunPackage(test::OneInstanceGame(w, {o}), {"-noerrors"});
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  // Pixels as 0xBBGGRR: spr_b is the white quadrant, spr_a the red one.
  EXPECT_EQ(test::SaidLines(r.out),
            (std::vector<std::string>{"load=0", "pixel=16777215", "pixel=16777215", "pixel=255", "pixel=255",
                                      "deleted=1", "exists=0", "again=0"}))
      << r.out << r.err;
}

}  // namespace
