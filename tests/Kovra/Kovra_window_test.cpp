// The display and window builtins of a written game run offscreen: what they
// read back never waits for a window manager. The window takes the size its
// room needs: the room's own, or what its views' ports cover.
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
std::string Num(int64_t v) { return "    push.d " + std::to_string(v) + "\n    conv.d.v\n"; }
std::string Str(const std::string& s) { return "    push.s \"" + s + "\"\n    conv.s.v\n"; }
std::string Call(const std::string& name, int argc) { return "    call.i " + name + " " + std::to_string(argc) + "\n"; }
std::string Drop() { return "    popz.v\n"; }

class WindowRun : public test::RunnerFolderTest {};

TEST_F(WindowRun, WindowAndDisplayValuesReadBackOffscreen) {
  std::string step;
  step += prog.Say("visible", Call("window_get_visible", 0));
  step += Num(0) + Call("window_set_visible", 1) + Drop();
  step += prog.Say("still visible", Call("window_get_visible", 0));
  step += prog.Say("sizeable", Call("window_get_sizeable", 0));
  step += Num(0x123456) + Call("window_set_colour", 1) + Drop();
  step += prog.Say("colour", Call("window_get_colour", 0));
  step += Str("Probe") + Call("window_set_caption", 1) + Drop();
  step += prog.Say("caption", Call("window_get_caption", 0));
  step += prog.Say("width", Call("window_get_width", 0));
  step += prog.Say("height", Call("window_get_height", 0));
  step += Num(-1) + Call("display_set_sleep_margin", 1) + Drop();
  step += prog.Say("margin", Call("display_get_sleep_margin", 0));
  step += Num(4) + Call("display_set_timing_method", 1) + Drop();
  step += prog.Say("timing", Call("display_get_timing_method", 0));
  step += prog.Say("fullscreen", Call("window_get_fullscreen", 0));
  step += prog.Say("locked", Call("window_mouse_get_locked", 0));
  // Eight numbers a display; the offscreen driver has one.
  step += prog.Say("rects", Num(-100) + Num(-100) + Num(-50) + Num(-50) + Call("window_get_visible_rects", 4) +
                           Call("array_length", 1));
  step += Num(0) + Call("game_end", 1) + Drop() + "    exit.i\n";
  const std::string description =
      "game \"Window\"\nobject obj_probe\nroom rm_main 200 100\n"
      "instance obj_probe 0 0\nevent obj_probe step 0\n" +
      step + "end\n";
  const test::Package p = test::ReadPackageDescription(description);
  const test::ProcessResult r = RunOffscreen(p, {"-noerrors"});
  EXPECT_FALSE(r.timedOut) << r.out << r.err;
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_EQ(test::SaidLines(r.out),
            (std::vector<std::string>{"visible 1", "still visible 1", "sizeable 0", "colour 1193046", "caption Probe",
                                      "width 200", "height 100", "margin 4294967295", "timing 1", "fullscreen 0",
                                      "locked 0", "rects 8"}))
      << r.out << r.err;
}

