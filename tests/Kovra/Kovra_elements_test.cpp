// Whole 64 x 48 frames of rooms whose layers hold elements, drawn offscreen
// by the runner: tile maps (orientation bits, the global mask, the fast
// route's truncated position against the general route's exact one), a
// background filling the frame under a sprite element, and instances drawn
// by their sprite or by their own draw event.
#include <gtest/gtest.h>

#include <string>
#include <vector>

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

constexpr uint32_t kBlack = 0xFF000000u, kRed = 0xFF0000FFu, kGreen = 0xFF00FF00u, kBlue = 0xFFFF0000u;
constexpr int32_t kCreate = 0, kDraw = 8, kGuiEnd = 75;

// One 40 x 8 texture page: a tile set of four 8 x 8 tiles (transparent,
// red, green, red left half and blue right half) at x 0, an 8 x 8 green
// sprite at x 32.
std::vector<uint32_t> PagePixels() {
  std::vector<uint32_t> p(40 * 8, 0);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 40; ++x) {
      const int tile = x / 8;
      uint32_t c = 0;
      if (tile == 1) c = kRed;
      else if (tile == 2) c = kGreen;
      else if (tile == 3) c = x % 8 < 4 ? kRed : kBlue;
      else if (tile == 4) c = kGreen;
      p[y * 40 + x] = c;
    }
  return p;
}

struct Scene {
  std::vector<test::RoomLayerDef> layers;  // the saver's instance layer is added in front
  std::string create;  // more code for the saver's create event
  struct Placed {
    // 1 plain (sprite, no draw event), 2 drawer (sprite and a draw event),
    // 3 leaver (destroys itself in its draw event), 4 mover (moves to the
    // saver's layer in its draw event)
    int32_t object;
    int32_t x, y;
  };
  std::vector<Placed> placed;  // on a layer at depth 0
};

