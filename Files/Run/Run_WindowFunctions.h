#pragma once
// The Graphic group's display and window builtins; their handlers replace
// the group's entries. They reach the main window through the calls below,
// which a test may replace with a made-up window.
#include <cstdint>

#include "Host/Window/Window.h"

struct WindowCalls {
  bool (*isOpen)();
  bool (*hasFocus)();
  bool (*clientRect)(host::window::Rect* rect);  // the client area on the desktop
  bool (*windowRect)(host::window::Rect* rect);  // with the decoration
  void (*setWindowRect)(const host::window::Rect& outer);
  void (*minimise)();
  void (*restore)();
  void (*setSizeLimits)(int32_t minWidth, int32_t minHeight, int32_t maxWidth, int32_t maxHeight);
  void (*cursorPosition)(int32_t* x, int32_t* y);  // on the desktop
  void (*warpCursor)(int32_t x, int32_t y);  // to a desktop position
  int32_t (*refreshRate)();  // of the primary display, 0 when unknown
  void (*setCaption)(const char* caption);
};
// Null puts the real window's calls back.
void Window_SetCalls(const WindowCalls* calls);

// Applies the size limits kept in the shared block to the window (when it
// is made, and whenever a limit changes).
void Window_ApplySizeLimits();

void Run_WindowFunctions_Register();
