#pragma once
// The main window's input messages: the window layer's events become the
// raw input state and the window's bookkeeping. Main thread only.
#include <cstdint>

namespace host::window {
struct InputEvent;
}

// The private thread messages that inject input and resizes.
constexpr uint32_t kMessageUser = 0x400;
constexpr uint32_t kMessageKeyDown = kMessageUser + 0;  // key in wParam, repeat = bit 0 of lParam
constexpr uint32_t kMessageKeyUp = kMessageUser + 1;  // key in wParam
constexpr uint32_t kMessageMouseDown = kMessageUser + 2;  // button in wParam, x low 16 bits, y from bit 16
constexpr uint32_t kMessageMouseUp = kMessageUser + 3;
constexpr uint32_t kMessageResize = kMessageUser + 4;  // wParam 0 restored, 2 maximised
constexpr uint32_t kMessageResizeEnd = kMessageUser + 5;  // end of an interactive resize

struct WindowResizeState {
  bool resized = false;
  int32_t requestedWidth = 0, requestedHeight = 0;  // -1, -1: the client area is empty
  int32_t countdown = 0;  // frames until the graphics layer resizes
};
extern WindowResizeState g_WindowResize;

// The private messages; others are ignored.
void HandleInputMessage(uint32_t message, uint64_t wParam, int64_t lParam);
// One event of the window layer (installed as its input handler).
void RunnerWindowInput(const host::window::InputEvent& event);
// A pad or joystick came or went: the legacy joysticks are probed, then the
// system pads and the joystick slots are looked for again.
void Run_DeviceChange();
