// Gamepad slots: the queries with their threshold, dead zone and code bits,
// the constants of both slot ranges, the table's size rules, and the system
// pads found, read, vibrated and lost with their System events.
#include "Files/IO/Gamepad_Class.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Files/IO/Gamepad_XInput.h"
#include "support/GamepadFixture.h"

namespace {

using host::pad::PadState;
using padtest::Fake;

// The switch in the query loop has no default, so a new enumerator needs a case of its own there
// or its rows would check nothing.
enum class Ask { Down, Value, Axis };

// A row drives axis 1 and button 3 and leaves the other inputs at their starting values, so a code
// that names any other input tests the count limits.
struct QueryCase {
  const char* what;
  float threshold, deadZone;
  float axis1, button3;
  Ask ask;
  int32_t code;
  float expected;  // 1 or 0 for Down
};

TEST(GamepadQueries, ThresholdDeadZoneAndCodeBits) {
  // In a button query 0x1000 reads an axis instead, adding 0x2000 takes its negative side, and
  // 0x4000 changes nothing, so 0x5001 answers as 0x1001 does. In an axis query 0x1000 reads a
  // button and 0x8000 negates the value.
  const QueryCase cases[] = {
      {"threshold 0 makes a released button down", 0.0f, 0.0f, 0.0f, 0.0f, Ask::Down, 3, 1},
      {"but not a button beyond the count", 0.0f, 0.0f, 0.0f, 0.0f, Ask::Down, 16, 0},
      {"a button at the threshold is down", 0.5f, 0.0f, 0.0f, 0.5f, Ask::Down, 3, 1},
      {"below it is not", 0.5f, 0.0f, 0.0f, 0.49f, Ask::Down, 3, 0},
      {"a negative code is nothing", 0.0f, 0.0f, 0.0f, 1.0f, Ask::Down, -1, 0},
      {"dead zone 0.2, stick at 0.5", 0.5f, 0.2f, 0.5f, 0.0f, Ask::Axis, 1, 0.375f},
      {"dead zone 0.2, stick at -0.1", 0.5f, 0.2f, -0.1f, 0.0f, Ask::Axis, 1, 0.0f},
      {"dead zone 0.2, stick at -0.6", 0.5f, 0.2f, -0.6f, 0.0f, Ask::Axis, 1, -0.5f},
      {"dead zone 1 at exactly 1", 0.5f, 1.0f, 1.0f, 0.0f, Ask::Axis, 1, 1.0f},
      {"no dead zone passes the value", 0.5f, 0.0f, 0.3f, 0.0f, Ask::Axis, 1, 0.3f},
      {"the invert bit", 0.5f, 0.0f, 0.3f, 0.0f, Ask::Axis, 0x8000 | 1, -0.3f},
      {"a button read as an axis", 0.5f, 0.0f, 0.0f, 0.75f, Ask::Axis, 0x1000 | 3, 0.75f},
      {"an axis beyond the count", 0.5f, 0.0f, 0.3f, 0.0f, Ask::Axis, 4, 0.0f},
      {"axis 1 at 0.7 as a button", 0.5f, 0.0f, 0.7f, 0.0f, Ask::Down, 0x1000 + 1, 1},
      {"axis 1 at -0.7 as a button", 0.5f, 0.0f, -0.7f, 0.0f, Ask::Down, 0x1000 + 1, 0},
      {"axis 1 at -0.7, negative side", 0.5f, 0.0f, -0.7f, 0.0f, Ask::Down, 0x3000 + 1, 1},
      {"negative side's value", 0.5f, 0.0f, -0.7f, 0.0f, Ask::Value, 0x3000 + 1, 0.7f},
      {"the ignored bit", 0.5f, 0.0f, 0.7f, 0.0f, Ask::Down, 0x5000 + 1, 1},
      {"an axis inside the dead zone is no button", 0.5f, 0.8f, 0.7f, 0.0f, Ask::Down, 0x1000 + 1, 0},
      {"an axis beyond the count is no button", 0.0f, 0.0f, 0.7f, 0.0f, Ask::Down, 0x1000 + 9, 0},
      {"a plain button's value has no threshold", 0.9f, 0.0f, 0.0f, 0.25f, Ask::Value, 3, 0.25f},
  };
  for (const QueryCase& c : cases) {
    // A fresh pad for each row keeps values from carrying over. With 16 buttons and 4 axes, button
    // 16 and axis 4 are the first codes past the end.
    CGamepad pad(16, 4);
    pad.buttonThreshold = c.threshold;
    pad.axisDeadZone = c.deadZone;
    // The inputs are written straight into the current values, without Sample, so these queries
    // depend on one sample and not on a change between two.
    pad.axes[1] = c.axis1;
    pad.buttons[3] = c.button3;
    switch (c.ask) {
      // The expected float becomes a bool here: any value but 0 stands for down.
      case Ask::Down: EXPECT_EQ(pad.ButtonDown(c.code), c.expected != 0) << c.what; break;
      case Ask::Value: EXPECT_FLOAT_EQ(pad.ButtonValue(c.code), c.expected) << c.what; break;
      case Ask::Axis: EXPECT_FLOAT_EQ(pad.AxisValue(c.code), c.expected) << c.what; break;
    }
  }
}

// Sample moves the current values to the previous ones before it stores the new ones. Pressed
// means down now and up before, released the reverse, and an axis read through 0x1000 follows the
// same rule.
TEST(GamepadQueries, PressedAndReleasedCompareTheTwoSamples) {
  CGamepad pad(2, 2);
  // The threshold stays at its default here, so the 0.9 on axis 1 has to reach it for the axis to
  // count as a button.
  const float up[2] = {0, 0}, down[2] = {1, 0}, axesOut[2] = {0, 0.9f};
  // One array serves as both buttons and axes because the pad has two of each. This first sample
  // gives the next one a released state to be compared with.
  pad.Sample(up, up);
  pad.Sample(down, axesOut);
  EXPECT_TRUE(pad.ButtonPressed(0));
  EXPECT_FALSE(pad.ButtonReleased(0));
  EXPECT_TRUE(pad.ButtonPressed(0x1000 + 1));  // the axis crossed the threshold
  // The same values again make both samples down, which ends the press while the button still
  // reads as down.
  pad.Sample(down, axesOut);
  EXPECT_FALSE(pad.ButtonPressed(0));
  EXPECT_TRUE(pad.ButtonDown(0));
  pad.Sample(up, up);
  EXPECT_TRUE(pad.ButtonReleased(0));
  EXPECT_TRUE(pad.ButtonReleased(0x1000 + 1));
  EXPECT_FALSE(pad.ButtonPressed(0));
}

// The sizes are given as buttons, axes, hats. Shrinking from 4 to 2 buttons keeps button 1, and
// growing from 2 to 3 axes keeps axis 1 and starts axis 2 at 0.
TEST(GamepadQueries, SizesKeepTheValuesThatStillFit) {
  CGamepad pad(4, 2);
  pad.buttons[1] = 1.0f;
  pad.axes[1] = 0.5f;
  pad.SetSizes(2, 3, 2);
  EXPECT_EQ(pad.buttonCount, 2);
  EXPECT_EQ(pad.buttons[1], 1.0f);
  EXPECT_EQ(pad.axes[1], 0.5f);
  EXPECT_EQ(pad.axes[2], 0.0f);
  const float b[2] = {0, 1}, a[3] = {0, 0, 1};
  const uint32_t h[2] = {4, 8};
  pad.Sample(b, a, h);
  EXPECT_EQ(pad.hats[1], 8u);
  // The 0.5 set before the resize was still the current value, so this sample moved it to the
  // previous ones.
  EXPECT_EQ(pad.previousAxes[1], 0.5f);
  // Slots of this system have no options.
  const RValue v = test::Real(1);
  EXPECT_FALSE(pad.SetOption("light", &v));
  EXPECT_EQ(pad.FindOption(nullptr), nullptr);
}

// The device number picks the slot range and with it the layout: the rows use 0 for the system
// pads and 4 and 11 for the joystick slots. The axis flag picks which of the two translate
// functions is called.
struct TranslateCase {
  int32_t device, code;
  bool axis;
  int32_t expected;
};

// The same constant lands on different inputs: 32769 is button 12 on device 0 and button 0 on
// device 4. A constant without a meaning becomes -1 for a button or 0 for an axis on device 0,
// while device 4 hands it back unchanged. 0x8001 is axis 1 with the invert bit, and plain numbers
// such as 7 pass through.
TEST(GamepadQueries, ConstantsOfBothSlotRanges) {
  const TranslateCase cases[] = {
      {0, 32769, false, 12},    {0, 32784, false, 3},     {0, 32777, false, 5},     {0, 32778, false, 4},
      {0, 32799, false, -1},    {0, 32790, false, -1},    {0, 32810, false, -1},    {0, 7, false, 7},
      {0, 32785, true, 0},      {0, 32786, true, 0x8001}, {0, 32788, true, 0x8003}, {0, 32769, true, 0},
      {0, 32790, true, 0},      {4, 32769, false, 0},     {4, 32777, false, 8},     {4, 32799, false, 16},
      {11, 32810, false, 27},   {4, 32790, false, 32790}, {4, 32786, true, 1},      {4, 32790, true, 32790},
      {4, 40000, false, 40000}, {4, 12, true, 12},
  };
  for (const TranslateCase& c : cases) {
    const int32_t got = c.axis ? TranslateGamepadAxis(c.device, c.code) : TranslateGamepadButton(c.device, c.code);
    EXPECT_EQ(got, c.expected) << "device " << c.device << " code " << c.code << (c.axis ? " axis" : " button");
  }
}

// PadEvents hands over the events since its last call, so a second call with nothing new in
// between gives an empty list.
class SystemPads : public padtest::GamepadTest {};

// InitSlots takes the number of pool slots and adds the 4 system slots: 0 makes 4 slots and
// kGamepadPoolSlots makes 12. Each change of the count prints its line, the 0 of the shutdown
// included.
TEST_F(SystemPads, TheTableHasItsFixedSizeWithItsCountLines) {
  Gamepad_InitSlots(kGamepadPoolSlots);
  EXPECT_EQ(GamepadSlots.count, 12);
  for (int32_t i = 0; i < 12; ++i) {
    ASSERT_NE(Gamepad_Slot(i), nullptr);
    EXPECT_EQ(Gamepad_Slot(i)->index, i);
    EXPECT_FALSE(Gamepad_Slot(i)->connected);
  }
  EXPECT_EQ(Gamepad_Slot(0)->buttonCount, 16);
  EXPECT_EQ(Gamepad_Slot(4)->buttonCount, 128);
  EXPECT_EQ(Gamepad_Slot(4)->axisCount, 40);
  // An index equal to the count is already outside the table and gives null, as does index 0 once
  // the table is empty.
  EXPECT_EQ(Gamepad_Slot(12), nullptr);
  Gamepad_Shutdown();
  EXPECT_EQ(GamepadSlots.count, 0);
  EXPECT_EQ(Gamepad_Slot(0), nullptr);
  Gamepad_InitSlots(0);
  EXPECT_EQ(GamepadSlots.count, 4);
  const std::string text = console.All();
  // The newline in the searched text ends the number, so a longer count that starts with the same
  // digits can't match.
  const size_t twelve = text.find("Attempting to set gamepadcount to 12\n");
  const size_t zero = text.find("Attempting to set gamepadcount to 0\n");
  const size_t four = text.find("Attempting to set gamepadcount to 4\n");
  // These have to stop the test: npos is the largest size_t, so an absent last line would still
  // pass the order checks below.
  ASSERT_NE(twelve, std::string::npos);
  ASSERT_NE(zero, std::string::npos);
  ASSERT_NE(four, std::string::npos);
  EXPECT_LT(twelve, zero);
  EXPECT_LT(zero, four);
}

// The fake pad has to answer before InitSlots, because discovery runs inside it. After that Update
// reads the connected pads and notices a loss, while a new pad waits for XInput_Discover.
TEST_F(SystemPads, PadsAreFoundReadVibratedAndLost) {
  Fake().answers[1] = true;
  Fake().kinds[1] = host::pad::kKindWheel;
  Gamepad_InitSlots(0);  // discovery finds pad 1 at once
  EXPECT_EQ(PadEvents(), (std::vector<std::string>{"discovered 1"}));
  CGamepad* pad = Gamepad_Slot(1);
  EXPECT_STREQ(pad->description, "XInput WHEEL");
  XInput_Discover();  // found once
  EXPECT_EQ(PadEvents(), std::vector<std::string>{});
  PadState& s = Fake().states[1];
  s.buttons = host::pad::kA | host::pad::kDpadUp;
  // 128 / 255 is about 0.502 and 127 / 255 about 0.498, so the two triggers fall on either side of
  // the threshold.
  s.leftTrigger = 128;
  s.rightTrigger = 127;
  s.thumbLY = 32767;  // pushed up
  // The next update sends the motor values scaled to 0..65535 and cut to whole numbers: 0.5 gives
  // 32767 and 1.0 gives 65535.
  pad->vibrationLeft = 0.5f;
  pad->vibrationRight = 1.0f;
  Gamepad_Update();
  EXPECT_TRUE(pad->ButtonDown(TranslateGamepadButton(1, 32769)));  // A
  EXPECT_TRUE(pad->ButtonDown(TranslateGamepadButton(1, 32781)));  // d-pad up
  EXPECT_FALSE(pad->ButtonDown(TranslateGamepadButton(1, 32799)));  // no guide on these pads
  EXPECT_TRUE(pad->ButtonDown(TranslateGamepadButton(1, 32775)));  // trigger at 128/255
  EXPECT_FALSE(pad->ButtonDown(TranslateGamepadButton(1, 32776)));
  EXPECT_FLOAT_EQ(pad->ButtonValue(TranslateGamepadButton(1, 32775)), 128.0f / 255.0f);
  EXPECT_FLOAT_EQ(pad->AxisValue(TranslateGamepadAxis(1, 32786)), -1.0f);  // up reads negative
  // The raw range -32768..32767 has no exact middle, so a stick at 0 scales to 1 / 65535, about
  // 0.0000153. The small dead zone set next turns that into a true 0.
  EXPECT_NEAR(pad->AxisValue(TranslateGamepadAxis(1, 32785)), 0.0000153f, 1e-7);  // centred
  pad->axisDeadZone = 0.01f;
  EXPECT_EQ(pad->AxisValue(TranslateGamepadAxis(1, 32785)), 0.0f);
  EXPECT_EQ(Fake().left[1], 32767);
  EXPECT_EQ(Fake().right[1], 65535);
  // Unplugged: lost at the next read, its values 0 at once.
  Fake().answers[1] = false;
  Gamepad_Update();
  EXPECT_EQ(PadEvents(), (std::vector<std::string>{"lost 1"}));
  EXPECT_FALSE(pad->connected);
  // Button 12 is A on this slot and was held. Both samples are cleared, so the loss doesn't show
  // up as a release.
  EXPECT_EQ(pad->buttons[12], 0.0f);
  EXPECT_EQ(pad->previousButtons[12], 0.0f);
  EXPECT_EQ(pad->axes[1], 0.0f);
  EXPECT_STREQ(pad->description, "");
  // Plugged in again: found only at a device change.
  Fake().answers[1] = true;
  Gamepad_Update();
  EXPECT_EQ(PadEvents(), std::vector<std::string>{});
  XInput_Discover();
  EXPECT_EQ(PadEvents(), (std::vector<std::string>{"discovered 1"}));
  // A restart announces it again.
  Gamepad_PostDiscoveredForAll();
  // The pad stayed connected all along; the event is posted again for it without a new discovery.
  EXPECT_EQ(PadEvents(), (std::vector<std::string>{"discovered 1"}));
}

// The pad stops answering at the same time as the focus goes, so an update that still read it
// would report it lost.
TEST_F(SystemPads, WithoutTheFocusNothingIsReadAndNothingLost) {
  Fake().answers[0] = true;
  Gamepad_InitSlots(0);
  Fake().states[0].buttons = host::pad::kB;
  Gamepad_Update();
  CGamepad* pad = Gamepad_Slot(0);
  EXPECT_TRUE(pad->ButtonPressed(13));
  Fake().focus = false;
  Fake().answers[0] = false;
  // The count is taken after the focused update, so an unchanged value shows that the two later
  // ones sent no vibration.
  const int32_t sends = Fake().sends;
  Gamepad_Update();
  Gamepad_Update();
  EXPECT_TRUE(pad->connected);
  EXPECT_TRUE(pad->ButtonPressed(13));  // both samples kept
  EXPECT_EQ(Fake().sends, sends);
  EXPECT_EQ(PadEvents(), (std::vector<std::string>{"discovered 0"}));
}

// The mask has every bit set except the one of value 4. The test then tries start-up, device
// change and update in turn, and XInput_Available stays true because the flag doesn't affect it.
TEST_F(SystemPads, AGameWithoutThePadFlagNeverConnectsOne) {
  GeneralInfo.facilityMask = ~0ull & ~4ull;
  Fake().answers[0] = true;
  Gamepad_InitSlots(0);
  XInput_Discover();
  Gamepad_Update();
  EXPECT_FALSE(Gamepad_Slot(0)->connected);
  EXPECT_TRUE(XInput_Available());
  EXPECT_EQ(PadEvents(), std::vector<std::string>{});
}

// Kinds 6, 7 and 11 share the guitar text, and kinds without a text of their own, such as 0 and 9,
// get the general one.
TEST(GamepadDescriptions, ByPadKind) {
  const std::pair<int32_t, const char*> cases[] = {
      {1, "XInput STANDARD GAMEPAD"}, {2, "XInput WHEEL"},       {3, "XInput ARCADE STICK"}, {4, "XInput FLIGHT STICK"},
      {5, "XInput DANCE PAD"},        {6, "XInput GUITAR"},      {7, "XInput GUITAR"},       {11, "XInput GUITAR"},
      {8, "XInput DRUM KIT"},         {19, "XInput ARCADE PAD"}, {0, "XInput device"},       {9, "XInput device"},
  };
  for (const auto& [kind, text] : cases) EXPECT_STREQ(XInput_Description(kind), text) << kind;
}

}  // namespace
