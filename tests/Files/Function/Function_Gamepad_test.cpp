// The Gamepad builtins over stand-in system pads: ranges of the two
// setters, clamped vibration, the fixed texts of GUIDs and mappings, the
// option messages, the hardware-mapping list, and argument types.
#include "Files/Function/Function_Gamepad.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "Files/IO/Gamepad_Class.h"
#include "Files/IO/Gamepad_Mapping.h"
#include "support/BuiltinCall.h"
#include "support/GamepadFixture.h"

namespace {

using padtest::Fake;

// Each test calls the builtins by script name through call, whose error texts gather until
// TakeErrors hands them over and clears them. An empty TakeErrors at the end of a test therefore
// covers every call since the last one.
class GamepadBuiltins : public padtest::GamepadTest {
 protected:
  void SetUp() override {
    GamepadTest::SetUp();
    // InitGamepadFunctions reads this variable, so one set in the developer's own environment has
    // to go first or its mappings would lead the list the tests compare.
    unsetenv("SDL_GAMECONTROLLERCONFIG");
    InitGamepadFunctions();
    Gamepad_InitSlots(kGamepadPoolSlots);
  }
  std::string Text(const char* name, std::initializer_list<RValue> args) {
    RValue r = call.Call(name, args);
    // The text is copied out before FreeRValue lets go of the result that holds it.
    const std::string text = asynctest::TextOf(&r);
    FreeRValue(&r);
    return text;
  }
  test::BuiltinCaller call;
};

TEST_F(GamepadBuiltins, TheSettersRefuseValuesOutsideZeroToOne) {
  struct Case {
    const char* setter;
    const char* getter;
    const char* error;
  };
  const Case cases[] = {
      {"gamepad_set_button_threshold", "gamepad_get_button_threshold",
       "Button threshold is outside the accepted range"},
      {"gamepad_set_axis_deadzone", "gamepad_get_axis_deadzone", "Axis dead zone is outside the accepted range"},
  };
  for (const Case& c : cases) {
    // The value before the refused call is kept for comparison, so the test holds whatever the
    // default is.
    const double before = call.Number(c.getter, {N(0)});
    EXPECT_EQ(call.Number(c.setter, {N(0), N(1.5)}), 0);
    EXPECT_EQ(call.TakeErrors(), c.error) << c.setter;
    EXPECT_EQ(call.Number(c.getter, {N(0)}), before);
    call.Number(c.setter, {N(0), N(-0.01)});
    EXPECT_EQ(call.TakeErrors(), c.error) << c.setter;
    // Both ends of the range are accepted: 1.0 and 0.0 are stored and read back exactly, while
    // -0.01 and 1.5 are refused.
    call.Number(c.setter, {N(0), N(1.0)});
    EXPECT_EQ(call.Number(c.getter, {N(0)}), 1.0);
    call.Number(c.setter, {N(0), N(0.0)});
    EXPECT_EQ(call.Number(c.getter, {N(0)}), 0.0);
    // The value 7 is out of range too, so the silence shows that a missing slot ends the call
    // before the range is reported.
    call.Number(c.setter, {N(99), N(7)});  // no slot: nothing, no message
    EXPECT_EQ(call.Number(c.getter, {N(99)}), 0.0);
    EXPECT_EQ(call.TakeErrors(), "") << c.setter;
  }
}

TEST_F(GamepadBuiltins, VibrationIsClampedAndSentAtTheNextRead) {
  // No pad answers yet, so the strengths wait in the slot: 2 is cut to 1 and -1 is raised to 0.
  call.Number("gamepad_set_vibration", {N(0), N(2), N(-1)});
  EXPECT_EQ(Gamepad_Slot(0)->vibrationLeft, 1.0f);
  EXPECT_EQ(Gamepad_Slot(0)->vibrationRight, 0.0f);
  Fake().answers[0] = true;
  XInput_Discover();
  Gamepad_Update();
  // The stored 0 to 1 strength is scaled to the pad's 16-bit motor range, so 1.0 goes out as
  // 65535.
  EXPECT_EQ(Fake().left[0], 65535);
  EXPECT_EQ(Fake().right[0], 0);
}

TEST_F(GamepadBuiltins, ReadingsGoThroughTheConstants) {
  Fake().answers[2] = true;
  Fake().kinds[2] = host::pad::kKindGamepad;
  XInput_Discover();
  // The button goes down between discovery and the only update, so that update sees it change from
  // up to held: check and pressed both give 1, released gives 0.
  Fake().states[2].buttons = host::pad::kY;
  Fake().states[2].thumbRY = 32767;
  Gamepad_Update();
  EXPECT_EQ(call.Number("gamepad_is_connected", {N(2)}), 1);
  EXPECT_EQ(Text("gamepad_get_description", {N(2)}), "XInput STANDARD GAMEPAD");
  EXPECT_EQ(call.Number("gamepad_button_check", {N(2), N(32772)}), 1);
  EXPECT_EQ(call.Number("gamepad_button_check_pressed", {N(2), N(32772)}), 1);
  EXPECT_EQ(call.Number("gamepad_button_check_released", {N(2), N(32772)}), 0);
  EXPECT_EQ(call.Number("gamepad_button_check", {N(2), N(32799)}), 0);
  EXPECT_EQ(call.Number("gamepad_button_value", {N(2), N(15)}), 1);
  // The vertical axis is reversed between pad and script: XInput counts up as positive, so a
  // thumbRY of 32767 reads as -1.0.
  EXPECT_FLOAT_EQ(call.Number("gamepad_axis_value", {N(2), N(32788)}), -1.0f);
  EXPECT_EQ(call.Number("gamepad_button_count", {N(2)}), 16);
  EXPECT_EQ(call.Number("gamepad_axis_count", {N(2)}), 4);
  EXPECT_EQ(call.Number("gamepad_hat_count", {N(2)}), 0);
  EXPECT_EQ(call.Number("gamepad_hat_value", {N(2), N(0)}), 0);
  EXPECT_EQ(call.Number("gamepad_button_count", {N(1)}), 0);  // not connected
  // Index 12 is the first one past the device count of 12; it reads as not connected and raises no
  // error.
  EXPECT_EQ(call.Number("gamepad_is_connected", {N(12)}), 0);
  EXPECT_EQ(Text("gamepad_get_description", {N(-1)}), "");
  EXPECT_EQ(call.Number("gamepad_get_device_count", {}), 12);
  EXPECT_EQ(call.Number("gamepad_is_supported", {}), 1);
  EXPECT_EQ(call.TakeErrors(), "");
}

TEST_F(GamepadBuiltins, GuidsAndMappingsOfSlots) {
  EXPECT_EQ(Text("gamepad_get_guid", {N(99)}), "device index out of range");
  EXPECT_EQ(Text("gamepad_get_guid", {N(0)}), "none");
  EXPECT_EQ(Text("gamepad_get_mapping", {N(99)}), "device index out of range");
  EXPECT_EQ(Text("gamepad_get_mapping", {N(4)}), "no mapping");
  // Text that does not parse leaves the slot without a mapping, and the script gets no error for
  // it.
  call.Call("gamepad_test_mapping", {N(4), S("not a mapping")});
  EXPECT_EQ(Text("gamepad_get_mapping", {N(4)}), "no mapping");
  call.Call("gamepad_test_mapping", {N(4), S("0300,Mine,b:b3,a:b0,")});
  // The mapping is written out from its parsed form, not echoed: the platform is added after the
  // name and the bindings come in a fixed order, so b:b3,a:b0 returns as a:b0,b:b3.
  EXPECT_EQ(Text("gamepad_get_mapping", {N(4)}), "0300,Mine,platform:Windows,a:b0,b:b3,");
  EXPECT_FALSE(Gamepad_Slot(4)->mapping->listOwned);
  call.Call("gamepad_remove_mapping", {N(4)});
  EXPECT_EQ(Text("gamepad_get_mapping", {N(4)}), "no mapping");
  // Ten bytes are given and the language zeroes the other six, which appear as the twelve trailing
  // zeros of the GUID text.
  uint8_t guid[16] = {3, 0, 0, 0, 0x26, 0x09, 0, 0, 0x88, 0x88};
  Gamepad_Slot(5)->SetMappingForGUID(guid);
  EXPECT_EQ(Text("gamepad_get_guid", {N(5)}), "03000000260900008888000000000000");
  // Slot 5 now shares the list's record, unlike slot 4, whose mapping was made for it alone.
  // Replacing a shared mapping must not free it, or the list would keep a dangling record.
  EXPECT_TRUE(Gamepad_Slot(5)->mapping->listOwned);
  call.Call("gamepad_test_mapping", {N(5), S("0301,Own,")});  // the list's record stays
  EXPECT_NE(FindGamepadMapping(guid), nullptr);
  EXPECT_EQ(call.TakeErrors(), "");
}

TEST_F(GamepadBuiltins, OptionsAreNeverFound) {
  EXPECT_FALSE(call.Call("gamepad_set_option", {N(0), S("light"), N(1)}).val != 0);
  EXPECT_TRUE(console.Contains("Failed to set option 'light' for gamepad 0.\n"));
  // A failed get gives undefined, where a failed set gives a false boolean.
  RValue got = call.Call("gamepad_get_option", {N(3), S("light")});
  EXPECT_EQ(GetRValueKind(&got), VALUE_UNDEFINED);
  EXPECT_TRUE(console.Contains("Could not get option 'light' for gamepad 3.\n"));
  // Neither the bad name nor the missing slot 99 raises a script error: the name is printed as
  // empty and the call fails like the others.
  RValue set = call.Call("gamepad_set_option", {N(99), N(5), N(1)});  // a name that is no string
  EXPECT_EQ(GetRValueKind(&set), VALUE_BOOL);
  EXPECT_EQ(set.val, 0.0);
  EXPECT_TRUE(console.Contains("Failed to set option '' for gamepad 99.\n"));
  EXPECT_EQ(call.Number("gamepad_set_colour", {N(0), N(255)}), 0);
  EXPECT_EQ(call.Number("gamepad_set_color", {N(0), N(255)}), 0);
  EXPECT_EQ(call.TakeErrors(), "");
}

TEST_F(GamepadBuiltins, TheHardwareMappingListNewestFirst) {
  const std::string start = Text("gamepad_get_hardware_mappings", {});
  // Searching backwards from position 0 can match only at the start, so this is a prefix test.
  EXPECT_EQ(start.rfind("03000000120c0000101e000000000000,Zeroplus P4 Gamepad,platform:Windows,", 0), 0u);
  EXPECT_EQ(std::count(start.begin(), start.end(), '\n'), 5);
  EXPECT_NE(start.find(",\n03000000fa2d0000"), std::string::npos);
  // A mapping needs a GUID and a name, each closed by a comma. A line short of that is reported on
  // the console, not as a script error.
  call.Call("gamepad_add_hardware_mapping_from_string", {S("only one comma,")});
  EXPECT_TRUE(console.Contains("Unable to parse mapping string - only one comma,\n"));
  call.Call("gamepad_add_hardware_mapping_from_string", {S("0300,Added,x:b4")});
  Put(game_ / "pads.txt", "0301,From File,\n0302,Also From File,\nbroken\n");
  // The result counts the lines that parsed: two of three here, as the broken one is skipped
  // without stopping the load.
  EXPECT_EQ(call.Number("gamepad_add_hardware_mapping_from_file", {S("pads.txt")}), 2);
  EXPECT_EQ(call.Number("gamepad_add_hardware_mapping_from_file", {S("missing.txt")}), 0);
  const std::string now = Text("gamepad_get_hardware_mappings", {});
  // Each added mapping goes to the front, so the file's second line leads, then its first, then
  // the string added before it, then the old head of the list.
  EXPECT_EQ(now.rfind("0302,Also From File,platform:Windows,\n0301,From File,platform:Windows,\n"
                      "0300,Added,platform:Windows,x:b4,\n03000000120c",
                      0),
            0u);
  EXPECT_EQ(call.TakeErrors(), "");
}

TEST_F(GamepadBuiltins, TheFileAndTheEnvironmentShadowTheShippedLines) {
  // SetUp has already registered the builtins and filled the list, so both are emptied before the
  // second InitGamepadFunctions. The file and the variable must be in place by then, since that
  // call reads them.
  Function_ResetRegistry();
  Gamepad_ResetMappingList();
  Put(save_ / "gamecontrollerdb.txt", "03000000260900008888000000000000,Cube From File,\n");
  setenv("SDL_GAMECONTROLLERCONFIG", "03000000300f00000a01000000000000,Box From Environment,a:b1,", 1);
  InitGamepadFunctions();
  // The environment belongs to the whole process, so the variable is removed before later tests
  // can see it.
  unsetenv("SDL_GAMECONTROLLERCONFIG");
  const std::string list = Text("gamepad_get_hardware_mappings", {});
  EXPECT_EQ(list.rfind("03000000300f00000a01000000000000,Box From Environment,platform:Windows,a:b1,\n"
                       "03000000260900008888000000000000,Cube From File,platform:Windows,\n",
                       0),
            0u);
  uint8_t cube[16] = {3, 0, 0, 0, 0x26, 0x09, 0, 0, 0x88, 0x88};
  // This GUID is also found without the file, as the slot test above shows, so getting the file's
  // name proves that its line wins the lookup.
  EXPECT_EQ(FindGamepadMapping(cube)->name, "Cube From File");
}

TEST_F(GamepadBuiltins, WrongArgumentTypesRaiseOnlyTheTypeError) {
  const char* const oneDevice[] = {"gamepad_is_connected", "gamepad_get_description", "gamepad_get_guid",
                                   "gamepad_get_mapping", "gamepad_button_count"};
  for (const char* name : oneDevice) {
    RValue r = call.Call(name, {S("zero")});
    FreeRValue(&r);
    const std::string errors = call.TakeErrors();
    EXPECT_NE(errors.find("incorrect type"), std::string::npos) << name << ": " << errors;
    EXPECT_EQ(errors.find('|'), std::string::npos) << name << ": " << errors;
  }
  // The string fails on its type, and the range message must not follow for a value that was never
  // a number.
  call.Number("gamepad_set_button_threshold", {N(0), S("high")});
  const std::string errors = call.TakeErrors();
  EXPECT_NE(errors.find("incorrect type"), std::string::npos) << errors;
  EXPECT_EQ(errors.find("outside the accepted range"), std::string::npos) << errors;
}

}  // namespace
