// Written games stepped in this process with pads that exist only here
// (SDL's virtual joysticks): a pad's connection event, a button press and
// an axis value as the game's events read them, and the legacy joysticks'
// events.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Files/Base/AsyncRequest.h"
#include "Files/Code/Code_Convert.h"
#include "Files/Code/Code_Runner.h"
#include "Files/Function/Function_Gamepad.h"
#include "Files/Game/Game_Load.h"
#include "Files/IO/Gamepad_Class.h"
#include "Files/IO/IO_LegacyJoystick.h"
#include "Files/Run/Run_WindowProc.h"
#include "Files/Support/Support_Data_Structures.h"
#include "Files/Support/Support_Data_Structures_Map.h"
#include "Host/Pad/Pad.h"
#include "Host/Window/WindowInput.h"
#include "support/BuiltinCall.h"
#include "support/StepHarness.h"
#include "support/Values.h"
#include "support/VirtualJoystick.h"

namespace {

using test::VirtualJoystick;

// kSystemEvent is a subtype of kOther; the others are event types. Legacy joystick events are
// registered as subtypes of kMouse.
constexpr int32_t kMouse = 6, kStep = 3, kOther = 7, kSystemEvent = 75;

class PadGame : public test::StepHarness {
 protected:
  void SetUp() override {
    StepHarness::SetUp();
    ASSERT_TRUE(host::pad::Init());
    savedMask_ = GeneralInfo.facilityMask;
    GeneralInfo.facilityMask = ~0ull;
    savedNoDirectInput_ = g_NoDirectInput;
    g_NoDirectInput = false;
    // The focus test answers true without looking at any window, so pad input does not depend on
    // the test process having focus.
    Gamepad_SetFocusTest([] { return true; });
    Joystick_Reset();
  }
  void TearDown() override {
    // Shut down before host::pad::Quit, in the reverse of SetUp's order, so the slots are given up
    // while the layer beneath still runs.
    Gamepad_Shutdown();
    Joystick_Reset();
    Gamepad_SetFocusTest(nullptr);
    g_NoDirectInput = savedNoDirectInput_;
    GeneralInfo.facilityMask = savedMask_;
    host::pad::Quit();
    StepHarness::TearDown();
  }
  // An object whose events each call a builtin named after the event.
  test::ObjectDef Recorder(const std::vector<std::pair<int32_t, int32_t>>& events,
                           const std::vector<std::string>& names,
                           const std::vector<test::RecordingBuiltins::Action>& actions = {}) {
    // names[i] belongs to events[i], so both lists must have the same length and order. actions
    // may be shorter; a missing one becomes null and its event is just recorded.
    std::vector<int32_t> codes;
    for (size_t i = 0; i < names.size(); ++i)
      codes.push_back(Code(names[i], i < actions.size() ? actions[i] : nullptr));
    return Object("o", events, codes);
  }
  // The legacy joystick events of both joysticks, named "j<joystick>:<event>".
  test::ObjectDef JoystickListener() {
    std::vector<std::pair<int32_t, int32_t>> events;
    std::vector<std::string> names;
    for (int32_t j = 0; j < 2; ++j) {
      // Joystick 1 uses subtypes 16 to 19 for directions and 21 to 28 for buttons; joystick 2 adds
      // 15, giving 31 to 34 and 36 to 43.
      const int32_t base = 15 * j;
      const char* const directions[] = {"left", "right", "up", "down"};
      for (int32_t d = 0; d < 4; ++d) {
        events.push_back({kMouse, base + 16 + d});
        names.push_back("j" + std::to_string(j + 1) + ":" + directions[d]);
      }
      for (int32_t b = 0; b < 8; ++b) {
        events.push_back({kMouse, base + 21 + b});
        names.push_back("j" + std::to_string(j + 1) + ":button" + std::to_string(b + 1));
      }
    }
    return Recorder(events, names);
  }
  std::vector<std::string> TakeRan() {
    std::vector<std::string> ran = Ran();
    builtins_.clear();
    return ran;
  }
  // Static because the event lambdas capture nothing and cannot reach the fixture. It outlives a
  // test, so a test that uses it clears it first.
  static std::vector<std::string>& Seen() {
    static std::vector<std::string> seen;
    return seen;
  }

