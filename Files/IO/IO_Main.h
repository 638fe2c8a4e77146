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

  // Seeds of the keyboard phase's any-key decision: only a played-back
  // recording sets them, live input never does.
  uint8_t anyKeyboardSeed = 0;
  uint8_t anyPressSeed = 0;
  uint8_t anyReleaseSeed = 0;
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

// Both sides (messages and step) at once. IO_Clear empties the typed text and
// runs the keyboard and device 0's mouse clear; device positions, touch
// slots, the key map, the virtual keys and the mouse lock stay.
void IO_Clear();
// Keys, the last key and character and the any-key seeds; the text stays.
void IO_ClearKeyboard();
// Device 0's and the messages' buttons, wheel bytes and device 0's contact word.
void IO_ClearMouse();
// One button 1-5: its bytes on both sides go; the next step reports no
// release for device 0's contact.
void IO_ClearMouseButton(int32_t button);
// keyboard_string = text (UTF-8, at most 1,024 code points; null empties it).
void IO_SetKeyboardString(const char* text);
void IO_ResetKeyboardString();

// Window positions of the mouse devices, device 0 first (kept by the input
// system's mouse messages).
constexpr int IO_MOUSE_DEVICE_COUNT = 5;
extern int32_t MouseWindowX[IO_MOUSE_DEVICE_COUNT];
extern int32_t MouseWindowY[IO_MOUSE_DEVICE_COUNT];

// The step's button tests for mouse device 0-9: held, went down, went up.
// Buttons 1-5; -1 tests any of the device's buttons and 0 none of them.
// Other devices hold no button: only button 0 is true there.
double IO_MouseButtonDown(int32_t device, int32_t button);
double IO_MouseButtonPressed(int32_t device, int32_t button);
double IO_MouseButtonReleased(int32_t device, int32_t button);

// Start of a run: the frame copy of the touch slots and the input state
// cleared, the key map the identity, the input file opened when asked, the
// virtual-key table made.
void IO_Init(const char* inputFile, bool record, bool playback);
// One step's input: edges cleared; the playback file's record, or the
// live messages sampled with the mouse lock, the pads, the virtual keys and
// the input recorder; then the record file written.
void IO_Update();
// End of a run: the input file closed, the virtual-key table freed.
void IO_Shutdown();
// The next IO_Update is a first one again: it copies the frame state back
// into the message state before sampling.
void IO_ResetUpdate();
// Where the side Shift keys' live state is read (null: the window's).
void IO_SetLiveKeyReader(bool (*held)(int32_t virtualKey));

struct MouseLockState {
  bool locked = false;
  int32_t settle = 0;  // steps left before deltas count
  int32_t deltaX = 0, deltaY = 0;
  int32_t previousX = 0, previousY = 0;
};
extern MouseLockState g_MouseLock;
// Locking starts a settle time of 10 steps.
void IO_SetMouseLocked(bool locked);
