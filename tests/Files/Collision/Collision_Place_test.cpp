/*
 * Calls the movement and placement commands on one mover and reads back its position, its velocity
 * or the returned answer. The fixture puts the mover at 0, 0, and tests add walls or other
 * instances around it. As mover and walls are both 10 wide, a mover left of a wall at 50 is free
 * up to x 40. Tests set positions with SetPosition between cases, because the moving commands
 * leave the mover where they stopped.
 */
#include "Files/Collision/Collision_Place.h"

#include <gtest/gtest.h>

#include <cmath>

#include "Files/Object/Object_Instance.h"
#include "support/CollisionWorld.h"
#include "support/ReportCapture.h"
#include "Files/Collision/Collision_Pass.h"

namespace {

// A 10 x 10 mover and solid walls of the same size.
class PlacementTest : public ::testing::Test {
 protected:
  void SetUp() override {
    world_.Object(0, "obj_mover");
    world_.Object(1, "obj_wall", OBJECT_TYPE_SOLID);
    // Not solid, so it separates commands that look at solids from those that look at everything.
    world_.Object(2, "obj_decor");
    box_ = world_.sprites.Add(test::SolidSquare(10, 0));
    self_ = world_.Instance(100001, 0, box_, 0, 0);
  }
  CInstance* Wall(float x, float y) { return world_.Instance(next_++, 1, box_, x, y, true); }

