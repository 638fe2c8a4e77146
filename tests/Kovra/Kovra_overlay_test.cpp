// The debug overlay over a whole frame: a game shows it, and the frame
// saved afterwards holds its menu bar over the room, drawn offscreen.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/Assembler.h"
#include "support/GoldenFrame.h"
#include "support/OneInstanceGame.h"
#include "support/PackageWriter.h"
#include "support/ScriptText.h"

namespace {

using namespace test::script;

constexpr int32_t kCreate = 0, kStep = 3;

// The step of the fourth frame saves the screen as the third frame left
// it, overlay included, and ends the game.
test::SavedFrame RunGame(bool show) {
  test::PackageWriter w;
  w.header().width = 320;
  w.header().height = 240;
  const uint32_t shot = w.addString("frame.png");
  const std::string create = (show ? Arg(1) + Call("show_debug_overlay", 1) + Discard() : std::string()) +
                             Arg(0) + "pop.v.v global.frames\nexit.i";
  const std::string step = "push.v global.frames\n" + Arg(1) + "add.v.v\npop.v.v global.frames\npush.v global.frames\n" +
                           Arg(4) + "set.v.v lt\nbt wait\npush.s " + std::to_string(shot) + "\nconv.s.v\n" +
                           Call("screen_save", 1) + Discard() + Call("game_end", 0) + Discard() + "exit.i\nwait:\nexit.i";
  auto program = [&w](const std::string& name, const std::string& code) {
    return w.addProgram(name, test::Assembler().allowUnboundNames().assemble(code));
  };
  std::vector<test::ObjectDef> objects(1);
  objects[0].name = "obj_saver";
  objects[0].events = {{kCreate, 0, program("krl_Object_obj_saver_Create_0", create)},
                       {kStep, 0, program("krl_Object_obj_saver_Step_0", step)}};
  test::RoomDef room;
  room.name = "rm";
  room.width = 320;
  room.height = 240;
  return test::RunAndReadFrame(test::OneInstanceGame(w, objects, room), "frame.png");
}

TEST(OverlayFrames, AShownOverlayDrawsItsMenuBarOverTheRoom) {
  const test::SavedFrame hidden = RunGame(false);
  ASSERT_EQ(hidden.image.width, 320) << hidden.run.out << hidden.run.err;
  const uint32_t room = hidden.image.At(300, 4);
  EXPECT_EQ(hidden.image.At(300, 200), room) << "no overlay: the room everywhere";
  const test::SavedFrame shown = RunGame(true);
  EXPECT_EQ(shown.run.exitCode, 0) << shown.run.out << shown.run.err;
  ASSERT_EQ(shown.image.width, 320) << shown.run.out << shown.run.err;
  // The dark style's menu bar (0.14 grey) across the top, the room below it.
  const std::vector<test::FrameProbe> probes = {{300, 4, 0xFF242424u}, {2, 4, 0xFF242424u}, {300, 200, room}};
  EXPECT_EQ(test::CheckProbes(shown.image, probes), "") << shown.run.out;
  bool text = false;
  for (int x = 0; x < 320 && !text; ++x) text = shown.image.At(x, 9) != 0xFF242424u;
  EXPECT_TRUE(text) << "the menu bar's labels";
}

}  // namespace
