/*
 * Maps client points of the window onto the application surface, the view ports, the room and the
 * GUI, and takes size and fullscreen requests. A point first loses the letterbox bars and is
 * scaled onto the surface; a scan of the ports from the highest index down picks a view, and that
 * view's camera leads into the room. Where no view can take part, the point is scaled over the
 * entire room. The results depend on the view snapshots, the surface, the back buffer and the
 * shared block as they stand at the call. A size or mode request updates the window records and
 * starts a countdown to the resize.
 */
#include "Files/Run/Run_WindowMapping.h"

#include <cmath>

#include "Files/Graphics/Graphics_Camera.h"
#include "Files/Graphics/Graphics_Display.h"
#include "Files/IO/IO_Gesture.h"
#include "Files/IO/IO_Main.h"
#include "Files/IO/IO_MouseEvents.h"
#include "Files/Room/Room_GuiSize.h"
#include "Files/Room/Room_Main.h"
#include "Files/Run/Run_Draw.h"
#include "Files/Run/Run_FrameLoop.h"
#include "Files/Run/Run_Main.h"
#include "Files/Run/Run_Views.h"
#include "Files/Run/Run_Window.h"
#include "Files/Run/Run_WindowProc.h"
#include "Host/Window/Window.h"
#include "multiplayer/rollback_input.h"
#include "Platform/Truncate.h"

namespace {

// Frames between a request and the resize. While the countdown is above 0, kMessageResize is
// ignored (Run_WindowProc.cpp), so the size event caused by the runner's own change does not come
// back as a new request.
constexpr int32_t kResetCountdown = 10;

int32_t RoundEven(float v) { return TruncToInt32(std::nearbyint(v)); }

// The window's size as the shared block keeps it.
void BlockSize(int32_t* w, int32_t* h) {
  *w = g_SharedRunnerBlock != nullptr ? g_SharedRunnerBlock->displayWidth.load() : 0;
  *h = g_SharedRunnerBlock != nullptr ? g_SharedRunnerBlock->displayHeight.load() : 0;
}

bool Letterboxed() {
  const ApplicationSurfaceState& app = g_ApplicationSurface;
  return app.inUse && app.keepAspect && app.wantedWidth > 0 && app.wantedHeight > 0;
}

// A screen view of the room that the scans may take.
const RoomView* ScreenView(const CRoom* room, int32_t k) {
  // The scans start at kViewSnapshotCount - 1, so an index beyond the room's views has to be
  // turned away before views[k] is read.
  if (room == nullptr || k >= kRoomViewCount || g_ViewSnapshots[k].active == 0) return nullptr;
  const RoomView* v = room->views[k];
  return v != nullptr && v->visible != 0 && v->surfaceId == -1 ? v : nullptr;
}

// Left and top edges belong to the port, right and bottom do not, so ports side by side never both
// claim a pixel: xport 0 with wport 320 holds columns 0 to 319.
bool PortHolds(const ViewSnapshot& s, int32_t px, int32_t py) {
  return s.xport <= static_cast<float>(px) && static_cast<float>(px) < s.xport + s.wport &&
         s.yport <= static_cast<float>(py) && static_cast<float>(py) < s.yport + s.hport;
}

void ScaledOntoRoom(const CRoom* room, int32_t x, int32_t y, int32_t* outX, int32_t* outY);

}  // namespace

LetterboxBars Window_GetLetterboxBars() {
  if (!Letterboxed()) return {0, 0};
  const auto W = static_cast<float>(Draw_BackBufferWidth());
  const auto H = static_cast<float>(Draw_BackBufferHeight());
  const float a =
      static_cast<float>(g_ApplicationSurface.wantedWidth) / static_cast<float>(g_ApplicationSurface.wantedHeight);
  // A surface of 200 by 100 (a = 2) in a back buffer of 800 by 600 fills the width, needs 800 / 2
  // = 400 rows and leaves (600 - 400) * 0.5 = 100 above and below.
  if (W / a < H) return {0, RoundEven((H - W / a) * 0.5f)};
  return {RoundEven((W - a * H) * 0.5f), 0};
}

