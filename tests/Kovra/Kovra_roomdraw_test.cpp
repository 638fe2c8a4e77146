// Whole frames drawn offscreen by the runner: the room's layers from the
// greatest depth to the smallest, and the room clear of the draw pass.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <iterator>
#include <filesystem>
#include <string>
#include <vector>

#include "Files/Image/Image_Decode.h"
#include "Platform/MemoryManager.h"
#include "support/ScriptText.h"
#include "support/Assembler.h"
#include "support/GoldenFrame.h"
#include "support/ImageFiles.h"
#include "support/ObjectChunk.h"
#include "support/OneInstanceGame.h"
#include "support/PackageDescription.h"
#include "support/PackageWriter.h"
#include "support/RoomChunk.h"
#include "support/RunFolder.h"
#include "support/RunnerProcess.h"
#include "support/SaidLines.h"
#include "support/SpriteChunkWriter.h"

namespace {

using namespace test::script;

constexpr int32_t kDraw = 8;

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
  std::string guiEnd;  // GUI end event code ("" none)
  std::string gui;  // GUI event code ("" none)
  std::string step;  // step event code ("" none)
};

using Image = test::FrameImage;
Image ReadPng(const std::string& path) { return test::ReadFramePng(path); }
std::string FindFile(const std::string& folder, const std::string& name) { return test::FindFileUnder(folder, name); }

// Runs a 640 x 480 room (the window's size, so room and surface pixels
// agree) holding one instance of each painter; with a background colour
// (0xBBGGRR) the instances are on a layer over a background layer that
// fills the frame with it.
std::vector<std::string> RunRoom(test::PackageWriter& w, const std::vector<Painter>& painters, uint32_t roomFlags,
                                 const std::function<void(const std::string&)>& inspect = nullptr,
                                 const std::vector<test::RoomViewDef>& views = {}, uint32_t roomWidth = 640,
                                 uint32_t roomHeight = 480, int64_t background = -1) {
  const test::RunFolder scratch;
  if (!scratch.made()) return {"no scratch folder"};
  const std::string folder = scratch.path();
  std::vector<test::ObjectDef> objects;
  test::RoomDef room;
  room.name = "rm";
  room.width = roomWidth;
  room.height = roomHeight;
  room.flags = roomFlags;
  room.views = views;
  for (size_t i = 0; i < painters.size(); ++i) {
    test::ObjectDef o;
    o.name = "painter" + std::to_string(i);
    o.depth = painters[i].depth;
    o.events.push_back({kDraw, 0,
                        w.addProgram("krl_Object_" + o.name + "_Draw_0",
                                     test::Assembler().allowUnboundNames().assemble(painters[i].draw + "exit.i"))});
    if (!painters[i].drawEnd.empty())
      o.events.push_back({kDraw, 73,
                          w.addProgram("krl_Object_" + o.name + "_Draw_73",
                                       test::Assembler().allowUnboundNames().assemble(painters[i].drawEnd))});
    if (!painters[i].gui.empty())
      o.events.push_back({kDraw, 64,
                          w.addProgram("krl_Object_" + o.name + "_Draw_64",
                                       test::Assembler().allowUnboundNames().assemble(painters[i].gui + "exit.i"))});
    if (!painters[i].guiEnd.empty())
      o.events.push_back({kDraw, 75,
                          w.addProgram("krl_Object_" + o.name + "_Draw_75",
                                       test::Assembler().allowUnboundNames().assemble(painters[i].guiEnd))});
    if (!painters[i].step.empty())
      o.events.push_back({3, 0,
                          w.addProgram("krl_Object_" + o.name + "_Step_0",
                                       test::Assembler().allowUnboundNames().assemble(painters[i].step))});
    objects.push_back(o);
    const int32_t id = 100001 + static_cast<int32_t>(i);
    room.instances.push_back(test::RoomInstanceDef{0, 0, static_cast<int32_t>(i), id});
    room.creationOrder.push_back(id);
  }
  if (background >= 0) {
    test::RoomLayerDef back;
    back.name = "Background";
    back.id = 1;
    back.kind = 1;
    back.depth = 1000;
    back.bgColour = 0xFF000000u | static_cast<uint32_t>(background);
    test::RoomLayerDef things;
    things.name = "Instances";
    things.id = 2;
    things.kind = 2;
    things.instances = room.creationOrder;
    room.layers = {back, things};
  }
  w.linkReferences();
  w.header().roomOrder = {0};
  test::WriteObjectChunk(w, objects, 17);
  test::WriteRoomChunk(w, {room});
  const test::Package p = w.build();
  const std::string path = scratch.WritePackage(p);
  test::ProcessOptions options = scratch.OffscreenOptions();
  const test::ProcessResult r = test::RunProcess(KOVRA_EXE, {"-noerrors", "-game", path}, options);
  if (inspect) inspect(folder);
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
    const std::string end =
        Said(said, 80, 80) + Said(said, 0, 0) + Said(said, 200, 200) + Call("game_end", 0) + Discard() + "exit.i";
    const std::vector<Painter> painters = {{c.redDepth, Fill(kRed, 0, 0, 639, 479), end, "", ""},
                                           {c.greenDepth, Fill(kGreen, 80, 80, 159, 159), "", "", ""}};
    EXPECT_EQ(RunRoom(w, painters, 0), c.expected) << c.redDepth;
  }
}

