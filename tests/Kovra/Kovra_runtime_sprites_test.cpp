// A written game makes sprites while it runs, offscreen: from a file it
// wrote into its save area, from a "data:" URI, from a missing file and,
// in the background, through sprite_add_ext, whose image-loaded event it
// waits for; it draws them into a surface, and the first as a nine-slice
// at three sizes, reads pixels back, records the
// surface three times into a GIF and reads the GIF's bytes. Another game
// fetches its image from a loopback server.
#include <gif_lib.h>
#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <tuple>
#include <vector>

#include "support/ScriptText.h"
#include "support/Assembler.h"
#include "support/HttpTestServer.h"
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

// These are the event type and subtype numbers the object definitions below use. The image-loaded
// event is subtype 60 of type 7, which is why its programs are named Other_60.
constexpr int32_t kOther = 7, kDraw = 8, kImageLoaded = 60;

// This is giflib's input callback. UserData holds the pair given to DGifOpen: the file's bytes and
// the offset of the next unread one, which moves on here with each read. Near the end it copies
// what is left and returns that smaller count: asked for 10 bytes with 3 left, it returns 3, and
// giflib takes the short count as a failed read.
int ReadBytes(GifFileType* gif, GifByteType* out, int n) {
  auto* source = static_cast<std::pair<const std::vector<char>*, size_t>*>(gif->UserData);
  const size_t take = std::min(static_cast<size_t>(n), source->first->size() - source->second);
  memcpy(out, source->first->data() + source->second, take);
  source->second += take;
  return static_cast<int>(take);
}

class RuntimeSpritesRun : public test::RunnerFolderTest {};

