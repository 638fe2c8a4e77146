// Vector sprites drawn on the OpenGL device into a 64 x 64 surface and read
// back: solid interiors, ramp ends, bitmap repeat and clamp, anti-aliasing
// fringes, a clipped frame, the stencil left clear, and the cached path
// giving the immediate path's pixels.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "Files/Graphics/Graphics_Batch.h"
#include "Files/Graphics/Graphics_Device.h"
#include "Files/Graphics/Graphics_Frame.h"
#include "Files/Graphics/Graphics_Matrix.h"
#include "Files/Graphics/Graphics_Primitive.h"
#include "Files/Graphics/Graphics_Quad.h"
#include "Files/Graphics/Graphics_RenderState.h"
#include "Files/Graphics/Graphics_Surface.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Sprite/Sprite_Main.h"
#include "Files/Sprite/Sprite_Vector.h"
#include "Files/Sprite/Sprite_VectorCache.h"
#include "Files/Sprite/Sprite_VectorDraw.h"
#include "Platform/MemoryManager.h"
#include "support/GraphicsFixture.h"
#include "support/VectorBlockWriter.h"

namespace {

// Red is the lowest byte and alpha the highest, so 0xFF0000FF is an opaque red.
constexpr uint32_t kGrey = 0xFF404040u, kRed = 0xFF0000FFu, kGreen = 0xFF00FF00u, kBlue = 0xFFFF0000u;
constexpr int32_t kSize = 64;

// Fixture that draws with a real device into an offscreen surface and reads its pixels back. The
// view spans 64 units over 64 pixels, so draw coordinates are pixel coordinates.
class VectorPixels : public test::GraphicsFixtureBase {
 protected:
  void SetUp() override {
    GraphicsFixtureBase::SetUp();
    ASSERT_TRUE(Open(0, kSize, kSize));
    // Skipping ends SetUp here, but TearDown still runs, which is why it checks for the device
    // again.
    if (!Graphics::HasDevice()) GTEST_SKIP() << "no OpenGL 3.3 context on this machine";
    ASSERT_TRUE(Graphics_FrameBegin());
    surface_ = GR_Surface_Create(kSize, kSize, -1, kSurfaceRGBA8Unorm);
    ASSERT_TRUE(GR_Surface_SetTarget(0, surface_, -1));
    GR_Port_Set(0, 0, kSize, kSize);
    GR_View_Set2D(0, 0, kSize, kSize, 0);
    VectorSpriteCache_Reset();
    g_VectorSpriteCache.limit = 0;
    Frame();
  }
  void TearDown() override {
    if (Graphics::HasDevice()) {
      sprite_.Clear();
      VectorSpriteCache_Reset();
      // The surface is released as the render target before the frame is ended.
      GR_Surface_ResetTarget();
      Graphics_FrameEnd(false);
    }
    GraphicsFixtureBase::TearDown();
  }
  // Colour, depth and stencil cleared.
  static void Frame() { Graphics::Clear(kGrey, 0, 7, 1.0f); }
  std::vector<uint32_t> Pixels() const {
    // Draws wait in the batch, so they are sent out before the surface is read.
    Graphics::FlushBatch();
    uint32_t* p = Graphics::ReadPixels(GR_Texture_GetDeviceTexture(GR_Surface_GetTexture(surface_)), 0, 0, kSize, kSize);
    std::vector<uint32_t> out(p, p + kSize * kSize);
    // The buffer from ReadPixels belongs to the caller, so it is freed once copied.
    MemoryManager::Free(p);
    return out;
  }
  // Pixels are stored row by row from the top: (10, 2) is at 2 * 64 + 10 = 138.
  static uint32_t At(const std::vector<uint32_t>& p, int x, int y) { return p[static_cast<size_t>(y * kSize + x)]; }
  // k counts bytes from the lowest: 0 is red, 1 green, 2 blue and 3 alpha.
  static int Channel(uint32_t c, int k) { return static_cast<int>((c >> (8 * k)) & 0xFF); }
  void Swf(const test::SwfBlock& b) {
    const auto bytes = test::WriteSwfBlock(b);
    ASSERT_TRUE(sprite_.ReadSWFData(bytes.data(), bytes.size(), 0, 0));
    sprite_.m_type = kSpriteVector;
  }
  void Svg(const test::SvgBlock& b) {
    const auto bytes = test::WriteSvgBlock(b);
    ASSERT_TRUE(sprite_.ReadVectorData(bytes.data(), bytes.size(), 0, 0, 8));
    sprite_.m_type = kSpriteVector2;
  }
  void DrawAt(float x, float y) { VectorSprite_DrawFrame(&sprite_, 0, 0xFFFFFF, 0, 0, x, y, 1, 1, 0, 1); }
  int32_t surface_ = -1;
  CSprite sprite_;
};

// A square of side `px` pixels in twips with a fill of its own.
test::VItem TwipSquare(float px, const test::VFill& fill) {
  test::VItem item;
  // There are 20 twips to a pixel, so 64 pixels become a side of 1280. The fill made here is a
  // placeholder replaced on the next line.
  item.shape = test::SolidSquare(px * 20, 0);
  item.shape.groups[0].fills[0] = fill;
  return item;
}

TEST_F(VectorPixels, ASolidSquareFillsItsInteriorExactly) {
  test::SvgBlock b;
  b.shapes = {test::SolidSquare(20, kRed)};
  Svg(b);
  DrawAt(10, 10);
  const auto p = Pixels();
  EXPECT_EQ(At(p, 10, 10), kRed);
  // Drawn at 10 with a side of 20, the square covers pixels 10 to 29; 9 and 30 must keep the
  // background.
  EXPECT_EQ(At(p, 29, 29), kRed);
  EXPECT_EQ(At(p, 20, 15), kRed);
  EXPECT_EQ(At(p, 30, 20), kGrey);
  EXPECT_EQ(At(p, 9, 20), kGrey);
}

TEST_F(VectorPixels, ALinearRampRunsFromItsFirstStopToItsLast) {
  test::VFill ramp;
  ramp.type = 2;
  ramp.stops = {{0, 0xFF000000}, {255, 0xFFFFFFFF}};
  // 64 pixels (1280 twips) onto gradient space -16384..16384.
  ramp.m[0] = 32768.0f / 1280.0f;
  ramp.m[2] = -16384.0f;
  test::SwfBlock b;
  b.version = 7;
  b.items = {TwipSquare(64, ramp)};
  b.frames.resize(1);
  b.frames[0].objects.resize(1);
  Swf(b);
  DrawAt(0, 0);
  const auto p = Pixels();
  // Pixel centres lie half a pixel inside the ends, at about 2 and 253 of 255, so the ends are
  // checked with a margin instead of exactly.
  EXPECT_LE(Channel(At(p, 0, 5), 0), 8) << std::hex << At(p, 0, 5);
  EXPECT_GE(Channel(At(p, 63, 5), 0), 247) << std::hex << At(p, 63, 5);
  EXPECT_NEAR(Channel(At(p, 32, 5), 1), 128, 8);
}

TEST_F(VectorPixels, BitmapFillsOfKind0RepeatAndOfKind1Clamp) {
  for (uint32_t kind : {0u, 1u}) {
    test::SwfBlock b;
    b.version = 7;
    test::VItem bitmap;
    bitmap.type = 2;
    bitmap.id = 9;
    bitmap.bitmap.format = 6;  // bytes 0 and 2 exchanged: stored B, G, R, A
    bitmap.bitmap.width = bitmap.bitmap.height = 2;
    // Both rows hold a red pixel and then a green one.
    bitmap.bitmap.strings[0] = {0, 0, 255, 255, 0, 255, 0, 255, 0, 0, 255, 255, 0, 255, 0, 255};
    test::VFill fill;
    fill.type = 3;
    fill.kind = kind;
    fill.bitmapId = 9;
    fill.m[0] = fill.m[4] = 1.0f / 20;  // one bitmap pixel per screen pixel
    b.items = {bitmap, TwipSquare(8, fill)};
    b.frames.resize(1);
    b.frames[0].objects.resize(1);
    // Position 1 is the square; position 0 is the bitmap, which is not drawn by itself.
    b.frames[0].objects[0].item = 1;
    sprite_.Clear();
    Swf(b);
    Frame();
    // Linear filtering would mix red and green, so it is turned off to get exact bitmap colours.
    RenderStateManager::SetTextureFilterAll(false);
    DrawAt(0, 0);
    const auto p = Pixels();
    EXPECT_EQ(At(p, 0, 0), kRed) << kind;
    EXPECT_EQ(At(p, 1, 0), kGreen) << kind;
    // Column 4 repeats to 4 mod 2 = 0, which is red, while clamping holds it at column 1, which is
    // green. Column 7 is green either way, as 7 mod 2 = 1.
    EXPECT_EQ(At(p, 4, 1), kind == 0 ? kRed : kGreen) << kind;
    EXPECT_EQ(At(p, 7, 1), kGreen) << kind;
  }
}

TEST_F(VectorPixels, FringesMakeEdgesPartialAndLeaveTheInteriorOpaque) {
  test::VShape shape = test::SolidSquare(20, kBlue);
  test::VSubshape& s = shape.groups[0].subshapes[0];
  // All four sides get a fringe, and each corner is pushed outward along its diagonal.
  s.fillAAEdges = {0, 1, 1, 2, 2, 3, 3, 0};
  s.fillAAVectors = {-1, -1, 1, -1, 1, 1, -1, 1};
  test::SvgBlock b;
  b.shapes = {shape};
  Svg(b);
  g_VectorSpriteAA.svgEnabled = true;
  DrawAt(20, 20);
  // The setting matters while the vertices are built, so it can be reset before Pixels flushes
  // them.
  g_VectorSpriteAA = VectorSpriteAASettings{};
  const auto p = Pixels();
  EXPECT_EQ(At(p, 30, 30), kBlue);
  const uint32_t edge = At(p, 30, 19);  // just outside the top edge, inside the fringe
  // The fringe blends blue over grey, so the blue channel must lie strictly between 0x40 and 0xFF.
  EXPECT_GT(Channel(edge, 2), Channel(kGrey, 2)) << std::hex << edge;
  EXPECT_LT(Channel(edge, 2), 255) << std::hex << edge;
  EXPECT_EQ(At(p, 30, 16), kGrey);
}

// A mask of clip depth 5 over the left half, then objects at depths 3 and 5
// (clipped) and 6 (drawn after the mask is erased).
test::SwfBlock MaskScene() {
  test::SwfBlock b;
  test::VFill solid;
  solid.colour = kRed;
  b.items.push_back(TwipSquare(32, solid));  // the mask: (0, 0) to (32, 32)
  solid.colour = kBlue;
  b.items.push_back(TwipSquare(48, solid));  // depth 3
  solid.colour = kGreen;
  b.items.push_back(TwipSquare(8, solid));  // depth 5, moved to (40, 4)
  solid.colour = 0xFFFFFFFF;
  b.items.push_back(TwipSquare(8, solid));  // depth 6, moved to (40, 40)
  test::VFrame f;
  test::VObject mask, three, five, six;
  mask.clip = 5;
  mask.depth = 1;
  three.item = 1;
  three.depth = 3;
  five.item = 2;
  five.depth = 5;
  // Elements 2 and 5 are the x and y offsets in twips, so 40 pixels are written as 800.
  five.m[2] = 40 * 20, five.m[5] = 4 * 20;
  six.item = 3;
  six.depth = 6;
  six.m[2] = 40 * 20, six.m[5] = 40 * 20;
  f.objects = {mask, three, five, six};
  b.frames = {f};
  return b;
}

TEST_F(VectorPixels, AMaskClipsTheDepthsItCoversAndTheStencilIsLeftClear) {
  Swf(MaskScene());
  DrawAt(0, 0);
  const auto p = Pixels();
  EXPECT_EQ(At(p, 10, 10), kBlue) << "inside the mask";
  // The point lies inside the 48-pixel blue square but beyond the mask's 32 pixels.
  EXPECT_EQ(At(p, 40, 10), kGrey) << "depth 3 outside the mask";
  // The clip depth is inclusive: the object at depth 5 is still clipped by a mask of clip 5, and
  // being wholly outside the mask it leaves no green behind.
  EXPECT_EQ(At(p, 42, 6), kGrey) << "depth 5 is still clipped";
  EXPECT_EQ(At(p, 44, 44), 0xFFFFFFFFu) << "depth 6 is drawn unclipped";
  EXPECT_NE(At(p, 10, 10), kRed) << "masks write no colour";
  // Every pixel whose stencil is 0 takes a full-surface rectangle.
  RenderStateManager::SetRenderState(RS_STENCILENABLE, 1);
  RenderStateManager::SetRenderState(RS_STENCILFUNC, 3);
  RenderStateManager::SetRenderState(RS_STENCILREF, 0);
  RenderStateManager::SetRenderState(RS_STENCILPASS, 1);
  GR_Draw_Rectangle(kGreen, kGreen, kGreen, kGreen, false, 0, 0, kSize, kSize);
  // Read back while the stencil test is still on, so the rectangle is drawn under it.
  const auto after = Pixels();
  RenderStateManager::SetRenderState(RS_STENCILENABLE, 0);
  int passed = 0;
  // The scene left no green pixel, so each one counted here came from the rectangle, and a pixel
  // with a nonzero stencil would be missing from the 4096.
  for (uint32_t c : after) passed += c == kGreen ? 1 : 0;
  EXPECT_EQ(passed, kSize * kSize) << "the stencil reads 0 everywhere";
}

TEST_F(VectorPixels, CachedAndImmediateDrawsGiveTheSamePixelsAndLaterDrawsLandInPlace) {
  test::VShape shape = test::SolidSquare(20, kBlue);
  test::VSubshape& s = shape.groups[0].subshapes[0];
  s.fillAAEdges = {0, 1, 1, 2, 2, 3, 3, 0};
  s.fillAAVectors = {-1, -1, 1, -1, 1, 1, -1, 1};
  test::SvgBlock b;
  b.shapes = {shape};
  Svg(b);
  for (bool aa : {false, true}) {
    g_VectorSpriteAA.svgEnabled = aa;
    g_VectorSpriteCache.limit = 0;
    Frame();
    // Uneven scale and a turn of 30 degrees make any difference between transforming vertices up
    // front and transforming a cached buffer visible.
    VectorSprite_DrawFrame(&sprite_, 0, 0xFFFFFF, 0, 0, 12, 14, 1.5f, 1, 30, 1);
    const auto immediate = Pixels();
    g_VectorSpriteCache.limit = 1 << 20;
    // The first pass records the entry and the second draws from it; both must match the immediate
    // pixels exactly.
    for (int pass = 0; pass < 2; ++pass) {
      Frame();
      VectorSprite_DrawFrame(&sprite_, 0, 0xFFFFFF, 0, 0, 12, 14, 1.5f, 1, 30, 1);
      EXPECT_EQ(Pixels(), immediate) << aa << " " << pass;
    }
    // The cache is not reset between the rounds, so the fringed round adds its entry to the plain
    // one.
    EXPECT_EQ(g_VectorSpriteCache.count, aa ? 2 : 1) << "one entry per scale; the second pass drew from it";
  }
  g_VectorSpriteAA = VectorSpriteAASettings{};
  // A rectangle after a cached draw is not moved by the cached transform.
  Frame();
  VectorSprite_DrawFrame(&sprite_, 0, 0xFFFFFF, 0, 0, 40, 40, 1, 1, 0, 1);
  // The limit is still on, so the square before this was a cached draw. Had its offset of 40
  // lingered, the rectangle would cover 42 to 46, leaving (4, 4) grey and (45, 45) red.
  GR_Draw_Rectangle(kRed, kRed, kRed, kRed, false, 2, 2, 6, 6);
  const auto p = Pixels();
  EXPECT_EQ(At(p, 4, 4), kRed);
  EXPECT_EQ(At(p, 45, 45), kBlue);
}

}  // namespace
