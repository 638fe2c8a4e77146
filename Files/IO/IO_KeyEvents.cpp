/*
 * Turns the step's key bytes into object events. A key's held, press and release events run before
 * the next key is looked at. The any-key or no-key result follows after the loop, so each of the
 * three kinds ends with exactly one of the two codes.
 */
#include "Files/IO/IO_KeyEvents.h"

#include "Files/Debug/Overlay/Debug_Overlay.h"
#include "Files/IO/IO_Main.h"
#include "Files/Object/Object_Event.h"
#include "Files/Object/Object_EventLists.h"

void HandleKeyboard(int32_t key) { Object_RunEventPass(EVENT_KEYBOARD, key, EventPass_Begin()); }
void HandleKeyPress(int32_t key) { Object_RunEventPass(EVENT_KEYPRESS, key, EventPass_Begin()); }
void HandleKeyRelease(int32_t key) { Object_RunEventPass(EVENT_KEYRELEASE, key, EventPass_Begin()); }

void DispatchKeyboardEvents() {
  if (g_DebugOverlay.wantsKeyboard) return;
  const KeyboardStateRecord& keys = KeyboardState;
  bool keyboardAny = keys.anyKeyboardSeed != 0 || keys.anyPressSeed != 0;
  bool pressAny = keys.anyPressSeed != 0;
  bool releaseAny = keys.anyReleaseSeed != 0;
  // Keys 0-7 are no keys of their own: never an event, never "any".
  for (int32_t key = 8; key < IO_KEY_COUNT; ++key) {
    // A key that went down and up within one step has down 0 but pressed 1, and still gets its
    // keyboard event.
    if (keys.down[key] != 0 || keys.pressed[key] != 0) {
      HandleKeyboard(key);
      keyboardAny = true;
    }
    if (keys.pressed[key] != 0) {
      HandleKeyPress(key);
      pressAny = true;
    }
    if (keys.released[key] != 0) {
      HandleKeyRelease(key);
      releaseAny = true;
    }
  }
  HandleKeyboard(keyboardAny ? 1 : 0);
  HandleKeyPress(pressAny ? 1 : 0);
  HandleKeyRelease(releaseAny ? 1 : 0);
}
