#include "Host/Window/Window.h"

#include <SDL2/SDL.h>

#include <algorithm>

#include "Host/Audio/Audio.h"
#include "Host/Dialog/TextDialog.h"
#include "Host/Gpu/DriverPin.h"
#include "Host/Window/WindowNative.h"

namespace host::window {

namespace {

bool s_VideoUp = false;
SDL_Window* s_Window = nullptr;
bool s_CloseAsked = false;
int32_t s_Cursor = -1;
SDL_Cursor* s_CursorTable[kCursorCount] = {};

// -1: a none entry. Cursors SDL has no shape for take the arrow.
constexpr int kCursorShapes[kCursorCount] = {
    SDL_SYSTEM_CURSOR_ARROW,     -1,
    SDL_SYSTEM_CURSOR_CROSSHAIR, SDL_SYSTEM_CURSOR_IBEAM,
    SDL_SYSTEM_CURSOR_SIZENESW,  SDL_SYSTEM_CURSOR_SIZENS,
    SDL_SYSTEM_CURSOR_SIZENWSE,  SDL_SYSTEM_CURSOR_SIZEWE,
    SDL_SYSTEM_CURSOR_ARROW,     SDL_SYSTEM_CURSOR_WAIT,
    SDL_SYSTEM_CURSOR_HAND,      SDL_SYSTEM_CURSOR_NO,
    SDL_SYSTEM_CURSOR_WAITARROW, SDL_SYSTEM_CURSOR_ARROW,
    SDL_SYSTEM_CURSOR_SIZEALL,   -1,
};

void FreeCursors() {
  for (SDL_Cursor*& c : s_CursorTable) {
    if (c != nullptr) SDL_FreeCursor(c);
    c = nullptr;
  }
}

}  // namespace

bool InitVideo() {
  if (s_VideoUp) return true;
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
  s_VideoUp = true;
  s_CloseAsked = false;
  return true;
}

void QuitVideo() {
  Close();
  if (!s_VideoUp) return;
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
  s_VideoUp = false;
}

const char* Error() { return SDL_GetError(); }

void* NativeHandle() { return s_Window; }

int32_t WindowDisplayIndex() { return s_Window != nullptr ? SDL_GetWindowDisplayIndex(s_Window) : -1; }

int32_t DisplayRefreshRate(int32_t index) {
  SDL_DisplayMode mode;
  if (!s_VideoUp || SDL_GetCurrentDisplayMode(index, &mode) != 0) return 0;
  return mode.refresh_rate;
}

bool Open(const char* caption, int32_t x, int32_t y, int32_t width, int32_t height, const WindowOptions& options) {
  if (!s_VideoUp || s_Window != nullptr || width <= 0 || height <= 0) return false;
  Uint32 flags = options.hidden ? SDL_WINDOW_HIDDEN : SDL_WINDOW_SHOWN;
  if (options.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  if (options.resizable) flags |= SDL_WINDOW_RESIZABLE;
  if (options.borderless) flags |= SDL_WINDOW_BORDERLESS;
  if (options.opengl) flags |= SDL_WINDOW_OPENGL;
  // A frame may draw straight into the window: its clip masks, text clipping
  // and destination-alpha blends need what a surface has. The visual is
  // picked when the window is made.
  if (options.opengl) {
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);
  }
  s_Window = SDL_CreateWindow(caption != nullptr ? caption : "", x == kCentred ? SDL_WINDOWPOS_CENTERED : x,
                              y == kCentred ? SDL_WINDOWPOS_CENTERED : y, width, height, flags);
  // A system without OpenGL still gets its window (and no GPU device).
  if (s_Window == nullptr && options.opengl) {
    s_Window = SDL_CreateWindow(caption != nullptr ? caption : "", x == kCentred ? SDL_WINDOWPOS_CENTERED : x,
                                y == kCentred ? SDL_WINDOWPOS_CENTERED : y, width, height, flags & ~SDL_WINDOW_OPENGL);
  }
  if (s_Window == nullptr) return false;
  if (options.opengl) host::gpu::KeepDriverLoaded();
  s_CloseAsked = false;
  for (int32_t i = 0; i < kCursorCount; ++i)
    if (kCursorShapes[i] >= 0)
      s_CursorTable[i] = SDL_CreateSystemCursor(static_cast<SDL_SystemCursor>(kCursorShapes[i]));
  return true;
}

void Close() {
  FreeCursors();
  s_Cursor = -1;
  if (s_Window != nullptr) SDL_DestroyWindow(s_Window);
  s_Window = nullptr;
}

bool IsOpen() { return s_Window != nullptr; }

void WarpMouse(int32_t x, int32_t y) {
  if (s_Window != nullptr) SDL_WarpMouseInWindow(s_Window, x, y);
}

void WarpMouseScreen(int32_t x, int32_t y) {
  if (s_VideoUp) SDL_WarpMouseGlobal(x, y);
}

void Minimise() {
  if (s_Window != nullptr) SDL_MinimizeWindow(s_Window);
}

void Restore() {
  if (s_Window != nullptr) SDL_RestoreWindow(s_Window);
}

void BringToFront() {
  if (s_Window == nullptr) return;
  SDL_ShowWindow(s_Window);
  SDL_RaiseWindow(s_Window);
  // A moment on top gets past a window manager that keeps the focus where it is.
  SDL_SetWindowAlwaysOnTop(s_Window, SDL_TRUE);
  SDL_SetWindowAlwaysOnTop(s_Window, SDL_FALSE);
}

void SetSizeLimits(int32_t minWidth, int32_t minHeight, int32_t maxWidth, int32_t maxHeight) {
  if (s_Window == nullptr) return;
  // SDL refuses sizes below 1; a side without a maximum gets one no display reaches.
  constexpr int kNoMaximum = 65535;
  const int minW = minWidth > 0 ? minWidth : 1, minH = minHeight > 0 ? minHeight : 1;
  const int maxW = maxWidth > 0 ? std::max(maxWidth, minW) : kNoMaximum;
  const int maxH = maxHeight > 0 ? std::max(maxHeight, minH) : kNoMaximum;
  // SDL refuses a minimum above the maximum in force: open the maximum first.
  SDL_SetWindowMaximumSize(s_Window, kNoMaximum, kNoMaximum);
  SDL_SetWindowMinimumSize(s_Window, minW, minH);
  SDL_SetWindowMaximumSize(s_Window, maxW, maxH);
}

bool IsActive() { return s_Window != nullptr && (SDL_GetWindowFlags(s_Window) & SDL_WINDOW_INPUT_FOCUS) != 0; }

SDL_Window* MainSdlWindow() { return s_Window; }

void SetCaption(const char* caption) {
  if (s_Window != nullptr) SDL_SetWindowTitle(s_Window, caption != nullptr ? caption : "");
}

std::string Caption() { return s_Window != nullptr ? SDL_GetWindowTitle(s_Window) : ""; }

bool GetClientSize(int32_t* width, int32_t* height) {
  if (s_Window == nullptr) return false;
  int w = 0, h = 0;
  SDL_GetWindowSize(s_Window, &w, &h);
  *width = w;
  *height = h;
  return true;
}

bool PixelScale(float* x, float* y) {
  if (s_Window == nullptr) return false;
  int w = 0, h = 0, pw = 0, ph = 0;
  SDL_GetWindowSize(s_Window, &w, &h);
  SDL_GetWindowSizeInPixels(s_Window, &pw, &ph);
  // A window not laid out yet has no size: unscaled.
  *x = w > 0 && pw > 0 ? static_cast<float>(pw) / static_cast<float>(w) : 1.0f;
  *y = h > 0 && ph > 0 ? static_cast<float>(ph) / static_cast<float>(h) : 1.0f;
  return true;
}

bool GetMainWindowRect(Rect* rect) {
  if (s_Window == nullptr) return false;
  int x = 0, y = 0;
  SDL_GetWindowPosition(s_Window, &x, &y);
  rect->x = x;
  rect->y = y;
  return GetClientSize(&rect->w, &rect->h);
}

Frame FrameSize() {
  Frame f;
  if (s_Window == nullptr || (SDL_GetWindowFlags(s_Window) & SDL_WINDOW_BORDERLESS) != 0) return f;
  int top = 0, left = 0, bottom = 0, right = 0;
  if (SDL_GetWindowBordersSize(s_Window, &top, &left, &bottom, &right) != 0) return f;
  f.left = left;
  f.top = top;
  f.right = right;
  f.bottom = bottom;
  return f;
}

bool GetWindowRect(Rect* rect) {
  if (!GetMainWindowRect(rect)) return false;
  const Frame f = FrameSize();
  rect->x -= f.left;
  rect->y -= f.top;
  rect->w += f.left + f.right;
  rect->h += f.top + f.bottom;
  return true;
}

void SetWindowRect(const Rect& outer) {
  if (s_Window == nullptr) return;
  const Frame f = FrameSize();
  const int w = outer.w - f.left - f.right, h = outer.h - f.top - f.bottom;
  SDL_SetWindowPosition(s_Window, outer.x + f.left, outer.y + f.top);
  if (w > 0 && h > 0) SDL_SetWindowSize(s_Window, w, h);
}

void SetBordered(bool bordered) {
  if (s_Window != nullptr) SDL_SetWindowBordered(s_Window, bordered ? SDL_TRUE : SDL_FALSE);
}

std::vector<Rect> DisplayBounds(int32_t* primary) {
  std::vector<Rect> out;
  if (primary != nullptr) *primary = 0;
  if (!s_VideoUp) return out;
  const int n = SDL_GetNumVideoDisplays();
  for (int i = 0; i < n; ++i) {
    SDL_Rect r;
    if (SDL_GetDisplayBounds(i, &r) != 0) continue;
    out.push_back({r.x, r.y, r.w, r.h});
  }
  return out;
}

void CursorScreenPosition(int32_t* x, int32_t* y) {
  int cx = 0, cy = 0;
  if (s_VideoUp) SDL_GetGlobalMouseState(&cx, &cy);
  *x = cx;
  *y = cy;
}

bool Pump() {
  if (!s_VideoUp) return !s_CloseAsked;
  SDL_Event e;
  // A quit ends the pump at once; later messages stay queued.
  while (!s_CloseAsked && SDL_PollEvent(&e) != 0) {
    if (dialog::RouteDialogEvent(e)) continue;
    if (e.type == SDL_AUDIODEVICEADDED || e.type == SDL_AUDIODEVICEREMOVED) {
      audio::NoteDeviceEvent(e.type == SDL_AUDIODEVICEADDED, e.adevice.which, e.adevice.iscapture != 0);
      continue;
    }
    DispatchInput(e);
    if (e.type == SDL_QUIT) s_CloseAsked = true;
    if (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_CLOSE) s_CloseAsked = true;
  }
  return !s_CloseAsked;
}

void RequestClose() {
  if (!s_VideoUp) {
    s_CloseAsked = true;
    return;
  }
  SDL_Event e{};
  e.type = SDL_QUIT;
  SDL_PushEvent(&e);
}

bool CursorEntryShows(int32_t index) { return index >= 0 && index < kCursorCount && kCursorShapes[index] >= 0; }

void SetCursor(int32_t index) {
  if (!CursorEntryShows(index)) {
    s_Cursor = -1;
    if (s_VideoUp) SDL_ShowCursor(SDL_DISABLE);
    return;
  }
  s_Cursor = index;
  if (s_CursorTable[index] != nullptr) SDL_SetCursor(s_CursorTable[index]);
  if (s_VideoUp) SDL_ShowCursor(SDL_ENABLE);
}

int32_t CurrentCursor() { return s_Cursor; }

}  // namespace host::window
