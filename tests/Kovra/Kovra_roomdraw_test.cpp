// Whole frames drawn offscreen by the runner: the room's layers from the
// greatest depth to the smallest, and the room clear of the draw pass.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "support/Assembler.h"
#include "support/ObjectChunk.h"
#include "support/PackageWriter.h"
#include "support/RoomChunk.h"
#include "support/RunnerProcess.h"
#include "support/SaidLines.h"

namespace {

constexpr int32_t kDraw = 8;

std::string Arg(double v) { return "push.d " + std::to_string(v) + "\nconv.d.v\n"; }
std::string Call(const std::string& name, int argc) { return "call.i " + name + " " + std::to_string(argc) + "\n"; }
std::string Discard() { return "popz.v\n"; }
std::string Said(uint32_t prefix, int x, int y) {
  return "push.s " + std::to_string(prefix) + "\nconv.s.v\n" + Arg(y) + Arg(x) + Arg(0) + Call("surface_getpixel", 3) +
         Call("string", 1) + "add.v.v\n" + Call("show_debug_message", 1) + Discard();
}
// A filled rectangle in a colour (0xBBGGRR).
std::string Fill(uint32_t colour, int x1, int y1, int x2, int y2) {
  return Arg(colour) + Call("draw_set_colour", 1) + Discard() + Arg(0) + Arg(y2) + Arg(x2) + Arg(y1) + Arg(x1) +
         Call("draw_rectangle", 5) + Discard();
}
std::string Pixel(uint32_t r, uint32_t g, uint32_t b) { return "pixel " + std::to_string(r | g << 8 | b << 16); }

struct Painter {
  int32_t depth;
  std::string draw;  // draw event code
  std::string drawEnd;  // draw end event code ("" none)
};

// Runs a 640 x 480 room (the window's size, so room and surface pixels
// agree) holding one instance of each painter.
std::vector<std::string> RunRoom(test::PackageWriter& w, const std::vector<Painter>& painters, uint32_t roomFlags) {
  char name[] = "/tmp/kovra-roomdraw-XXXXXX";
  if (mkdtemp(name) == nullptr) return {"no scratch folder"};
  const std::string folder = name;
  std::vector<test::ObjectDef> objects;
  test::RoomDef room;
  room.name = "rm";
  room.width = 640;
  room.height = 480;
  room.flags = roomFlags;
  for (size_t i = 0; i < painters.size(); ++i) {
    test::ObjectDef o;
    o.name = "painter" + std::to_string(i);
    o.depth = painters[i].depth;
    o.events.push_back({kDraw, 0, w.addProgram("krl_Object_" + o.name + "_Draw_0",
                                               test::Assembler().allowUnboundNames().assemble(painters[i].draw + "exit.i"))});
    if (!painters[i].drawEnd.empty())
      o.events.push_back({kDraw, 73, w.addProgram("krl_Object_" + o.name + "_Draw_73",
                                                  test::Assembler().allowUnboundNames().assemble(painters[i].drawEnd))});
    objects.push_back(o);
    const int32_t id = 100001 + static_cast<int32_t>(i);
    room.instances.push_back(test::RoomInstanceDef{0, 0, static_cast<int32_t>(i), id});
    room.creationOrder.push_back(id);
  }
  w.linkReferences();
  w.header().roomOrder = {0};
  test::WriteObjectChunk(w, objects, 17);
  test::WriteRoomChunk(w, {room});
  const test::Package p = w.build();
  const std::string path = folder + "/data.win";
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(p.image.data()), static_cast<std::streamsize>(p.image.size()));
  test::ProcessOptions options;
  options.env = {{"TMPDIR", folder + "/"},
                 {"XDG_DATA_HOME", folder},
                 {"SDL_VIDEODRIVER", "offscreen"},
                 {"SDL_AUDIODRIVER", "dummy"}};
  options.workingFolder = folder;
  const test::ProcessResult r = test::RunProcess(KOVRA_EXE, {"-noerrors", "-game", path}, options);
  std::system(("rm -rf '" + folder + "'").c_str());
  EXPECT_FALSE(r.timedOut) << r.out << r.err;
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_EQ(r.out.find("Error"), std::string::npos) << r.out;
  return test::SaidLines(r.out);
}

TEST(RoomDrawRun, LayersDrawFromTheGreatestDepth) {
  constexpr uint32_t kRed = 0x0000FF, kGreen = 0x00FF00;
  struct Case {
    int32_t redDepth, greenDepth;
    std::vector<std::string> expected;  // (80, 80), (0, 0), (200, 200)
  } cases[] = {
      {100, -100, {Pixel(0, 255, 0), Pixel(255, 0, 0), Pixel(255, 0, 0)}},
      {-100, 100, {Pixel(255, 0, 0), Pixel(255, 0, 0), Pixel(255, 0, 0)}},
  };
  for (const Case& c : cases) {
    test::PackageWriter w;
    const uint32_t said = w.addString("said:pixel ");
    // The end of the draw pass reads what both drew, then ends the game.
    const std::string end = Said(said, 80, 80) + Said(said, 0, 0) + Said(said, 200, 200) + Call("game_end", 0) +
                            Discard() + "exit.i";
    const std::vector<Painter> painters = {{c.redDepth, Fill(kRed, 0, 0, 639, 479), end},
                                           {c.greenDepth, Fill(kGreen, 80, 80, 159, 159), ""}};
    EXPECT_EQ(RunRoom(w, painters, 0), c.expected) << c.redDepth;
  }
}

}  // namespace
