#pragma once
// Keyboard and mouse state shared by the window's input messages, the input
// phase of the step and the built-in variables.
#include <cstdint>

constexpr int IO_KEY_COUNT = 256;
constexpr int IO_MOUSE_BUTTON_COUNT = 5;
constexpr int IO_TEXT_LENGTH = 1025;
// Touch devices with button bytes in the step's mouse state; device 0 is
// the mouse, its five bytes first.
constexpr int IO_BUTTON_DEVICE_COUNT = 10;

struct KeyboardStateRecord {
  // What scripts see (keyboard_key, keyboard_lastkey, keyboard_lastchar, keyboard_string).
  int32_t key = 0;
  int32_t lastKey = 0;
  int32_t lastChar = 0;
  int32_t text[IO_TEXT_LENGTH] = {};  // code points, NUL-ended

  // What the key and character messages write; the input phase copies it over.
  int32_t inputLastKey = 0;
  int32_t inputKey = 0;
  int32_t inputLastChar = 0;
  int32_t inputText[IO_TEXT_LENGTH] = {};
  int32_t inputTextLength = 0;

  uint8_t down[IO_KEY_COUNT] = {};
  uint8_t pressed[IO_KEY_COUNT] = {};
  uint8_t released[IO_KEY_COUNT] = {};
};

struct MouseStateRecord {
  int32_t button = 0;  // held (mouse_button)
  int32_t lastButton = 0;  // last pressed (mouse_lastbutton)
  // device x 5 + button - 1
  uint8_t down[IO_BUTTON_DEVICE_COUNT * IO_MOUSE_BUTTON_COUNT] = {};
  uint8_t pressed[IO_BUTTON_DEVICE_COUNT * IO_MOUSE_BUTTON_COUNT] = {};
  uint8_t released[IO_BUTTON_DEVICE_COUNT * IO_MOUSE_BUTTON_COUNT] = {};
  bool wheelUp = false;  // the wheel turned this step
  bool wheelDown = false;
  float wheelDelta = 0.0f;  // notches
  float wheelSecond = 0.0f;
  int32_t screenX = 0, screenY = 0;  // the system cursor on the desktop
};

extern KeyboardStateRecord KeyboardState;
extern MouseStateRecord MouseState;

// Forgets every held, pressed and released key and button and the last key
// and character; the typed text stays.
void IO_Clear();

// Window positions of the mouse devices, device 0 first (kept by the input
// system's mouse messages).
constexpr int IO_MOUSE_DEVICE_COUNT = 5;
extern int32_t MouseWindowX[IO_MOUSE_DEVICE_COUNT];
extern int32_t MouseWindowY[IO_MOUSE_DEVICE_COUNT];

// The step's button tests for mouse device 0-9: held, went down, went up.
// Buttons 1-5; -1 tests any of the device's buttons. Anything else is 0.
double IO_MouseButtonDown(int32_t device, int32_t button);
double IO_MouseButtonPressed(int32_t device, int32_t button);
double IO_MouseButtonReleased(int32_t device, int32_t button);
