/*
 * Runs an instance's point, rectangle, ellipse, line and instance collision calls against shapes
 * whose answers can be worked out by hand. The fixture registers four sprites, and Make places an
 * instance of one of them under a new id; tests then call the collision methods on that instance
 * directly. The whole-pixel option changes the rules: without it, an overlapping area counts only
 * if it contains a pixel centre, such as 109.5, while with it a thinner overlap is enough. Later
 * tests cover flags, extreme coordinates and a nine-slice with a hidden centre.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "Files/Code/Code_Error.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Sprite/NineSlice.h"
#include "Files/Sprite/Sprite_Main.h"
#include "support/CollisionWorld.h"

namespace {

// Instances of a 10 x 10 sprite at (100, 100), origin (0, 0): box 100..110
// (100..109 with whole pixels).
class CollisionShapeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    world_.Object(0, "obj_shape");
    box_ = world_.sprites.Add(test::SolidSquare(10, 0));
    precise_ = world_.sprites.Add(test::SolidSquare(10, 1));
    test::SpriteDesc ring = test::SolidSquare(10, 1);
    // Solid only along the outermost pixels 0 and 9, which leaves a hole over pixels 1..8, or
    // 101..109 in the room for an instance at (100, 100).
    ring.solid = [](int32_t x, int32_t y, int32_t) { return x == 0 || y == 0 || x == 9 || y == 9; };
    ring_ = world_.sprites.Add(ring);
    test::SpriteDesc turned = test::SolidSquare(20, 2);
    turned.height = 4;
    // The origin is the middle of the 20 x 4 bar, so the bar turns about the instance's position.
    turned.xorigin = 10;
    turned.yorigin = 2;
    turned.solid = nullptr;
    rotated_ = world_.sprites.Add(turned);
  }
  // Earlier instances stay in the world, which does no harm because each check names the instances
  // it compares.
  CInstance* Make(int32_t sprite, float x = 100, float y = 100) { return world_.Instance(next_++, 0, sprite, x, y); }

  // Googletest builds a new fixture for each test, so a whole-pixel setting made in one test
  // doesn't carry over to the next.
  test::CollisionWorld world_;
  int32_t box_ = 0, precise_ = 0, ring_ = 0, rotated_ = 0;
  int32_t next_ = 100001;
};

TEST_F(CollisionShapeTest, PointsAgainstBoxesAndMasks) {
  struct Case {
    const char* what;
    bool whole;
    int32_t sprite;
    float x, y;
    // With precise false the mask is ignored and the box alone decides, so a point in the ring's
    // hole hits. The box takes in its left edge but not its right: 100 hits and 110 misses. With
    // whole pixels the stored right edge is 109, yet 109.6 hits because it still lies in pixel
    // 109.
    bool precise, hit;
  } cases[] = {
      {"inside", false, box_, 105, 105, true, true},
      {"on the left edge", false, box_, 100, 105, true, true},
      {"on the right edge", false, box_, 110, 105, true, false},
      {"on the right edge, whole pixels", true, box_, 109.6f, 105, true, true},
      {"inside the ring's hole", false, ring_, 105, 105, true, false},
      {"inside the ring's hole, not precise", false, ring_, 105, 105, false, true},
      {"on the ring", false, ring_, 100.5f, 105, true, true},
      {"on the ring, whole pixels", true, ring_, 109, 105, true, true},
      {"in the hole, whole pixels", true, ring_, 104, 104, true, false},
  };
  for (const Case& c : cases) {
    world_.WholePixel(c.whole);
    CInstance* inst = Make(c.sprite);
    EXPECT_EQ(inst->CollisionPoint(c.x, c.y, c.precise), c.hit) << c.what;
  }
}

TEST_F(CollisionShapeTest, RectanglesNeedAPixelCentreWithoutTheWholePixelOption) {
  struct Case {
    const char* what;
    bool whole;
    int32_t sprite;
    // The corners may come in either order. From 109.7 to the box edge at 110 there is no pixel
    // centre, so that overlap misses, while 109.3..109.6 is as thin but holds 109.5 and hits.
    float x1, y1, x2, y2;
    bool hit;
  } cases[] = {
      {"overlapping", false, box_, 105, 105, 120, 120, true},
      {"corners reversed", false, box_, 120, 120, 105, 105, true},
      {"0.3 px without a centre", false, box_, 109.7f, 105, 120, 120, false},
      {"0.3 px over a centre", false, box_, 109.3f, 105, 109.6f, 120, true},
      {"touching the right edge", false, box_, 110, 105, 120, 120, false},
      {"0.3 px, whole pixels", true, box_, 109.7f, 105, 120, 120, true},
      {"over the ring's hole", false, ring_, 102, 102, 107, 107, false},
      {"over the ring's hole, whole pixels", true, ring_, 102, 102, 107, 107, false},
      {"across the ring", false, ring_, 102, 102, 120, 107, true},
      {"across the ring, whole pixels", true, ring_, 102, 102, 120, 107, true},
  };
  for (const Case& c : cases) {
    world_.WholePixel(c.whole);
    CInstance* inst = Make(c.sprite);
    EXPECT_EQ(inst->CollisionRectangle(c.x1, c.y1, c.x2, c.y2, true), c.hit) << c.what;
  }
}

TEST_F(CollisionShapeTest, EllipsesAndLines) {
  struct Case {
    const char* what;
    bool ellipse;
    int32_t sprite;
    // The ellipse in 90..101 has its centre at 95.5 and a radius of 5.5. The box corner at (100,
    // 100) is about 6.4 away, so it misses although the ellipse's bounding rectangle overlaps the
    // box.
    float x1, y1, x2, y2;
    bool hit;
  } cases[] = {
      {"ellipse over the box", true, box_, 95, 95, 105, 105, true},
      {"ellipse whose corner region misses", true, box_, 90, 90, 101, 101, false},
      {"ellipse inside the ring's hole", true, ring_, 102, 102, 107, 107, false},
      {"ellipse over the ring", true, ring_, 96, 96, 104, 104, true},
      {"flat ellipse is a rectangle: no pixel centre", true, box_, 105, 90, 105.2f, 120, false},
      {"line through", false, box_, 90, 105, 120, 105, true},
      {"line above", false, box_, 90, 99, 120, 99, false},
      {"line through the ring's hole only", false, ring_, 103, 103, 106, 106, false},
      {"line across the ring", false, ring_, 90, 103, 120, 106, true},
      {"a line of one point", false, ring_, 100.5f, 100.5f, 100.5f, 100.5f, true},
  };
  for (const Case& c : cases) {
    CInstance* inst = Make(c.sprite);
    // The ellipse and line cases share one table because both calls take the same four coordinates
    // and the precise flag.
    const bool hit = c.ellipse ? inst->CollisionEllipse(c.x1, c.y1, c.x2, c.y2, true)
                               : inst->CollisionLine(c.x1, c.y1, c.x2, c.y2, true);
    EXPECT_EQ(hit, c.hit) << c.what;
  }
  world_.WholePixel(true);  // whole pixels need no centre: the flat one hits as a rectangle
  EXPECT_TRUE(Make(box_)->CollisionEllipse(105, 90, 105.2f, 120, true));
}

TEST_F(CollisionShapeTest, ARotatedRectangleSpriteIsTestedTurned) {
  CInstance* bar = Make(rotated_);  // 20 x 4 about its centre
  bar->i_imageangle = 45;
  bar->Compute_BoundingBox(true);
  // Inside the box, outside the turned bar.
  EXPECT_FALSE(bar->CollisionPoint(106, 106, false));
  // This point is about 7.1 from the centre, within the bar's half length of 10. The point (106,
  // 106) above is about 8.5 off the bar's axis, far more than its half height of 2.
  EXPECT_TRUE(bar->CollisionPoint(105, 95, false));  // along the 45-degree axis, up and right
  EXPECT_TRUE(bar->CollisionPoint(100, 100, false));
  EXPECT_FALSE(bar->CollisionRectangle(105, 105, 108, 108, false));
  EXPECT_TRUE(bar->CollisionRectangle(104, 94, 106, 96, false));
  EXPECT_FALSE(bar->CollisionLine(104, 106, 108, 106, false));
  // The block's nearest corner, (104, 104), is about 5.7 off the axis. Moved to (103, 93) it
  // covers (105, 95), which lies on the axis.
  CInstance* block = Make(box_, 104, 104);  // in the bar's box, clear of the bar
  EXPECT_FALSE(bar->CollisionInstance(block, true));
  block->SetPosition(103, 93);
  EXPECT_TRUE(bar->CollisionInstance(block, true));
}

TEST_F(CollisionShapeTest, InstancesAgainstInstances) {
  struct Case {
    const char* what;
    bool whole;
    int32_t a, b;
    float bx, by;
    // Scales b about its top left corner: the 10-pixel square at 102 with 0.5 covers 102..107,
    // inside the hole. Scale 0 leaves no area, so the placement that hits at scale 1 must miss.
    float bscale;
    bool hit;
  } cases[] = {
      {"1 px overlap", false, box_, box_, 109, 100, 1, true},
      {"0.3 px overlap", false, box_, box_, 109.7f, 100, 1, false},
      {"edges touching", false, box_, box_, 110, 100, 1, false},
      {"edges touching, whole pixels", true, box_, box_, 110, 100, 1, false},
      {"1 px, whole pixels", true, box_, box_, 109, 100, 1, true},
      {"inside the ring's hole", false, ring_, precise_, 102, 102, 0.5f, false},
      {"inside the ring's hole, whole pixels", true, ring_, precise_, 102, 102, 0.5f, false},
      {"over the ring", false, ring_, precise_, 95, 95, 1, true},
      {"over the ring, whole pixels", true, ring_, precise_, 95, 95, 1, true},
      {"scale 0", false, ring_, precise_, 95, 95, 0, false},
      {"scale 0, whole pixels", true, ring_, precise_, 95, 95, 0, false},
  };
  for (const Case& c : cases) {
    world_.WholePixel(c.whole);
    CInstance* a = Make(c.a);
    CInstance* b = Make(c.b, c.bx, c.by);
    b->i_imagescalex = b->i_imagescaley = c.bscale;
    EXPECT_EQ(a->CollisionInstance(b, true), c.hit) << c.what;
    // The answer mustn't depend on which instance does the asking, even when one has a mask with a
    // hole and the other is scaled.
    EXPECT_EQ(b->CollisionInstance(a, true), c.hit) << c.what << " (swapped)";
  }
}

TEST_F(CollisionShapeTest, MarkedInstancesNeverCollide) {
  CInstance* a = Make(precise_);
  CInstance* b = Make(precise_, 105, 105);
  // Shows that the pair overlaps, so the misses that follow come from the self test and the
  // destroyed flag and not from the placement.
  EXPECT_TRUE(a->CollisionInstance(b, true));
  EXPECT_FALSE(a->CollisionInstance(a, true));
  a->i_flags |= INSTANCE_DESTROYED;
  EXPECT_FALSE(a->CollisionPoint(100, 100, true));
  EXPECT_FALSE(a->CollisionRectangle(90, 90, 120, 120, false));
  EXPECT_FALSE(b->CollisionInstance(a, true));
}

TEST_F(CollisionShapeTest, HugeAndBrokenGeometryEndsTheScans) {
  CInstance* huge = Make(precise_, 0, 0);
  // The box is 10 * 1e8 = 1e9 wide. Near that value neighbouring floats are 64 apart, so adding 1
  // changes nothing and a scan that steps a float x by one pixel would never reach its end.
  huge->i_imagescalex = 1e8f;  // a box far wider than a float counts in steps of 1
  huge->i_imagescaley = 0.1f;
  EXPECT_TRUE(huge->CollisionLine(-1e9f, 0.5f, 1e9f, 0.6f, true));
  CInstance* broken = Make(precise_, 0, 0);
  // NaN makes every ordered comparison false, so a check that rejects boxes lying apart can let it
  // through; both calls must still return, and with a miss.
  broken->i_x = NAN;
  ErrorSuppressScope quiet;  // the invalid bound is reported
  EXPECT_FALSE(broken->CollisionRectangle(-10, -10, 10, 10, true));
  EXPECT_FALSE(broken->CollisionInstance(Make(precise_, 0, 0), true));
}

TEST_F(CollisionShapeTest, AHiddenNineSliceCentreNeverCollides) {
  // The precise 10 x 10 square with 3-pixel borders and its centre (3..6) hidden.
  CSprite* sprite = Sprite_Get(precise_);
  auto* nine = new NineSlice();
  nine->left = nine->top = nine->right = nine->bottom = 3;
  nine->enabled = true;
  // Borders of 3 on a 10-pixel sprite leave 10 - 3 - 3 = 4 pixels for the centre, which covers
  // 103..107 in the room. The mask itself stays solid there, so a miss in that area comes from the
  // hidden tile.
  nine->tileModes[4] = kNineSliceHidden;
  sprite->SetNineSlice(nine);
  for (bool whole : {false, true}) {
    world_.WholePixel(whole);
    CInstance* inst = Make(precise_);
    const char* mode = whole ? "whole pixels" : "pixel centres";
    EXPECT_FALSE(inst->CollisionPoint(105, 105, true)) << mode;
    EXPECT_TRUE(inst->CollisionPoint(101, 105, true)) << mode;
    EXPECT_FALSE(inst->CollisionRectangle(104, 104, 106, 106, true)) << mode;
    // Starting at y 100 takes in the top border rows, which still collide; the rectangle before it
    // lies wholly in the hidden centre.
    EXPECT_TRUE(inst->CollisionRectangle(104, 100, 106, 106, true)) << mode;
    EXPECT_FALSE(inst->CollisionEllipse(104, 104, 106, 106, true)) << mode;
    EXPECT_FALSE(inst->CollisionLine(104, 104, 106, 106, true)) << mode;
    EXPECT_TRUE(inst->CollisionLine(101, 105, 106, 105, true)) << mode;
    CInstance* inside = Make(box_, 104, 104);
    inside->i_imagescalex = inside->i_imagescaley = 0.2f;  // a 2 x 2 box in the hole
    EXPECT_FALSE(inst->CollisionInstance(inside, true)) << mode;
    // Now covers x 101..103, inside the left border, so the same small box hits.
    inside->SetPosition(101, 104);
    EXPECT_TRUE(inst->CollisionInstance(inside, true)) << mode;
  }
  // The checks above use EXPECT and not ASSERT, so a failure doesn't return early and this
  // detaching still runs.
  sprite->SetNineSlice(nullptr);  // the collector's to free
}

}  // namespace
