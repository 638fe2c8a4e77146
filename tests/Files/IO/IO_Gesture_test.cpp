// The gesture recogniser driven step by step: contacts scripted into the
// touch devices' frame state, a clock that moves only as the script says,
// 100 dots per inch (10 pixels are 0.1 inch), and an object whose global
// gesture events record what they were given.
#include "Files/IO/IO_Gesture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "Files/IO/IO_GestureRecognisers.h"
#include "Files/IO/IO_Main.h"
#include "Files/IO/IO_Pointer.h"
#include "Files/Object/Object_EventLists.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Room/Room_Main.h"
#include "Files/ScriptObject/GC_Collect.h"
#include "Files/Sequence/Sequence_Main.h"
#include "Files/Support/Support_Data_Structures.h"
#include "Files/Support/Support_Data_Structures_Map.h"
#include "support/ObjectChunk.h"
#include "support/RecordingBuiltins.h"

namespace {

// Runs the gesture recogniser over scripts of timed contacts and compares the events it raises,
// written as text lines, with the expected ones. Each step sets the clock and the touch globals
// and calls one update. The events reach the small bytecode of a listener object, which calls back
// into the fixture, and there the event's data map is turned into a line. Recognisers, settings
// and touch points are global, so they are reset between scripts that share a test.
constexpr int32_t kGesture = 13;
// Indexed by event kind, 0 to 12, so the order must follow the kinds' values. The names also serve
// as filters: "Rotat" matches all three rotate events.
const char* const kNames[] = {"Tap",     "DoubleTap", "DragStart", "Dragging",    "DragEnd",  "Flick",    "PinchStart",
                              "PinchIn", "PinchOut",  "PinchEnd",  "RotateStart", "Rotating", "RotateEnd"};

// In microseconds; the scripts give milliseconds, which are multiplied by 1000.
int64_t s_Now = 0;
int64_t FakeNow() { return s_Now; }
void HundredDpi(float* x, float* y) { *x = *y = 100.0f; }

// A missing map or key gives NaN, which prints as such in the record. A zero would look like a
// real value.
double MapNumber(int32_t map, const char* key) {
  const CDsMap* m = FindDsMap(map);
  const DsMapPair* p = m != nullptr ? m->FindString(key) : nullptr;
  return p != nullptr ? p->value.val : std::numeric_limits<double>::quiet_NaN();
}

// Rounded to three decimals before printing, so a scale of 0.83333 becomes "0.833" and the
// expected lines need no tolerance.
std::string Number(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", std::round(v * 1000.0) / 1000.0);
  return text;
}

// The keys each kind's record shows.
std::vector<const char*> KeysOf(int32_t kind) {
  // The three rotate kinds share the default, since they carry the same two angles.
  switch (kind) {
    case Tap: return {"tapcount", "rawposX", "rawposY"};
    case DoubleTap:
    case Dragging:
    case Flick: return {"rawposX", "rawposY"};
    case DragStart: return {"rawposX", "rawposY", "diffX", "diffY"};
    case DragEnd: return {"isflick"};
    case PinchStart:
    case PinchEnd: return {"touch1", "touch2", "rawposX2", "rawposY2"};
    case PinchIn:
    case PinchOut: return {"relativescale", "absolutescale"};
    default: return {"relativeangle", "absoluteangle"};
  }
}

struct Contact {
  int32_t device, x, y;
};
// The time is counted from the start of the script, not from the step before. A device that is not
// listed is up in that step, so an empty list lifts every contact.
struct Step {
  int64_t ms;
  std::vector<Contact> down;
};

// Holds a room, a listener object and a script runner. The fixture owns the instances it makes and
// frees them at teardown, and it puts back the global switches it changes.
class GestureSteps : public test::ObjectPackageFixture {
 protected:
  void SetUp() override {
    ObjectPackageFixture::SetUp();
    // Events are sent to the instances of the current room, so the fixture's own room has to be in
    // place.
    g_CurrentRoom = &room_;
    savedExecution_ = g_CodeExecutionEnabled;
    // The events are recorded by bytecode, which has to be allowed to run. The old value is put
    // back at teardown.
    g_CodeExecutionEnabled = true;
    Gesture_Reset();
    GestureServices services;
    services.now = FakeNow;
    services.dotsPerInch = HundredDpi;
    Gesture_SetServices(services);
    ClearDevices();
  }
  void TearDown() override {
    // The recognisers and their queued events go first, while the instances and data maps they may
    // refer to still exist.
    Gesture_Reset();
    Gesture_SetServices({});
    ClearDevices();
    for (CInstance* i : instances_) GC_FreeObjectSlot(i, false);
    DataStructures_FreeAll();
    // The room is a member of the fixture, so the global must not keep pointing at it.
    g_CurrentRoom = nullptr;
    g_CodeExecutionEnabled = savedExecution_;
    Object_FreeEventLists();
    ObjectPackageFixture::TearDown();
  }
  static void ClearDevices() {
    MouseState = MouseStateRecord{};
    for (TouchDevice& d : g_TouchDevices) d = TouchDevice{};
  }

