/*
 * Checks how an instance moves: conversion between components and direction with speed, friction
 * and gravity, path following, and the per-step movement phase that either moves instances or
 * steps a physics world. Most tests set fields on one instance, call one motion method and read
 * back its fields or its path record. Paths, the event runner, the physics stepper and the clock
 * values are globals, so the tests that touch them put them back or clear them.
 */
#include "Files/Object/Object_Motion.h"

#include <gtest/gtest.h>

#include "Files/Physics/PhysicsWorld_Class.h"
#include "Platform/FrameClock.h"

#include <cmath>
#include <vector>

#include "Files/Object/Object_Event.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Object/Object_PathTimeline.h"
#include "Files/Path/Path_Main.h"
#include "support/CollisionWorld.h"

namespace {

class MotionTest : public ::testing::Test {
 protected:
  // Paths are freed before as well as after each test, so none left by other tests in the same
  // process can be mistaken for a path made here.
  void SetUp() override {
    Path_FreeAll();
    world_.Object(0, "obj_mover");
    self_ = world_.Instance(100001, 0, -1, 0, 0);
  }
  void TearDown() override { Path_FreeAll(); }

  // A straight open path from (0, 0) through the points given.
  int32_t StraightPath(std::initializer_list<PathPoint> points) {
    const int32_t id = Path_Add();
    CPath* path = Path_Get(id);
    // Left open, the path ends at its last point with no leg back to the first, so its length is
    // just the distance between the points given.
    path->m_closed = false;
    for (const PathPoint& p : points) path->AddPoint(p.x, p.y, p.speed);
    return id;
  }
  // Valid only once a path or timeline setter, or StartPath, has run: a new instance has a null
  // record.
  const PathTimelineState& Record() { return *self_->i_pathTimeline; }

