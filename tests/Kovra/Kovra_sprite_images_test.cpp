// A written game whose texture pages are a PNG, a plain QOIF and a
// bzip2-packed QOIF image: the runner decodes each, draws a sprite from
// each into a surface and reads the pixels back; two sprites of one name
// answer asset_get_index with the later one while each keeps its name.
#include <gtest/gtest.h>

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

std::string Text(uint32_t s) { return "push.s " + std::to_string(s) + "\nconv.s.v\n"; }
// Says what the value's code leaves, after the prefix.
std::string SayValue(uint32_t prefix, const std::string& value) {
  return Text(prefix) + value + Call("string", 1) + "add.v.v\n" + Call("show_debug_message", 1) + Discard();
}
std::string Pixel(uint32_t r, uint32_t g, uint32_t b) { return std::to_string(r | g << 8 | b << 16); }

class SpriteImagesRun : public test::RunnerFolderTest {};

TEST_F(SpriteImagesRun, PngAndQoifPagesDrawTheirSpritesAndTheLaterOfTwoNamesWins) {
  test::PackageWriter w;
  constexpr uint32_t kPng = 0xFF2040C0u, kPlain = 0xFF80FF10u, kPacked = 0xFFFF0080u;  // bytes R, G, B, A
  const auto plain = test::QoifFile(std::vector<uint32_t>(64, kPlain), 8, 8);
  const auto packedInner = test::QoifFile(std::vector<uint32_t>(64, kPacked), 8, 8);
  test::WriteTexturePages(w, {{test::PngFile(std::vector<uint32_t>(64, kPng), 8, 8), 8, 8},
                              {plain, 8, 8},
                              {test::PackedQoif(packedInner, static_cast<uint32_t>(packedInner.size())), 8, 8}});
  std::vector<test::PageEntryDesc> entries(3);
  for (int16_t i = 0; i < 3; ++i) {
    test::PageEntryDesc& e = entries[static_cast<size_t>(i)];
    e.w = e.h = e.cropWidth = e.cropHeight = e.width = e.height = 8;
    e.page = i;
  }
  test::WritePageEntries(w, entries);
  std::vector<test::SpriteRecordDesc> sprites(5);
  const char* names[] = {"spr_png", "spr_plain", "spr_packed", "spr_twin", "spr_twin"};
  const char* pages[] = {"tpe0", "tpe1", "tpe2", "tpe0", "tpe1"};
  for (size_t i = 0; i < sprites.size(); ++i) {
    sprites[i].name = names[i];
    sprites[i].width = sprites[i].height = 8;
    sprites[i].bbox[2] = sprites[i].bbox[3] = 7;
    sprites[i].collisionKind = 0;
    sprites[i].entries = {pages[i]};
  }
  test::WriteSprites(w, sprites);

  const uint32_t said = w.addString("said:");
  const uint32_t twin = w.addString("spr_twin");
  std::string draw;
  // The pages load in the background: until all are ready the event asks again.
  for (int i = 0; i < 3; ++i) draw += Arg(i) + Call("sprite_prefetch", 1) + Discard();
  for (int i = 0; i < 3; ++i)
    draw += Arg(i) + Call("texture_is_ready", 1) + "conv.v.b\nbt ready" + std::to_string(i) + "\nexit.i\nready" +
            std::to_string(i) + ":\n";
  // Arguments go on the stack last first: surface_create(40, 8).
  draw += Arg(8) + Arg(40) + Call("surface_create", 2) + Discard() +  //
          Arg(1) + Call("surface_set_target", 1) + Discard();
  // Sprites 0, 1, 2 and the twins at x = 0, 8, 16, 24, 32.
  for (int i = 0; i < 5; ++i) draw += Arg(0) + Arg(8 * i) + Arg(0) + Arg(i) + Call("draw_sprite", 4) + Discard();
  draw += Call("surface_reset_target", 0) + Discard();
  for (int i = 0; i < 5; ++i) draw += SayValue(said, Arg(4) + Arg(8 * i + 4) + Arg(1) + Call("surface_getpixel", 3));
  draw += SayValue(said, Text(twin) + Call("asset_get_index", 1) + Call("real", 1));
  for (int i = 3; i < 5; ++i) draw += SayValue(said, Arg(i) + Call("sprite_get_name", 1));
  draw += Call("game_end", 0) + Discard() + "exit.i";

  test::ObjectDef o;
  o.name = "painter";
  o.events = {
      {kDraw, 0, w.addProgram("krl_Object_painter_Draw_0", test::Assembler().allowUnboundNames().assemble(draw))}};
  const test::ProcessResult r = RunPackage(test::OneInstanceGame(w, {o}), {"-noerrors"});
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_EQ(r.out.find("Error"), std::string::npos) << r.out;
  const auto opaque = [](uint32_t p) { return Pixel(p & 0xFF, p >> 8 & 0xFF, p >> 16 & 0xFF); };
  EXPECT_EQ(test::SaidLines(r.out),
            (std::vector<std::string>{opaque(kPng), opaque(kPlain), opaque(kPacked), opaque(kPng), opaque(kPlain), "4",
                                      "spr_twin", "spr_twin"}))
      << r.out << r.err;
}

}  // namespace
