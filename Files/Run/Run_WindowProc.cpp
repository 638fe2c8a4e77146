#include "Files/Run/Run_WindowProc.h"

#include "Files/Base/Console.h"
#include "Files/Debug/Overlay/Debug_Overlay.h"
#include "Files/Graphics/Graphics_Display.h"
#include "Files/IO/Gamepad_DInput.h"
#include "Files/IO/Gamepad_XInput.h"
#include "Files/IO/IO_LegacyJoystick.h"
#include "Files/IO/IO_Main.h"
#include "Files/IO/IO_Pointer.h"
#include "Files/IO/IO_RawInput.h"
#include "Files/Run/Run_FrameLoop.h"
#include "Files/Run/Run_Window.h"
#include "Host/Window/Window.h"
#include "Host/Window/WindowInput.h"

WindowResizeState g_WindowResize;

namespace {

constexpr int32_t kResizeCountdown = 10;

void RequestResize(int32_t width, int32_t height, bool raiseToOne) {
  WindowResizeState& r = g_WindowResize;
  r.resized = true;
  if (raiseToOne) {
    r.requestedWidth = width < 1 ? 1 : width;
    r.requestedHeight = height < 1 ? 1 : height;
  } else if (width == 0 || height == 0) {
    r.requestedWidth = r.requestedHeight = -1;
  } else {
    r.requestedWidth = width;
    r.requestedHeight = height;
  }
  r.countdown = kResizeCountdown;
  RequestWindowResize(kResizeCountdown);
  g_Display.keepWindowPosition = true;
  g_Display.pendingWidth = r.requestedWidth;
  g_Display.pendingHeight = r.requestedHeight;
}

bool Fullscreen() { return g_RunnerWindow.fullScreen; }

void ClientSize(int32_t* w, int32_t* h) {
  *w = *h = 0;
  host::window::GetClientSize(w, h);
}

constexpr uint32_t kPointerPressed = 2u, kPointerNew = 1u;

TouchPointerSlot* FindPointer(uint32_t id) {
  for (TouchPointerSlot& p : g_TouchPointers)
    if ((p.state & kTouchPointerInUse) != 0 && p.id == id) return &p;
  return nullptr;
}

// Touch and pen pointers in the 128-entry table; one more than the table
// holds finds no entry and is dropped. A slot below 10 is the device of that
// number: its position and contact word follow the contact.
void Pointer(const host::window::InputEvent& e) {
  using host::window::InputKind;
  const auto id = static_cast<uint32_t>(e.pointerId);
  TouchPointerSlot* p = nullptr;
  if (e.kind == InputKind::PointerDown) {
    for (TouchPointerSlot& slot : g_TouchPointers) {
      if ((slot.state & kTouchPointerInUse) != 0) continue;
      slot = TouchPointerSlot{kTouchPointerInUse | kPointerPressed | kPointerNew, e.x, e.y, slot.extra, id};
      p = &slot;
      break;
    }
  } else if ((p = FindPointer(id)) != nullptr) {
    if (e.kind == InputKind::PointerMove)
      *p = TouchPointerSlot{kTouchPointerInUse | kPointerPressed, e.x, e.y, p->extra, id};
    else *p = TouchPointerSlot{0, e.x, e.y, p->extra, static_cast<uint32_t>(-1)};
  }
  if (p == nullptr) return;
  const auto slot = static_cast<int32_t>(p - g_TouchPointers);
  if (slot >= kTouchDeviceCount) return;
  TouchDevice& device = g_TouchDevices[slot];
  device.x = e.x;
  device.y = e.y;
  device.down = e.kind == InputKind::PointerUp ? 0u : kTouchDeviceDown;
}

// Shift reaches the input as its shared key only (the step derives the side
// keys); Control and Alt as their shared key and then their side key, both
// ways. Key-downs of the input-method keys change nothing.
constexpr int32_t kShift = 0x10, kLeftShift = 0xA0, kRightShift = 0xA1;
constexpr int32_t kSideKeys[][3] = {{0xA2, 0xA3, 0x11}, {0xA4, 0xA5, 0x12}};
constexpr int32_t kProcessKey = 229, kAttnKey = 242;

const int32_t* SidePair(int32_t virtualKey) {
  for (const auto& pair : kSideKeys)
    if (virtualKey == pair[0] || virtualKey == pair[1]) return pair;
  return nullptr;
}

void KeyDown(int32_t virtualKey, bool repeat) {
  if (virtualKey == kProcessKey || virtualKey == kAttnKey) return;
  if (virtualKey == kLeftShift || virtualKey == kRightShift) virtualKey = kShift;
  if (const int32_t* pair = SidePair(virtualKey)) IO_KeyDown(pair[2], repeat);
  IO_KeyDown(virtualKey, repeat);
}

void KeyUp(int32_t virtualKey) {
  if (virtualKey == kLeftShift || virtualKey == kRightShift) virtualKey = kShift;
  if (const int32_t* pair = SidePair(virtualKey)) IO_KeyUp(pair[2]);
  IO_KeyUp(virtualKey);
}

}  // namespace

