// Instances whose skeleton sprite collides by its bounding polygons: the
// instance layer's point, line, rectangle, ellipse and instance tests.
#include <gtest/gtest.h>

#include <vector>

#include "Files/Animation/SkeletonAnimation_Class.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Sprite/Sprite_Main.h"
#include "SkeletonPairWorld.h"
#include "SkeletonRig.h"
#include "support/SpriteChunkWriter.h"
#include "support/StepHarness.h"

namespace {

// Two instances of the rig (collision kind 3 or the box), one of a plain
// 8 x 8 box sprite. The rig's square covers (1..2, -1..0) about its position.
class SkeletonCollision : public skeltest::SkeletonPairWorld {
 protected:
  bool StartRigs(int32_t collisionKind) {
    test::SpriteRecordDesc s = skeltest::RigSprite();
    s.collisionKind = collisionKind;
    test::WriteSprites(writer_, {s});
    test::ObjectDef a = Object("obj_a", {}, {});
    a.sprite = 0;
    test::ObjectDef b = Object("obj_b", {}, {});
    b.sprite = 0;
    return StartPair(a, b);
  }
};

TEST_F(SkeletonCollision, KindThreeTestsThePolygons) {
  ASSERT_TRUE(StartRigs(3));
  ASSERT_TRUE(a_->UsesSkeletonCollision());
  struct Case {
    const char* name;
    char shape;
    float q[4];
    bool hit;
  } cases[] = {
      {"point inside", 'p', {101.5f, 49.5f}, true},
      {"line across", 'l', {100, 49.5f, 103, 49.5f}, true},
      {"rectangle over an edge", 'r', {101.5f, 49.5f, 110, 60}, true},
      {"ellipse over it", 'e', {100, 48, 104, 52}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bool hit = false;
    switch (c.shape) {
      case 'p': hit = a_->CollisionPoint(c.q[0], c.q[1], true); break;
      case 'l': hit = a_->CollisionLine(c.q[0], c.q[1], c.q[2], c.q[3], true); break;
      case 'r': hit = a_->CollisionRectangle(c.q[0], c.q[1], c.q[2], c.q[3], true); break;
      default: hit = a_->CollisionEllipse(c.q[0], c.q[1], c.q[2], c.q[3], true); break;
    }
    EXPECT_EQ(hit, c.hit);
  }
  EXPECT_FALSE(a_->CollisionInstance(b_, true)) << "far apart";
  b_->SetPosition(100.5f, 50.5f);
  EXPECT_TRUE(a_->CollisionInstance(b_, true)) << "the squares cross";
  EXPECT_TRUE(b_->CollisionInstance(a_, true));
}

// Turned by 45 degrees the square leaves the corners of its box empty: only
// kind 3 sees that.
class SkeletonCollisionCorner : public SkeletonCollision, public ::testing::WithParamInterface<int32_t> {};

TEST_P(SkeletonCollisionCorner, ACornerOfTheBoxOffTheTurnedPolygon) {
  const int32_t kind = GetParam();
  ASSERT_TRUE(StartRigs(kind));
  EXPECT_EQ(a_->UsesSkeletonCollision(), kind == 3);
  a_->SetImageAngle(45);
  const float* box = a_->GetBBox();
  const float left = box[0], top = box[1], right = box[2], bottom = box[3];
  EXPECT_EQ(a_->CollisionPoint(left + 0.05f, top + 0.05f, true), kind != 3);
  EXPECT_TRUE(a_->CollisionPoint((left + right) / 2, (top + bottom) / 2, true)) << "the centre";
}
INSTANTIATE_TEST_SUITE_P(Kinds, SkeletonCollisionCorner, ::testing::Values(3, 0));

}  // namespace
