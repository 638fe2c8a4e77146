// The clears, the typed text and the button tests over both sides of the
// input state.
#include "Files/IO/IO_Main.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "Files/Extension/Extension_VirtualKeys.h"
#include "Files/IO/IO_Pointer.h"
#include "Files/IO/IO_RawInput.h"

namespace {

// The input state is global, so every test here starts from cleared state and leaves it cleared
// for whatever runs next in the same program.
class IOState : public ::testing::Test {
 protected:
  void SetUp() override { Fresh(); }
  // The virtual keys are freed here, not in the test that creates them, because TearDown still
  // runs when an ASSERT ends that test early.
  void TearDown() override {
    Fresh();
    VirtualKeys_Free();
  }
  // All three calls are needed: IO_Clear on its own leaves the touch slots and the key map as they
  // were, as the first test checks.
  static void Fresh() {
    IO_ResetRaw();
    IO_Clear();
    IO_ClearTouchPointers();
  }
};

TEST_F(IOState, ClearEmptiesTextKeysAndDeviceZeroAndKeepsTheRest) {
  KeyboardState.down['W'] = KeyboardState.pressed[13] = KeyboardState.released[255] = 1;
  RawInput.down['W'] = RawInput.pressed['W'] = RawInput.released[9] = 1;
  KeyboardState.key = KeyboardState.lastKey = KeyboardState.lastChar = 'W';
  KeyboardState.inputKey = KeyboardState.inputLastKey = KeyboardState.inputLastChar = 'W';
  KeyboardState.anyKeyboardSeed = KeyboardState.anyPressSeed = KeyboardState.anyReleaseSeed = 1;
  KeyboardState.text[0] = KeyboardState.inputText[0] = 'h';
  KeyboardState.inputTextLength = 1;
  MouseState.button = 1;
  MouseState.lastButton = 2;
  MouseState.down[0] = MouseState.pressed[1] = MouseState.released[4] = 1;
  // With five buttons to a device, index 7 is 1 * 5 + 2, the third button of device 1.
  MouseState.down[7] = 1;  // device 1
  MouseState.wheelUp = RawInput.wheelDown = true;
  RawInput.mouseDown[2] = 1;
  RawInput.button = RawInput.lastButton = 3;
  g_TouchDevices[0] = TouchDevice{5, 6, 1, 1};
  g_TouchDevices[2] = TouchDevice{7, 8, 1, 1};
  g_TouchPointers[4].state = kTouchPointerInUse;
  RawInput.keyMap[65] = 66;
  // The table must be created before an entry in it can be marked.
  VirtualKeys_Create();
  VirtualKeyTable[3].flags = kVirtualKeyInUse;

  IO_Clear();

  // OR-ing the arrays gives 0 only when each of them is 0 at that index. ASSERT stops at the first
  // bad key instead of reporting hundreds.
  for (int i = 0; i < IO_KEY_COUNT; ++i) {
    ASSERT_EQ(KeyboardState.down[i] | KeyboardState.pressed[i] | KeyboardState.released[i], 0) << "key " << i;
    ASSERT_EQ(RawInput.down[i] | RawInput.pressed[i] | RawInput.released[i], 0) << "key " << i;
  }
  for (int i = 0; i < IO_MOUSE_BUTTON_COUNT; ++i) {
    ASSERT_EQ(MouseState.down[i] | MouseState.pressed[i] | MouseState.released[i], 0) << "button " << i;
    ASSERT_EQ(RawInput.mouseDown[i], 0) << "button " << i;
  }
  EXPECT_EQ(KeyboardState.key | KeyboardState.lastKey | KeyboardState.lastChar, 0);
  EXPECT_EQ(KeyboardState.inputKey | KeyboardState.inputLastKey | KeyboardState.inputLastChar, 0);
  EXPECT_EQ(KeyboardState.anyKeyboardSeed | KeyboardState.anyPressSeed | KeyboardState.anyReleaseSeed, 0);
  EXPECT_EQ(KeyboardState.text[0] | KeyboardState.inputText[0] | KeyboardState.inputTextLength, 0);
  EXPECT_EQ(MouseState.button | MouseState.lastButton | RawInput.button | RawInput.lastButton, 0);
  EXPECT_FALSE(MouseState.wheelUp || RawInput.wheelDown);
  EXPECT_EQ(g_TouchDevices[0].down, 0u);
  // Kept: device positions, other devices, touch slots, the map, the keys.
  EXPECT_EQ(g_TouchDevices[0].x, 5);
  EXPECT_EQ(g_TouchDevices[2].down, 1u);
  EXPECT_EQ(MouseState.down[7], 1);
  EXPECT_EQ(g_TouchPointers[4].state, kTouchPointerInUse);
  EXPECT_EQ(RawInput.keyMap[65], 66);
  EXPECT_EQ(VirtualKeyTable[3].flags, kVirtualKeyInUse);
  // IO_Clear has just been shown to keep this entry, so it is put back by hand.
  MouseState.down[7] = 0;
}

TEST_F(IOState, TypedTextEdits) {
  auto type = [](std::u32string text) {
    for (char32_t c : text) IO_OnChar(static_cast<uint32_t>(c));
  };
  // Reads up to the terminating zero and ignores inputTextLength, so the stored text and the
  // stored length are checked independently.
  auto text = [] {
    std::u32string s;
    for (int i = 0; KeyboardState.inputText[i] != 0; ++i) s += static_cast<char32_t>(KeyboardState.inputText[i]);
    return s;
  };
  type(U"\b");  // backspace on nothing
  EXPECT_EQ(text(), U"");
  EXPECT_EQ(KeyboardState.inputTextLength, 0);
  // The literal is split because a hex escape takes every hex digit after it: "\x07c" would be the
  // one character 0x7C. The bell adds nothing, and the backspace removes the c.
  type(
      U"ab\x07"
      U"c\b");
  EXPECT_EQ(text(), U"ab");
  EXPECT_EQ(KeyboardState.inputLastChar, 8);
  type(U"\x07");
  EXPECT_EQ(KeyboardState.inputLastChar, 7) << "a control character is still the last character";
  EXPECT_EQ(text(), U"ab");
  // The 1,024th character starts the text again holding the last one kept.
  IO_ResetKeyboardString();
  for (int i = 0; i < 1023; ++i) IO_OnChar('a' + i % 26);
  EXPECT_EQ(KeyboardState.inputTextLength, 1023);
  IO_OnChar('Z');
  EXPECT_EQ(KeyboardState.inputTextLength, 2);
  // The last character kept is number 1022, and 1022 % 26 is 8, so the text is "iZ".
  EXPECT_EQ(text(), std::u32string(1, U'a' + 1022 % 26) + U"Z");
  // A script's 1,024 characters: the restart keeps slot 1,023.
  std::string full(1024, 'q');
  full[1023] = 'r';
  IO_SetKeyboardString(full.c_str());
  EXPECT_EQ(KeyboardState.inputTextLength, 1024);
  IO_OnChar('s');
  EXPECT_EQ(text(), U"rs");
  // Slot 2 held a 'q' before the restart, so a zero here shows that the shorter text was
  // terminated again.
  EXPECT_EQ(KeyboardState.inputText[2], 0);
}

TEST_F(IOState, KeyboardStringFromUtf8KeepsAtMost1024CodePoints) {
  std::string text;
  // Each é is two bytes, 2200 in all, so a limit counted in bytes would stop at 512 characters.
  for (int i = 0; i < 1100; ++i) text += "\xC3\xA9";  // é
  IO_SetKeyboardString(text.c_str());
  EXPECT_EQ(KeyboardState.inputTextLength, 1024);
  EXPECT_EQ(KeyboardState.text[1023], 0xE9);
  // A full text puts its terminator in slot 1024, so the arrays need one slot more than the 1,024
  // characters.
  EXPECT_EQ(KeyboardState.text[1024], 0);
  EXPECT_EQ(KeyboardState.inputText[1023], 0xE9);
  IO_SetKeyboardString(nullptr);
  EXPECT_EQ(KeyboardState.text[0] | KeyboardState.inputText[0] | KeyboardState.inputTextLength, 0);
}

// Buttons -1 (any), 0 (none), 1-5; devices outside 0-9 hold nothing.
TEST_F(IOState, ButtonTestsPerDevice) {
  MouseState.down[0] = 1;  // device 0, left
  MouseState.down[2 * IO_MOUSE_BUTTON_COUNT + 4] = 1;  // device 2, button 5
  struct Case {
    int32_t device, button;
    double want;
  };
  // Button 0 asks whether nothing is held: 0 for device 0 with left down, 1 for idle device 1 and
  // for devices 10 and -1, which are out of range. Buttons 6 and -2 answer 0 even though device 2
  // has a button down.
  const Case cases[] = {{0, 1, 1}, {0, 2, 0},  {0, -1, 1}, {0, 0, 0},  {1, 0, 1},   {1, -1, 0}, {2, 5, 1},
                        {2, 6, 0}, {2, -2, 0}, {10, 0, 1}, {10, 1, 0}, {10, -1, 0}, {-1, 0, 1}, {99, 5, 0}};
  for (const Case& c : cases) EXPECT_EQ(IO_MouseButtonDown(c.device, c.button), c.want) << c.device << " " << c.button;
  EXPECT_EQ(IO_MouseButtonPressed(0, 0), 1.0);
  EXPECT_EQ(IO_MouseButtonReleased(10, 0), 1.0);
  // Device 2's entry lies outside what IO_Clear empties, so the test resets what it set.
  MouseState.down[0] = MouseState.down[2 * IO_MOUSE_BUTTON_COUNT + 4] = 0;
}

}  // namespace