std::string Text(uint32_t index) { return "push.s " + std::to_string(index) + "\nconv.s.v\n"; }

// The window saved at the end of the GUI pass: top row first, opaque; a
// part starting left of the window keeps what is inside; a part wholly
// outside writes nothing.
TEST(RoomDrawRun, TheScreenIsSavedTopRowFirstAndParts) {
  test::PackageWriter w;
  const uint32_t shot = w.addString("shot.png"), part = w.addString("part.png"), none = w.addString("none.png");
  const std::string save = Text(shot) + Call("screen_save", 1) + Discard() +  //
                           Arg(50) + Arg(100) + Arg(0) + Arg(-10) + Text(part) + Call("screen_save_part", 5) +
                           Discard() +  //
                           Arg(10) + Arg(10) + Arg(0) + Arg(700) + Text(none) + Call("screen_save_part", 5) +
                           Discard() + Call("game_end", 0) + Discard() + "exit.i";
  // Half-transparent green: the file is opaque all the same.
  const std::string draw = Fill(0x0000FF, 0, 0, 639, 479) + Arg(0.5) + Call("draw_set_alpha", 1) + Discard() +
                           Fill(0x00FF00, 80, 80, 159, 159) + Arg(1) + Call("draw_set_alpha", 1) + Discard();
  Image whole, left;
  bool noneWritten = true;
  RunRoom(w, {{0, draw, "", save, ""}}, 0, [&](const std::string& folder) {
    const std::string s = FindFile(folder, "shot.png"), p = FindFile(folder, "part.png");
    ASSERT_FALSE(s.empty());
    ASSERT_FALSE(p.empty());
    whole = ReadPng(s);
    left = ReadPng(p);
    noneWritten = !FindFile(folder, "none.png").empty();
  });
  ASSERT_EQ(whole.width, 640);
  ASSERT_EQ(whole.height, 480);
  EXPECT_EQ(whole.At(0, 0), 0xFF0000FFu);
  EXPECT_EQ(whole.At(85, 400), 0xFF0000FFu);  // a bottom-left origin would put the square here
  const uint32_t mixed = whole.At(85, 85);
  EXPECT_EQ(mixed >> 24, 0xFFu);
  EXPECT_NEAR(static_cast<int>(mixed >> 8 & 0xFF), 128, 2);
  EXPECT_NEAR(static_cast<int>(mixed & 0xFF), 128, 2);
  EXPECT_EQ(left.width, 90);
  EXPECT_EQ(left.height, 50);
  EXPECT_FALSE(noneWritten);
}

