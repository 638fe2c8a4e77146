// A whole frame of a written game whose draw event draws the rig skeleton
// sprite with draw_skeleton (half way through its walk, the arm turned 45
// degrees, scaled 4) from a page of four coloured quarters, compared with the
// committed image (tests/Kovra/golden); with KOVRA_UPDATE_GOLDEN set a run
// writes it anew instead of comparing.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "../Files/Animation/SkeletonRig.h"
#include "support/Assembler.h"
#include "support/GoldenFrame.h"
#include "support/ImageFiles.h"
#include "support/ObjectChunk.h"
#include "support/OneInstanceGame.h"
#include "support/PackageWriter.h"
#include "support/RoomChunk.h"
#include "support/ScriptText.h"
#include "support/SpriteChunkWriter.h"

namespace {

using namespace test::script;

constexpr int32_t kCreate = 0, kDraw = 8, kGuiEnd = 75;
constexpr uint32_t kRed = 0xFF0000FFu, kGreen = 0xFF00FF00u, kBlue = 0xFFFF0000u, kWhite = 0xFFFFFFFFu;

// The rig's 64 x 64 page: its body region (16 x 16 at the corner) in four
// quarters, red, green / blue, white; the rest clear.
std::vector<uint32_t> PagePixels() {
  std::vector<uint32_t> p(64 * 64, 0);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) p[y * 64 + x] = y < 8 ? (x < 8 ? kRed : kGreen) : (x < 8 ? kBlue : kWhite);
  return p;
}

std::string Text(test::PackageWriter& w, const char* text) {
  return "push.s " + std::to_string(w.addString(text)) + "\nconv.s.v\n";
}

TEST(SkeletonGoldenRun, DrawSkeletonDrawsTheTurnedTexturedBody) {
  test::PackageWriter w;
  w.header().width = 64;
  w.header().height = 48;
  test::WriteTexturePage(w, test::PngFile(PagePixels(), 64, 64), 64, 64);
  test::WritePageEntries(w, {test::PageEntryDesc{}});
  test::SpriteRecordDesc rig = skeltest::RigSprite();
  rig.entries = {"tpe0"};
  rig.skeletonPages = {{64, 64, 0}};
  test::WriteSprites(w, {rig});

  const std::string create = Arg(0) + "pop.v.v global.ready\nexit.i";
  // alpha, colour, rot, yscale, xscale, y, x, frame, skin, animation, sprite
  const std::string draw = Arg(1) + Arg(0xFFFFFF) + Arg(0) + Arg(4) + Arg(4) + Arg(24) + Arg(32) + Arg(15) +
                           Text(w, "default") + Text(w, "walk") + Arg(0) + Call("draw_skeleton", 11) + Discard() +
                           "exit.i";
  // Saved once the page is resident and two more frames have drawn with it.
  const std::string guiEnd = Arg(0) + Call("sprite_prefetch", 1) + Discard() + Arg(0) + Call("texture_is_ready", 1) +
                             "conv.v.b\nbt ready\nexit.i\nready:\n" + "push.v global.ready\n" + Arg(1) +
                             "add.v.v\npop.v.v global.ready\npush.v global.ready\n" + Arg(3) + "set.v.v lt\nbt wait\n" +
                             Text(w, "frame.png") + Call("screen_save", 1) + Discard() + Call("game_end", 0) +
                             Discard() + "exit.i\nwait:\nexit.i";
  auto program = [&w](const std::string& name, const std::string& code) {
    return w.addProgram(name, test::Assembler().allowUnboundNames().assemble(code));
  };
  test::ObjectDef drawer;
  drawer.name = "obj_drawer";
  drawer.events = {{kCreate, 0, program("krl_Object_obj_drawer_Create_0", create)},
                   {kDraw, 0, program("krl_Object_obj_drawer_Draw_0", draw)},
                   {kDraw, kGuiEnd, program("krl_Object_obj_drawer_Draw_75", guiEnd)}};
  test::RoomDef room;
  room.width = 64;
  room.height = 48;
  test::RoomLayerDef layer;
  layer.name = "Instances";
  layer.instances = {100001};
  room.layers = {layer};
  const test::SavedFrame frame = test::RunAndReadFrame(test::OneInstanceGame(w, {drawer}, room), "frame.png");
  ASSERT_EQ(frame.run.exitCode, 0) << frame.run.out << frame.run.err;
  EXPECT_EQ(frame.run.err.find("Sanitizer"), std::string::npos) << frame.run.err;
  ASSERT_EQ(frame.image.width, 64) << frame.run.out << frame.run.err;

  const std::string golden = std::string(KOVRA_TEST_SOURCE_DIR) + "/Kovra/golden/skeleton_walk_64x48.png";
  if (std::getenv("KOVRA_UPDATE_GOLDEN") != nullptr) {
    const std::vector<uint8_t> png = test::PngFile(frame.image.pixels, frame.image.width, frame.image.height);
    std::ofstream(golden, std::ios::binary).write(reinterpret_cast<const char*>(png.data()),
                                                  static_cast<std::streamsize>(png.size()));
    return;
  }
  EXPECT_EQ(test::CompareWithGolden(frame.image, golden), "");
  // The body's centre is the arm's origin at (32, 24); far from it, nothing.
  EXPECT_EQ(test::CheckProbes(frame.image, {{2, 2, 0xFF000000u}, {61, 45, 0xFF000000u}}), "");
}

}  // namespace
