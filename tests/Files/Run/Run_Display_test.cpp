// The GUI size and application surface builtins over a made-up window and
// surface.
#include "Files/Run/Run_Display.h"

#include <gtest/gtest.h>

#include <vector>

#include "Files/Code/Code_Function.h"
#include "Files/Code/ScriptArray.h"
#include "Files/Graphics/Graphics_Device.h"
#include "Files/Graphics/Graphics_Display.h"
#include "Files/Graphics/Graphics_Surface.h"
#include "Files/Room/Room_GuiSize.h"
#include "Files/Room/Room_Main.h"
#include "Files/Run/Run_Draw.h"
#include "Files/Run/Run_Window.h"
#include "support/BuiltinCall.h"
#include "support/Values.h"

namespace {

using test::Real;

// Runs the GUI size and application surface builtins by name against a window of 1280x720 and a
// surface of 1024x768 that exist only as global numbers. SetUp registers the builtin rows and
// fills those globals; the tests then change them through Window, Surface or the setters and read
// the result back through a getter or the globals themselves. Because the state is shared by the
// whole process, TearDown has to put it back, or later tests would inherit it.
class DisplayRowsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Function_ResetRegistry();
    const auto rows = Display_PlatformRows();
    Function_AddTable(rows.data(), static_cast<int32_t>(rows.size()));
    GuiSizing = GuiSizingRecord{};
    Window(1280, 720);
    Surface(1024, 768);
    // The draw pass sees the same window as the builtins.
    DrawServices services;
    // The lambdas read the window when they are called, so a later Window() in a test changes the
    // back buffer size too.
    services.backBufferWidth = [] { return g_RunnerWindow.clientWidth; };
    services.backBufferHeight = [] { return g_RunnerWindow.clientHeight; };
    Draw_SetServices(services);
  }
  void TearDown() override {
    Draw_SetServices({});
    GuiSizing = GuiSizingRecord{};
    g_ApplicationSurface = savedApp_;
    g_RunnerWindow = savedWindow_;
    g_Surfaces.appWidth = savedWidth_;
    g_Surfaces.appHeight = savedHeight_;
    g_Surfaces.guiPass = false;
    g_Display.keepAspect = savedAspect_;
    ApplicationSurfaceId = savedId_;
    GUI_SetApplyHook(nullptr);
    Function_ResetRegistry();
  }
  static void Window(int32_t w, int32_t h) {
    g_RunnerWindow.clientWidth = w;
    g_RunnerWindow.clientHeight = h;
  }
  // Sets only the id and the size; no surface is made. A test that has put a "no surface" id in
  // place calls this to get a usable one back.
  static void Surface(int32_t w, int32_t h) {
    ApplicationSurfaceId = 3;
    ApplicationSurfaceId = 3;
    g_Surfaces.appWidth = w;
    g_Surfaces.appHeight = h;
  }
  // A result that is not an array gives an empty vector, so the comparison fails instead of
  // reading a wrong union member. The numbers are copied out before the value is freed.
  std::vector<double> Position() {
    RValue r = call.Call("application_get_position", {});
    std::vector<double> out;
    if (GetRValueKind(&r) == VALUE_ARRAY)
      for (int32_t i = 0; i < r.pArray->length; ++i) out.push_back(r.pArray->items[i].val);
    FreeRValue(&r);
    return out;
  }
  double Width() { return call.Number("display_get_gui_width", {}); }

  test::BuiltinCaller call;
  // The saved copies are taken as the fixture is constructed, which is before SetUp overwrites the
  // globals.
  ApplicationSurfaceState savedApp_ = g_ApplicationSurface;
  RunnerWindowState savedWindow_ = g_RunnerWindow;
  int32_t savedWidth_ = g_Surfaces.appWidth, savedHeight_ = g_Surfaces.appHeight;
  bool savedAspect_ = g_Display.keepAspect;
  int32_t savedId_ = ApplicationSurfaceId;
};

TEST_F(DisplayRowsTest, GuiWidthFollowsTheSizeTheMaximiseOrTheSurface) {
  struct Case {
    const char* setter;
    std::vector<double> args;
    double width, height;
  } cases[] = {
      {nullptr, {}, 1024, 768},
      {"display_set_gui_size", {640, 360}, 640, 360},
      {"display_set_gui_maximise", {2, 2}, 640, 360},
      {"display_set_gui_maximize", {-1, -1}, 1280, 720},
      {"display_set_gui_maximise", {0, 4}, 1280, 180},
  };
  // The cases build on each other, each setter replacing what the last one left. Maximise divides
  // the window by its scales: 1280 / 2 = 640 and 720 / 2 = 360. A pair of -1 gives the whole
  // window, and a scale of 0 leaves its axis undivided, so {0, 4} gives 1280 by 720 / 4 = 180.
  for (const Case& c : cases) {
    if (c.setter != nullptr) {
      RValue r = c.args.size() == 2 ? call.Call(c.setter, {Real(c.args[0]), Real(c.args[1])}) : call.Call(c.setter, {});
      FreeRValue(&r);
    }
    EXPECT_EQ(Width(), c.width) << (c.setter ? c.setter : "default");
    EXPECT_EQ(call.Number("display_get_gui_height", {}), c.height) << (c.setter ? c.setter : "default");
  }
  // Without an application surface the window's size stands in.
  GuiSizing = GuiSizingRecord{};
  // The sizing is reset first because the last case also gave a width of 1280, which would hide
  // whether the window was really the fallback.
  for (int32_t freed : {-1, kFreedSurfaceId}) {
    ApplicationSurfaceId = freed;
    EXPECT_EQ(Width(), 1280);
  }
  Surface(1024, 768);
  ApplicationSurfaceId = kNoApplicationSurface;
  EXPECT_EQ(Width(), 1280);
}