// A pixel read back from room coordinates goes through the camera of the
// view being drawn: the view at (100, 100) shows room (110, 110) at window
// (100, 100). The second frame's draw end reads what the first showed.
TEST(RoomDrawRun, PixelsAreReadThroughTheViewsCamera) {
  test::PackageWriter w;
  const uint32_t plain = w.addString("said:pixel "), alpha = w.addString("said:ext ");
  const auto said = [](uint32_t prefix, const char* builtin, int x, int y) {
    return "push.s " + std::to_string(prefix) + "\nconv.s.v\n" + Arg(y) + Arg(x) + Call(builtin, 2) +
           Call("string", 1) + "add.v.v\n" + Call("show_debug_message", 1) + Discard();
  };
  const std::string drawEnd =
      "push.v self.x\npush.d 0\nset.d.v eq\nbf second\npush.d 1\nconv.d.v\n"
      "pop.v.v self.x\nexit.i\nsecond:\n" +
      said(plain, "draw_getpixel", 110, 110) + said(alpha, "draw_getpixel_ext", 110, 110) +
      said(plain, "draw_getpixel", 150, 110) + Call("game_end", 0) + Discard() + "exit.i";
  test::RoomViewDef view;
  view.x = view.y = 100;
  view.w = 64;
  view.h = 48;
  view.hspeed = view.vspeed = -1;
  // Red over the view's left half; room x 150 is in its right half: black.
  const std::vector<std::string> said_ =
      RunRoom(w, {{0, Fill(0x0000FF, 100, 100, 131, 147), drawEnd, "", ""}}, 1, nullptr, {view});
  EXPECT_EQ(said_, (std::vector<std::string>{"pixel 255", "ext 4278190335", "pixel 0"}));
}

// A room over a blue background fill: the second frame starts with the
// fill, and its draw end still reads the first frame's red square from the
// screen (draw_getpixel), while the surface holds only this frame's blue.
TEST(RoomDrawRun, TheLastFrameIsReadAfterTheBackgroundFilledTheSurface) {
  test::PackageWriter w;
  const uint32_t screen = w.addString("said:screen "), surface = w.addString("said:surface ");
  const auto said = [](uint32_t prefix, const std::string& read) {
    return "push.s " + std::to_string(prefix) + "\nconv.s.v\n" + read + Call("string", 1) + "add.v.v\n" +
           Call("show_debug_message", 1) + Discard();
  };
  const std::string first = "push.v self.x\npush.d 0\nset.d.v eq\nbf second\n" + Fill(0x0000FF, 100, 100, 131, 147) +
                            "second:\n";
  const std::string drawEnd =
      "push.v self.x\npush.d 0\nset.d.v eq\nbf read\npush.d 1\nconv.d.v\npop.v.v self.x\nexit.i\nread:\n" +
      said(screen, Arg(110) + Arg(110) + Call("draw_getpixel", 2)) +
      said(screen, Arg(300) + Arg(300) + Call("draw_getpixel", 2)) +
      said(surface, Arg(110) + Arg(110) + Arg(0) + Call("surface_getpixel", 3)) + Call("game_end", 0) + Discard() +
      "exit.i";
  const std::vector<std::string> lines = RunRoom(w, {{0, first, drawEnd, "", ""}}, 0, nullptr, {}, 640, 480, 0xFF0000);
  EXPECT_EQ(lines, (std::vector<std::string>{"screen 255", "screen 16711680", "surface 16711680"}));
}

