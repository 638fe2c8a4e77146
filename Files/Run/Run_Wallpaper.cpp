/*
 * Runs the game as a live wallpaper: frame pacing by a timer, mouse input polled from the desktop,
 * window placement and a visibility test. While the hook is on, the main loop calls
 * WaitForFrameTimer, which polls the pointer, sleeps towards the deadline and, once it has passed,
 * runs a frame and arms the next one. s_Hook holds the state shared by the timer and the polling.
 * The visibility test stands apart and works on plain rectangles.
 */
#include "Files/Run/Run_Wallpaper.h"

#include <algorithm>

#include "Files/Base/Console.h"
#include "Files/IO/IO_Main.h"
#include "Files/IO/IO_RawInput.h"
#include "Files/Run/Run_FrameLoop.h"
#include "Files/Run/Run_Main.h"
#include "Files/Run/Run_Window.h"
#include "Host/Window/Desktop.h"
#include "Host/Window/Window.h"
#include "Platform/FrameClock.h"

namespace {

// Right and bottom are exclusive, so rectangles that merely touch have an empty intersection.
bool Empty(const ScreenRect& r) { return r.right <= r.left || r.bottom <= r.top; }

ScreenRect Intersect(const ScreenRect& a, const ScreenRect& b) {
  return {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
}

// The parts of region outside cut, as up to four rectangles each.
std::vector<ScreenRect> Subtract(const std::vector<ScreenRect>& region, const ScreenRect& cut) {
  std::vector<ScreenRect> out;
  for (const ScreenRect& r : region) {
    const ScreenRect i = Intersect(r, cut);
    if (Empty(i)) {
      out.push_back(r);
      continue;
    }
    // The strips above and below take the full width of r, while those at the sides take only the
    // height of the overlap, so the pieces do not overlap one another.
    if (r.top < i.top) out.push_back({r.left, r.top, r.right, i.top});
    if (i.bottom < r.bottom) out.push_back({r.left, i.bottom, r.right, r.bottom});
    if (r.left < i.left) out.push_back({r.left, i.top, i.left, i.bottom});
    if (i.right < r.right) out.push_back({i.right, i.top, r.right, i.bottom});
  }
  return out;
}

// The hook and the frame timer: the timer's deadline is kept in 100-ns units
// on the frame loop's microsecond clock.
struct DesktopHookState {
  bool active = false;
  bool timerArmed = false;
  int64_t deadline = 0;
  DesktopMouseSink sink = nullptr;
  bool pointerKnown = false;
  host::window::DesktopPointer pointer;
};
DesktopHookState s_Hook;

// The main loop's longest wait while the timer paces the frames.
constexpr int64_t kHookWaitMicroseconds = 33000;

// A move reaches the message side, as the window's own moves do; the step's
// sampling (or a played-back frame) makes it the frame's position.
void DefaultSink(uint32_t message, uint32_t, uint32_t lParam) {
  if (message != MOUSE_MSG_MOVE) return;
  // The 16-bit cast brings back the sign of a pointer left of or above the client area: 0xFFFB
  // becomes -5.
  RawInput.mouseX = static_cast<int16_t>(lParam & 0xFFFF);
  RawInput.mouseY = static_cast<int16_t>(lParam >> 16);
}

}  // namespace

int64_t WallpaperFramesPerSecond() {
  const double speed = Timing_GetGameSpeed();
  // Below one frame a second (or not a number) the division would fail.
  if (!(speed >= 1.0)) return 1;
  // Capped before the cast, since a double beyond the integer's range has no defined conversion.
  if (speed > 1e9) return 1000000000;
  return static_cast<int64_t>(speed);
}

int64_t FrameTimerDueTime(double framesPerSecond) {
  const int64_t fps = framesPerSecond >= 1.0 ? static_cast<int64_t>(std::min(framesPerSecond, 1e9)) : 1;
  // Negative marks a time relative to now, in 100-ns units: 60 frames a second give -166666. The
  // rate is at least 1 here, so the division holds.
  return -10000000 / fps;
}

void SetDesktopMouseHook(bool enable) {
  if (enable && !s_Hook.active) {
    ReleaseConsole->Output("#######!!!!!####### Hooking Mouse Input\n");
    s_Hook.active = true;
    g_RunState.framePacingEnabled = false;
    // Forgets the last poll, so buttons are not compared with a state from before the hook was on.
    s_Hook.pointerKnown = false;
    SetupFrameTimer();
  } else if (!enable && s_Hook.active) {
    s_Hook.active = false;
    s_Hook.timerArmed = false;
  }
}

bool DesktopMouseHookActive() { return s_Hook.active; }

void SetupFrameTimer() {
  if (!s_Hook.active) return;
  const int64_t due = FrameTimerDueTime(Timing_GetGameSpeed());
  // The clock's microseconds become 100-ns units, and subtracting the negative due time puts the
  // deadline in the future.
  s_Hook.deadline = GetFrameLoopClock().now() * 10 - due;
  s_Hook.timerArmed = true;
}

void FrameTimerRoutine() {
  // The timer is armed after the frame, so the period counts from the frame's end. If the frame
  // switched the hook off, SetupFrameTimer does nothing.
  RunFrame();
  SetupFrameTimer();
}

void WaitForFrameTimer() {
  if (!s_Hook.active || !s_Hook.timerArmed) return;
  const FrameLoopClock& clock = GetFrameLoopClock();
  PollDesktopMouse();
  const int64_t left100ns = s_Hook.deadline - clock.now() * 10;
  if (left100ns > 0) {
    // Rounded up so the sleep does not end short of the deadline: 166666 units become 16667
    // microseconds. The cap returns control to the main loop to pump messages, so a 100 ms period
    // is waited out over several calls.
    const int64_t wait = std::min((left100ns + 9) / 10, kHookWaitMicroseconds);
    clock.sleep(wait, true);
    // Still early after a capped or shortened sleep; the next call goes on waiting for the same
    // deadline.
    if (s_Hook.deadline - clock.now() * 10 > 0) return;
  }
  FrameTimerRoutine();
}

void SetDesktopMouseSink(DesktopMouseSink sink) { s_Hook.sink = sink; }

void DesktopMouseHookProc(int32_t code, uint32_t message, int32_t screenX, int32_t screenY) {
  if (g_RunState.wallpaperHidden || code != 0 || !host::window::IsOpen()) return;
  // Client coordinates are packed into 16 bits each, x low and y high, the layout DefaultSink
  // unpacks.
  const uint32_t x = static_cast<uint32_t>(screenX - g_RunnerWindow.clientScreenX) & 0xFFFFu;
  const uint32_t y = static_cast<uint32_t>(screenY - g_RunnerWindow.clientScreenY) & 0xFFFFu;
  (s_Hook.sink != nullptr ? s_Hook.sink : &DefaultSink)(message, 0, x | (y << 16));
}

void PollDesktopMouse() {
  if (!s_Hook.active || host::window::MainWindowHasFocus()) return;
  host::window::DesktopPointer now;
  if (!host::window::QueryDesktopPointer(&now)) return;
  const host::window::DesktopPointer before = s_Hook.pointer;
  const bool known = s_Hook.pointerKnown;
  s_Hook.pointer = now;
  s_Hook.pointerKnown = true;
  // The move goes out before any button message. The first poll sends only a move, having no
  // earlier buttons to compare.
  if (!known || now.x != before.x || now.y != before.y) DesktopMouseHookProc(0, MOUSE_MSG_MOVE, now.x, now.y);
  if (!known) return;
  static constexpr uint32_t kDown[3] = {MOUSE_MSG_LEFT_DOWN, MOUSE_MSG_RIGHT_DOWN, MOUSE_MSG_MIDDLE_DOWN};
  for (uint32_t b = 0; b < 3; ++b) {
    const uint32_t bit = 1u << b;
    if ((now.buttons & bit) == (before.buttons & bit)) continue;
    // Relies on each button's up message being numbered one above its down message.
    DesktopMouseHookProc(0, (now.buttons & bit) != 0 ? kDown[b] : kDown[b] + 1, now.x, now.y);
  }
}

void PlaceWallpaperWindow(const ScreenRect& area) {
  const host::window::Rect r{area.left, area.top, area.right - area.left, area.bottom - area.top};
  if (host::window::PlaceOnDesktop(r)) return;
  ReleaseConsole->Output("Live wallpaper: this desktop offers no wallpaper placement, running in a window\n");
}

// Keeps, for each monitor, the part of the window not yet covered and cuts away the windows above
// it from the top down. With a 100x100 window on one monitor, an opaque window over its left 60
// columns leaves a 40x100 piece, so it still counts as visible.
bool WallpaperVisible(const ScreenRect& window, const std::vector<ScreenRect>& monitors,
                      const std::vector<StackedWindow>& windowsTopDown) {
  std::vector<std::vector<ScreenRect>> regions;
  for (const ScreenRect& m : monitors) {
    const ScreenRect i = Intersect(m, window);
    if (!Empty(i)) regions.push_back({i});
  }
  // A window on no listed monitor counts as visible.
  if (regions.empty()) return true;
  for (const StackedWindow& w : windowsTopDown) {
    // Windows further down lie beneath this one and cannot cover it.
    if (w.isSelf) break;
    if (!w.visible || w.cloaked || w.translucent) continue;
    bool any = false;
    for (auto& region : regions) {
      if (!region.empty()) region = Subtract(region, w.rect);
      any = any || !region.empty();
    }
    // Nothing is left on any monitor, so windows below need no look.
    if (!any) return false;
  }
  return true;
}

bool IsWallpaperVisible() {
  host::window::Rect win{};
  // An unknown window position counts as visible.
  if (!host::window::GetMainWindowRect(&win)) return true;
  std::vector<ScreenRect> monitors;
  for (const host::window::Rect& m : host::window::DisplayBounds())
    monitors.push_back({m.x, m.y, m.x + m.w, m.y + m.h});
  // The host layer cannot list other applications' windows; only the
  // monitors decide.
  return WallpaperVisible({win.x, win.y, win.x + win.w, win.y + win.h}, monitors, {});
}