TEST_F(RuntimeSpritesRun, SpritesMadeWhileRunningDrawAndAreRecorded) {
  test::PackageWriter w;
  const PackageScript prog(w);
  // 8 x 8: a red centre inside a green border two pixels wide.
  std::vector<uint32_t> bordered(64, 0xFF00FF00u);
  // Columns and rows 2 to 5 become red, so the border is 2 pixels on each side, the same width as
  // the nine-slice borders set further down. The low byte of a pixel is red: 0xFF0000FF is opaque
  // red.
  for (int y = 2; y < 6; ++y)
    for (int x = 2; x < 6; ++x) bordered[static_cast<size_t>(y * 8 + x)] = 0xFF0000FFu;
  const std::string red = Base64(test::PngFile(bordered, 8, 8));
  const std::string green = Base64(test::PngFile(std::vector<uint32_t>(16, 0xFF00FF00u), 4, 4));
  // The instance's own x serves as the script's phase flag. It must start at 0 for this branch to
  // run, and the branch sets it to 1 before it exits, so the files and sprites are made once and
  // later Draw events jump to "later".
  std::string draw = "push.v self.x\npush.d 0\nset.d.v eq\nbf later\n";
  // The first frame writes the red image into the save area and adds sprites.
  draw += Call("buffer_base64_decode", {prog.Text(red)}) + prog.Store("file");
  // The file has to be in the save area before sprite_add and sprite_add_ext name it. The buffer
  // can go right after, since both loads read the file.
  draw += Call("buffer_save", {prog.Global("file"), prog.Text("saved.png")}) + Discard();
  draw += Call("buffer_delete", {prog.Global("file")}) + Discard();
  draw += Call("sprite_add", {prog.Text("saved.png"), Arg(1), Arg(0), Arg(0), Arg(0), Arg(0)}) + prog.Store("a");
  draw += prog.Say("add", Call("sprite_get_width", {prog.Global("a")}));
  // The URI ends in ".gif" although its bytes are a PNG. The expected "data=4" means the image is
  // still decoded, at its own width of 4.
  draw +=
      Call("sprite_add", {prog.Text("data:image/png;base64," + green + ".gif"), Arg(1), Arg(0), Arg(0), Arg(0), Arg(0)}) +
      prog.Store("d");
  draw += prog.Say("data", Call("sprite_get_width", {prog.Global("d")}));
  // The result of sprite_add goes straight into sprite_exists, so a file that is not there has to
  // give a value that names no sprite: "missing=0".
  draw += prog.Say("missing", Call("sprite_exists",
                              {Call("sprite_add", {prog.Text("nowhere.png"), Arg(1), Arg(0), Arg(0), Arg(0), Arg(0)})}));
  // The slot exists as soon as the call returns, but its image does not. The width asked for in
  // the same event is therefore 0 ("ext=0"), although the file holds an 8 pixel wide image.
  draw += Call("sprite_add_ext", {prog.Text("saved.png"), Arg(0), Arg(0), Arg(0), Arg(1)}) + prog.Store("e");
  draw += prog.Say("ext", Call("sprite_get_width", {prog.Global("e")}));
  draw += "push.d 1\nconv.d.v\npop.v.v self.x\nexit.i\nlater:\n";
  // Later frames wait for the background load's event (it sets y).
  draw += "push.v self.y\npush.d 0\nset.d.v eq\nbf ready\nexit.i\nready:\n";
  // From here to game_end the script runs once, in the first Draw event that finds y set. The 24 x
  // 8 surface takes the three sprites side by side: the file's at columns 0 to 7, the 4 x 4 one at
  // 8 to 11 and the background one at 16 to 23.
  draw += Call("surface_create", {Arg(24), Arg(8)}) + prog.Store("t");
  // Clearing to 0 gives the pixels no sprite covers a known value, which the reads outside the
  // sprites rely on.
  draw += Call("surface_set_target", {prog.Global("t")}) + Discard() + Call("draw_clear", {Arg(0)}) + Discard();
  draw += Call("draw_sprite", {prog.Global("a"), Arg(0), Arg(0), Arg(0)}) + Discard();
  draw += Call("draw_sprite", {prog.Global("d"), Arg(0), Arg(8), Arg(0)}) + Discard();
  draw += Call("draw_sprite", {prog.Global("e"), Arg(0), Arg(16), Arg(0)}) + Discard();
  draw += Call("surface_reset_target", {}) + Discard();
  // In order, the points lie in the first sprite's red centre (255), in the green sprite (65280,
  // which is 0x00FF00), beside and below that sprite where nothing was drawn (0), and in the
  // background sprite's centre: x 20 is its own column 4, so red again.
  for (const auto& [x, y] : std::vector<std::pair<int, int>>{{4, 4}, {9, 1}, {13, 6}, {20, 4}})
    draw += prog.Say("pixel", Call("surface_getpixel", {prog.Global("t"), Arg(x), Arg(y)}));
  // The file's sprite as a nine-slice of borders 2 at three sizes.
  draw += Call("sprite_nineslice_create", {}) + prog.Store("ns");
  for (const char* side : {"left", "top", "right", "bottom"})
    draw += Call("variable_struct_set", {prog.Global("ns"), prog.Text(side), Arg(2)}) + Discard();
  draw += Call("variable_struct_set", {prog.Global("ns"), prog.Text("enabled"), Arg(1)}) + Discard();
  // The nine-slice has to be set before the stretched draws below. The surface "t" was already
  // drawn with the plain sprite, so the GIF frames taken from it later do not depend on this.
  draw += Call("sprite_set_nineslice", {prog.Global("a"), prog.Global("ns")}) + Discard();
  draw += Call("surface_create", {Arg(48), Arg(16)}) + prog.Store("n");
  draw += Call("surface_set_target", {prog.Global("n")}) + Discard() + Call("draw_clear", {Arg(0)}) + Discard();
  // Each entry is x, width and height. With borders kept at 2 pixels, the red middle covers
  // columns 2 to 17 and rows 2 to 9 of the 20 x 12 copy, columns 26 to 33 and rows 2 to 7 of the
  // 12 x 10 one, and just columns 42 to 43 and rows 2 to 3 of the 6 x 6 one.
  for (const auto& [x, w, h] : std::vector<std::tuple<int, int, int>>{{0, 20, 12}, {24, 12, 10}, {40, 6, 6}})
    draw += Call("draw_sprite_stretched", {prog.Global("a"), Arg(0), Arg(x), Arg(0), Arg(w), Arg(h)}) + Discard();
  draw += Call("surface_reset_target", {}) + Discard();
  // Four points for each size: the first corner, a pixel of the middle, the last corner and one
  // just past the right edge. They read green, red, green and 0. For the 12 x 10 copy at x 24 the
  // last corner is (24 + 11, 9) = (35, 9), and (37, 5) is outside.
  for (const auto& [x, y] : std::vector<std::pair<int, int>>{
           {0, 0}, {10, 6}, {19, 11}, {21, 6}, {24, 0}, {30, 5}, {35, 9}, {37, 5}, {40, 0}, {42, 2}, {45, 5}, {46, 3}})
    draw += prog.Say("slice", Call("surface_getpixel", {prog.Global("n"), Arg(x), Arg(y)}));
  draw += Call("gif_open", {Arg(24), Arg(8)}) + prog.Store("g");
  // The same surface is added three times, so the decoded file must hold three images even though
  // they look alike. Each successful add returns 0.
  for (int k = 0; k < 3; ++k)
    draw += prog.Say("frame", Call("gif_add_surface", {prog.Global("g"), prog.Global("t"), Arg(2), Arg(0), Arg(0), Arg(0)}));
  draw += Call("gif_save_buffer", {prog.Global("g")}) + prog.Store("b");
  // A GIF starts with the letters "GIF", so its first byte is 71, the code of "G".
  draw += prog.Say("head", Call("buffer_peek", {prog.Global("b"), Arg(0), Arg(1)}));
  // The buffer's position after saving is just past the last byte written, so position minus 1 is
  // the file's last byte. A complete GIF ends with the trailer byte 0x3B, which is 59.
  draw += prog.Say("tail",
              Call("buffer_peek", {prog.Global("b"), Call("buffer_tell", {prog.Global("b")}) + Arg(1) + "sub.v.v\n", Arg(1)}));
  // The file is written so that the test can decode it with giflib once the runner has ended.
  draw += Call("buffer_save", {prog.Global("b"), prog.Text("frames.gif")}) + Discard();
  draw += Call("game_end", {}) + Discard() + "exit.i\n";
  // The event reads its results from the async_load map. Setting y comes last and releases the
  // waiting Draw event, so these three lines come before the first "pixel" line in the output. The
  // expected HTTP status is 200 for a local file too.
  std::string loaded = prog.Say("status", Call("ds_map_find_value", {"push.v builtin.async_load\n", prog.Text("status")}));
  loaded += prog.Say("file", Call("ds_map_find_value", {"push.v builtin.async_load\n", prog.Text("filename")}));
  loaded += prog.Say("http", Call("ds_map_find_value", {"push.v builtin.async_load\n", prog.Text("http_status")}));
  loaded += "push.d 1\nconv.d.v\npop.v.v self.y\nexit.i\n";

  const test::Program drawProgram = test::Assembler().allowUnboundNames().assemble(draw);
  const test::Program loadedProgram = test::Assembler().allowUnboundNames().assemble(loaded);
  test::ObjectDef o;
  o.name = "maker";
  o.events = {{kDraw, 0, w.addProgram("krl_Object_maker_Draw_0", drawProgram)},
              {kOther, kImageLoaded, w.addProgram("krl_Object_maker_Other_60", loadedProgram)}};
  const test::ProcessResult r = RunPackage(test::OneInstanceGame(w, {o}), {"-noerrors"});
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_EQ(
      test::SaidLines(r.out),
      (std::vector<std::string>{"add=8",     "data=4",      "missing=0",   "ext=0",       "status=0",  "file=saved.png",
                                "http=200",  "pixel=255",   "pixel=65280", "pixel=0",     "pixel=255", "slice=65280",
                                "slice=255", "slice=65280", "slice=0",     "slice=65280", "slice=255", "slice=65280",
                                "slice=0",   "slice=65280", "slice=255",   "slice=65280", "slice=0",   "frame=0",
                                "frame=0",   "frame=0",     "head=71",     "tail=59"}))
      << r.out << r.err;

  // The save area is somewhere below the test's folder, so the file is looked for by name and its
  // exact place does not matter here.
  std::string path;
  for (const auto& e : std::filesystem::recursive_directory_iterator(folder_))
    if (e.path().filename() == "frames.gif") path = e.path().string();
  ASSERT_FALSE(path.empty());
  std::ifstream in(path, std::ios::binary);
  const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The reader keeps a pointer to the bytes and starts at offset 0. Both the pair and the bytes
  // have to outlive the giflib handle, which reads through them.
  std::pair<const std::vector<char>*, size_t> source{&bytes, 0};
  int error = 0;
  GifFileType* gif = DGifOpen(&source, &ReadBytes, &error);
  ASSERT_NE(gif, nullptr);
  ASSERT_EQ(DGifSlurp(gif), GIF_OK);
  EXPECT_EQ(gif->ImageCount, 3);
  EXPECT_EQ(gif->SWidth, 24);
  // The fixed palette: red is index 224, green 28, black 0.
  if (gif->ImageCount > 0) {
    // Indices are stored row by row, 24 to a row, so pixel (x, y) is at y * 24 + x: (20, 4) is at
    // 116. These are the four points the script read from the surface, now checked in the first
    // recorded frame. The image count is tested first because a failed EXPECT does not stop the
    // test.
    const GifByteType* bits = gif->SavedImages[0].RasterBits;
    EXPECT_EQ(bits[4 * 24 + 4], 224);
    EXPECT_EQ(bits[1 * 24 + 9], 28);
    EXPECT_EQ(bits[6 * 24 + 13], 0);
    EXPECT_EQ(bits[4 * 24 + 20], 224);
  }
  // Closing frees the saved images, so it has to follow the last use of their pixels.
  DGifCloseFile(gif, &error);
}

