// The input state that an error report clears.
#include "Files/IO/IO_Main.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

TEST(IOClear, ForgetsKeysAndButtonsButKeepsTypedText) {
  KeyboardState.down['W'] = 1;
  KeyboardState.pressed[13] = 1;
  KeyboardState.released[255] = 1;
  KeyboardState.key = 'W';
  KeyboardState.lastKey = 'W';
  KeyboardState.lastChar = 'w';
  KeyboardState.inputKey = 'W';
  KeyboardState.inputLastKey = 'W';
  KeyboardState.inputLastChar = 'w';
  KeyboardState.text[0] = 'h';
  KeyboardState.text[1] = 'i';
  MouseState.button = 1;
  MouseState.lastButton = 2;
  MouseState.down[0] = MouseState.pressed[1] = MouseState.released[IO_MOUSE_BUTTON_COUNT - 1] = 1;

  IO_Clear();

  for (int i = 0; i < IO_KEY_COUNT; ++i) {
    ASSERT_EQ(KeyboardState.down[i] | KeyboardState.pressed[i] | KeyboardState.released[i], 0) << "key " << i;
  }
  for (int i = 0; i < IO_MOUSE_BUTTON_COUNT; ++i) {
    ASSERT_EQ(MouseState.down[i] | MouseState.pressed[i] | MouseState.released[i], 0) << "button " << i;
  }
  EXPECT_EQ(KeyboardState.key | KeyboardState.lastKey | KeyboardState.lastChar, 0);
  EXPECT_EQ(KeyboardState.inputKey | KeyboardState.inputLastKey | KeyboardState.inputLastChar, 0);
  EXPECT_EQ(MouseState.button | MouseState.lastButton, 0);
  EXPECT_EQ(KeyboardState.text[0], 'h');
  EXPECT_EQ(KeyboardState.text[1], 'i');
  KeyboardState.text[0] = KeyboardState.text[1] = 0;
}

}  // namespace
