#include "Files/IO/IO_Main.h"

#include <cstring>

KeyboardStateRecord KeyboardState;
MouseStateRecord MouseState;
int32_t MouseWindowX[IO_MOUSE_DEVICE_COUNT] = {};
int32_t MouseWindowY[IO_MOUSE_DEVICE_COUNT] = {};

void IO_Clear() {
  KeyboardStateRecord& k = KeyboardState;
  std::memset(k.down, 0, sizeof k.down);
  std::memset(k.pressed, 0, sizeof k.pressed);
  std::memset(k.released, 0, sizeof k.released);
  k.key = 0;
  k.lastKey = 0;
  k.lastChar = 0;
  k.inputKey = 0;
  k.inputLastKey = 0;
  k.inputLastChar = 0;

  MouseStateRecord& m = MouseState;
  std::memset(m.down, 0, sizeof m.down);
  std::memset(m.pressed, 0, sizeof m.pressed);
  std::memset(m.released, 0, sizeof m.released);
  m.button = 0;
  m.lastButton = 0;
}

namespace {

double ButtonTest(const uint8_t* bytes, int32_t device, int32_t button) {
  if (device < 0 || device >= IO_BUTTON_DEVICE_COUNT) return 0.0;
  const uint8_t* own = bytes + device * IO_MOUSE_BUTTON_COUNT;
  if (button == -1) {
    for (int32_t b = 0; b < IO_MOUSE_BUTTON_COUNT; ++b)
      if (own[b] != 0) return 1.0;
    return 0.0;
  }
  if (button < 1 || button > IO_MOUSE_BUTTON_COUNT) return 0.0;
  return own[button - 1] != 0 ? 1.0 : 0.0;
}

}  // namespace

double IO_MouseButtonDown(int32_t device, int32_t button) { return ButtonTest(MouseState.down, device, button); }
double IO_MouseButtonPressed(int32_t device, int32_t button) { return ButtonTest(MouseState.pressed, device, button); }
double IO_MouseButtonReleased(int32_t device, int32_t button) {
  return ButtonTest(MouseState.released, device, button);
}
