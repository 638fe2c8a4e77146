/*
 * Calls the interaction built-ins by their registered names and checks both what they return and
 * how they change the input records. The fixture empties the registry and enters this group alone
 * before each test, so its names start at index 0. The tests write KeyboardState, MouseState,
 * RawInput and g_TouchDevices directly instead of sending messages. Those records outlive a test,
 * which is why the fixture calls IO_Clear on both sides of it. Dialog calls are checked through
 * the console text and the results they leave.
 */
#include "Files/Run/Run_Interaction.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Files/Code/Code_Convert.h"
#include "Files/Code/Code_Function.h"
#include "Files/IO/IO_Main.h"
#include "Files/IO/IO_Pointer.h"
#include "Files/IO/IO_RawInput.h"
#include "Files/Run/Run_Main.h"
#include "support/BuiltinCall.h"
#include "support/ConsoleCapture.h"
#include "support/Values.h"

namespace {

using test::Real;

class InteractionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Function_ResetRegistry();
    Interaction_RegisterFunctions();
    IO_Clear();
  }
  void TearDown() override {
    IO_Clear();
    Function_ResetRegistry();
    // Called directly because the registry has just been emptied. It undoes the mappings a test
    // made, which would otherwise last into later tests.
    F_KeyboardUnsetMap(nullptr, nullptr, nullptr, 0, nullptr);
  }
  test::BuiltinCaller call_;
};

TEST_F(InteractionTest, TheGroupRegistersItsNamesInOrderAndSetsTheDialogCaption) {
  EXPECT_STREQ(g_WindowCaption, "Made with Kovra");
  // Index 46 is read below, so at least 47 entries are needed; a shorter table ends the test here.
  ASSERT_GE(g_BuiltinCount, 47);
  EXPECT_STREQ(g_BuiltinTable[0].name, "show_message");
  EXPECT_STREQ(g_BuiltinTable[7].name, "highscore_clear");
  EXPECT_STREQ(g_BuiltinTable[28].name, "keyboard_check");
  EXPECT_STREQ(g_BuiltinTable[46].name, "browser_input_capture");
}

TEST_F(InteractionTest, KeyboardChecksTreatNoneAndAnyOverTheWholeArray) {
  // Key 0 asks whether no key is set and key 1 whether at least one is, so the two answers swap
  // once key 65 goes down.
  EXPECT_EQ(call_.Number("keyboard_check", {Real(0)}), 1) << "nothing down";
  EXPECT_EQ(call_.Number("keyboard_check", {Real(1)}), 0);
  KeyboardState.down[65] = 1;
  KeyboardState.pressed[65] = 1;
  EXPECT_EQ(call_.Number("keyboard_check", {Real(0)}), 0);
  EXPECT_EQ(call_.Number("keyboard_check", {Real(1)}), 1);
  EXPECT_EQ(call_.Number("keyboard_check", {Real(65)}), 1);
  EXPECT_EQ(call_.Number("keyboard_check", {Real(300)}), 0);
  EXPECT_EQ(call_.Number("keyboard_check_pressed", {Real(1)}), 1);
  EXPECT_EQ(call_.Number("keyboard_check_released", {Real(0)}), 1);
  RawInput.down[65] = RawInput.pressed[65] = 1;
  call_.Call("keyboard_clear", {Real(65)});
  EXPECT_EQ(KeyboardState.down[65], 0);
  EXPECT_EQ(KeyboardState.pressed[65], 0);
  EXPECT_EQ(RawInput.down[65] | RawInput.pressed[65], 0) << "the messages' side goes too";
  call_.Call("keyboard_clear", {Real(-4)});  // outside: nothing
}

TEST_F(InteractionTest, TheKeyMapTakesOnlyKeysUpTo255) {
  // A key past 255 comes back as itself, and trying to map it changes nothing.
  EXPECT_EQ(call_.Number("keyboard_get_map", {Real(300)}), 300);
  call_.Call("keyboard_set_map", {Real(300), Real(5)});
  EXPECT_EQ(call_.Number("keyboard_get_map", {Real(300)}), 300);
  call_.Call("keyboard_set_map", {Real(37), Real(65)});
  EXPECT_EQ(call_.Number("keyboard_get_map", {Real(37)}), 65);
  call_.Call("keyboard_unset_map", {});
  EXPECT_EQ(call_.Number("keyboard_get_map", {Real(37)}), 37);
}

// Buttons are numbered from 1; -1 is all five. Both sides go, and device 0's
// contact is marked so that the next step reports no release.
TEST_F(InteractionTest, MouseClearForgetsOneButtonOrAllFiveOnBothSides) {
  MouseState.down[0] = MouseState.down[1] = 1;
  RawInput.mouseDown[0] = RawInput.mouseDown[1] = 1;
  RawInput.mousePressed[1] = 1;
  MouseState.wheelUp = true;
  MouseState.lastButton = 2;
  g_TouchDevices[0].down = 1;
  call_.Call("mouse_clear", {Real(2)});
  EXPECT_EQ(MouseState.down[1] | RawInput.mouseDown[1] | RawInput.mousePressed[1], 0);
  EXPECT_EQ(MouseState.down[0] & RawInput.mouseDown[0], 1);
  // Bit 29 is added to the contact, 1 | 0x20000000, although button 2 was cleared and the contact
  // still counts as down. Clearing all five later drops bit 0 too and leaves 0x20000000.
  EXPECT_EQ(g_TouchDevices[0].down, 0x20000001u);
  // Neither a button from 1 to 5 nor the -1 for all, so the left button stays down.
  for (double nothing : {0.0, 6.0, -2.0}) call_.Call("mouse_clear", {Real(nothing)});
  EXPECT_EQ(MouseState.down[0], 1);
  call_.Call("mouse_clear", {Real(-1)});
  EXPECT_EQ(MouseState.down[0] | RawInput.mouseDown[0], 0);
  EXPECT_EQ(g_TouchDevices[0].down, 0x20000000u);
  EXPECT_EQ(MouseState.lastButton, 2) << "the last button is no button byte";
  EXPECT_EQ(call_.Number("mouse_wheel_up", {}), 1);
  // Takes the mark off by hand, so that it does not depend on the fixture's clearing.
  g_TouchDevices[0].down = 0;
}

TEST_F(InteractionTest, UnsupportedInfoPickersAndErrors) {
  test::ConsoleCapture console;
  KeyboardState.down[70] = 1;
  call_.Call("show_info", {});
  EXPECT_TRUE(console.Contains("show_info(str) not supported\n"));
  EXPECT_EQ(KeyboardState.down[70], 0) << "keys are cleared";
  RValue x = test::StringValue("x"), filter = test::StringValue("*.txt"), name = test::StringValue("a.txt");
  RValue error = test::StringValue("50% done");
  EXPECT_EQ(call_.Number("load_info", {x}), 0);
  EXPECT_TRUE(console.Contains("load_info(str) not supported\n"));
  RValue picked = call_.Call("get_open_filename", {filter, name});
  EXPECT_STREQ(RValueStringText(&picked), "") << "no picker: cancelled";
  FreeRValue(&picked);
  call_.Call("show_error", {error, test::Bool(false)});
  EXPECT_EQ(call_.TakeErrors(), "50% done") << "the text is taken literally";
  for (RValue* v : {&x, &filter, &name, &error}) FreeRValue(v);
}

}  // namespace
