// A written game run offscreen: a persistent controller creates two layers,
// moves itself between them, creates a layer in the second room through the
// target room and finds it there after entering that room, builds and takes
// apart tile words, and draws tiles of a package tile set (on the texture
// page) plain and mirrored in its Draw event, reading the pixels back.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "support/ScriptText.h"
#include "support/Assembler.h"
#include "support/ImageFiles.h"
#include "support/ObjectChunk.h"
#include "support/PackageWriter.h"
#include "support/RoomChunk.h"
#include "support/RunFolder.h"
#include "support/RunnerProcess.h"
#include "support/SaidLines.h"
#include "support/SpriteChunkWriter.h"

namespace {

using namespace test::script;

// Events are keyed by a type and a subtype, so kRoomStart is not a type of its own: it is subtype
// 4 and is used together with kOther.
constexpr int32_t kCreate = 0, kDraw = 8, kOther = 7, kRoomStart = 4;

// `s` is the index addString returned, not the text. The conversion to a variable is needed
// because the code that follows, such as add.v.v, works on variable operands.
std::string Str(uint32_t s) { return "push.s " + std::to_string(s) + "\nconv.s.v\n"; }
std::string Get(const std::string& v) { return "push.v " + v + "\n"; }
// Pops the top of the stack, which must already be a variable, so a value has to be pushed before
// this text.
std::string Put(const std::string& v) { return "pop.v.v " + v + "\n"; }
// Says the prefix followed by string(value), where `value` leaves one value.
std::string Say(uint32_t prefix, const std::string& value) {
  // The prefix goes on the stack first, so add.v.v joins prefix and number in that order: a value
  // of 1 under "said:has " prints "said:has 1". The final Discard drops the call's result and
  // leaves the stack as it was.
  return Str(prefix) + value + Call("string", 1) + "add.v.v\n" + Call("show_debug_message", 1) + Discard();
}
// Arguments are pushed last first, so this reads as surface_getpixel(0, x, y). The same reversal
// holds for the calls written out by hand below.
std::string Pixel(int x, int y) { return Arg(y) + Arg(x) + Arg(0) + Call("surface_getpixel", 3); }

// A 16 x 16 tile set image of four 8-pixel tiles (bytes R, G, B, A): tile 1
// red, tile 2 green, tile 3 blue, each with a white pixel at its top-left.
std::vector<uint32_t> TileImage() {
  // The words hold their bytes as 0xAABBGGRR, so 0xFF0000FF is opaque red. The array is indexed by
  // tile number; tile 0 is black.
  const uint32_t colours[4] = {0xFF000000u, 0xFF0000FFu, 0xFF00FF00u, 0xFFFF0000u};
  std::vector<uint32_t> image(16 * 16);
  // Tile number is row * 2 + column: pixel (9, 3) gives 0 * 2 + 1 = 1, red, while (8, 0) is that
  // tile's white corner.
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x)
      image[y * 16 + x] = x % 8 == 0 && y % 8 == 0 ? 0xFFFFFFFFu : colours[(y / 8) * 2 + x / 8];
  return image;
}