  // One object listening to every global gesture event (or none), with
  // `onEvent` run in each after the record is taken.
  void Listen(bool any = true) {
    std::vector<test::ObjectEventDef> events;
    // With `any` false the loop adds no events, but the object and its instance are still made.
    // Only the listening differs.
    for (int32_t kind = 0; any && kind <= 12; ++kind) {
      // The kind is captured by value, so each builtin knows which event it stands for even though
      // the bytecode passes no arguments.
      const int32_t id =
          builtins_.add("g" + std::to_string(kind), 0,
                        [this, kind](RValue*, CInstance* self, CInstance*, int32_t, RValue*) { Record(kind, self); });
      const int32_t code = AddCode("krl_Gesture_" + std::to_string(kind),
                                   ".func f " + std::to_string(id) + "\ncall.i f 0\npopz.v\nexit.i");
      // Global gesture events use the subtypes from 64 on: Tap is 64 and RotateEnd is 76.
      events.push_back({kGesture, kind + 64, code});
    }
    ASSERT_TRUE(LoadObjects({Named("listener", -1, events)}));
    // The lists come from the objects' events, so they are built after the load and before the
    // first instance is made.
    Object_BuildEventLists();
    listener_ = Make(0);
  }
  CInstance* Make(int32_t object) {
    // Ids follow the order of making: 100001 for the listener, 100002 for the next one.
    CInstance* i = CInstance::Create(100001 + static_cast<int32_t>(instances_.size()), object, true, 0, 0);
    i->i_flags |= INSTANCE_ALIVE;
    instances_.push_back(i);
    // A pointer to the link, and not to the instance, so that an empty list needs no case of its
    // own. Adding at the end keeps the instances in the order they were made.
    CInstance** tail = &room_.activeInstances;
    while (*tail != nullptr) tail = &(*tail)->i_nextInRoom;
    *tail = i;
    return i;
  }
  void Record(int32_t kind, CInstance* self) {
    std::string line = std::to_string(step_) + ":" + kNames[kind];
    for (const char* key : KeysOf(kind)) line += std::string(" ") + key + "=" + Number(MapNumber(EventDataMap, key));
    // The listener's own lines carry no id, which keeps the scripts with a single instance short.
    if (self != listener_) line += " self=" + std::to_string(self->i_id);
    said_.push_back(line);
    // The index is kept after the event is over, so tests can ask later whether the map still
    // exists.
    maps_.push_back(EventDataMap);
    // Runs after the line has been written, because some tests destroy the event's map in here.
    if (onEvent_) onEvent_(kind, self);
  }

  // Runs the script, one Gesture_Update per step; the events whose names
  // begin with `only` are kept.
  std::vector<std::string> Run(const std::vector<Step>& steps, const std::string& only = "") {
    // Steps are numbered from 0 in every run, but the lines add up over several runs until a test
    // clears them.
    for (size_t k = 0; k < steps.size(); ++k) {
      step_ = static_cast<int32_t>(k);
      s_Now = steps[k].ms * 1000;
      // Lifts every device first, so a contact that the step does not list counts as released. Its
      // last position stays, and a tap seen on release still reports it.
      for (int32_t d = 0; d < kTouchDeviceCount; ++d) MouseState.down[d * IO_MOUSE_BUTTON_COUNT] = 0;
      for (const Contact& c : steps[k].down) {
        // Each device has its own group of buttons, and a contact is button 0 of its device.
        MouseState.down[c.device * IO_MOUSE_BUTTON_COUNT] = 1;
        g_TouchDevices[c.device].x = c.x;
        g_TouchDevices[c.device].y = c.y;
      }
      Gesture_Update();
      // Event data exists only while an event runs; -1 shows that it was put back after the
      // dispatch.
      EXPECT_EQ(EventDataMap, -1) << "after step " << k;
    }
    std::vector<std::string> kept;
    for (const std::string& line : said_) {
      const std::string name = line.substr(line.find(':') + 1);
      // The name starts behind the colon, so "3:PinchStart ..." passes the filter "Pinch". An
      // empty filter keeps every line.
      if (name.compare(0, only.size(), only) == 0) kept.push_back(line);
    }
    return kept;
  }

