// Sprite drawing read back from the vertices left in the batch: the frame
// an image index picks, culling against the view, and the failure reports.
#include "Files/Sprite/Sprite_Draw.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "Files/Code/Code_Error.h"
#include "Files/Function/Function_Graphics.h"
#include "Files/Graphics/Graphics_Batch.h"
#include "Files/Graphics/Graphics_BuiltinDraw.h"
#include "Files/Graphics/Graphics_Matrix.h"
#include "Files/Graphics/Graphics_Quad.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Sequence/Sequence_Class.h"
#include "Files/Graphics/Graphics_Bitmap32.h"
#include "Files/Graphics/Graphics_Device.h"
#include "Files/Graphics/Graphics_Display.h"
#include "Files/Sprite/NineSlice.h"
#include "Files/Sprite/Sprite_Frames.h"
#include "Files/Sprite/Sprite_Main.h"
#include "Host/Heap/Heap.h"
#include "Platform/MemoryManager.h"
#include "support/BatchVertices.h"
#include "support/GraphicsFixture.h"
#include "support/InstanceWorld.h"
#include "support/Values.h"

namespace {

class SpriteDrawTest : public test::GraphicsFixture {
 protected:
  void SetUp() override {
    GraphicsFixture::SetUp();
    ASSERT_TRUE(Open());
    ASSERT_TRUE(Graphics_FrameBegin());
    page_ = GR_Texture_Create(64, 64, false, kTextureFormatRGBA8);
    Graphics::SetProjectionOrtho2D(0, 0, 640, 480, 0);
    g_SpriteCullDisabled = 0;
    Graphics::FlushBatch();
    // Four 16 x 16 frames side by side on the page.
    for (int i = 0; i < 4; ++i) {
      TexturePageEntry& e = entries_[i];
      e = {};
      e.sourceX = static_cast<int16_t>(16 * i);
      e.sourceWidth = e.sourceHeight = e.targetWidth = e.targetHeight = e.frameWidth = e.frameHeight = 16;
      e.texturePage = static_cast<int16_t>(page_);
    }
    sprite_.m_name = "spr_coin";
    sprite_.m_width = sprite_.m_height = 16;
    sprite_.m_xorigin = sprite_.m_yorigin = 8;
    sprite_.ComputeCullRadius();
    sprite_.m_frameCount = 4;
    sprite_.m_entryCount = 4;
    sprite_.m_entries = static_cast<TexturePageEntry**>(QV_CALLOC(sizeof(TexturePageEntry*) * 4));
    for (int i = 0; i < 4; ++i) sprite_.m_entries[i] = &entries_[i];
    console.Clear();
  }
  void TearDown() override {
    sprite_.Clear();
    GraphicsFixture::TearDown();
  }
  // The frame of the last quad in the batch, by its left texture coordinate.
  int FrameDrawn() const {
    const std::vector<VertexTextured> v = Drawn();
    if (v.size() < 6) return -1;
    return static_cast<int>(v[v.size() - 6].u * 64 / 16 + 0.5f);
  }
  int Quads() const { return static_cast<int>(Drawn().size() / 6); }
  // The pending batch as triangles, six vertices a quad.
  static std::vector<VertexTextured> Drawn() { return test::BatchTriangles<VertexTextured>(); }

