/*
 * Checks how points travel between the window, the application surface, the view ports and the
 * room, and how size and full screen requests are queued. The fixture puts its own back buffer
 * size, shared block and surface state in place of the real ones. Mapping through a view works
 * from snapshots, so a test sets up the room and its views, takes the snapshots and then asks for
 * positions. The expected values depend on scale factors chosen to be easy to follow by hand.
 */
#include "Files/Run/Run_WindowMapping.h"

#include <gtest/gtest.h>

#include "Files/Graphics/Graphics_Camera.h"
#include "Files/Room/Room_Cameras.h"
#include "Files/Room/Room_Main.h"
#include "Files/Run/Run_Draw.h"
#include "Files/Run/Run_Views.h"
#include "Files/Run/Run_Window.h"
#include "Files/Run/Run_WindowProc.h"
#include "support/StateGuard.h"

namespace {

// Globals because the draw services are plain functions without captures. A test sets them before
// it asks for a mapping.
int32_t g_backWidth = 0, g_backHeight = 0;

class WindowMapping : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = g_ApplicationSurface;
    DrawServices s;
    s.backBufferWidth = [] { return g_backWidth; };
    s.backBufferHeight = [] { return g_backHeight; };
    Draw_SetServices(s);
    savedBlock_ = g_SharedRunnerBlock;
    // The shared block is replaced by a member of the fixture. TearDown has to put the old pointer
    // back, or it would point into a fixture that no longer exists.
    g_SharedRunnerBlock = &block_;
    g_WindowResize = WindowResizeState{};
  }
  void TearDown() override {
    Draw_SetServices({});
    g_ApplicationSurface = saved_;
    g_SharedRunnerBlock = savedBlock_;
    g_WindowResize = WindowResizeState{};
    // Snapshots and port scales are global and would otherwise carry a test's views into the next
    // one.
    Views_Clear();
    g_PortScaleX = g_PortScaleY = 1.0f;
  }
  static void Surface(int32_t w, int32_t h, bool keep) {
    g_ApplicationSurface.inUse = true;
    g_ApplicationSurface.keepAspect = keep;
    g_ApplicationSurface.wantedWidth = w;
    g_ApplicationSurface.wantedHeight = h;
  }
  // A 640 x 480 window, back buffer and application surface.
  void Window640() {
    g_backWidth = 640;
    g_backHeight = 480;
    block_.displayWidth = 640;
    block_.displayHeight = 480;
    Surface(640, 480, false);
  }
  test::StateGuard guard_;
  ApplicationSurfaceState saved_;
  SharedRunnerBlock block_;
  SharedRunnerBlock* savedBlock_ = nullptr;
};

TEST_F(WindowMapping, LetterboxBarsRoundHalvesToEven) {
  struct Case {
    int32_t W, H;
    int32_t x1, y1;
  } cases[] = {
      {1001, 480, 180, 0},  // 180.5 -> 180
      {1003, 480, 182, 0},  // 181.5 -> 182
      {640, 481, 0, 0},  // 0.5 -> 0
      {640, 483, 0, 2},  // 1.5 -> 2
  };
  Surface(640, 480, true);
  for (const Case& c : cases) {
    g_backWidth = c.W;
    g_backHeight = c.H;
    const LetterboxBars bars = Window_GetLetterboxBars();
    EXPECT_EQ(bars.x1, c.x1) << c.W << "x" << c.H;
    EXPECT_EQ(bars.y1, c.y1) << c.W << "x" << c.H;
  }
  // The surface grows by 1080 / 480 = 2.25 to 1440 x 1080. That leaves (1920 - 1440) / 2 = 240 on
  // each side, so the picture runs from 240 to 240 + 1440 = 1680 and fills the height.
  g_backWidth = 1920;
  g_backHeight = 1080;
  int32_t x1, y1, x2, y2;
  Window_GetAppSurfaceRect(&x1, &y1, &x2, &y2);
  EXPECT_EQ(x1, 240);
  EXPECT_EQ(x2, 1680);
  EXPECT_EQ(y2, 1080);
  // Without keepAspect the surface is stretched over the whole back buffer, and the bars vanish
  // even at 1920 x 1080.
  Surface(640, 480, false);
  EXPECT_EQ(Window_GetLetterboxBars().x1, 0);
}

TEST_F(WindowMapping, TheTopmostViewHoldingThePointWins) {
  Window640();
  CRoom room;
  room.viewsEnabled = 1;
  RoomView a, b;
  a.visible = b.visible = 1;
  a.portWidth = 640;
  a.portHeight = 480;
  a.viewWidth = 320;
  a.viewHeight = 240;
  b.portX = 100;
  b.portY = 100;
  b.portWidth = b.portHeight = 100;
  b.viewWidth = b.viewHeight = 100;
  room.views[0] = &a;
  room.views[1] = &b;
  CRoom* savedRoom = g_CurrentRoom;
  g_CurrentRoom = &room;
  // The lookups below go through these snapshots. View 0 covers the whole window and view 1 the
  // square from 100 to 200, so 150,150 lies in both and the higher index wins, while 50,50 lies in
  // view 0 alone and 700,50 in neither.
  Views_TakeSnapshots(&room, 640, 480);
  g_PortScaleX = g_PortScaleY = 1.0f;
  EXPECT_EQ(Window_GetViewsMousePos(150, 150), 1);
  EXPECT_EQ(Window_GetViewsMousePos(50, 50), 0);
  EXPECT_EQ(Window_GetViewsMousePos(700, 50), -1);
  // A window with no client area maps without dividing by zero.
  block_.displayWidth = 0;
  Window_GetViewsMousePos(10, 10);
  g_CurrentRoom = savedRoom;
  // The views are local objects that are destroyed before the room, so the room drops its pointers
  // to them first.
  for (RoomView*& v : room.views) v = nullptr;
}

