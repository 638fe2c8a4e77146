/*
 * Checks the draw pass against a fake device built from lambdas, which record surfaces and draw
 * calls in globals instead of touching a GPU. The fixture saves the application surface state,
 * installs the fake services before a test and puts both back after it. A test then sets the
 * wanted size and aspect flags, runs DrawFrame and compares the recorded calls. Two tests stand
 * apart from the fixture: one feeds the composite rectangle arithmetic from a table, the other
 * scales room view ports to a target.
 */
#include "Files/Run/Run_Draw.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_Runner.h"
#include "Files/Code/ScriptArray.h"
#include "Files/Graphics/Graphics_Device.h"
#include "Files/Graphics/Graphics_Display.h"
#include "Files/Graphics/Graphics_Surface.h"
#include "Files/Room/Room_Main.h"
#include "Files/Run/Run_Display.h"
#include "Files/Run/Run_Views.h"
#include "Files/Run/Run_Window.h"
#include "support/BuiltinCall.h"
#include "support/ReportCapture.h"
#include "support/StateGuard.h"

namespace {

// With the aspect kept, the smaller of the two axis ratios scales both sides and the rest is split
// evenly. For 640x480 in 1920x1080 the ratios are 3 and 2.25, so the width is 640 * 2.25 = 1440
// and x is (1920 - 1440) / 2 = 240. A surface with a zero side has no ratio and gets the whole
// target.
TEST(DrawComposite, TheSurfaceKeepsItsAspectInsideTheTarget) {
  struct Case {
    float w, h, sw, sh;
    bool keep;
    DrawRect expected;
  } cases[] = {
      {1920, 1080, 640, 480, true, {240, 0, 1440, 1080}},  // pillarbox
      {640, 1080, 640, 480, true, {0, 300, 640, 480}},  // letterbox
      {1280, 960, 640, 480, true, {0, 0, 1280, 960}},  // same aspect
      {1920, 1080, 640, 480, false, {0, 0, 1920, 1080}},  // stretched
      {1920, 1080, 0, 480, true, {0, 0, 1920, 1080}},  // an empty surface
      {800, 500, 320, 240, true, {66.666664f, 0, 666.66669f, 500}},
  };
  for (const Case& c : cases) {
    const DrawRect r = Draw_CompositeRect(c.w, c.h, c.sw, c.sh, c.keep);
    EXPECT_FLOAT_EQ(r.x, c.expected.x) << c.w << "x" << c.h;
    EXPECT_FLOAT_EQ(r.y, c.expected.y);
    EXPECT_FLOAT_EQ(r.width, c.expected.width);
    EXPECT_FLOAT_EQ(r.height, c.expected.height);
  }
}

// A stand-in device: surfaces by id, a surface stack depth.
std::vector<int32_t> g_surfaces;
// One "x,y,w,h" entry per drawSurface call, so its size also tells how often the surface was
// drawn.
std::vector<std::string> g_drawn;
int32_t g_stackDepth = 0;

class DrawPass : public ::testing::Test {
 protected:
  void SetUp() override {
    g_surfaces.clear();
    g_drawn.clear();
    g_stackDepth = 0;
    // The application surface lives in globals, so its state is kept here and handed back in
    // TearDown, or the next test would start with this one's surface.
    saved_ = g_ApplicationSurface;
    savedId_ = ApplicationSurfaceId;
    savedAspect_ = g_Display.keepAspect;
    g_ApplicationSurface = ApplicationSurfaceState{};
    ApplicationSurfaceId = kNoApplicationSurface;
    DrawServices s;
    s.backBufferWidth = [] { return 1920; };
    s.backBufferHeight = [] { return 1080; };
    s.createSurface = [](int32_t, int32_t) {
      // The size is read before the push, so the first surface in a test gets id 7, the next 8
      // while none is freed.
      g_surfaces.push_back(static_cast<int32_t>(g_surfaces.size()) + 7);
      return g_surfaces.back();
    };
    s.surfaceExists = [](int32_t id) {
      for (int32_t s : g_surfaces)
        if (s == id) return true;
      return false;
    };
    s.freeSurface = [](int32_t id) { std::erase(g_surfaces, id); };
    s.drawSurface = [](int32_t, float x, float y, float w, float h) {
      // The casts cut off fractions; the rectangles compared through this list have whole
      // coordinates.
      g_drawn.push_back(std::to_string(int(x)) + "," + std::to_string(int(y)) + "," + std::to_string(int(w)) + "," +
                        std::to_string(int(h)));
    };
    s.surfaceStackDepth = [] { return g_stackDepth; };
    Draw_SetServices(s);
  }
  void TearDown() override {
    // An empty record drops the lambdas, so later tests don't draw into this fixture's lists.
    Draw_SetServices({});
    g_Display.keepAspect = savedAspect_;
    g_ApplicationSurface = saved_;
    ApplicationSurfaceId = savedId_;
  }
  test::StateGuard guard_;
  ApplicationSurfaceState saved_;
  int32_t savedId_ = 0;
  bool savedAspect_ = false;
};

TEST_F(DrawPass, TheApplicationSurfaceIsMadeCompositedAndFreed) {
  g_ApplicationSurface.wantedWidth = 640;
  g_ApplicationSurface.wantedHeight = 480;
  g_ApplicationSurface.keepAspect = true;
  g_Display.keepAspect = true;
  // The frame index is a running global, so the test compares against its value at the start
  // rather than a fixed number.
  const int32_t cursor = g_CursorImageIndex;
  DrawFrame();
  EXPECT_EQ(ApplicationSurfaceId, 7);
  EXPECT_EQ(g_drawn, (std::vector<std::string>{"240,0,1440,1080"}));
  EXPECT_EQ(g_CursorImageIndex, cursor + 1);
  // Turning the surface off makes the next frame free it and mark the id as freed. That frame
  // composites nothing, so the list of draws stays at the one entry from the first frame.
  g_ApplicationSurface.enabled = false;
  DrawFrame();
  EXPECT_EQ(ApplicationSurfaceId, kFreedSurfaceId);
  EXPECT_EQ(ApplicationSurfaceId, -17899859);
  EXPECT_FALSE(g_ApplicationSurface.inUse);
  EXPECT_EQ(g_drawn.size(), 1u);
  // A pending room change draws nothing and leaves the cursor frame.
  PendingRoomChange = 3;
  // The index stands at cursor + 2 after the two earlier frames and must still be there after this
  // one.
  DrawFrame();
  EXPECT_EQ(g_CursorImageIndex, cursor + 2);
}

// application_get_position reports the rectangle the composite drew,
// rounded, whatever the runner's own window record says.
TEST_F(DrawPass, TheReportedPositionIsWhereTheSurfaceWasDrawn) {
  struct Case {
    int32_t sw, sh;
    bool keep;
    std::string drawn;
    // Left, top, right and bottom, not a size: a draw at 240 that is 1440 wide ends at 1680, and
    // one at y 270 that is 540 high ends at 810.
    std::vector<double> position;
  } cases[] = {
      {640, 480, true, "240,0,1440,1080", {240, 0, 1680, 1080}},
      {1920, 540, true, "0,270,1920,540", {0, 270, 1920, 810}},
      {640, 480, false, "0,0,1920,1080", {0, 0, 1920, 1080}},
  };
  Function_ResetRegistry();
  const auto rows = Display_PlatformRows();
  Function_AddTable(rows.data(), static_cast<int32_t>(rows.size()));
  const RunnerWindowState window = g_RunnerWindow;
  const int32_t appWidth = g_Surfaces.appWidth, appHeight = g_Surfaces.appHeight;
  // An 800x800 client area disagrees with the 1920x1080 back buffer on purpose, so a position
  // worked out from the window record would not match the table.
  g_RunnerWindow.clientWidth = 800;
  g_RunnerWindow.clientHeight = 800;
  for (const Case& c : cases) {
    g_drawn.clear();
    g_ApplicationSurface.keepAspect = g_Display.keepAspect = c.keep;
    g_ApplicationSurface.wantedWidth = c.sw;
    g_ApplicationSurface.wantedHeight = c.sh;
    g_Surfaces.appWidth = c.sw;
    g_Surfaces.appHeight = c.sh;
    DrawFrame();
    EXPECT_EQ(g_drawn, (std::vector<std::string>{c.drawn})) << c.sw << "x" << c.sh;
    test::BuiltinCaller call;
    RValue r = call.Call("application_get_position", {});
    std::vector<double> position;
    // The array member is read only after the kind is checked. Any other result leaves the list
    // empty, and the comparison below fails.
    if (GetRValueKind(&r) == VALUE_ARRAY)
      for (int32_t i = 0; i < r.pArray->length; ++i) position.push_back(r.pArray->items[i].val);
    FreeRValue(&r);
    EXPECT_EQ(position, c.position) << c.sw << "x" << c.sh;
  }
  g_RunnerWindow = window;
  g_Surfaces.appWidth = appWidth;
  g_Surfaces.appHeight = appHeight;
  Function_ResetRegistry();
}

TEST_F(DrawPass, TheRoomIsDrawnIntoTheApplicationSurfaceAndTheGuiIsNot) {
  // Static, so the lambdas can reach it without a capture; cleared by hand because it outlives the
  // test body.
  static std::vector<std::string> calls;
  calls.clear();
  DrawServices s;
  s.createSurface = [](int32_t, int32_t) { return 3; };
  s.surfaceExists = [](int32_t id) { return id == 3; };
  s.setTarget = [](int32_t id) {
    calls.push_back("set " + std::to_string(id));
    return true;
  };
  s.resetTarget = [] { calls.push_back("reset"); };
  s.drawSurface = [](int32_t id, float, float, float, float) { calls.push_back("draw " + std::to_string(id)); };
  s.guiPass = [](bool running) { calls.push_back(running ? "gui" : "gui done"); };
  Draw_SetServices(s);
  DrawFrame();
  // The target must be reset before the surface is drawn, and the GUI comes after that, so it
  // lands on the back buffer and not in surface 3.
  EXPECT_EQ(calls, (std::vector<std::string>{"set 3", "reset", "draw 3", "gui", "gui done"}));
}

// The depth left on the stack ends up in the braces of the message, here 2.
TEST_F(DrawPass, AnUnbalancedSurfaceStackIsReported) {
  g_stackDepth = 2;
  EXPECT_EQ(vmtest::ReportCapture::MessageOf([] { DrawFrame(); }),
            "Unbalanced surface stack. You MUST use surface_reset_target() for each set. {2}\n");
}

// A window without a client area (minimised) skips the pass: no surface is
// made and nothing is drawn, but the cursor's frame goes on.
TEST_F(DrawPass, AWindowWithoutAClientAreaDrawsNothing) {
  DrawServices s;
  s.backBufferWidth = [] { return 0; };
  s.backBufferHeight = [] { return 0; };
  s.createSurface = [](int32_t, int32_t) {
    g_surfaces.push_back(7);
    return 7;
  };
  s.drawSurface = [](int32_t, float, float, float, float) { g_drawn.push_back("drawn"); };
  Draw_SetServices(s);
  const int32_t cursor = g_CursorImageIndex;
  DrawFrame();
  EXPECT_TRUE(g_surfaces.empty());
  EXPECT_TRUE(g_drawn.empty());
  EXPECT_EQ(g_CursorImageIndex, cursor + 1);
}

// The two visible ports cover 0 to 320 and 320 to 640, a union of 640x240. Filling 1280x480 takes
// a factor of 2 on both axes. The third view is not visible, so it gets no snapshot and adds
// nothing to the union.
TEST(RoomViews, TheUnionOfThePortsFillsTheTarget) {
  test::StateGuard guard;
  CRoom room;
  room.viewsEnabled = 1;
  RoomView left, right, hidden;
  left.visible = right.visible = 1;
  left.portWidth = right.portWidth = 320;
  left.portHeight = right.portHeight = 240;
  right.portX = 320;
  right.cameraId = 4;
  room.views[0] = &left;
  room.views[1] = &right;
  room.views[2] = &hidden;
  Views_TakeSnapshots(&room, 1280, 480);
  EXPECT_FLOAT_EQ(g_PortScaleX, 2.0f);
  EXPECT_FLOAT_EQ(g_PortScaleY, 2.0f);
  EXPECT_EQ(g_ViewSnapshotCount, 2);
  EXPECT_EQ(g_ViewSnapshots[1].cameraId, 4);
  EXPECT_FLOAT_EQ(g_ViewSnapshots[1].xport, 320.0f);
  // Position and size are both scaled: x 320 becomes 640 and the width 320 becomes 640.
  const ViewPort p = Views_ScaledPort(right);
  EXPECT_EQ(p.x, 640);
  EXPECT_EQ(p.width, 640);
  EXPECT_EQ(p.height, 480);
  // Ports spanning nothing leave the scale at 1 instead of dividing by 0.
  left.portWidth = right.portWidth = 0;
  right.portX = 0;
  Views_TakeSnapshots(&room, 1280, 480);
  EXPECT_FLOAT_EQ(g_PortScaleX, 1.0f);
  // Views off: the records are emptied.
  room.viewsEnabled = 0;
  Views_TakeSnapshots(&room, 1280, 480);
  EXPECT_EQ(g_ViewSnapshotCount, 0);
  EXPECT_EQ(g_ViewSnapshots[0].active, 0);
  // The views are locals declared after the room and are destroyed before it, so the room must not
  // hold their addresses when its own destructor runs.
  for (RoomView*& v : room.views) v = nullptr;
}

}  // namespace