// A sprite deleted while its background load is pending: the load ends
// with its image-loaded event, status -2, for that sprite.
TEST_F(RuntimeSpritesRun, DeletingASpriteWhileItLoadsPostsTheCancelledEvent) {
  test::PackageWriter w;
  const PackageScript prog(w);
  const std::string image = Base64(test::PngFile(std::vector<uint32_t>(16, 0xFF00FF00u), 4, 4));
  std::string step = "push.v self.x\npush.d 0\nset.d.v eq\nbf later\n";
  step += Call("buffer_base64_decode", {prog.Text(image)}) + prog.Store("file");
  step += Call("buffer_save", {prog.Global("file"), prog.Text("saved.png")}) + Discard();
  step += Call("buffer_delete", {prog.Global("file")}) + Discard();
  // The load is started and its sprite deleted within one Step event. The handle is said before
  // the deletion, while it still names a sprite.
  step += Call("sprite_add_ext", {prog.Text("saved.png"), Arg(0), Arg(0), Arg(0), Arg(1)}) + prog.Store("e");
  step += prog.Say("made", prog.Global("e")) + Call("sprite_delete", {prog.Global("e")}) + Discard();
  step += "push.d 1\nconv.d.v\npop.v.v self.x\nexit.i\nlater:\n";
  // The game ends once the event came, or after 60 more frames without it.
  step += "push.v self.x\npush.d 1\nadd.d.v\npop.v.v self.x\n";
  // x now counts the Step events run: 1 after the first, 2 in the second, 60 in the sixtieth. A
  // set y jumps to "finish" at once; otherwise the script waits while x is below 60. A lost event
  // thus shows up as missing lines in the output and not as a run that never ends.
  step += "push.v self.y\npush.d 0\nset.d.v eq\nbf finish\npush.v self.x\npush.d 60\nset.d.v lt\nbt wait\n";
  step += "finish:\n" + Call("game_end", {}) + Discard() + "wait:\nexit.i\n";
  std::string loaded = prog.Say("status", Call("ds_map_find_value", {"push.v builtin.async_load\n", prog.Text("status")}));
  // The id tells which sprite the event is for. The 0 expected here goes with the "__newsprite0"
  // said when the sprite was made.
  loaded += prog.Say("id", Call("ds_map_find_value", {"push.v builtin.async_load\n", prog.Text("id")}));
  loaded += "push.d 1\nconv.d.v\npop.v.v self.y\nexit.i\n";
  test::ObjectDef o;
  o.name = "maker";
  o.events = {{3, 0, w.addProgram("krl_Object_maker_Step_0", test::Assembler().allowUnboundNames().assemble(step))},
              {kOther, kImageLoaded,
               w.addProgram("krl_Object_maker_Other_60", test::Assembler().allowUnboundNames().assemble(loaded))}};
  const test::ProcessResult r = RunPackage(test::OneInstanceGame(w, {o}), {"-noerrors"});
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_EQ(test::SaidLines(r.out), (std::vector<std::string>{"made=ref sprite __newsprite0", "status=-2", "id=0"}))
      << r.out << r.err;
  // A runner built with a sanitizer prints its reports to stderr, so this also catches a load that
  // touches the deleted sprite's memory without changing the exit code.
  EXPECT_EQ(r.err.find("Sanitizer"), std::string::npos) << r.err;
}

