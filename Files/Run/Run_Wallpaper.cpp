#include "Files/Run/Run_Wallpaper.h"

#include <algorithm>

#include "Files/Run/Run_Window.h"
#include "Host/Window/Window.h"

namespace {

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
    if (r.top < i.top) out.push_back({r.left, r.top, r.right, i.top});
    if (i.bottom < r.bottom) out.push_back({r.left, i.bottom, r.right, r.bottom});
    if (r.left < i.left) out.push_back({r.left, i.top, i.left, i.bottom});
    if (i.right < r.right) out.push_back({i.right, i.top, r.right, i.bottom});
  }
  return out;
}

}  // namespace

bool WallpaperVisible(const ScreenRect& window, const std::vector<ScreenRect>& monitors,
                      const std::vector<StackedWindow>& windowsTopDown) {
  std::vector<std::vector<ScreenRect>> regions;
  for (const ScreenRect& m : monitors) {
    const ScreenRect i = Intersect(m, window);
    if (!Empty(i)) regions.push_back({i});
  }
  if (regions.empty()) return true;
  for (const StackedWindow& w : windowsTopDown) {
    if (w.isSelf) break;
    if (!w.visible || w.cloaked || w.translucent) continue;
    bool any = false;
    for (auto& region : regions) {
      if (!region.empty()) region = Subtract(region, w.rect);
      any = any || !region.empty();
    }
    if (!any) return false;
  }
  return true;
}

bool IsWallpaperVisible() {
  host::window::Rect win{};
  if (!host::window::GetMainWindowRect(&win)) return true;
  std::vector<ScreenRect> monitors;
  for (const host::window::Rect& m : host::window::DisplayBounds())
    monitors.push_back({m.x, m.y, m.x + m.w, m.y + m.h});
  // The host layer cannot list other applications' windows; only the
  // monitors decide.
  return WallpaperVisible({win.x, win.y, win.x + win.w, win.y + win.h}, monitors, {});
}
