#pragma once
// The raw input state: written between steps by the window's input messages,
// frozen once a step into the step's state (KeyboardState, MouseState) by the
// input phase. The raw keyboard fields that scripts also write (last key,
// current key, last character, the string) are KeyboardState's input* fields.
// Main thread only.
#include <cstdint>

#include "Files/IO/IO_Main.h"

struct RawInputRecord {
  int32_t keyMap[IO_KEY_COUNT] = {};  // virtual key to engine key; the identity at start
  int32_t previousKey = 0;  // the current key before the last key-down
  uint8_t down[IO_KEY_COUNT] = {};
  uint8_t pressed[IO_KEY_COUNT] = {};
  uint8_t released[IO_KEY_COUNT] = {};
  int32_t mouseX = 0, mouseY = 0;  // client pixels
  int32_t button = 0, lastButton = 0;
  uint8_t mouseDown[IO_MOUSE_BUTTON_COUNT] = {};
  uint8_t mousePressed[IO_MOUSE_BUTTON_COUNT] = {};
  uint8_t mouseReleased[IO_MOUSE_BUTTON_COUNT] = {};
  bool wheelUp = false, wheelDown = false;
  float wheelDelta = 0.0f;  // notches
  float wheelSecond = 0.0f;
  bool deactivatedToOtherApplication = false;
  RawInputRecord();
};
extern RawInputRecord RawInput;

// Raw key transitions by virtual key; keys the map sends outside 0..255 are
// ignored. A repeat keeps the key down without a new press.
void IO_KeyDown(int32_t virtualKey, bool repeat);
void IO_KeyUp(int32_t virtualKey);
// Last character; backspace removes one, 32 and above are appended, other
// control characters are dropped. At 1,023 characters the text starts again
// holding its last slot (a real character only when a script set 1,024).
void IO_OnChar(uint32_t character);
// Buttons 1 left, 2 right, 3 middle, 4 and 5 the side buttons. The left
// button also holds a pointer entry (id 0) among the first ten and that
// touch device down.
void IO_OnMouseDown(int32_t button, int32_t x, int32_t y);
// Any button up: nothing is held any more, and the button reports a release.
void IO_OnMouseUp(int32_t button, int32_t x, int32_t y);
// Everything back to the start (the map the identity).
void IO_ResetRaw();
