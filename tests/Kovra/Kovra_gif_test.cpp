// A written game records a surface into GIFs offscreen: frames on the fixed
// palette and quantised, a refused surface format, the buffer's bytes read
// from script, a save to a file; the test decodes the files with giflib.
#include <gif_lib.h>
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/ScriptText.h"
#include "support/Assembler.h"
#include "support/ObjectChunk.h"
#include "support/OneInstanceGame.h"
#include "support/PackageScript.h"
#include "support/PackageWriter.h"
#include "support/RoomChunk.h"
#include "support/RunnerFolder.h"
#include "support/SaidLines.h"

namespace {

using namespace test::script;

// Runs a script in one draw event and checks it from two sides: the values it printed and the GIF
// files it left in the run folder. Two GIFs are open at once, index 0 ending up in a buffer and
// index 1 in a file, so a failure on one can be told from the state of the other. FindFile locates
// each output, and GifFile decodes it whole on construction, leaving the test to inspect the
// frames.
constexpr int32_t kDraw = 8;

constexpr PackageScript prog;

// The frames of a GIF file.
struct GifFile {
  // The bytes are loaded first because giflib pulls them through Read while opening and slurping.
  // A path that cannot be opened leaves no bytes, so DGifOpen fails, gif stays null and slurped
  // stays false; check slurped before using gif. giflib holds this object's address as its user
  // data, so the object must stay in place while gif is open.
  explicit GifFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), {});
    int error = 0;
    gif = DGifOpen(this, &Read, &error);
    if (gif != nullptr) slurped = DGifSlurp(gif) == GIF_OK;
  }
  ~GifFile() {
    int error = 0;
    if (gif != nullptr) DGifCloseFile(gif, &error);
  }
  static int Read(GifFileType* g, GifByteType* out, int n) {
    GifFile* self = static_cast<GifFile*>(g->UserData);
    // Never copies past the end: with 4 bytes left, a request for 10 copies 4 and returns 4, and
    // giflib takes the short count as a failed read.
    const size_t take = std::min(static_cast<size_t>(n), self->bytes.size() - self->at);
    memcpy(out, self->bytes.data() + self->at, take);
    self->at += take;
    return static_cast<int>(take);
  }
  std::vector<uint8_t> bytes;
  size_t at = 0;
  GifFileType* gif = nullptr;
  bool slurped = false;
};

// Returns the first match at any depth, or an empty path, which GifFile turns into a false
// slurped.
std::string FindFile(const std::string& folder, const std::string& name) {
  for (const auto& e : std::filesystem::recursive_directory_iterator(folder))
    if (e.path().filename() == name) return e.path().string();
  return "";
}

class GifRun : public test::RunnerFolderTest {};