// A room that clears the display, drawn into a surface nothing clears: in
// the second frame's draw event, after the room has already drawn green
// into the surface, the screen still holds the first frame (its red square,
// and no green yet), read with draw_getpixel or saved with screen_save; the
// third frame's read sees the second's green. The reader is called by name,
// or reached through the asset lookup: of its name as the package holds it,
// or of a name the first frame puts together.
TEST(RoomDrawRun, TheLastFrameStaysOnTheScreenWhileTheNextIsDrawnOverIt) {
  enum class Reach { Call, Looked, PutTogether, Save };
  for (const Reach reach : {Reach::Call, Reach::Looked, Reach::PutTogether, Reach::Save}) {
    const int how = static_cast<int>(reach);
    test::PackageWriter w;
    const uint32_t prefix = w.addString("said:screen "), shot = w.addString("shot.png");
    std::string find;  // leaves the reader's function number on the stack
    if (reach == Reach::Looked) find = Text(w.addString("draw_getpixel")) + Call("asset_get_index", 1);
    if (reach == Reach::PutTogether)
      find = Text(w.addString("draw_get")) + Text(w.addString("pixel")) + "add.v.v\n" + Call("asset_get_index", 1);
    const auto said = [&](int x, int y) {
      const std::string read = reach == Reach::Call ? Arg(y) + Arg(x) + Call("draw_getpixel", 2)
                                                    : Arg(y) + Arg(x) + "push.v global.reader\n" +
                                                          Call("script_execute", 3);
      return "push.s " + std::to_string(prefix) + "\nconv.s.v\n" + read + Call("string", 1) + "add.v.v\n" +
             Call("show_debug_message", 1) + Discard();
    };
    // self.x counts the frames.
    std::string draw = "push.v self.x\npush.d 0\nset.d.v eq\nbf second\n" + Fill(0x0000FF, 100, 100, 131, 147);
    if (!find.empty()) draw += find + "pop.v.v global.reader\n";
    draw += "b next\nsecond:\npush.v self.x\npush.d 1\nset.d.v eq\nbf third\n" + Fill(0x00FF00, 300, 300, 319, 319);
    if (reach == Reach::Save) draw += Text(shot) + Call("screen_save", 1) + Discard();
    else draw += said(310, 310) + said(110, 110);
    draw += "b next\nthird:\n";
    if (reach != Reach::Save) draw += said(310, 310);
    draw += Call("game_end", 0) + Discard() + "next:\npush.v self.x\n" + Arg(1) + "add.v.v\npop.v.v self.x\n";
    Image shotImage;
    const std::vector<std::string> lines = RunRoom(w, {{0, draw, "", "", ""}}, 0, [&](const std::string& folder) {
      if (reach == Reach::Save) shotImage = ReadPng(FindFile(folder, "shot.png"));
    });
    if (reach == Reach::Save) {
      ASSERT_EQ(shotImage.width, 640);
      EXPECT_EQ(shotImage.At(110, 110), 0xFF0000FFu);
      EXPECT_EQ(shotImage.At(310, 310) & 0xFFFFFFu, 0u);
      EXPECT_EQ(shotImage.At(310, 310), shotImage.At(400, 400));
    } else {
      EXPECT_EQ(lines, (std::vector<std::string>{"screen 0", "screen 255", "screen 65280"})) << "reach " << how;
    }
  }
}

// A step event, before anything of its frame is drawn, reads the screen the
// last frame left: the red square of the first, then the second's green,
// whether the frames are paced or as fast as they go (where a frame's
// present waits until the next frame needs the device).
TEST(RoomDrawRun, AStepEventReadsTheFrameJustShown) {
  for (const bool paced : {true, false}) {
    test::PackageWriter w;
    const uint32_t prefix = w.addString("said:screen ");
    const auto said = [&](int x, int y) {
      return "push.s " + std::to_string(prefix) + "\nconv.s.v\n" + Arg(y) + Arg(x) + Call("draw_getpixel", 2) +
             Call("string", 1) + "add.v.v\n" + Call("show_debug_message", 1) + Discard();
    };
    const std::string step = "push.v self.x\npush.d 1\nset.d.v eq\nbf third\n" + said(110, 110) + said(310, 310) +
                             "exit.i\nthird:\npush.v self.x\npush.d 2\nset.d.v eq\nbf done\n" + said(310, 310) +
                             Call("game_end", 0) + Discard() + "done:\nexit.i";
    std::string draw = "push.v self.x\npush.d 0\nset.d.v eq\nbf second\n";
    if (!paced)
      draw += Arg(0) + Arg(1000) + Call("game_set_speed", 2) + Discard() + Arg(0) +
              Call("display_set_timing_method", 1) + Discard();
    draw += Fill(0x0000FF, 100, 100, 131, 147) + "b next\nsecond:\npush.v self.x\npush.d 1\nset.d.v eq\nbf next\n" +
            Fill(0x00FF00, 300, 300, 319, 319) + "next:\npush.v self.x\n" + Arg(1) + "add.v.v\npop.v.v self.x\n";
    const std::vector<std::string> lines = RunRoom(w, {{0, draw, "", "", "", step}}, 0);
    EXPECT_EQ(lines, (std::vector<std::string>{"screen 255", "screen 0", "screen 65280"})) << "paced " << paced;
  }
}