void Window_GetAppSurfaceRect(int32_t* x1, int32_t* y1, int32_t* x2, int32_t* y2) {
  const int32_t W = Draw_BackBufferWidth(), H = Draw_BackBufferHeight();
  *x1 = *y1 = 0;
  *x2 = W;
  *y2 = H;
  if (!Letterboxed()) return;
  const float a =
      static_cast<float>(g_ApplicationSurface.wantedWidth) / static_cast<float>(g_ApplicationSurface.wantedHeight);
  // The far edge is counted from the rounded bar, which keeps the picture's size. With a 200 by
  // 100 surface in 800 by 605, the bar of 102.5 becomes 102 and the rectangle runs from 102 to
  // 502; the odd row goes below.
  const LetterboxBars bars = Window_GetLetterboxBars();
  if (static_cast<float>(W) / a < static_cast<float>(H)) {
    *y1 = bars.y1;
    *y2 = RoundEven(static_cast<float>(bars.y1) + static_cast<float>(W) / a);
  } else {
    *x1 = bars.x1;
    *x2 = RoundEven(static_cast<float>(bars.x1) + a * static_cast<float>(H));
  }
}

void Window_ClientToSurface(int32_t x, int32_t y, int32_t* sx, int32_t* sy) {
  const LetterboxBars bars = Window_GetLetterboxBars();
  int32_t bw = 0, bh = 0;
  BlockSize(&bw, &bh);
  const ApplicationSurfaceState& app = g_ApplicationSurface;
  const auto w = static_cast<float>(app.inUse ? app.wantedWidth : Draw_BackBufferWidth());
  const auto h = static_cast<float>(app.inUse ? app.wantedHeight : Draw_BackBufferHeight());
  // A window with no client area between the bars, or a zero port scale,
  // maps without scaling rather than dividing by zero.
  const auto spanW = static_cast<float>(bw - 2 * bars.x1), spanH = static_cast<float>(bh - 2 * bars.y1);
  // For a 200 by 100 surface in an 800 by 600 window with bars of 100 rows, the spans are 800 and
  // 400 and both factors 0.25, so the client point (400, 300) becomes (100, 50). A port scale of 2
  // makes that (50, 25).
  float fx = spanW > 0.0f ? w / spanW : 1.0f;
  float fy = spanH > 0.0f ? h / spanH : 1.0f;
  if (g_PortScaleX != 0.0f) fx /= g_PortScaleX;
  if (g_PortScaleY != 0.0f) fy /= g_PortScaleY;
  *sx = static_cast<int32_t>(static_cast<float>(x - bars.x1) * fx);
  *sy = static_cast<int32_t>(static_cast<float>(y - bars.y1) * fy);
}

int32_t Window_GetViewsMousePos(int32_t x, int32_t y) {
  const CRoom* room = Room_GetCurrent();
  if (room == nullptr) return -1;
  int32_t px = 0, py = 0;
  Window_ClientToSurface(x, y, &px, &py);
  for (int32_t k = kViewSnapshotCount - 1; k >= 0; --k) {
    if (ScreenView(room, k) == nullptr) continue;
    if (PortHolds(g_ViewSnapshots[k], px, py)) return k;
  }
  return -1;
}

