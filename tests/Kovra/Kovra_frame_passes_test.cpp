// A frame that goes on in the window from the room's first whole clear of
// the application surface, where nothing can tell the window from the
// surface, shows what the frame drawn through the surface shows, pixel for
// pixel; a room that never clears the surface keeps its frames on it. KOVRA_FRAME_PASSES=2 keeps every frame on
// the surface; =1 lets the game's own screen_save (in its GUI end event,
// once the window is the screen) read the window, so one game saves the
// same frame both ways. The runner says when its frames go to the window.
#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "support/GoldenFrame.h"
#include "support/PackageDescription.h"
#include "support/RunFolder.h"
#include "support/RunnerProcess.h"
#include "support/ShaderChunk.h"

namespace {

constexpr const char* kIntoWindow = "Frames draw straight into the window";

std::string Num(double v) { return "    push.d " + std::to_string(v) + "\n    conv.d.v\n"; }
// A builtin called with its arguments (pushed last first), its result dropped.
std::string Do(const std::string& name, std::initializer_list<double> args) {
  std::string code;
  for (auto it = std::rbegin(args); it != std::rend(args); ++it) code += Num(*it);
  return code + "    call.i " + name + " " + std::to_string(args.size()) + "\n    popz.v\n";
}
std::string Rect(uint32_t colour, int x1, int y1, int x2, int y2) {
  return Do("draw_set_colour", {static_cast<double>(colour)}) + Do("draw_rectangle", {1.0 * x1, 1.0 * y1, 1.0 * x2, 1.0 * y2, 0});
}
// The frame number (1 in the first frame) as x offset: a mark that moves.
std::string MovingRect(uint32_t colour, int x1, int y1, int x2, int y2) {
  const std::string x = "    push.v global.f\n    push.d 4\n    mul.d.v\n";
  return Do("draw_set_colour", {static_cast<double>(colour)}) + Num(0) + Num(y2) + x + Num(x2) + "    add.v.v\n" +
         Num(y1) + x + Num(x1) + "    add.v.v\n    call.i draw_rectangle 5\n    popz.v\n";
}

constexpr uint32_t kRed = 0x0000FF, kGreen = 0x00FF00, kBlue = 0xFF0000, kWhite = 0xFFFFFF, kYellow = 0x00FFFF;

struct Game {
  std::string room = "room rm_main 640 480\nview 640 480 clear\n";
  std::string create;  // the probe's create event
  std::string draw;    // its draw event
  std::function<void(test::PackageWriter&)> more = [](test::PackageWriter&) {};
};

// The probe draws in every draw event: the pre- and post-draw onto the
// screen (which the surface covers whole), the draw event into the room, the
// GUI over it; the GUI end of the third frame saves the frame and ends.
test::Package Write(const Game& g) {
  std::string d = "game \"Passes\"\nobject obj_probe\n" + g.room + "instance obj_probe 0 0\n";
  d += "event obj_probe create 0\n" + Num(1) + "    pop.v.v global.f\n" + Do("window_set_colour", {0x402010}) +
       g.create + "    exit.i\nend\n";
  d += "event obj_probe draw 76\n" + Rect(kWhite, 0, 0, 63, 47) + "    exit.i\nend\n";
  d += "event obj_probe draw 0\n" + g.draw + "    exit.i\nend\n";
  d += "event obj_probe draw 77\n" + Rect(kWhite, 0, 0, 63, 47) + "    exit.i\nend\n";
  d += "event obj_probe draw 64\n" + Rect(kYellow, 60, 44, 63, 47) + "    exit.i\nend\n";
  d += "event obj_probe draw 75\n    push.v global.f\n    push.d 3\n    set.d.v eq\n    bf later\n"
       "    push.s \"frame.png\"\n    conv.s.v\n    call.i screen_save 1\n    popz.v\n" +
       Do("game_end", {0}) + "later:\n    push.v global.f\n    push.d 1\n    add.d.v\n    pop.v.v global.f\n"
       "    exit.i\nend\n";
  return test::ReadPackageDescription(d, g.more);
}

struct GameRun {
  test::ProcessResult process;
  test::FrameImage image;
  bool intoWindow() const { return process.out.find(kIntoWindow) != std::string::npos; }
};

// passes: KOVRA_FRAME_PASSES, "" for none.
GameRun RunGame(const test::Package& p, const std::string& passes) {
  GameRun r;
  const test::RunFolder scratch;
  if (!scratch.made()) return r;
  const std::string path = scratch.WritePackage(p);
  test::ProcessOptions options = scratch.OffscreenOptions();
  if (!passes.empty()) options.env.push_back({"KOVRA_FRAME_PASSES", passes});
  r.process = test::RunProcess(KOVRA_EXE, {"-noerrors", "-game", path}, options);
  const std::string file = test::FindFileUnder(scratch.path(), "frame.png");
  if (!file.empty()) r.image = test::ReadFramePng(file);
  return r;
}

// The first pixels that differ, "" when none do.
std::string Differences(const test::FrameImage& a, const test::FrameImage& b) {
  if (a.width != b.width || a.height != b.height) return "sizes differ";
  std::string out;
  int shown = 0;
  for (int32_t y = 0; y < a.height; ++y)
    for (int32_t x = 0; x < a.width; ++x)
      if (a.At(x, y) != b.At(x, y) && shown++ < 4) {
        char line[96];
        snprintf(line, sizeof line, "(%d, %d): %08X, not %08X\n", x, y, a.At(x, y), b.At(x, y));
        out += line;
      }
  return out;
}

struct Case {
  const char* what;
  Game game;
  bool intoWindow;  // with the screen readers left out of the reckoning
  std::vector<test::FrameProbe> probes;  // on both frames (bytes R, G, B, A)
};

// Opaque bytes R, G, B.
constexpr uint32_t Opaque(uint32_t bgr) { return 0xFF000000u | bgr; }
constexpr uint32_t kBackground = 0xFF402010u;  // the window colour (screen_save saves it opaque)

std::vector<Case> Cases() {
  std::vector<Case> cases;
  {
    Game g;
    g.draw = MovingRect(kRed, 0, 4, 8, 12) + Rect(kGreen, 30, 20, 50, 40);
    // The red mark of the third frame alone; the pre- and post-draw's white
    // never shows.
    cases.push_back({"a room that clears", g, true,
                     {{12, 8, Opaque(kRed)}, {4, 8, kBackground}, {40, 30, Opaque(kGreen)}, {2, 30, kBackground},
                      {62, 46, Opaque(kYellow)}}});
  }
  {
    Game g;
    g.create = Num(32) + Num(32) + "    call.i surface_create 2\n    pop.v.v global.s\n";
    g.draw = "    push.v global.s\n    call.i surface_set_target 1\n    popz.v\n" + Do("draw_clear", {kBlue}) +
             Rect(kWhite, 0, 0, 31, 31) + "    call.i surface_reset_target 0\n    popz.v\n" + Rect(kRed, 2, 2, 10, 10);
    cases.push_back({"a surface set and reset inside the draw event", g, true,
                     {{5, 5, Opaque(kRed)}, {20, 20, kBackground}, {0, 0, kBackground}}});
  }
  {
    // A mask written into the stencil alone, moving frame by frame, then a
    // fill kept to it: a stencil left from an earlier frame would widen it.
    Game g;
    g.draw = Do("gpu_set_stencil_enable", {1}) + Do("gpu_set_stencil_func", {8}) + Do("gpu_set_stencil_pass", {3}) +
             Do("gpu_set_stencil_ref", {1}) + Do("gpu_set_colourwriteenable", {0, 0, 0, 0}) +
             MovingRect(kWhite, 0, 10, 12, 30) + Do("gpu_set_colourwriteenable", {1, 1, 1, 1}) +
             Do("gpu_set_stencil_func", {3}) + Do("gpu_set_stencil_pass", {1}) + Rect(kRed, 0, 0, 63, 47) +
             Do("gpu_set_stencil_enable", {0});
    cases.push_back({"a stencil mask", g, true, {{16, 20, Opaque(kRed)}, {8, 20, kBackground}, {40, 20, kBackground}}});
  }
  {
    // Red through the destination's alpha: where white was drawn, and
    // nowhere over the window colour's zero alpha.
    Game g;
    g.draw = Rect(kWhite, 0, 0, 31, 47) + Do("gpu_set_blendmode_ext", {7, 8}) + Rect(kRed, 0, 0, 63, 47) +
             Do("gpu_set_blendmode", {0});
    cases.push_back(
        {"a destination-alpha blend", g, true, {{10, 10, Opaque(kRed)}, {50, 10, kBackground}}});
  }
  {
    // Clockwise culling: of the two triangles the counter-clockwise one stays.
    Game g;
    g.draw = Do("gpu_set_cullmode", {1}) + Do("draw_set_colour", {kGreen}) +
             Do("draw_triangle", {4, 4, 28, 4, 4, 28, 0}) + Do("draw_triangle", {36, 4, 36, 28, 60, 4, 0}) +
             Do("gpu_set_cullmode", {0});
    cases.push_back({"culling", g, true, {{8, 8, kBackground}, {40, 8, Opaque(kGreen)}}});
  }
  {
    Game g = cases[0].game;
    g.create = Do("application_surface_draw_enable", {1});
    cases.push_back({"a package naming the application surface", g, false, cases[0].probes});
  }
  {
    // Without the views' clear the surface keeps the last frame: the marks
    // of the earlier frames stay.
    Game g = cases[0].game;
    g.room = "room rm_main 640 480\nview 640 480\n";
    cases.push_back({"a room that does not clear", g, false, {{12, 8, Opaque(kRed)}, {4, 8, Opaque(kRed)}}});
  }
  {
    // No views: a background layer's fill clears the surface whole.
    Game g = cases[0].game;
    g.room = "room rm_main 640 480\nlayer Back background 1000 colour 0x402010\nlayer Things instances 0\n";
    cases.push_back({"a room whose background fills it", g, true,
                     {{12, 8, Opaque(kRed)}, {4, 8, kBackground}, {40, 30, Opaque(kGreen)}}});
  }
  {
    // A draw_clear in the draw event, over a mark drawn before it: the
    // window takes over there, and the mark is gone either way.
    Game g;
    g.room = "room rm_main 640 480\n";
    g.draw = Rect(kWhite, 100, 100, 120, 120) + Do("draw_clear", {kBlue}) + MovingRect(kRed, 0, 4, 8, 12);
    cases.push_back({"a draw_clear in the draw event", g, true,
                     {{12, 8, Opaque(kRed)}, {4, 8, Opaque(kBlue)}, {110, 110, Opaque(kBlue)}}});
  }
  {
    // Nothing clears the surface without views: the frames stay on it.
    Game g = cases[0].game;
    g.room = "room rm_main 640 480\n";
    cases.push_back({"a room without views or a background", g, false, {{12, 8, Opaque(kRed)}, {4, 8, Opaque(kRed)}}});
  }
  {
    Game g = cases[0].game;
    g.more = [](test::PackageWriter& w) {
      test::WriteShaderChunk(w, {{"sh_plain", 1, test::FixtureVertexBytes(), test::FixturePixelBytes(), {}}});
    };
    cases.push_back({"a package with a shader", g, false, cases[0].probes});
  }
  return cases;
}

TEST(FramePassesRun, TheWindowStandsInForTheApplicationSurfaceOnlyWhereNothingCanTell) {
  for (const Case& c : Cases()) {
    const test::Package p = Write(c.game);
    const GameRun through = RunGame(p, "2");
    const GameRun straight = RunGame(p, "1");
    for (const GameRun* r : {&through, &straight}) {
      EXPECT_FALSE(r->process.timedOut) << c.what << r->process.out << r->process.err;
      EXPECT_EQ(r->process.exitCode, 0) << c.what << r->process.out << r->process.err;
    }
    EXPECT_FALSE(through.intoWindow()) << c.what;
    EXPECT_EQ(straight.intoWindow(), c.intoWindow) << c.what << straight.process.out << straight.process.err;
    ASSERT_EQ(through.image.width, 640) << c.what << through.process.out << through.process.err;
    EXPECT_EQ(Differences(straight.image, through.image), "") << c.what;
    EXPECT_EQ(test::CheckProbes(through.image, c.probes), "") << c.what;
  }
}

// Left to itself the runner keeps a game that reads the screen back on the
// surface: its reads during the draw events find the last frame there.
TEST(FramePassesRun, AScreenReaderKeepsTheFramesOnTheSurface) {
  const GameRun r = RunGame(Write(Cases()[0].game), "");
  EXPECT_EQ(r.process.exitCode, 0) << r.process.out << r.process.err;
  EXPECT_FALSE(r.intoWindow()) << r.process.out;
  EXPECT_EQ(test::CheckProbes(r.image, Cases()[0].probes), "");
}

}  // namespace
