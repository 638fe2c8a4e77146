// A written game adds skeleton sprites from files beside its package while
// it runs, offscreen: one at once with sprite_add (and a broken one, which
// gives -1), one in the background with sprite_add_ext, whose image-loaded
// event it waits for; it draws both into a surface, reads pixels back and
// ends itself.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "support/Assembler.h"
#include "support/ImageFiles.h"
#include "support/ObjectChunk.h"
#include "support/OneInstanceGame.h"
#include "support/PackageScript.h"
#include "support/PackageWriter.h"
#include "support/RunnerFolder.h"
#include "support/SaidLines.h"
#include "support/ScriptText.h"

namespace {

using namespace test::script;

constexpr int32_t kOther = 7, kDraw = 8, kImageLoaded = 60;

void Put(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

class SkeletonFilesRun : public test::RunnerFolderTest {};

TEST_F(SkeletonFilesRun, SkeletonSpritesAddedFromFilesDrawAtOnceAndInTheBackground) {
  // One 16 x 16 region on the root; the atlas declares its page 8 x 4, the
  // image is 16 x 8 and all red, so the region draws red wherever it lies.
  const std::string json = R"({"skeleton":{"spine":"4.1"},"bones":[{"name":"root"}],)"
                           R"("slots":[{"name":"body","bone":"root","attachment":"body"}],)"
                           R"("skins":[{"name":"default","attachments":{"body":{"body":{"width":16,"height":16}}}}]})";
  const std::vector<uint8_t> png = test::PngFile(std::vector<uint32_t>(16 * 8, 0xFF0000FFu), 16, 8);
  for (const char* name : {"now", "later"}) {
    Put(folder_ + "/" + name + ".atlas", "hero.png\nsize: 8, 4\nbody\nbounds: 2, 1, 4, 2\n");
    Put(folder_ + "/" + name + ".json", json);
  }
  Put(folder_ + "/hero.png", std::string(png.begin(), png.end()));
  Put(folder_ + "/broken.atlas", "hero.png\nsize: 8, 4\nbody\nbounds: 2, 1, 4, 2\n");
  Put(folder_ + "/broken.json", R"({"bones":[{"name":"root"}],"slots":[{"name":"s","bone":"nobody"}]})");

  test::PackageWriter w;
  const PackageScript prog(w);
  std::string draw = "push.v self.x\npush.d 0\nset.d.v eq\nbf later\n";
  draw += Call("sprite_add", {prog.Text("now.json"), Arg(1), Arg(0), Arg(0), Arg(0), Arg(0)}) + prog.Store("a");
  draw += prog.Say("now", Call("sprite_get_width", {prog.Global("a")}));
  draw += prog.Say("broken", Call("sprite_add", {prog.Text("broken.json"), Arg(1), Arg(0), Arg(0), Arg(0), Arg(0)}));
  draw += Call("sprite_add_ext", {prog.Text("later.json"), Arg(0), Arg(0), Arg(0), Arg(1)}) + prog.Store("e");
  draw += "push.d 1\nconv.d.v\npop.v.v self.x\nexit.i\nlater:\n";
  // Later frames wait for the background load's event (it sets y).
  draw += "push.v self.y\npush.d 0\nset.d.v eq\nbf ready\nexit.i\nready:\n";
  draw += prog.Say("later", Call("sprite_get_width", {prog.Global("e")}));
  draw += Call("surface_create", {Arg(64), Arg(32)}) + prog.Store("t");
  draw += Call("surface_set_target", {prog.Global("t")}) + Discard() + Call("draw_clear", {Arg(0)}) + Discard();
  draw += Call("draw_sprite", {prog.Global("a"), Arg(0), Arg(16), Arg(16)}) + Discard();
  draw += Call("draw_sprite", {prog.Global("e"), Arg(0), Arg(48), Arg(16)}) + Discard();
  draw += Call("surface_reset_target", {}) + Discard();
  // Inside each region, then between them and past the corner of the first.
  for (const auto& [x, y] : std::vector<std::pair<int, int>>{{16, 16}, {48, 16}, {32, 16}, {4, 4}})
    draw += prog.Say("pixel", Call("surface_getpixel", {prog.Global("t"), Arg(x), Arg(y)}));
  draw += Call("game_end", {}) + Discard() + "exit.i\n";
  std::string loaded = prog.Say("status", Call("ds_map_find_value", {"push.v builtin.async_load\n", prog.Text("status")}));
  loaded += prog.Say("file", Call("ds_map_find_value", {"push.v builtin.async_load\n", prog.Text("filename")}));
  loaded += "push.d 1\nconv.d.v\npop.v.v self.y\nexit.i\n";

  test::ObjectDef o;
  o.name = "maker";
  o.events = {{kDraw, 0, w.addProgram("krl_Object_maker_Draw_0", test::Assembler().allowUnboundNames().assemble(draw))},
              {kOther, kImageLoaded,
               w.addProgram("krl_Object_maker_Other_60", test::Assembler().allowUnboundNames().assemble(loaded))}};
  const test::ProcessResult r = RunOffscreen(test::OneInstanceGame(w, {o}), {"-noerrors"});
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_EQ(test::SaidLines(r.out),
            (std::vector<std::string>{"now=16", "broken=ref sprite -1", "status=0", "file=later.json", "later=16",
                                      "pixel=255", "pixel=255", "pixel=0", "pixel=0"}))
      << r.out << r.err;
  EXPECT_NE(r.out.find("Default skin name: default\n"), std::string::npos) << r.out;
  EXPECT_NE((r.out + r.err).find("Error: "), std::string::npos) << r.out << r.err;
}

}  // namespace