  int32_t page_ = -1;
  TexturePageEntry entries_[4];
  CSprite sprite_;
};

TEST_F(SpriteDrawTest, TheFrameIsFlooredOrTruncatedByTheMethod) {
  sprite_.DrawExt(-0.5f, 100, 100, 1, 1, 0, 0xFFFFFF, 1);
  EXPECT_EQ(FrameDrawn(), 3) << "floor(-0.5) = -1 wraps to the last frame";
  sprite_.Draw(5.9f, 100, 100);
  EXPECT_EQ(FrameDrawn(), 1);
  test::InstanceWorld world;
  world.Object(0, "obj");
  CInstance* inst = world.Instance(100001, 0);
  inst->i_x = inst->i_y = 100;
  inst->i_imageindex = -0.5f;
  sprite_.DrawOnLayer(inst);
  EXPECT_EQ(FrameDrawn(), 0) << "trunc(-0.5) = 0";
  sprite_.DrawExtOnLayer(inst);
  EXPECT_EQ(FrameDrawn(), 3);
  EXPECT_EQ(Quads(), 4);
}

TEST_F(SpriteDrawTest, AnyIndexFloorsAndWrapsIntoTheFrames) {
  // Three frames: the remainder is taken of the floor, made non-negative;
  // large magnitudes and non-finite indices take the same rule.
  sprite_.m_frameCount = 3;
  const struct {
    float index;
    int32_t frame;
  } cases[] = {
      {0, 0},
      {2.99f, 2},
      {3, 0},
      {7, 1},
      {-0.0f, 0},
      {-1, 2},
      {-4.5f, 1},
      {3e15f, 1},
      {-3e15f, 2},
      {1e20f, 2},
      {-1e20f, 1},
      {std::numeric_limits<float>::quiet_NaN(), 0},
      {std::numeric_limits<float>::infinity(), 0},
      {-std::numeric_limits<float>::infinity(), 0},
  };
  for (const auto& c : cases) EXPECT_EQ(sprite_.FrameOf(c.index), c.frame) << c.index;
  sprite_.m_frameCount = 0;
  EXPECT_EQ(sprite_.FrameOf(5), 0);
}

TEST_F(SpriteDrawTest, ASequenceSpriteDrawsNothingForANegativeIndex) {
  sprite_.m_sequence = new CSequence();
  sprite_.DrawExt(-1, 100, 100, 1, 1, 0, 0xFFFFFF, 1);
  sprite_.Draw(-1, 100, 100);
  EXPECT_EQ(Quads(), 0);
  sprite_.m_sequence = nullptr;  // the collector's to free
  sprite_.DrawExt(-1, 100, 100, 1, 1, 0, 0xFFFFFF, 1);
  EXPECT_EQ(FrameDrawn(), 3);
}

TEST_F(SpriteDrawTest, CullingUsesTheLargerScaledRadius) {
  // Radius 12 (origin (8, 8) of a 16 x 16 frame); the view's left edge is x = 0.
  struct Case {
    float x, xscale, yscale;
    bool drawn;
  };
  const Case cases[] = {
      {-11, 1, 1, true},   {-13, 1, 1, false},   {-13, 1, 2, true},  {-13, -2, 1, true},
      {-25, 1, -2, false}, {-23, 0.5f, 2, true}, {700, 1, 1, false},
  };
  for (const Case& c : cases) {
    Graphics::FlushBatch();
    sprite_.DrawExt(0, c.x, 100, c.xscale, c.yscale, 0, 0xFFFFFF, 1);
    EXPECT_EQ(Quads(), c.drawn ? 1 : 0) << c.x << " " << c.xscale << " " << c.yscale;
  }
  Graphics::FlushBatch();
  g_SpriteCullDisabled = 1;
  sprite_.DrawExt(0, -100, 100, 1, 1, 0, 0xFFFFFF, 1);
  EXPECT_EQ(Quads(), 1) << "culling off";
}

TEST_F(SpriteDrawTest, FailuresAreReportedWithThePathNumber) {
  test::InstanceWorld world;
  world.Object(0, "obj");
  CInstance* inst = world.Instance(100001, 0);
  inst->i_x = inst->i_y = 100;
  struct Case {
    const char* what;
    void (*draw)(CSprite&, CInstance*);
    const char* entryText;  // a page entry naming no texture
    const char* textureText;  // no entries, no texture id
  };
  const Case cases[] = {
      {"DrawExt", [](CSprite& s, CInstance*) { s.DrawExt(0, 100, 100, 1, 1, 0, 0xFFFFFF, 1); }, "sprite spr_coin\n",
       "sprite spr_coin\n"},
      {"DrawExtOnLayer", [](CSprite& s, CInstance* i) { s.DrawExtOnLayer(i); }, "sprite (3) spr_coin\n",
       "sprite (4) spr_coin\n"},
      {"Draw", [](CSprite& s, CInstance*) { s.Draw(0, 100, 100); }, "sprite (7) spr_coin\n", "sprite (6) spr_coin\n"},
      {"DrawOnLayer", [](CSprite& s, CInstance* i) { s.DrawOnLayer(i); }, "sprite (9) spr_coin\n",
       "sprite (8) spr_coin\n"},
      {"DrawStretched", [](CSprite& s, CInstance*) { s.DrawStretched(0, 100, 100, 32, 32, 0xFFFFFF, 1); },
       "sprite (10) spr_coin\n", "sprite (11) spr_coin\n"},
      {"DrawGeneral",
       [](CSprite& s, CInstance*) {
         s.DrawGeneral(0, 0, 0, 8, 8, 100, 100, 1, 1, 0, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 1);
       },
       "sprite (14) spr_coin\n", "sprite (15) spr_coin\n"},
      {"DrawPart", [](CSprite& s, CInstance*) { s.DrawPart(0, 0, 0, 8, 8, 100, 100, 1, 1, 0xFFFFFF, 1); },
       "sprite (12) spr_coin\n", "sprite (13) spr_coin\n"},
      {"DrawTiled", [](CSprite& s, CInstance*) { s.DrawTiled(0, true, false, 0, 0, 1, 1, 0, 0, 64, 64, 0xFFFFFF, 1); },
       "sprite (16) spr_coin\n", "sprite (17) spr_coin\n"},
  };
  for (const Case& c : cases) {
    entries_[0].texturePage = 999;
    console.Clear();
    c.draw(sprite_, inst);
    EXPECT_EQ(console.All(), std::string("Error attempting to draw ") + c.entryText) << c.what;
    entries_[0].texturePage = static_cast<int16_t>(page_);

    sprite_.m_entries[0] = nullptr;
    console.Clear();
    c.draw(sprite_, inst);
    EXPECT_EQ(console.All(), "Error: Texture page for spr_coin is not loaded\n") << c.what;
    sprite_.m_entries[0] = &entries_[0];

    TexturePageEntry** entries = sprite_.m_entries;
    sprite_.m_entries = nullptr;
    console.Clear();
    c.draw(sprite_, inst);
    EXPECT_EQ(console.All(), std::string("Error attempting to draw ") + c.textureText) << c.what;
    sprite_.m_entries = entries;
  }
  EXPECT_EQ(Quads(), 0);
}

// A tiled draw failing every frame says why once: each cause of each path
// is reported the first time only, the cap with its own line as well.
TEST_F(SpriteDrawTest, FailedTiledDrawsAreReportedOncePerCause) {
  GR_View_SetBounds(0, 0, 640, 480, 0);
  TexturePageEntry** entries = sprite_.m_entries;
  const struct {
    const char* what;
    float scale;
    int16_t page;  // of frame 0; -1 for no entries at all
    const char* line;
  } kCases[] = {
      {"an entry naming no texture", 1, 999, "Error attempting to draw sprite (16) spr_coin\n"},
      {"a tile below the smallest scale", 0.00005f, 0, "Error attempting to draw sprite (16) spr_coin\n"},
      {"more tiles than one draw makes", 0.01f, 0,
       "Tiled drawing skipped: 12063081 tiles asked for, at most 1048576 are drawn at once\n"
       "Error attempting to draw sprite (16) spr_coin\n"},
      {"no entries and no texture", 1, -1, "Error attempting to draw sprite (17) spr_coin\n"},
  };
  for (const auto& c : kCases) {
    entries_[0].texturePage = static_cast<int16_t>(c.page > 0 ? c.page : page_);
    sprite_.m_entries = c.page < 0 ? nullptr : entries;
    console.Clear();
    for (int frame = 0; frame < 3; ++frame)
      sprite_.DrawTiled(0, true, true, 0, 0, c.scale, c.scale, 0, 0, 640, 480, 0xFFFFFF, 1);
    EXPECT_EQ(console.All(), c.line) << c.what;
  }
  sprite_.m_entries = entries;
  entries_[0].texturePage = static_cast<int16_t>(page_);
  EXPECT_EQ(Quads(), 0);
}

TEST_F(SpriteDrawTest, TinyTilingScalesReportAndStretchedNeedsASize) {
  sprite_.DrawTiled(0, true, true, 0, 0, 0.00005f, 1, 0, 0, 64, 64, 0xFFFFFF, 1);
  EXPECT_EQ(console.All(), "Error attempting to draw sprite (16) spr_coin\n");
  sprite_.DrawStretched(0, 10, 10, 0, 20, 0xFFFFFF, 1);
  sprite_.m_width = 0;
  sprite_.DrawStretched(0, 10, 10, 20, 20, 0xFFFFFF, 1);
  EXPECT_EQ(Quads(), 0);
  sprite_.m_width = 16;
  sprite_.DrawStretched(0, 10, 10, 32, 8, 0xFFFFFF, 1);
  ASSERT_EQ(Quads(), 1);
  VertexTextured v[6];
  memcpy(v, Drawn().data(), sizeof v);
  EXPECT_FLOAT_EQ(v[0].x, 10) << "origin (0, 0)";
  EXPECT_FLOAT_EQ(v[2].x, 42);
  EXPECT_FLOAT_EQ(v[2].y, 18);
}

TEST_F(SpriteDrawTest, NineSlicesDrawAroundTheOriginAndHiddenRegionsAreLeftOut) {
  auto* nine = new NineSlice();
  nine->left = nine->top = nine->right = nine->bottom = 4;
  nine->enabled = true;
  sprite_.SetNineSlice(nine);
  sprite_.DrawExt(0, 100, 100, 2, 2, 0, 0xFFFFFF, 1);
  ASSERT_EQ(Quads(), 9);
  VertexTextured v[6 * 9];
  memcpy(v, Drawn().data(), sizeof v);
  EXPECT_FLOAT_EQ(v[0].x, 84) << "origin 8 scaled into a 32-pixel target";
  EXPECT_FLOAT_EQ(v[6 * 8 + 5].x, 116);
  EXPECT_FLOAT_EQ(v[6 * 4 + 1].x - v[6 * 4 + 0].x, 24) << "the centre stretches";
  Graphics::FlushBatch();
  nine->tileModes[4] = 4;
  sprite_.DrawExt(0, 100, 100, 2, 2, 0, 0xFFFFFF, 1);
  EXPECT_EQ(Quads(), 8);
}

TEST_F(SpriteDrawTest, FormsThatCannotStretchSlicesRefuseNineSliceSprites) {
  auto* nine = new NineSlice();
  nine->enabled = true;
  sprite_.SetNineSlice(nine);
  const std::function<void()> draws[] = {
      [&] { sprite_.DrawPart(0, 0, 0, 8, 8, 100, 100, 1, 1, 0xFFFFFF, 1); },
      [&] { sprite_.DrawGeneral(0, 0, 0, 8, 8, 100, 100, 1, 1, 0, 0, 0, 0, 0, 1); },
      [&] { sprite_.DrawTiled(0, true, true, 0, 0, 1, 1, 0, 0, 64, 64, 0xFFFFFF, 1); },
      [&] { sprite_.DrawPos(0, 0, 0, 16, 0, 16, 16, 0, 16, 1); },
  };
  for (const auto& draw : draws) {
    ErrorSuppressScope suppress;
    g_ErrorFlag = false;
    draw();
    EXPECT_TRUE(g_ErrorFlag);
  }
  EXPECT_EQ(Quads(), 0);
}

TEST_F(SpriteDrawTest, TheWorldMatrixMovesTheSphereAndScalesItsRadius) {
  Graphics::SetProjectionOrtho2D(0, 0, 100, 100, 0);
  const float inside[3] = {50, 50, 0}, left[3] = {-5, 50, 0};
  EXPECT_TRUE(IsSphereVisible(inside, false, 0));
  EXPECT_FALSE(IsSphereVisible(left, false, 4));
  EXPECT_TRUE(IsSphereVisible(left, false, 6));
  Graphics::SetWorldScaling(2, 2, 1);
  EXPECT_TRUE(IsSphereVisible(left, true, 6)) << "the point moves to -10, the radius to 12";
  EXPECT_FALSE(IsSphereVisible(left, true, 4));
  Graphics::SetWorldTranslation(10, 0, 0);
  EXPECT_TRUE(IsSphereVisible(left, true, 0));
  // The radius takes the longest axis, wherever it is: (-5, 20) goes to (-5, 60).
  const float low[3] = {-5, 20, 0};
  Graphics::SetWorldScaling(1, 3, 1);
  EXPECT_TRUE(IsSphereVisible(low, true, 2)) << "radius 6";
  EXPECT_FALSE(IsSphereVisible(low, true, 1)) << "radius 3";
  // A non-finite coordinate through the matrix is NaN, which no plane
  // rejects; the identity matrix gives the same answers as any other.
  const float inf = std::numeric_limits<float>::infinity();
  const float beyond[3] = {-inf, 50, 0}, above[3] = {50, inf, 0};
  for (const bool identity : {false, true}) {
    if (identity) Graphics::SetWorldIdentity();
    else Graphics::SetWorldTranslation(0.5f, 0, 0);  // (-5, 50) goes to (-4.5, 50)
    EXPECT_TRUE(IsSphereVisible(beyond, true, 0)) << identity;
    EXPECT_TRUE(IsSphereVisible(above, true, 0)) << identity;
    EXPECT_FALSE(IsSphereVisible(left, true, 4)) << identity;
    EXPECT_TRUE(IsSphereVisible(left, true, 6)) << identity;
  }
  EXPECT_FALSE(IsSphereVisible(beyond, false, 0)) << "not through the matrix";
  Graphics::SetWorldIdentity();
}

}  // namespace

