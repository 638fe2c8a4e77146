#pragma once
// What the in-game debug overlay shows, as the debug builtins set it, and
// the remote debugger's event log, which the debugger link serves.
#include <cstdint>

constexpr uint32_t DEBUG_OVERLAY_WINDOW = 1u << 30;
constexpr uint32_t DEBUG_OVERLAY_FPS = 1u << 1;
constexpr uint32_t DEBUG_OVERLAY_LOG = 1u << 2;

struct DebugOverlayState {
  uint32_t openWindows = 0;
  uint32_t collapsedWindows = 0;
  float scale = 1.0f;
  float alpha = 1.0f;
  bool gamepadInput = true;
  int32_t gamepadIndex = -1;  // -1: any
  bool wantsKeyboard = false;  // shown, and its interface takes the keyboard
  bool wantsMouse = false;  // shown, and its interface takes the mouse
};
extern DebugOverlayState g_DebugOverlay;

// Where the event log goes (the debugger link fills it); nothing without one.
using DebugEventLogSink = void (*)(int32_t category, const char* text);
extern DebugEventLogSink g_DebugEventLog;
// Formats and sends one event, unless the package disables debugging.
void Debug_LogEvent(int32_t category, const char* format, ...) __attribute__((format(printf, 2, 3)));
