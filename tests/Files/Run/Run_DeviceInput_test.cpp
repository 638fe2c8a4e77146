// The virtual keys, the mouse devices and the keys pressed by scripts.
#include "Files/Run/Run_DeviceInput.h"

#include <gtest/gtest.h>

#include <cmath>

#include "Files/Code/Code_Function.h"
#include "Files/Extension/Extension_VirtualKeys.h"
#include "Files/IO/IO_Main.h"
#include "Files/IO/IO_Pointer.h"
#include "Files/IO/IO_RawInput.h"
#include "support/BuiltinCall.h"
#include "support/Values.h"

namespace {

using test::Real;

class DeviceInputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Function_ResetRegistry();
    const auto rows = DeviceInput_PlatformRows();
    Function_AddTable(rows.data(), static_cast<int32_t>(rows.size()));
    static const FunctionEntry kInteraction[] = {
        {"keyboard_key_press", F_KeyboardKeyPress, 1},
        {"keyboard_key_release", F_KeyboardKeyRelease, 1},
        {"mouse_check_button", F_MouseCheckButton, 1},
        {"mouse_check_button_pressed", F_MouseCheckButtonPressed, 1},
        {"keyboard_virtual_show", F_KeyboardVirtualShow, 4},
        {"keyboard_virtual_hide", F_KeyboardVirtualHide, 0},
        {"keyboard_virtual_status", F_KeyboardVirtualStatus, 0},
        {"keyboard_virtual_height", F_KeyboardVirtualHeight, 0},
    };
    Function_AddTable(kInteraction);
    Fresh();
  }
  void TearDown() override {
    // Keys that a test left pressed are let go here, so they are not still recorded as pressed
    // when the next test starts.
    DeviceInput_ReleasePressedKeys();
    Fresh();
    for (TouchDevice& d : g_TouchDevices) d = TouchDevice{};
    // Elements 0, 5, 10 and 15 are the diagonal of the 4 x 4 matrix, so this puts the identity
    // back after a test has changed it.
    for (int i = 0; i < 16; ++i) VirtualKeyMatrix[i] = i % 5 == 0 ? 1.0f : 0.0f;
    Function_ResetRegistry();
  }
  static void Fresh() {
    VirtualKeys_Create();
    IO_ResetRaw();
    IO_Clear();
  }
  // Adds a key at x 1, y 2 with width 3 and height 4 and returns its handle. The record's right
  // and bottom edges are therefore 1 + 3 = 4 and 2 + 4 = 6.
  double Add(int32_t key) { return call.Number("virtual_key_add", {Real(1), Real(2), Real(3), Real(4), Real(key)}); }
  // For builtins that leave the result undefined.
  void Do(const char* name, double argument) {
    RValue r = call.Call(name, {Real(argument)});
    FreeRValue(&r);
  }
  test::BuiltinCaller call;
};

TEST_F(DeviceInputTest, VirtualKeysTakeTheFirstFreeRecordOfOneHundredTwentyEight) {
  EXPECT_EQ(Add(65), 1);
  // Handles count from 1 and records from 0, so handle 1 is record 0 and handle 128 is record 127.
  const VirtualKeyRecord& k = VirtualKeyTable[0];
  EXPECT_EQ(k.flags, kVirtualKeyInUse);
  EXPECT_EQ(k.right, 4);
  EXPECT_EQ(k.bottom, 6);
  EXPECT_EQ(k.key, 65);
  EXPECT_EQ(k.width, 3);
  EXPECT_EQ(k.height, 4);
  for (int32_t handle = 2; handle <= kVirtualKeyCount; ++handle) EXPECT_EQ(Add(66), handle);
  // With all 128 records in use, adding gives -1 in place of a handle.
  EXPECT_EQ(Add(67), -1);
  Do("virtual_key_delete", 1);
  // The other 127 keys are still there, so only the record just deleted can be handed out, under
  // its old handle.
  EXPECT_EQ(Add(68), 1);
  EXPECT_EQ(VirtualKeyTable[0].key, 68);
  EXPECT_EQ(VirtualKeyTable[127].index, 127);
  Do("virtual_key_show", 1);
  EXPECT_EQ(VirtualKeyTable[0].flags, kVirtualKeyInUse | kVirtualKeyShown);
  Do("virtual_key_hide", 1);
  EXPECT_EQ(VirtualKeyTable[0].flags, kVirtualKeyInUse);
  EXPECT_EQ(call.TakeErrors(), "");
  Do("virtual_key_delete", 2);
  EXPECT_EQ(call.Number("virtual_key_add", {Real(2147483000.0), Real(0), Real(1000), Real(1), Real(65)}), 2);
  // The right edge wraps in 32 bits: 2147483000 + 1000 = 2147484000 is above 2147483647, and
  // taking off 2^32 leaves -2147483296.
  EXPECT_EQ(VirtualKeyTable[1].right, static_cast<int32_t>(2147483000LL + 1000 - 4294967296LL));
  struct Case {
    const char* name;
    // Valid handles run from 1 to 128, so 0 and 129 lie just outside at either end.
    double handle;
  } bad[] = {{"virtual_key_show", 0}, {"virtual_key_show", 129}, {"virtual_key_hide", -1}, {"virtual_key_delete", 129}};
  for (const Case& c : bad) {
    Do(c.name, c.handle);
    EXPECT_EQ(call.TakeErrors(), "Illegal virtual key handle") << c.name << "(" << c.handle << ")";
  }
}