// sprite_add_ext of a web address: the slot at once, the image fetched
// from a loopback server and decoded in the background, its event with
// the HTTP status, then the sprite draws.
TEST_F(RuntimeSpritesRun, AnImageFetchedFromAServerFillsItsSlot) {
  // The server is a local of the test, so it is still there to answer while the runner process
  // asks for the image.
  test::HttpTestServer server;
  test::HttpAnswer image;
  // The first call gives the pointer and the second the length, so both must encode the image to
  // the same size. The two temporaries live until the end of the statement, after the bytes have
  // been copied.
  image.body.assign(reinterpret_cast<const char*>(test::PngFile(std::vector<uint32_t>(32, 0xFF0000FFu), 8, 4).data()),
                    test::PngFile(std::vector<uint32_t>(32, 0xFF0000FFu), 8, 4).size());
  server.Answer("/red.png", image);
  test::PackageWriter w;
  const PackageScript prog(w);
  const std::string url = server.Url("/red.png");
  std::string draw = "push.v self.x\npush.d 0\nset.d.v eq\nbf later\n";
  // The 2 is the number of frames: the 8 x 4 image is split into two frames of 4 x 4 once it
  // arrives. Until then the width is 0, which the next line says.
  draw += Call("sprite_add_ext", {prog.Text(url), Arg(2), Arg(0), Arg(0), Arg(1)}) + prog.Store("e");
  draw += prog.Say("empty", Call("sprite_get_width", {prog.Global("e")}));
  draw += "push.d 1\nconv.d.v\npop.v.v self.x\nexit.i\nlater:\n";
  draw += "push.v self.y\npush.d 0\nset.d.v eq\nbf ready\nexit.i\nready:\n";
  draw += prog.Say("width", Call("sprite_get_width", {prog.Global("e")}));
  draw += prog.Say("frames", Call("sprite_get_number", {prog.Global("e")}));
  draw += Call("surface_create", {Arg(8), Arg(4)}) + prog.Store("t");
  draw += Call("surface_set_target", {prog.Global("t")}) + Discard() + Call("draw_clear", {Arg(0)}) + Discard();
  // Frame 1 is drawn at (0, 0) and covers columns 0 to 3. Of the two pixels read below, (2, 2) is
  // therefore red and (6, 2) stays 0; drawing the whole 8 pixel strip would have made both red.
  draw += Call("draw_sprite", {prog.Global("e"), Arg(1), Arg(0), Arg(0)}) + Discard();
  draw += Call("surface_reset_target", {}) + Discard();
  draw += prog.Say("pixel", Call("surface_getpixel", {prog.Global("t"), Arg(2), Arg(2)}));
  draw += prog.Say("pixel", Call("surface_getpixel", {prog.Global("t"), Arg(6), Arg(2)}));
  draw += Call("game_end", {}) + Discard() + "exit.i\n";
  std::string loaded = prog.Say("status", Call("ds_map_find_value", {"push.v builtin.async_load\n", prog.Text("status")}));
  loaded += prog.Say("http", Call("ds_map_find_value", {"push.v builtin.async_load\n", prog.Text("http_status")}));
  // y is set after the lines are said, so the Draw event measures and draws the sprite after its
  // image has arrived.
  loaded += "push.d 1\nconv.d.v\npop.v.v self.y\nexit.i\n";
  test::ObjectDef o;
  o.name = "fetcher";
  o.events = {
      {kDraw, 0, w.addProgram("krl_Object_fetcher_Draw_0", test::Assembler().allowUnboundNames().assemble(draw))},
      {kOther, kImageLoaded,
       w.addProgram("krl_Object_fetcher_Other_60", test::Assembler().allowUnboundNames().assemble(loaded))}};
  const test::ProcessResult r = RunPackage(test::OneInstanceGame(w, {o}), {"-noerrors"});
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  // Two frames of 4 x 4; the second drawn at the surface's corner.
  EXPECT_EQ(test::SaidLines(r.out), (std::vector<std::string>{"empty=0", "status=0", "http=200", "width=4", "frames=2",
                                                              "pixel=255", "pixel=0"}))
      << r.out << r.err;
}

