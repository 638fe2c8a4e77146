// The built-in programs on llvmpipe: each format's pixels against the same
// formulas evaluated on the CPU (fog, alpha test, texturing, lighting).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "Files/Graphics/Graphics_Batch.h"
#include "Files/Graphics/Graphics_BuiltinDraw.h"
#include "Files/Graphics/Graphics_DeviceTexture.h"
#include "Files/Graphics/Graphics_Display.h"
#include "Files/Graphics/Graphics_RenderState.h"
#include "Files/Graphics/Graphics_StateObjects.h"
#include "Platform/MemoryManager.h"
#include "support/GraphicsFixture.h"

namespace {

// Draws full-target triangles on a real OpenGL context and compares one pixel with fog, alpha
// test, texturing and lighting results worked out on the CPU. The fixture opens a 16 x 16 target,
// begins a frame and turns blending and depth off, so a drawn colour arrives unmixed over opaque
// black. A test sets its render states first, then calls FullScreen, which flushes the batch at
// once, and finally reads the pixel through Centre. Packed colours hold red in the low byte, and
// without a device the tests are skipped.
struct Rgb {
  float r, g, b;
};

class BuiltinProgramTest : public test::GraphicsFixtureBase {
 protected:
  void SetUp() override {
    GraphicsFixtureBase::SetUp();
    ASSERT_TRUE(Open(0, 16, 16));
    if (!Graphics::HasDevice()) GTEST_SKIP() << "no OpenGL 3.3 context on this machine";
    // The frame is begun after the device check, so a skipped test has no open frame.
    ASSERT_TRUE(Graphics_FrameBegin());
    RenderStateManager::SetRenderState(RS_ALPHABLENDENABLE, 0);
    RenderStateManager::SetRenderState(RS_CULLMODE, 1);
    RenderStateManager::SetRenderState(RS_ZENABLE, 0);
    Graphics::Clear(0xFF000000, 0, 7, 1.0f);
  }
  void TearDown() override {
    // TearDown also runs after a skip, when no frame was begun, hence the same device check as in
    // SetUp. The frame ends before the base fixture closes the device.
    if (Graphics::HasDevice()) Graphics_FrameEnd(true);
    GraphicsFixtureBase::TearDown();
  }
  // The whole target in clip space as two triangles of one format.
  void FullScreen(int32_t format, DeviceTexture* texture, const void* corner) {
    const uint32_t stride = Graphics::GetVertexStride(format);
    auto* v = static_cast<uint8_t*>(Graphics::AllocVerts(kPrimTriangleList, texture, format, 6));
    // The two triangles share the diagonal from (-1, -1) to (1, 1) and cover clip space
    // completely.
    const float xy[6][2] = {{-1, -1}, {1, -1}, {1, 1}, {1, 1}, {-1, 1}, {-1, -1}};
    for (int i = 0; i < 6; ++i) {
      uint8_t* at = v + i * stride;
      // The whole corner vertex is copied and only x and y are then replaced, so depth, colour,
      // normal and texture coordinates are constant over the target.
      memcpy(at, corner, stride);
      // In the textured format the position follows two floats and a packed colour, 12 bytes in;
      // in the other formats used here it comes first.
      const size_t pos = format == kVertexFormatTextured ? 12 : 0;
      memcpy(at + pos, xy[i], 8);
    }
    // Flushing here makes the draw use the states set so far and puts its pixels in the target
    // before Centre reads them.
    Graphics::FlushBatch();
  }
  uint32_t Centre() {
    uint32_t* p = Graphics::ReadPixels(g_Display.screenTexture, 8, 8, 1, 1);
    // A failed read returns a value whose channels, 239, 190 and 173, match no colour expected in
    // these tests, so it shows up as a mismatch.
    if (p == nullptr) return 0xDEADBEEF;
    const uint32_t v = p[0];
    MemoryManager::Free(p);
    return v;
  }
  static void ExpectRgb(uint32_t p, Rgb want) {
    // One step of rounding is allowed in each channel.
    EXPECT_NEAR(static_cast<int>(p & 0xFF), std::lround(want.r * 255), 1);
    EXPECT_NEAR(static_cast<int>((p >> 8) & 0xFF), std::lround(want.g * 255), 1);
    EXPECT_NEAR(static_cast<int>((p >> 16) & 0xFF), std::lround(want.b * 255), 1);
  }
};

TEST_F(BuiltinProgramTest, ColourFormatFogsByViewDepth) {
  RenderStateManager::SetRenderState(RS_FOGENABLE, 1);
  RenderStateManager::SetRenderState(RS_FOGCOLOR, 0x00FF0000);  // blue
  // Render states are integers, so the fog distances are passed as the bit patterns of their
  // floats.
  RenderStateManager::SetRenderState(RS_FOGSTART, FloatBits(0.0f));
  RenderStateManager::SetRenderState(RS_FOGEND, FloatBits(2.0f));
  const VertexColour v = {0, 0, 0.5f, 0xFF0000FF};
  FullScreen(kVertexFormatColour, nullptr, &v);
  // fog = (z - start) / (end - start) = 0.25; red mixed toward blue.
  ExpectRgb(Centre(), {0.75f, 0.0f, 0.25f});
}

TEST_F(BuiltinProgramTest, AlphaTestDiscardsAtOrBelowTheReference) {
  RenderStateManager::SetRenderState(RS_ALPHATESTENABLE, 1);
  RenderStateManager::SetRenderState(RS_ALPHAREF, 128);
  const VertexColour low = {0, 0, 0, 0x7F00FF00};
  FullScreen(kVertexFormatColour, nullptr, &low);
  EXPECT_EQ(Centre(), 0xFF000000u) << "alpha 127 < 128: discarded";
  // Alpha 0x81 is 129, above the reference, so green replaces the cleared black. The alpha byte is
  // masked out of the check.
  const VertexColour high = {0, 0, 0, 0x8100FF00};
  FullScreen(kVertexFormatColour, nullptr, &high);
  EXPECT_EQ(Centre() & 0xFFFFFF, 0x00FF00u);
}

// The 2D formats draw with lighter programs while fog and the alpha test are
// off; turning either on or off between draws of one frame takes effect.
TEST_F(BuiltinProgramTest, FogAndAlphaTestSwitchBetweenDrawsOfOneFrame) {
  // A white texture leaves the vertex colour unchanged when multiplied, so both formats can share
  // one table of expected colours.
  std::vector<uint32_t> white(16, 0xFFFFFFFF);
  DeviceTexture* t = Graphics::CreateTexture(4, 4, white.data());
  ASSERT_NE(t, nullptr);
  RenderStateManager::SetRenderState(RS_FOGCOLOR, 0x00FF0000);  // blue
  RenderStateManager::SetRenderState(RS_FOGSTART, FloatBits(0.0f));
  RenderStateManager::SetRenderState(RS_FOGEND, FloatBits(2.0f));
  RenderStateManager::SetRenderState(RS_ALPHAREF, 128);
  // Red at alpha 127 and depth 0.5: fog 0.25 when fogged, discarded when tested.
  const VertexColour colour = {0, 0, 0.5f, 0x7F0000FF};
  // Texture coordinates and colour come first in this format; the last three numbers are the
  // position, with the same depth of 0.5.
  const VertexTextured textured = {0.5f, 0.5f, 0x7F0000FF, 0, 0, 0.5f};
  // Fog and the alpha test are each tried alone from the plain state, then together, then dropped
  // one at a time, so a program left over from the previous draw would give a wrong colour.
  const struct {
    bool fog, alphaTest;
    Rgb want;
  } kSteps[] = {{false, false, {1, 0, 0}}, {true, false, {0.75f, 0, 0.25f}}, {false, false, {1, 0, 0}},
                {false, true, {0, 0, 0}},  {true, true, {0, 0, 0}},          {true, false, {0.75f, 0, 0.25f}},
                {false, false, {1, 0, 0}}};
  for (const bool isTextured : {false, true}) {
    for (size_t i = 0; i < std::size(kSteps); ++i) {
      SCOPED_TRACE(testing::Message() << (isTextured ? "textured" : "colour") << " step " << i);
      RenderStateManager::SetRenderState(RS_FOGENABLE, kSteps[i].fog ? 1 : 0);
      RenderStateManager::SetRenderState(RS_ALPHATESTENABLE, kSteps[i].alphaTest ? 1 : 0);
      // A discarded draw leaves the target as it was, so without this clear it would show the
      // previous step's colour instead of black.
      Graphics::Clear(0xFF000000, 0, 7, 1.0f);
      if (isTextured) FullScreen(kVertexFormatTextured, t, &textured);
      else FullScreen(kVertexFormatColour, nullptr, &colour);
      ExpectRgb(Centre(), kSteps[i].want);
    }
  }
  Graphics::FreeTexture(t);
}

TEST_F(BuiltinProgramTest, TexturedFormatModulatesTheTexel) {
  std::vector<uint32_t> texel(16, 0xFF3264C8);  // r 200, g 100, b 50
  DeviceTexture* t = Graphics::CreateTexture(4, 4, texel.data());
  ASSERT_NE(t, nullptr);
  // Only red is scaled: 200 * 128 / 255 is about 100. Every texel is equal, so the sampling
  // position has no influence.
  const VertexTextured v = {0.5f, 0.5f, 0xFFFFFF80, 0, 0, 0};  // red 128
  FullScreen(kVertexFormatTextured, t, &v);
  ExpectRgb(Centre(), {200.0f / 255 * 128.0f / 255, 100.0f / 255, 50.0f / 255});
  Graphics::FreeTexture(t);
}

TEST_F(BuiltinProgramTest, ModelFormatIsLitWhenLightingIsOn) {
  std::vector<uint32_t> white(16, 0xFFFFFFFF);
  DeviceTexture* t = Graphics::CreateTexture(4, 4, white.data());
  ASSERT_NE(t, nullptr);
  // The normal is (0, 0, -1). While lighting is off it plays no part and the white vertex over
  // white texels stays white.
  const VertexModel v = {0, 0, 0, 0, 0, -1, 0xFFFFFFFF, 0.5f, 0.5f};
  FullScreen(kVertexFormatModel, t, &v);
  ExpectRgb(Centre(), {1, 1, 1});
  g_Lights.ambient[0] = 0.25f;
  LightRecord& l = g_Lights.lights[0];
  // The light travels along (0, 0, 1), straight against the normal, so the dot product is 1 and
  // its full colour applies: red 0.5 + 0.25 ambient = 0.75, green 0.25, blue 0.5.
  l = LightRecord{1, 0, {0, 0, 1}, 1, {0.5f, 0.25f, 0.5f, 1}};
  LightRecord& p = g_Lights.lights[1];
  // The point light is at least 10 away from every vertex with a range of 5. It is white, so any
  // contribution from it would be plain in the result.
  p = LightRecord{1, 1, {0, 0, -10}, 5, {1, 1, 1, 1}};  // out of range
  // The light table is written directly, so the dirty flag has to be raised by hand for the next
  // draw to pick it up.
  g_D3DDirty |= DIRTY_LIGHTING;
  RenderStateManager::SetRenderState(RS_LIGHTING, 1);
  FullScreen(kVertexFormatModel, t, &v);
  // light = max(dot(-n, d), 0) * colour; rgb = min(light * vertex + ambient, 1).
  const float d = 1.0f;
  ExpectRgb(Centre(), {std::min(d * 0.5f + 0.25f, 1.0f), d * 0.25f, d * 0.5f});
  Graphics::FreeTexture(t);
}

}  // namespace