  test::RecordingBuiltins builtins_;
  CRoom room_;
  std::vector<CInstance*> instances_;
  CInstance* listener_ = nullptr;
  int32_t step_ = 0;
  std::vector<std::string> said_;
  // One entry for each recorded line, in the same order.
  std::vector<int32_t> maps_;
  std::function<void(int32_t kind, CInstance* self)> onEvent_;
  bool savedExecution_ = false;
};

// A still contact of device 0 at (50, 50).
Step At(int64_t ms, int32_t x = 50, int32_t y = 50) { return {ms, {{0, x, y}}}; }
Step Up(int64_t ms) { return {ms, {}}; }

// The settings function may be null for the defaults. The events must match exactly, in order and
// in number.
struct OneTouchCase {
  const char* what;
  std::function<void()> settings;
  std::vector<Step> steps;
  std::vector<std::string> events;
};

TEST_F(GestureSteps, OneTouchScripts) {
  // With counting off, a single tap has to wait until no second press can come. With it on, the
  // tap is given at the release.
  const auto noTapCount = [] { GestureSettings.tapCount = false; };
  // Defaults: 100 ms for a double tap, 160 ms for a drag, 0.1 inch for both distances. A release
  // at 20 ms still waits at 120, exactly 100 ms later, and taps at 121. A second press 2 pixels
  // away is near, while one exactly 10 pixels away is not. A press held at 0, 100 and 200 ms drags
  // at step 2, the first past 160. DragStart gives the position of the press, so a contact already
  // at 70 still reports 50.
  const OneTouchCase cases[] = {
      {"a click taps in its release step",
       nullptr,
       {At(0), Up(20), Up(200), Up(400)},
       {"1:Tap tapcount=1 rawposX=50 rawposY=50"}},
      {"a second and a third click count on; the second is a double tap",
       nullptr,
       {At(0), Up(20), At(60, 52), Up(80), At(120, 51), Up(140), Up(400)},
       {"1:Tap tapcount=1 rawposX=50 rawposY=50", "3:Tap tapcount=2 rawposX=52 rawposY=50",
        "3:DoubleTap rawposX=52 rawposY=50", "5:Tap tapcount=3 rawposX=51 rawposY=50"}},
      {"a second press after the double-tap time starts afresh",
       nullptr,
       {At(0), Up(20), Up(121), At(140), Up(160), Up(400)},
       {"1:Tap tapcount=1 rawposX=50 rawposY=50", "4:Tap tapcount=1 rawposX=50 rawposY=50"}},
      {"a second press 0.1 inch from the first is a new series",
       nullptr,
       {At(0), Up(20), At(60, 60), Up(80), Up(400)},
       {"1:Tap tapcount=1 rawposX=50 rawposY=50", "3:Tap tapcount=1 rawposX=60 rawposY=50"}},
      {"without tap counts a click taps after the double-tap time",
       noTapCount,
       {At(0), Up(20), Up(60), Up(120), Up(121), Up(400)},
       {"4:Tap tapcount=1 rawposX=50 rawposY=50"}},
      {"without tap counts a double click is one double tap",
       noTapCount,
       {At(0), Up(20), At(60), Up(80), Up(400)},
       {"3:DoubleTap rawposX=50 rawposY=50"}},
      {"without tap counts a far second press taps where it is",
       noTapCount,
       {At(0), Up(20), At(60, 70), Up(80), Up(400)},
       {"2:Tap tapcount=1 rawposX=70 rawposY=50", "4:Tap tapcount=1 rawposX=70 rawposY=50"}},
      {"without tap counts a held second press taps at the start and drags",
       noTapCount,
       {At(0), Up(20), At(60), At(240), Up(260)},
       {"3:Tap tapcount=1 rawposX=50 rawposY=50", "3:DragStart rawposX=50 rawposY=50 diffX=0 diffY=0",
        "4:DragEnd isflick=0"}},
      {"a held second press of a counted series drags from the first press",
       nullptr,
       {At(0, 50), Up(20), At(60, 52), At(240, 52), Up(260)},
       {"1:Tap tapcount=1 rawposX=50 rawposY=50", "3:DragStart rawposX=50 rawposY=50 diffX=0 diffY=0",
        "4:DragEnd isflick=0"}},
      {"holding still past the drag time drags with no movement",
       nullptr,
       {At(0), At(100), At(200), At(300), Up(320)},
       {"2:DragStart rawposX=50 rawposY=50 diffX=0 diffY=0", "4:DragEnd isflick=0"}},
      {"moving more than 0.1 inch in a step drags at once",
       nullptr,
       {At(0), At(20, 70), At(40, 75), At(60, 75), Up(80)},
       {"1:DragStart rawposX=50 rawposY=50 diffX=0 diffY=0", "2:Dragging rawposX=75 rawposY=50",
        "4:DragEnd isflick=0"}},
      {"a fast release flicks",
       nullptr,
       {At(0), At(20, 70), At(40, 100), Up(60)},
       {"1:DragStart rawposX=50 rawposY=50 diffX=0 diffY=0", "2:Dragging rawposX=100 rawposY=50", "3:DragEnd isflick=1",
        "3:Flick rawposX=100 rawposY=50"}},
      {"a slow release does not flick",
       nullptr,
       {At(0), At(20, 70), At(1020, 71), Up(1040)},
       {"1:DragStart rawposX=50 rawposY=50 diffX=0 diffY=0", "2:Dragging rawposX=71 rawposY=50",
        "3:DragEnd isflick=0"}},
      {"a negative drag time drags every press held into a second step",
       [] { GestureSettings.dragTime = -100000; },
       {At(0), At(20), Up(40), At(60), Up(80), Up(400)},
       {"1:DragStart rawposX=50 rawposY=50 diffX=0 diffY=0", "2:DragEnd isflick=0",
        "4:Tap tapcount=1 rawposX=50 rawposY=50"}},
      {"a NaN drag distance drags at the first held step; a click still taps",
       [] { GestureSettings.dragDistance = std::numeric_limits<float>::quiet_NaN(); },
       {At(0), Up(20), Up(400), At(420), At(440), Up(460)},
       {"1:Tap tapcount=1 rawposX=50 rawposY=50", "4:DragStart rawposX=50 rawposY=50 diffX=0 diffY=0",
        "5:DragEnd isflick=0"}},
      {"a NaN double-tap distance counts every second press as near",
       [] { GestureSettings.doubleTapDistance = std::numeric_limits<float>::quiet_NaN(); },
       {At(0), Up(20), At(60, 90), Up(80), Up(400)},
       {"1:Tap tapcount=1 rawposX=50 rawposY=50", "3:Tap tapcount=2 rawposX=90 rawposY=50",
        "3:DoubleTap rawposX=90 rawposY=50"}},
      {"a negative double-tap time makes every click a single tap",
       [] { GestureSettings.doubleTapTime = -1; },
       {At(0), Up(20), At(40), Up(60), Up(400)},
       {"1:Tap tapcount=1 rawposX=50 rawposY=50", "3:Tap tapcount=1 rawposX=50 rawposY=50"}},
  };
  for (const OneTouchCase& c : cases) {
    SCOPED_TRACE(c.what);
    said_.clear();
    Gesture_Reset();
    // After the reset, which brings back the defaults and would undo the case's own settings.
    if (c.settings) c.settings();
    // Once for all cases, since a second call would add another listening instance and double the
    // lines.
    if (listener_ == nullptr) Listen();
    EXPECT_EQ(Run(c.steps), c.events);
    // Each script runs on until all gestures have ended; one left over would reach into the next
    // case.
    EXPECT_TRUE(g_Recognisers.empty());
  }
}

// Two contacts on devices 1 and 2 around (50, 50).
Step Two(int64_t ms, int32_t ax, int32_t ay, int32_t bx, int32_t by) { return {ms, {{1, ax, ay}, {2, bx, by}}}; }

struct TwoTouchCase {
  const char* what;
  std::vector<Step> steps;
  std::vector<std::string> events;
};

TEST_F(GestureSteps, PinchScripts) {
  std::vector<Step> still;
  // Twenty steps up to 380 ms, long past the drag and rotate times, so waiting alone is shown to
  // start nothing.
  for (int k = 0; k < 20; ++k) still.push_back(Two(k * 20, 40, 50, 60, 50));
  still.push_back(Up(400));
  // The relative scale compares with the last distance, the absolute one with the distance at the
  // start. From 50 pixels at PinchStart to 60 is 1.2 for both; back to 50 is 50 / 60 = 0.833 and
  // 1. A contact that lifts in the step of the PinchEnd still has its position there. One that
  // lifted a step earlier is gone and reads as touch2=-1 at (0, 0).
  const TwoTouchCase cases[] = {
      {"two still contacts never pinch", still, {}},
      {"moving apart along the line pinches out, back in, and ends when one lifts",
       {Two(0, 40, 50, 60, 50),
        Two(20, 35, 50, 65, 50),
        Two(40, 28, 50, 72, 50),
        Two(60, 25, 50, 75, 50),
        Two(80, 20, 50, 80, 50),
        Two(100, 25, 50, 75, 50),
        Two(120, 25, 50, 75, 50),
        {140, {{1, 25, 50}}},
        Up(160)},
       {"3:PinchStart touch1=1 touch2=2 rawposX2=75 rawposY2=50", "4:PinchOut relativescale=1.2 absolutescale=1.2",
        "5:PinchIn relativescale=0.833 absolutescale=1", "7:PinchEnd touch1=1 touch2=2 rawposX2=75 rawposY2=50"}},
      {"one contact moving straight at a still one pinches",
       {Two(0, 20, 50, 60, 50), Two(20, 20, 50, 52, 50), Two(40, 20, 50, 45, 50), Two(60, 20, 50, 40, 50),
        Two(80, 20, 50, 36, 50), Up(100)},
       {"3:PinchStart touch1=1 touch2=2 rawposX2=40 rawposY2=50", "4:PinchIn relativescale=0.8 absolutescale=0.8",
        "5:PinchEnd touch1=1 touch2=2 rawposX2=36 rawposY2=50"}},
      {"moving sideways, more than 45 degrees off the line, does not pinch",
       {Two(0, 20, 50, 60, 50), Two(20, 20, 50, 60, 56), Two(40, 20, 50, 60, 62), Two(60, 20, 50, 60, 64), Up(80)},
       {}},
      {"two contacts moving the same way do not pinch",
       {Two(0, 20, 50, 60, 50), Two(20, 28, 50, 68, 50), Two(40, 36, 50, 72, 50), Two(60, 40, 50, 80, 50), Up(80)},
       {}},
      {"a contact lifted as its pinch first runs still starts it; the end names it gone",
       {Two(0, 40, 50, 60, 50), Two(20, 28, 50, 72, 50), {40, {{1, 28, 50}}}, {60, {{1, 28, 50}}}, Up(80)},
       {"2:PinchStart touch1=1 touch2=2 rawposX2=72 rawposY2=50",
        "3:PinchEnd touch1=1 touch2=-1 rawposX2=0 rawposY2=0"}},
      {"a third contact moving at a pinching one starts no second pinch",
       {Two(0, 40, 50, 60, 50),
        Two(20, 28, 50, 72, 50),
        {40, {{1, 28, 50}, {2, 72, 50}, {3, 120, 50}}},
        {60, {{1, 28, 50}, {2, 72, 50}, {3, 100, 50}}},
        {80, {{1, 28, 50}, {2, 72, 50}, {3, 84, 50}}},
        Up(100),
        Up(120)},
       {"2:PinchStart touch1=1 touch2=2 rawposX2=72 rawposY2=50",
        "5:PinchEnd touch1=1 touch2=2 rawposX2=72 rawposY2=50"}},
  };
  Listen();
  for (const TwoTouchCase& c : cases) {
    SCOPED_TRACE(c.what);
    said_.clear();
    Gesture_Reset();
    // The moving contacts can raise drags as well, so only the pinch events are compared.
    EXPECT_EQ(Run(c.steps, "Pinch"), c.events);
  }
}

// Contacts on devices 1 and 2 at the ends of a 40-pixel radius through (50, 50), `degrees` from the x axis.
Step Turned(int64_t ms, double degrees) {
  const double r = degrees * 3.14159265358979 / 180.0;
  // Rounding to whole pixels shifts the true angle. The 12 degrees become (39, 8), which is
  // 11.592, and 16 become (38, 11), which is 16.144, so a turn from one to the other is reported
  // as 4.552 degrees.
  const auto dx = static_cast<int32_t>(std::lround(40.0 * std::cos(r)));
  const auto dy = static_cast<int32_t>(std::lround(40.0 * std::sin(r)));
  return Two(ms, 50 - dx, 50 - dy, 50 + dx, 50 + dy);
}

std::vector<Step> TurnScript(const std::vector<double>& angles) {
  std::vector<Step> steps;
  for (size_t k = 0; k < angles.size(); ++k) steps.push_back(Turned(static_cast<int64_t>(k) * 20, angles[k]));
  // All contacts lift in the first of these two steps. The second gives anything that comes a step
  // late a chance to show up.
  steps.push_back(Up(static_cast<int64_t>(angles.size()) * 20));
  steps.push_back(Up(static_cast<int64_t>(angles.size()) * 20 + 20));
  return steps;
}

TEST_F(GestureSteps, RotateScripts) {
  // The steady turn begins after ten still steps, at 200 ms and so past the rotate time of 160.
  // Its start comes at step 12, step 13 reports the 4.552 degrees since then with a minus sign for
  // this direction, and step 14 has no turn and gives no event. The seven angles of the third
  // script reach only 120 ms.
  const TwoTouchCase cases[] = {
      {"two still contacts never rotate", TurnScript(std::vector<double>(20, 0.0)), {}},
      {"a steady turn after the rotate time rotates",
       TurnScript({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4, 8, 12, 16, 16}),
       {"12:RotateStart relativeangle=0 absoluteangle=0", "13:Rotating relativeangle=-4.552 absoluteangle=-4.552",
        "15:RotateEnd relativeangle=0 absoluteangle=-4.552"}},
      {"contacts down under the rotate time do not rotate", TurnScript({0, 5, 10, 15, 20, 25, 30}), {}},
      {"a turn that reversed within the rotate time does not rotate",
       TurnScript({0, 0, 0, 0, 0, 8, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6}),
       {}},
  };
  Listen();
  for (const TwoTouchCase& c : cases) {
    SCOPED_TRACE(c.what);
    said_.clear();
    Gesture_Reset();
    EXPECT_EQ(Run(c.steps, "Rotat"), c.events);
  }
}

// The angle of the line between the contacts passes 0 (straight down)
// both ways: each turn is small, and the end's total is their sum.
TEST_F(GestureSteps, RotatingAcrossAngleZeroStaysSmallAndTheEndSumsTheTurns) {
  Listen();
  std::vector<Step> steps;
  // Half the sideways distance between the contacts, which stay 80 pixels apart in height. The
  // line leans one way, passes the vertical, leans the other way and returns, with 0 reached
  // exactly on both passes.
  const int32_t dx[] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, -12, -6, 0, 6, 12, 18, 12, 6, 0, -6};
  for (size_t k = 0; k < std::size(dx); ++k)
    steps.push_back(Two(static_cast<int64_t>(k) * 20, 50 - dx[k], 10, 50 + dx[k], 90));
  steps.push_back(Up(400));
  steps.push_back(Up(420));
  Run(steps);
  // The end starts as NaN, so the comparison at the bottom fails if no RotateEnd was recorded.
  double sum = 0.0, end = std::numeric_limits<double>::quiet_NaN();
  int rotating = 0;
  const auto value = [](const std::string& line, const std::string& key) {
    // Parses the number behind "key="; the conversion stops by itself at the space before the next
    // key.
    return std::stod(line.substr(line.find(key + "=") + key.size() + 1));
  };
  for (const std::string& line : said_) {
    if (line.find(":Rotating") != std::string::npos) {
      const double relative = value(line, "relativeangle");
      // The largest step, from 0 to -12 over a half height of 40, is under 17 degrees. A turn not
      // wrapped at zero would be near 360.
      EXPECT_LT(std::fabs(relative), 20.0) << line;
      sum += relative;
      ++rotating;
    }
    if (line.find(":RotateEnd") != std::string::npos) end = value(line, "absoluteangle");
  }
  // Guards against an empty proof: with no turns recorded, the limit above would never have been
  // checked.
  EXPECT_GE(rotating, 4) << testing::PrintToString(said_);
  EXPECT_NEAR(end, sum, 0.01);  // each value printed to 0.001
}

