// Vector sprites of a package, an SVG-derived and an SWF-derived one (a
// solid shape, a ramp, a bitmap fill and a masked frame), drawn by the
// runner into surfaces with anti-aliasing off and on, on the immediate and
// the cached path, tiled, and one more loaded from a ".qvs" file of the save
// area; the pixels are read back and said.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "support/Assembler.h"
#include "support/ObjectChunk.h"
#include "support/OneInstanceGame.h"
#include "support/PackageWriter.h"
#include "support/RoomChunk.h"
#include "support/RunnerFolder.h"
#include "support/SaidLines.h"
#include "support/ScriptText.h"
#include "support/SpriteChunkWriter.h"
#include "support/VectorBlockWriter.h"

namespace {

using namespace test::script;

constexpr int32_t kDraw = 8;
constexpr uint32_t kRed = 0x0000FF, kGreen = 0x00FF00, kBlue = 0xFF0000, kBlack = 0;

std::string Do(const std::string& name, std::vector<double> args) {
  std::string code;
  for (auto a = args.rbegin(); a != args.rend(); ++a) code += Arg(*a);
  return code + Call(name, static_cast<int>(args.size())) + Discard();
}

class VectorSpritesRun : public test::RunnerFolderTest {
 protected:
  std::string Text(const std::string& s) { return "push.s " + std::to_string(w_.addString(s)) + "\nconv.s.v\n"; }
  // Says the colour (0xBBGGRR) of a surface at (x, y).
  std::string Probe(int surface, int x, int y) {
    return Text("said:px:") + Arg(y) + Arg(x) + Arg(surface) + Call("surface_getpixel", 3) + Call("string", 1) +
           "add.v.v\n" + Call("show_debug_message", 1) + Discard();
  }
  static std::string Surface(int n) {
    return Do("surface_create", {64, 48}) + Do("surface_set_target", {static_cast<double>(n)}) +
           Do("draw_clear", {0});
  }
  test::PackageWriter w_;
};

// A square of `px` pixels (in twips) with a fill of its own.
test::VItem TwipSquare(uint32_t id, float px, const test::VFill& fill) {
  test::VItem item;
  item.id = id;
  item.shape = test::SolidSquare(px * 20, 0);
  item.shape.groups[0].fills[0] = fill;
  return item;
}

test::SwfBlock MaskedFrame() {
  test::SwfBlock b;
  b.version = 7;
  test::VFill solid;
  solid.colour = 0xFF0000FFu;
  b.items.push_back(TwipSquare(1, 16, solid));  // 0: the mask
  solid.colour = 0xFFFF0000u;
  b.items.push_back(TwipSquare(2, 32, solid));  // 1: blue, clipped to the mask
  b.items[1].shape.groups[0].subshapes[0].verts = {0, 0, 640, 0, 640, 320, 0, 320};
  test::VFill ramp;
  ramp.type = 2;
  ramp.stops = {{0, 0xFF000000}, {255, 0xFFFFFFFF}};
  ramp.m[0] = 32768.0f / 320.0f;
  ramp.m[2] = -16384.0f;
  b.items.push_back(TwipSquare(3, 16, ramp));  // 2: a ramp across 16 pixels
  test::VItem bitmap;
  bitmap.type = 2;
  bitmap.id = 4;
  bitmap.bitmap.format = 6;  // stored B, G, R, A: a red column, a green one
  bitmap.bitmap.width = bitmap.bitmap.height = 2;
  bitmap.bitmap.strings[0] = {0, 0, 255, 255, 0, 255, 0, 255, 0, 0, 255, 255, 0, 255, 0, 255};
  b.items.push_back(bitmap);  // 3
  test::VFill fill;
  fill.type = 3;
  fill.kind = 0;
  fill.bitmapId = 4;
  fill.m[0] = fill.m[4] = 1.0f / 20;
  b.items.push_back(TwipSquare(5, 8, fill));  // 4: the bitmap repeated
  test::VObject mask, clipped, shaded, tiled;
  mask.item = 0, mask.depth = 1, mask.clip = 5;
  clipped.item = 1, clipped.depth = 3;
  shaded.item = 2, shaded.depth = 6, shaded.m[5] = 20 * 20;
  tiled.item = 4, tiled.depth = 7, tiled.m[2] = 20 * 20, tiled.m[5] = 20 * 20;
  test::VFrame f;
  f.objects = {mask, clipped, shaded, tiled};
  b.frames = {f};
  b.stage[1] = 32 * 20, b.stage[3] = 40 * 20;
  return b;
}

TEST_F(VectorSpritesRun, PackageAndFileVectorSpritesDrawThroughTheSpriteCalls) {
  // Sprite 0: an SVG-derived red square of 10 pixels with fringes; sprite 2
  // the same square in a 20-pixel box, for tiling; sprite 1 the SWF frame.
  test::VShape square = test::SolidSquare(10, 0xFF0000FFu);
  square.groups[0].subshapes[0].fillAAEdges = {0, 1, 1, 2, 2, 3, 3, 0};
  square.groups[0].subshapes[0].fillAAVectors = {-1, -1, 1, -1, 1, 1, -1, 1};
  test::SvgBlock svg;
  svg.shapes = {square};
  test::VShape boxed = test::SolidSquare(10, 0xFF0000FFu);
  boxed.bounds[1] = boxed.bounds[3] = 20;
  test::SvgBlock svgTile;
  svgTile.shapes = {boxed};
  auto record = [](int32_t kind, std::vector<uint8_t> data, const std::string& name) {
    test::SpriteRecordDesc r;
    r.name = name;
    r.version = 3;
    r.kind = kind;
    r.collisionKind = 0;
    r.width = r.height = 20;
    r.vectorData = std::move(data);
    return r;
  };
  test::WriteSprites(w_, {record(3, test::WriteSvgBlock(svg), "spr_square"),
                          record(1, test::WriteSwfBlock(MaskedFrame()), "spr_frame"),
                          record(3, test::WriteSvgBlock(svgTile), "spr_tile")});
  // The ".qvs" file: a green square of 6 pixels.
  test::SwfBlock qvs;
  test::VFill green;
  green.colour = 0xFF00FF00u;
  qvs.items = {TwipSquare(1, 6, green)};
  qvs.frames.resize(1);
  qvs.frames[0].objects.resize(1);
  qvs.stage[1] = qvs.stage[3] = 6 * 20;
  // The save area of a game without a project name.
  const std::string save = folder_ + "/Kovra";
  mkdir(save.c_str(), 0755);
  const std::vector<uint8_t> file = test::WriteSwfBlock(qvs);
  std::ofstream(save + "/shape.qvs", std::ios::binary)
      .write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));

  std::string code;
  // Surface 1: the SWF frame on the immediate path, then the square cached twice.
  code += Surface(1) + Do("vector_sprite_cache_limit", {0}) + Do("draw_sprite", {1, 0, 0, 0});
  code += Do("draw_sprite", {0, 0, 40, 2});
  code += Do("vector_sprite_cache_limit", {1000000});
  code += Do("draw_sprite_ext", {0, 0, 40, 20, 1, 1, 0, 0xFFFFFF, 1}) +
          Do("draw_sprite_ext", {0, 0, 52, 20, 1, 1, 0, 0xFFFFFF, 1});
  code += Do("draw_sprite", {1, 0, 30, 34});  // the frame again, cached
  code += Call("surface_reset_target", 0) + Discard();
  // Surface 2: tiled.
  code += Surface(2) + Do("draw_sprite_tiled", {2, 0, 0, 0}) + Call("surface_reset_target", 0) + Discard();
  // Surface 3: anti-aliasing on, and the sprite from the save area.
  code += Surface(3) + Do("draw_enable_svg_aa", {1}) + Do("draw_sprite", {0, 0, 10, 10});
  code += Do("draw_enable_svg_aa", {0});
  code += Arg(0) + Arg(0) + Arg(0) + Arg(0) + Arg(1) + Text("shape.qvs") + Call("sprite_add", 6) +
          "pop.v.v global.qvs\n";
  code += Call("draw_sprite", {"push.v global.qvs\n", Arg(0), Arg(30), Arg(40)}) + Discard();
  code += Call("surface_reset_target", 0) + Discard();
  code += Text("said:qvs:") + "push.v global.qvs\n" + Call("string", 1) + "add.v.v\n" + Call("show_debug_message", 1) +
          Discard();
  std::string probes;
  const std::vector<std::pair<int, int>> one = {{4, 4},   {24, 4},  {2, 24},  {14, 24}, {20, 20},
                                                {21, 20}, {22, 20}, {45, 5},  {45, 25}, {57, 25},
                                                {34, 38}, {54, 38}};
  for (auto [x, y] : one) probes += Probe(1, x, y);
  for (auto [x, y] : std::vector<std::pair<int, int>>{{5, 5}, {15, 5}, {25, 25}, {35, 35}}) probes += Probe(2, x, y);
  for (auto [x, y] : std::vector<std::pair<int, int>>{{15, 15}, {15, 9}, {32, 42}}) probes += Probe(3, x, y);

  test::ObjectDef o;
  o.name = "painter";
  o.events = {{kDraw, 0,
               w_.addProgram("krl_Object_painter_Draw_0",
                             test::Assembler().allowUnboundNames().assemble(code + probes + Call("game_end", 0) +
                                                                            Discard() + "exit.i"))}};
  const test::ProcessResult r = RunPackage(test::OneInstanceGame(w_, {o}), {"-noerrors"});
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  const std::vector<std::string> said = test::SaidLines(r.out);
  ASSERT_EQ(said.size(), 20u) << r.out;
  auto colour = [](const std::string& line) { return static_cast<uint32_t>(std::stoul(line.substr(3))); };
  auto channel = [&](size_t i, int k) { return (colour(said[i]) >> (8 * k)) & 0xFF; };
  EXPECT_EQ(said[0], "qvs:ref sprite __newsprite3") << "the file's sprite takes the next index";
  // The frame: the blue square shows only inside the mask.
  EXPECT_EQ(colour(said[1]), kBlue);
  EXPECT_EQ(colour(said[2]), kBlack);
  // The ramp runs dark to bright; the bitmap repeats its red and green columns.
  EXPECT_LT(channel(3, 0), 64u) << said[3];
  EXPECT_GT(channel(4, 0), 192u) << said[4];
  EXPECT_EQ(colour(said[5]), kRed);
  EXPECT_EQ(colour(said[6]), kGreen);
  EXPECT_EQ(colour(said[7]), kRed);
  // The square, immediate then cached twice; the frame again from the cache.
  EXPECT_EQ(colour(said[8]), kRed);
  EXPECT_EQ(colour(said[9]), kRed);
  EXPECT_EQ(colour(said[10]), kRed);
  EXPECT_EQ(colour(said[11]), kBlue);
  EXPECT_EQ(colour(said[12]), kBlack) << "clipped on the cached path too";
  // Tiles every 20 pixels.
  EXPECT_EQ(colour(said[13]), kRed);
  EXPECT_EQ(colour(said[14]), kBlack);
  EXPECT_EQ(colour(said[15]), kRed);
  EXPECT_EQ(colour(said[16]), kBlack);
  // Anti-aliased edges are partial; the file's sprite draws.
  EXPECT_EQ(colour(said[17]), kRed);
  EXPECT_GT(channel(18, 0), 0u) << said[18];
  EXPECT_LT(channel(18, 0), 255u) << said[18];
  EXPECT_EQ(colour(said[19]), kGreen);
}

}  // namespace
