/*
 * Runs the GUI transform against a fixed back buffer of 640 by 480 and follows points through the
 * matrices it returns. The fixture swaps in its own draw services and saves the sizing and surface
 * globals, restoring those globals afterwards. A size is set first, through GUI_SetSize or
 * GUI_SetMaximise, because the matrices are computed from that shared state. The projection test
 * needs no fixture, as it passes its size in.
 */
#include "Files/Run/Run_GuiMatrices.h"

#include <gtest/gtest.h>

#include "Files/Graphics/Graphics_Device.h"
#include "Files/Graphics/Graphics_Surface.h"
#include "Files/Room/Room_GuiSize.h"
#include "Files/Room/Room_Main.h"
#include "Files/Run/Run_Draw.h"

namespace {

class GuiMatrices : public ::testing::Test {
 protected:
  void SetUp() override {
    savedSizing_ = GuiSizing;
    savedApp_ = g_ApplicationSurface;
    savedId_ = ApplicationSurfaceId;
    // With no application surface, an unset GUI size falls back to the back buffer, which is what
    // the -1 case relies on.
    ApplicationSurfaceId = kNoApplicationSurface;
    g_ApplicationSurface = ApplicationSurfaceState{};
    DrawServices s;
    s.backBufferWidth = [] { return 640; };
    s.backBufferHeight = [] { return 480; };
    Draw_SetServices(s);
  }
  void TearDown() override {
    Draw_SetServices({});
    GuiSizing = savedSizing_;
    g_ApplicationSurface = savedApp_;
    ApplicationSurfaceId = savedId_;
  }
  // Where a GUI point lands in window pixels through the view matrix.
  static void ToWindow(const float* v, float x, float y, float* wx, float* wy) {
    *wx = x * v[0] + y * v[4] + v[12] + 320.0f;
    *wy = x * v[1] + y * v[5] + v[13] + 240.0f;
  }
  GuiSizingRecord savedSizing_;
  ApplicationSurfaceState savedApp_;
  int32_t savedId_ = 0;
};

TEST_F(GuiMatrices, AFixedSizeScalesOntoTheWindowFromItsTopLeft) {
  struct Case {
    int32_t w, h;
    float sx, sy;
    GuiRect rect;
  } cases[] = {
      {320, 240, 2, 2, {0, 0, 320, 240}},
      {-1, -1, 1, 1, {0, 0, 640, 480}},  // unset: the window's size without a surface
      {640, 240, 1, 2, {0, 0, 640, 240}},
  };
  for (const Case& c : cases) {
    GUI_SetSize(c.w, c.h);
    float view[16], back[16], sx = 0, sy = 0, ox = 0, oy = 0;
    GUI_GetTransform(view, back, &sx, &sy, &ox, &oy);
    EXPECT_FLOAT_EQ(sx, c.sx) << c.w;
    EXPECT_FLOAT_EQ(sy, c.sy) << c.w;
    float wx = 0, wy = 0;
    // The view measures from the window's centre, so ToWindow adds 320 and 240. With scale 2 the
    // origin sits at -320, -240 and lands on 0, 0; the point 10, 20 further down lands on 20, 40.
    ToWindow(view, 0, 0, &wx, &wy);
    EXPECT_FLOAT_EQ(wx, 0.0f);
    EXPECT_FLOAT_EQ(wy, 0.0f);
    EXPECT_FLOAT_EQ(view[14], 16000.0f);
    // The window-to-GUI matrix takes a window pixel back.
    ToWindow(view, 10, 20, &wx, &wy);
    EXPECT_FLOAT_EQ(wx * back[0] + wy * back[4] + back[12], 10.0f);
    EXPECT_FLOAT_EQ(wx * back[1] + wy * back[5] + back[13], 20.0f);
    // Without either matrix the rectangle still comes back.
    const GuiRect r = GUI_GetMatrices(nullptr, nullptr);
    EXPECT_EQ((std::vector<float>{r.left, r.top, r.right, r.bottom}),
              (std::vector<float>{c.rect.left, c.rect.top, c.rect.right, c.rect.bottom}));
  }
}

TEST_F(GuiMatrices, MaximisedWithoutOffsetsStartsAtTheWindowsCorner) {
  const float values[2] = {-1, -1};
  GUI_SetMaximise(2, values);
  float view[16];
  GUI_GetMatrices(view, nullptr);
  float wx = 1, wy = 1;
  ToWindow(view, 0, 0, &wx, &wy);
  EXPECT_FLOAT_EQ(wx, 0.0f);
  EXPECT_FLOAT_EQ(wy, 0.0f);
}

TEST(GuiProjection, KeepsTheDepthRangeOfTheGuiView) {
  float p[16];
  GUI_Projection(p, 640, 480);
  EXPECT_FLOAT_EQ(p[0], 2.0f / 640.0f);
  EXPECT_FLOAT_EQ(p[5], -2.0f / 480.0f);
  // This is 1/31999, so a depth z becomes (z - 1) / 31999: 1 maps to 0 and 32000 to 1.
  EXPECT_FLOAT_EQ(p[10], 3.1250976e-05f);
  EXPECT_FLOAT_EQ(p[14], -1.0f / 31999.0f);
  EXPECT_FLOAT_EQ(p[15], 1.0f);
  // -15999 moved by the view's 16000 lands on the near plane; -16000 before it.
  EXPECT_GE((-15999.0f + 16000.0f) * p[10] + p[14], 0.0f);
  EXPECT_LT((-16000.0f + 16000.0f) * p[10] + p[14], 0.0f);
  GUI_Projection(p, 0, 480);
  // With a zero width both scales are 1, though the height is valid, so 2 / 0 is not formed.
  EXPECT_FLOAT_EQ(p[0], 1.0f);
  EXPECT_FLOAT_EQ(p[5], 1.0f);
}

}  // namespace
