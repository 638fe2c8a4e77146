// The joystick slots over SDL's virtual joysticks: raw and mapped layouts,
// hats as direction masks, GUIDs from vendor and product, and devices that
// come and go taking and freeing pool slots.
#include "Files/IO/Gamepad_DInput.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Files/Code/Code_Runner.h"
#include "Files/IO/Gamepad_Class.h"
#include "Files/IO/Gamepad_Mapping.h"
#include "Files/IO/Gamepad_XInput.h"
#include "Host/Pad/Pad.h"
#include "support/GamepadFixture.h"
#include "support/VirtualJoystick.h"

namespace {

using test::VirtualJoystick;

TEST(JoystickHats, DirectionsBecomeMasks) {
  const std::pair<uint32_t, uint32_t> cases[] = {
      {0, 1},     {4500, 3},  {9000, 2}, {13500, 6}, {18000, 4},  {22500, 12},      {27000, 8},
      {31500, 9}, {35999, 1}, {2249, 1}, {2250, 3},  {0xFFFF, 0}, {0xFFFFFFFFu, 0}, {0x1FFFF, 0},
  };
  for (const auto& [direction, mask] : cases) EXPECT_EQ(DInput_HatMask(direction), mask) << direction;
}

TEST(JoystickGuids, FromVendorAndProduct) {
  uint8_t guid[16];
  DInput_ProductGuid(0x2DFA, 0x0001, guid);
  EXPECT_EQ(GamepadGuidText(guid), "03000000fa2d00000100000000000000");
  DInput_ProductGuid(0x1234, 0, guid);
  EXPECT_EQ(GamepadGuidText(guid), "05000000341200000000000000000000");
}

class JoystickSlots : public padtest::GamepadTest {
 protected:
  void SetUp() override {
    GamepadTest::SetUp();
    Gamepad_SetPadSource(nullptr);  // the machine's pads: the virtual ones
    savedNoDirectInput_ = g_NoDirectInput;
    g_NoDirectInput = false;
    LoadBuiltinGamepadMappings();
  }
  void TearDown() override {
    GamepadTest::TearDown();
    g_NoDirectInput = savedNoDirectInput_;
    host::pad::Quit();
  }
  static VirtualJoystick::Shape Mapped() {
    VirtualJoystick::Shape s;  // the built-in "Kovra Test Stick" line
    s.vendor = 0x2DFA;
    s.product = 0x0001;
    return s;
  }

