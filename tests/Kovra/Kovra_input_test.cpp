// Games driven through the input file offscreen: the keyboard and mouse
// events that a step's frame state raises, what stays after the file's end,
// and a "-record" run played back with "-playback" saying the same.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "Files/IO/IO_Main.h"
#include "Files/IO/IO_Record.h"
#include "support/PackageDescription.h"
#include "support/RunnerFolder.h"
#include "support/RunnerProcess.h"
#include "support/SaidLines.h"

namespace {

std::string Say(const std::string& text) {
  return "    push.s \"said:" + text + "\"\n    conv.s.v\n    call.i show_debug_message 1\n    popz.v\n";
}
std::string Event(const std::string& object, const std::string& kind, const std::string& body) {
  return "event " + object + " " + kind + "\n" + body + "    exit.i\nend\n";
}

// A clock that says "step" at each begin step and ends the game in the
// begin step of the given step (nothing more of it runs); `extra` runs in its begin step after the count.
std::string Clock(int steps, const std::string& extra = "") {
  std::string clock = Event("obj_clock", "create 0", "    push.d 0\n    conv.d.v\n    pop.v.v global.frames\n");
  std::string body = "    push.v global.frames\n    push.d 1\n    add.d.v\n    pop.v.v global.frames\n" + Say("step") +
                     extra + "    push.v global.frames\n    push.d " + std::to_string(steps) +
                     "\n    set.d.v eq\n    bf done\n    call.i game_end 0\n    popz.v\ndone:\n";
  return clock + Event("obj_clock", "step 1", body);
}

// Frames of the input file, made from the frame state.
struct Frame {
  std::vector<int> down, pressed, released;  // keys
  std::vector<int> buttonDown, buttonPressed, buttonReleased;  // device 0, buttons 1-5
  int x = 4, y = 4;  // the mouse in the window
};
std::vector<uint8_t> InputFile(const std::vector<Frame>& frames) {
  const KeyboardStateRecord keys = KeyboardState;
  const MouseStateRecord mouse = MouseState;
  std::vector<uint8_t> file;
  for (const Frame& f : frames) {
    KeyboardState = KeyboardStateRecord{};
    MouseState = MouseStateRecord{};
    for (int k : f.down) KeyboardState.down[k] = 1;
    for (int k : f.pressed) KeyboardState.pressed[k] = 1;
    for (int k : f.released) KeyboardState.released[k] = 1;
    for (int b : f.buttonDown) MouseState.down[b - 1] = 1;
    for (int b : f.buttonPressed) MouseState.pressed[b - 1] = 1;
    for (int b : f.buttonReleased) MouseState.released[b - 1] = 1;
    MouseWindowX[0] = f.x;
    MouseWindowY[0] = f.y;
    uint8_t record[kInputRecordSize];
    InputRecord_Write(record);
    file.insert(file.end(), record, record + sizeof record);
  }
  KeyboardState = keys;
  MouseState = mouse;
  MouseWindowX[0] = MouseWindowY[0] = 0;
  return file;
}

class InputRun : public test::RunnerFolderTest {
 protected:
  test::ProcessResult Run(const std::string& description, std::vector<std::string> args) {
    const test::Package p = test::ReadPackageDescription(description);
    test::ProcessResult r = RunOffscreen(p, args);
    EXPECT_FALSE(r.timedOut) << r.out << r.err;
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_EQ(r.err.find("LeakSanitizer"), std::string::npos) << r.err;
    return r;
  }
  std::string WriteInput(const std::vector<Frame>& frames) {
    const std::string path = folder_ + "/input.rec";
    const std::vector<uint8_t> bytes = InputFile(frames);
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return path;
  }
};

const std::string kKeyboardGame =
    "game \"keys\"\nobject obj_clock\nobject obj_keys\nroom rm 64 64\n"
    "instance obj_clock 0 0\ninstance obj_keys 0 0\n" +
    Event("obj_keys", "keyboard 65", Say("key A")) + Event("obj_keys", "keyboard 0", Say("no key")) +
    Event("obj_keys", "keyboard 1", Say("any key")) + Event("obj_keys", "keypress 65", Say("press A")) +
    Event("obj_keys", "keyrelease 65", Say("release A"));

// Steps: nothing, a tap (pressed and released within one step), nothing, A
// pressed and held, A up, A pressed and held as the file ends: after the
// end A stays down and is pressed no more.
TEST_F(InputRun, KeyboardEventsFollowTheFramesAndTheFileEndKeepsHeldKeys) {
  const std::string input =
      WriteInput({{}, {{}, {65}, {65}}, {}, {{65}, {65}, {}}, {{65}, {}, {}}, {{}, {}, {65}}, {{65}, {65}, {}}});
  const test::ProcessResult r = Run(kKeyboardGame + Clock(9), {"-playback", input});
  const std::vector<std::string> want = {
      "step", "no key",  // 1
      "step", "key A",     "press A", "release A", "any key",  // 2: the tap
      "step", "no key",  // 3
      "step", "key A",     "press A", "any key",  // 4
      "step", "key A",     "any key",  // 5
      "step", "release A", "no key",  // 6
      "step", "key A",     "press A", "any key",  // 7: the last record
      "step", "key A",     "any key",  // 8: after the end
      "step",  // 9: the game ends in it
  };
  EXPECT_EQ(test::SaidLines(r.out), want) << r.out << r.err;
}

// A left click over an instance: instance pressed, global pressed, instance
// held, global held in that order; the middle button held gives its held
// event and no "no button" one; side buttons raise nothing.
TEST_F(InputRun, MouseEventsOverAnInstance) {
  std::string game =
      "game \"mouse\"\nsprite spr_box 16 16 box 0xFFFFFF\nobject obj_clock\n"
      "object obj_box sprite spr_box\nroom rm 64 64\ninstance obj_clock 0 0\ninstance obj_box 0 0\n";
  for (const auto& [number, text] : std::vector<std::pair<int, std::string>>{{0, "left held"},
                                                                             {2, "middle held"},
                                                                             {3, "no button"},
                                                                             {4, "left pressed"},
                                                                             {7, "left released"},
                                                                             {50, "global left held"},
                                                                             {53, "global left pressed"},
                                                                             {56, "global left released"}})
    game += Event("obj_box", "mouse " + std::to_string(number), Say(text));
  Frame click, hold, release, middle, side, away;
  click.buttonDown = click.buttonPressed = {1};
  hold.buttonDown = {1};
  release.buttonReleased = {1};
  middle.buttonDown = {3};
  side.buttonDown = side.buttonPressed = {4, 5};
  away.x = away.y = 40;
  const std::string input = WriteInput({{}, click, hold, release, middle, side, {}, away});
  const test::ProcessResult r = Run(game + Clock(8), {"-playback", input});
  const std::vector<std::string> want = {
      "step",
      "no button",  // 1
      "step",
      "left pressed",
      "global left pressed",
      "left held",
      "global left held",  // 2
      "step",
      "left held",
      "global left held",  // 3
      "step",
      "no button",
      "left released",
      "global left released",  // 4
      "step",
      "middle held",  // 5
      "step",
      "no button",  // 6: side buttons
      "step",
      "no button",  // 7
      "step",  // 8: the end
  };
  EXPECT_EQ(test::SaidLines(r.out), want) << r.out << r.err;
}

// The game presses and lets go of A itself; recorded, then played back with
// the same game, whose own key presses then count for nothing: the same lines.
TEST_F(InputRun, ARecordedRunPlaysBackTheSame) {
  const std::string press =
      "    push.v global.frames\n    push.d 3\n    set.d.v eq\n    bf nopress\n    push.i 65\n    conv.i.v\n"
      "    call.i keyboard_key_press 1\n    popz.v\nnopress:\n"
      "    push.v global.frames\n    push.d 5\n    set.d.v eq\n    bf norelease\n    push.i 65\n    conv.i.v\n"
      "    call.i keyboard_key_release 1\n    popz.v\nnorelease:\n";
  const std::string game = kKeyboardGame + Clock(8, press);
  const std::string input = folder_ + "/run.rec";
  const test::ProcessResult recorded = Run(game, {"-record", input});
  const std::vector<std::string> said = test::SaidLines(recorded.out);
  EXPECT_NE(std::find(said.begin(), said.end(), "press A"), said.end()) << recorded.out;
  FILE* f = fopen(input.c_str(), "rb");
  ASSERT_NE(f, nullptr);
  fseek(f, 0, SEEK_END);
  const long size = ftell(f);
  fclose(f);
  EXPECT_EQ(size % static_cast<long>(kInputRecordSize), 0);
  EXPECT_GE(size, static_cast<long>(8 * kInputRecordSize));

  // Played back by a game that never presses A itself: the same lines.
  const test::ProcessResult played = Run(kKeyboardGame + Clock(8), {"-playback", input});
  EXPECT_EQ(test::SaidLines(played.out), said) << played.out << played.err;
}

}  // namespace