namespace {

// The recording GPU reads back zeros: this device reads back each texel's
// own page position, 0xFF000000 | (y * 16 + x).
uint32_t* ReadPositions(TextureRecord*, int32_t x, int32_t y, int32_t w, int32_t h) {
  auto* out = static_cast<uint32_t*>(MemoryManager::Alloc(sizeof(uint32_t) * w * h, __FILE__, __LINE__, false));
  for (int32_t r = 0; r < h; ++r)
    for (int32_t c = 0; c < w; ++c) out[r * w + c] = 0xFF000000u | static_cast<uint32_t>((y + r) * 16 + x + c);
  return out;
}
void FinishDisplay() { GR_D3D_Finish(); }
const GraphicsDeviceOps kPositionDevice = {&Graphics::FlushBatch, &ReadPositions, &FinishDisplay, nullptr};

TEST_F(SpriteDrawTest, ATrimmedFrameReadsBackIntoTheFullFrame) {
  Graphics_SetDevice(&kPositionDevice);
  // 10 x 8 stored pixels from (2, 1) of the page, at (3, 2) of a 16 x 16 frame.
  TexturePageEntry e = entries_[1];
  e.sourceX = 2;
  e.sourceY = 1;
  e.sourceWidth = e.targetWidth = 10;
  e.sourceHeight = e.targetHeight = 8;
  e.targetX = 3;
  e.targetY = 2;
  sprite_.m_entries[1] = &e;
  CBitmap32* frame = GenerateBitmapDataForFrame(&sprite_, 1);
  ASSERT_NE(frame, nullptr);
  ASSERT_EQ(frame->width, 16);
  ASSERT_EQ(frame->height, 16);
  for (int32_t y = 0; y < 16; ++y)
    for (int32_t x = 0; x < 16; ++x) {
      const bool stored = x >= 3 && x < 13 && y >= 2 && y < 10;
      // The page's red byte holds the position; the bitmap keeps red in bits 16-23.
      const uint32_t expected = stored ? 0xFF000000u | static_cast<uint32_t>((y - 2 + 1) * 16 + (x - 3 + 2)) << 16 : 0u;
      ASSERT_EQ(frame->pixels[y * 16 + x], expected) << x << "," << y;
    }
  delete frame;
  // Stored at half size: each stored pixel covers two frame pixels.
  e.sourceWidth = 5;
  e.sourceHeight = 4;
  frame = GenerateBitmapDataForFrame(&sprite_, 1);
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(frame->width, 32) << "the frame scaled by crop / page size";
  delete frame;
  EXPECT_EQ(GenerateBitmapDataForFrame(&sprite_, 4), nullptr) << "out of range";
  sprite_.m_entries[1] = &entries_[1];
  EXPECT_TRUE(sprite_.GenerateBitmaps());
  EXPECT_EQ(sprite_.m_bitmapCount, 4);
}

}  // namespace

