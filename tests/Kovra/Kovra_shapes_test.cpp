// Shapes and script-built primitives drawn by the runner into a 64 x 48
// surface and read back pixel by pixel.
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "support/ScriptText.h"
#include "support/Assembler.h"
#include "support/ImageFiles.h"
#include "support/ObjectChunk.h"
#include "support/OneInstanceGame.h"
#include "support/PackageWriter.h"
#include "support/RoomChunk.h"
#include "support/RunnerFolder.h"
#include "support/SaidLines.h"
#include "support/SpriteChunkWriter.h"

namespace {

using namespace test::script;

constexpr int32_t kDraw = 8;

// name(args...) with its result dropped; arguments go on the stack last first.
std::string Do(const std::string& name, std::vector<double> args) {
  std::string code;
  for (auto a = args.rbegin(); a != args.rend(); ++a) code += Arg(*a);
  return code + Call(name, static_cast<int>(args.size())) + Discard();
}
// Says the colour of surface 1 at (x, y) (0xBBGGRR).
std::string Probe(uint32_t said, int x, int y) {
  return "push.s " + std::to_string(said) + "\nconv.s.v\n" + Arg(y) + Arg(x) + Arg(1) + Call("surface_getpixel", 3) +
         Call("string", 1) + "add.v.v\n" + Call("show_debug_message", 1) + Discard();
}
std::string Colour(uint32_t rgb) { return std::to_string(rgb); }
constexpr uint32_t kRed = 0x0000FF, kGreen = 0x00FF00, kBlue = 0xFF0000, kWhite = 0xFFFFFF, kBlack = 0;

class ShapesRun : public test::RunnerFolderTest {
 protected:
  // Runs one draw event (after the surface is made and targeted, cleared black).
  std::vector<std::string> Run(test::PackageWriter& w, const std::string& before, const std::string& draw) {
    const std::string code = before + Do("surface_create", {64, 48}) + Do("surface_set_target", {1}) +
                             Do("draw_clear", {0}) + draw + Call("surface_reset_target", 0) + Discard();
    test::ObjectDef o;
    o.name = "painter";
    o.events = {
        {kDraw, 0,
         w.addProgram("krl_Object_painter_Draw_0", test::Assembler().allowUnboundNames().assemble(
                                                       code + probes_ + Call("game_end", 0) + Discard() + "exit.i"))}};
    const test::ProcessResult r = RunPackage(test::OneInstanceGame(w, {o}), {"-noerrors"});
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_EQ(r.out.find("Error"), std::string::npos) << r.out;
    output_ = r.out + r.err;
    return test::SaidLines(r.out);
  }
  std::string probes_;
  std::string output_;  // everything the last run printed
};

TEST_F(ShapesRun, CirclesAndThickLinesCoverTheirPixels) {
  test::PackageWriter w;
  const uint32_t said = w.addString("said:");
  const std::string draw = Do("draw_set_colour", {kWhite}) + Do("draw_circle", {32, 24, 10, 0}) +
                           Do("draw_set_colour", {kGreen}) + Do("draw_line_width", {10, 40, 50, 40, 4});
  // With the primitive offsets on, a line at y 40 four wide covers rows 39 to 42.
  for (auto [x, y] : {std::pair{32, 15}, {41, 24}, {32, 12}, {43, 24}, {30, 38}, {30, 39}, {30, 42}, {30, 43}})
    probes_ += Probe(said, x, y);
  EXPECT_EQ(Run(w, "", draw),
            (std::vector<std::string>{Colour(kWhite), Colour(kWhite), Colour(kBlack), Colour(kBlack), Colour(kBlack),
                                      Colour(kGreen), Colour(kGreen), Colour(kBlack)}));
}

// The options chunk's bit 35 keeps the primitive offsets of one pixel;
// without it they are 0 and a thick line at y 20 four wide covers rows 18 to 21.
TEST_F(ShapesRun, ThickLinesMoveWithThePrimitiveOffsetsOfTheOptions) {
  struct Case {
    uint64_t bits;
    std::vector<std::string> rows17to23;
  } cases[] = {
      {1ull << 35, {"0", "0", "65280", "65280", "65280", "65280", "0"}},
      {0, {"0", "65280", "65280", "65280", "65280", "0", "0"}},
  };
  for (const Case& c : cases) {
    test::PackageWriter w;
    test::ChunkBody& b = w.chunk("OPTN");
    b.i32(static_cast<int32_t>(0x80000000u)).u32(2).u64(c.bits).u32(0).u32(0);
    for (int i = 0; i < 9; ++i) b.u32(0);
    b.u32(0);
    const uint32_t said = w.addString("said:");
    probes_.clear();
    for (int y = 17; y <= 23; ++y) probes_ += Probe(said, 30, y);
    EXPECT_EQ(Run(w, "", Do("draw_set_colour", {kGreen}) + Do("draw_line_width", {10, 20, 50, 20, 4})), c.rows17to23)
        << c.bits;
  }
}

// A 2 x 2 sprite (red, green / blue, white) at (64, 32) of a 256 x 256 page.
void WriteQuadSprite(test::PackageWriter& w) {
  std::vector<uint32_t> page(256 * 256, 0xFF000000u);
  page[32 * 256 + 64] = 0xFF0000FFu;
  page[32 * 256 + 65] = 0xFF00FF00u;
  page[33 * 256 + 64] = 0xFFFF0000u;
  page[33 * 256 + 65] = 0xFFFFFFFFu;
  test::WriteTexturePage(w, test::PngFile(page, 256, 256), 256, 256);
  test::PageEntryDesc e;
  e.x = 64, e.y = 32;
  e.w = e.h = e.cropWidth = e.cropHeight = e.width = e.height = 2;
  test::WritePageEntries(w, {e});
  test::SpriteRecordDesc s;
  s.name = "spr_quad";
  s.width = s.height = 2;
  s.bbox[2] = s.bbox[3] = 1;
  s.collisionKind = 0;
  s.entries = {"tpe0"};
  test::WriteSprites(w, {s});
}
// Waits for the page: until it is ready the event ends and runs again next frame.
std::string WaitForPage() {
  return Do("sprite_prefetch", {0}) + Arg(0) + Call("texture_is_ready", 1) + "conv.v.b\nbt ready\nexit.i\nready:\n";
}
// A vertex of the current primitive with texture coordinates.
std::string Vertex(double x, double y, double u, double v) { return Do("draw_vertex_texture", {x, y, u, v}); }

TEST_F(ShapesRun, PrimitivesMapAFramesTextureAndAStrayVertexSpoilsNoLaterDraw) {
  test::PackageWriter w;
  WriteQuadSprite(w);
  const uint32_t said = w.addString("said:");
  // sprite_get_texture(spr_quad, 0) kept in self.t for the textured primitives.
  const std::string texture = Arg(0) + Arg(0) + Call("sprite_get_texture", 2) + "pop.v.v self.t\n";
  const std::string begin = "push.v self.t\n" + Arg(5) + Call("draw_primitive_begin_texture", 2) + Discard();
  const std::string beginList = "push.v self.t\n" + Arg(4) + Call("draw_primitive_begin_texture", 2) + Discard();
  std::string draw = Do("draw_set_colour", {kWhite}) + texture + begin + Vertex(0, 0, 0, 0) + Vertex(8, 0, 1, 0) +
                     Vertex(0, 8, 0, 1) + Vertex(8, 8, 1, 1) + Call("draw_primitive_end", 0) + Discard();
  // Two whole triangles and a stray vertex on the page's texture, then the
  // sprite from the same page: its quad keeps its two triangles.
  draw += beginList;
  for (auto [x, y] : {std::pair{20, 40}, {30, 40}, {20, 47}, {34, 40}, {44, 40}, {34, 47}, {60, 0}})
    draw += Vertex(x, y, 0, 0);
  draw += Call("draw_primitive_end", 0) + Discard() + Do("draw_sprite_ext", {0, 0, 40, 10, 2, 2, 0, kWhite, 1});
  for (auto [x, y] :
       {std::pair{0, 0}, {7, 0}, {0, 7}, {7, 7}, {40, 10}, {43, 10}, {40, 13}, {43, 13}, {39, 9}, {44, 14}, {21, 41}})
    probes_ += Probe(said, x, y);
  EXPECT_EQ(Run(w, WaitForPage(), draw),
            (std::vector<std::string>{Colour(kRed), Colour(kGreen), Colour(kBlue), Colour(kWhite), Colour(kRed),
                                      Colour(kGreen), Colour(kBlue), Colour(kWhite), Colour(kBlack), Colour(kBlack),
                                      Colour(kRed)}));
}

// A path is drawn as a line strip of a vertex every four pixels: a long one
// goes in parts, and one needing more vertices than a drawn path may have is
// skipped, reported once, while the game goes on drawing.
TEST_F(ShapesRun, LongPathsDrawInPartsAndTooLongOnesAreSkippedOnce) {
  test::PackageWriter w;
  const uint32_t said = w.addString("said:");
  const auto path = [](const std::string& name, double x1, double y1, double x2, double y2) {
    return Call("path_add", 0) + "pop.v.v global." + name + "\n" +
           Call("path_add_point", {"push.v global." + name + "\n", Arg(x1), Arg(y1), Arg(100)}) + Discard() +
           Call("path_add_point", {"push.v global." + name + "\n", Arg(x2), Arg(y2), Arg(100)}) + Discard();
  };
  const auto draw = [](const std::string& name) {
    return Call("draw_path", {"push.v global." + name + "\n", Arg(0), Arg(0), Arg(1)}) + Discard();
  };
  // Paths are closed unless told otherwise: there and back. Rows through
  // pixel centres, so the lines light them.
  const std::string before =
      path("endless", 0, 10.5, 6e8, 10.5) + path("long", 0, 20.5, 200000, 20.5) + path("short", 0, 30.5, 60, 30.5);
  const std::string code =
      Do("draw_set_colour", {kWhite}) + draw("endless") + draw("endless") + draw("long") + draw("short");
  for (auto [x, y] : {std::pair{30, 10}, {30, 20}, {30, 30}}) probes_ += Probe(said, x, y);
  EXPECT_EQ(Run(w, before, code), (std::vector<std::string>{Colour(kBlack), Colour(kWhite), Colour(kWhite)}));
  const std::string line = "Path drawing skipped: 300000001 vertices asked for, at most 1048576 are drawn at once\n";
  const size_t at = output_.find(line);
  EXPECT_NE(at, std::string::npos) << output_;
  EXPECT_EQ(output_.find(line, at + 1), std::string::npos) << "reported once";
}

// A 4 x 4 nine-slice of one-pixel borders, every side and the centre
// repeated, stretched far past the surface: only the tiles on the surface
// are made, so the draw is as quick as a small one and shows the same
// pixels. The border is red, the centre a green and blue checkerboard.
TEST_F(ShapesRun, ARepeatedNineSliceFarLargerThanTheTargetMakesOnlyTheTilesOnIt) {
  test::PackageWriter w;
  std::vector<uint32_t> page(16 * 16, 0xFF0000FFu);
  const uint32_t green = 0xFF00FF00u, blue = 0xFFFF0000u;
  page[1 * 16 + 1] = green, page[1 * 16 + 2] = blue, page[2 * 16 + 1] = blue, page[2 * 16 + 2] = green;
  test::WriteTexturePage(w, test::PngFile(page, 16, 16), 16, 16);
  test::PageEntryDesc e;
  e.w = e.h = e.cropWidth = e.cropHeight = e.width = e.height = 4;
  test::WritePageEntries(w, {e});
  test::SpriteRecordDesc sprite;
  sprite.name = "spr_frame";
  sprite.width = sprite.height = 4;
  sprite.bbox[2] = sprite.bbox[3] = 3;
  sprite.collisionKind = 0;
  sprite.version = 3;
  sprite.nineSlice = "nine";
  sprite.entries = {"tpe0"};
  test::ChunkBody& b = test::WriteSprites(w, {sprite});
  test::WriteNineSlice(b, "nine", {1, 1, 1, 1, 1, 1, 1, 1, 1, 1});
  const uint32_t said = w.addString("said:");
  const std::string draw = Do("draw_sprite_stretched", {0, 0, 0, 0, 128000, 128000}) +
                           Do("draw_sprite_stretched", {0, 0, 0, 0, std::numeric_limits<double>::infinity(), 16});
  for (auto [x, y] : {std::pair{0, 0}, {40, 0}, {1, 1}, {2, 1}, {40, 30}, {41, 30}, {63, 47}})
    probes_ += Probe(said, x, y);
  EXPECT_EQ(Run(w, WaitForPage(), draw),
            (std::vector<std::string>{Colour(kRed), Colour(kRed), Colour(kGreen), Colour(kBlue), Colour(kGreen),
                                      Colour(kBlue), Colour(kGreen)}));
}

}  // namespace