void HandleInputMessage(uint32_t message, uint64_t wParam, int64_t lParam) {
  const auto x = static_cast<int32_t>(static_cast<uint64_t>(lParam) & 0xFFFF);
  const auto y = static_cast<int32_t>(lParam >> 16);
  switch (message) {
    case kMessageKeyDown: IO_KeyDown(static_cast<int32_t>(wParam), (lParam & 1) != 0); return;
    case kMessageKeyUp: IO_KeyUp(static_cast<int32_t>(wParam)); return;
    case kMessageMouseDown: IO_OnMouseDown(static_cast<int32_t>(wParam), x, y); return;
    case kMessageMouseUp: IO_OnMouseUp(static_cast<int32_t>(wParam), x, y); return;
    case kMessageResize: {
      if (Fullscreen() || (wParam != 0 && wParam != 2) || g_WindowResize.countdown > 0) return;
      int32_t w = 0, h = 0;
      ClientSize(&w, &h);
      RequestResize(w, h, false);
      return;
    }
    case kMessageResizeEnd: {
      int32_t w = 0, h = 0;
      ClientSize(&w, &h);
      RequestResize(w, h, true);
      return;
    }
    default: return;
  }
}

void RunnerWindowInput(const host::window::InputEvent& e) {
  using host::window::InputKind;
  switch (e.kind) {
    case InputKind::KeyDown: KeyDown(e.virtualKey, e.repeat); return;
    case InputKind::KeyUp: KeyUp(e.virtualKey); return;
    case InputKind::Character:
      DebugOverlay_AddInputCharacter(static_cast<uint32_t>(e.character));
      IO_OnChar(e.character);
      return;
    case InputKind::MouseMove:
      RawInput.mouseX = e.x;
      RawInput.mouseY = e.y;
      return;
    case InputKind::MouseDown: IO_OnMouseDown(e.button, e.x, e.y); return;
    case InputKind::MouseUp: IO_OnMouseUp(e.button, e.x, e.y); return;
    case InputKind::Wheel:
      if (e.wheel == 0) return;
      RawInput.wheelDelta = static_cast<float>(e.wheel) / 120.0f;
      RawInput.wheelSecond = 0.0f;
      if (e.wheel > 0) RawInput.wheelUp = true;
      else RawInput.wheelDown = true;
      return;
    case InputKind::FocusGained:
      IO_ClearKeyboard();
      IO_ClearMouse();
      // The later attempt an occluded switch to full screen announced.
      if (g_Display.fullscreenWanted && !g_Display.borderlessFullscreen && !g_Display.exclusiveFullscreen) {
        ErrorConsole->Output("Trying to reset display as we're not in fullscreen\n");
        g_WindowResize.countdown = kResizeCountdown;
        RequestWindowResize(kResizeCountdown);
      }
      return;
    case InputKind::FocusLost:
      // Pressed pointers are lost with the focus; keys and buttons are let go.
      for (TouchPointerSlot& p : g_TouchPointers) {
        if ((p.state & 2u) != 0) {
          p.state = 0;
          p.id = static_cast<uint32_t>(-1);
        }
      }
      IO_ClearKeyboard();
      IO_ClearMouse();
      RawInput.deactivatedToOtherApplication = true;
      return;
    case InputKind::Close: ReleaseConsole->Output("###game_end###254\n"); return;
    case InputKind::PointerDown:
    case InputKind::PointerMove:
    case InputKind::PointerUp: Pointer(e); return;
    case InputKind::DeviceChange: Run_DeviceChange(); return;
    // As a restored window's size message: the back buffer follows the
    // client size once the countdown runs out (a size the runner set
    // itself arrives while its own countdown runs, and is left alone).
    case InputKind::Resized: HandleInputMessage(kMessageResize, 0, 0); return;
  }
}

void Run_DeviceChange() {
  // Discovery is idempotent: one plug may bring this here twice.
  Joystick_Probe();
  XInput_Discover();
  DInput_Refresh();
}