// A DDS header for a DXT5 image of w x h followed by the given pixel bytes.
std::vector<uint8_t> DxtFile(uint32_t w, uint32_t h, size_t pixelBytes) {
  // The 128 bytes are the 4 byte magic and the 124 byte header. Fields not set below stay 0, as do
  // the pixel bytes.
  std::vector<uint8_t> d(128 + pixelBytes, 0);
  // This copies the value in the machine's own byte order, which matches the format on a
  // little-endian machine.
  const auto put = [&](size_t at, uint32_t v) { memcpy(d.data() + at, &v, 4); };
  memcpy(d.data(), "DDS ", 4);
  // The header's own size comes first, then the height before the width. At 76 starts the pixel
  // format: its size of 32, the flag 4 that says a four-character code follows, and the code
  // itself at 84.
  put(4, 124);
  put(12, h);
  put(16, w);
  put(76, 32);
  put(80, 4);
  memcpy(d.data() + 84, "DXT5", 4);
  return d;
}

// Block images hold no pixels the runner can read: one whose blocks are
// short is refused, and a whole one gets the automatic box (0, 0, 0, 0)
// whatever its bytes are.
TEST_F(RuntimeSpritesRun, BlockImagesAreNeverReadAsPixels) {
  test::PackageWriter w;
  const PackageScript prog(w);
  // The label names the case in the output and is also the start of its jump label in the script,
  // so it has to be unique and usable as a label name.
  struct Case {
    const char* label;
    std::vector<uint8_t> file;
  };
  // A 5 x 3 image needs a row of two blocks (32 bytes); 4 x 4 needs one.
  const Case cases[] = {{"headeronly", DxtFile(5, 3, 0)},
                        {"short", DxtFile(5, 3, 16)},
                        {"whole", DxtFile(5, 3, 32)},
                        {"clear", DxtFile(4, 4, 16)}};
  std::string draw;
  for (const Case& c : cases) {
    draw +=
        Call("sprite_add", {prog.Text("data:image/dds;base64," + Base64(c.file)), Arg(1), Arg(0), Arg(1), Arg(0), Arg(0)}) +
        prog.Store("s");
    draw += prog.Say(std::string(c.label) + ".exists", Call("sprite_exists", {prog.Global("s")}));
    // A refused image gives a negative sprite, and the jump skips the questions about its box.
    // That is why "headeronly" and "short" each give just their "exists" line.
    draw += "push.v global.s\npush.d 0\nset.d.v ge\nbf " + std::string(c.label) + "_next\n";
    for (const char* edge : {"left", "top", "right", "bottom"})
      draw += prog.Say(std::string(c.label) + "." + edge, Call(std::string("sprite_get_bbox_") + edge, {prog.Global("s")}));
    // A precise mask with the automatic box reads no block bytes either.
    draw +=
        Call("sprite_collision_mask", {prog.Global("s"), Arg(0), Arg(0), Arg(0), Arg(0), Arg(0), Arg(0), Arg(0), Arg(0)}) +
        Discard();
    // The right edge is asked for again after the mask was made; the expected 0 means the box did
    // not change.
    draw += prog.Say(std::string(c.label) + ".masked", Call("sprite_get_bbox_right", {prog.Global("s")}));
    draw += std::string(c.label) + "_next:\n";
  }
  draw += Call("game_end", {}) + Discard() + "exit.i\n";
  test::ObjectDef o;
  o.name = "loader";
  o.events = {
      {kDraw, 0, w.addProgram("krl_Object_loader_Draw_0", test::Assembler().allowUnboundNames().assemble(draw))}};
  const test::ProcessResult r = RunPackage(test::OneInstanceGame(w, {o}), {"-noerrors"});
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_EQ(
      test::SaidLines(r.out),
      (std::vector<std::string>{"headeronly.exists=0", "short.exists=0", "whole.exists=1", "whole.left=0",
                                "whole.top=0", "whole.right=0", "whole.bottom=0", "whole.masked=0", "clear.exists=1",
                                "clear.left=0", "clear.top=0", "clear.right=0", "clear.bottom=0", "clear.masked=0"}))
      << r.out << r.err;
}