// Recorded positions can hold any values: the far ends of the integers
// move, drag, flick and pinch without overflowing anything.
TEST_F(GestureSteps, PositionsAtTheEndsOfTheIntegers) {
  Listen();
  // The distance between these two is 2^32 - 1, which no 32-bit integer can hold, so a plain
  // difference of positions would overflow.
  constexpr int32_t lo = INT32_MIN, hi = INT32_MAX;
  const std::vector<std::string> seen =
      Run({At(0, lo, lo), At(20, hi, hi), At(40, lo, hi), Up(60), Two(80, lo, lo, hi, hi), Two(100, hi, lo, lo, hi),
           Two(120, lo, hi, hi, lo), Two(140, hi, hi, lo, lo), Up(160), Up(180)},
          "Drag");
  ASSERT_FALSE(seen.empty());
  // Only the name is compared, as the figures printed for such positions are not the point.
  EXPECT_EQ(seen.front().substr(0, 11), "1:DragStart");
  // The two-contact steps raise no line that the filter keeps. That they ran to their end is seen
  // here.
  EXPECT_TRUE(g_Recognisers.empty());
}

// Instances made by gesture event code miss that event; destroyed ones
// miss the later events of the step; event_data is the event's map while
// it runs, the map lives until the next step and goes then.
TEST_F(GestureSteps, DispatchStampsAndMaps) {
  Listen();
  CInstance* second = Make(0);
  std::vector<int32_t> during;
  bool made = false;
  onEvent_ = [&](int32_t kind, CInstance* self) {
    during.push_back(EventDataMap);
    // Step 3 gives a Tap and then a DoubleTap, so what is changed during the first can be watched
    // in the second. The flag keeps it to one new instance.
    if (kind == Tap && self == listener_ && step_ == 3 && !made) {
      made = true;
      // The new instance joins the end of the very list the dispatch is walking, so its place
      // alone would not keep the Tap from it.
      Make(0);  // made during the second Tap: not given it
      // Marked but not taken out of the list, so the dispatch has to look at the flag each time.
      second->i_flags |= INSTANCE_DESTROYED;  // gets neither the second Tap nor the DoubleTap
    }
  };
  Run({At(0), Up(20), At(60), Up(80)});
  const std::string two = std::to_string(second->i_id);
  const std::string three = std::to_string(instances_.back()->i_id);
  // The first Tap reached both; the second Tap only the listener; the
  // DoubleTap after it also the instance made during that Tap.
  EXPECT_EQ(said_, (std::vector<std::string>{
                       "1:Tap tapcount=1 rawposX=50 rawposY=50", "1:Tap tapcount=1 rawposX=50 rawposY=50 self=" + two,
                       "3:Tap tapcount=2 rawposX=50 rawposY=50", "3:DoubleTap rawposX=50 rawposY=50",
                       "3:DoubleTap rawposX=50 rawposY=50 self=" + three}));
  ASSERT_GE(during.size(), 2u);
  EXPECT_NE(during[0], -1);
  // The last step's maps are still there; the next step frees them.
  EXPECT_NE(FindDsMap(maps_.back()), nullptr);
  // One more update with no contact is enough: the maps of a step are freed by the update that
  // follows.
  Run({Up(100)});
  EXPECT_EQ(FindDsMap(maps_.back()), nullptr);
}

