/*
 * Checks the collision masks of CSprite: how solid pixels become bits, which mask a frame index
 * selects, and how points, rectangles and pairs of placed sprites are tested. Each test describes
 * a sprite through a SpriteDesc, whose solid callback marks the pixels, and adds it to a SpriteSet
 * of its own, so the tests share no sprites.
 */
#include <gtest/gtest.h>

#include <vector>

#include "Files/Sprite/Sprite_Main.h"
#include "support/SpriteMasks.h"

namespace {

TEST(SpriteMaskTest, BitsArePackedRowByRowFromTheTopBit) {
  // A 16 x 16 sprite with the box (2, 2, 5, 5): 4 rows of 1 byte.
  test::SpriteSet set;
  test::SpriteDesc desc;
  desc.width = desc.height = 16;
  desc.box[0] = desc.box[1] = 2;
  desc.box[2] = desc.box[3] = 5;
  desc.solid = [](int32_t x, int32_t y, int32_t) { return x == 5 && y == 2; };
  CSprite* s = set.Get(set.Add(desc));
  const uint8_t* mask = s->GetFrameMask(0);
  ASSERT_NE(mask, nullptr);
  // Columns count from the box's left edge, not the sprite's: 5 - 2 = 3, and 0x80 >> 3 = 0x10.
  EXPECT_EQ(mask[0], 0x10);  // pixel (5, 2) is bit 4 of byte 0
  for (int row = 1; row < 4; ++row) EXPECT_EQ(mask[row], 0) << row;
  // Positions truncate to a pixel: 5.7 is column 5 and 4.9 is column 4. Rounding would turn both
  // results round.
  EXPECT_TRUE(s->MaskHitsPoint(mask, false, 5.7f, 2.2f, 1, 1));
  EXPECT_FALSE(s->MaskHitsPoint(mask, false, 4.9f, 2, 1, 1));
  EXPECT_FALSE(s->MaskHitsPoint(mask, false, 6, 2, 1, 1));  // outside the box
  EXPECT_TRUE(s->MaskHitsPoint(nullptr, false, 60, 60, 1, 1));  // no mask: solid
}

TEST(SpriteMaskTest, FramesPickTheirMaskModuloTheCount) {
  test::SpriteSet set;
  test::SpriteDesc desc;
  desc.width = desc.height = 8;
  desc.frames = 3;
  // The solid column equals the frame number, so the column that hits tells which mask was
  // returned.
  desc.solid = [](int32_t x, int32_t, int32_t frame) { return x == frame; };
  CSprite* s = set.Get(set.Add(desc));
  struct Case {
    // Frame -1 must wrap to mask 2; a bare C++ remainder would give -1.
    int32_t frame, solidColumn;
  } cases[] = {{0, 0}, {1, 1}, {2, 2}, {3, 0}, {-1, 2}, {7, 1}};
  for (const Case& c : cases) {
    const uint8_t* mask = s->GetFrameMask(c.frame);
    for (int32_t x = 0; x < 3; ++x)
      EXPECT_EQ(s->MaskHitsPoint(mask, false, static_cast<float>(x), 0, 1, 1), x == c.solidColumn) << c.frame;
  }
  desc.maskPerFrame = false;
  CSprite* shared = set.Get(set.Add(desc));
  EXPECT_EQ(shared->GetFrameMask(2), shared->GetFrameMask(0));
}

TEST(SpriteMaskTest, WholePixelSpritesCompareRoundedPositions) {
  // Unscaled and unturned: placed at 2.5 and 3.5 they compare as at 2 and 4.
  test::SpriteSet set;
  test::SpriteDesc one;
  one.width = one.height = 1;
  one.collisionKind = 1;
  one.solid = [](int32_t, int32_t, int32_t) { return true; };
  const CSprite* s = set.Get(set.Add(one));
  const float box[4] = {0, 0, 10, 0};  // wide boxes: the masks decide
  // Halves round to the even neighbour. Rounding them up would put a at 3, and it would miss b at
  // 2.4 below.
  SpritePlacement a = {s, 0, box, 2.5f, 0, 1, 1, 0};
  SpritePlacement b = {s, 0, box, 3.5f, 0, 1, 1, 0};
  EXPECT_FALSE(Sprite_CollisionWholePixel(a, b));
  b.x = 2.4f;  // rounds to 2, as a does
  EXPECT_TRUE(Sprite_CollisionWholePixel(a, b));
  b.xscale = 0;
  EXPECT_FALSE(Sprite_CollisionWholePixel(a, b));
}

TEST(SpriteMaskTest, PointAndRectangleTestsMapIntoTheFrame) {
  test::SpriteSet set;
  test::SpriteDesc desc;
  desc.width = desc.height = 10;
  desc.xorigin = desc.yorigin = 5;
  desc.solid = [](int32_t x, int32_t y, int32_t) { return x >= 5 && y >= 5; };  // lower right quarter
  const CSprite* s = set.Get(set.Add(desc));
  // With the origin at (5, 5), 102 maps to 102 - 100 + 5 = 7, which is solid, and 98 to 3, which
  // is clear. Mirroring or a half turn brings 98 to 7.
  EXPECT_TRUE(s->PointCollision(0, 100, 100, 1, 1, 0, 102, 102));
  EXPECT_FALSE(s->PointCollision(0, 100, 100, 1, 1, 0, 98, 102));
  EXPECT_TRUE(s->PointCollision(0, 100, 100, -1, 1, 0, 98, 102));  // mirrored
  EXPECT_TRUE(s->PointCollision(0, 100, 100, 1, 1, 180, 98, 98));  // turned half round
  const float box[4] = {95, 95, 104, 104};
  // In frame pixels these are 0..4, all clear, and 6..9, all solid; both lie inside the sprite's
  // box, so the mask decides.
  const float upperLeft[4] = {95, 95, 99, 99}, lowerRight[4] = {101, 101, 104, 104};
  EXPECT_FALSE(s->RectCollision(0, box, 100, 100, upperLeft, 1, 1, 0));
  EXPECT_TRUE(s->RectCollision(0, box, 100, 100, lowerRight, 1, 1, 0));
}

}  // namespace
