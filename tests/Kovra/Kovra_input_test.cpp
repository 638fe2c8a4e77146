// Games driven through the input file offscreen: the keyboard and mouse
// events that a step's frame state raises, what stays after the file's end,
// a "-record" run played back with "-playback" saying the same, and a click
// on a button under a moved view played from the input file and from the
// script's input recording alike.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <tuple>
#include <vector>

#include "Files/IO/IO_Main.h"
#include "Files/IO/IO_Record.h"
#include "support/DebugRecordingFile.h"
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
// begin step of the given step (nothing more of it runs); `extra` runs in its begin step after the count,
// `create` in its create event.
std::string Clock(int steps, const std::string& extra = "", const std::string& create = "") {
  std::string clock = Event("obj_clock", "create 0", create + "    push.d 0\n    conv.d.v\n    pop.v.v global.frames\n");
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

// Says "said:<label>" and the string of each value the codes leave, each
// after a blank.
std::string SayValues(const std::string& label, const std::vector<std::string>& values) {
  std::string s = "    push.s \"said:" + label + "\"\n    conv.s.v\n";
  for (const std::string& v : values) s += "    push.s \" \"\n    conv.s.v\n    add.v.v\n" + v + "    call.i string 1\n    add.v.v\n";
  return s + "    call.i show_debug_message 1\n    popz.v\n";
}
std::string ZeroArgCall(const std::string& name) { return "    call.i " + name + " 0\n"; }
std::string DeviceCall(const std::string& name) { return "    push.i 0\n    conv.i.v\n    call.i " + name + " 1\n"; }

// The script's input recording of mouse device 0, compressed as the recorder
// saves it: per step the window position and the left button's bytes.
std::string DebugRecording(const std::vector<Frame>& frames) {
  std::string s = test::DebugRecordingHeader(static_cast<int64_t>(frames.size()), 1);
  const auto s32 = [&](int64_t v) { test::AppendS32(&s, v); };
  for (const Frame& f : frames) {
    const auto has = [](const std::vector<int>& list, int b) { return std::find(list.begin(), list.end(), b) != list.end(); };
    s32(f.x);
    s32(f.y);
    s32(has(f.buttonDown, 1) || has(f.buttonPressed, 1) ? 1 : 0);  // last button
    s32(has(f.buttonDown, 1) ? 1 : 0);  // button
    for (int b = 1; b <= 5; ++b) {
      s32(has(f.buttonDown, b) ? 1 : 0);
      s32(has(f.buttonReleased, b) ? 1 : 0);
      s32(has(f.buttonPressed, b) ? 1 : 0);
    }
    s32(0);  // wheel
    s32(0);
  }
  const std::string packed = test::DebugRecordingPacked(s);
  EXPECT_FALSE(packed.empty());
  return packed;
}

// A button at (300, 300) in a room whose view, as large as the window, looks
// from (100, 100): window point (205, 205) is over it, (40, 40) is not. The mouse comes over
// it, clicks and goes away again; the live cursor never moves. Each step
// says where every reader puts the mouse, then the button's events follow.
// Played from the "-playback" file and from the script's recording, the
// positions, the events and the hit test are the recorded ones.
TEST_F(InputRun, ARecordedClickOnAButtonUnderAViewReachesItAsALiveOne) {
  Frame away, over, press, hold, release;
  away.x = away.y = 40;
  over.x = over.y = 205;
  press = hold = release = over;
  press.buttonDown = press.buttonPressed = {1};
  hold.buttonDown = {1};
  release.buttonReleased = {1};
  const std::vector<Frame> frames = {away, away, over, press, hold, release, away, away};

  std::string game =
      "game \"button\"\nsprite spr_button 16 16 box 0xFFFFFF\nobject obj_clock\nobject obj_button sprite spr_button\n"
      "room rm 640 480\nview 640 480\ninstance obj_clock 0 0\ninstance obj_button 300 300\n";
  for (const auto& [number, text] : std::vector<std::pair<int, std::string>>{
           {10, "enter"}, {11, "leave"}, {4, "pressed"}, {7, "released"}, {53, "global pressed"}})
    game += Event("obj_button", "mouse " + std::to_string(number), Say(text));
  const std::string at = SayValues(
      "at", {"    push.v builtin.mouse_x\n", "    push.v builtin.mouse_y\n", DeviceCall("device_mouse_x"),
             DeviceCall("device_mouse_y"), ZeroArgCall("window_mouse_get_x"), ZeroArgCall("window_mouse_get_y"),
             DeviceCall("window_view_mouse_get_x"), DeviceCall("window_view_mouse_get_y"),
             "    push.i @obj_button\n    conv.i.v\n    push.v builtin.mouse_y\n    push.v builtin.mouse_x\n"
             "    call.i position_meeting 3\n"});
  const std::string view =
      "    push.d 100\n    conv.d.v\n    push.d 100\n    conv.d.v\n    push.i 0\n    conv.i.v\n"
      "    call.i view_get_camera 1\n    call.i camera_set_view_pos 3\n    popz.v\n";
  const std::string fromFile = game + Clock(8, at, view);
  const std::string fromScript =
      game + Clock(8, at, view + "    push.s \"input.dbg\"\n    conv.s.v\n    call.i debug_input_playback 1\n    popz.v\n");
  std::ofstream(folder_ + "/input.dbg", std::ios::binary) << DebugRecording(frames);
  const std::string input = WriteInput(frames);

  for (const auto& [name, description, args] :
       std::vector<std::tuple<std::string, std::string, std::vector<std::string>>>{
           {"the input file", fromFile, {"-playback", input}}, {"the script's recording", fromScript, {}}}) {
    SCOPED_TRACE(name);
    const test::ProcessResult r = Run(description, args);
    // The first step comes before any draw, so before the view is known.
    const std::vector<std::string> want = {
        "step", "at 40 40 40 40 40 40 40 40 0",  // 1
        "step", "at 140 140 140 140 40 40 140 140 0",  // 2
        "step", "at 305 305 305 305 205 205 305 305 1", "enter",  // 3
        "step", "at 305 305 305 305 205 205 305 305 1", "pressed", "global pressed",  // 4
        "step", "at 305 305 305 305 205 205 305 305 1",  // 5
        "step", "at 305 305 305 305 205 205 305 305 1", "released",  // 6
        "step", "at 140 140 140 140 40 40 140 140 0", "leave",  // 7
        "step", "at 140 140 140 140 40 40 140 140 0",  // 8: the game ends in it
    };
    EXPECT_EQ(test::SaidLines(r.out), want) << r.out << r.err;
  }
}

}  // namespace