namespace {

TEST_F(SpriteDrawTest, FrameTexturesComeFromTheBitmapsAndTheirEntriesNameThem) {
  CSprite made;
  made.m_name = "spr_made";
  made.m_width = made.m_height = 8;
  made.m_frameCount = made.m_bitmapCount = 2;
  made.m_bitmaps = static_cast<CBitmap32**>(QV_CALLOC(sizeof(CBitmap32*) * 2));
  for (int i = 0; i < 2; ++i) {
    made.m_bitmaps[i] = new CBitmap32();
    made.m_bitmaps[i]->InitFilled(8, 8, 0x0000FF);
  }
  made.CreateTextures(false, false);
  ASSERT_EQ(made.m_textureCount, 2);
  EXPECT_GE(made.m_textures[0], 0);
  EXPECT_NE(made.m_textures[0], made.m_textures[1]);
  EXPECT_NE(GR_Texture_GetIfReady(made.m_textures[1]), nullptr) << "preloaded";
  made.CreatePageEntries();
  EXPECT_EQ(made.m_entries[1]->texturePage, made.m_textures[1]);
  made.DrawExt(1, 50, 50, 1, 1, 0, 0xFFFFFF, 1);
  EXPECT_EQ(Quads(), 1);
  EXPECT_TRUE(console.All().empty()) << console.All();
  // A package sprite (entries it does not own) keeps its textures as they are.
  sprite_.CreateTextures(false, false);
  EXPECT_EQ(sprite_.m_textureCount, 0);
  made.FreeTextures();
  EXPECT_EQ(made.m_textures[0], -1);
}

}  // namespace