// A touch point stays one step after its release, marked ended; the next
// contact on that device is a new touch point with the next id.
TEST_F(GestureSteps, TouchPointsOutliveTheirReleaseByOneStep) {
  Listen();
  const auto touches = [] {
    std::string out;
    // Writes device#id for every point, with an "e" behind one that has ended.
    for (const auto& p : g_TouchList)
      out += std::to_string(p->device) + "#" + std::to_string(p->touchId) + (p->ended ? "e " : " ");
    return out;
  };
  std::vector<std::string> seen;
  // Each step is a run of its own, so the list can be read between updates.
  for (const Step& s : {At(0), Step{20, {{0, 50, 50}, {3, 9, 9}}}, At(40), Up(60), Up(80), At(100)}) {
    Run({s});
    seen.push_back(touches());
  }
  // Device 3 lifts at 40 ms, shows as ended in that step and is gone in the next. Device 0 pressed
  // again at 100 ms gets id 2: ids go on counting over all devices and do not belong to one.
  EXPECT_EQ(seen, (std::vector<std::string>{"0#0 ", "0#0 3#1 ", "0#0 3#1e ", "0#0e ", "", "0#2 "}));
}

// With no gesture event in the game nothing is tracked.
TEST_F(GestureSteps, AGameWithoutGestureEventsTracksNothing) {
  Listen(false);
  // A click and a long hold, which with a listener would give a tap and a drag.
  Run({At(0), Up(20), At(40), At(300), Up(320)});
  EXPECT_TRUE(g_TouchList.empty());
  EXPECT_TRUE(g_Recognisers.empty());
}

