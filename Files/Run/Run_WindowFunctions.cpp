#include "Files/Run/Run_WindowFunctions.h"

#include <vector>

#include "Files/Base/Console.h"
#include "Files/Code/Code_Args.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_Runner.h"
#include "Files/Code/RValue.h"
#include "Files/Code/RefString.h"
#include "Files/Code/ScriptArray.h"
#include "Files/Graphics/Graphics_Display.h"
#include "Files/IO/IO_Main.h"
#include "Files/Option/Option_Main.h"
#include "Files/Room/Room_Main.h"
#include "Files/Run/Run_FrameLoop.h"
#include "Files/Run/Run_Main.h"
#include "Files/Run/Run_MainWindow.h"
#include "Files/Run/Run_Window.h"
#include "Files/Run/Run_WindowMapping.h"
#include "Files/Run/Run_WindowProc.h"

namespace {

namespace hw = host::window;

int32_t RealRefreshRate() {
  const int32_t rate = Graphics::GetDisplayFrequency();
  return rate > 0 ? rate : 0;
}

const WindowCalls kRealCalls = {
    &hw::IsOpen,
    &hw::IsActive,
    &hw::GetMainWindowRect,
    &hw::GetWindowRect,
    &hw::SetWindowRect,
    &hw::Minimise,
    &hw::Restore,
    &hw::SetSizeLimits,
    &hw::CursorScreenPosition,
    &hw::WarpMouseScreen,
    &RealRefreshRate,
    &hw::SetCaption,
};
const WindowCalls* s_Calls = &kRealCalls;

const WindowCalls& W() { return *s_Calls; }

using Args = RValue*;

// The display's size: what the device reported, else the primary screen the
// window was fitted to, else the start-up 640 x 480.
void DisplaySize(int32_t* w, int32_t* h) {
  if (g_Display.displayWidth > 0 && g_Display.displayHeight > 0) {
    *w = g_Display.displayWidth;
    *h = g_Display.displayHeight;
  } else if (g_RunnerWindow.screenWidth > 0 && g_RunnerWindow.screenHeight > 0) {
    *w = g_RunnerWindow.screenWidth;
    *h = g_RunnerWindow.screenHeight;
  } else {
    *w = 640;
    *h = 480;
  }
}

// The focus as the window procedure shares it; the window itself when open.
bool HasFocus() {
  if (W().isOpen()) return W().hasFocus();
  return g_SharedRunnerBlock != nullptr && g_SharedRunnerBlock->active.load() != 0;
}

// The client area on the desktop; the recorded one without a window.
hw::Rect ClientRect() {
  hw::Rect r;
  if (W().isOpen() && W().clientRect(&r)) return r;
  return {g_RunnerWindow.clientScreenX, g_RunnerWindow.clientScreenY, g_RunnerWindow.clientWidth,
          g_RunnerWindow.clientHeight};
}

void Nothing(RValue*, CInstance*, CInstance*, int32_t, Args) {}
void AnswerOne(RValue* result, CInstance*, CInstance*, int32_t, Args) { SetRValueReal(result, 1.0); }
void AnswerZero(RValue* result, CInstance*, CInstance*, int32_t, Args) { SetRValueReal(result, 0.0); }

// Display.

BUILTIN_HANDLER(F_DisplayGetWidth) {
  int32_t w, h;
  DisplaySize(&w, &h);
  SetRValueReal(result, w);
}
BUILTIN_HANDLER(F_DisplayGetHeight) {
  int32_t w, h;
  DisplaySize(&w, &h);
  SetRValueReal(result, h);
}
BUILTIN_HANDLER(F_DisplayGetFrequency) { SetRValueReal(result, W().refreshRate()); }

// Registered with one argument; a lone argument keeps the vsync in use.
BUILTIN_HANDLER(F_DisplayReset) {
  const uint32_t samples = static_cast<uint32_t>(QVGI32(args, 0)) & 0xFFu;
  const uint32_t supported = static_cast<uint32_t>(g_DisplayAACapability);
  g_Display.requestedSamples = samples != 0 && (samples & supported) != 0 ? samples : 0;
  if (argc > 1) g_Display.vsync = QVGB(args, 1);
  // A window change already counting down resets the device at its end.
  if (g_RunState.resizeCountdown == 0) RequestWindowResize(1);
}

BUILTIN_HANDLER(F_DisplayMouseGetX) {
  int32_t x = 0, y = 0;
  W().cursorPosition(&x, &y);
  SetRValueReal(result, x);
}
BUILTIN_HANDLER(F_DisplayMouseGetY) {
  int32_t x = 0, y = 0;
  W().cursorPosition(&x, &y);
  SetRValueReal(result, y);
}
BUILTIN_HANDLER(F_DisplayMouseSet) {
  if (HasFocus()) W().warpCursor(QVGI32(args, 0), QVGI32(args, 1));
}
BUILTIN_HANDLER(F_DrawEnableDrawevent) { g_RunState.drawEventEnabled = QVGB(args, 0); }
BUILTIN_HANDLER(F_DisplaySetTimingMethod) {
  const int32_t method = QVGI32(args, 0);
  if (method >= 0 && method <= 3) g_RunState.timingMethod = method;
}
BUILTIN_HANDLER(F_DisplayGetTimingMethod) { SetRValueReal(result, g_RunState.timingMethod); }
// The 32 bits as given: a negative margin reads back as a large unsigned one.
BUILTIN_HANDLER(F_DisplaySetSleepMargin) { SleepMargin = QVGI32(args, 0); }
BUILTIN_HANDLER(F_DisplayGetSleepMargin) { SetRValueReal(result, static_cast<uint32_t>(SleepMargin)); }

// Window.

BUILTIN_HANDLER(F_WindowSetFullscreen) { Window_SetFullscreen(QVGB(args, 0)); }
BUILTIN_HANDLER(F_WindowGetFullscreen) { SetRValueReal(result, g_RunnerWindow.fullScreen ? 1.0 : 0.0); }
BUILTIN_HANDLER(F_WindowSetShowborder) { Window_SetShowBorder(QVGB(args, 0)); }
BUILTIN_HANDLER(F_WindowGetShowborder) { SetRValueReal(result, g_RunnerWindow.showBorder ? 1.0 : 0.0); }
BUILTIN_HANDLER(F_WindowSetCaption) {
  SetWindowCaption(QVGS(args, 0));
  W().setCaption(g_WindowCaption);
}
BUILTIN_HANDLER(F_WindowGetCaption) { SetRValueString(result, g_WindowCaption); }
BUILTIN_HANDLER(F_WindowSetCursor) { Window_SetCursor(QVGI32(args, 0)); }
BUILTIN_HANDLER(F_WindowGetCursor) { SetRValueReal(result, MainWindowCursor()); }
BUILTIN_HANDLER(F_WindowSetColour) { GameOptions.windowColour = static_cast<uint32_t>(QVGI32(args, 0)) | 0xFF000000u; }
BUILTIN_HANDLER(F_WindowGetColour) { SetRValueReal(result, GameOptions.windowColour & 0xFFFFFFu); }

BUILTIN_HANDLER(F_WindowEnableBorderlessFullscreen) {
  if (g_SharedRunnerBlock == nullptr) return;
  const bool on = QVGB(args, 0);
  g_SharedRunnerBlock->borderless.store(on ? 1 : 0);
  g_Display.borderlessFullscreen = on;
}
BUILTIN_HANDLER(F_WindowGetBorderlessFullscreen) {
  SetRValueReal(result, g_SharedRunnerBlock != nullptr && g_SharedRunnerBlock->borderless.load() != 0 ? 1.0 : 0.0);
}

// The limits live in the shared block before the window exists too; the
// window takes them when it is made.
void SetLimit(std::atomic<int32_t> SharedRunnerBlock::*field, int32_t value) {
  if (g_SharedRunnerBlock == nullptr) return;
  (g_SharedRunnerBlock->*field).store(value);
  Window_ApplySizeLimits();
}
BUILTIN_HANDLER(F_WindowSetMinWidth) { SetLimit(&SharedRunnerBlock::minWidth, QVGI32(args, 0)); }
BUILTIN_HANDLER(F_WindowSetMaxWidth) { SetLimit(&SharedRunnerBlock::maxWidth, QVGI32(args, 0)); }
BUILTIN_HANDLER(F_WindowSetMinHeight) { SetLimit(&SharedRunnerBlock::minHeight, QVGI32(args, 0)); }
BUILTIN_HANDLER(F_WindowSetMaxHeight) { SetLimit(&SharedRunnerBlock::maxHeight, QVGI32(args, 0)); }

BUILTIN_HANDLER(F_WindowSetPosition) { Window_SetPosition(QVGI32(args, 0), QVGI32(args, 1)); }
BUILTIN_HANDLER(F_WindowSetSize) { Window_SetSize(QVGI32(args, 0), QVGI32(args, 1)); }
BUILTIN_HANDLER(F_WindowSetRectangle) {
  Window_SetPosition(QVGI32(args, 0), QVGI32(args, 1));
  Window_SetSize(QVGI32(args, 2), QVGI32(args, 3));
  g_WindowResize.resized = true;
}

BUILTIN_HANDLER(F_WindowCenter) {
  if (g_RunnerWindow.fullScreen || LiveWallpaperMode != 0 || !W().isOpen()) return;
  hw::Rect outer;
  if (!W().windowRect(&outer)) return;
  int32_t dw, dh;
  DisplaySize(&dw, &dh);
  W().setWindowRect({(dw - outer.w) / 2, (dh - outer.h) / 2, outer.w, outer.h});
}

BUILTIN_HANDLER(F_WindowGetX) { SetRValueReal(result, ClientRect().x); }
BUILTIN_HANDLER(F_WindowGetY) { SetRValueReal(result, ClientRect().y); }
BUILTIN_HANDLER(F_WindowGetWidth) {
  hw::Rect r;
  if (W().isOpen() && !W().clientRect(&r)) {
    ErrorConsole->Output("GetClientRect failed (%d)\n", -1);
    SetRValueReal(result, 0.0);
    return;
  }
  SetRValueReal(result, ClientRect().w);
}
// The height twin answers 0 alike when the client area cannot be read.
BUILTIN_HANDLER(F_WindowGetHeight) {
  hw::Rect r;
  if (W().isOpen() && !W().clientRect(&r)) {
    SetRValueReal(result, 0.0);
    return;
  }
  SetRValueReal(result, ClientRect().h);
}

BUILTIN_HANDLER(F_WindowGetVisibleRects) {
  std::vector<VisibleRect> rects;
  const int32_t n = Window_GetVisibleRects(&rects, QVGR(args, 0), QVGR(args, 1), QVGR(args, 2), QVGR(args, 3));
  std::vector<float> values;
  values.reserve(static_cast<size_t>(n) * 8);
  for (int32_t i = 0; i < n && i < static_cast<int32_t>(rects.size()); ++i) {
    for (double v : rects[static_cast<size_t>(i)].overlap) values.push_back(static_cast<float>(v));
    for (double v : rects[static_cast<size_t>(i)].monitor) values.push_back(static_cast<float>(v));
  }
  MakeRealArrayResult(result, values.data(), static_cast<int32_t>(values.size()));
}

BUILTIN_HANDLER(F_WindowMinimise) { W().minimise(); }
BUILTIN_HANDLER(F_WindowRestore) { W().restore(); }

BUILTIN_HANDLER(F_WindowMouseGetX) { SetRValueReal(result, MouseWindowX[0]); }
BUILTIN_HANDLER(F_WindowMouseGetY) { SetRValueReal(result, MouseWindowY[0]); }
BUILTIN_HANDLER(F_WindowMouseSet) {
  if (!HasFocus()) return;
  const hw::Rect client = ClientRect();
  W().warpCursor(client.x + QVGI32(args, 0), client.y + QVGI32(args, 1));
}
BUILTIN_HANDLER(F_WindowMouseSetLocked) {
  const bool locked = QVGB(args, 0);
  if (locked == g_MouseLock.locked) return;
  IO_SetMouseLocked(locked);
  // The cursor's visibility follows the lock.
  Window_SetCursor(MainWindowCursor());
}
BUILTIN_HANDLER(F_WindowMouseGetLocked) { SetRValueBool(result, g_MouseLock.locked); }
BUILTIN_HANDLER(F_WindowMouseGetDeltaX) { SetRValueReal(result, g_MouseLock.deltaX); }
BUILTIN_HANDLER(F_WindowMouseGetDeltaY) { SetRValueReal(result, g_MouseLock.deltaY); }

void ViewMouse(RValue* result, Args args, bool wantX) {
  int32_t x = MouseWindowX[0], y = MouseWindowY[0];
  Window_GetViewMousePos(QVGI32(args, 0), MouseWindowX[0], MouseWindowY[0], true, &x, &y);
  SetRValueReal(result, wantX ? x : y);
}
BUILTIN_HANDLER(F_WindowViewMouseGetX) { ViewMouse(result, args, true); }
BUILTIN_HANDLER(F_WindowViewMouseGetY) { ViewMouse(result, args, false); }

void ViewsMouse(RValue* result, bool wantX) {
  int32_t x = MouseWindowX[0], y = MouseWindowY[0];
  if (g_CurrentRoom != nullptr) Window_GetDeviceMousePos(MouseWindowX[0], MouseWindowY[0], &x, &y, 1);
  SetRValueReal(result, wantX ? x : y);
}
BUILTIN_HANDLER(F_WindowViewsMouseGetX) { ViewsMouse(result, true); }
BUILTIN_HANDLER(F_WindowViewsMouseGetY) { ViewsMouse(result, false); }

struct Row {
  const char* name;
  TRoutine handler;
};

constexpr Row kRows[] = {
    {"display_get_width", F_DisplayGetWidth},
    {"display_get_height", F_DisplayGetHeight},
    {"display_get_frequency", F_DisplayGetFrequency},
    {"display_get_orientation", AnswerZero},
    {"display_reset", F_DisplayReset},
    {"display_mouse_get_x", F_DisplayMouseGetX},
    {"display_mouse_get_y", F_DisplayMouseGetY},
    {"display_mouse_set", F_DisplayMouseSet},
    {"draw_enable_drawevent", F_DrawEnableDrawevent},
    {"display_set_windows_alternate_sync", AnswerZero},
    {"display_set_ui_visibility", AnswerZero},
    {"display_set_timing_method", F_DisplaySetTimingMethod},
    {"display_get_timing_method", F_DisplayGetTimingMethod},
    {"display_set_sleep_margin", F_DisplaySetSleepMargin},
    {"display_get_sleep_margin", F_DisplayGetSleepMargin},
    {"window_set_visible", Nothing},
    {"window_get_visible", AnswerOne},
    {"window_set_fullscreen", F_WindowSetFullscreen},
    {"window_get_fullscreen", F_WindowGetFullscreen},
    {"window_set_showicons", Nothing},
    {"window_get_showicons", AnswerZero},
    {"window_set_stayontop", Nothing},
    {"window_get_stayontop", AnswerZero},
    {"window_set_sizeable", Nothing},
    {"window_get_sizeable", AnswerZero},
    {"window_set_showborder", F_WindowSetShowborder},
    {"window_get_showborder", F_WindowGetShowborder},
    {"window_set_caption", F_WindowSetCaption},
    {"window_get_caption", F_WindowGetCaption},
    {"window_set_cursor", F_WindowSetCursor},
    {"window_get_cursor", F_WindowGetCursor},
    {"window_set_color", F_WindowSetColour},
    {"window_set_colour", F_WindowSetColour},
    {"window_get_color", F_WindowGetColour},
    {"window_get_colour", F_WindowGetColour},
    {"window_enable_borderless_fullscreen", F_WindowEnableBorderlessFullscreen},
    {"window_get_borderless_fullscreen", F_WindowGetBorderlessFullscreen},
    {"window_set_min_width", F_WindowSetMinWidth},
    {"window_set_max_width", F_WindowSetMaxWidth},
    {"window_set_min_height", F_WindowSetMinHeight},
    {"window_set_max_height", F_WindowSetMaxHeight},
    {"window_set_position", F_WindowSetPosition},
    {"window_set_size", F_WindowSetSize},
    {"window_set_rectangle", F_WindowSetRectangle},
    {"window_center", F_WindowCenter},
    {"window_default", Nothing},
    {"window_get_x", F_WindowGetX},
    {"window_get_y", F_WindowGetY},
    {"window_get_width", F_WindowGetWidth},
    {"window_get_height", F_WindowGetHeight},
    {"window_get_visible_rects", F_WindowGetVisibleRects},
    {"window_minimise", F_WindowMinimise},
    {"window_minimize", F_WindowMinimise},
    {"window_restore", F_WindowRestore},
    {"window_mouse_get_x", F_WindowMouseGetX},
    {"window_mouse_get_y", F_WindowMouseGetY},
    {"window_mouse_set", F_WindowMouseSet},
    {"window_mouse_set_locked", F_WindowMouseSetLocked},
    {"window_mouse_get_locked", F_WindowMouseGetLocked},
    {"window_mouse_get_delta_x", F_WindowMouseGetDeltaX},
    {"window_mouse_get_delta_y", F_WindowMouseGetDeltaY},
    {"window_view_mouse_get_x", F_WindowViewMouseGetX},
    {"window_view_mouse_get_y", F_WindowViewMouseGetY},
    {"window_view_mouse_set", Nothing},
    {"window_views_mouse_get_x", F_WindowViewsMouseGetX},
    {"window_views_mouse_get_y", F_WindowViewsMouseGetY},
    {"window_views_mouse_set", Nothing},
};

}  // namespace

void Window_GetDisplaySize(int32_t* width, int32_t* height) { DisplaySize(width, height); }

void Window_SetCalls(const WindowCalls* calls) { s_Calls = calls != nullptr ? calls : &kRealCalls; }

void Window_ApplySizeLimits() {
  const SharedRunnerBlock* b = g_SharedRunnerBlock;
  if (b == nullptr || !W().isOpen()) return;
  W().setSizeLimits(b->minWidth.load(), b->minHeight.load(), b->maxWidth.load(), b->maxHeight.load());
}

void Run_WindowFunctions_Register() {
  for (const Row& row : kRows) Function_Replace(row.name, row.handler);
}
