#include "Files/Run/Run_DrawLayers.h"

#include <gtest/gtest.h>

#include "Files/Graphics/Graphics_Surface.h"
#include "Files/Room/Room_Layers.h"

namespace {

// A layer's 2D depth: the forced depth, else the layer's clamped; the GUI
// pass keeps -16000 off the near plane of its projection.
TEST(LayerDrawDepth, ClampsOrForces) {
  struct Case {
    int32_t depth;
    bool forced, guiPass;
    float expected;
  } cases[] = {
      {100, false, false, 100.0f},      {20000, false, false, 16000.0f}, {-20000, false, false, -16000.0f},
      {-20000, false, true, -15999.0f}, {20000, false, true, 16000.0f},  {-16000, false, true, -15999.0f},
      {20000, true, false, -3.5f},      {-20000, true, true, -3.5f},
  };
  const bool savedGui = g_Surfaces.guiPass;
  for (const Case& c : cases) {
    CLayer layer;
    layer.m_depth = c.depth;
    g_LayerDepthForced = c.forced;
    g_LayerForcedDepth = -3.5f;
    g_Surfaces.guiPass = c.guiPass;
    EXPECT_FLOAT_EQ(Layer_DrawDepth(&layer), c.expected) << c.depth << " " << c.forced << " " << c.guiPass;
  }
  g_LayerDepthForced = false;
  g_LayerForcedDepth = 0.0f;
  g_Surfaces.guiPass = savedGui;
}

}  // namespace