// Shutdown deletes every recogniser and every queued event's map.
TEST_F(GestureSteps, AMapEventCodeMadeAtTheFreedEventDataIndexOutlivesTheEvents) {
  Listen();
  // Neither a real map index nor the -1 that stands for no event data, so the checks can tell that
  // the event code ran.
  int32_t freed = -2;
  int32_t mine = -2;
  onEvent_ = [&](int32_t, CInstance*) {
    // Only the first event swaps the map. Later ones leave it alone, so that it has several
    // cleanups to survive.
    if (mine != -2) return;
    freed = EventDataMap;
    // Destroying the event's map and making another at once puts the script's map at an index that
    // the queued event still remembers.
    DestroyDsMap(EventDataMap);
    mine = CreateDsMap(1, "mine", 1.0, nullptr);
  };
  // The updates after the first tap clean up its event. A cleanup going by the index alone would
  // delete the script's map.
  Run({At(0), Up(20), At(400), Up(420), At(800)});
  ASSERT_GE(freed, 0);
  EXPECT_EQ(mine, freed) << "the script's map takes the freed index";
  const CDsMap* map = FindDsMap(mine);
  EXPECT_TRUE(map != nullptr && map->FindString("mine") != nullptr);
  // The map belongs to the script, so nothing in the recogniser will free it.
  DestroyDsMap(mine);
}

