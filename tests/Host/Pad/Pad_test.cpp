// Virtual controllers and joysticks read through the pad interface's shapes:
// the system pad layout, the raw joysticks with their ids, counts, vendor
// and product, and the two legacy joysticks.
#include "Host/Pad/Pad.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include "support/VirtualJoystick.h"

namespace {

// Starts the pad service before each test and stops it afterwards. GoogleTest skips the test body
// when the assertion in SetUp fails, but still runs TearDown.
class Pads : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(host::pad::Init()) << SDL_GetError(); }
  void TearDown() override { host::pad::Quit(); }
};

TEST_F(Pads, AVirtualControllerIsReadInThePadShape) {
  test::VirtualJoystick pad(test::VirtualJoystick::Controller());
  host::pad::PadState s;
  ASSERT_TRUE(host::pad::GetState(0, &s));
  EXPECT_FALSE(host::pad::GetState(1, &s));
  pad.Button(SDL_CONTROLLER_BUTTON_A, true);
  pad.Button(SDL_CONTROLLER_BUTTON_DPAD_LEFT, true);
  // SDL's vertical axis grows downwards and the pad's grows upwards, so the sign flips. Plain
  // negation of -32768 gives 32768, one more than 16 signed bits hold, hence the expected 32767.
  pad.Axis(SDL_CONTROLLER_AXIS_LEFTY, -32768);  // pushed up
  pad.Axis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 32767);
  ASSERT_TRUE(host::pad::GetState(0, &s));
  EXPECT_EQ(s.buttons, host::pad::kA | host::pad::kDpadLeft);
  EXPECT_EQ(s.thumbLY, 32767);
  // The trigger's range shrinks to eight bits: SDL's full 32767 becomes 255.
  EXPECT_EQ(s.rightTrigger, 255);
  EXPECT_EQ(s.leftTrigger, 0);
  EXPECT_EQ(host::pad::Name(0), "virtual pad");
  int32_t kind = -1;
  ASSERT_TRUE(host::pad::Kind(0, &kind));
  EXPECT_EQ(kind, host::pad::kKindGamepad);
  std::vector<host::pad::JoystickInfo> raw;
  ASSERT_TRUE(host::pad::ListJoysticks(&raw));
  EXPECT_TRUE(raw.empty());  // a controller is no raw joystick
  pad.Detach();
  EXPECT_FALSE(host::pad::GetState(0, &s));
  EXPECT_FALSE(host::pad::Kind(0, &kind));
}

TEST_F(Pads, OtherJoysticksAreListedAndReadRaw) {
  test::VirtualJoystick::Shape shape;
  shape.hats = 2;
  test::VirtualJoystick stick(shape);
  std::vector<host::pad::JoystickInfo> raw;
  ASSERT_TRUE(host::pad::ListJoysticks(&raw));
  ASSERT_EQ(raw.size(), 1u);
  EXPECT_EQ(raw[0].id, stick.Id());
  EXPECT_EQ(raw[0].vendor, 0x1234);
  EXPECT_EQ(raw[0].product, 0x5678);
  EXPECT_EQ(raw[0].name, "virtual stick");
  EXPECT_EQ(raw[0].buttons, 14);
  EXPECT_EQ(raw[0].axes, 4);
  EXPECT_EQ(raw[0].hats, 2);
  host::pad::PadState pad;
  EXPECT_FALSE(host::pad::GetState(0, &pad));  // no system pad
  // Button 13 is the last of the 14, so this checks the upper end of the list, and button 12 shows
  // that its neighbour stays clear.
  stick.Button(13, true);
  stick.Axis(2, -32768);
  stick.Hat(0, SDL_HAT_RIGHTUP);
  stick.Hat(1, SDL_HAT_LEFT);
  host::pad::JoystickState s;
  ASSERT_TRUE(host::pad::ReadJoystick(stick.Id(), &s));
  ASSERT_EQ(s.buttons.size(), 14u);
  EXPECT_EQ(s.buttons[13], 1);
  EXPECT_EQ(s.buttons[12], 0);
  EXPECT_EQ(s.axes[2], -32768);
  // Hats read as hundredths of a degree clockwise from up: right-up is 45 degrees, so 4500, and
  // left is 270 degrees, so 27000. Up itself would be 0, which is why a centred hat needs a value
  // of its own.
  EXPECT_EQ(s.hats[0], 4500u);
  EXPECT_EQ(s.hats[1], 27000u);
  stick.Hat(0, SDL_HAT_CENTERED);
  ASSERT_TRUE(host::pad::ReadJoystick(stick.Id(), &s));
  EXPECT_EQ(s.hats[0], host::pad::kHatCentred);
  stick.Detach();
  // A removed joystick's id no longer reads, yet listing still succeeds and gives an empty list:
  // having no joysticks is not a failure.
  EXPECT_FALSE(host::pad::ReadJoystick(stick.Id(), &s));
  ASSERT_TRUE(host::pad::ListJoysticks(&raw));
  EXPECT_TRUE(raw.empty());
}

TEST_F(Pads, TheFirstTwoJoysticksReadAsLegacyJoysticks) {
  test::VirtualJoystick first(test::VirtualJoystick::Shape{});
  EXPECT_TRUE(host::pad::LegacyPresent(0));
  EXPECT_FALSE(host::pad::LegacyPresent(1));
  // A controller takes a legacy slot too, although the raw joystick list leaves controllers out.
  test::VirtualJoystick second(test::VirtualJoystick::Controller());
  EXPECT_TRUE(host::pad::LegacyPresent(1));
  first.Axis(0, -32768);
  first.Axis(1, 32767);
  first.Button(0, true);
  first.Button(2, true);
  host::pad::LegacyState s;
  ASSERT_TRUE(host::pad::ReadLegacy(0, &s));
  // Legacy axes are unsigned, with SDL's value moved up by 32768: -32768 reads 0, 32767 reads
  // 65535 and a resting 0 reads 32768.
  EXPECT_EQ(s.x, 0u);
  EXPECT_EQ(s.y, 65535u);
  // One bit for each button, with button 0 lowest: buttons 0 and 2 give 1 + 4 = 5.
  EXPECT_EQ(s.buttons, 5u);
  ASSERT_TRUE(host::pad::ReadLegacy(1, &s));
  EXPECT_EQ(s.x, 32768u);  // centred
  EXPECT_EQ(s.buttons, 0u);
  EXPECT_FALSE(host::pad::ReadLegacy(2, &s));
}

// Uses plain TEST instead of the Pads fixture, so Init has not been called for it.
TEST(PadsStopped, NothingAnswersBeforeTheServiceStarts) {
  host::pad::PadState s;
  EXPECT_FALSE(host::pad::GetState(0, &s));
  std::vector<host::pad::JoystickInfo> raw;
  EXPECT_FALSE(host::pad::ListJoysticks(&raw));
  EXPECT_FALSE(host::pad::LegacyPresent(0));
}

}  // namespace