// The saver saves the frame once the page is resident and two more frames
// have drawn with it, then ends the game.
test::SavedFrame Run(const Scene& scene) {
  test::PackageWriter w;
  w.header().width = 64;
  w.header().height = 48;
  test::WriteTexturePage(w, test::PngFile(PagePixels(), 40, 8), 40, 8);
  std::vector<test::PageEntryDesc> entries(3);
  entries[0].w = entries[0].cropWidth = entries[0].width = 32;
  entries[0].h = entries[0].cropHeight = entries[0].height = 8;
  entries[1].x = 32;
  entries[1].w = entries[1].cropWidth = entries[1].width = 8;
  entries[1].h = entries[1].cropHeight = entries[1].height = 8;
  // The tile set again, its transparent first column trimmed off the page.
  entries[2].x = 1;
  entries[2].xOffset = 1;
  entries[2].w = entries[2].cropWidth = 31;
  entries[2].width = 32;
  entries[2].h = entries[2].cropHeight = entries[2].height = 8;
  test::WritePageEntries(w, entries);
  std::vector<test::SpriteRecordDesc> sprites(1);
  sprites[0].name = "spr_green";
  sprites[0].width = sprites[0].height = 8;
  sprites[0].bbox[2] = sprites[0].bbox[3] = 7;
  sprites[0].collisionKind = 0;
  sprites[0].entries = {"tpe1"};
  test::WriteSprites(w, sprites);
  std::vector<test::BackgroundRecordDesc> sets(2);
  for (size_t k = 0; k < 2; ++k) {
    sets[k].name = k == 0 ? "ts_tiles" : "ts_trimmed";
    sets[k].entry = k == 0 ? "tpe0" : "tpe2";
    sets[k].separatorX = sets[k].separatorY = 0;
    sets[k].columns = 4;
    sets[k].frames = 1;
    sets[k].tileFrames = {0, 1, 2, 3};
  }
  test::WriteBackgrounds(w, sets);

  const uint32_t shot = w.addString("frame.png");
  const std::string create = Arg(0) + "pop.v.v global.ready\n" + scene.create + "exit.i";
  const std::string guiEnd = Arg(0) + Call("sprite_prefetch", 1) + Discard() + Arg(0) + Call("texture_is_ready", 1) +
                             "conv.v.b\nbt ready\nexit.i\nready:\n" + "push.v global.ready\n" + Arg(1) +
                             "add.v.v\npop.v.v global.ready\npush.v global.ready\n" + Arg(3) +
                             "set.v.v lt\nbt wait\npush.s " + std::to_string(shot) + "\nconv.s.v\n" +
                             Call("screen_save", 1) + Discard() + Call("game_end", 0) + Discard() +
                             "exit.i\nwait:\nexit.i";
  const std::string draw = Arg(0x0000FF) + Call("draw_set_colour", 1) + Discard() + Arg(0) + Arg(47) + Arg(63) +
                           Arg(40) + Arg(56) + Call("draw_rectangle", 5) + Discard() + "exit.i";
  auto program = [&w](const std::string& name, const std::string& code) {
    return w.addProgram(name, test::Assembler().allowUnboundNames().assemble(code));
  };
  const uint32_t saverLayer = w.addString("Saver");
  const std::string leave = Call("instance_destroy", 0) + Discard() + "exit.i";
  const std::string move = "push.v self.id\npush.s " + std::to_string(saverLayer) + "\nconv.s.v\n" +
                           Call("layer_add_instance", 2) + Discard() + "exit.i";
  std::vector<test::ObjectDef> objects(5);
  objects[0].name = "obj_saver";
  objects[0].events = {{kCreate, 0, program("krl_Object_obj_saver_Create_0", create)},
                       {kDraw, kGuiEnd, program("krl_Object_obj_saver_Draw_75", guiEnd)}};
  objects[1].name = "obj_plain";
  objects[1].sprite = 0;
  objects[2].name = "obj_drawer";
  objects[2].sprite = 0;
  objects[2].events = {{kDraw, 0, program("krl_Object_obj_drawer_Draw_0", draw)}};
  objects[3].name = "obj_leaver";
  objects[3].events = {{kDraw, 0, program("krl_Object_obj_leaver_Draw_0", leave)}};
  objects[4].name = "obj_mover";
  objects[4].events = {{kDraw, 0, program("krl_Object_obj_mover_Draw_0", move)}};

  test::RoomDef room;
  room.name = "rm";
  room.width = 64;
  room.height = 48;
  test::RoomLayerDef saver;
  saver.name = "Saver";
  saver.id = 1;
  saver.kind = 2;
  saver.depth = -1000;
  saver.instances = {100001};
  room.layers = {saver};
  test::RoomLayerDef things;
  things.name = "Things";
  things.id = 2;
  things.kind = 2;
  things.depth = 0;
  for (size_t k = 0; k < scene.placed.size(); ++k) {
    const int32_t id = 100002 + static_cast<int32_t>(k);
    room.instances.push_back(test::RoomInstanceDef{scene.placed[k].x, scene.placed[k].y, scene.placed[k].object, id});
    room.creationOrder.push_back(id);
    things.instances.push_back(id);
  }
  if (!things.instances.empty()) room.layers.push_back(things);
  for (const test::RoomLayerDef& l : scene.layers) room.layers.push_back(l);
  return test::RunAndReadFrame(test::OneInstanceGame(w, objects, room), "frame.png");
}

test::RoomLayerDef TilemapLayer(int32_t tileSet, std::vector<uint32_t> cells, float x = 0) {
  test::RoomLayerDef l;
  l.name = "Map";
  l.id = 10;
  l.kind = 4;
  l.depth = 100;
  l.x = x;
  l.tileSet = tileSet;
  l.mapWidth = static_cast<int32_t>(cells.size());
  l.mapHeight = 1;
  l.cells = std::move(cells);
  return l;
}

void Expect(const Scene& scene, const std::vector<test::FrameProbe>& probes, const std::string& what) {
  const test::SavedFrame frame = Run(scene);
  EXPECT_EQ(frame.run.exitCode, 0) << what << frame.run.out << frame.run.err;
  ASSERT_EQ(frame.image.width, 64) << what << frame.run.out << frame.run.err;
  EXPECT_EQ(frame.run.out.find("Error"), std::string::npos) << what << frame.run.out;
  EXPECT_EQ(test::CheckProbes(frame.image, probes), "") << what;
}