CCamera* Window_GetViewMousePos(int32_t view, int32_t x, int32_t y, bool toRoom, int32_t* outX, int32_t* outY) {
  if (view < 0 || view >= kViewSnapshotCount) return nullptr;
  const ViewSnapshot& s = g_ViewSnapshots[view];
  // An empty port would divide by zero below. The outputs are still untouched here, and
  // Window_GetDeviceMousePos relies on that to keep the values it already has.
  if (s.active == 0 || s.wport == 0.0f || s.hport == 0.0f) return nullptr;
  int32_t sx = 0, sy = 0;
  Window_ClientToSurface(x, y, &sx, &sy);
  // Ports far outside the window wrap as 32-bit differences.
  const auto px = static_cast<int32_t>(static_cast<uint32_t>(sx) - static_cast<uint32_t>(TruncToInt32(s.xport)));
  const auto py = static_cast<int32_t>(static_cast<uint32_t>(sy) - static_cast<uint32_t>(TruncToInt32(s.yport)));
  *outX = px;
  *outY = py;
  CCamera* camera = Camera_Find(s.cameraId);
  if (camera == nullptr || !toRoom) return camera;
  camera->RebuildIfDirty();
  // The port is stretched to -1..1 and taken through the inverse matrix, which is why the camera
  // is rebuilt first. In a port 640 wide, px 320 gives nx 0 and px 480 gives 0.5. The 0.5 added
  // before truncating turns 99.7 into 100.
  const float nx = 2.0f * static_cast<float>(px) / s.wport - 1.0f;
  const float ny = 2.0f * static_cast<float>(py) / s.hport - 1.0f;
  const float* m = camera->inverseViewProjectionMatrix;
  *outX = TruncToInt32(nx * m[0] + ny * m[4] + m[12] + 0.5f);
  *outY = TruncToInt32(nx * m[1] + ny * m[5] + m[13] + 0.5f);
  return camera;
}

// The rounded room point goes into the outputs first, so each early return below leaves a defined
// answer.
void Window_RoomToWindowPos(int32_t view, float rx, float ry, int32_t* outX, int32_t* outY) {
  *outX = RoundEven(rx);
  *outY = RoundEven(ry);
  if (view < 0 || view >= kViewSnapshotCount) return;
  const ViewSnapshot& s = g_ViewSnapshots[view];
  if (s.active == 0 || s.wview == 0.0f || s.hview == 0.0f) return;
  CCamera* camera = Camera_Find(s.cameraId);
  if (camera == nullptr) return;
  camera->RebuildIfDirty();
  const float* v = camera->viewProjectionMatrix;
  // After the division by w, -1..1 becomes 0..1 and then the port: an x of 0 in a port 640 wide
  // that starts at 100 lands at 0.5 * 640 + 100 = 420.
  const float w = rx * v[3] + ry * v[7] + v[15];
  // A point on the camera's plane has no place on the screen.
  if (w == 0.0f) return;
  *outX = TruncToInt32(((rx * v[0] + ry * v[4] + v[12]) / w * 0.5f + 0.5f) * s.wport + s.xport);
  *outY = TruncToInt32(((rx * v[1] + ry * v[5] + v[13]) / w * 0.5f + 0.5f) * s.hport + s.yport);
}

void Window_RoomToPixel(float x, float y, int32_t* px, int32_t* py) {
  const CRoom* room = Room_GetCurrent();
  const int32_t k = FrameStats.view_current;
  if (room == nullptr || room->viewsEnabled == 0 || k < 0 || k >= kRoomViewCount || g_ViewSnapshots[k].active == 0) {
    *px = TruncToInt32(x);
    *py = TruncToInt32(y);
    return;
  }
  Window_RoomToWindowPos(k, x, y, px, py);
}

void Window_GetDeviceMousePos(int32_t x, int32_t y, int32_t* roomX, int32_t* roomY, int32_t toRoom) {
  const CRoom* room = Room_GetCurrent();
  int32_t outX = x, outY = y;
  bool viewed = false;
  if (room != nullptr) {
    int32_t sx = 0, sy = 0;
    Window_ClientToSurface(x, y, &sx, &sy);
    // Each screen view passed writes its own mapping, and the scan stops at the port that holds
    // the point. With views 2 and 0 on screen, a point in port 2 stops there, while a point in
    // neither port ends with view 0's mapping, so a mouse outside the ports still gets a room
    // position.
    for (int32_t k = kViewSnapshotCount - 1; k >= 0; --k) {
      if (ScreenView(room, k) == nullptr) continue;
      viewed = true;
      Window_GetViewMousePos(k, x, y, toRoom != 0, &outX, &outY);
      if (PortHolds(g_ViewSnapshots[k], sx, sy)) break;
    }
  }
  if (!viewed) ScaledOntoRoom(room, x, y, &outX, &outY);
  if (roomX != nullptr) *roomX = outX;
  if (roomY != nullptr) *roomY = outY;
}

