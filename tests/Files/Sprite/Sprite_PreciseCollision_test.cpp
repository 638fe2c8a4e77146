// The ellipse, line and sprite-against-sprite mask tests: which samples
// each walks and where it measures them from.
#include <gtest/gtest.h>

#include <functional>

#include "Files/Option/Option_Main.h"
#include "Files/Sprite/Sprite_Main.h"
#include "support/SpriteMasks.h"

namespace {

// Saves the global bounding-box option before a test and puts it back afterwards, so a test that
// changes it does not alter later ones.
class PreciseTest : public ::testing::Test {
 protected:
  void SetUp() override { saved_ = GameOptions.boundingBoxCompatibility; }
  void TearDown() override { GameOptions.boundingBoxCompatibility = saved_; }
  // A 16 x 16 precise sprite, origin (0, 0), solid where solid says.
  CSprite* Sprite(std::function<bool(int32_t, int32_t)> solid, int32_t size = 16) {
    test::SpriteDesc d;
    d.width = d.height = size;
    d.collisionKind = 1;
    // The mask callback takes a third argument, which is dropped here, so solid depends on the
    // pixel alone.
    d.solid = [solid](int32_t x, int32_t y, int32_t) { return solid(x, y); };
    return set_.Get(set_.Add(d));
  }
  test::SpriteSet set_;
  bool saved_ = false;
};

TEST_F(PreciseTest, FloatLinesStepFromTheBoxEdgeAndWholeLinesFromItsWholeNumber) {
  const CSprite* s = Sprite([](int32_t x, int32_t) { return x == 5; });
  // Box from x = 3.5 to 5.2: the float walk visits 3.5 and 4.5 only, the
  // whole-number walk 3, 4 and 5 (column 5 measured from -0.5).
  const float box[4] = {3.5f, 0, 5.2f, 15};
  // The argument types pick the overload. The float one takes the scales and angle before the end
  // points, the whole-number one after them.
  EXPECT_FALSE(s->LineCollision(0, box, 0.0f, 0.0f, 1.0f, 1.0f, 0.0f, 0.0f, 0.0f, 10.0f, 2.0f));
  EXPECT_TRUE(s->LineCollision(0, box, 0, 0, 0, 0, 10, 2, 1.0f, 1.0f, 0.0f));
  const float wide[4] = {0, 0, 15, 15};
  // Starting from 0, the same float walk lands on x = 5 and meets the solid column.
  EXPECT_TRUE(s->LineCollision(0, wide, 0.0f, 0.0f, 1.0f, 1.0f, 0.0f, 0.0f, 0.0f, 10.0f, 2.0f));
}

TEST_F(PreciseTest, AWholeNumberLineTestsTheSamePixelsEitherWayRound) {
  const CSprite* s = Sprite([](int32_t x, int32_t y) { return x == 12 && y == 5; });
  const float box[4] = {0, 0, 15, 15};
  // The line runs between x = 20 and x. Ending at 12 it includes the solid pixel, ending at 13 it
  // stops one column short.
  for (int32_t x : {12, 13}) {
    EXPECT_EQ(s->LineCollision(0, box, 0, 0, 20, 5, x, 5, 1.0f, 1.0f, 0.0f), x <= 12) << x;
    EXPECT_EQ(s->LineCollision(0, box, 0, 0, x, 5, 20, 5, 1.0f, 1.0f, 0.0f), x <= 12) << x;
  }
  EXPECT_FALSE(s->LineCollision(0, box, 0, 0, 20, 6, 10, 6, 1.0f, 1.0f, 0.0f));
}

TEST_F(PreciseTest, EllipsesLeaveOutTheCornersOfTheirRect) {
  const CSprite* s = Sprite([](int32_t x, int32_t y) { return x == 0 && y == 0; });
  const float box[4] = {0, 0, 15, 15};
  const float rect[4] = {0, 0, 10, 10};
  EXPECT_FALSE(s->EllipseCollision(0, box, 0, 0, rect, 1, 1, 0));
  EXPECT_TRUE(s->RectCollision(0, box, 0.5f, 0.5f, rect, 1, 1, 0));
  // Centred on (0, 0), this ellipse has the solid pixel at its middle, not at a corner of its
  // rect.
  const float onCentre[4] = {-10, -10, 10, 10};
  EXPECT_TRUE(s->EllipseCollision(0, box, 0, 0, onCentre, 1, 1, 0));
}

TEST_F(PreciseTest, PixelCentresMustLieInsideBothBoxes) {
  GameOptions.boundingBoxCompatibility = false;
  CSprite* a = Sprite([](int32_t, int32_t) { return true; }, 4);
  CSprite* b = Sprite([](int32_t, int32_t) { return true; }, 4);
  const float boxA[4] = {0, 0, 4, 4};
  // Column 3 of the first sprite has its centre at 3.5. A second box starting at 3.6 overlaps the
  // first but misses that centre, one starting at 3.4 takes it in.
  for (float bx : {3.6f, 3.4f}) {
    const float boxB[4] = {bx, 0, bx + 4, 4};
    const SpritePlacement pa{a, 0, boxA, 0, 0, 1, 1, 0}, pb{b, 0, boxB, bx, 0, 1, 1, 0};
    EXPECT_EQ(Sprite_SpriteCollision(pa, pb), bx < 3.5f) << bx;
  }
  const float boxB[4] = {3.4f, 0, 7.4f, 4};
  // The box is the one that collided at 3.4 above, so the zero x scale alone turns the answer to
  // false.
  const SpritePlacement pa{a, 0, boxA, 0, 0, 1, 1, 0}, zero{b, 0, boxB, 3.4f, 0, 0, 1, 0};
  EXPECT_FALSE(Sprite_SpriteCollision(pa, zero)) << "a zero scale";
}

}  // namespace
