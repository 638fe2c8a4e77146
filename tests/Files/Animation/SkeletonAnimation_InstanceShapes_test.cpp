// Bound queries, collision tests and the slot list of skeleton instances,
// on the small rig: its bounding box is a unit square from (1, 0), its
// region a 4 x 4 square about the arm.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Files/Animation/SkeletonAnimation_Bounds.h"
#include "Files/Animation/SkeletonAnimation_Draw.h"
#include "Files/Animation/SkeletonAnimation_HitTest.h"
#include "Files/Animation/SkeletonSkin.h"
#include "Files/Code/RefString.h"
#include "Files/Support/Support_Data_Structures_Lists.h"
#include "SkeletonRig.h"

namespace {

using skeltest::Held;

class SkeletonShapes : public skeltest::SkeletonRig {
 protected:
  // The y direction is a switch of the whole runtime, not of one skeleton, so TearDown must put it
  // back or later tests would be posed with y flipped.
  void SetUp() override {
    SkeletonRig::SetUp();
    spBone_setYDown(true);
  }
  void TearDown() override {
    spBone_setYDown(false);
    SkeletonRig::TearDown();
  }
  // Keeps the order of the list, so comparing the result checks which slot comes first as well as
  // which are there.
  static std::vector<std::string> Names(const CDsList& list) {
    std::vector<std::string> out;
    for (int32_t i = 0; i < list.m_Size; ++i) out.emplace_back(RValueStringText(&list.m_Elements.items[i]));
    return out;
  }
};

TEST_F(SkeletonShapes, BoundQueries) {
  Held rig(data_);
  // The bound queries take no position, scale or angle of their own; they answer for the pose made
  // here, so the update has to come first.
  SkeletonInstance_Update(&rig.s, nullptr, nullptr, 0, 1, 1, 0);
  // -9 is none of the expected values, so an output that was not written shows up.
  float box[4] = {-9, -9, -9, -9};
  ASSERT_TRUE(SkeletonInstance_GetMinMax(&rig.s, &box[0], &box[1], &box[2], &box[3]));
  // y points down: the square lies above the root.
  EXPECT_FLOAT_EQ(box[0], 1);
  EXPECT_FLOAT_EQ(box[1], -1);
  EXPECT_FLOAT_EQ(box[2], 2);
  EXPECT_FLOAT_EQ(box[3], 0);
  ASSERT_EQ(SkeletonInstance_GetNumBounds(&rig.s), 1);
  const char* name = nullptr;
  int32_t points = 0;
  // Two floats a point, x then y: the four corners need eight. The call is given no array length,
  // so the caller must provide enough room.
  float floats[8] = {};
  ASSERT_TRUE(SkeletonInstance_GetBound(&rig.s, 0, &name, &points, floats));
  EXPECT_STREQ(name, "box");
  EXPECT_EQ(points, 4);
  const float expect[8] = {1, 0, 2, 0, 2, -1, 1, -1};
  for (int k = 0; k < 8; ++k) EXPECT_FLOAT_EQ(floats[k], expect[k]) << k;
  EXPECT_FALSE(SkeletonInstance_GetBound(&rig.s, 1, &name, &points, floats)) << "index at the count";
  EXPECT_FALSE(SkeletonInstance_GetBound(&rig.s, -1, nullptr, nullptr, nullptr));
  EXPECT_TRUE(SkeletonInstance_GetBound(&rig.s, 0, nullptr, nullptr, nullptr)) << "outs may be left out";

  // Without bounding boxes nothing is there and nothing collides.
  Held bare(Read(skeltest::kBareJson));
  // A marker that must still be there after the query fails.
  box[0] = 7;
  EXPECT_FALSE(SkeletonInstance_GetMinMax(&bare.s, &box[0], &box[1], &box[2], &box[3]));
  EXPECT_EQ(box[0], 7) << "outs untouched";
  EXPECT_EQ(SkeletonInstance_GetNumBounds(&bare.s), 0);
  // Left, top, right and bottom of a shape large enough to cover anything near the root, so a miss
  // can only come from the lack of bounding boxes.
  const float all[4] = {-100, -100, 100, 100};
  EXPECT_FALSE(SkeletonInstance_CollidePoint(&bare.s, 0, 0, 0, 1, 1, 0, 0, 0));
  EXPECT_FALSE(SkeletonInstance_CollideLine(&bare.s, 0, 0, 0, 1, 1, 0, -100, -100, 100, 100));
  EXPECT_FALSE(SkeletonInstance_CollideRect(&bare.s, 0, 0, 0, 1, 1, 0, -100, -100, 100, 100));
  EXPECT_FALSE(SkeletonInstance_CollideEllipse(&bare.s, all, 0, 0, 0, 1, 1, 0));
  // Tried both ways round, since either side may be the one without boxes.
  EXPECT_FALSE(SkeletonInstance_CollideSkeleton(&bare.s, &rig.s, 0, 0, 0, 1, 1, 0, 0, 0, 0, 1, 1, 0, nullptr, nullptr));
  EXPECT_FALSE(SkeletonInstance_CollideSkeleton(&rig.s, &bare.s, 0, 0, 0, 1, 1, 0, 0, 0, 0, 1, 1, 0, nullptr, nullptr));
}

// The skeleton at (100, 50): its square covers x 101..102, y 49..50.
TEST_F(SkeletonShapes, ShapesAreMovedIntoSkeletonSpace) {
  Held rig(data_);
  struct Case {
    const char* name;
    char shape;  // p point, l line, r rectangle, e ellipse
    // A point uses only the first two values, a line its two ends, and the rectangle and ellipse
    // two opposite corners, left and top first.
    float a[4];
    // Used for both axes. At 2 the square covers x 102..104 and y 48..50, so the point (103.5, 49)
    // is inside; at 1 it would miss, as the square ends at x 102.
    float scale;
    bool hit;
  } cases[] = {
      {"point inside", 'p', {101.5f, 49.5f}, 1, true},
      {"point beside", 'p', {103, 49.5f}, 1, false},
      {"point inside at scale 2", 'p', {103.5f, 49}, 2, true},
      {"line across", 'l', {100, 49.5f, 103, 49.5f}, 1, true},
      {"line above", 'l', {100, 40, 103, 40}, 1, false},
      {"rectangle over an edge", 'r', {101.5f, 49.5f, 110, 60}, 1, true},
      {"rectangle beside", 'r', {103, 40, 110, 60}, 1, false},
      {"ellipse over it", 'e', {100, 48, 104, 52}, 1, true},
      {"ellipse beside", 'e', {104, 48, 108, 52}, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bool hit = false;
    switch (c.shape) {
      case 'p': hit = SkeletonInstance_CollidePoint(&rig.s, 0, 100, 50, c.scale, c.scale, 0, c.a[0], c.a[1]); break;
      case 'l':
        hit = SkeletonInstance_CollideLine(&rig.s, 0, 100, 50, c.scale, c.scale, 0, c.a[0], c.a[1], c.a[2], c.a[3]);
        break;
      case 'r':
        hit = SkeletonInstance_CollideRect(&rig.s, 0, 100, 50, c.scale, c.scale, 0, c.a[0], c.a[1], c.a[2], c.a[3]);
        break;
      // The ellipse takes its box as an array ahead of the position, where the other shapes pass
      // loose values after it.
      default: hit = SkeletonInstance_CollideEllipse(&rig.s, c.a, 0, 100, 50, c.scale, c.scale, 0); break;
    }
    EXPECT_EQ(hit, c.hit);
  }
  Held other(data_);
  // The second square covers x 101.5..102.5 and y 49.5..50.5, so its edges cross those of the
  // first. Moved to x 102.5 in the next check, it covers 103.5..104.5 and misses.
  EXPECT_TRUE(SkeletonInstance_CollideSkeleton(&rig.s, &other.s, 0, 100, 50, 1, 1, 0, 0, 100.5f, 50.5f, 1, 1, 0, nullptr, nullptr));
  EXPECT_FALSE(SkeletonInstance_CollideSkeleton(&rig.s, &other.s, 0, 100, 50, 1, 1, 0, 0, 102.5f, 50, 1, 1, 0, nullptr, nullptr));
  // Nested: B's square at half size sits inside A's without crossing an edge.
  EXPECT_FALSE(SkeletonInstance_CollideSkeleton(&rig.s, &other.s, 0, 100, 50, 1, 1, 0, 0, 100.7f, 49.8f, 0.5f,
                                                0.5f, 0, nullptr, nullptr));
}

TEST_F(SkeletonShapes, SlotsUnderAPointTopmostFirst) {
  CDsList list;
  struct Case {
    const char* name;
    float x, y;
    std::vector<std::string> slots;
  } cases[] = {
      {"both: the later slot first", 1.5f, -0.5f, {"body", "hit"}},
      {"the region alone", -1, 1, {"body"}},
      {"on the region's edge", 2, 1, {}},
      {"nothing", 10, 10, {}},
  };
  // The region is 4 wide and spans x -2..2, so x = 2 lies exactly on its edge and finds nothing,
  // while (1.5, -0.5) is inside both the region and the bounding box.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Twice, each time on a temporary skeleton: the list is cleared first.
    for (int round = 0; round < 2; ++round) {
      SkeletonInstance_FindSlotsAtPoint(data_, nullptr, &list, 0, 1, 1, 0, c.x, c.y);
      EXPECT_EQ(Names(list), c.slots);
    }
  }
  // An owner's own skeleton is the one tested: its blue skin's region is 8 x 8.
  Held own(data_);
  SkeletonInstance_SetSkin(&own.s, "blue");
  // The hook is a plain function pointer, so its lambda can capture nothing and reaches the
  // skeleton through a static. It is assigned separately because a static's initializer runs only
  // once.
  static SkeletonInstance* ownSkeleton;
  ownSkeleton = &own.s;
  StandInOwner();
  SkeletonOwner.skeleton = [](CInstance*) { return ownSkeleton; };
  // The point (-3, 3) tells the two skins apart: it is inside the blue region, which reaches 4
  // from the centre, and outside the default one, which reaches 2.
  SkeletonInstance_FindSlotsAtPoint(data_, Owner(), &list, 0, 1, 1, 0, -3, 3);
  EXPECT_EQ(Names(list), std::vector<std::string>{"body"});
  SkeletonInstance_FindSlotsAtPoint(data_, nullptr, &list, 0, 1, 1, 0, -3, 3);
  EXPECT_TRUE(Names(list).empty()) << "no instance: the default skin";
  // With no list to fill the call must simply return.
  SkeletonInstance_FindSlotsAtPoint(data_, nullptr, nullptr, 0, 1, 1, 0, 0, 0);
  list.Clear();
}

}  // namespace

