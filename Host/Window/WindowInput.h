#pragma once
// The window's input as the pump hands it on: keys as virtual-key codes,
// characters as code points, mouse positions in client pixels.
#include <cstdint>

namespace host::window {

enum class InputKind : int32_t {
  KeyDown,
  KeyUp,
  Character,
  MouseMove,
  MouseDown,
  MouseUp,
  Wheel,
  FocusGained,
  FocusLost,
  Close,  // the user asked the window to close
  PointerDown,  // touch and pen: pointerId, x, y
  PointerMove,
  PointerUp,
  DeviceChange,  // a pad or joystick was attached or removed
  Resized,  // the system or the user gave the window a new client size: x, y
};

struct InputEvent {
  InputKind kind = InputKind::MouseMove;
  int32_t virtualKey = 0;  // keys: 0 when the key has no code
  bool repeat = false;
  uint32_t character = 0;
  int32_t x = 0, y = 0;
  int32_t button = 0;  // 1 left, 2 right, 3 middle, 4 and 5 the side buttons
  int32_t wheel = 0;  // in 1/120 notches, up positive
  int32_t pointerId = 0;
};

// Receives every input event the pump sees; null drops them.
using InputHandler = void (*)(const InputEvent& event);
void SetInputHandler(InputHandler handler);

// The virtual-key code of an SDL scancode (0 for keys without one).
int32_t VirtualKeyOfScancode(int32_t scancode);
// Whether a key of that virtual-key code is held now (the live state, not
// the messages seen so far).
bool IsKeyHeld(int32_t virtualKey);

// Num Lock as the keyboard's lock state has it, and setting it.
bool NumLockOn();
void SetNumLock(bool on);
// The on-screen keyboard and the input method: text input on or off.
void StartTextInput();
void StopTextInput();

}  // namespace host::window