 private:
  uint64_t savedMask_ = 0;
  bool savedNoDirectInput_ = false;
};

TEST_F(PadGame, TheGameSeesThePadArriveAndReadsItsButtonAndStick) {
  Seen().clear();
  VirtualJoystick pad(VirtualJoystick::Controller());
  InitGamepadFunctions();
  Gamepad_Init();
  const auto onSystem = [](RValue*, CInstance*, CInstance*, int32_t, RValue*) {
    // The lock covers both the lookup and the read through p, which points at a pair of the map.
    DsLockScope lock(g_DsLock);
    CDsMap* map = FindDsMap(g_CurrentAsyncMap);
    if (map == nullptr) return;
    RValue key = test::StringValue("event_type");
    if (const DsMapPair* p = map->Find(&key)) Seen().push_back(RValueStringText(&p->value));
    FreeRValue(&key);
  };
  const auto onStep = [](RValue*, CInstance*, CInstance*, int32_t, RValue*) {
    test::BuiltinCaller call;
    const double pressed = call.Number("gamepad_button_check_pressed", {test::Real(0), test::Real(32769)});
    const double axis = call.Number("gamepad_axis_value", {test::Real(0), test::Real(32786)});
    Seen().push_back("pressed " + std::to_string(static_cast<int32_t>(pressed)) + " y " + std::to_string(axis));
  };
  ASSERT_NE(Start({Recorder({{kOther, kSystemEvent}, {kStep, 0}}, {"system", "step"}, {onSystem, onStep})}), nullptr);
  // Start reads the game's own header over the mask SetUp wrote, so the bits must be set after it.
  GeneralInfo.facilityMask = ~0ull;  // the written header names no builtin groups
  Steps(1);
  pad.Button(SDL_CONTROLLER_BUTTON_A, true);
  pad.Axis(SDL_CONTROLLER_AXIS_LEFTY, -32768);  // up
  Steps(1);
  // Nothing changes before this step: the button is still down, yet pressed falls back to 0,
  // because it reports the step in which the button goes down. The axis stays at -1.
  Steps(1);
  EXPECT_EQ(Seen(), (std::vector<std::string>{"pressed 0 y -0.000015", "gamepad discovered", "pressed 1 y -1.000000",
                                              "pressed 0 y -1.000000"}));
}

TEST_F(PadGame, TheWindowsDeviceChangeFindsPadsAndJoysticksPluggedInDuringPlay) {
  Gamepad_Init();
  ASSERT_NE(Start({Recorder({{kStep, 0}}, {"step"})}), nullptr);
  GeneralInfo.facilityMask = ~0ull;
  VirtualJoystick pad(VirtualJoystick::Controller());
  VirtualJoystick stick(VirtualJoystick::Shape{});
  Steps(1);
  EXPECT_FALSE(Gamepad_Slot(0)->connected);  // pads are looked for at device changes only
  EXPECT_STREQ(Gamepad_Slot(4)->description, "");
  host::window::InputEvent change;
  change.kind = host::window::InputKind::DeviceChange;
  RunnerWindowInput(change);
  RunnerWindowInput(change);  // one plug brings two
  EXPECT_TRUE(Gamepad_Slot(0)->connected);
  EXPECT_STREQ(Gamepad_Slot(4)->description, "virtual stick");
  // The device change fills in the stick's description at once; its connected flag is checked
  // after one more step.
  Steps(1);
  EXPECT_TRUE(Gamepad_Slot(4)->connected);
}

TEST_F(PadGame, AGameWithoutJoystickEventsNeverProbesThem) {
  VirtualJoystick stick(VirtualJoystick::Shape{});
  ASSERT_NE(Start({Recorder({{kStep, 0}}, {"step"})}), nullptr);
  // Fully left, which would raise an event if the object listened for joysticks.
  stick.Axis(0, -32768);
  Steps(2);
  EXPECT_FALSE(g_LegacyJoysticks.listeners);
  EXPECT_EQ(g_LegacyJoysticks.mask, 0x00010000u);  // the due probe never ran
  EXPECT_EQ(TakeRan(), (std::vector<std::string>{"step", "step"}));
}

TEST_F(PadGame, LegacyJoysticksRaiseDirectionsBeyondTheirBoundsEveryStep) {
  VirtualJoystick first(VirtualJoystick::Shape{});
  VirtualJoystick second(VirtualJoystick::Shape{});
  ASSERT_NE(Start({JoystickListener()}), nullptr);
  struct Case {
    int32_t x, y;  // on the old interface's scale, 0 to 65535
    std::vector<std::string> events;
  };
  const Case cases[] = {
      {20000, 44000, {}},           {44000, 20000, {}},
      {19999, 32768, {"j1:left"}},  {44001, 44001, {"j1:right", "j1:down"}},
      {0, 0, {"j1:left", "j1:up"}},
  };
  for (const Case& c : cases) {
    // The subtraction maps the old scale onto SDL's signed range: 19999 becomes -12769 and 44001
    // becomes 11233. The bounds 20000 and 44000 themselves raise nothing; one unit beyond either
    // does.
    first.Axis(0, static_cast<int16_t>(c.x - 32768));
    first.Axis(1, static_cast<int16_t>(c.y - 32768));
    Steps(1);
    EXPECT_EQ(TakeRan(), c.events) << c.x << ", " << c.y;
  }
  Steps(1);  // held: raised again
  EXPECT_EQ(TakeRan(), (std::vector<std::string>{"j1:left", "j1:up"}));
  // Zero is 32768 on the old scale, inside the bounds, so the first joystick falls silent and the
  // second one's buttons stand alone.
  first.Axis(0, 0);
  first.Axis(1, 0);
  second.Button(0, true);
  second.Button(2, true);
  Steps(1);
  EXPECT_EQ(TakeRan(), (std::vector<std::string>{"j2:button1", "j2:button3"}));
  EXPECT_EQ(g_LegacyJoysticks.mask, 3u);
  // A joystick that goes keeps its bit until the next probe, raising nothing.
  second.Detach();
  Steps(1);
  EXPECT_EQ(TakeRan(), std::vector<std::string>{});
  EXPECT_EQ(g_LegacyJoysticks.mask, 3u);
  // The probe clears bit 1 for the detached joystick and keeps bit 0 for the one still plugged in.
  Run_DeviceChange();
  EXPECT_EQ(g_LegacyJoysticks.mask, 1u);
}

TEST_F(PadGame, NoLegacyJoystickEventsWithoutDirectInput) {
  // Set before Start. The listener exists and the stick is pushed left with a button down, so
  // without this flag events would be raised.
  g_NoDirectInput = true;
  VirtualJoystick first(VirtualJoystick::Shape{});
  ASSERT_NE(Start({JoystickListener()}), nullptr);
  first.Axis(0, -32768);
  first.Button(0, true);
  Steps(2);
  EXPECT_EQ(TakeRan(), std::vector<std::string>{});
  EXPECT_FALSE(g_LegacyJoysticks.computed);
}

}  // namespace