// Sprites made from a surface while the game runs draw the surface's own
// colours: a new sprite of an orange surface, a blue frame added to it, and
// both again with the background taken away (the bottom-left colour, green,
// becomes see-through); the first frame saved as a PNG holds orange too.
TEST_F(RuntimeSpritesRun, SpritesMadeFromASurfaceKeepItsColours) {
  test::PackageWriter w;
  const PackageScript prog(w);
  constexpr int kOrange = 0x0080FF, kBlue = 0xFF0000, kGreen = 0x00FF00;  // red in the low byte
  std::string draw;
  draw += Call("surface_create", {Arg(4), Arg(4)}) + prog.Store("src");
  // This 4 x 2 green surface is the lower half that is later copied onto the orange one.
  draw += Call("surface_create", {Arg(4), Arg(2)}) + prog.Store("low");
  draw += Call("surface_set_target", {prog.Global("low")}) + Discard() + Call("draw_clear", {Arg(kGreen)}) + Discard();
  draw += Call("surface_reset_target", {}) + Discard();
  // This returns script text that repaints the whole 4 x 4 source surface. The same surface serves
  // for each sprite and frame, so a sprite must keep the pixels of the moment it was made: the
  // first frame still reads orange after the surface has turned blue.
  const auto fill = [&](int colour) {
    return Call("surface_set_target", {prog.Global("src")}) + Discard() + Call("draw_clear", {Arg(colour)}) + Discard() +
           Call("surface_reset_target", {}) + Discard();
  };
  // The orange surface makes the sprite; the blue one adds its second frame.
  draw += fill(kOrange);
  draw += Call("sprite_create_from_surface",
               {prog.Global("src"), Arg(0), Arg(0), Arg(4), Arg(4), Arg(0), Arg(0), Arg(0), Arg(0)}) +
          prog.Store("sp");
  draw += fill(kBlue);
  draw += Call("sprite_add_from_surface",
               {prog.Global("sp"), prog.Global("src"), Arg(0), Arg(0), Arg(4), Arg(4), Arg(0), Arg(0)}) +
          Discard();
  // Orange over green: the green lower half is the background to remove.
  draw += fill(kOrange);
  // The copy lands at row 2, so rows 0 and 1 stay orange and rows 2 and 3 turn green. The
  // bottom-left pixel, whose colour is removed, is then green.
  draw += Call("surface_copy", {prog.Global("src"), Arg(0), Arg(2), prog.Global("low")}) + Discard();
  // The 1 after the size asks for the background to be removed; the first sprite was made with 0
  // there.
  draw += Call("sprite_create_from_surface",
               {prog.Global("src"), Arg(0), Arg(0), Arg(4), Arg(4), Arg(1), Arg(0), Arg(0), Arg(0)}) +
          prog.Store("cut");
  draw += Call("sprite_add_from_surface",
               {prog.Global("sp"), prog.Global("src"), Arg(0), Arg(0), Arg(4), Arg(4), Arg(1), Arg(0)}) +
          Discard();
  // Frame 0 is the plain orange one, taken after two more frames were added to the sprite.
  draw += Call("sprite_save", {prog.Global("sp"), Arg(0), prog.Text("orange.png")}) + Discard();
  draw += Call("surface_create", {Arg(16), Arg(4)}) + prog.Store("t");
  draw += Call("surface_set_target", {prog.Global("t")}) + Discard() + Call("draw_clear", {Arg(0)}) + Discard();
  // The sprite's three frames go to x 0, 4 and 8, and the cut sprite to x 12, which fills the 16
  // pixel wide surface.
  for (int frame = 0; frame < 3; ++frame)
    draw += Call("draw_sprite", {prog.Global("sp"), Arg(frame), Arg(frame * 4), Arg(0)}) + Discard();
  draw += Call("draw_sprite", {prog.Global("cut"), Arg(0), Arg(12), Arg(0)}) + Discard();
  draw += Call("surface_reset_target", {}) + Discard();
  // The points read the orange frame, the blue frame, then the upper and lower half of the third
  // frame and of the cut sprite. The upper halves are orange, said as 33023 (0x0080FF), and the
  // lower ones give the cleared 0, since green was taken away.
  for (const auto& [x, y] : std::vector<std::pair<int, int>>{{1, 1}, {5, 1}, {9, 0}, {9, 3}, {13, 0}, {13, 3}})
    draw += prog.Say("pixel", Call("surface_getpixel", {prog.Global("t"), Arg(x), Arg(y)}));
  draw += Call("game_end", {}) + Discard() + "exit.i\n";
  test::ObjectDef o;
  o.name = "maker";
  o.events = {
      {kDraw, 0, w.addProgram("krl_Object_maker_Draw_0", test::Assembler().allowUnboundNames().assemble(draw))}};
  const test::ProcessResult r = RunPackage(test::OneInstanceGame(w, {o}), {"-noerrors"});
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  const auto said = [](int colour) { return "pixel=" + std::to_string(colour); };
  EXPECT_EQ(test::SaidLines(r.out), (std::vector<std::string>{said(kOrange), said(kBlue), said(kOrange), said(0),
                                                              said(kOrange), said(0)}))
      << r.out << r.err;

  std::string path;
  for (const auto& e : std::filesystem::recursive_directory_iterator(folder_))
    if (e.path().filename() == "orange.png") path = e.path().string();
  ASSERT_FALSE(path.empty());
  png_image image;
  // libpng's simplified reader needs the structure zeroed and its version set before reading
  // begins. The format is set between the begin and finish calls, which makes libpng convert the
  // pixels to RGBA.
  memset(&image, 0, sizeof(image));
  image.version = PNG_IMAGE_VERSION;
  ASSERT_TRUE(png_image_begin_read_from_file(&image, path.c_str()));
  image.format = PNG_FORMAT_RGBA;
  std::vector<uint8_t> rgba(PNG_IMAGE_SIZE(image));
  ASSERT_TRUE(png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr));
  // 4 x 4 pixels of 4 bytes are 64 bytes, so this fixes the saved picture's size before its first
  // pixel is read.
  ASSERT_EQ(rgba.size(), 4u * 4 * 4);
  // The bytes are in the order red, green, blue, alpha, so orange reads 255, 128, 0, opaque.
  // Swapped red and blue would give 0, 128, 255.
  EXPECT_EQ(std::vector<uint8_t>(rgba.begin(), rgba.begin() + 4), (std::vector<uint8_t>{255, 128, 0, 255}));
}

}  // namespace
