// Small surfaces drawn offscreen by the runner and read back: row order,
// clears with alpha, copies, the scissor, blending, the world matrix, float
// formats and a saved PNG.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Files/Image/Image_Decode.h"
#include "Platform/MemoryManager.h"
#include "support/ScriptText.h"
#include "support/Assembler.h"
#include "support/ObjectChunk.h"
#include "support/OneInstanceGame.h"
#include "support/PackageScript.h"
#include "support/PackageWriter.h"
#include "support/RoomChunk.h"
#include "support/RunFolder.h"
#include "support/RunnerProcess.h"
#include "support/SaidLines.h"

namespace {

using namespace test::script;

constexpr int32_t kDraw = 8;

std::string Var(const std::string& name) { return "push.v self." + name + "\n"; }
std::string Store(const std::string& name) { return "pop.v.v self." + name + "\n"; }
// name = surface_create(w, h[, format])
std::string Create(const std::string& name, int w, int h, int format = -1) {
  if (format < 0) return Arg(h) + Arg(w) + Call("surface_create", 2) + Store(name);
  return Arg(format) + Arg(h) + Arg(w) + Call("surface_create", 3) + Store(name);
}
std::string Target(const std::string& name) { return Var(name) + Call("surface_set_target", 1) + Discard(); }
std::string Reset() { return Call("surface_reset_target", 0) + Discard(); }
std::string Clear(uint32_t colour) { return Arg(colour) + Call("draw_clear", 1) + Discard(); }
std::string Fill(uint32_t colour, int x1, int y1, int x2, int y2) {
  return Arg(colour) + Call("draw_set_colour", 1) + Discard() + Arg(0) + Arg(y2) + Arg(x2) + Arg(y1) + Arg(x1) +
         Call("draw_rectangle", 5) + Discard();
}
std::string Pixel(const std::string& surface, int x, int y, const char* builtin = "surface_getpixel") {
  return Arg(y) + Arg(x) + Var(surface) + Call(builtin, 3);
}

struct Image {
  int32_t width = 0, height = 0;
  std::vector<uint32_t> pixels;  // bytes R, G, B, A
  uint32_t At(int32_t x, int32_t y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};
Image ReadPng(const std::string& path) {
  Image image;
  std::ifstream in(path, std::ios::binary);
  const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  PngReader reader{};
  uint8_t* decoded = PNG_DecodeWithReader(&reader, bytes.data(), static_cast<uint32_t>(bytes.size()), &image.width,
                                          &image.height, false);
  PNG_ReleaseReader(&reader, false);
  if (decoded == nullptr) return {};
  image.pixels.resize(static_cast<size_t>(image.width) * image.height);
  std::memcpy(image.pixels.data(), decoded, image.pixels.size() * 4);
  MemoryManager::Free(decoded);
  return image;
}

class SurfaceStatesRun : public ::testing::Test {
 protected:
  uint32_t Text(const char* s) { return w_.addString(s); }

  // One 64 x 64 room whose painter runs the code in its draw event and
  // ends the game; the saved file "d1.png" is read back when present.
  std::vector<std::string> Run(const std::string& draw, Image* saved) {
    const test::RunFolder scratch;
    if (!scratch.made()) return {"no scratch folder"};
    const std::string folder = scratch.path();
    test::ObjectDef o;
    o.name = "painter";
    o.events = {{kDraw, 0,
                 w_.addProgram("krl_Object_painter_Draw_0", test::Assembler().allowUnboundNames().assemble(
                                                                draw + Call("game_end", 0) + Discard() + "exit.i"))}};
    test::RoomDef room;
    room.name = "rm";
    room.width = room.height = 64;
    const test::Package p = test::OneInstanceGame(w_, {o}, room);
    const std::string path = scratch.WritePackage(p);
    test::ProcessOptions options = scratch.OffscreenOptions();
    const test::ProcessResult r = test::RunProcess(KOVRA_EXE, {"-game", path}, options);
    const std::string list = folder + "/found.txt";
    std::system(("find '" + folder + "' -name d1.png > '" + list + "'").c_str());
    std::string png;
    std::getline(std::ifstream(list), png);
    if (saved != nullptr && !png.empty()) *saved = ReadPng(png);
    EXPECT_FALSE(r.timedOut) << r.out << r.err;
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    return test::SaidLines(r.out);
  }