TEST_F(DisplayRowsTest, SettersStoreScalesAndOffsets) {
  struct Case {
    std::vector<float> values;
    float scaleX, scaleY, offsetX, offsetY;
    int32_t width;
  } cases[] = {
      {{-1, -1}, 1, 1, kGuiOffsetUnset, kGuiOffsetUnset, -1},
      {{-1, 2}, -1, 2, kGuiOffsetUnset, kGuiOffsetUnset, -1},
      {{3, 4, 5, 6}, 3, 4, 5, 6, -1},
      {{-1, -1, 7}, -1, -1, 7, kGuiOffsetUnset, -1},
  };
  for (const Case& c : cases) {
    // Storing a size first gives every case a width of 10 to clear, so the expected -1 shows that
    // maximise drops it.
    GUI_SetSize(10, 10);
    // The count matters as well as the values: {-1, -1} alone becomes scales of 1, but with a
    // third value the -1s are stored as they are. Offsets not passed stay unset.
    GUI_SetMaximise(static_cast<int32_t>(c.values.size()), c.values.data());
    EXPECT_TRUE(GuiSizing.maximise);
    EXPECT_EQ(GuiSizing.maximiseScaleX, c.scaleX);
    EXPECT_EQ(GuiSizing.maximiseScaleY, c.scaleY);
    EXPECT_EQ(GuiSizing.maximiseOffsetX, c.offsetX);
    EXPECT_EQ(GuiSizing.maximiseOffsetY, c.offsetY);
    EXPECT_EQ(GuiSizing.width, c.width);
  }
  // The last case left scales of -1 and an x offset of 7, so the checks below show that setting a
  // size resets them.
  EXPECT_EQ(call.Number("display_set_gui_size", {Real(640), Real(360)}), 0);
  EXPECT_FALSE(GuiSizing.maximise);
  EXPECT_EQ(GuiSizing.maximiseOffsetX, 2147483648.0f);
  EXPECT_EQ(GuiSizing.maximiseOffsetY, 2147483648.0f);
  EXPECT_EQ(GuiSizing.maximiseScaleX, 1.0f);
}

// At namespace scope the hook can reach it without a capture. It outlives a test, hence the
// zeroing before use.
int g_Applied = 0;

TEST_F(DisplayRowsTest, AChangeIsAppliedAtOnceOnlyWhileTheGuiIsDrawn) {
  g_Applied = 0;
  GUI_SetApplyHook([] { ++g_Applied; });
  GUI_SetSize(100, 100);
  EXPECT_EQ(g_Applied, 0);
  g_Surfaces.guiPass = true;
  // The same size as before still counts as a change to apply; with the maximise below that makes
  // two.
  GUI_SetSize(100, 100);
  const float two[2] = {2, 2};
  GUI_SetMaximise(2, two);
  EXPECT_EQ(g_Applied, 2);
}

TEST_F(DisplayRowsTest, ApplicationPositionLetterboxesOnlyWithBothAspectSettings) {
  struct Case {
    bool graphics, runner;
    int32_t w, h;
    std::vector<double> position;
  } cases[] = {
      {true, true, 1280, 720, {160, 0, 1120, 720}},
      {true, true, 1024, 1024, {0, 128, 1024, 896}},
      {false, true, 1280, 720, {0, 0, 1280, 720}},
      {true, false, 1280, 720, {0, 0, 1280, 720}},
  };
  // Positions are left, top, right, bottom. The 4:3 surface in 1280x720 is 720 * 4 / 3 = 960 wide,
  // leaving (1280 - 960) / 2 = 160 on each side; in 1024x1024 it is 768 high, leaving 128 above
  // and below.
  for (const Case& c : cases) {
    g_Display.keepAspect = c.graphics;
    g_ApplicationSurface.keepAspect = c.runner;
    Window(c.w, c.h);
    EXPECT_EQ(Position(), c.position) << c.graphics << c.runner << " " << c.w << "x" << c.h;
  }
}

TEST_F(DisplayRowsTest, SurfaceSwitchesAndTheRememberedSize) {
  g_ApplicationSurface.rememberedWidth = g_ApplicationSurface.rememberedHeight = 0;
  g_ApplicationSurface.enabled = false;
  call.Number("application_surface_enable", {Real(1)});
  // Switched on from off: nothing to remember yet.
  EXPECT_EQ(g_ApplicationSurface.rememberedWidth, 0);
  EXPECT_EQ(call.Number("application_surface_is_enabled", {}), 1);
  // 0.4 counts as off and 0.6, further down, as on, so the argument isn't simply compared with
  // zero. Switching off from on is what records the surface's size.
  call.Number("application_surface_enable", {Real(0.4)});
  EXPECT_EQ(g_ApplicationSurface.rememberedWidth, 1024);
  EXPECT_EQ(g_ApplicationSurface.rememberedHeight, 768);
  EXPECT_EQ(call.Number("application_surface_is_enabled", {}), 0);
  call.Number("application_surface_draw_enable", {Real(0)});
  EXPECT_EQ(call.Number("application_surface_is_draw_enabled", {}), 0);
  call.Number("application_surface_draw_enable", {Real(0.6)});
  EXPECT_EQ(call.Number("application_surface_is_draw_enabled", {}), 1);
  // Only the sign is checked, so no particular DPI is assumed.
  EXPECT_EQ(call.Number("display_get_dpi_x", {}) > 0, true);
}

}  // namespace
