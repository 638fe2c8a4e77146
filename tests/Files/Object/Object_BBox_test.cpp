/*
 * Checks how an instance's bounding box is derived from its sprite mask, position, scale and
 * angle, and when that box reaches the collision tree. Each test fills a fresh CollisionWorld with
 * an object, a sprite and an instance, changes the instance's fields directly, then asks for the
 * box through GetBBox or Compute_BoundingBox. The dirty flag links the two steps: it marks a box
 * as out of date, and computing the box clears it, even when the result is refused.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "Files/Code/Code_Error.h"
#include "Files/Collision/Collision_Tree.h"
#include "Files/Object/Object_Instance.h"
#include "support/CollisionWorld.h"
#include "support/ReportCapture.h"

namespace {

class BoundingBoxTest : public ::testing::Test {
 protected:
  test::CollisionWorld world_;
};

TEST_F(BoundingBoxTest, BoxesFollowMaskOriginScaleAngleAndTheWholePixelOption) {
  world_.Object(0, "obj_box");
  struct Case {
    const char* what;
    float mask[4];
    int32_t ox, oy;
    float xscale, yscale, angle;
    bool whole;
    // Left, top, right, bottom. Mask edges are inclusive, so the far side gains one pixel before
    // scaling: mask 4..11 at scale 2 gives 100 + 4 * 2 = 108 and 100 + (11 + 1) * 2 = 124. The
    // whole-pixel option takes one off the far edges again, 116 becoming 115. A turn of 90 is
    // counter-clockwise on screen, so a 20 x 10 mask reaches up from 100 to 80 and right to 110.
    float box[4];
    float tolerance;
  } cases[] = {
      {"plain", {0, 0, 31, 31}, 16, 16, 1, 1, 0, false, {84, 84, 116, 116}, 0},
      {"whole pixels", {0, 0, 31, 31}, 16, 16, 1, 1, 0, true, {84, 84, 115, 115}, 0},
      {"mirrored", {0, 0, 31, 31}, 16, 16, -1, 1, 0, false, {84, 84, 116, 116}, 0},
      {"inset mask, scaled", {4, 2, 11, 5}, 0, 0, 2, 3, 0, false, {108, 106, 124, 118}, 0},
      {"turned 90", {0, 0, 19, 9}, 0, 0, 1, 1, 90, false, {100, 80, 110, 100}, 1e-4f},
      {"turned 90, whole pixels", {0, 0, 19, 9}, 0, 0, 1, 1, 90, true, {100, 80, 109, 99}, 0},
      {"half a pixel, whole pixels", {0, 0, 9, 9}, 0, 0, 1, 1, 0, true, {100, 100, 109, 109}, 0},
  };
  int32_t id = 100001;
  for (const Case& c : cases) {
    test::SpriteDesc desc;
    desc.width = desc.height = 32;
    desc.xorigin = c.ox;
    desc.yorigin = c.oy;
    for (int k = 0; k < 4; ++k) desc.box[k] = c.mask[k];
    const int32_t sprite = world_.sprites.Add(desc);
    world_.WholePixel(c.whole);
    CInstance* inst = world_.Instance(id++, 0, sprite, 100, 100);
    // These writes don't set the dirty flag, so the case relies on a new instance still being
    // dirty when GetBBox is called.
    inst->i_imagescalex = c.xscale;
    inst->i_imagescaley = c.yscale;
    inst->i_imageangle = c.angle;
    const float* box = inst->GetBBox();
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(box[k], c.box[k], c.tolerance) << c.what << " edge " << k;
    EXPECT_EQ(inst->i_flags & INSTANCE_BBOX_DIRTY, 0u) << c.what;
  }
}

TEST_F(BoundingBoxTest, NoSpriteGivesAPointAndAPreciseMaskSetsThePreciseFlag) {
  world_.Object(0, "obj_box");
  CInstance* bare = world_.Instance(100001, 0, -1, 7, 9);
  const float* box = bare->GetBBox();
  EXPECT_EQ(box[0], 7);
  EXPECT_EQ(box[1], 9);
  EXPECT_EQ(box[2], 7);
  EXPECT_EQ(box[3], 9);
  EXPECT_EQ(bare->i_flags & INSTANCE_PRECISE_BBOX, 0u);
  const int32_t precise = world_.sprites.Add(test::SolidSquare(8, 1));
  CInstance* masked = world_.Instance(100002, 0, precise, 0, 0);
  masked->GetBBox();
  EXPECT_NE(masked->i_flags & INSTANCE_PRECISE_BBOX, 0u);
  // The mask sprite wins over the sprite.
  const int32_t big = world_.sprites.Add(test::SolidSquare(20, 0));
  masked->i_maskindex = big;
  // Writing i_maskindex marks nothing by itself; without the flag GetBBox could hand back the
  // 8-pixel box computed above instead of the 20-pixel one.
  masked->i_flags |= INSTANCE_BBOX_DIRTY;
  EXPECT_EQ(masked->GetBBox()[2], 20);
  EXPECT_EQ(masked->i_flags & INSTANCE_PRECISE_BBOX, 0u);
}

TEST_F(BoundingBoxTest, AnInvalidBoundIsReportedAndLeavesTheTreeEntry) {
  world_.Object(3, "obj_broken", test::kObjectCollides);
  const int32_t sprite = world_.sprites.Add(test::SolidSquare(8));
  CInstance* inst = world_.Instance(100007, 3, sprite, 10, 10);
  // Enters the instance in the tree with a good box first, so that there is an entry for the bad
  // bound to leave alone.
  inst->Compute_BoundingBox(true);
  ASSERT_NE(inst->i_flags & INSTANCE_IN_COLLISION_TREE, 0u);
  // Only x is broken: left and right become nan, while top and bottom stay 10 and 10 + 8 = 18, as
  // the message shows.
  inst->i_x = NAN;
  inst->i_flags |= INSTANCE_BBOX_DIRTY;
  const std::string message = vmtest::ReportCapture::MessageOf([&] { inst->Compute_BoundingBox(true); });
  // Searching backwards from position 0 can match only at the start, so this is a prefix test and
  // any text after the bound is ignored.
  EXPECT_EQ(
      message.rfind("Attempting to set Instance id 100007 with Object Index 3 (obj_broken) with invalid bound top "
                    "10.000000 bottom 18.000000 left nan right nan",
                    0),
      0u)
      << message;
  EXPECT_EQ(inst->i_flags & INSTANCE_BBOX_DIRTY, 0u);
  // Still found where it was.
  const float q[4] = {10, 10, 18, 18};
  struct Found {
    static bool Visit(void* data, void* context) {
      *static_cast<void**>(context) = data;
      return true;
    }
  };
  void* found = nullptr;
  GetCollisionTree(0)->Search(q, q + 2, Found::Visit, &found);
  EXPECT_EQ(found, inst);
}

TEST_F(BoundingBoxTest, ADeactivatedInstanceOutsideTheTreeStaysOut) {
  world_.Object(0, "obj_box", test::kObjectCollides);
  const int32_t sprite = world_.sprites.Add(test::SolidSquare(8));
  CInstance* inst = world_.Instance(100001, 0, sprite, 10, 10);
  // The object collides, as in the test above where the same call did enter the tree, so the
  // deactivated flag is what keeps this one out.
  inst->i_flags |= INSTANCE_DEACTIVATED;
  inst->Compute_BoundingBox(true);
  EXPECT_EQ(inst->i_flags & INSTANCE_IN_COLLISION_TREE, 0u);
}

}  // namespace