  test::PackageWriter w_;
  const test::script::PackageScript prog_{w_, " "};
};

TEST_F(SurfaceStatesRun, SurfacesKeepTheirTopRowFirstThroughReadsSavesAndCopies) {
  const uint32_t file = Text("d1.png");
  std::string draw;
  // A red band over the top four rows of a black 16 x 8 surface.
  draw += Create("s", 16, 8) + Target("s") + Clear(0) + Fill(0x0000FF, 0, 0, 15, 3) + Reset();
  draw += prog_.Say("top", Pixel("s", 0, 0)) + prog_.Say("bottom", Pixel("s", 0, 7));
  draw += "push.s " + std::to_string(file) + "\nconv.s.v\n" + Var("s") + Call("surface_save", 2) + Discard();
  // Copied four pixels to the right onto a black surface.
  draw += Create("d", 16, 8) + Target("d") + Clear(0) + Reset();
  draw += Var("s") + Arg(0) + Arg(4) + Var("d") + Call("surface_copy", 4) + Discard();
  draw += prog_.Say("copied", Pixel("d", 4, 0)) + prog_.Say("left", Pixel("d", 3, 0));
  // A surface copied onto itself, moved down four rows.
  draw += Var("s") + Arg(4) + Arg(0) + Var("s") + Call("surface_copy", 4) + Discard();
  draw += prog_.Say("self", Pixel("s", 0, 4));
  // A target drawn into itself two rows down: drawn from a copy, the band
  // moves once and does not run on down the surface.
  draw += Create("q", 16, 8) + Target("q") + Clear(0) + Fill(0x0000FF, 0, 0, 15, 1) + Arg(2) + Arg(0) + Var("q") +
          Call("draw_surface", 3) + Discard() + Reset();
  draw += prog_.Say("drawn", Pixel("q", 0, 2)) + prog_.Say("below", Pixel("q", 0, 4));
  // Half-transparent blue: the alpha byte only in the _ext read.
  draw +=
      Create("t", 16, 8) + Target("t") + Arg(0.5) + Arg(0xFF0000) + Call("draw_clear_alpha", 2) + Discard() + Reset();
  draw += prog_.Say("ext", Pixel("t", 0, 0, "surface_getpixel_ext")) + prog_.Say("plain", Pixel("t", 0, 0));
  Image saved;
  const std::vector<std::string> said = Run(draw, &saved);
  EXPECT_EQ(said, (std::vector<std::string>{"top 255", "bottom 0", "copied 255", "left 0", "self 255", "drawn 255",
                                            "below 0", "ext 2147418112", "plain 16711680"}));
  ASSERT_EQ(saved.width, 16);
  ASSERT_EQ(saved.height, 8);
  EXPECT_EQ(saved.At(0, 0) & 0xFFFFFF, 0x0000FFu);  // bytes R, G, B, A
  EXPECT_EQ(saved.At(0, 7) & 0xFFFFFF, 0u);
}

TEST_F(SurfaceStatesRun, ScissorBlendingAndTheWorldMatrixShapeWhatIsDrawn) {
  std::string draw;
  draw += Create("u", 16, 8) + Target("u") + Clear(0) + Arg(4) + Arg(8) + Arg(2) + Arg(4) + Call("gpu_set_scissor", 4) +
          Discard() + Fill(0xFF0000, 0, 0, 15, 7) + Reset();
  for (const auto& [x, y] : std::vector<std::pair<int, int>>{{4, 2}, {11, 5}, {3, 2}, {12, 2}, {4, 1}, {4, 6}})
    draw += prog_.Say("scissor", Pixel("u", x, y));
  // Additive red over green.
  draw += Create("v", 4, 4) + Target("v") + Clear(0x00FF00) + Arg(1) + Call("gpu_set_blendmode", 1) + Discard() +
          Fill(0x0000FF, 0, 0, 3, 3) + Arg(0) + Call("gpu_set_blendmode", 1) + Discard() + Reset();
  draw += prog_.Say("blend", Pixel("v", 1, 1));
  // A world matrix moving drawing 8 to the right.
  draw += Create("m", 16, 8) + Target("m") + Clear(0) + Arg(1) + Arg(1) + Arg(1) + Arg(0) + Arg(0) + Arg(0) + Arg(0) +
          Arg(0) + Arg(8) + Call("matrix_build", 9) + Arg(2) + Call("matrix_set", 2) + Discard() +
          Fill(0x0000FF, 0, 0, 3, 7) + Call("matrix_build_identity", 0) + Arg(2) + Call("matrix_set", 2) + Discard() +
          Reset();
  draw += prog_.Say("moved", Pixel("m", 8, 0)) + prog_.Say("origin", Pixel("m", 0, 0));
  // A float surface reads back as channels.
  draw += Create("f", 4, 4, 15) + Target("f") + Clear(0x0000FF) + Reset();
  draw += prog_.Say("channels", Pixel("f", 0, 0) + Call("array_length", 1)) +
          prog_.Say("channels_ext", Pixel("f", 0, 0, "surface_getpixel_ext") + Call("array_length", 1));
  // Clears ignore the scissor and the colour-write mask.
  const std::string writes = Call("gpu_set_colourwriteenable", 4) + Discard();
  draw += Create("c", 16, 8) + Target("c") + Arg(1) + Arg(1) + Arg(0) + Arg(0) + Call("gpu_set_scissor", 4) +
          Discard() + Arg(0) + Arg(0) + Arg(0) + Arg(0) + writes + Clear(0x0000FF) + Arg(1) + Arg(1) + Arg(1) +
          Arg(1) + writes + Arg(8) + Arg(16) + Arg(0) + Arg(0) + Call("gpu_set_scissor", 4) + Discard() + Reset();
  draw += prog_.Say("cleared", Pixel("c", 15, 7));
  // Only red (and alpha) of white over black.
  draw += Create("k", 4, 4) + Target("k") + Clear(0) + Arg(1) + Arg(0) + Arg(0) + Arg(1) + writes +
          Fill(0xFFFFFF, 0, 0, 3, 3) + Arg(1) + Arg(1) + Arg(1) + Arg(1) + writes + Reset();
  draw += prog_.Say("masked", Pixel("k", 1, 1));
  draw += prog_.Say("gpu", Call("gpu_get_blendmode", 0));
  const std::vector<std::string> said = Run(draw, nullptr);
  EXPECT_EQ(said, (std::vector<std::string>{"scissor 16711680", "scissor 16711680", "scissor 0", "scissor 0",
                                            "scissor 0", "scissor 0", "blend 65535", "moved 255", "origin 0",
                                            "channels 3", "channels_ext 4", "cleared 255", "masked 255", "gpu 0"}));
}


TEST_F(SurfaceStatesRun, AStretchedSurfaceIsBlendedWithFilteringAndBlockyWithout) {
  // A 2 x 1 surface, black then red, stretched over 8 x 1.
  std::string draw = Create("src", 2, 1) + Target("src") + Clear(0) + Fill(0x0000FF, 1, 0, 1, 0) + Reset();
  for (const int filter : {1, 0}) {
    const std::string dst = "dst" + std::to_string(filter);
    draw += Create(dst, 8, 1) + Target(dst) + Clear(0) + Arg(filter) + Call("gpu_set_texfilter", 1) + Discard() +
            Arg(1) + Arg(8) + Arg(0) + Arg(0) + Var("src") + Call("draw_surface_stretched", 5) + Discard() + Reset();
    for (int x = 0; x < 8; ++x) draw += prog_.Say(std::to_string(filter), Pixel(dst, x, 0));
  }
  draw += Arg(0) + Call("gpu_set_texfilter", 1) + Discard();
  // Registered with one argument, it takes none: the call's count reaches it.
  draw += prog_.Say("aniso", Call("gpu_get_tex_max_aniso", 0));
  const std::vector<std::string> said = Run(draw, nullptr);
  ASSERT_EQ(said.size(), 17u) << ::testing::PrintToString(said);
  EXPECT_EQ(said[16], "aniso 16");
  const int filtered[8] = {0, 0, 32, 96, 159, 223, 255, 255};
  for (int x = 0; x < 8; ++x) {
    SCOPED_TRACE(x);
    int value = -1;
    ASSERT_EQ(std::sscanf(said[x].c_str(), "1 %d", &value), 1) << said[x];
    EXPECT_NEAR(value, filtered[x], 1);
    EXPECT_EQ(said[8 + x], "0 " + std::to_string(x < 4 ? 0 : 255));
  }
}

TEST_F(SurfaceStatesRun, TiledSurfacesRepeatFromTheirPositionAcrossTheRoom) {
  // A 64 x 1 surface red in its first column, tiled at x 10 and at x -10.
  std::string draw = Create("tile", 64, 1) + Target("tile") + Clear(0) + Fill(0x0000FF, 0, 0, 0, 0) + Reset();
  for (const int x : {10, -10}) {
    const std::string dst = x > 0 ? "right" : "left";
    draw += Create(dst, 64, 1) + Target(dst) + Clear(0) + Arg(0) + Arg(x) + Var("tile") +
            Call("draw_surface_tiled", 3) + Discard() + Reset();
    for (const int at : {x > 0 ? 9 : 53, x > 0 ? 10 : 54, x > 0 ? 11 : 55})
      draw += prog_.Say(dst + std::to_string(at), Pixel(dst, at, 0));
  }
  EXPECT_EQ(Run(draw, nullptr), (std::vector<std::string>{"right9 0", "right10 255", "right11 0", "left53 0",
                                                          "left54 255", "left55 0"}));
}

TEST_F(SurfaceStatesRun, AStencilWrittenWithoutColourLimitsTheNextDraw) {
  const std::string writes = Call("gpu_set_colourwriteenable", 4) + Discard();
  const auto state = [](const char* name, double v) { return Arg(v) + Call(name, 1) + Discard(); };
  // Alone, and after a draw elsewhere: the new surface's texture is made
  // while that draw's texture is still set for drawing.
  for (const bool drawnBefore : {false, true}) {
    SCOPED_TRACE(drawnBefore);
    w_ = test::PackageWriter();
    std::string draw = drawnBefore ? Fill(0x00FF00, 0, 0, 3, 3) : "";
    // The stencil set to 1 over the left half with colour writes off, then
    // blue wherever it holds 1.
    draw += Create("st", 16, 8) + Target("st") + Clear(0) + state("gpu_set_stencil_enable", 1) +
            state("gpu_set_stencil_func", 8) + state("gpu_set_stencil_pass", 3) + state("gpu_set_stencil_ref", 1) +
            Arg(0) + Arg(0) + Arg(0) + Arg(0) + writes + Fill(0xFFFFFF, 0, 0, 7, 7) + Arg(1) + Arg(1) + Arg(1) + Arg(1) +
            writes + state("gpu_set_stencil_func", 3) + state("gpu_set_stencil_pass", 1) +
            Fill(0xFF0000, 0, 0, 15, 7) + state("gpu_set_stencil_enable", 0) + state("gpu_set_stencil_func", 8) +
            Reset();
    draw += prog_.Say("stencil", Pixel("st", 2, 2)) + prog_.Say("stencil", Pixel("st", 10, 2));
    EXPECT_EQ(Run(draw, nullptr), (std::vector<std::string>{"stencil 16711680", "stencil 0"}));
  }
}

}  // namespace