namespace {

// The span between the bars stands for the room's full size: with side bars of 20, a window 540
// wide and a room 1000 wide, the factor is 1000 / 500 = 2 and client x 120 becomes 200.
void ScaledOntoRoom(const CRoom* room, int32_t x, int32_t y, int32_t* outX, int32_t* outY) {
  const LetterboxBars bars = Window_GetLetterboxBars();
  int32_t bw = 0, bh = 0;
  BlockSize(&bw, &bh);
  const float spanW = static_cast<float>(bw - 2 * bars.x1), spanH = static_cast<float>(bh - 2 * bars.y1);
  // Without a room, or a window with nothing between the bars, the factor is 1.
  const float fx = room != nullptr && spanW > 0.0f ? static_cast<float>(room->width) / spanW : 1.0f;
  const float fy = room != nullptr && spanH > 0.0f ? static_cast<float>(room->height) / spanH : 1.0f;
  *outX = static_cast<int32_t>(static_cast<float>(x - bars.x1) * fx);
  *outY = static_cast<int32_t>(static_cast<float>(y - bars.y1) * fy);
}

// The room point as seen from the view whose port holds the window point.
void ViewRelative(const CRoom* room, int32_t wx, int32_t wy, float rx, float ry, float* outX, float* outY) {
  if (room != nullptr && room->viewsEnabled != 0) {
    int32_t px = 0, py = 0;
    Window_ClientToSurface(wx, wy, &px, &py);
    for (int32_t k = kViewSnapshotCount - 1; k >= 0; --k) {
      if (ScreenView(room, k) == nullptr || !PortHolds(g_ViewSnapshots[k], px, py)) continue;
      if (const CCamera* camera = Camera_Find(g_ViewSnapshots[k].cameraId)) {
        *outX = rx - camera->viewX;
        *outY = ry - camera->viewY;
        return;
      }
      // The first port found to hold the point settles the matter: when its camera is missing,
      // lower views are not tried and the point is scaled onto the room.
      break;
    }
  }
  int32_t x = 0, y = 0;
  ScaledOntoRoom(room, wx, wy, &x, &y);
  *outX = static_cast<float>(x);
  *outY = static_cast<float>(y);
}

}  // namespace

void Window_GetMouseStepPositions(MouseStepPositions* out) {
  const CRoom* room = Room_GetCurrent();
  const int32_t wx = MouseWindowX[0], wy = MouseWindowY[0];
  int32_t rx = wx, ry = wy;
  if (room != nullptr) Window_GetDeviceMousePos(wx, wy, &rx, &ry, 1);
  out->roomX = static_cast<float>(rx);
  out->roomY = static_cast<float>(ry);
  ViewRelative(room, wx, wy, out->roomX, out->roomY, &out->viewX, &out->viewY);
  const float (&m)[4][4] = g_WindowToGUIMatrix;
  const auto fx = static_cast<float>(wx), fy = static_cast<float>(wy);
  out->guiX = fx * m[0][0] + fy * m[1][0] + m[3][0];
  out->guiY = fx * m[0][1] + fy * m[1][1] + m[3][1];
}

GestureServices Window_GestureServices() {
  GestureServices s;
  s.toRoom = [](int32_t x, int32_t y, int32_t* rx, int32_t* ry) { Window_GetDeviceMousePos(x, y, rx, ry, 1); };
  s.viewAt = Window_GetViewsMousePos;
  s.throughView = [](int32_t view, int32_t x, int32_t y, int32_t* rx, int32_t* ry) {
    Window_GetViewMousePos(view, x, y, true, rx, ry);
  };
  s.viewRelative = [](int32_t x, int32_t y, float rx, float ry, float* vx, float* vy) {
    ViewRelative(Room_GetCurrent(), x, y, rx, ry, vx, vy);
  };
  return s;
}