TEST_F(DeviceInputTest, MouseDevicesInWindowAndGuiCoordinates) {
  // Devices run from 0 to 9. Device 9 is the last one, and the cases use 10 and -1 as the nearest
  // indices outside.
  g_TouchDevices[9] = TouchDevice{30, 40, 0, 0};
  g_TouchDevices[1] = TouchDevice{11, 21, 0, 0};
  // The GUI is the window halved and moved by (5, 7).
  float m[16] = {0.5f, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0, 1, 0, 5, 7, 0, 1};
  for (int i = 0; i < 16; ++i) VirtualKeyMatrix[i] = m[i];
  struct Case {
    const char* name;
    double device;
    double result;  // NaN: undefined
  } cases[] = {
      {"device_mouse_raw_x", 9, 30},
      {"device_mouse_raw_y", 9, 40},
      {"device_mouse_raw_x", 10, 0},
      {"device_mouse_raw_y", -1, 0},
      {"device_mouse_x_to_gui", 1, 10},
      {"device_mouse_y_to_gui", 1, 17},
      {"device_mouse_x_to_gui", 10, std::nan("")},
      {"device_mouse_y_to_gui", -1, std::nan("")},
      {"device_mouse_x", 9, 30},  // no room: the raw position
      {"device_mouse_x", 10, 0},
  };
  for (const Case& c : cases) {
    RValue r = call.Call(c.name, {Real(c.device)});
    // NaN compares unequal even to itself, so these cases check the kind of the result instead of
    // its number. Outside the device range the raw builtins give 0, while the GUI ones give
    // undefined.
    if (std::isnan(c.result)) {
      EXPECT_EQ(GetRValueKind(&r), VALUE_UNDEFINED) << c.name << "(" << c.device << ")";
    } else {
      EXPECT_EQ(r.val, c.result) << c.name << "(" << c.device << ")";
    }
    FreeRValue(&r);
  }
}

TEST_F(DeviceInputTest, ButtonTestsPerDevice) {
  // The states lie in one flat array, a run of IO_MOUSE_BUTTON_COUNT entries for each device.
  // Columns count from 0 but the builtins' buttons from 1, so button 2 is column 1.
  MouseState.down[2 * IO_MOUSE_BUTTON_COUNT + 1] = 1;  // device 2, right button
  MouseState.pressed[0] = 1;  // device 0, left button
  struct Case {
    const char* name;
    // Button -1 asks for any button. Device 10 and button 6 are out of range and give 0 without an
    // error. The press set for device 0 must not show up as a release.
    double device, button, result;
  } cases[] = {
      {"device_mouse_check_button", 2, 2, 1},          {"device_mouse_check_button", 2, -1, 1},
      {"device_mouse_check_button", 2, 1, 0},          {"device_mouse_check_button", 1, -1, 0},
      {"device_mouse_check_button", 10, -1, 0},        {"device_mouse_check_button_pressed", 0, 1, 1},
      {"device_mouse_check_button_released", 0, 1, 0}, {"device_mouse_check_button", 2, 6, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(call.Number(c.name, {Real(c.device), Real(c.button)}), c.result)
        << c.name << "(" << c.device << ", " << c.button << ")";
  EXPECT_EQ(call.Number("mouse_check_button_pressed", {Real(1)}), 1);
  // The builtins without a device argument look at device 0: they see its press, but not the right
  // button held on device 2.
  EXPECT_EQ(call.Number("mouse_check_button", {Real(-1)}), 0);
}

TEST_F(DeviceInputTest, KeysPressedByTheGameAreLetGoAtTheEnd) {
  // Keys 0 and 255 are ignored by the press builtin, so the last key stays 0.
  for (double key : {0.0, 255.0}) {
    Do("keyboard_key_press", key);
    EXPECT_EQ(KeyboardState.inputLastKey, 0) << key;
  }
  Do("keyboard_key_press", 65);
  EXPECT_EQ(KeyboardState.inputLastKey, 65);
  EXPECT_EQ(KeyboardState.inputKey, 65);
  DeviceInput_ReleasePressedKeys();
  // The release at the end clears the current key, which is the effect the second half of the test
  // looks for.
  EXPECT_EQ(KeyboardState.inputKey, 0);
  // Released by the game itself: nothing is left for the end.
  Do("keyboard_key_press", 66);
  Do("keyboard_key_release", 66);
  // 99 is a marker. Had key 66 still been recorded as pressed, the release below would have
  // changed it, as it did for key 65.
  KeyboardState.inputKey = 99;
  DeviceInput_ReleasePressedKeys();
  EXPECT_EQ(KeyboardState.inputKey, 99);
}

TEST_F(DeviceInputTest, OnScreenKeyboardStatus) {
  RValue status = call.Call("keyboard_virtual_status", {});
  // The kind is checked as well as the number, because a real 0 would pass the second check but is
  // not the boolean that scripts get.
  EXPECT_EQ(GetRValueKind(&status), VALUE_BOOL);
  EXPECT_EQ(status.val, 0.0);
  Do("keyboard_virtual_show", 0);
  EXPECT_EQ(call.Call("keyboard_virtual_status", {}).val, 1.0);
  Do("keyboard_virtual_hide", 0);
  EXPECT_EQ(call.Call("keyboard_virtual_status", {}).val, 0.0);
  EXPECT_EQ(call.Number("keyboard_virtual_height", {}), 0);
}

}  // namespace
