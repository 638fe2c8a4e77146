// Window resizes and the switches between windowed, exclusive full-screen
// and borderless full-screen modes. The runner records the request and
// counts the change down over a few frames; these are the steps it calls.
#include <cstdint>

#include "Files/Base/Console.h"
#include "Files/Graphics/Graphics_Batch.h"
#include "Files/Graphics/Graphics_Display.h"
#include "Files/Graphics/Graphics_Frame.h"
#include "Files/Graphics/Graphics_Matrix.h"
#include "Host/Window/Window.h"

namespace {

// Both halves have to be set for a request to count; -1 in either one means that no size is asked
// for.
bool PendingSize() { return g_Display.pendingWidth != -1 && g_Display.pendingHeight != -1; }

// The outer size of a client size in a style (a bare style adds nothing).
host::window::Rect Adjusted(int32_t x, int32_t y, int32_t w, int32_t h, bool bordered) {
  host::window::Rect r{x, y, w, h};
  if (!bordered) return r;
  // The frame grows the rectangle outwards, so the client area stays at (x, y). With a frame of 8
  // left, 31 top, 8 right and 8 bottom, a 640 x 480 client at (100, 100) becomes 656 x 519 at (92,
  // 69).
  const host::window::Frame f = host::window::FrameSize();
  r.x -= f.left;
  r.y -= f.top;
  r.w += f.left + f.right;
  r.h += f.top + f.bottom;
  return r;
}

// Places the window's outer rectangle at (x, y) with the outer size of w x h.
void PlaceAt(int32_t x, int32_t y, int32_t w, int32_t h, bool bordered) {
  // The last frame reaches the window at the size it was drawn for.
  Graphics::ShowPendingFrame();
  const host::window::Rect outer = Adjusted(x, y, w, h, bordered);
  // Only the outer size is taken from Adjusted; x and y already are the outer corner, as
  // GetWindowRect reports it.
  host::window::SetWindowRect({x, y, outer.w, outer.h});
}

// Centres a window of the window size on its monitor.
void Centre(bool bordered) {
  const Graphics::MonitorRect m = Graphics::GetMonitorRect();
  // The + 1 rounds an odd remainder up: 1920 - 641 leaves 1279, and (1279 + 1) / 2 puts the window
  // 640 from the monitor's left edge.
  const int32_t x = m.left + (m.right - m.left - g_Display.windowWidth + 1) / 2;
  const int32_t y = m.top + (m.bottom - m.top - g_Display.windowHeight + 1) / 2;
  PlaceAt(x, y, g_Display.windowWidth, g_Display.windowHeight, bordered);
}

// A window that lies on no monitor moves onto the nearest one.
void KeepOnScreen(int32_t bw, int32_t bh) {
  host::window::Rect client;
  if (!host::window::GetMainWindowRect(&client)) return;
  // Sums are made in 64 bits so that far-off coordinates cannot overflow, nor can the squared
  // distances below.
  const int64_t left = client.x, top = client.y, right = left + bw, bottom = top + bh;
  const std::vector<host::window::Rect> monitors = host::window::DisplayBounds();
  const host::window::Rect* nearest = nullptr;
  int64_t best = INT64_MAX;
  for (const host::window::Rect& m : monitors) {
    const int64_t ml = m.x, mt = m.y, mr = ml + m.w, mb = mt + m.h;
    // One shared pixel is enough to count as on screen, and the window is then left where it is.
    if (right > ml && left < mr && bottom > mt && top < mb) return;
    // The gap on an axis is 0 where the spans meet. A client whose left is 2000 beside a monitor
    // ending at 1920 has dx = 80; on a tie the earlier monitor in the list is kept.
    const int64_t dx = right < ml ? ml - right : (left > mr ? left - mr : 0);
    const int64_t dy = bottom < mt ? mt - bottom : (top > mb ? top - mb : 0);
    const int64_t d = dx * dx + dy * dy;
    if (d < best) {
      best = d;
      nearest = &m;
    }
  }
  if (nearest == nullptr) return;
  int64_t x = left, y = top;
  if (right < nearest->x) {
    x = nearest->x;
  } else if (left > nearest->x + nearest->w) {
    // The window ends up flush with the edge it was beyond: a 640 wide client right of a monitor
    // ending at 1920 gets x = 1280.
    x = nearest->x + nearest->w - bw;
  }
  if (bottom < nearest->y) {
    y = nearest->y;
  } else if (top > nearest->y + nearest->h) {
    y = nearest->y + nearest->h - bh;
  }
  // x and y are client coordinates here, unlike in PlaceAt, so the frame is taken off the position
  // as well as added to the size.
  const host::window::Frame f = g_Display.windowedBordered ? host::window::FrameSize() : host::window::Frame{};
  Graphics::ShowPendingFrame();
  host::window::SetWindowRect({static_cast<int32_t>(x) - f.left, static_cast<int32_t>(y) - f.top, bw + f.left + f.right,
                               bh + f.top + f.bottom});
}

}  // namespace