// Words 1, 2, 3 mirrored and 3 turned a quarter clockwise; with the global
// mask at the index bits the orientation bits are dropped.
TEST(ElementFrames, TileWordsShowTheirTilesOriented) {
  const std::vector<uint32_t> cells = {1, 2, 3 | 0x10000000u, 3 | 0x40000000u};
  Scene plain;
  plain.layers = {TilemapLayer(0, cells)};
  Expect(plain,
         {{0, 0, kRed},
          {8, 0, kGreen},
          {16, 0, kBlue},
          {23, 0, kRed},
          {24, 0, kRed},
          {31, 0, kRed},
          {24, 7, kBlue},
          {31, 7, kBlue},
          {32, 0, kBlack}},
         "default mask");
  Scene masked = plain;
  masked.create = Arg(0x7FFFF) + Call("tilemap_set_global_mask", 1) + Discard();
  Expect(masked, {{16, 0, kRed}, {31, 0, kBlue}, {24, 7, kRed}}, "global mask 0x7FFFF");
}

// A map at x 10.7: the page route draws it from x 10, the general route of
// the trimmed page from 10.7 (pixel 10's centre lies left of it).
TEST(ElementFrames, TheFastRouteTruncatesThePositionTheGeneralRouteDoesNot) {
  Scene fast;
  fast.layers = {TilemapLayer(0, {1}, 10.7f)};
  Expect(fast, {{9, 0, kBlack}, {10, 0, kRed}, {17, 0, kRed}, {18, 0, kBlack}}, "untrimmed");
  Scene general;
  general.layers = {TilemapLayer(1, {1}, 10.7f)};
  Expect(general, {{10, 0, kBlack}, {11, 0, kRed}, {18, 0, kRed}, {19, 0, kBlack}}, "trimmed");
}

// A background without a sprite fills the frame with its colour; a sprite
// element at (8, 8) shows over it only from the nearer layer. A y flip
// would move the sprite to rows 32-39.
TEST(ElementFrames, ABackgroundFillUnderASpriteElement) {
  struct Case {
    int32_t backgroundDepth, spriteDepth;
    uint32_t at8;
  } cases[] = {{100, -100, kGreen}, {-100, 100, kRed}};
  for (const Case& c : cases) {
    test::RoomLayerDef back;
    back.name = "Back";
    back.id = 20;
    back.kind = 1;
    back.depth = c.backgroundDepth;
    back.bgSprite = -1;
    back.bgColour = 0xFF0000FFu;
    test::RoomLayerDef assets;
    assets.name = "Assets";
    assets.id = 21;
    assets.kind = 3;
    assets.depth = c.spriteDepth;
    test::RoomSpriteDef s;
    s.name = "green";
    s.index = 0;
    s.x = s.y = 8;
    assets.sprites = {s};
    Scene scene;
    scene.layers = {back, assets};
    Expect(scene, {{8, 8, c.at8}, {15, 15, c.at8}, {16, 16, kRed}, {8, 32, kRed}, {0, 0, kRed}, {63, 47, kRed}},
           std::to_string(c.backgroundDepth));
  }
}

// An instance without a draw event shows its sprite; one with a draw event
// shows only what the event draws (a red rectangle at the bottom right).
TEST(ElementFrames, InstancesDrawTheirSpriteOnlyWithoutADrawEvent) {
  Scene scene;
  scene.placed = {{1, 8, 8}, {2, 24, 8}};
  Expect(scene, {{8, 8, kGreen}, {15, 15, kGreen}, {24, 8, kBlack}, {31, 15, kBlack}, {60, 44, kRed}}, "instances");
}

// The walk has the next element in hand before an element draws: an
// instance that leaves its layer (destroyed, or moved to another) in its
// draw event does not cut the walk short.
TEST(ElementFrames, InstancesLeavingTheirLayerWhileDrawingDoNotEndTheWalk) {
  Scene scene;
  scene.placed = {{3, 40, 30}, {1, 8, 8}, {4, 40, 30}, {1, 24, 24}, {3, 40, 30}, {1, 8, 32}};
  Expect(scene, {{8, 8, kGreen}, {24, 24, kGreen}, {8, 32, kGreen}}, "leaving");
}

}  // namespace
