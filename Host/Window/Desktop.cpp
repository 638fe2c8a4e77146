#include "Host/Window/Desktop.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include "Host/Window/WindowNative.h"

namespace host::window {

namespace {

struct X11Window {
  Display* display = nullptr;
  ::Window window = 0;
};

bool NativeWindow(X11Window* out) {
  SDL_Window* window = MainSdlWindow();
  if (window == nullptr) return false;
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
  out->display = info.info.x11.display;
  out->window = info.info.x11.window;
  return out->display != nullptr && out->window != 0;
}

Atom AtomOf(Display* display, const char* name) { return XInternAtom(display, name, False); }

}  // namespace

bool PlaceOnDesktop(const Rect& area) {
  X11Window x;
  if (!NativeWindow(&x) || area.w <= 0 || area.h <= 0) return false;
  // Window managers read the type when a window is mapped: unmap, retype, map.
  XUnmapWindow(x.display, x.window);
  XSync(x.display, False);
  const Atom type = AtomOf(x.display, "_NET_WM_WINDOW_TYPE_DESKTOP");
  XChangeProperty(x.display, x.window, AtomOf(x.display, "_NET_WM_WINDOW_TYPE"), XA_ATOM, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&type), 1);
  const Atom states[] = {AtomOf(x.display, "_NET_WM_STATE_BELOW"), AtomOf(x.display, "_NET_WM_STATE_SKIP_TASKBAR"),
                         AtomOf(x.display, "_NET_WM_STATE_SKIP_PAGER"), AtomOf(x.display, "_NET_WM_STATE_STICKY")};
  XChangeProperty(x.display, x.window, AtomOf(x.display, "_NET_WM_STATE"), XA_ATOM, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(states), 4);
  XMapWindow(x.display, x.window);
  XMoveResizeWindow(x.display, x.window, area.x, area.y, static_cast<unsigned>(area.w), static_cast<unsigned>(area.h));
  XLowerWindow(x.display, x.window);
  XSync(x.display, False);
  return true;
}

bool QueryDesktopPointer(DesktopPointer* pointer) {
  X11Window x;
  if (!NativeWindow(&x)) return false;
  ::Window root = 0, child = 0;
  int rootX = 0, rootY = 0, winX = 0, winY = 0;
  unsigned int mask = 0;
  if (!XQueryPointer(x.display, DefaultRootWindow(x.display), &root, &child, &rootX, &rootY, &winX, &winY, &mask))
    return false;
  pointer->x = rootX;
  pointer->y = rootY;
  pointer->buttons = ((mask & Button1Mask) != 0 ? 1u : 0u) | ((mask & Button3Mask) != 0 ? 2u : 0u) |
                     ((mask & Button2Mask) != 0 ? 4u : 0u);
  return true;
}

bool MainWindowHasFocus() {
  SDL_Window* window = MainSdlWindow();
  return window != nullptr && (SDL_GetWindowFlags(window) & SDL_WINDOW_INPUT_FOCUS) != 0;
}

}  // namespace host::window