namespace Graphics {

void GetBlockSize(int32_t* width, int32_t* height) {
  if (g_Display.getBlockSize != nullptr) {
    g_Display.getBlockSize(width, height);
    return;
  }
  *width = g_Display.ownBlockWidth;
  *height = g_Display.ownBlockHeight;
}

void SetBlockSize(int32_t width, int32_t height) {
  // The own copy is written even when a setter is linked, so GetBlockSize has the last size set
  // here to fall back on without a getter.
  g_Display.ownBlockWidth = width;
  g_Display.ownBlockHeight = height;
  if (g_Display.setBlockSize != nullptr) g_Display.setBlockSize(width, height);
}

void ApplyPendingWindowSize() {
  // The request stays pending after this step, because ResizeWindow still needs it to settle the
  // swap chain and the shared size.
  if (g_Display.fullscreenWanted || g_Display.exclusiveFullscreen || !PendingSize()) return;
  host::window::Rect outer;
  if (!host::window::GetWindowRect(&outer)) return;
  PlaceAt(outer.x, outer.y, g_Display.pendingWidth, g_Display.pendingHeight, g_Display.windowedBordered);
  // The shared size has not changed yet and caps the render size: with 640 x 480 shared and 800 x
  // 600 pending, the window grows now but rendering stays at 640 x 480 until ResizeWindow.
  GR_Window_SetRenderSize(g_Display.pendingWidth, g_Display.pendingHeight);
}

void ResizeWindow() {
  Graphics::ShowPendingFrame();
  DisplayState& d = g_Display;
  g_DisplayTiming.vblankTimingOff = false;
  const bool wanted = d.fullscreenWanted;
  bool leaving;
  // A stored return size marks the way back from full screen. It stands in for a pending size only
  // when none was asked for, and is used up here so that the next resize does not apply it again.
  if (!wanted && d.returnWidth != -1 && d.returnHeight != -1) {
    leaving = true;
    if (!PendingSize()) {
      d.pendingWidth = d.returnWidth;
      d.pendingHeight = d.returnHeight;
    }
    d.returnWidth = d.returnHeight = -1;
  } else {
    leaving = d.exclusiveFullscreen;
  }
  // Staying means that exclusive full screen is on and still wanted; the window's size, style and
  // shared size are then left alone.
  const bool staying = wanted && leaving;
  const bool pending = PendingSize();
  // The comparison has to come before the window size is overwritten below. Coming back from 1920
  // x 1080 with a return size of 800 x 600 gives a new size of 800 x 600, so same is false and the
  // window is resized.
  const int32_t newWidth = pending && !staying ? d.pendingWidth : d.windowWidth;
  const int32_t newHeight = pending && !staying ? d.pendingHeight : d.windowHeight;
  const bool same = (newWidth == d.windowWidth && newHeight == d.windowHeight) || staying;
  if (same) d.keepWindowPosition = true;

  if (!wanted) {
    if (leaving) host::window::SetBordered(d.windowedBordered);
  } else if (!staying) {
    host::window::SetBordered(false);
    int32_t mw = 0, mh = 0;
    GetMonitorSize(&mw, &mh);
    d.windowWidth = d.displayWidth = mw;
    d.windowHeight = d.displayHeight = mh;
    SetBlockSize(mw, mh);
    // Borderless mode has to cover the monitor, so it is placed afresh even if the size comparison
    // asked to keep the position.
    if (d.borderlessFullscreen) d.keepWindowPosition = false;
  }
  if (pending && !staying && !wanted) {
    d.windowWidth = d.pendingWidth;
    d.windowHeight = d.pendingHeight;
  }

  if (!wanted) {
    if (pending) {
      d.windowedWidth = d.pendingWidth;
      d.windowedHeight = d.pendingHeight;
    }
    // A differing size can come only from a pending request, so the windowed size copied here is
    // the one just stored above.
    if (!same) {
      SetBlockSize(d.windowedWidth, d.windowedHeight);
      d.windowWidth = d.windowedWidth;
      d.windowHeight = d.windowedHeight;
    }
    int32_t bw = 0, bh = 0;
    GetBlockSize(&bw, &bh);
    CreateSwapChain(d.windowWidth, d.windowHeight, d.displayFlags);
    if (d.keepWindowPosition) {
      host::window::Rect outer;
      if (host::window::GetWindowRect(&outer)) PlaceAt(outer.x, outer.y, bw, bh, d.windowedBordered);
    } else {
      ErrorConsole->Output("Resizing window...");
      Centre(d.windowedBordered);
    }
    KeepOnScreen(bw, bh);
  } else {
    if (pending && !staying) {
      // A size asked for while entering full screen does not affect the monitor-sized window; it
      // is remembered as the windowed size.
      d.windowedWidth = d.pendingWidth;
      d.windowedHeight = d.pendingHeight;
    }
    if (!d.keepWindowPosition) {
      ErrorConsole->Output("Resizing fullscreen window...");
      Centre(false);
    }
    CreateSwapChain(d.windowWidth, d.windowHeight, d.displayFlags);
  }

  d.keepWindowPosition = false;
  RebuildScreenTexture(1);
  // This follows the update of the shared size, which limits the render size; in the other order
  // the old size would cap the new one.
  GR_Window_SetRenderSize(d.windowWidth, d.windowHeight);
  Clear(0, 0, 7, 1.0f);
  // While exclusive full screen stays on, the request was not applied, so it is kept for a later
  // change.
  if (!staying) d.pendingWidth = d.pendingHeight = -1;
}

bool ResizeWindowOk() {
  ResizeWindow();
  return true;
}

}  // namespace Graphics

void GR_Window_Resize() { Graphics::ApplyPendingWindowSize(); }

void GR_Window_SetRenderSize(int32_t w, int32_t h) {
  int32_t bw = 0, bh = 0;
  Graphics::GetBlockSize(&bw, &bh);
  if (w > bw) w = bw;
  if (h > bh) h = bh;
  // With an unchanged size the port, viewport and view are left as they are.
  if (w == g_Display.renderWidth && h == g_Display.renderHeight) return;
  g_Display.renderWidth = w;
  g_Display.renderHeight = h;
  if (Graphics::HasDevice()) {
    // Queued drawing goes out first, under the viewport it was queued for. Without a device only
    // the sizes and the view are updated.
    Graphics::FlushBatch();
    g_Port = PortRect{0, 0, w, h};
    Graphics::SetViewPort(0, 0, w, h);
  }
  GR_View_Set2D(0, 0, static_cast<float>(w), static_cast<float>(h), 0);
}
