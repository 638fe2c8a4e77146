#pragma once
// The in-game debug overlay: its switches as the debug builtins, the command
// line and "options.ini" set them, its frame (begun at the device's frame
// start or the first profiler section, ended at the device's frame end). Main
// thread only, but the log hook of the console.
#include <cstdint>

// Bits of the open-views word (g_DebugOverlayMask) and of the collapsed word.
constexpr uint32_t DEBUG_OVERLAY_WINDOW = 1u << 30;  // the overlay is shown
constexpr uint32_t DEBUG_OVERLAY_FPS = 0x2;
constexpr uint32_t DEBUG_OVERLAY_LOG = 0x4;
constexpr uint32_t DEBUG_OVERLAY_AUDIO = 0x10;
constexpr uint32_t DEBUG_OVERLAY_TEXTURE_GROUPS = 0x80;
constexpr uint32_t DEBUG_OVERLAY_DEBUG_VIEW = 0x100;
constexpr uint32_t DEBUG_OVERLAY_MEMORY = 0x200;
constexpr uint32_t DEBUG_OVERLAY_TEXTURE = 0x400;
constexpr uint32_t DEBUG_OVERLAY_FLEX_PANEL = 0x1000;

struct ImGuiContext;
class OverlayView;

struct DebugOverlayState {
  uint32_t collapsedWindows = 0;
  float scale = 1.0f;  // [0.5, 4]
  float alpha = 0.8f;  // window background alpha
  bool gamepadInput = true;
  int32_t gamepadIndex = -1;  // -1: any
  bool wantsKeyboard = false;  // shown, and its interface takes the keyboard
  bool wantsMouse = false;  // shown, and its interface takes the mouse
};
extern DebugOverlayState g_DebugOverlay;

// The overlay's machinery, made at the first frame and kept for the process.
struct DebugOverlayFrameState {
  bool initialised = false;  // context and both back ends made
  uint32_t frameBegun = 0;
  uint32_t imguiFrameOpen = 0;
  ImGuiContext* context = nullptr;
  OverlayView* views = nullptr;  // first of the list
  float fps = 0.0f;  // from the last frame's "Total"
};
extern DebugOverlayFrameState g_DebugOverlayFrame;

// The overlay's own context current for a scope; whatever was current before
// (a dialog window's) comes back after.
class DebugOverlayContextScope {
 public:
  DebugOverlayContextScope();
  ~DebugOverlayContextScope();
  DebugOverlayContextScope(const DebugOverlayContextScope&) = delete;
  DebugOverlayContextScope& operator=(const DebugOverlayContextScope&) = delete;

 private:
  ImGuiContext* previous_;
};

// What the overlay reads of the runner shell; without one the delta time is
// 0, drawing is on and fps_real goes nowhere.
struct DebugOverlayRunner {
  int64_t (*deltaTime)() = nullptr;  // delta_time, microseconds
  bool (*drawEnabled)() = nullptr;  // draw_enable_drawevent
  void (*setFpsReal)(float fps) = nullptr;
};
void DebugOverlay_SetRunner(const DebugOverlayRunner* runner);

void DebugOverlay_Init();
void DebugOverlay_NewFrame();
void DebugOverlay_EndFrame();
// The end of a device start: no frame begun, no section open.
void DebugOverlay_DeviceStarted();
// Before the device goes: the font texture goes with it, made again at the
// next overlay frame.
void DebugOverlay_DeviceStopping();
// The overlay takes the mouse (keyboard): made, shown, and its interface wants it.
bool DebugOverlay_TakesMouse();
bool DebugOverlay_TakesKeyboard();
// A typed character, for the interface's text fields (once it is made).
void DebugOverlay_AddInputCharacter(uint32_t c);
