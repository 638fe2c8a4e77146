#pragma once
// The keyboard events of a step: each runs the event of that key (or of the
// any-key code 1 and the no-key code 0) on every instance whose object has it.
#include <cstdint>

void HandleKeyboard(int32_t key);
void HandleKeyPress(int32_t key);
void HandleKeyRelease(int32_t key);

// The keyboard phase of the update: keys 8-255 in order, then the any-key or
// no-key events, the any-key decision seeded from the step's seeds. Nothing
// runs while the debug overlay holds the keyboard.
void DispatchKeyboardEvents();
