#pragma once
// Whether the live wallpaper's window can still be seen: the parts of the
// window on each monitor, less every opaque window above it.
#include <cstdint>
#include <vector>

struct ScreenRect {
  int32_t left, top, right, bottom;  // right and bottom exclusive
};

// A top-level window, as the window layer reports it (top of the Z order first).
struct StackedWindow {
  ScreenRect rect;
  bool isSelf = false;         // the wallpaper window itself, or the desktop host
  bool visible = true;
  bool cloaked = false;        // on another virtual desktop
  bool translucent = false;    // layered with alpha below 255
};

// True when some part of window is uncovered on a monitor it overlaps; true
// when it lies on no monitor. The walk stops at the first isSelf window.
bool WallpaperVisible(const ScreenRect& window, const std::vector<ScreenRect>& monitors,
                      const std::vector<StackedWindow>& windowsTopDown);

// The main window's test, from the window layer's rectangles and window list.
bool IsWallpaperVisible();
