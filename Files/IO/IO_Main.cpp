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