// Each room reports the window size in its first step and goes on to the
// next; the last ends the game.
TEST_F(WindowRun, EachRoomStartSizesTheWindowForTheRoomOrItsViews) {
  const struct {
    std::string room;  // the description's room line and what follows it
    std::string size;
  } cases[] = {
      {"room rm_0 200 100\n", "200 100"},
      {"room rm_1 160 120\n", "160 120"},
      // With views: what the visible view's port covers, not the room.
      {"room rm_2 900 700\nview 320 240\n", "320 240"},
      {"room rm_3 640 480\n", "640 480"},
  };
  std::string d = "game \"Window sizes\"\nobject obj_probe persistent\n";
  // The persistent probe starts in the first room and walks through the others.
  for (const auto& c : cases) d += c.room + (&c == cases ? "instance obj_probe 0 0\n" : "");
  d += "event obj_probe step 0\n" +
       prog.Say("size", Call("window_get_width", 0) + "    call.i string 1\n" + Str(" ") + "    add.v.v\n" +
                       Call("window_get_height", 0) + "    call.i string 1\n    add.v.v\n") +
       "    push.v self.at\n    push.d 1\n    add.d.v\n    pop.v.v self.at\n"
       "    push.v self.at\n    push.d 4\n    set.d.v lt\n    bf done\n"
       "    push.v self.at\n    call.i room_goto 1\n    popz.v\n    exit.i\n"
       "done:\n" +
       Num(0) + Call("game_end", 1) + Drop() + "    exit.i\nend\n";
  d += "event obj_probe create 0\n    push.d 0\n    conv.d.v\n    pop.v.v self.at\n    exit.i\nend\n";
  const test::Package p = test::ReadPackageDescription(d);
  const test::ProcessResult r = RunOffscreen(p, {"-noerrors"});
  EXPECT_FALSE(r.timedOut) << r.out << r.err;
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  std::vector<std::string> expected;
  for (const auto& c : cases) expected.push_back("size " + c.size);
  EXPECT_EQ(test::SaidLines(r.out), expected) << r.out << r.err;
}

// Room starts and loads ask for a size only when the room needs another one
// than the game area's base size, the size the application surface was made
// at: a size the game set stays through a room of the base size and through a
// load of one, while a load of a room of another size asks for that again.
// The step count lives in a list, which a load leaves alone.
TEST_F(WindowRun, RoomsAndLoadsAskForASizeOnlyWhenTheBaseSizeDiffers) {
  const std::string size =
      prog.Say("size", Call("window_get_width", 0) + "    call.i string 1\n" + Str(" ") + "    add.v.v\n" +
                      Call("window_get_height", 0) + "    call.i string 1\n    add.v.v\n");
  auto at = [](int n, const std::string& code) {
    const std::string skip = "s" + std::to_string(n);
    return "    push.v self.n\n    push.d " + std::to_string(n) + "\n    set.d.v eq\n    bf " + skip + "\n" + code +
           skip + ":\n";
  };
  auto go = [](const std::string& room) { return "    push.i @" + room + "\n    conv.i.v\n" + Call("room_goto", 1) + Drop(); };
  auto setSize = [](int w, int h) { return Num(h) + Num(w) + Call("window_set_size", 2) + Drop(); };
  std::string d = "game \"Window base size\"\nobject obj_probe persistent\n";
  // The application surface is made at the window's first size, 640 x 480.
  d += "room rm_a 640 480\ninstance obj_probe 0 0\nroom rm_b 640 480\nroom rm_c 320 240\n";
  d += "event obj_probe create 0\n    call.i ds_list_create 0\n    popz.v\n    exit.i\nend\n";
  // Two steps in a room, so that the application surface is made before
  // the first change.
  d += "event obj_probe step 0\n" + Num(0) + Call("ds_list_size", 1) + "    pop.v.v self.n\n" + Num(1) + Num(0) +
       Call("ds_list_add", 2) + Drop() + at(1, size + setSize(800, 600) + go("rm_b")) +
       at(2, size + Str("b.dat") + Call("game_save", 1) + Drop() + go("rm_c")) +
       at(3, size + Str("c.dat") + Call("game_save", 1) + Drop() + setSize(810, 610) + Str("b.dat") +
                 Call("game_load", 1) + Drop()) +
       at(4, size + Str("c.dat") + Call("game_load", 1) + Drop()) +
       at(5, size + Num(0) + Call("game_end", 1) + Drop()) + "    exit.i\nend\n";
  const test::Package p = test::ReadPackageDescription(d);
  const test::ProcessResult r = RunOffscreen(p, {"-noerrors"});
  EXPECT_FALSE(r.timedOut) << r.out << r.err;
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_EQ(test::SaidLines(r.out), (std::vector<std::string>{"size 640 480", "size 800 600", "size 320 240",
                                                              "size 810 610", "size 320 240"}))
      << r.out << r.err;
}

}  // namespace