// Nine-slice tile modes, narrow targets, flips and the angle, on the 16 x 16
// frame with 4-pixel borders (origin 8, 8).
class NineSliceDrawTest : public SpriteDrawTest {
 protected:
  void SetUp() override {
    SpriteDrawTest::SetUp();
    nine_ = new NineSlice();
    nine_->left = nine_->top = nine_->right = nine_->bottom = 4;
    nine_->enabled = true;
    sprite_.SetNineSlice(nine_);
  }
  // Each quad of the batch: left and right x (as drawn: v0 and v1), left and right source pixel.
  struct QuadSpan {
    float x0, x1, s0, s1, y0;
  };
  std::vector<QuadSpan> Spans() const {
    std::vector<QuadSpan> out;
    for (int q = 0; q < Quads(); ++q) {
      VertexTextured v[2];
      memcpy(v, Drawn().data() + q * 6, sizeof v);
      out.push_back({v[0].x, v[1].x, v[0].u * 64, v[1].u * 64, v[0].y});
    }
    return out;
  }
  // The quads of the middle row (source rows 4..12) whose source lies in the centre column.
  std::vector<QuadSpan> Centre() const {
    std::vector<QuadSpan> out;
    for (const QuadSpan& s : Spans())
      if (std::fmin(s.s0, s.s1) >= 4 - 1e-3f && std::fmax(s.s0, s.s1) <= 12 + 1e-3f && s.y0 > 92 && s.y0 < 100)
        out.push_back(s);
    return out;
  }
  NineSlice* nine_ = nullptr;
};

TEST_F(NineSliceDrawTest, TiledCentresRepeatMirrorOrDrawOneTile) {
  // Target 28 x 16: the centre cell is 20 wide, its tile 8.
  struct Case {
    int32_t mode;
    std::vector<std::array<float, 4>> tiles;  // x0, x1, s0, s1
  };
  const float l = 100 - 8 * 1.75f + 4;  // the centre cell's left edge
  const Case cases[] = {
      {1, {{l, l + 8, 4, 12}, {l + 8, l + 16, 4, 12}, {l + 16, l + 20, 4, 8}}},
      {2, {{l, l + 8, 4, 12}, {l + 8, l + 16, 12, 4}, {l + 16, l + 20, 4, 8}}},
      {3, {{l, l + 8, 4, 12}}},
      {9, {{l, l + 8, 4, 12}}},
  };
  for (const Case& c : cases) {
    Graphics::FlushBatch();
    nine_->tileModes[4] = c.mode;
    nine_->geometryDirty = true;  // as the property's setter does
    sprite_.DrawExt(0, 100, 100, 1.75f, 1, 0, 0xFFFFFF, 1);
    const std::vector<QuadSpan> got = Centre();
    ASSERT_EQ(got.size(), c.tiles.size()) << "mode " << c.mode;
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_NEAR(got[i].x0, c.tiles[i][0], 1e-3) << c.mode << " tile " << i;
      EXPECT_NEAR(got[i].x1, c.tiles[i][1], 1e-3) << c.mode << " tile " << i;
      EXPECT_NEAR(got[i].s0, c.tiles[i][2], 1e-3) << c.mode << " tile " << i;
      EXPECT_NEAR(got[i].s1, c.tiles[i][3], 1e-3) << c.mode << " tile " << i;
    }
  }
}

