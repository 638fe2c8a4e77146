#pragma once
// The main window: made once per run after the general header is read,
// fitted to the screen, destroyed at shutdown. The window layer's message
// pump is PumpWindowMessages' hook while the window exists.
#include <cstdint>
#include <vector>

#include "Host/Window/Window.h"

// General header info-flag bits the window reads.
constexpr uint32_t kWindowFlagKeepAspect = 0x10;
constexpr uint32_t kWindowFlagShowCursor = 0x20;
constexpr uint32_t kWindowFlagResizable = 0x40;
constexpr uint32_t kWindowFlagBorderless = 0x4000;

struct WindowFit {
  int32_t width, height;
};
// Fits the game size into the screen: too wide narrows to the screen width
// (the height scaled alike when the aspect is kept, single precision,
// truncated), then too tall for the screen height less decoration does the
// same on the other axis.
WindowFit FitWindowToScreen(int32_t width, int32_t height, int32_t screenWidth, int32_t screenHeight, bool keepAspect,
                            int32_t decorationHeight);

// The live wallpaper's area: with kMonitorSpan the rectangle of all displays
// (smallest left and top, largest right and bottom), with kMonitorIndex the
// display of that index when it exists, otherwise the primary display. An
// empty list gives an empty rectangle.
host::window::Rect WallpaperArea(const std::vector<host::window::Rect>& displays, int32_t primary, int32_t mode,
                                 int32_t index);

// Starts the video system and opens the window with the header's size and
// caption; false when there is no display (the start-up ends the run).
bool CreateMainWindow();
void DestroyMainWindow();
// The remembered cursor constant: 0 for the arrow, -1 hidden.
int32_t MainWindowCursor();
// Sets the window cursor: 0 the arrow, -1 none.
void Window_SetCursor(int32_t cursor);