TEST_F(WindowMapping, ViewCamerasMapTheMouseIntoTheRoomAndBack) {
  Window640();
  CRoom room;
  room.viewsEnabled = 1;
  room.width = 1280;
  room.height = 960;
  RoomView v;
  v.visible = 1;
  v.viewX = 1000;
  v.viewY = 2000;
  v.viewWidth = 400;
  v.viewHeight = 300;
  v.portX = 100;
  v.portY = 50;
  v.portWidth = 200;
  v.portHeight = 150;
  CCamera* camera = Camera_CreateFromRoomView(&v);
  ASSERT_NE(camera, nullptr);
  // The view refers to its camera by id, and this link is what makes the mapping answer with the
  // camera created above.
  v.cameraId = camera->id;
  room.views[1] = &v;
  CRoom* savedRoom = g_CurrentRoom;
  g_CurrentRoom = &room;
  int32_t x = -7, y = -7;
  // Not drawn yet: nothing.
  EXPECT_EQ(Window_GetViewMousePos(1, 150, 125, true, &x, &y), nullptr);
  EXPECT_EQ(x, -7);
  Views_TakeSnapshots(&room, 200, 150);
  g_PortScaleX = g_PortScaleY = 1.0f;
  // With false the answer is relative to the port: 150 - 100 = 50 and 125 - 50 = 75. With true it
  // goes on into the room, where a 200 wide port shows 400 units: 1000 + 50 * 2 = 1100 and 2000 +
  // 75 * 2 = 2150.
  EXPECT_EQ(Window_GetViewMousePos(1, 150, 125, false, &x, &y), camera);
  EXPECT_EQ(x, 50);  // in the port
  EXPECT_EQ(y, 75);
  EXPECT_EQ(Window_GetViewMousePos(1, 150, 125, true, &x, &y), camera);
  EXPECT_EQ(x, 1100);  // a port twice the view's size in the room
  EXPECT_EQ(y, 2150);
  Window_RoomToWindowPos(1, 1100, 2150, &x, &y);
  EXPECT_EQ(x, 150);
  EXPECT_EQ(y, 125);
  Window_RoomToWindowPos(5, 10.5f, 11.5f, &x, &y);  // no such view: the point, halves to even
  EXPECT_EQ(x, 10);
  EXPECT_EQ(y, 12);
  // Outside every port the lowest view tried still maps the point.
  Window_GetDeviceMousePos(0, 0, &x, &y, 1);
  EXPECT_EQ(x, 800);
  EXPECT_EQ(y, 1900);
  // Without views the window spans the room.
  room.viewsEnabled = 0;
  Views_TakeSnapshots(&room, 640, 480);
  // A 640 x 480 window over a 1280 x 960 room doubles both coordinates, so its centre lands on
  // 640,480.
  Window_GetDeviceMousePos(320, 240, &x, &y, 1);
  EXPECT_EQ(x, 640);
  EXPECT_EQ(y, 480);
  g_CurrentRoom = savedRoom;
  room.views[1] = nullptr;
  Camera_Destroy(camera->id);
}

TEST_F(WindowMapping, SizeAndFullscreenRequests) {
  const RunnerWindowState savedWindow = g_RunnerWindow;
  g_RunnerWindow.clientWidth = 800;
  g_RunnerWindow.clientHeight = 600;
  g_RunnerWindow.fullScreen = false;
  Window_SetSize(800, 600);  // the current size: only recorded
  EXPECT_EQ(g_WindowResize.requestedWidth, 800);
  EXPECT_FALSE(g_WindowResize.resized);
  Window_SetSize(1024, 768);
  EXPECT_TRUE(g_WindowResize.resized);
  EXPECT_EQ(g_WindowResize.countdown, 10);
  g_WindowResize = WindowResizeState{};
  Window_SetFullscreen(true);
  EXPECT_EQ(g_WindowResize.countdown, 10);
  // A value between 0 and 10 tells a restarted countdown from one left alone. The request itself
  // is kept in the shared block, where it is read below.
  g_WindowResize.countdown = 3;
  Window_SetFullscreen(true);  // already fullscreen: no second reset
  EXPECT_EQ(g_WindowResize.countdown, 3);
  EXPECT_EQ(block_.fullScreen.load(), 1);
  g_RunnerWindow = savedWindow;
}

}  // namespace