TEST_F(NineSliceDrawTest, NarrowTargetsKeepTheFirstBorderAndFlipsMirrorAboutTheAnchor) {
  // 6 wide: left 4, the first 2 pixels of the right border, no centre.
  sprite_.DrawStretched(0, 0, 0, 6, 16, 0xFFFFFF, 1);
  float right = 0, rightSource = 0;
  for (const QuadSpan& s : Spans()) {
    EXPECT_LE(s.x1, 6 + 1e-3f);
    if (s.x0 >= 4 - 1e-3f) right = s.x1 - s.x0, rightSource = s.s0;
  }
  EXPECT_NEAR(right, 2, 1e-3);
  EXPECT_NEAR(rightSource, 12, 1e-3) << "the right column starts at the right border";
  Graphics::FlushBatch();
  sprite_.DrawStretched(0, 0, 0, 3, 16, 0xFFFFFF, 1);
  for (const QuadSpan& s : Spans()) {
    if (s.x1 != s.x0) EXPECT_LE(std::fmax(s.s0, s.s1), 3 + 1e-3f) << "only the left border's first 3";
  }

  // A negative scale mirrors the whole drawing about the anchor.
  Graphics::FlushBatch();
  sprite_.DrawExt(0, 100, 100, -2, 2, 0, 0xFFFFFF, 1);
  ASSERT_EQ(Quads(), 9);
  const QuadSpan first = Spans()[0];
  EXPECT_FLOAT_EQ(first.x0, 116);
  EXPECT_FLOAT_EQ(first.x1, 112) << "the corner keeps its 4 pixels";
  EXPECT_FLOAT_EQ(first.s0, 0);

  // A quarter turn about the anchor: the top-left corner (-16, -16) goes to (-16, 16).
  Graphics::FlushBatch();
  sprite_.DrawExt(0, 100, 100, 2, 2, 90, 0xFFFFFF, 1);
  ASSERT_EQ(Quads(), 9);
  VertexTextured v;
  memcpy(&v, Drawn().data(), sizeof v);
  EXPECT_NEAR(v.x, 84, 1e-3);
  EXPECT_NEAR(v.y, 116, 1e-3);
}

// One 64 x 64 frame covering the page, borders 16.
class NineSliceGridTest : public NineSliceDrawTest {
 protected:
  void SetUp() override {
    NineSliceDrawTest::SetUp();
    entries_[0].sourceX = 0;
    entries_[0].sourceWidth = entries_[0].sourceHeight = entries_[0].targetWidth = entries_[0].targetHeight = 64;
    entries_[0].frameWidth = entries_[0].frameHeight = 64;
    sprite_.m_width = sprite_.m_height = 64;
    sprite_.m_frameCount = 1;
    nine_->left = nine_->top = nine_->right = nine_->bottom = 16;
    sprite_.m_xorigin = sprite_.m_yorigin = 0;
  }
  VertexTextured Vertex(int i) const {
    VertexTextured v;
    memcpy(&v, Drawn().data() + i, sizeof v);
    return v;
  }
  // The top row's three cells as drawn: left and right x, left and right source pixel.
  std::array<std::array<float, 4>, 3> TopRow() const {
    std::array<std::array<float, 4>, 3> out{};
    for (int c = 0; c < 3; ++c) {
      const VertexTextured a = Vertex(6 * c), b = Vertex(6 * c + 1);
      out[c] = {a.x, b.x, a.u * 64, b.u * 64};
    }
    return out;
  }
};

TEST_F(NineSliceGridTest, StretchedGridsKeepTheBordersAndDrawFiftyFourVertices) {
  struct Case {
    float width;
    std::array<std::array<float, 4>, 3> cells;
  };
  const Case cases[] = {
      {40, {{{0, 16, 0, 16}, {16, 24, 16, 48}, {24, 40, 48, 64}}}},
      {32, {{{0, 16, 0, 16}, {16, 16, 16, 48}, {16, 32, 48, 64}}}},
      {24, {{{0, 16, 0, 16}, {16, 16, 16, 48}, {16, 24, 48, 56}}}},
      {12, {{{0, 12, 0, 12}, {12, 12, 12, 44}, {12, 12, 44, 44}}}},
  };
  for (const Case& c : cases) {
    Graphics::FlushBatch();
    sprite_.DrawStretched(0, 0, 0, c.width, 64, 0xFFFFFF, 1);
    ASSERT_EQ(g_Batch.count, 54) << c.width;
    const auto got = TopRow();
    for (int cell = 0; cell < 3; ++cell)
      for (int k = 0; k < 4; ++k) EXPECT_NEAR(got[cell][k], c.cells[cell][k], 1e-3) << c.width << " cell " << cell;
  }
}