// The GUI pass draws in window units over the room; an instance on a layer
// deeper than the GUI view's near plane allows still shows its GUI drawing.
TEST(RoomDrawRun, TheGuiPassDrawsEvenFromTheDeepestLayers) {
  struct Case {
    int32_t depth;
  } cases[] = {{0}, {-20000}, {20000}};
  for (const Case& c : cases) {
    test::PackageWriter w;
    const uint32_t shot = w.addString("gui.png");
    const std::string save =
        Text(shot) + Call("screen_save", 1) + Discard() + Call("game_end", 0) + Discard() + "exit.i";
    Image image;
    RunRoom(w, {{c.depth, "", "", save, Fill(0x0000FF, 8, 8, 15, 15)}}, 0, [&](const std::string& folder) {
      const std::string path = FindFile(folder, "gui.png");
      ASSERT_FALSE(path.empty());
      image = ReadPng(path);
    });
    ASSERT_EQ(image.width, 640) << c.depth;
    EXPECT_EQ(image.At(8, 8), 0xFF0000FFu) << c.depth;
    EXPECT_EQ(image.At(15, 15), 0xFF0000FFu) << c.depth;
    EXPECT_EQ(image.At(16, 16), 0xFF000000u) << c.depth;
  }
}

// A 32 x 24 application surface in an 80 x 48 window keeping its aspect:
// 64 x 48 from x 8, the window's colour beside it; without keeping it the
// surface fills the window. The room has a mark in each corner, so a room
// drawn at the wrong scale into the surface, or a surface put at the wrong
// scale into the window, moves them. (The window is saved whole as a part:
// screen_save keeps to the surface's area.)
TEST(RoomDrawRun, TheApplicationSurfaceIsLetterboxedInTheWindow) {
  constexpr uint32_t kBlack = 0xFF000000u, kRed = 0xFF0000FFu, kGreen = 0xFF00FF00u, kBlue = 0xFFFF0000u,
                     kYellow = 0xFF00FFFFu, kWhite = 0xFFFFFFFFu;
  struct Case {
    uint32_t flags;
    std::vector<test::FrameProbe> probes;
  } cases[] = {
      // Twice the room's size from x 8: each 4 x 4 mark 8 x 8.
      {0x10,
       {{7, 24, kBlack},
        {8, 24, kRed},
        {71, 24, kRed},
        {72, 24, kBlack},
        {8, 0, kBlue},
        {15, 7, kBlue},
        {16, 8, kRed},
        {71, 0, kYellow},
        {64, 7, kYellow},
        {63, 8, kRed},
        {8, 47, kWhite},
        {15, 40, kWhite},
        {71, 47, kGreen},
        {64, 40, kGreen},
        {63, 39, kRed}}},
      // 2.5 times across, twice down: each mark 10 x 8.
      {0,
       {{0, 24, kRed},
        {79, 24, kRed},
        {0, 0, kBlue},
        {8, 6, kBlue},
        {12, 9, kRed},
        {79, 0, kYellow},
        {71, 6, kYellow},
        {0, 47, kWhite},
        {79, 47, kGreen},
        {71, 41, kGreen},
        {67, 38, kRed}}},
  };
  for (const Case& c : cases) {
    test::PackageWriter w;
    w.header().width = 80;
    w.header().height = 48;
    w.header().flags = c.flags;
    const uint32_t shot = w.addString("box.png");
    // Frame 1's GUI end resizes the surface (no longer the target); frame
    // 2's saves the window.
    const std::string draw = Fill(0x0000FF, 0, 0, 31, 23) + Fill(0xFF0000, 0, 0, 3, 3) + Fill(0x00FFFF, 28, 0, 31, 3) +
                             Fill(0xFFFFFF, 0, 20, 3, 23) + Fill(0x00FF00, 28, 20, 31, 23);
    const std::string guiEnd = "push.v self.x\npush.d 0\nset.d.v eq\nbf second\n" + Arg(24) + Arg(32) +
                               "push.v builtin.application_surface\n" + Call("surface_resize", 3) + Discard() +
                               "push.d 1\nconv.d.v\npop.v.v self.x\nexit.i\nsecond:\n" + Arg(48) + Arg(80) + Arg(0) +
                               Arg(0) + Text(shot) + Call("screen_save_part", 5) + Discard() + Call("game_end", 0) +
                               Discard() + "exit.i";
    Image image;
    RunRoom(
        w, {{0, draw, "", guiEnd, ""}}, 0,
        [&](const std::string& folder) {
          const std::string path = FindFile(folder, "box.png");
          ASSERT_FALSE(path.empty());
          image = ReadPng(path);
        },
        {}, 32, 24);
    ASSERT_EQ(image.width, 80) << c.flags;
    ASSERT_EQ(image.height, 48) << c.flags;
    EXPECT_EQ(test::CheckProbes(image, c.probes), "") << c.flags;
  }
}

