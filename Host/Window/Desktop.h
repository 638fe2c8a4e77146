#pragma once
// The main window as the desktop's wallpaper, and the desktop's mouse read
// while the window has no input of its own. X11 only; elsewhere nothing is
// placed and the pointer cannot be read. Main thread only.
#include <cstdint>

#include "Host/Window/Window.h"

namespace host::window {

// Types the main window as the desktop window, keeps it below every other
// window, out of task bars and on every workspace, and covers the area
// (screen coordinates). False when the desktop offers no such placement.
bool PlaceOnDesktop(const Rect& area);

struct DesktopPointer {
  int32_t x = 0, y = 0;  // screen coordinates
  uint32_t buttons = 0;  // bit 0 left, bit 1 right, bit 2 middle
};
// The pointer as the desktop sees it; false when it cannot be read.
bool QueryDesktopPointer(DesktopPointer* pointer);

bool MainWindowHasFocus();

}  // namespace host::window
