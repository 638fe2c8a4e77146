// A written game run offscreen whose draw event sets the GUI size, switches
// the application surface off and asks where the surface lands. The window
// takes the room's 200 x 100 at its start; the surface, made in the first
// frame, has the 640 x 480 of the back buffer.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "support/PackageDescription.h"
#include "support/PackageScript.h"
#include "support/RunnerFolder.h"
#include "support/RunnerProcess.h"
#include "support/SaidLines.h"

namespace {

constexpr test::script::PackageScript prog(" ");
std::string Num(int v) { return "    push.i " + std::to_string(v) + "\n    conv.i.v\n"; }
std::string Call(const std::string& name, int argc) { return "    call.i " + name + " " + std::to_string(argc) + "\n"; }
std::string Drop() { return "    popz.v\n"; }

class PlatformRun : public test::RunnerFolderTest {};

TEST_F(PlatformRun, GuiSizeAndApplicationSurfaceFromADrawEvent) {
  std::string draw;
  draw += prog.Say("gui", Call("display_get_gui_width", 0));
  draw += Num(200) + Num(320) + Call("display_set_gui_size", 2) + Drop();
  draw += prog.Say("sized", Call("display_get_gui_width", 0));
  draw += prog.Say("sized height", Call("display_get_gui_height", 0));
  draw += Num(2) + Num(2) + Call("display_set_gui_maximise", 2) + Drop();
  draw += prog.Say("halved", Call("display_get_gui_width", 0));
  draw += prog.Say("enabled", Call("application_surface_is_enabled", 0));
  draw += Num(0) + Call("application_surface_enable", 1) + Drop();
  draw += prog.Say("enabled", Call("application_surface_is_enabled", 0));
  draw += prog.Say("position", Call("application_get_position", 0));
  draw += Num(0) + Call("game_end", 1) + Drop() + "    exit.i\n";
  const std::string description =
      "game \"Platform\"\nobject obj_probe\nroom rm_main 200 100\n"
      "instance obj_probe 0 0\nevent obj_probe draw 0\n" +
      draw + "end\n";
  const test::Package p = test::ReadPackageDescription(description);
  const test::ProcessResult r = RunOffscreen(p, {"-noerrors"});
  EXPECT_FALSE(r.timedOut) << r.out << r.err;
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_EQ(test::SaidLines(r.out), (std::vector<std::string>{"gui 640", "sized 320", "sized height 200", "halved 100",
                                                              "enabled 1", "enabled 0", "position [ 0,0,640,480 ]"}))
      << r.out << r.err;
}

}  // namespace