// A 640 x 480 room in a 640 x 480 window whose application surface the
// game halves: the room is drawn whole into the 320 x 240 surface (with and
// without a view of the whole room), and the surface fills the window again,
// so every corner keeps its colour. The GUI takes the surface's new size.
TEST(RoomDrawRun, AResizedApplicationSurfaceTakesTheWholeRoomAtItsNewSize) {
  test::RoomViewDef whole;
  whole.w = 640;
  whole.h = 480;
  whole.hspeed = whole.vspeed = -1;
  struct Case {
    const char* name;
    uint32_t flags;
    std::vector<test::RoomViewDef> views;
  } cases[] = {{"no views", 0, {}}, {"one view", 1, {whole}}};
  for (const Case& c : cases) {
    test::PackageWriter w;
    const uint32_t shot = w.addString("half.png"), gui = w.addString("said:gui ");
    const std::string draw = Fill(0x0000FF, 0, 0, 639, 479) + Fill(0xFF0000, 0, 0, 39, 39) +
                             Fill(0x00FF00, 600, 440, 639, 479) + Fill(0x00FFFF, 600, 0, 639, 39);
    // Frame 1's GUI end asks for the size; frame 2's saves the window.
    const std::string guiEnd = "push.v self.x\npush.d 0\nset.d.v eq\nbf second\n" + Arg(240) + Arg(320) +
                               "push.v builtin.application_surface\n" + Call("surface_resize", 3) + Discard() +
                               "push.d 1\nconv.d.v\npop.v.v self.x\nexit.i\nsecond:\n" + Text(gui) +
                               Call("display_get_gui_width", 0) + Call("string", 1) + "add.v.v\n" +
                               Call("show_debug_message", 1) + Discard() + Text(shot) + Call("screen_save", 1) +
                               Discard() + Call("game_end", 0) + Discard() + "exit.i";
    Image image;
    const std::vector<std::string> said = RunRoom(
        w, {{0, draw, "", guiEnd, ""}}, c.flags,
        [&](const std::string& folder) {
          const std::string path = FindFile(folder, "half.png");
          ASSERT_FALSE(path.empty());
          image = ReadPng(path);
        },
        c.views);
    EXPECT_EQ(said, std::vector<std::string>{"gui 320"}) << c.name;
    ASSERT_EQ(image.width, 640) << c.name;
    ASSERT_EQ(image.height, 480) << c.name;
    EXPECT_EQ(test::CheckProbes(image, {{0, 0, 0xFFFF0000u},
                                        {20, 20, 0xFFFF0000u},
                                        {639, 0, 0xFF00FFFFu},
                                        {620, 20, 0xFF00FFFFu},
                                        {639, 479, 0xFF00FF00u},
                                        {620, 460, 0xFF00FF00u},
                                        {0, 479, 0xFF0000FFu},
                                        {320, 240, 0xFF0000FFu}}),
              "")
        << c.name;
  }
}

