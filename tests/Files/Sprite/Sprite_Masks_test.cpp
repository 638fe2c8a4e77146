// Bounding boxes and masks built from frame bitmaps: boxes by mode, mask
// bits by shape and tolerance, combined masks, scaled boxes, and the
// nine-slice mapping of mask tests.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

#include "Files/Graphics/Graphics_Bitmap32.h"
#include "Files/Option/Option_Main.h"
#include "Files/ScriptObject/QVObjectBase.h"
#include "Files/Sprite/NineSlice.h"
#include "Files/Sprite/Sprite_Main.h"
#include "Platform/MemoryManager.h"

namespace {

// A sprite with its own 16 x 16 frame bitmaps, pixel alpha by (x, y, frame).
class MaskSprite {
 public:
  MaskSprite(int32_t frames, const std::function<uint32_t(int32_t, int32_t, int32_t)>& alpha, int32_t size = 16) {
    s.m_width = s.m_height = size;
    s.m_frameCount = frames;
    s.m_collisionKind = 1;
    s.m_bitmapCount = frames;
    s.m_bitmaps = static_cast<CBitmap32**>(QV_CALLOC(sizeof(CBitmap32*) * frames));
    for (int32_t f = 0; f < frames; ++f) {
      auto* b = new CBitmap32();
      b->InitFilled(size, size, 0);
      for (int32_t y = 0; y < size; ++y)
        for (int32_t x = 0; x < size; ++x) b->pixels[y * size + x] = alpha(x, y, f) << 24;
      s.m_bitmaps[f] = b;
    }
  }
  bool Bit(int32_t frame, int32_t x, int32_t y) const {
    return s.MaskHitsPoint(s.GetFrameMask(frame), false, x, y, 1, 1);
  }
  CSprite s;
};

TEST(SpriteMasks, AManualBoxSizesTheMaskAndPlacesItsBits) {
  MaskSprite m(1, [](int32_t x, int32_t y, int32_t) { return x == 5 && y == 2 ? 255u : 0u; });
  const float box[4] = {2, 2, 5, 5};
  m.s.SetCollisionMask(true, 2, box, 0, 0);
  ASSERT_TRUE(m.s.m_masksBuilt);
  EXPECT_EQ(m.s.MaskSize(), 4u) << "4 rows of 1 byte";
  EXPECT_EQ(m.s.GetFrameMask(0)[0], 1u << 4) << "pixel (5, 2) is bit 4 of byte 0";
  EXPECT_TRUE(m.Bit(0, 5, 2));
  EXPECT_FALSE(m.Bit(0, 4, 2));
  // A box past the frame is clamped into it for the precise shape.
  const float past[4] = {-3, 10, 40, 30};
  m.s.SetCollisionMask(true, 2, past, 0, 0);
  EXPECT_FLOAT_EQ(m.s.m_bbox[0], 0);
  EXPECT_FLOAT_EQ(m.s.m_bbox[2], 15);
  EXPECT_FLOAT_EQ(m.s.m_bbox[3], 15);
}

TEST(SpriteMasks, TheToleranceIsExclusive) {
  MaskSprite m(1, [](int32_t x, int32_t, int32_t) { return x == 0 ? 128u : (x == 1 ? 129u : 0u); });
  m.s.SetCollisionMask(true, 1, nullptr, 0, 128u << 24);
  EXPECT_FALSE(m.Bit(0, 0, 0)) << "alpha 128 at tolerance 128";
  EXPECT_TRUE(m.Bit(0, 1, 0));
  m.s.SetCollisionMask(true, 0, nullptr, 0, 128u << 24);
  EXPECT_FLOAT_EQ(m.s.m_bbox[0], 1) << "the automatic box counts only solid pixels";
  EXPECT_FLOAT_EQ(m.s.m_bbox[2], 1);
}

TEST(SpriteMasks, EllipseAndDiamondShapesFollowTheirInequalities) {
  MaskSprite m(1, [](int32_t, int32_t, int32_t) { return 0u; });
  const float box[4] = {0, 0, 9, 9};
  for (int32_t shape : {2, 3}) {
    m.s.SetCollisionMask(true, 2, box, shape, 0);
    for (int32_t y = 0; y <= 9; ++y)
      for (int32_t x = 0; x <= 9; ++x) {
        const float u = (x - 4.5f) / 5, v = (y - 4.5f) / 5;
        const bool inside = shape == 2 ? u * u + v * v < 1 : std::fabs(u) + std::fabs(v) < 1;
        EXPECT_EQ(m.Bit(0, x, y), inside) << shape << " " << x << "," << y;
      }
  }
  m.s.SetCollisionMask(true, 2, box, 1, 0);
  EXPECT_FALSE(m.s.m_masksBuilt) << "a rectangle has no mask";
  EXPECT_EQ(m.s.GetFrameMask(0), nullptr);
}

TEST(SpriteMasks, CombinedMasksAddFrameZeroToEveryFrame) {
  MaskSprite m(3, [](int32_t x, int32_t y, int32_t f) { return x == f && y == 0 ? 255u : 0u; });
  m.s.SetCollisionMask(false, 1, nullptr, 0, 0);
  EXPECT_TRUE(m.Bit(2, 2, 0));
  EXPECT_TRUE(m.Bit(2, 0, 0)) << "frame 0's pixel";
  EXPECT_FALSE(m.Bit(2, 1, 0)) << "frame 1's pixel";
  m.s.SetCollisionMask(true, 1, nullptr, 0, 0);
  EXPECT_FALSE(m.Bit(2, 0, 0));
}

TEST(SpriteMasks, TransparentFramesGiveAnEmptyAutomaticBox) {
  MaskSprite m(2, [](int32_t, int32_t, int32_t) { return 0u; });
  m.s.SetCollisionMask(true, 0, nullptr, 0, 0);
  for (int k = 0; k < 4; ++k) EXPECT_FLOAT_EQ(m.s.m_bbox[k], 0) << k;
  MaskSprite n(2, [](int32_t x, int32_t y, int32_t f) { return f == 1 && x > 3 && y < 7 ? 255u : 0u; });
  n.s.ComputeBoundingBox();
  const float box[4] = {4, 0, 15, 6};
  for (int k = 0; k < 4; ++k) EXPECT_FLOAT_EQ(n.s.m_bbox[k], box[k]) << k;
  EXPECT_EQ(n.s.m_cullRadius, 23) << "ceil(sqrt(16^2 + 16^2))";
}

TEST(SpriteMasks, ManualBoxesRebuildTheMasksOnlyWhenChanged) {
  MaskSprite m(1, [](int32_t, int32_t, int32_t) { return 255u; });
  m.s.m_bboxMode = 2;
  const float box[4] = {1, 1, 4, 4};
  m.s.SetBoundingBoxManual(box);
  ASSERT_TRUE(m.s.m_masksBuilt);
  const uint8_t* first = m.s.GetFrameMask(0);
  m.s.SetBoundingBoxManual(box);
  EXPECT_EQ(m.s.GetFrameMask(0), first) << "unchanged: no rebuild";
  m.s.m_bboxMode = 0;
  const float other[4] = {0, 0, 2, 2};
  m.s.SetBoundingBoxManual(other);
  EXPECT_FLOAT_EQ(m.s.m_bbox[2], 4) << "only in manual mode";
}

TEST(SpriteMasks, ScaledBoxesEndOnTheLastPixelOnlyWithLegacyCollision) {
  CSprite s;
  s.m_width = s.m_height = 32;
  s.m_bbox[2] = s.m_bbox[3] = 31;
  const bool saved = GameOptions.boundingBoxCompatibility;
  float out[4];
  for (bool legacy : {true, false}) {
    GameOptions.boundingBoxCompatibility = legacy;
    s.GetScaledBoundingBox(out, 1, 1);
    const float e = legacy ? 31 : 32;
    EXPECT_FLOAT_EQ(out[0], 0);
    EXPECT_FLOAT_EQ(out[2], e) << legacy;
    EXPECT_FLOAT_EQ(out[3], e) << legacy;
  }
  s.m_xorigin = 16;
  s.GetScaledBoundingBox(out, -2, 1);
  EXPECT_FLOAT_EQ(out[0], -32) << "mirrored about the origin";
  EXPECT_FLOAT_EQ(out[2], 32);
  GameOptions.boundingBoxCompatibility = saved;
}

TEST(SpriteMasks, NineSliceRegionsMapBackIntoTheSourceImage) {
  // 30 wide: 10-pixel edges and a 10-pixel centre; solid in the left
  // column and in source column 15 only.
  MaskSprite m(
      1, [](int32_t x, int32_t, int32_t) { return x < 10 || x == 15 ? 255u : 0u; }, 30);
  m.s.SetCollisionMask(true, 1, nullptr, 0, 0);
  // A collected object like a loaded one: on the heap, leaving through the table.
  NineSlice& nine = *new NineSlice();
  nine.left = nine.top = nine.right = nine.bottom = 10;
  nine.enabled = true;
  m.s.m_nineSliceSettings = &nine;
  const uint8_t* mask = m.s.GetFrameMask(0);
  EXPECT_TRUE(m.s.MaskHitsPoint(mask, false, 15, 15, 1, 1));
  nine.tileModes[4] = kNineSliceHidden;
  for (float p : {11.0f, 15.0f, 19.5f}) EXPECT_FALSE(m.s.MaskHitsPoint(mask, false, p, p, 1, 1)) << p;
  EXPECT_TRUE(m.s.MaskHitsPoint(mask, false, 5, 5, 1, 1)) << "a corner";
  // Scale 3: the centre spans local x 10/3 .. 30 - 10/3; one and a half
  // centre widths (15 source pixels) in is local 10/3 + 5.
  nine.tileModes[4] = kNineSliceRepeat;
  const float x = 10.0f / 3 + 5, y = 15;
  EXPECT_TRUE(m.s.MaskHitsPoint(mask, false, x, y, 3, 1)) << "repeated: half a centre width in";
  nine.tileModes[4] = kNineSliceStretch;
  EXPECT_FALSE(m.s.MaskHitsPoint(mask, false, x, y, 3, 1)) << "stretched: about 12";
  nine.tileModes[4] = kNineSliceFirstOnly;
  EXPECT_FALSE(m.s.MaskHitsPoint(mask, false, x, y, 3, 1)) << "past the first repetition";
  m.s.m_nineSliceSettings = nullptr;
  GC_FreeObjectSlot(&nine, false);
}

// A box can be anything a script or a package writes; a mask is made only
// over a box that has pixels and fits a texture, and its size is counted in
// whole numbers, so nothing is sized or walked from a wrapped extent.
TEST(SpriteMasks, BoxesThatCanHaveNoMaskGetNoneAndMaskTestsStayInsideTheirMask) {
  const float nan = std::nanf("");
  struct Case {
    const char* what;
    float box[4];
    int32_t shape;
    uint32_t size;  // of the mask, 0 for none
  };
  const Case cases[] = {
      {"inverted rows", {0, 5, 7, 1}, 0, 0},
      {"inverted columns", {7, 0, 0, 7}, 2, 0},
      {"not a number", {nan, 0, 7, 7}, 0, 0},
      {"wider than a texture", {0, 0, 1e9f, 7}, 3, 0},
      {"a side at the integer limit", {-3e9f, 0, 3e9f, 7}, 2, 0},
      {"an ellipse ending at the integer limit", {2147483000.0f, 0, 3e9f, 3}, 2, 4 * 80},
      {"the whole frame", {0, 0, 15, 15}, 0, 32},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MaskSprite m(2, [](int32_t x, int32_t, int32_t) { return x < 8 ? 255u : 0u; });
    m.s.m_bboxMode = 2;
    std::copy(c.box, c.box + 4, m.s.m_bbox);
    const uint64_t peak = MemoryManager::GetHeapCounters().peakBytes;
    if (c.shape == 0) {
      m.s.BuildMasks();
    } else {
      m.s.SetCollisionMask(false, 2, c.box, c.shape, 0);
    }
    EXPECT_LT(MemoryManager::GetHeapCounters().peakBytes, peak + (1u << 20));
    EXPECT_EQ(m.s.MaskSize(), c.size);
    EXPECT_EQ(m.s.m_masksBuilt, c.size != 0);
    if (c.size != 0) {
      EXPECT_FALSE(m.Bit(1, 15, 7));
    }
  }
  // A loaded mask keeps the record's box: a box changed since reads nothing past it.
  MaskSprite m(1, [](int32_t, int32_t, int32_t) { return 255u; });
  auto* loaded = static_cast<uint8_t*>(QV_ALLOC(2));
  loaded[0] = loaded[1] = 0xFF;
  m.s.m_loadedMasks = loaded;
  m.s.m_maskCount = m.s.m_loadedMaskCount = 1;
  m.s.m_loadedMaskSize = 2;  // 2 rows of 8 columns
  m.s.m_bbox[0] = m.s.m_bbox[1] = 0;
  m.s.m_bbox[2] = 7;
  m.s.m_bbox[3] = 1;
  EXPECT_TRUE(m.Bit(0, 3, 1));
  m.s.m_bbox[3] = 15;
  EXPECT_TRUE(m.Bit(0, 3, 1));
  EXPECT_FALSE(m.Bit(0, 3, 9)) << "row 9 lies past the loaded mask";
  m.s.m_loadedMasks = nullptr;
  QV_FREE(loaded);
}

}  // namespace