TEST_F(NineSliceGridTest, FlipsMirrorAboutTheCornerAndKeepTheWindingOnScreen) {
  // Every first triangle turns the same way on screen, whichever axes are flipped.
  for (const int32_t centre : {kNineSliceStretch, kNineSliceRepeat}) {
    nine_->tileModes[4] = centre;
    nine_->geometryDirty = true;
    for (const auto& [w, h] : {std::pair{40.0f, 40.0f}, {-40.0f, 40.0f}, {40.0f, -40.0f}, {-40.0f, -40.0f}}) {
      Graphics::FlushBatch();
      sprite_.DrawExt(0, 100, 100, w / 64, h / 64, 0, 0xFFFFFF, 1);
      ASSERT_GE(g_Batch.count, 6);
      const VertexTextured a = Vertex(0), b = Vertex(1), c = Vertex(2);
      const float cross = (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
      EXPECT_GT(cross, 0) << centre << ": " << w << " x " << h;
      EXPECT_NEAR(b.x, 100 + (w < 0 ? -16 : 16), 1e-3) << "the corner keeps its size, mirrored";
    }
  }
}

TEST_F(NineSliceGridTest, RepeatedCentresCutTheLastTileAndMirrorTheOddOnes) {
  // A 30-pixel centre tile over a 100-pixel cell.
  nine_->left = nine_->right = 17;
  struct Case {
    int32_t mode;
    std::vector<std::array<float, 4>> tiles;  // x0, x1, source at x0, source at x1
  };
  const Case cases[] = {
      {kNineSliceRepeat, {{17, 47, 17, 47}, {47, 77, 17, 47}, {77, 107, 17, 47}, {107, 117, 17, 27}}},
      {kNineSliceMirror, {{17, 47, 17, 47}, {47, 77, 47, 17}, {77, 107, 17, 47}, {107, 117, 47, 37}}},
  };
  for (const Case& c : cases) {
    Graphics::FlushBatch();
    nine_->tileModes[4] = c.mode;
    nine_->geometryDirty = true;  // as the property's setter does
    sprite_.DrawStretched(0, 0, 0, 134, 64, 0xFFFFFF, 1);
    std::vector<std::array<float, 4>> got;
    for (int q = 0; q < g_Batch.count / 6; ++q) {
      const VertexTextured a = Vertex(6 * q), b = Vertex(6 * q + 1);
      if (a.y >= 16 && a.y < 48 && std::fmin(a.x, b.x) >= 17 && std::fmax(a.x, b.x) <= 117)
        got.push_back({a.x, b.x, a.u * 64, b.u * 64});
    }
    ASSERT_EQ(got.size(), c.tiles.size()) << c.mode;
    for (size_t i = 0; i < got.size(); ++i)
      for (int k = 0; k < 4; ++k) EXPECT_NEAR(got[i][k], c.tiles[i][k], 1e-3) << c.mode << " tile " << i;
  }
}

// A tiled nine-slice far larger than the view makes only the tiles that can
// show, and again for a view that moved; without a view a cell of more
// tiles than one tiled draw makes is skipped and reported; a size that is
// not finite draws nothing.
TEST_F(NineSliceGridTest, TiledCellsAreCutToTheViewCappedAndNeedAFiniteSize) {
  struct Case {
    const char* what;
    float view[4];  // x, y, w, h; w 0 for no view
    int32_t centreMode;
    float width, height;
    int mostQuads, leastQuads;
    const char* report;
  };
  nine_->tileModes[4] = kNineSliceRepeat;
  const Case cases[] = {
      {"far past the view", {0, 0, 64, 48}, kNineSliceRepeat, 4000, 4000, 40, 4, ""},
      {"far past a moved view", {1000, 2000, 64, 48}, kNineSliceRepeat, 4000, 4000, 40, 4, ""},
      {"mirrored far past the view", {0, 0, 64, 48}, kNineSliceMirror, 4000, 4000, 40, 4, ""},
      {"no view, too many tiles",
       {0, 0, 0, 0},
       kNineSliceRepeat,
       40000,
       40000,
       8,
       8,
       "Tiled drawing skipped: 1560001 tiles asked for, at most 1048576 are drawn at once\n"},
      {"an endless width", {0, 0, 64, 48}, kNineSliceRepeat, INFINITY, 64, 0, 0, ""},
      {"an unknown height", {0, 0, 64, 48}, kNineSliceRepeat, 64, NAN, 0, 0, ""},
      {"an endless width, all stretched", {0, 0, 64, 48}, kNineSliceStretch, INFINITY, 64, 0, 0, ""},
  };
  for (const Case& c : cases) {
    g_Display.tiledDrawCapReported = false;
    GR_View_SetBounds(c.view[0], c.view[1], c.view[2], c.view[3], 0);
    if (c.view[2] == 0) g_ViewBounds = {};
    Graphics::FlushBatch();
    console.Clear();
    // Only a new mode marks the settings changed: a moved view alone must
    // bring its own tiles.
    if (nine_->tileModes[4] != c.centreMode) nine_->geometryDirty = true;
    nine_->tileModes[4] = c.centreMode;
    sprite_.DrawStretched(0, 0, 0, c.width, c.height, 0xFFFFFF, 1);
    EXPECT_LE(Quads(), c.mostQuads) << c.what;
    EXPECT_GE(Quads(), c.leastQuads) << c.what;
    EXPECT_EQ(console.All(), c.report) << c.what;
    if (c.view[2] == 0 || Quads() == 0) continue;
    // The view's middle is covered by some quad made.
    const float mx = c.view[0] + c.view[2] / 2, my = c.view[1] + c.view[3] / 2;
    bool covered = false;
    const std::vector<VertexTextured> v = Drawn();
    for (size_t q = 0; q + 5 < v.size(); q += 6) {
      float x0 = v[q].x, x1 = v[q].x, y0 = v[q].y, y1 = v[q].y;
      for (size_t k = q; k < q + 6; ++k)
        x0 = std::fmin(x0, v[k].x), x1 = std::fmax(x1, v[k].x), y0 = std::fmin(y0, v[k].y), y1 = std::fmax(y1, v[k].y);
      covered = covered || (mx >= x0 && mx <= x1 && my >= y0 && my <= y1);
    }
    EXPECT_TRUE(covered) << c.what;
  }
  g_ViewBounds = {};
}

// A geometry that cannot grow ends its build (the report returning, as
// with errors suppressed): no picture with a vertex missing, and the next
// draw builds it whole.
TEST_F(NineSliceGridTest, AGeometryThatCannotGrowIsNotDrawnInPart) {
  nine_->tileModes[4] = kNineSliceRepeat;
  {
    ErrorSuppressScope quiet;
    host::heap::FailNextAllocations(1);
    sprite_.DrawStretched(0, 0, 0, 134, 64, 0xFFFFFF, 1);
  }
  EXPECT_EQ(nine_->vertexCount, 0);
  EXPECT_EQ(g_Batch.count, 0);
  sprite_.DrawStretched(0, 0, 0, 134, 64, 0xFFFFFF, 1);
  EXPECT_EQ(Quads(), 8 + 4) << "eight cells and four centre tiles";
}

TEST_F(NineSliceGridTest, TheCacheIsRebuiltForSettingsSizeFrameAndSpriteButNotEnabled) {
  nine_->tileModes[0] = kNineSliceRepeat;
  sprite_.DrawStretched(0, 0, 0, 40, 40, 0xFFFFFF, 1);
  ASSERT_FALSE(nine_->geometryDirty);
  ASSERT_GT(nine_->vertexCount, 0);
  struct Case {
    const char* what;
    std::function<void()> change;
    float width;
    bool rebuilt;
  };
  const Case cases[] = {
      {"nothing", [] {}, 40, false},
      {"enabled", [&] { nine_->enabled = false, nine_->enabled = true; }, 40, false},
      {"a setter", [&] { nine_->geometryDirty = true; }, 40, true},
      {"the size", [] {}, 41, true},
      {"the sprite", [&] { sprite_.m_index = 7; }, 40, true},
  };
  for (const Case& c : cases) {
    sprite_.DrawStretched(0, 0, 0, 40, 40, 0xFFFFFF, 1);
    nine_->positions[0][0] = 999;  // a rebuild overwrites it
    c.change();
    Graphics::FlushBatch();
    sprite_.DrawStretched(0, 0, 0, c.width, 40, 0xFFFFFF, 1);
    EXPECT_EQ(Vertex(0).x == 999, !c.rebuilt) << c.what;
  }
}

TEST_F(NineSliceGridTest, ATrimmedFrameDrawsOnlyItsImageInPlace) {
  // The frame's image is its columns 8..56, stored 48 wide at the page's left.
  entries_[0].targetX = 8;
  entries_[0].targetWidth = entries_[0].sourceWidth = 48;
  for (const int32_t centre : {kNineSliceStretch, kNineSliceRepeat}) {
    Graphics::FlushBatch();
    nine_->tileModes[4] = centre;
    nine_->geometryDirty = true;
    sprite_.DrawStretched(0, 0, 0, 64, 64, 0xFFFFFF, 1);
    const std::array<std::array<float, 4>, 3> want = {{{8, 16, 0, 8}, {16, 48, 8, 40}, {48, 56, 40, 48}}};
    const auto got = TopRow();
    for (int cell = 0; cell < 3; ++cell)
      for (int k = 0; k < 4; ++k) EXPECT_NEAR(got[cell][k], want[cell][k], 1e-3) << centre << " cell " << cell;
  }
}

TEST_F(NineSliceGridTest, BordersWiderThanTheFrameLeaveNoCentreAndStayInside) {
  nine_->left = nine_->right = 40;
  sprite_.DrawStretched(0, 0, 0, 100, 64, 0xFFFFFF, 1);
  ASSERT_EQ(g_Batch.count, 54);
  const std::array<std::array<float, 4>, 3> want = {{{0, 40, 0, 40}, {40, 40, 40, 40}, {40, 64, 40, 64}}};
  const auto got = TopRow();
  for (int cell = 0; cell < 3; ++cell)
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(got[cell][k], want[cell][k], 1e-3) << "cell " << cell;
}

namespace {

// The script builtin tests the point as given, without the world transform.
TEST_F(SpriteDrawTest, TheSphereBuiltinTestsAgainstTheFrustum) {
  Graphics::SetProjectionOrtho2D(0, 0, 100, 100, 0);
  struct Case {
    double x, radius;
    bool visible;
  };
  for (const Case& c : {Case{50, 0, true}, Case{-5, 4, false}, Case{-5, 6, true}}) {
    RValue args[4] = {test::Real(c.x), test::Real(50), test::Real(0), test::Real(c.radius)};
    RValue result = test::Real(-1);
    F_SphereIsVisible(&result, nullptr, nullptr, 4, args);
    EXPECT_EQ(GetRValueKind(&result), VALUE_BOOL) << c.x;
    EXPECT_EQ(result.val != 0, c.visible) << c.x << " radius " << c.radius;
  }
}

}  // namespace
