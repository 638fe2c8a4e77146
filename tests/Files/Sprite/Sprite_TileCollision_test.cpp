// Precise tile tests: samples mapped from the room into the tile set's
// image through the two quads, and the tests of tiles without a mask.
#include <gtest/gtest.h>

#include <vector>

#include "Files/Sprite/Sprite_Main.h"
#include "support/SpriteMasks.h"

namespace {

// A 16 x 16 tile at room (32, 0); the tile set image's tile at (0, 0).
class TileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetSolid([](int32_t x, int32_t) { return x == 15; });
  }
  void SetSolid(const std::function<bool(int32_t, int32_t)>& solid) {
    const float box[4] = {0, 0, 15, 15};
    bits_ = test::PackMask(box, solid);
    pointer_ = bits_.data();
    tiles_.m_width = tiles_.m_height = 16;
    tiles_.m_frameCount = 1;
    tiles_.m_bbox[2] = tiles_.m_bbox[3] = 15;
    tiles_.m_masks = &pointer_;
    tiles_.m_maskCount = 1;
    tiles_.m_maskSize = static_cast<uint32_t>(bits_.size());
  }
  const uint8_t* Mask() const { return tiles_.GetFrameMask(0); }

  float room_[8] = {32, 0, 48, 0, 48, 16, 32, 16};
  float image_[8] = {0, 0, 16, 0, 16, 16, 0, 16};
  // Mirrored: the image's top corners exchanged (and the bottom ones).
  float mirrored_[8] = {16, 0, 0, 0, 0, 16, 16, 16};
  std::vector<uint8_t> bits_;
  const uint8_t* pointer_ = nullptr;
  CSprite tiles_;
};

TEST_F(TileTest, ALineOnTheRightEdgeReadsTheLastColumn) {
  // x = 48 maps to u = umax = 16, read as column 15.
  EXPECT_TRUE(CSprite::TileLineCollision(&tiles_, Mask(), room_, image_, 48, 2, 48, 10));
  EXPECT_FALSE(CSprite::TileLineCollision(&tiles_, Mask(), room_, image_, 40, 2, 40, 10));
  // A point (both ends equal) is tested alone.
  EXPECT_TRUE(CSprite::TileLineCollision(&tiles_, Mask(), room_, image_, 47.5f, 3, 47.5f, 3));
  // The rectangle test leaves the right edge open.
  EXPECT_FALSE(CSprite::TileRectCollision(&tiles_, Mask(), room_, image_, 20, 0, 47, 16));
  EXPECT_TRUE(CSprite::TileRectCollision(&tiles_, Mask(), room_, image_, 20, 0, 47.2f, 16));
}

TEST_F(TileTest, AMirroredTileMapsTheLeftEdgeToTheRightOfItsImage) {
  EXPECT_TRUE(CSprite::TileRectCollision(&tiles_, Mask(), room_, mirrored_, 32, 4, 33, 5));
  EXPECT_FALSE(CSprite::TileRectCollision(&tiles_, Mask(), room_, image_, 32, 4, 33, 5));
  EXPECT_TRUE(CSprite::TileRectCollision(&tiles_, nullptr, room_, image_, 32, 4, 33, 5)) << "no mask: solid";
}

TEST_F(TileTest, EllipsesSampleInsideTheirRect) {
  SetSolid([](int32_t x, int32_t y) { return x == 0 && y == 0; });
  // The rect's corner pixel is outside its ellipse.
  EXPECT_FALSE(CSprite::TileEllipseCollision(&tiles_, Mask(), room_, image_, 32, 0, 40, 8));
  EXPECT_TRUE(CSprite::TileRectCollision(&tiles_, Mask(), room_, image_, 32, 0, 40, 8));
  // A rect ending on the tile's left edge samples nothing; the maskless
  // ellipse test still reaches the whole-number column on that edge.
  EXPECT_FALSE(CSprite::TileRectCollision(&tiles_, nullptr, room_, image_, 24, 0, 32, 16));
  EXPECT_TRUE(TileEllipseOverlap(room_, 24, 0, 32, 16));
  EXPECT_FALSE(TileEllipseOverlap(room_, 0, 0, 20, 16));
}

TEST_F(TileTest, LinesWithoutAMaskMeetTheRoomRectangle) {
  struct Case {
    float x1, y1, x2, y2;
    bool hit;
  };
  const Case cases[] = {
      {0, 8, 100, 8, true}, {0, 20, 100, 20, false}, {40, -10, 41, 30, true},
      {40, 5, 40, 5, true}, {48, 5, 48, 5, false},   {0, 0, 31, 40, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(TileLineOverlap(room_, c.x1, c.y1, c.x2, c.y2), c.hit)
        << c.x1 << "," << c.y1 << " " << c.x2 << "," << c.y2;
}

TEST_F(TileTest, InstancesMeetTilesWhereBothMasksAreSolid) {
  test::SpriteSet set;
  test::SpriteDesc d;
  d.width = d.height = 8;
  d.collisionKind = 1;
  d.solid = [](int32_t x, int32_t, int32_t) { return x >= 4; };
  CSprite* s = set.Get(set.Add(d));
  // The instance at x = 38 covers room x 38..46: its solid half 42..46 misses column 47.
  const float box[4] = {38, 0, 46, 8};
  EXPECT_FALSE(CSprite::TileInstanceCollision(s, 0, box, room_, image_, Mask(), &tiles_, 38, 0, 1, 1, 0));
  const float moved[4] = {40, 0, 48, 8};
  EXPECT_TRUE(CSprite::TileInstanceCollision(s, 0, moved, room_, image_, Mask(), &tiles_, 40, 0, 1, 1, 0));
  EXPECT_FALSE(CSprite::TileInstanceCollision(s, 0, moved, room_, image_, Mask(), &tiles_, 40, 0, 0, 1, 0))
      << "a zero scale never collides";
}

}  // namespace
