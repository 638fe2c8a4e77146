// Skeleton shapes kept up to date by the instance layer: a mask sprite's
// own skeleton (posed at frame 0, remade when the mask changes) and a
// skeleton animation whose box follows its pose while the instance stands.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Files/Animation/SkeletonAnimation_Class.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Sprite/Sprite_Main.h"
#include "SkeletonPairWorld.h"
#include "support/ReportCapture.h"
#include "support/SpriteChunkWriter.h"
#include "support/StepHarness.h"

namespace {

// One bounding square 4 wide and 4 high, x from 0 on bone "arm", which
// "slide" moves along x by 20 over its one second. `at` puts the square
// further right in the setup pose.
std::string SlideJson(int at) {
  const std::string x0 = std::to_string(at), x1 = std::to_string(at + 4);
  return R"({"skeleton":{"spine":"4.1"},"bones":[{"name":"root"},{"name":"arm","parent":"root"}],)"
         R"("slots":[{"name":"hit","bone":"arm","attachment":"box"}],)"
         R"("skins":[{"name":"default","attachments":{"hit":{"box":{"type":"boundingbox","vertexCount":4,)"
         R"("vertices":[)" +
         x0 + ",-2," + x1 + ",-2," + x1 + ",2," + x0 +
         R"(,2]}}}}],)"
         R"("animations":{"slide":{"bones":{"arm":{"translate":[{"time":0,"x":0},{"time":1,"x":20}]}}}}})";
}
constexpr const char* kBareJson =
    R"({"skeleton":{"spine":"4.1"},"bones":[{"name":"root"}],"slots":[{"name":"s","bone":"root"}]})";
constexpr const char* kAtlas = "rig.png\nsize: 16, 16\n";

constexpr int32_t kSlide = 0, kOther = 1, kBare = 2;

class SkeletonMaskCollision : public skeltest::SkeletonPairWorld {
 protected:
  // a: shows "slide" with mask "other" (its square at x 40..44) at
  // (100, 50); b: shows "slide" without a mask at (300, 50).
  bool Start() {
    std::vector<test::SpriteRecordDesc> sprites = {test::SkeletonSpriteDesc("spr_slide", SlideJson(0), kAtlas),
                                                   test::SkeletonSpriteDesc("spr_other", SlideJson(40), kAtlas),
                                                   test::SkeletonSpriteDesc("spr_bare", kBareJson, kAtlas)};
    for (test::SpriteRecordDesc& s : sprites) s.collisionKind = 3;
    test::WriteSprites(writer_, sprites);
    test::ObjectDef a = Object("obj_a", {}, {});
    a.sprite = kSlide;
    a.mask = kOther;
    test::ObjectDef b = Object("obj_b", {}, {});
    b.sprite = kSlide;
    return StartPair(a, b) && a_->i_maskindex == kOther;
  }
  // Half way through "slide": the animated square is 10 further right.
  void HalfWay(CInstance* inst) { inst->i_imageindex = inst->GetImageNumber() / 2; }
  static std::vector<float> Box(CInstance* inst) {
    const float* b = inst->GetBBox();
    return {b[0], b[1], b[2], b[3]};
  }
};

TEST_F(SkeletonMaskCollision, TheMasksSkeletonShapesTheInstanceAtFrameZero) {
  ASSERT_TRUE(Start());
  HalfWay(a_);
  EXPECT_TRUE(a_->UsesSkeletonCollision());
  EXPECT_EQ(Box(a_), (std::vector<float>{140, 48, 144, 52}));
  ASSERT_NE(a_->i_maskSkeleton, nullptr);
  EXPECT_NE(a_->i_maskSkeleton, a_->GetSkeletonAnimation()) << "the mask has a skeleton of its own";
  struct Case {
    const char* name;
    float x, y;
    bool hit;
  } cases[] = {
      {"inside the mask's square", 142, 50, true},
      {"where the shown sprite's square is half way", 112, 50, false},
      {"beside the mask's square", 145, 50, false},
  };
  for (const Case& c : cases) EXPECT_EQ(a_->CollisionPoint(c.x, c.y, true), c.hit) << c.name;
  // Against the other instance's animated square.
  b_->SetPosition(138, 50);
  EXPECT_TRUE(a_->CollisionInstance(b_, true));
  EXPECT_TRUE(b_->CollisionInstance(a_, true));
  b_->SetPosition(150, 50);
  EXPECT_FALSE(a_->CollisionInstance(b_, true));
}

// The mask index changed behind the setter's back: the next collision
// test finds the skeleton made from other data, drops it and reshapes.
TEST_F(SkeletonMaskCollision, TheMaskSkeletonFollowsTheMasksData) {
  ASSERT_TRUE(Start());
  ASSERT_TRUE(a_->CollisionPoint(142, 50, true));
  struct Case {
    int32_t mask;
    bool shaped;  // (102, 50) is on the new shape
    std::vector<float> box;
    bool maskSkeleton;
  } cases[] = {
      {kSlide, true, {100, 48, 104, 52}, true},
      // No polygon: the box shrinks to the position and nothing is hit.
      {kBare, false, {100, 50, 100, 50}, true},
      // No mask: the shown sprite's own animated square.
      {-1, true, {100, 48, 104, 52}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mask);
    // The data, not the address: a freed skeleton's block may come back.
    const void* before = a_->i_maskSkeleton != nullptr ? a_->i_maskSkeleton->skeletonData : nullptr;
    a_->i_maskindex = c.mask;
    EXPECT_FALSE(a_->CollisionPoint(142, 50, true)) << "the old shape";
    EXPECT_EQ(a_->i_maskSkeleton != nullptr, c.maskSkeleton);
    if (c.maskSkeleton) {
      EXPECT_NE(a_->i_maskSkeleton->skeletonData, before);
      EXPECT_EQ(a_->i_maskSkeleton->skeletonData, Sprite_Get(c.mask)->m_skeleton->skeletonData);
    }
    EXPECT_EQ(a_->CollisionPoint(102, 50, true), c.shaped);
    EXPECT_EQ(Box(a_), c.box);
    EXPECT_EQ((a_->i_flags & INSTANCE_PRECISE_BBOX) != 0, c.mask == kSlide);
  }
}

// image_index moves on (as the step's animation does) without marking the
// box: a collision test brings the skeleton to the new frame and the box
// with it. A mask's skeleton stays at frame 0.
TEST_F(SkeletonMaskCollision, ASkeletonShapeFollowsItsAnimationWhileStanding) {
  ASSERT_TRUE(Start());
  b_->SetPosition(100, 50);
  EXPECT_EQ(Box(b_), (std::vector<float>{100, 48, 104, 52}));
  EXPECT_EQ(Box(a_), (std::vector<float>{140, 48, 144, 52}));
  HalfWay(a_);
  HalfWay(b_);
  ASSERT_EQ(b_->i_flags & INSTANCE_BBOX_DIRTY, 0u);
  EXPECT_TRUE(b_->CollisionPoint(112, 50, true));
  EXPECT_FALSE(b_->CollisionPoint(102, 50, true));
  EXPECT_EQ(Box(b_), (std::vector<float>{110, 48, 114, 52}));
  EXPECT_TRUE(a_->CollisionPoint(142, 50, true));
  EXPECT_EQ(Box(a_), (std::vector<float>{140, 48, 144, 52}));
}

}  // namespace

// A skeleton's box is validated like a sprite's: a position that is not a
// number is reported, for the mask's skeleton and for the shown one.
TEST_F(SkeletonMaskCollision, AnInvalidSkeletonBoxIsReported) {
  ASSERT_TRUE(Start());
  for (CInstance* inst : {a_, b_}) {
    inst->GetBBox();
    inst->i_x = NAN;
    inst->i_flags |= INSTANCE_BBOX_DIRTY;
    const std::string message = vmtest::ReportCapture::MessageOf([&] { inst->Compute_BoundingBox(true); });
    EXPECT_NE(message.find("with invalid bound top 48.000000 bottom 52.000000 left nan right nan"), std::string::npos)
        << inst->i_id << ": " << message;
  }
}
