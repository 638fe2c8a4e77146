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
// it, overlay included, and ends the game; `extraCreate` runs first in the
// Create event.
test::SavedFrame RunGame(bool show, const std::string& extraCreate = "") {
  test::PackageWriter w;
  w.header().width = 320;
  w.header().height = 240;
  const uint32_t shot = w.addString("frame.png");
  const std::string create = extraCreate +
                             (show ? Arg(1) + Call("show_debug_overlay", 1) + Discard() : std::string()) +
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

// A shown virtual key is drawn at the end of every frame, white over the
// room; a key only added is not.
TEST(OverlayFrames, AShownVirtualKeyIsDrawnOverTheFrame) {
  const std::string add = Call("virtual_key_add", {Arg(40), Arg(50), Arg(60), Arg(30), Arg(65)}) + "pop.v.v global.key\n";
  const test::SavedFrame added = RunGame(false, add);
  ASSERT_EQ(added.image.width, 320) << added.run.out << added.run.err;
  const uint32_t room = added.image.At(300, 200);
  EXPECT_NE(room, 0xFFFFFFFFu);
  EXPECT_EQ(added.image.At(70, 65), room) << "a hidden key draws nothing";
  const test::SavedFrame shown = RunGame(false, add + "push.v global.key\n" + Call("virtual_key_show", 1) + Discard());
  EXPECT_EQ(shown.run.exitCode, 0) << shown.run.out << shown.run.err;
  ASSERT_EQ(shown.image.width, 320) << shown.run.out << shown.run.err;
  const std::vector<test::FrameProbe> probes = {
      {41, 51, 0xFFFFFFFFu}, {70, 65, 0xFFFFFFFFu}, {98, 78, 0xFFFFFFFFu}, {38, 65, room}, {102, 65, room},
      {70, 48, room},        {70, 82, room},        {300, 200, room}};
  EXPECT_EQ(test::CheckProbes(shown.image, probes), "") << shown.run.out;
}

}  // namespace