// The cursor sprite (a 4 x 4 green image) is drawn last, at the mouse in
// window pixels (the mouse rests at the window's corner offscreen), over
// the GUI pass; the next frame's pre-draw, with the room keeping the
// display, saves what the last frame showed.
TEST(RoomDrawRun, TheCursorSpriteIsDrawnAtTheMouseOverEverything) {
  test::PackageWriter w;
  constexpr uint32_t kGreen = 0xFF00FF00u;
  test::WriteTexturePages(w, {{test::PngFile(std::vector<uint32_t>(16, kGreen), 4, 4), 4, 4}});
  std::vector<test::PageEntryDesc> entries(1);
  entries[0].w = entries[0].h = entries[0].cropWidth = entries[0].cropHeight = entries[0].width = entries[0].height = 4;
  test::WritePageEntries(w, entries);
  std::vector<test::SpriteRecordDesc> sprites(1);
  sprites[0].name = "spr_cursor";
  sprites[0].width = sprites[0].height = 4;
  sprites[0].bbox[2] = sprites[0].bbox[3] = 3;
  sprites[0].collisionKind = 0;
  sprites[0].entries = {"tpe0"};
  test::WriteSprites(w, sprites);
  const uint32_t shot = w.addString("cursor.png");
  // Once the page is ready the cursor is set; the frame after saves.
  const std::string draw = Fill(0x0000FF, 0, 0, 639, 479) + Arg(0) + Call("sprite_prefetch", 1) + Discard() + Arg(0) +
                           Call("texture_is_ready", 1) + "conv.v.b\nbt ready\nexit.i\nready:\n" + Arg(0) +
                           "pop.v.v builtin.cursor_sprite\npush.d 1\nconv.d.v\npop.v.v self.x\nexit.i";
  const std::string preDraw = "push.v self.x\npush.d 1\nset.d.v eq\nbt save\nexit.i\nsave:\n" + Text(shot) +
                              Call("screen_save", 1) + Discard() + Call("game_end", 0) + Discard() + "exit.i";
  test::ObjectDef o;
  o.name = "pointer";
  o.events = {
      {kDraw, 0, w.addProgram("krl_Object_pointer_Draw_0", test::Assembler().allowUnboundNames().assemble(draw))},
      {kDraw, 76,
       w.addProgram("krl_Object_pointer_Draw_76", test::Assembler().allowUnboundNames().assemble(preDraw))}};
  test::RoomDef room;
  room.width = 640;
  room.height = 480;
  room.flags = 4;  // keeps the display: the pre-draw clears nothing
  const test::SavedFrame frame = test::RunAndReadFrame(test::OneInstanceGame(w, {o}, room), "cursor.png");
  EXPECT_EQ(frame.run.exitCode, 0) << frame.run.out << frame.run.err;
  ASSERT_EQ(frame.image.width, 640) << frame.run.out << frame.run.err;
  EXPECT_EQ(test::CheckProbes(frame.image, {{0, 0, kGreen},
                                            {3, 3, kGreen},
                                            {3, 0, kGreen},
                                            {4, 0, 0xFF0000FFu},
                                            {0, 4, 0xFF0000FFu},
                                            {4, 4, 0xFF0000FFu}}),
            "");
}

// A view camera that a script of its own destroys while a layer drawn in
// window space is open (its begin script on its second run, the first
// inside that layer; its end script on its first, also inside it). The
// script destroys a second camera too and makes two: the first takes the
// view camera's id, the second the other's id and, from the allocator, the
// view camera's memory. The layer's camera work must not land on the second.
TEST(RoomDrawRun, ACameraDestroyedByItsOwnScriptIsNotUsedAfterwards) {
  struct Case {
    const char* setter;
    int run;  // the script's run that destroys the camera
  } cases[] = {{"camera_set_begin_script", 2}, {"camera_set_end_script", 1}};
  for (const Case& c : cases) {
    const std::string sayView =
        "    push.s \"said:\"\n    conv.s.v\n    push.v global.cam\n    call.i %s 1\n"
        "    call.i string 1\n    add.v.v\n    call.i show_debug_message 1\n    popz.v\n";
    auto say = [&](const char* builtin) {
      std::string line = sayView;
      line.replace(line.find("%s"), 2, builtin);
      return line;
    };
    const std::string description = std::string(R"(game "Cameras"
object obj_probe
room rm_main 640 480
view 640 480
instance obj_probe 0 0
script scr_hook
    push.v global.runs
    push.d 1
    add.d.v
    pop.v.v global.runs
    push.v global.runs
    push.d )") + std::to_string(c.run) +
                                    R"(
    set.d.v eq
    bf keep
    push.i 0
    conv.i.v
    call.i view_get_camera 1
    call.i camera_destroy 1
    popz.v
    push.v global.other
    call.i camera_destroy 1
    popz.v
    call.i camera_create 0
    popz.v
    push.i 240
    conv.i.v
    push.i 320
    conv.i.v
    push.i 60
    conv.i.v
    push.i 100
    conv.i.v
    call.i camera_create_view 4
    pop.v.v global.cam
keep:
    exit.i
end
event obj_probe create 0
    push.d 0
    conv.d.v
    pop.v.v global.runs
    push.d 0
    conv.d.v
    pop.v.v global.frames
    call.i camera_create 0
    pop.v.v global.other
    push.s "my_gui_layer"
    conv.s.v
    push.i -50
    conv.i.v
    call.i layer_create 2
    popz.v
    push.i @scr_hook
    conv.i.v
    push.i 0
    conv.i.v
    call.i view_get_camera 1
    call.i )" + c.setter + R"( 2
    popz.v
    exit.i
end
event obj_probe step 0
    push.v global.frames
    push.d 1
    add.d.v
    pop.v.v global.frames
    push.v global.frames
    push.d 4
    set.d.v eq
    bf wait
)" + say("camera_get_view_x") + say("camera_get_view_y") +
                                    say("camera_get_view_width") + R"(    push.i 0
    conv.i.v
    call.i game_end 1
    popz.v
wait:
    exit.i
end
)";
    const test::RunFolder scratch;
    ASSERT_TRUE(scratch.made());
    const std::string path = scratch.WritePackage(test::ReadPackageDescription(description));
    const test::ProcessResult r = test::RunProcess(KOVRA_EXE, {"-noerrors", "-game", path}, scratch.OffscreenOptions());
    EXPECT_FALSE(r.timedOut) << c.setter;
    EXPECT_EQ(r.exitCode, 0) << c.setter << "\n" << r.out << r.err;
    EXPECT_EQ(test::SaidLines(r.out), (std::vector<std::string>{"100", "60", "320"})) << c.setter << "\n"
                                                                                      << r.out << r.err;
  }
}