TEST_F(GestureSteps, ShutdownDropsRecognisersAndEventMaps) {
  Listen();
  Run({At(0), Up(20)});
  ASSERT_FALSE(g_Recognisers.empty());  // the tap waits for a second press
  // Both are known to exist before the shutdown, so finding them gone afterwards means that it
  // removed them.
  ASSERT_NE(FindDsMap(maps_.back()), nullptr);
  Gesture_Shutdown();
  EXPECT_TRUE(g_Recognisers.empty());
  EXPECT_EQ(FindDsMap(maps_.back()), nullptr);
}

// A setting changed between steps applies to a gesture already running.
TEST_F(GestureSteps, ASettingChangedMidGestureAppliesFromTheNextStep) {
  Listen();
  // Held for 100 ms, which is short of the default 160, so no drag has started yet.
  Run({At(0), At(100)});
  // In microseconds, so 50 ms.
  GestureSettings.dragTime = 50000;  // the press is now held past it
  // The line starts with 0 because this run numbers its steps afresh; the gesture itself carries
  // on from the press of the run before.
  EXPECT_EQ(Run({At(120)}), (std::vector<std::string>{"0:DragStart rawposX=50 rawposY=50 diffX=0 diffY=0"}));
}

// Walking back must give falling times without a gap and end in null. After 200 samples the last
// is number 199 and the oldest still held is 137, which makes 63; after 64 only number 0 is lost.
TEST(TouchPointHistory, TheRingKeepsTheLast63SamplesAndWalksBack) {
  const struct {
    int samples;
    int walked;  // samples reached from the last one back
  } cases[] = {{0, 0}, {1, 1}, {5, 5}, {63, 63}, {64, 63}, {200, 63}};
  for (const auto& c : cases) {
    TouchPoint p;
    for (int k = 0; k < c.samples; ++k) p.AddSample(k, k, 0);
    int walked = 0;
    // With no samples this is -1 but is never compared, since the last sample is then null and the
    // loop does not start.
    int64_t expect = c.samples - 1;
    for (const TouchSample* s = p.LastSample(); s != nullptr; s = p.PreviousSample(s), --expect) {
      EXPECT_EQ(s->time, expect);
      ++walked;
    }
    EXPECT_EQ(walked, c.walked) << c.samples << " samples";
    // A slot outside the samples held is not in the ring.
    if (c.samples > 0 && c.samples < 63) EXPECT_EQ(p.PreviousSample(&p.history[c.samples]), nullptr);
    // A null sample gives null again, whether or not the ring holds anything.
    EXPECT_EQ(p.PreviousSample(nullptr), nullptr);
  }
}