 private:
  bool savedNoDirectInput_ = false;
};

TEST_F(JoystickSlots, AnUnmappedDeviceReadsRaw) {
  VirtualJoystick stick(VirtualJoystick::Shape{});
  Gamepad_Init();
  CGamepad* slot = Gamepad_Slot(4);
  EXPECT_FALSE(slot->connected);  // connected at its first read
  EXPECT_STREQ(slot->description, "virtual stick");
  EXPECT_EQ(slot->guid, "03000000341200007856000000000000");
  EXPECT_NE(console.All().find("No gamepad mapping found for GUID 03000000341200007856000000000000\n"),
            std::string::npos);
  stick.Button(13, true);
  stick.Axis(0, 32767);
  stick.Axis(3, -32768);
  stick.Hat(0, SDL_HAT_RIGHTUP);
  Gamepad_Update();
  EXPECT_EQ(PadEvents(), (std::vector<std::string>{"discovered 4"}));
  EXPECT_EQ(slot->buttonCount, 14);
  EXPECT_EQ(slot->axisCount, 4);
  EXPECT_EQ(slot->hatCount, 1);
  EXPECT_TRUE(slot->ButtonDown(13));
  EXPECT_FALSE(slot->ButtonDown(12));
  EXPECT_FLOAT_EQ(slot->AxisValue(0), 1.0f);
  EXPECT_FLOAT_EQ(slot->AxisValue(3), -1.0f);
  EXPECT_EQ(slot->AxisValue(1), 0.0f);  // centred reads exactly 0 here
  EXPECT_EQ(slot->hats[0], 3u);
  EXPECT_FALSE(Gamepad_Slot(0)->connected);  // no system pad
  EXPECT_FALSE(Gamepad_Slot(5)->connected);
}

TEST_F(JoystickSlots, AMappedDeviceReadsTheStandardLayout) {
  VirtualJoystick stick(Mapped());
  Gamepad_Init();
  CGamepad* slot = Gamepad_Slot(4);
  EXPECT_STREQ(slot->description, "Kovra Test Stick");
  stick.Button(8, true);  // back
  stick.Button(13, true);  // bound to nothing: appended after the layout
  stick.Hat(0, SDL_HAT_UP);
  stick.Axis(1, -32768);
  Gamepad_Update();
  // 28 buttons and the two raw ones no binding uses; 4 axes, all bound.
  EXPECT_EQ(slot->buttonCount, 30);
  EXPECT_EQ(slot->axisCount, 4);
  EXPECT_EQ(slot->hatCount, 0);
  EXPECT_TRUE(slot->ButtonDown(TranslateGamepadButton(4, 32777)));  // back
  EXPECT_TRUE(slot->ButtonDown(TranslateGamepadButton(4, 32781)));  // d-pad up from the hat
  EXPECT_FALSE(slot->ButtonDown(TranslateGamepadButton(4, 32782)));
  EXPECT_FALSE(slot->ButtonDown(28));  // raw 12
  EXPECT_TRUE(slot->ButtonDown(29));  // raw 13
  EXPECT_FLOAT_EQ(slot->AxisValue(TranslateGamepadAxis(4, 32786)), -1.0f);
  // Without its mapping it reads raw from the next step.
  slot->ReleaseMapping();
  Gamepad_Update();
  EXPECT_EQ(slot->buttonCount, 14);
  EXPECT_EQ(slot->hatCount, 1);
  EXPECT_EQ(slot->hats[0], 1u);
}

TEST_F(JoystickSlots, ASecondHatReadsOnItsOwn) {
  VirtualJoystick::Shape shape;
  shape.hats = 2;
  VirtualJoystick stick(shape);
  Gamepad_Init();
  stick.Hat(1, SDL_HAT_DOWN);
  Gamepad_Update();
  CGamepad* slot = Gamepad_Slot(4);
  ASSERT_EQ(slot->hatCount, 2);
  EXPECT_EQ(slot->hats[0], 0u);
  EXPECT_EQ(slot->hats[1], 4u);
}

TEST_F(JoystickSlots, DevicesComeAndGoThroughThePool) {
  auto first = std::make_unique<VirtualJoystick>(VirtualJoystick::Shape{});
  VirtualJoystick::Shape other;
  other.product = 0x9999;
  other.name = "second stick";
  VirtualJoystick second(other);
  Gamepad_Init();
  Gamepad_Update();
  // The newest device is listed first and takes the first pool slot.
  EXPECT_STREQ(Gamepad_Slot(4)->description, "second stick");
  EXPECT_STREQ(Gamepad_Slot(5)->description, "virtual stick");
  EXPECT_EQ(PadEvents(), (std::vector<std::string>{"discovered 4", "discovered 5"}));
  first->Button(0, true);
  Gamepad_Update();
  EXPECT_TRUE(Gamepad_Slot(5)->ButtonDown(0));
  // Unplugged: lost at the device change, its slot freed and cleared.
  first.reset();
  DInput_Refresh();
  DInput_Refresh();  // one plug may bring the change twice
  EXPECT_EQ(PadEvents(), (std::vector<std::string>{"lost 5"}));
  EXPECT_FALSE(Gamepad_Slot(5)->connected);
  EXPECT_FALSE(Gamepad_Slot(5)->ButtonDown(0));
  EXPECT_STREQ(Gamepad_Slot(5)->description, "");
  // The device that stayed keeps its slot; a new one takes the freed slot.
  VirtualJoystick::Shape third;
  third.product = 0x7777;
  third.name = "third stick";
  VirtualJoystick plugged(third);
  DInput_Refresh();
  EXPECT_STREQ(Gamepad_Slot(5)->description, "third stick");
  EXPECT_EQ(Gamepad_Slot(5)->guid, "03000000341200007777000000000000");
  EXPECT_STREQ(Gamepad_Slot(4)->description, "second stick");
  EXPECT_EQ(PadEvents(), std::vector<std::string>{});
  Gamepad_Update();
  EXPECT_EQ(PadEvents(), (std::vector<std::string>{"discovered 5"}));
}

TEST_F(JoystickSlots, WithoutTheFocusDevicesAreLeftAloneNotLost) {
  VirtualJoystick stick(VirtualJoystick::Shape{});
  Gamepad_Init();
  stick.Button(1, true);
  Gamepad_Update();
  CGamepad* slot = Gamepad_Slot(4);
  ASSERT_TRUE(slot->ButtonPressed(1));
  padtest::Fake().focus = false;
  stick.Button(1, false);
  Gamepad_Update();
  EXPECT_TRUE(slot->ButtonPressed(1));
  EXPECT_TRUE(slot->connected);
}

TEST_F(JoystickSlots, NoJoystickSlotsWithoutDirectInput) {
  g_NoDirectInput = true;
  VirtualJoystick stick(VirtualJoystick::Shape{});
  VirtualJoystick pad(VirtualJoystick::Controller());
  Gamepad_Init();
  EXPECT_EQ(GamepadSlots.count, 4);
  Gamepad_Update();
  DInput_Refresh();
  EXPECT_EQ(PadEvents(), (std::vector<std::string>{"discovered 0"}));  // the controller only
  EXPECT_STREQ(Gamepad_Slot(0)->description, "XInput STANDARD GAMEPAD");
}

TEST_F(JoystickSlots, DevicesOfTheSystemPadsClassAndRefusedDevicesTakeNoSlot) {
  struct Case {
    uint16_t vendor, product;
    int32_t buttons;
    bool takesSlot;
  };
  const Case cases[] = {
      {0x0531, 0x0001, 14, false},  // a vendor that is always passed over
      {0x057E, 0x200E, 14, false}, {0x057E, 0x2009, 22, false},  // a controller of that id with more than 21 buttons
      {0x057E, 0x2009, 21, true},  {0x1234, 0x5678, 14, true},
  };
  for (const Case& c : cases) {
    VirtualJoystick::Shape shape;
    shape.vendor = c.vendor;
    shape.product = c.product;
    shape.buttons = c.buttons;
    VirtualJoystick stick(shape);
    Gamepad_Init();
    Gamepad_Update();
    EXPECT_EQ(Gamepad_Slot(4)->connected, c.takesSlot) << std::hex << c.vendor << ":" << c.product;
    Gamepad_Shutdown();
  }
}

TEST_F(JoystickSlots, ASystemPadPluggedInIsFoundAtTheDeviceChange) {
  Gamepad_Init();
  auto pad = std::make_unique<VirtualJoystick>(VirtualJoystick::Controller());
  pad->Button(SDL_CONTROLLER_BUTTON_A, true);
  Gamepad_Update();
  EXPECT_EQ(PadEvents(), std::vector<std::string>{});
  XInput_Discover();
  XInput_Discover();
  EXPECT_EQ(PadEvents(), (std::vector<std::string>{"discovered 0"}));
  Gamepad_Update();
  EXPECT_TRUE(Gamepad_Slot(0)->ButtonDown(TranslateGamepadButton(0, 32769)));
  EXPECT_EQ(Gamepad_Slot(4)->connected, false);  // a controller is no joystick slot
  pad.reset();
  Gamepad_Update();
  EXPECT_EQ(PadEvents(), (std::vector<std::string>{"lost 0"}));
  EXPECT_FALSE(Gamepad_Slot(0)->ButtonDown(TranslateGamepadButton(0, 32769)));
}

}  // namespace