TEST_F(GifRun, SurfaceFramesAreRecordedAndSavedToABufferAndAFile) {
  std::string draw;
  // A 64 x 32 surface, its left half white and its right half black.
  draw += Call("surface_create", {Arg(64), Arg(32)}) + prog.Store("s");
  draw += Call("surface_set_target", {prog.Global("s")}) + Discard() + Call("draw_clear", {Arg(0xFFFFFF)}) + Discard() +
          Call("draw_set_colour", {Arg(0)}) + Discard() +
          Call("draw_rectangle", {Arg(32), Arg(-1), Arg(64), Arg(33), Arg(0)}) + Discard() +
          Call("surface_reset_target", {}) + Discard();
  draw += prog.Say("open", Call("gif_open", {Arg(64), Arg(32), Arg(255)}));  // red background: index 224
  draw += prog.Say("open", Call("gif_open", {Arg(64), Arg(32)}));
  // The last argument 0 picks the fixed palette; the next two frames, with it left out or set to
  // 3, are quantised. The delay of 70000 is too large for the 16-bit field in the file, and the
  // offset of -10 shifts the surface ten columns to the right.
  draw += prog.Say("add", Call("gif_add_surface", {Arg(0), prog.Global("s"), Arg(70000), Arg(-10), Arg(0), Arg(0)}));
  draw += prog.Say("add", Call("gif_add_surface", {Arg(0), prog.Global("s"), Arg(5)}));
  draw += prog.Say("add", Call("gif_add_surface", {Arg(0), prog.Global("s"), Arg(6), Arg(0), Arg(0), Arg(3)}));
  draw += Call("surface_create", {Arg(8), Arg(8), Arg(9)}) + prog.Store("f");  // surface_r16float
  draw += prog.Say("float", Call("gif_add_surface", {Arg(1), prog.Global("f"), Arg(1)}));
  // The refused surface must leave GIF 1 usable, so this add succeeds and becomes its only frame.
  draw += prog.Say("add", Call("gif_add_surface", {Arg(1), prog.Global("s"), Arg(2), Arg(0), Arg(0), Arg(0)}));
  draw += Call("gif_save_buffer", {Arg(0)}) + prog.Store("b");
  // Bytes 0 and 4 of the GIF89a signature are G and 9, said as 71 and 57. The buffer's position
  // after the save is the end of the data, so the byte before it is the trailer, 59.
  draw += prog.Say("head", Call("buffer_peek", {prog.Global("b"), Arg(0), Arg(1)}));
  draw += prog.Say("head", Call("buffer_peek", {prog.Global("b"), Arg(4), Arg(1)}));
  draw += prog.Say("tail",
              Call("buffer_peek", {prog.Global("b"), Call("buffer_tell", {prog.Global("b")}) + Arg(1) + "sub.v.v\n", Arg(1)}));
  // Saving gives up the index: a second save returns -1, and the gif_open below gets 0 again.
  draw += prog.Say("again", Call("gif_save_buffer", {Arg(0)}));
  draw += Call("buffer_save", {prog.Global("b"), prog.Text("buffer.gif")}) + Discard();
  draw += prog.Say("open", Call("gif_open", {Arg(16), Arg(16)}));
  draw += prog.Say("save", Call("gif_save", {Arg(1), prog.Text("file.gif")}));
  draw += prog.Say("saved", Call("file_exists", {prog.Text("file.gif")}));
  draw += prog.Say("gone", Call("gif_save", {Arg(1), prog.Text("other.gif")}));
  draw += Call("game_end", {}) + Discard() + "exit.i\n";

  test::PackageWriter w;
  const test::Program program = test::Assembler().allowUnboundNames().assemble(draw);
  w.addStrings(program.strings);
  test::ObjectDef o;
  o.name = "recorder";
  o.events = {{kDraw, 0, w.addProgram("krl_Object_recorder_Draw_0", program)}};
  const test::ProcessResult r = RunPackage(test::OneInstanceGame(w, {o}), {"-noerrors"});
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_NE(
      r.out.find("gif_add_surface - can't add surface with format surface_r16float, must be surface_rgba8unorm\n"),
      std::string::npos)
      << r.out;
  EXPECT_EQ(test::SaidLines(r.out),
            (std::vector<std::string>{"open=0", "open=1", "add=0", "add=0", "add=0", "float=-1", "add=0", "head=71",
                                      "head=57", "tail=59", "again=-1", "open=0", "save=0", "saved=1", "gone=-1"}))
      << r.out << r.err;

  GifFile recorded(FindFile(folder_, "buffer.gif"));
  // A fatal check, since the lines below dereference gif.
  ASSERT_TRUE(recorded.slurped) << folder_;
  ASSERT_EQ(recorded.gif->ImageCount, 3);
  EXPECT_EQ(recorded.gif->SBackGroundColor, 224);
  const SavedImage* f = recorded.gif->SavedImages;
  // Fixed palette, ten columns left of the surface: background, white, black.
  EXPECT_EQ(f[0].RasterBits[0], 224);
  EXPECT_EQ(f[0].RasterBits[9], 224);
  // Columns 0 to 9 are background, so the 32 white columns span 10 to 41 and black starts at 42.
  EXPECT_EQ(f[0].RasterBits[10], 255);
  EXPECT_EQ(f[0].RasterBits[41], 255);
  EXPECT_EQ(f[0].RasterBits[42], 0);
  // 70000 - 65536 = 4464, the part of the first delay that fits in 16 bits.
  const int delays[] = {4464, 5, 6};
  for (int i = 0; i < 3; ++i) {
    // Block 0 is the application name, which has no terminator and so is read as 11 characters.
    // Block 2 is the graphics control block, with the delay in bytes 1 and 2, low byte first.
    ASSERT_EQ(f[i].ExtensionBlockCount, 3) << i;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(f[i].ExtensionBlocks[0].Bytes), 11), "NETSCAPE2.0");
    EXPECT_EQ(f[i].ExtensionBlocks[2].Bytes[1] | f[i].ExtensionBlocks[2].Bytes[2] << 8, delays[i]);
    ASSERT_NE(f[i].ImageDesc.ColorMap, nullptr);
  }
  // Quantised frames map white and black onto exact entries of their own palettes.
  for (int i = 1; i < 3; ++i) {
    const GifColorType white = f[i].ImageDesc.ColorMap->Colors[f[i].RasterBits[0]];
    const GifColorType black = f[i].ImageDesc.ColorMap->Colors[f[i].RasterBits[63]];
    // The sum reaches 765 only if all three channels are 255, and the black sum is 0 only if all
    // are 0.
    EXPECT_EQ(white.Red + white.Green + white.Blue, 3 * 255) << i;
    EXPECT_EQ(black.Red + black.Green + black.Blue, 0) << i;
  }
  GifFile saved(FindFile(folder_, "file.gif"));
  ASSERT_TRUE(saved.slurped);
  ASSERT_EQ(saved.gif->ImageCount, 1);
  EXPECT_EQ(saved.gif->SWidth, 64);
  EXPECT_EQ(saved.gif->SavedImages[0].RasterBits[0], 255);
}

}  // namespace
