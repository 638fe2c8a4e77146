#pragma once
// The mouse's share of the update.
#include <cstdint>

// Where device 0 points this step, in the three spaces instances live in:
// the room, the room as seen from the view the mouse is in (for instances
// on view layers), and the GUI.
struct MouseStepPositions {
  float roomX = 0.0f, roomY = 0.0f;
  float viewX = 0.0f, viewY = 0.0f;
  float guiX = 0.0f, guiY = 0.0f;
};

// Instance mouse-over word: bits 0-1 hold 1 (over) or 2 (not over) from the
// last test, bits 2 and 3 tell which of them changed at it.
constexpr uint16_t kMouseOutside = 2;

// The mouse events of the step: the button events of instances under the
// mouse and the global ones, enter and leave, and the wheel; none while the
// debug overlay holds the mouse.
void HandleMouse(const MouseStepPositions& at);
