/*
 * Opens the main window, keeps its messages flowing and takes it down again. Creation picks a size
 * from the wallpaper area, an inherited shared block or the header fitted to the screen, then
 * fills g_RunnerWindow and installs the input handler and the pump hook. From then on the hook
 * turns a close into the end of the game, until destruction removes both hooks and shuts video
 * down.
 */
#include "Files/Run/Run_MainWindow.h"

#include "Files/Base/Console.h"
#include "Files/Code/Code_Runner.h"
#include "Files/Debug/Debug_State.h"
#include "Files/Game/Game_Load.h"
#include "Files/IO/Gamepad_DInput.h"
#include "Files/Run/Run_CommandLine.h"
#include "Files/Run/Run_Dialog.h"
#include "Files/Run/Run_Main.h"
#include "Files/Run/Run_Wallpaper.h"
#include "Files/Run/Run_Window.h"
#include "Files/Run/Run_WindowFunctions.h"
#include "Files/Run/Run_WindowProc.h"
#include "Host/Thread/Thread.h"
#include "Host/Window/Window.h"
#include "Host/Window/WindowInput.h"

namespace {

// The last cursor constant sent to the window layer, which is not asked for it; -1 while no window
// exists.
int32_t s_Cursor = -1;

// The window layer's messages; a close or quit ends the game.
void PumpMainWindow() {
  // The hook does nothing on other threads, so window messages and dialogs are handled on the main
  // thread alone.
  if (!host::IsMainThread()) return;
  if (!host::window::Pump()) {
    g_GameRunning = false;
    DebuggerState.quitRequested = true;
  }
  Dialog_Pump();
}

}  // namespace

// The second step works on the result of the first, so both may shrink the size. With the aspect
// kept, 2048 x 1536 on a 1024 x 576 screen first halves to 1024 x 768, then scales by 0.75 to 768
// x 576; without it the result is 1024 x 576. A screen size of 0, as with no displays, skips that
// axis.
WindowFit FitWindowToScreen(int32_t width, int32_t height, int32_t screenWidth, int32_t screenHeight, bool keepAspect,
                            int32_t decorationHeight) {
  WindowFit f{width, height};
  if (screenWidth > 0 && f.width > screenWidth) {
    // The ratio must be taken before f.width is overwritten, or it would come out as 1.
    const float scale = static_cast<float>(screenWidth) / static_cast<float>(f.width);
    f.width = screenWidth;
    if (keepAspect) f.height = static_cast<int32_t>(static_cast<float>(f.height) * scale);
  }
  const int32_t available = screenHeight - decorationHeight;
  if (screenHeight > 0 && f.height > available) {
    const float scale = static_cast<float>(available) / static_cast<float>(f.height);
    f.height = available;
    if (keepAspect) f.width = static_cast<int32_t>(static_cast<float>(f.width) * scale);
  }
  return f;
}

host::window::Rect WallpaperArea(const std::vector<host::window::Rect>& displays, int32_t primary, int32_t mode,
                                 int32_t index) {
  if (displays.empty()) return {};
  if (mode == kMonitorSpan) {
    // Seeded from the first display, not from 0, so the origin is not drawn into the area when no
    // display touches it. Displays of 1920 x 1080 at 0,0 and 1280 x 1024 at -1280,0 give left
    // -1280, right 1920 and so 3200 x 1080.
    int32_t left = displays[0].x, top = displays[0].y;
    int32_t right = left + displays[0].w, bottom = top + displays[0].h;
    for (const host::window::Rect& d : displays) {
      left = d.x < left ? d.x : left;
      top = d.y < top ? d.y : top;
      right = d.x + d.w > right ? d.x + d.w : right;
      bottom = d.y + d.h > bottom ? d.y + d.h : bottom;
    }
    return {left, top, right - left, bottom - top};
  }
  const int32_t count = static_cast<int32_t>(displays.size());
  if (mode == kMonitorIndex && index >= 0 && index < count) return displays[static_cast<size_t>(index)];
  // Also reached by an index out of range; a primary out of range falls back to the first display.
  return displays[static_cast<size_t>(primary >= 0 && primary < count ? primary : 0)];
}