  test::CollisionWorld world_;
  CInstance* self_ = nullptr;
};

// Vertical speed grows downwards while angles grow counter-clockwise, so the angle is minus
// atan2(v, h): (3, -4) gives 53.13, and (0, 3), straight down, gives 270 rather than 90.
TEST_F(MotionTest, ComponentsGiveDirectionAndSpeedInSinglePrecision) {
  struct Case {
    float h, v, startDirection, direction, speed;
  } cases[] = {
      {3, -4, 0, 53.130100f, 5},  // 53.1301 as single precision gives it
      {0, 0, 400, 40, 0},  // keeps the direction, wrapped
      {0, 3, 0, 270, 3},         {0, -2, 0, 90, 2},
      {-1, 0, 0, 180, 1},        {1, -1e-6f, 0, 0, 1},  // within 0.0001 of 0: snapped
      {1, 1e-6f, 0, 0, 1},  // 360 less a hair: snapped to 360, wrapped to 0
  };
  for (const Case& c : cases) {
    self_->i_hspeed = c.h;
    self_->i_vspeed = c.v;
    self_->i_direction = c.startDirection;
    self_->UpdateDirectionSpeed();
    EXPECT_NEAR(self_->i_direction, c.direction, 1e-4) << c.h << "," << c.v;
    // Speeds are compared exactly. In the rows with 1e-6 its square, 1e-12, is lost beside 1 in
    // single precision, so the speed is 1 to the bit.
    EXPECT_EQ(self_->i_speed, c.speed) << c.h << "," << c.v;
  }
  self_->i_hspeed = 3, self_->i_vspeed = -4;
  self_->UpdateDirectionSpeed();
  // The float overload and the float value of pi matter: the same sum worked in double could
  // differ in the last bits, and the next line compares exactly.
  const float a = std::atan2(-4.0f, 3.0f) * 180.0f / 3.1415927f;
  EXPECT_EQ(self_->i_direction, -a);  // bit for bit the single-precision formula
}

TEST_F(MotionTest, DirectionAndSpeedGiveSnappedComponents) {
  self_->i_speed = 1;
  self_->SetDirection(90);
  EXPECT_EQ(self_->i_hspeed, 0.0f);  // cos 90 is not 0 in single precision: snapped
  EXPECT_EQ(self_->i_vspeed, -1.0f);
  self_->SetDirection(-90);
  EXPECT_EQ(self_->i_direction, 270);
  EXPECT_EQ(self_->i_vspeed, 1.0f);
  // The motion before this is (0, 1), straight down. Adding 1 towards 180 degrees makes it (-1,
  // 1), down and to the left, which is 225 degrees.
  self_->AddMotion(180, 1);
  EXPECT_EQ(self_->i_hspeed, -1.0f);
  EXPECT_NEAR(self_->i_direction, 225, 1e-4);
  EXPECT_NE(self_->i_flags & INSTANCE_BBOX_DIRTY, 0u);
}

// Friction works towards zero from either side and never past it: 0.3 less 0.5 gives 0, not -0.2,
// and -2 becomes -1.5. An instance at rest stays at rest even with friction -1.
TEST_F(MotionTest, FrictionStopsAtZeroAndGravityPullsAlongItsDirection) {
  struct Case {
    float speed, friction, after;
  } cases[] = {{0.3f, 0.5f, 0}, {2, 0.5f, 1.5f}, {0, -1, 0}, {-2, 0.5f, -1.5f}, {-0.2f, 0.5f, 0}, {1, 0, 1}};
  for (const Case& c : cases) {
    self_->i_direction = 0;
    self_->i_speed = c.speed;
    self_->i_friction = c.friction;
    self_->i_gravity = 0;
    self_->ApplyFrictionGravity();
    EXPECT_EQ(self_->i_speed, c.after) << c.speed << " - " << c.friction;
  }
  self_->i_friction = 0;
  self_->i_speed = 0;
  // The speed was written straight to its field, so the components are worked out again; otherwise
  // what the table left in them could mix with the gravity added below.
  self_->UpdateHVSpeed();
  self_->i_gravity = 0.5f;
  self_->i_gravitydir = 270;
  self_->ApplyFrictionGravity();
  EXPECT_NEAR(self_->i_hspeed, 0.0f, 1e-7);  // gravity adds the unsnapped cosine
  EXPECT_EQ(self_->i_vspeed, 0.5f);
  EXPECT_EQ(self_->i_direction, 270);
}

TEST_F(MotionTest, StartingAPathPlacesTheInstanceOrTakesItsPositionAsOrigin) {
  const int32_t path = StraightPath({{10, 10, 100}, {110, 10, 100}});
  // A negative speed starts at the far end, position 1. With false as the fifth argument the
  // instance is put on the path's own coordinates, with the first point (10, 10) as origin.
  self_->StartPath(path, -4, 1, 0, false, 0);
  EXPECT_EQ(Record().pathPosition, 1);
  EXPECT_EQ(self_->i_x, 110);  // the path's last point
  EXPECT_EQ(Record().pathOriginX, 10);

  self_->SetPosition(500, 500);
  // With true the instance stays where it is and its position becomes the origin.
  self_->StartPath(path, 4, 1, 0, true, 0);
  EXPECT_EQ(Record().pathPosition, 0);
  EXPECT_EQ(Record().pathOriginX, 500);
  EXPECT_EQ(self_->i_x, 500);

  // An unknown path and a negative scale both leave path index -1, so the path started above is no
  // longer followed. A scale of 0 is accepted and has its own test.
  for (auto bad : {std::pair<int32_t, float>{99, 1}, {path, -1}}) {
    self_->StartPath(bad.first, 4, bad.second, 0, true, 0);
    EXPECT_EQ(Record().pathIndex, -1);
  }
  self_->StartPath(-1, 4, 1, 0, true, 0);
  EXPECT_EQ(Record().pathIndex, -1);
}

// A 100-unit path walked at 30 per step: each end action from the step
// that would pass the end.
TEST_F(MotionTest, EndActionsDropTheOvershoot) {
  const int32_t path = StraightPath({{0, 0, 100}, {100, 0, 100}});
  struct Case {
    int32_t action;
    float position;  // after the fourth step
    int32_t index;  // path index after it
    float speed;  // path speed after it
    float x;  // instance x after it
    float originX;
  } cases[] = {
      {0, 1, -1, 30, 100, 0},  // stop on the end
      {1, 0, path, 30, 0, 0},  // restart: 1 then back to 0
      {2, 0, path, 30, 100, 100},  // continue: the origin moves on by the path
      {3, 1, path, -30, 100, 0},  // reverse: stays at 1, runs back next
      {7, 1, -1, 30, 100, 0},  // unknown: ends at 1
  };
  for (const Case& c : cases) {
    self_->SetPosition(0, 0);
    self_->StartPath(path, 30, 1, 0, true, c.action);
    // Three steps of 30 on 100 units reach 0.9. The fourth would reach 1.2, so it runs the end
    // action and returns true, and the extra 0.2 is not carried over.
    for (int k = 0; k < 3; ++k) EXPECT_FALSE(self_->StepMovement()) << c.action;
    EXPECT_TRUE(self_->StepMovement()) << c.action;
    EXPECT_FLOAT_EQ(Record().pathPosition, c.position) << c.action;
    EXPECT_EQ(Record().pathIndex, c.index) << c.action;
    EXPECT_EQ(Record().pathSpeed, c.speed) << c.action;
    EXPECT_FLOAT_EQ(self_->i_x, c.x) << c.action;
    EXPECT_EQ(Record().pathOriginX, c.originX) << c.action;
    // Direction shows the travel; the speeds stay 0 so the speed step adds nothing.
    EXPECT_EQ(self_->i_speed, 0) << c.action;
  }
  self_->SetPosition(0, 0);
  self_->StartPath(path, 30, 1, 0, true, 3);
  for (int k = 0; k < 4; ++k) self_->StepMovement();
  // After reversing at 1 the speed is -30, so the fifth step gives 0.7. A carried overshoot would
  // have put it elsewhere.
  EXPECT_FALSE(self_->StepMovement());
  EXPECT_FLOAT_EQ(Record().pathPosition, 0.7f);
}

TEST_F(MotionTest, APathScaleOfZeroGivesNoNaN) {
  const int32_t path = StraightPath({{0, 0, 100}, {100, 0, 100}});
  self_->SetPosition(40, 40);
  // At scale 0 every point of the path falls on the origin, so the instance must stay at (40, 40)
  // whatever the steps do to the position.
  self_->StartPath(path, 10, 0, 0, true, 0);
  for (int k = 0; k < 3; ++k) self_->StepMovement();
  EXPECT_FALSE(std::isnan(Record().pathPosition));
  EXPECT_EQ(self_->i_x, 40);
  EXPECT_EQ(self_->i_y, 40);
  // The zero-speed case too: 0 x 1/0 is the NaN of the unguarded formula.
  self_->StartPath(path, 0, 0, 0, true, 0);
  self_->StepMovement();
  EXPECT_FALSE(std::isnan(self_->i_x));
}

TEST_F(MotionTest, OrientationAndScaleTurnThePathAboutItsOrigin) {
  const int32_t path = StraightPath({{0, 0, 100}, {100, 0, 100}});
  self_->SetPosition(0, 0);
  self_->StartPath(path, 50, 2, 90, true, 0);
  // 50 / (100 x 2) = 0.25. That point lies 25 along the path, 50 after scaling, and the turn by 90
  // degrees takes it to (0, -50).
  self_->StepMovement();  // 50 per step on a path scaled by 2: a quarter of the way
  EXPECT_FLOAT_EQ(Record().pathPosition, 0.25f);
  EXPECT_NEAR(self_->i_x, 0, 1e-4);
  EXPECT_NEAR(self_->i_y, -50, 1e-4);  // 90 degrees counter-clockwise: up
  EXPECT_NEAR(self_->i_direction, 90, 1e-3);
}

// The runner has no context argument, so what it sees goes into a global that the test clears
// first. Events sent with a different other instance are not recorded.
std::vector<std::pair<int32_t, int32_t>> g_events;
void RecordEvent(CInstance* self, CInstance* other, int32_t, int32_t type, int32_t number) {
  if (self == other) g_events.push_back({type, number});
}

TEST_F(MotionTest, TheMovementPhaseMovesByTheSpeedAndSignalsThePathsEnd) {
  g_events.clear();
  Event_SetRunner(RecordEvent);
  world_.world.room.activeInstances = self_;
  const int32_t path = StraightPath({{0, 0, 100}, {10, 0, 100}});
  // The path is 10 long and the speed 20, so the first movement phase already reaches the end and
  // sends its event.
  self_->StartPath(path, 20, 1, 0, true, 0);
  EXPECT_FALSE(HandleInstanceMovement(false));
  EXPECT_EQ(self_->i_x, 10);
  ASSERT_EQ(g_events.size(), 1u);
  EXPECT_EQ(g_events[0], std::make_pair(int32_t{EVENT_OTHER}, 8));

  // The path has ended, so only the components move the instance: from (10, 0) to (12, -1), with
  // no second event.
  self_->i_hspeed = 2;
  self_->i_vspeed = -1;
  self_->i_friction = 0;
  EXPECT_FALSE(HandleInstanceMovement(false));
  EXPECT_EQ(self_->i_x, 12);
  EXPECT_EQ(self_->i_y, -1);
  EXPECT_EQ(g_events.size(), 1u);
  Event_SetRunner(nullptr);
}

struct StepperCall {
  void* world;
  int32_t steps;
  bool flag;
};
std::vector<StepperCall> g_stepperCalls;

TEST_F(MotionTest, APhysicsRoomStepsItsWorldInsteadOfMovingInstances) {
  g_stepperCalls.clear();
  PhysicsWorld_SetStepper([](void* world, int32_t steps, bool flag) {
    g_stepperCalls.push_back({world, steps, flag});
  });
  // The recording stepper only stores the pointer, so the address of any object will do to tell
  // which world was passed.
  int worldStandIn = 0;
  world_.world.room.activeInstances = self_;
  world_.world.room.physicsWorld = &worldStandIn;
  self_->i_hspeed = 3;
  const double savedSpeed = g_GameSpeed.load();
  // The 30 steps expected for this call also need no measured frame time; with one, the rate would
  // come from that.
  g_GameSpeed.store(0.0);
  EXPECT_TRUE(HandleInstanceMovement(true));
  g_GameSpeed.store(60.0);
  EXPECT_TRUE(HandleInstanceMovement(false));
  g_GameSpeed.store(savedSpeed);
  EXPECT_EQ(self_->i_x, 0);  // the world moves its own instances
  ASSERT_EQ(g_stepperCalls.size(), 2u);
  EXPECT_EQ(g_stepperCalls[0].world, &worldStandIn);
  EXPECT_EQ(g_stepperCalls[0].steps, 30);  // no game speed set
  EXPECT_TRUE(g_stepperCalls[0].flag);
  EXPECT_EQ(g_stepperCalls[1].steps, 60);
  // The room must not keep the address of a local that ends with this test, and the stepper is
  // global.
  world_.world.room.physicsWorld = nullptr;
  PhysicsWorld_SetStepper(nullptr);
}

// The room speed a physics world steps against: the set speed, else the
// measured frame rate, else 30, truncated and saturated.
TEST(PhysicsStepsPerSecond, FollowTheGameSpeedOrTheMeasuredFrameRate) {
  // Without a positive set speed the rate is 1,000,000 / frameDelta, truncated: 16,666 gives
  // 60.002, so 60, and 3,000,000 gives 0.33, so 0. The result can therefore be zero.
  struct Case {
    const char* name;
    double speed;
    int64_t frameDelta;  // microseconds
    int32_t steps;
  } cases[] = {
      {"a set speed", 60, 0, 60},
      {"a set speed wins over a measured one", 60, 10000, 60},
      {"a fraction truncated", 45.7, 0, 45},
      {"nothing set or measured", 0, 0, 30},
      {"measured, 10 ms a frame", 0, 10000, 100},
      {"measured, 16,666 us a frame", -1, 16666, 60},
      {"measured, 3 s a frame", 0, 3000000, 0},
      {"past any integer", 3e9, 0, 2147483647},
  };
  const double savedSpeed = g_GameSpeed.load();
  const int64_t savedDelta = g_TimingFrameDelta.load();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    g_GameSpeed.store(c.speed);
    g_TimingFrameDelta.store(c.frameDelta);
    EXPECT_EQ(Motion_PhysicsStepsPerSecond(), c.steps);
  }
  g_GameSpeed.store(savedSpeed);
  g_TimingFrameDelta.store(savedDelta);
}

TEST_F(MotionTest, PathWritersMakeTheRecordAndClamp) {
  EXPECT_EQ(self_->i_pathTimeline, nullptr);
  // The first write creates the record that was null a line earlier, and the position is held to
  // at most 1.
  self_->SetPathPosition(1.5f);
  EXPECT_EQ(Record().pathPosition, 1);
  self_->SetPathOriginX(7);
  self_->SetPathOriginY(8);
  self_->SetTimelinePrevPosition(3);
  // The index is stored unchecked; it is StepMovement that finds no such path and returns false.
  self_->SetPathIndex(12345);
  EXPECT_EQ(Record().pathOriginX, 7);
  EXPECT_EQ(Record().pathOriginY, 8);
  EXPECT_EQ(Record().timelinePositionPrevious, 3);
  EXPECT_EQ(Record().pathIndex, 12345);
  EXPECT_FALSE(self_->StepMovement());  // names no path
}

}  // namespace