void Window_SetSize(int32_t width, int32_t height) {
  if (width <= 0 || height <= 0) return;
  WindowResizeState& r = g_WindowResize;
  r.requestedWidth = width;
  r.requestedHeight = height;
  g_Display.pendingWidth = width;
  g_Display.pendingHeight = height;
  if (width == g_RunnerWindow.clientWidth && height == g_RunnerWindow.clientHeight) return;
  g_RunnerWindow.windowWidth = width;
  g_RunnerWindow.windowHeight = height;
  g_RunnerWindow.clientWidth = width;
  g_RunnerWindow.clientHeight = height;
  if (g_RunnerWindow.fullScreen) return;
  // A shorter countdown starts over at 10 and a longer one keeps its length, but a 1 is left alone
  // so that a resize about to happen is not put off: 0 and 4 become 10, 1 stays 1, 15 stays 15.
  if (r.countdown <= kResetCountdown && r.countdown != 1) r.countdown = kResetCountdown;
  r.resized = true;
  RequestWindowResize(r.countdown);
  g_Display.keepWindowPosition = true;
  GR_Window_Resize();
}

void Window_SetFullscreen(bool on) {
  if (g_RunnerWindow.fullScreen == on) return;
  g_RunnerWindow.fullScreen = on;
  if (g_SharedRunnerBlock != nullptr) g_SharedRunnerBlock->fullScreen.store(on ? 1 : 0);
  if (on) {
    // The windowed size comes back when full screen ends.
    g_Display.returnWidth = g_Display.windowWidth;
    g_Display.returnHeight = g_Display.windowHeight;
  }
  g_Display.fullscreenWanted = on;
  // The last frame reaches the window before its mode changes.
  Graphics::ShowPendingFrame();
  // Without the borderless mode the window is not touched here and the countdown brings the
  // change. Leaving borderless full screen gives back only the border at this point.
  if (!g_Display.borderlessFullscreen) {
    g_Display.keepWindowPosition = true;
  } else if (on) {
    // Borderless full screen needs no mode switch: the window covers its monitor now.
    const Graphics::MonitorRect m = Graphics::GetMonitorRect();
    host::window::SetBordered(false);
    host::window::SetWindowRect({m.left, m.top, m.right - m.left, m.bottom - m.top});
  } else {
    host::window::SetBordered(g_Display.windowedBordered);
  }
  g_WindowResize.countdown = kResetCountdown;
  g_WindowResize.resized = true;
  RequestWindowResize(kResetCountdown);
}

int32_t Window_GetVisibleRects(std::vector<VisibleRect>* out, double x1, double y1, double x2, double y2) {
  const std::vector<host::window::Rect> displays = host::window::DisplayBounds();
  out->assign(displays.size(), VisibleRect{});  // values without an overlap stay 0
  for (size_t i = 0; i < displays.size(); ++i) {
    const host::window::Rect& d = displays[i];
    const double left = d.x, top = d.y, right = d.x + d.w, bottom = d.y + d.h;
    VisibleRect& r = (*out)[i];
    r.monitor[0] = left;
    r.monitor[1] = top;
    r.monitor[2] = right;
    r.monitor[3] = bottom;
    // A rectangle that only touches a monitor's edge has no overlap there. One from x 1800 to 2000
    // over two monitors side by side, each 1920 wide, gives 1800 to 1920 on the first and 1920 to
    // 2000 on the second.
    if (x2 > left && x1 < right && y2 > top && y1 < bottom) {
      r.overlap[0] = x1 > left ? x1 : left;
      r.overlap[1] = y1 > top ? y1 : top;
      r.overlap[2] = x2 < right ? x2 : right;
      r.overlap[3] = y2 < bottom ? y2 : bottom;
    }
  }
  return static_cast<int32_t>(displays.size());
}

namespace {
// Gives the mapping the four-parameter form the rollback hook takes; the constant below stores the
// pointer while statics are initialised.
void WindowToRoom(int32_t windowX, int32_t windowY, int32_t* roomX, int32_t* roomY) {
  Window_GetDeviceMousePos(windowX, windowY, roomX, roomY, 1);
}
}  // namespace

// Sampled rollback inputs map the mouse through the views.
[[maybe_unused]] const bool g_RollbackWindowToRoomInstalled = (RollbackWindowToRoom = &WindowToRoom, true);