bool CreateMainWindow() {
  if (!host::window::InitVideo()) {
    ReleaseConsole->Output("Failed to create mainwindow\n");
    ErrorConsole->Output("%s\n", host::window::Error());
    return false;
  }
  int32_t primary = 0;
  const auto displays = host::window::DisplayBounds(&primary);
  const int32_t screenW = displays.empty() ? 0 : displays[static_cast<size_t>(primary)].w;
  const int32_t screenH = displays.empty() ? 0 : displays[static_cast<size_t>(primary)].h;
  const uint32_t flags = GeneralInfo.windowFlags;
  // Each axis falls back on its own: a header of 0 x 600 gives 640 x 600.
  int32_t w = GeneralInfo.windowWidth > 0 ? GeneralInfo.windowWidth : 640;
  int32_t h = GeneralInfo.windowHeight > 0 ? GeneralInfo.windowHeight : 480;
  SharedRunnerBlock* block = g_SharedRunnerBlock;
  int32_t x = host::window::kCentred, y = host::window::kCentred;
  const bool wallpaper = LiveWallpaperMode != 0;
  const host::window::Rect area = WallpaperArea(displays, primary, g_WallpaperMonitorMode, g_WallpaperMonitorIndex);
  // A wallpaper whose area is empty falls through to the ordinary sizes below.
  if (wallpaper && area.w > 0 && area.h > 0) {
    // The wallpaper covers its display area; that becomes the game size.
    x = area.x, y = area.y, w = area.w, h = area.h;
    GeneralInfo.windowWidth = w;
    GeneralInfo.windowHeight = h;
  } else if (block != nullptr && g_SharedRunnerBlockInherited) {
    // An inherited size is used as it stands, without fitting it to the screen.
    w = block->clientWidth.load();
    h = block->clientHeight.load();
  } else {
    // The window manager's decorations cannot be measured before a window
    // exists; they are taken as none.
    const WindowFit fit = FitWindowToScreen(w, h, screenW, screenH, (flags & kWindowFlagKeepAspect) != 0, 0);
    w = fit.width;
    h = fit.height;
  }
  host::window::WindowOptions options;
  options.fullscreen = (flags & GENERAL_FLAG_FULLSCREEN) != 0;
  options.resizable = (flags & kWindowFlagResizable) != 0;
  options.borderless = (flags & kWindowFlagBorderless) != 0 || wallpaper;
  // Wallpaper mode overrides the header's fullscreen flag, since the window has to keep the area
  // chosen above.
  if (wallpaper) options.fullscreen = false;
  options.opengl = true;
  DebugConsole->Output("CreateWindowEx\n");
  const char* caption = GeneralInfo.displayName[0] != '\0' ? GeneralInfo.displayName : GeneralInfo.projectName;
  if (!host::window::Open(caption, x, y, w, h, options)) {
    ReleaseConsole->Output("Failed to create mainwindow\n");
    ErrorConsole->Output("%s\n", host::window::Error());
    // Undoes InitVideo; no handler or hook is installed yet, so nothing else needs taking back.
    host::window::QuitVideo();
    return false;
  }
  SetWindowCaption(caption);
  Window_ApplySizeLimits();
  host::window::SetInputHandler(RunnerWindowInput);
  // The joystick slots exist whether or not joysticks are read.
  DInput_CreateSlotPool();
  g_RunnerWindow.clientWidth = w;
  g_RunnerWindow.clientHeight = h;
  g_RunnerWindow.windowedWidth = w;
  g_RunnerWindow.windowedHeight = h;
  g_RunnerWindow.screenWidth = wallpaper && area.w > 0 ? area.w : screenW;
  g_RunnerWindow.screenHeight = wallpaper && area.h > 0 ? area.h : screenH;
  if (wallpaper) {
    // The origin the desktop mouse is measured from.
    g_RunnerWindow.clientScreenX = area.x;
    g_RunnerWindow.clientScreenY = area.y;
    // The rectangle is passed as edges, not as a size: x 1920 with width 1280 gives a right edge
    // of 3200.
    if (area.w > 0 && area.h > 0) PlaceWallpaperWindow({area.x, area.y, area.x + area.w, area.y + area.h});
  }
  if (block != nullptr) {
    block->displayWidth.store(w);
    block->displayHeight.store(h);
  }
  // This choice holds until PrepareGame sets the cursor again from the game options.
  if ((flags & kWindowFlagShowCursor) != 0) {
    host::window::SetCursor(0);
    s_Cursor = 0;
  } else {
    host::window::SetCursor(-1);
    s_Cursor = -1;
  }
  // Installed last, so a pump through the hook finds the window, its record and the input handler
  // ready.
  SetPumpWindowMessagesHook(PumpMainWindow);
  return true;
}

// The hooks and the input handler go before the video system, so no later pump or input call
// reaches a closed window layer.
void DestroyMainWindow() {
  SetDesktopMouseHook(false);
  SetPumpWindowMessagesHook(nullptr);
  host::window::SetInputHandler(nullptr);
  host::window::QuitVideo();
  s_Cursor = -1;
}

int32_t MainWindowCursor() { return s_Cursor; }

void Window_SetCursor(int32_t cursor) {
  host::window::SetCursor(cursor);
  s_Cursor = cursor;
}