  test::CollisionWorld world_;
  int32_t box_ = 0;
  // Wall ids count up from here, clear of the mover's 100001 and of the 100200 and 100300 that
  // tests use.
  int32_t next_ = 100100;
  CInstance* self_ = nullptr;
};

TEST_F(PlacementTest, MoveContactStepsUntilBlockedWithTheRoundedMaximum) {
  Wall(50, 0);
  // Zero or a negative maximum stands for the 1,000 step limit, so the wall stops the mover at 40.
  // Other values round to whole steps with halves to even: 2.5 gives 2 and 3.5 gives 4. 0.4 rounds
  // to no steps at all and does not turn into the limit.
  struct Case {
    float maximum, x;
  } cases[] = {{0, 40}, {-3, 40}, {2.5f, 2}, {0.4f, 0}, {3.5f, 4}};
  for (const Case& c : cases) {
    self_->SetPosition(0, 0);
    Command_MoveContact(self_, false, 0, c.maximum);
    EXPECT_NEAR(self_->i_x, c.x, 1e-4) << c.maximum;
  }
  // Without a wall in the way: the full 1,000 steps.
  self_->SetPosition(0, 0);
  Command_MoveContact(self_, false, 180, 0);
  // The tolerance is wider than above because rounding can add up over 1,000 float steps.
  EXPECT_NEAR(self_->i_x, -1000, 1e-2);
  // Already blocked: no move.
  self_->SetPosition(45, 0);
  Command_MoveContact(self_, false, 0, 0);
  EXPECT_EQ(self_->i_x, 45);
}

TEST_F(PlacementTest, MoveOutsideLeavesAFreeInstanceAlone) {
  Wall(0, 0);
  self_->SetPosition(5, 0);
  Command_MoveOutside(self_, false, 0, 100);
  // The wall ends at 10, and touching its edge counts as free, so the move stops after 5 of the
  // 100 allowed steps.
  EXPECT_NEAR(self_->i_x, 10, 1e-4);
  Command_MoveOutside(self_, false, 0, 100);
  EXPECT_NEAR(self_->i_x, 10, 1e-4);
}

TEST_F(PlacementTest, SnapRoundsHalvesToEvenAndIgnoresEmptyGrids) {
  // 25 / 10 is 2.5 and rounds to 2, giving 20; 35 / 10 is 3.5 and rounds to 4, giving 40. A grid
  // of zero or less leaves its axis alone, which is also why y stays 7.
  struct Case {
    float x, grid, after;
  } cases[] = {{25, 10, 20}, {35, 10, 40}, {26, 10, 30}, {25, 0, 25}, {25, -4, 25}};
  for (const Case& c : cases) {
    self_->SetPosition(c.x, 7);
    Command_MoveSnap(self_, c.grid, 0);
    EXPECT_EQ(self_->i_x, c.after) << c.x << " on " << c.grid;
    EXPECT_EQ(self_->i_y, 7);
  }
}

TEST_F(PlacementTest, PlaceFreeSeesOnlySolidsAndPlaceEmptySeesEverything) {
  world_.Instance(100200, 2, box_, 100, 0);  // not solid
  Wall(200, 0);
  EXPECT_TRUE(Command_PlaceFree(self_, 100, 0));
  EXPECT_FALSE(Command_PlaceEmpty(self_, 100, 0));
  EXPECT_FALSE(Command_PlaceFree(self_, 200, 0));
  EXPECT_TRUE(Command_PlaceEmpty(self_, 300, 0));
  EXPECT_EQ(self_->i_x, 0);  // back where it was
}

TEST_F(PlacementTest, PlaceMeetingFindsOthersButNeverSelf) {
  CInstance* other = world_.Instance(100300, 0, box_, 5, 0);
  // The mover is itself an instance of object 0 and overlaps the tested spot, yet the other one is
  // returned.
  EXPECT_EQ(Command_InstancePlace(self_, 0, nullptr, 0, 0), other);
  EXPECT_TRUE(Command_PlaceMeeting(self_, 0, 50, 0) == false);
  EXPECT_TRUE(Command_PlaceMeeting(self_, 100300, 2, 0));  // by id: the direct walk
  EXPECT_FALSE(Command_PlaceMeeting(self_, 100001, 2, 0));  // its own id
  EXPECT_FALSE(Command_PlaceMeeting(self_, 2, 2, 0));  // an object without instances
  EXPECT_EQ(self_->i_x, 0);
  // The bounding box must match the restored position too, not the last spot that was tried.
  EXPECT_EQ(self_->GetBBox()[0], 0);
}

TEST_F(PlacementTest, BouncesTurnTheVelocity) {
  Wall(10, 0);  // a wall right of the mover
  self_->SetPosition(1, 0);
  self_->i_xprevious = 0, self_->i_yprevious = 0;
  self_->i_hspeed = 3;
  self_->i_vspeed = 0;
  // The components were written directly, so direction and speed have to be brought in line before
  // the bounce. The second half writes direction and speed and needs the opposite call.
  self_->UpdateDirectionSpeed();
  Command_MoveBounce(self_, false, false);
  EXPECT_EQ(self_->i_hspeed, -3);
  EXPECT_EQ(self_->i_vspeed, 0);
  EXPECT_EQ(self_->i_x, 0);  // back to the previous position first

  // Free on both sides of the heading while not colliding: unchanged.
  self_->SetPosition(-100, -100);
  self_->i_xprevious = -100, self_->i_yprevious = -100;
  self_->i_direction = 45;
  self_->i_speed = 2;
  self_->UpdateHVSpeed();
  Command_MoveBounce(self_, true, false);
  EXPECT_EQ(self_->i_direction, 45);
}

TEST_F(PlacementTest, ASelfThatIsNotAnInstanceIsReported) {
  QVObjectBase* global = world_.world.Global();
  EXPECT_EQ(vmtest::ReportCapture::MessageOf([&] { Command_PlaceFree(global, 0, 0); }),
            "current self is not an instance");
  // With errors suppressed the commands return, which lets the test check their answers: places
  // count as free and empty, and nothing is met.
  ErrorSuppressScope quiet;
  EXPECT_TRUE(Command_PlaceFree(global, 0, 0));
  EXPECT_TRUE(Command_PlaceEmpty(global, 0, 0));
  EXPECT_FALSE(Command_PlaceMeeting(global, -3, 0, 0));
  Command_MoveContact(global, true, 0, 5);
  EXPECT_TRUE(g_ErrorFlag);
}

TEST_F(PlacementTest, PlaceFreeWalksTheRoomDuringARollbackGame) {
  CInstance* wall = Wall(100, 0);
  wall->i_flags |= INSTANCE_MANAGED;  // kept out of the trees while the game runs
  CollisionTreeFlagMask |= INSTANCE_MANAGED;
  // Both answers are stored first so that the global mask is restored before anything is checked.
  const bool blocked = !Command_PlaceFree(self_, 100, 0);
  const bool clear = Command_PlaceFree(self_, 300, 0);
  CollisionTreeFlagMask &= ~INSTANCE_MANAGED;
  EXPECT_TRUE(blocked);
  EXPECT_TRUE(clear);
}

}  // namespace