// The committed whole frames (tests/Kovra/golden); with KOVRA_UPDATE_GOLDEN
// set a run writes them anew instead of comparing.
std::string GoldenPath(const std::string& name) {
  return std::string(KOVRA_TEST_SOURCE_DIR) + "/Kovra/golden/" + name;
}
void CheckGolden(const std::string& saved, const std::string& name) {
  ASSERT_FALSE(saved.empty());
  if (std::getenv("KOVRA_UPDATE_GOLDEN") != nullptr) {
    std::filesystem::create_directories(GoldenPath(""));
    std::filesystem::copy_file(saved, GoldenPath(name), std::filesystem::copy_options::overwrite_existing);
    return;
  }
  EXPECT_EQ(test::CompareWithGolden(ReadPng(saved), GoldenPath(name)), "") << name;
}

// Whole 64 x 48 frames against the committed images: a layer at depth 100
// filled red under one at -100 with a green 8 x 8 square at (8, 8) (a y
// flip would put the square on rows 32-39); a 32 x 24 room drawn into the
// application surface resized to its size and letterboxed into an 80 x 48
// window keeping its aspect, with marks of different sizes in its corners
// and one off its centre (each room pixel a 2 x 2 block from x 8).
TEST(RoomDrawRun, WholeFramesMatchTheCommittedImages) {
  {
    test::PackageWriter w;
    w.header().width = 64;
    w.header().height = 48;
    const uint32_t shot = w.addString("b1.png");
    const std::string save =
        Text(shot) + Call("screen_save", 1) + Discard() + Call("game_end", 0) + Discard() + "exit.i";
    RunRoom(
        w, {{100, Fill(0x0000FF, 0, 0, 63, 47), "", save, ""}, {-100, Fill(0x00FF00, 8, 8, 15, 15), "", "", ""}}, 0,
        [&](const std::string& folder) { CheckGolden(FindFile(folder, "b1.png"), "layers_64x48.png"); }, {}, 64, 48);
  }
  {
    test::PackageWriter w;
    w.header().width = 80;
    w.header().height = 48;
    w.header().flags = 0x10;
    const uint32_t shot = w.addString("b3.png");
    const std::string guiEnd = "push.v self.x\npush.d 0\nset.d.v eq\nbf second\n" + Arg(24) + Arg(32) +
                               "push.v builtin.application_surface\n" + Call("surface_resize", 3) + Discard() +
                               "push.d 1\nconv.d.v\npop.v.v self.x\nexit.i\nsecond:\n" + Arg(48) + Arg(80) + Arg(0) +
                               Arg(0) + Text(shot) + Call("screen_save_part", 5) + Discard() + Call("game_end", 0) +
                               Discard() + "exit.i";
    RunRoom(
        w,
        {{0,
          Fill(0x0000FF, 0, 0, 31, 23) + Fill(0x00FF00, 0, 0, 3, 3) + Fill(0xFF0000, 26, 0, 31, 5) +
              Fill(0xFFFFFF, 0, 21, 2, 23) + Fill(0x00FFFF, 30, 22, 31, 23) + Fill(0xFF00FF, 12, 9, 19, 14),
          "", guiEnd, ""}},
        0, [&](const std::string& folder) { CheckGolden(FindFile(folder, "b3.png"), "letterbox_80x48.png"); }, {}, 32,
        24);
  }
}

}  // namespace
