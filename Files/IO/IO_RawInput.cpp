/*
 * Turns the window's key, character and mouse button messages into held states and press or
 * release flags. Key messages pass through keyMap before they touch any array, while the left
 * button also claims a pointer slot and its touch device. Key flags set here stay set until other
 * code or IO_ResetRaw clears them.
 */
#include "Files/IO/IO_RawInput.h"

#include <cstring>

#include "Files/IO/IO_Pointer.h"

RawInputRecord RawInput;

namespace {
constexpr int32_t kMaxStringCharacters = 1023;

bool MapKey(int32_t virtualKey, int32_t* key) {
  if (virtualKey < 0 || virtualKey >= IO_KEY_COUNT) return false;
  *key = RawInput.keyMap[virtualKey];
  // The mapped key is checked too, because callers index down, pressed and released with it.
  return *key >= 0 && *key < IO_KEY_COUNT;
}
}  // namespace

RawInputRecord::RawInputRecord() {
  for (int32_t i = 0; i < IO_KEY_COUNT; ++i) keyMap[i] = i;
}

void IO_ResetRaw() { RawInput = RawInputRecord(); }

void IO_KeyDown(int32_t virtualKey, bool repeat) {
  int32_t k = 0;
  if (!MapKey(virtualKey, &k)) return;
  KeyboardStateRecord& ks = KeyboardState;
  if (RawInput.previousKey != ks.inputKey) RawInput.previousKey = ks.inputKey;
  ks.inputLastKey = k;
  ks.inputKey = k;
  if (RawInput.down[k] == 0 && !repeat) RawInput.pressed[k] = 1;
  RawInput.down[k] = 1;
}

void IO_KeyUp(int32_t virtualKey) {
  int32_t k = 0;
  if (!MapKey(virtualKey, &k)) return;
  KeyboardStateRecord& ks = KeyboardState;
  if (ks.inputKey == k) {
    const int32_t earlier = RawInput.previousKey;
    // With A held, pressing B stores A as previousKey, so releasing B makes A current again. If A
    // has been released meanwhile, or a repeat of B has stored B itself, the current key becomes
    // 0.
    ks.inputKey = earlier != k && earlier >= 0 && earlier < IO_KEY_COUNT && RawInput.down[earlier] != 0 ? earlier : 0;
  }
  if (RawInput.down[k] != 0) {
    RawInput.down[k] = 0;
    RawInput.released[k] = 1;
  }
}

void IO_OnChar(uint32_t character) {
  KeyboardStateRecord& ks = KeyboardState;
  ks.inputLastChar = static_cast<int32_t>(character);
  int32_t& n = ks.inputTextLength;
  if (n < 0) n = 0;
  // A full text starts again holding its last character, so it never runs
  // past its end and stays terminated.
  if (n >= kMaxStringCharacters) {
    // At 1,023 characters slot 1,022 moves to slot 0 and the length becomes 1; the bound keeps a
    // larger length inside the array.
    const int32_t last = n < IO_TEXT_LENGTH - 1 ? n : IO_TEXT_LENGTH - 1;
    ks.inputText[0] = ks.inputText[last - 1];
    std::memset(ks.inputText + 1, 0, sizeof ks.inputText - sizeof ks.inputText[0]);
    n = 1;
  }
  if (character == 8) {
    if (n > 0) ks.inputText[--n] = 0;
    return;
  }
  if (character < 32) return;
  ks.inputText[n++] = static_cast<int32_t>(character);
  ks.inputText[n] = 0;
}

namespace {

constexpr uint32_t kMousePointer = 0x80000003u;

TouchPointerSlot* MousePointerEntry() {
  for (int32_t i = 0; i < kTouchDeviceCount; ++i) {
    TouchPointerSlot& p = g_TouchPointers[i];
    if ((p.state & kTouchPointerInUse) != 0 && p.id == 0) return &p;
  }
  return nullptr;
}

void HoldMousePointer(int32_t x, int32_t y) {
  // The slot index doubles as the device index, so only the first ten slots are tried; when they
  // are all taken, the mouse gets no entry.
  for (int32_t i = 0; i < kTouchDeviceCount; ++i) {
    TouchPointerSlot& p = g_TouchPointers[i];
    if ((p.state & kTouchPointerInUse) != 0) continue;
    p = TouchPointerSlot{kMousePointer, x, y, p.extra, 0};
    g_TouchDevices[i].down = kTouchDeviceDown;
    return;
  }
}

void ReleaseMousePointer(int32_t x, int32_t y) {
  TouchPointerSlot* p = MousePointerEntry();
  if (p == nullptr) return;
  g_TouchDevices[p - g_TouchPointers].down = 0;
  *p = TouchPointerSlot{0, x, y, p->extra, 0};
}

}  // namespace

void IO_OnMouseDown(int32_t button, int32_t x, int32_t y) {
  RawInput.mouseX = x;
  RawInput.mouseY = y;
  if (button < 1 || button > IO_MOUSE_BUTTON_COUNT) return;
  if (RawInput.mouseDown[button - 1] == 0) RawInput.mousePressed[button - 1] = 1;
  // A second down without an up must not claim another slot, since one release frees just one.
  if (button == 1 && MousePointerEntry() == nullptr) HoldMousePointer(x, y);
  RawInput.mouseDown[button - 1] = 1;
  RawInput.button = button;
  RawInput.lastButton = button;
}

void IO_OnMouseUp(int32_t button, int32_t x, int32_t y) {
  RawInput.mouseX = x;
  RawInput.mouseY = y;
  if (button < 1 || button > IO_MOUSE_BUTTON_COUNT) return;
  if (button == 1) ReleaseMousePointer(x, y);
  RawInput.mouseDown[button - 1] = 0;
  RawInput.mousePressed[button - 1] = 0;
  RawInput.mouseReleased[button - 1] = 1;
  RawInput.button = 0;
}