// Three events share the work through globals. Create makes the layers and stores the mirrored
// word; Draw repeats until the page is loaded, then says the pixels, sets global.done and goes to
// room 1; room start there says the last two lines and ends the game. If no red shows by frame
// 300, Draw says a timeout line and leaves by the same way, so the run ends and the comparison
// fails.
TEST(TilesRun, LayersTheTargetRoomTileWordsAndDrawnTiles) {
  test::PackageWriter w;
  test::PageEntryDesc entry;
  test::WritePageEntries(w, {entry});
  // Two columns without separators put the four tiles edge to edge, matching the layout TileImage
  // paints.
  test::BackgroundRecordDesc tiles;
  tiles.name = "ts_tiles";
  tiles.entry = "tpe0";
  tiles.separatorX = tiles.separatorY = 0;
  tiles.columns = 2;
  tiles.frames = 1;
  tiles.tileFrames = {0, 1, 2, 3};
  test::WriteBackgrounds(w, {tiles});
  test::WriteTexturePage(w, test::PngFile(TileImage(), 16, 16), 16, 16);

  // Strings must be added before the event code is composed, because Str writes their indices into
  // the text.
  const uint32_t one = w.addString("L_one"), two = w.addString("L_two"), far = w.addString("far_layer");
  const uint32_t sHas = w.addString("said:has "), sHasOld = w.addString("said:old "), sBack = w.addString("said:back "),
                 sDepth = w.addString("said:depth "), sName = w.addString("said:name "),
                 sHere = w.addString("said:here "), sWord = w.addString("said:word "),
                 sIndex = w.addString("said:index "), sMirror = w.addString("said:mirror "),
                 sPixel = w.addString("said:pixel "), sThere = w.addString("said:there "),
                 sFarX = w.addString("said:farx "), sWait = w.addString("said:timeout ");
  // The two globals are zeroed first since Draw reads them. In the tile part the inner call is
  // tile_set_index(0, 1), giving 1; the first 1 pushed stays below it and becomes the mirror flag,
  // giving 0x10000001.
  const std::string create = Arg(0) + Put("global.done") + Arg(0) + Put("global.frames") +  //
                             Str(one) + Arg(100) + Call("layer_create", 2) + Put("global.l1") +  //
                             Str(two) + Arg(200) + Call("layer_create", 2) + Put("global.l2") +  //
                             Get("self.id") + Get("global.l2") + Call("layer_add_instance", 2) + Discard() +  //
                             Say(sHas, Get("self.id") + Get("global.l2") + Call("layer_has_instance", 2)) +  //
                             Say(sHasOld, Get("self.id") + Get("global.l1") + Call("layer_has_instance", 2)) +  //
                             Get("self.id") + Get("global.l1") + Call("layer_add_instance", 2) + Discard() +  //
                             Say(sBack, Get("self.id") + Get("global.l1") + Call("layer_has_instance", 2)) +  //
                             Say(sDepth, Get("global.l1") + Call("layer_get_depth", 1)) +  //
                             Say(sName, Get("global.l2") + Call("layer_get_name", 1)) +  //
                             // Another room's layer, made through the target room.
                             Arg(1) + Call("layer_set_target_room", 1) + Discard() +  //
                             Str(far) + Arg(7) + Call("layer_create", 2) + Discard() +  //
                             Arg(12) + Str(far) + Call("layer_x", 2) + Discard() +  //
                             Call("layer_reset_target_room", 0) + Discard() +  //
                             Say(sHere, Str(far) + Call("layer_exists", 1)) +  //
                             // Tile 1, mirrored.
                             Arg(1) + Arg(1) + Arg(0) + Call("tile_set_index", 2) + Call("tile_set_mirror", 2) +
                             Put("global.word") + Say(sWord, Get("global.word")) +  //
                             Say(sIndex, Get("global.word") + Call("tile_get_index", 1)) +  //
                             Say(sMirror, Get("global.word") + Call("tile_get_mirror", 1)) + "exit.i";
  // The page loads in the background: until a red pixel shows, the event
  // draws again next frame.
  const std::string draw =
      Get("global.done") + Arg(0) + "set.v.v eq\nbt drawing\nexit.i\ndrawing:\n" +  //
      Arg(100) + Arg(100) + Arg(0) + Arg(1) + Arg(0) + Call("draw_tile", 5) + Discard() +  //
      Arg(100) + Arg(120) + Arg(0) + Get("global.word") + Arg(0) + Call("draw_tile", 5) + Discard() +  //
      Arg(100) + Arg(140) + Arg(0) + Arg(2) + Arg(0) + Call("draw_tile", 5) + Discard() +  //
      Pixel(104, 104) + Arg(255) + "set.v.v eq\nbt shown\n" +  //
      Get("global.frames") + Arg(1) + "add.v.v\n" + Put("global.frames") +  //
      Get("global.frames") + Arg(300) + "set.v.v lt\nbt later\n" + Say(sWait, Get("global.frames")) +
      "b leave\nlater:\nexit.i\nshown:\n" +  //
      Say(sPixel, Pixel(100, 100)) + Say(sPixel, Pixel(107, 100)) + Say(sPixel, Pixel(127, 100)) +
      Say(sPixel, Pixel(120, 100)) + Say(sPixel, Pixel(144, 104)) +  //
      "leave:\n" + Arg(1) + Put("global.done") + Arg(1) + Call("room_goto", 1) + Discard() + "exit.i";
  // Room start runs in the first room too, where global.done is still 0 and the event exits at
  // once. Only after Draw has set it does the check of the far layer run.
  const std::string roomStart = Get("global.done") + Arg(1) + "set.v.v eq\nbt there\nexit.i\nthere:\n" +  //
                                Say(sThere, Str(far) + Call("layer_exists", 1)) +  //
                                Say(sFarX, Str(far) + Call("layer_get_x", 1)) +  //
                                Call("game_end", 0) + Discard() + "exit.i";
  auto program = [&w](const std::string& name, const std::string& code) {
    return w.addProgram(name, test::Assembler().allowUnboundNames().assemble(code));
  };
  test::ObjectDef ctl;
  ctl.name = "obj_ctl";
  // The second room has no instances of its own, so the controller must survive the room change;
  // otherwise nothing there would call game_end.
  ctl.persistent = true;
  ctl.events = {{kCreate, 0, program("krl_Object_obj_ctl_Create_0", create)},
                {kDraw, 0, program("krl_Object_obj_ctl_Draw_0", draw)},
                {kOther, kRoomStart, program("krl_Object_obj_ctl_Other_4", roomStart)}};
  test::RoomDef first, second;
  first.name = "rm_first";
  second.name = "rm_second";
  first.width = second.width = 640;
  first.height = second.height = 480;
  // The instance id 100001 has to match the entry in creationOrder.
  first.instances.push_back(test::RoomInstanceDef{0, 0, 0, 100001});
  first.creationOrder = {100001};
  // The programs were assembled with unbound names, so linking comes after the last of them has
  // been added.
  w.linkReferences();
  // Position 1 is the second room, the one the scripts address with layer_set_target_room and
  // room_goto.
  w.header().roomOrder = {0, 1};
  test::WriteObjectChunk(w, {ctl}, 17);
  test::WriteRoomChunk(w, {first, second});
  const test::Package p = w.build();

  const test::RunFolder scratch;
  ASSERT_TRUE(scratch.made());
  const std::string folder = scratch.path();
  const std::string path = scratch.WritePackage(p);
  test::ProcessOptions options = scratch.OffscreenOptions();
  options.timeoutMs = test::kRunGuardMs;
  const test::ProcessResult r = test::RunProcess(KOVRA_EXE, {"-noerrors", "-game", path}, options);
  // The timeout is checked first, so a run that hung is reported as such and not as a wrong exit
  // code.
  ASSERT_FALSE(r.timedOut) << r.out << r.err;
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  // Catches an error that is printed although the run still exits with 0.
  EXPECT_EQ(r.out.find("Error"), std::string::npos) << r.out;
  // Pixels come back as 0xBBGGRR, so red is 255 and green is 0xFF00 = 65280.
  const std::string white = "pixel " + std::to_string(0xFFFFFF), red = "pixel 255",
                    green = "pixel " + std::to_string(0xFF00);
  // The list follows the order of the Say calls. The tiles are drawn at x = 100, 120 and 140: the
  // plain one has its marker at 100 and red at 107, the mirrored one its marker at 120 + 7 = 127
  // and red at 120, and (144, 104) lies inside the green one.
  const std::vector<std::string> expected = {"has 1", "old 0", "back 1", "depth 100", "name L_two", "here 0",
                                             "word " + std::to_string(0x10000001), "index 1", "mirror 1",
                                             // Plain: the marker at the top-left; mirrored: at the top-right.
                                             white, red, white, red, green,
                                             // The other room's layer, made before the room was entered.
                                             "there 1", "farx 12"};
  // The whole list is compared, so an extra line, such as the timeout one, fails as well as a
  // missing one.
  EXPECT_EQ(test::SaidLines(r.out), expected) << r.out << r.err;
}

}  // namespace
