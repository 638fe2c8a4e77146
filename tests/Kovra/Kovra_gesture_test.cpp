// Touch gestures through the whole runner, offscreen: a scripted input
// recording (every touch device's position and buttons, step by step) is
// played by the game, whose gesture events say what event_data holds.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "support/DebugRecordingFile.h"
#include "support/PackageDescription.h"
#include "support/RunnerFolder.h"
#include "support/RunnerProcess.h"
#include "support/SaidLines.h"

namespace {

// Says "<label>" followed by " key=value" for each key of event_data.
std::string Say(const std::string& label, const std::vector<std::string>& keys = {}) {
  std::string s = "    push.s \"said:" + label + "\"\n    conv.s.v\n";
  for (const std::string& key : keys) {
    s += "    push.s \" " + key + "=\"\n    conv.s.v\n    add.v.v\n";
    s += "    push.s \"" + key + "\"\n    conv.s.v\n    push.v builtin.event_data\n";
    s += "    call.i ds_map_find_value 2\n    call.i string 1\n    add.v.v\n";
  }
  return s + "    call.i show_debug_message 1\n    popz.v\n";
}
std::string Event(const std::string& object, const std::string& kind, const std::string& body) {
  return "event " + object + " " + kind + "\n" + body + "    exit.i\nend\n";
}
std::string Call(const std::string& name, double value) {
  return "    push.d " + std::to_string(value) + "\n    conv.d.v\n    call.i " + name + " 1\n    popz.v\n";
}

// One step of the recording: the devices that are down, and where.
struct Contact {
  int32_t device, x, y;
};
using Frame = std::vector<Contact>;

// The recorder's stream for all ten devices, compressed as it saves it.
std::string Recording(const std::vector<Frame>& frames) {
  std::string s = test::DebugRecordingHeader(static_cast<int64_t>(frames.size()), 2);
  const auto s32 = [&](int64_t v) { test::AppendS32(&s, v); };
  for (const Frame& f : frames) {
    for (int32_t d = 0; d < 10; ++d) {
      const Contact* c = nullptr;
      for (const Contact& k : f)
        if (k.device == d) c = &k;
      s32(c != nullptr ? c->x : 0);
      s32(c != nullptr ? c->y : 0);
      s32(0);  // last button
      s32(0);  // button
      for (int b = 0; b < 5; ++b) {
        s32(b == 0 && c != nullptr ? 1 : 0);  // down
        s32(0);  // released
        s32(0);  // pressed
      }
      s32(0);  // wheel
      s32(0);
    }
  }
  const std::string packed = test::DebugRecordingPacked(s);
  EXPECT_FALSE(packed.empty());
  return packed;
}

class GestureRun : public test::RunnerFolderTest {
 protected:
  test::ProcessResult Run(const std::string& description, const std::vector<Frame>& frames) {
    std::ofstream(folder_ + "/touch.rec", std::ios::binary) << Recording(frames);
    const test::Package p = test::ReadPackageDescription(description);
    test::ProcessResult r = RunOffscreen(p);
    EXPECT_FALSE(r.timedOut) << r.out << r.err;
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_EQ(r.err.find("LeakSanitizer"), std::string::npos) << r.err;
    return r;
  }
};

// The clock plays the recording from the first step and ends the game in
// the begin step of `steps`; the settings it makes keep real step times
// out of the outcome: a long drag time (a click is never held too long),
// no wait for a second tap, and a slow flick speed.
std::string Clock(int steps) {
  std::string create = "    push.s \"touch.rec\"\n    conv.s.v\n    call.i debug_input_playback 1\n    popz.v\n" +
                       Call("gesture_drag_time", 10) + Call("gesture_double_tap_time", 0) +
                       Call("gesture_flick_speed", 0.05) + "    push.d 0\n    conv.d.v\n    pop.v.v global.frames\n";
  std::string body = "    push.v global.frames\n    push.d 1\n    add.d.v\n    pop.v.v global.frames\n" + Say("step") +
                     "    push.v global.frames\n    push.d " + std::to_string(steps) +
                     "\n    set.d.v eq\n    bf done\n    call.i game_end 0\n    popz.v\ndone:\n";
  return Event("obj_clock", "create 0", create) + Event("obj_clock", "step 1", body);
}

// A click on the pad, then a drag from the pad (over a box beneath it that
// has only the flick event) released fast over a second such box, then two contacts pinching
// out on empty ground. The room is the window's size, so window and room
// points agree.
TEST_F(GestureRun, TapDragFlickAndPinchReachTheirInstances) {
  std::string game =
      "game \"touch\"\nsprite spr_box 16 16 box 0xFFFFFF\nobject obj_clock\n"
      "object obj_pad sprite spr_box\nobject obj_flick sprite spr_box\nobject obj_under sprite spr_box\n"
      "room rm 640 480\ninstance obj_clock 0 0\ninstance obj_pad 0 0\ninstance obj_flick 80 0\n"
      "instance obj_under 0 0\n";
  game += Event("obj_pad", "gesture 0", Say("pad Tap", {"tapcount", "rawposX", "posX"}));
  game += Event("obj_pad", "gesture 64", Say("all Tap", {"tapcount"}));
  game += Event("obj_pad", "gesture 2", Say("pad DragStart", {"rawposX", "diffX"}));
  game += Event("obj_pad", "gesture 4", Say("pad DragEnd", {"isflick", "rawposX"}));
  game += Event("obj_pad", "gesture 5", Say("pad Flick"));
  game += Event("obj_flick", "gesture 4", Say("flick DragEnd"));
  game += Event("obj_flick", "gesture 5", Say("flick Flick", {"rawposX"}));
  game += Event("obj_under", "gesture 5", Say("under Flick"));
  game += Event("obj_clock", "gesture 70", Say("PinchStart", {"touch1", "touch2", "rawmidpointX"}));
  game += Event("obj_clock", "gesture 72", Say("PinchOut", {"relativescale", "absolutescale"}));
  game += Event("obj_clock", "gesture 73", Say("PinchEnd", {"touch2"}));
  const std::vector<Frame> frames = {
      {},
      {{0, 8, 8}},  // 2: press
      {},  // 3: release: the tap
      {},
      {{0, 8, 8}},  // 5
      {{0, 48, 8}},  // 6: 40 pixels in a step: the drag starts
      {{0, 88, 8}},  // 7
      {},  // 8: release while moving: drag end and flick
      {},
      {{1, 100, 40}, {2, 140, 40}},  // 10
      {{1, 80, 40}, {2, 160, 40}},  // 11: moved apart along their line
      {{1, 70, 40}, {2, 170, 40}},  // 12: the pinch starts
      {{1, 60, 40}, {2, 180, 40}},  // 13: farther apart
      {{1, 60, 40}},  // 14: one lifts
      {},
  };
  const test::ProcessResult r = Run(game + Clock(16), frames);
  const std::vector<std::string> want = {
      "step",
      "step",
      "step",  // 1-3: the tap comes in the release step's mouse phase
      "pad Tap tapcount=1 rawposX=8 posX=8",
      "all Tap tapcount=1",
      "step",
      "step",
      "step",  // 4-6
      "pad DragStart rawposX=8 diffX=0",
      "step",
      "step",  // 7-8
      "pad DragEnd isflick=1 rawposX=88",
      "pad Flick",
      "under Flick",  // only its flick event, as a target of the drag
      "flick Flick rawposX=88",
      "step",
      "step",
      "step",
      "step",  // 9-12
      "PinchStart touch1=1 touch2=2 rawmidpointX=120",
      "step",  // 13
      "PinchOut relativescale=1.20 absolutescale=1.20",
      "step",  // 14
      "PinchEnd touch2=2",
      "step",
      "step",  // 15-16
  };
  EXPECT_EQ(test::SaidLines(r.out), want) << r.out << r.err;
}

// Without any gesture event the builtins still set and read the settings.
TEST_F(GestureRun, TheSettingsWorkWithoutGestureEvents) {
  std::string game = "game \"settings\"\nobject obj_clock\nroom rm 64 64\ninstance obj_clock 0 0\n";
  std::string body =
      Call("gesture_drag_time", 0.25) + Call("gesture_drag_distance", 0.3) + Call("gesture_tap_count", 0);
  for (const char* getter : {"gesture_get_drag_time", "gesture_get_drag_distance", "gesture_get_tap_count"})
    body += "    push.s \"said:\"\n    conv.s.v\n    call.i " + std::string(getter) +
            " 0\n    call.i string 1\n    add.v.v\n    call.i show_debug_message 1\n    popz.v\n";
  game += Event("obj_clock", "create 0", body + "    call.i game_end 0\n    popz.v\n");
  const test::ProcessResult r = Run(game, {});
  EXPECT_EQ(test::SaidLines(r.out), (std::vector<std::string>{"0.25", "0.30", "0"})) << r.out << r.err;
}

}  // namespace
