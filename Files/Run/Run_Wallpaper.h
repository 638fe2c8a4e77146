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
  bool isSelf = false;  // the wallpaper window itself, or the desktop host
  bool visible = true;
  bool cloaked = false;  // on another virtual desktop
  bool translucent = false;  // layered with alpha below 255
};

// True when some part of window is uncovered on a monitor it overlaps; true
// when it lies on no monitor. The walk stops at the first isSelf window.
bool WallpaperVisible(const ScreenRect& window, const std::vector<ScreenRect>& monitors,
                      const std::vector<StackedWindow>& windowsTopDown);

// The main window's test, from the window layer's rectangles and window list.
bool IsWallpaperVisible();

// The frame timer's due time for a game speed: one frame from now, in
// 100-ns units (negative: relative). Speeds below one frame per second
// count as one.
int64_t FrameTimerDueTime(double framesPerSecond);
// The game speed in whole frames per second, at least 1.
int64_t WallpaperFramesPerSecond();

// The desktop mouse hook: while it is on, the desktop's mouse reaches the
// game and the frame timer, not the loop's own wait, paces the frames.
void SetDesktopMouseHook(bool enable);
bool DesktopMouseHookActive();
// Arms the timer for the next frame (nothing while the hook is off).
void SetupFrameTimer();
// One frame, then the timer armed again.
void FrameTimerRoutine();
// The main loop's wait while the hook is on: until the timer is due, at
// most 33 ms; the desktop mouse is read meanwhile and the routine runs when
// the timer is due.
void WaitForFrameTimer();

// Mouse messages as the window procedure takes them.
enum DesktopMouseMessage : uint32_t {
  MOUSE_MSG_MOVE = 0x200,
  MOUSE_MSG_LEFT_DOWN = 0x201,
  MOUSE_MSG_LEFT_UP = 0x202,
  MOUSE_MSG_RIGHT_DOWN = 0x204,
  MOUSE_MSG_RIGHT_UP = 0x205,
  MOUSE_MSG_MIDDLE_DOWN = 0x207,
  MOUSE_MSG_MIDDLE_UP = 0x208,
};
// Where forwarded desktop mouse messages go (the window procedure); with
// none, a move sets device 0's window position.
using DesktopMouseSink = void (*)(uint32_t message, uint32_t wParam, uint32_t lParam);
void SetDesktopMouseSink(DesktopMouseSink sink);
// One desktop mouse event in screen coordinates: forwarded, measured from
// the wallpaper's origin and cut to 16 bits each, unless the wallpaper is
// hidden, the code is not 0 or there is no main window.
void DesktopMouseHookProc(int32_t code, uint32_t message, int32_t screenX, int32_t screenY);
// Reads the desktop pointer and forwards what changed (position, buttons)
// while the main window has no focus.
void PollDesktopMouse();

// Makes the main window the desktop's wallpaper covering area; where the
// desktop offers no such placement, says so and leaves the window as it is.
void PlaceWallpaperWindow(const ScreenRect& area);