// Without a window the logical resolution is 96 dots per inch both ways.
TEST(GestureInches, NinetySixDotsPerInchWithoutAWindow) {
  // Empty services bring back the built-in clock and resolution in place of those an earlier test
  // may have set.
  Gesture_SetServices({});
  // The sign is kept by the one-way conversions, as the -96 below shows, while the distance is a
  // length: sides of 3 and 4 inches give 5. All of these are exact in binary, so plain equality
  // will do.
  EXPECT_EQ(PixelsToInchesX(48.0f), 0.5f);
  EXPECT_EQ(PixelsToInchesY(-96.0f), -1.0f);
  EXPECT_EQ(PixelDistanceInInches(96 * 3, 96 * 4), 5.0f);
}

TEST(GestureSubtypes, InstanceAndGlobalSubtypes) {
  // Kinds run from 0 to 12, with 64 added for the global form, so 12 becomes 76. The first kind
  // past the end gives -1 in both forms, not 13 or 77.
  const struct {
    int32_t kind;
    bool global;
    int32_t subtype;
  } cases[] = {{0, false, 0}, {0, true, 64}, {12, false, 12}, {12, true, 76}, {13, false, -1}, {13, true, -1}};
  for (const auto& c : cases) EXPECT_EQ(Gesture_EventSubtype(c.kind, c.global), c.subtype) << c.kind;
}

}  // namespace