namespace {

// Draws on the rig, whose page has no texture: nothing reaches the batch,
// and what is checked is which skeleton was posed with what.
class SkeletonSpriteDraws : public skeltest::SkeletonRig {
 protected:
  void SetUp() override {
    SkeletonRig::SetUp();
    StandInOwner();
    // The static outlives each test, so it is cleared here; otherwise the owner would begin with a
    // skeleton of the test before. The hook reads it at each call, so a test can set it later.
    ownSkeleton() = nullptr;
    SkeletonOwner.skeleton = [](CInstance*) { return ownSkeleton(); };
  }
  void TearDown() override {
    // The draws turn y down on and leave it on, though SetUp never does, so it is turned off here.
    spBone_setYDown(false);
    SkeletonRig::TearDown();
  }
  // Handed out by reference so that tests can assign it while the hook, which cannot capture,
  // reads the same pointer.
  static SkeletonInstance*& ownSkeleton() {
    static SkeletonInstance* s = nullptr;
    return s;
  }
  // Only track 0 is looked at; a track with no entry or no animation gives an empty name.
  static std::string TrackName(const SkeletonInstance& s) {
    const spTrackEntry* e = SkeletonInstance_GetTrack(&s, 0);
    return e != nullptr && e->animation != nullptr ? e->animation->name : "";
  }
  static std::string SkinOf(const SkeletonInstance& s) {
    return s.skeleton->skin != nullptr ? s.skeleton->skin->name : "";
  }
};

TEST_F(SkeletonSpriteDraws, AnOwnersSkeletonChangesOnlyWhenTheNamesDifferAndKeepsTheChange) {
  skeltest::Held own(data_);
  ownSkeleton() = &own.s;
  SkeletonInstance_SetAnimation(&own.s, "walk", 0, true, nullptr);
  // Setting an animation makes a new track entry even for the same name, so an unchanged pointer
  // after the draw proves that nothing was set again.
  const spTrackEntry* walking = SkeletonInstance_GetTrack(&own.s, 0);
  SkeletonSprite_DrawFrame(data_, "walk", "default", 0xFFFFFF, Owner(), nullptr, 3, 0, 0, 1, 1, 0, 1);
  EXPECT_EQ(SkeletonInstance_GetTrack(&own.s, 0), walking) << "the same name is not set again";
  // Both names differ from the current ones now, so both are applied to the owner's skeleton and
  // stay there after the draw, along with frame 3.
  SkeletonSprite_DrawFrame(data_, "wave", "blue", 0xFFFFFF, Owner(), nullptr, 3, 0, 0, 1, 1, 0, 1);
  EXPECT_EQ(TrackName(own.s), "wave");
  EXPECT_EQ(SkinOf(own.s), "blue");
  EXPECT_EQ(own.s.frame, 3);
  // Another draw of the sprite without an owner leaves the owner as it is.
  SkeletonSprite_DrawFrame(data_, nullptr, nullptr, 0xFFFFFF, nullptr, nullptr, 5, 0, 0, 1, 1, 0, 1);
  EXPECT_EQ(TrackName(own.s), "wave");
  EXPECT_EQ(SkinOf(own.s), "blue");
  // The sprite draw takes the event target's own skeleton.
  SkeletonEventTarget = Owner();
  // This draw takes no owner and no names, so the skeleton must come from the event target set
  // just before. Its frame going from 3 to 7 shows that it was the one posed, and "wave" stays
  // because nothing replaces it.
  SkeletonSprite_Draw(data_, 0xFFFFFFFFu, nullptr, 7, 0, 0, 1, 1, 0, 1);
  EXPECT_EQ(own.s.frame, 7);
  EXPECT_EQ(TrackName(own.s), "wave");
  // The target is a global and would otherwise still name the owner in later tests.
  SkeletonEventTarget = nullptr;
}

TEST_F(SkeletonSpriteDraws, TimedAndOutlineDrawsOnTemporarySkeletons) {
  // Zero-length, missing and ordinary animations; a skeleton without any.
  for (const char* animation : {"still", "walk", "none-such"}) {
    SCOPED_TRACE(animation);
    // Neither this draw nor the collision outline takes an owner, so no lasting skeleton is there
    // to look at afterwards; what the loop asks is that each kind of animation name gets through.
    SkeletonSprite_DrawAtTime(data_, animation, "blue", 0xFFFFFF, 0.5f, 0, 0, 1, 1, 0, 1);
    SkeletonSprite_DrawCollision(data_, animation, nullptr, 2, 0, 0, 1, 1, 0);
  }
  // Here there is no animation to fall back on either, and the null names ask for none.
  SkeletonSpriteData* bare = Read(skeltest::kBareJson);
  SkeletonSprite_DrawAtTime(bare, nullptr, nullptr, 0xFFFFFF, 0, 0, 0, 1, 1, 0, 1);
  SkeletonSprite_DrawFrame(bare, nullptr, nullptr, 0xFFFFFF, nullptr, nullptr, 0, 0, 0, 1, 1, 0, 1);
  // A zeroed record has no skeleton data at all, so each draw has to give up before it tries to
  // make a skeleton from it.
  SkeletonSpriteData empty = {};
  SkeletonSprite_DrawAtTime(&empty, "walk", nullptr, 0xFFFFFF, 1, 0, 0, 1, 1, 0, 1);
  SkeletonSprite_DrawFrame(&empty, nullptr, nullptr, 0xFFFFFF, nullptr, nullptr, 0, 0, 0, 1, 1, 0, 1);
  SkeletonSprite_DrawCollision(&empty, nullptr, nullptr, 0, 0, 0, 1, 1, 0);
  // No line of this test or its fixture's own SetUp turns the switch on, so finding it on means
  // that the draws did.
  EXPECT_TRUE(spBone_yDown()) << "every pose is made with y down";
}

}  // namespace
