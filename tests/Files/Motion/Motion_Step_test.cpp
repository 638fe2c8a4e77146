#include "Files/Motion/Motion_Step.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "Files/Path/Path_Class.h"
#include "support/CollisionWorld.h"
#include "support/MoveBound.h"
#include "support/ReportCapture.h"

namespace {

// A 10 x 10 mover at the origin facing right, and solid 10 x 10 walls.
class MotionStepTest : public ::testing::Test {
 protected:
  void SetUp() override {
    world_.Object(0, "obj_mover");
    world_.Object(1, "obj_wall", OBJECT_TYPE_SOLID);
    box_ = world_.sprites.Add(test::SolidSquare(10, 0));
    self_ = world_.Instance(100001, 0, box_, 0, 0);
  }
  void TearDown() override { g_PotentialSettings = PotentialSettings{}; }
  CInstance* Wall(float x, float y) { return world_.Instance(next_++, 1, box_, x, y, true); }

  test::CollisionWorld world_;
  int32_t box_ = 0;
  int32_t next_ = 100100;
  CInstance* self_ = nullptr;
};

TEST(MotionDirectionTest, PointDirectionFollowsTheScreenConvention) {
  struct Case {
    float x, y, expect;
  } cases[] = {{10, 0, 0}, {0, 10, 270}, {0, -10, 90}, {-10, 0, 180}, {0, 0, 0}, {10, -10, 45}, {10, 10, 315}};
  for (const Case& c : cases) EXPECT_NEAR(Motion_PointDirection(0, 0, c.x, c.y), c.expect, 1e-4) << c.x << "," << c.y;
}

TEST_F(MotionStepTest, LinearStepReachesAGoalWithinOneStepEvenWhenItIsBlocked) {
  EXPECT_TRUE(Motion_LinearStep(self_, -3, false, 3, 0, 5));
  EXPECT_EQ(self_->i_x, 3);
  EXPECT_TRUE(Motion_LinearStep(self_, -3, false, 3, 0, 5)) << "at the goal already";

  self_->SetPosition(0, 0);
  EXPECT_FALSE(Motion_LinearStep(self_, -3, false, 0, 20, 5));
  EXPECT_EQ(self_->i_y, 5);
  EXPECT_EQ(self_->i_direction, 270);

  Wall(0, 14);
  self_->SetPosition(0, 0);
  EXPECT_TRUE(Motion_LinearStep(self_, -3, false, 0, 3, 5));
  EXPECT_EQ(self_->i_y, 3);
  EXPECT_TRUE(Motion_LinearStep(self_, -3, false, 0, 5, 5)) << "blocked goal within a step";
  EXPECT_EQ(self_->i_y, 3) << "the instance stayed";
}

TEST_F(MotionStepTest, LinearPathRecordsTheWalkAndPutsTheInstanceBack) {
  self_->SetDirection(45);
  CPath path;
  ASSERT_TRUE(Motion_LinearPath(self_, &path, -3, false, 12, 0, 5));
  ASSERT_EQ(path.m_pointCount, 4);  // start, 5, 10, goal
  EXPECT_EQ(path.m_points[1].x, 5);
  EXPECT_EQ(path.m_points[3].x, 12);
  EXPECT_FALSE(path.m_closed);
  EXPECT_EQ(self_->i_x, 0);
  EXPECT_EQ(self_->i_direction, 45);

  // The first step is blocked: one point and false.
  Wall(12, 0);
  ASSERT_FALSE(Motion_LinearPath(self_, &path, -3, false, 40, 0, 5));
  EXPECT_EQ(path.m_pointCount, 1);
  EXPECT_FALSE(Motion_LinearPath(self_, &path, -3, false, 40, 0, 0)) << "no step";
  EXPECT_FALSE(Motion_LinearPath(self_, nullptr, -3, false, 40, 0, 5));
}

TEST_F(MotionStepTest, ASpecificTargetIsTheOnlyObstacle) {
  world_.Object(2, "obj_decor");
  world_.Instance(100200, 2, box_, 12, 0);  // not solid
  EXPECT_FALSE(Motion_LinearStep(self_, -3, false, 40, 0, 5));
  EXPECT_EQ(self_->i_x, 5) << "solid-only ignores it";
  self_->SetPosition(0, 0);
  EXPECT_FALSE(Motion_LinearStep(self_, 2, true, 40, 0, 5));
  EXPECT_FALSE(Motion_LinearStep(self_, 2, true, 40, 0, 5));
  EXPECT_EQ(self_->i_x, 0) << "the object blocks as a target";
  EXPECT_FALSE(Motion_PlaceFree(self_, -3, true, 10, 0)) << "check-all meets it";
  EXPECT_EQ(vmtest::ReportCapture::MessageOf([] { Motion_PlaceFree(nullptr, 2, true, 0, 0); }),
            "current self is not an instance");
}

TEST_F(MotionStepTest, PotentialStepTurnsWithinTheMaximumAndOnTheSpot) {
  Motion_PotentialSettings(true, 30, 10, 1);
  EXPECT_FALSE(Motion_PotentialStep(self_, -3, false, 100, 0, 5));
  EXPECT_EQ(self_->i_x, 5) << "a free way: straight on";
  EXPECT_TRUE(Motion_PotentialStep(self_, -3, false, 8, 0, 5)) << "within a step";
  EXPECT_EQ(self_->i_x, 8);

  // A wall of solids right in front, the instance facing it: the free
  // directions (up and down, 90 degrees off) are beyond the maximum turn, so
  // it turns on the spot by 30 degrees.
  self_->SetPosition(0, 0);
  for (float y = -40; y <= 40; y += 10) Wall(10, y);
  EXPECT_FALSE(Motion_PotentialStep(self_, -3, false, 100, 0, 5));
  EXPECT_EQ(self_->i_x, 0);
  EXPECT_EQ(self_->i_direction, 30);
  // With 120 degrees allowed it slips along the wall, g - k tried before
  // g + k: downwards.
  Motion_PotentialSettings(false, 120, 10, 1);
  self_->SetDirection(0);
  EXPECT_FALSE(Motion_PotentialStep(self_, -3, false, 100, 0, 5));
  EXPECT_EQ(self_->i_direction, 270);
  EXPECT_EQ(self_->i_y, 5);
  // Without turning on the spot a blocked instance keeps its direction.
  Motion_PotentialSettings(false, 30, 10, 1);
  self_->SetPosition(0, 0);
  self_->SetDirection(0);
  EXPECT_FALSE(Motion_PotentialStep(self_, -3, false, 100, 0, 5));
  EXPECT_EQ(self_->i_direction, 0);
}

TEST_F(MotionStepTest, PotentialSettingsAreRaisedToOne) {
  Motion_PotentialSettings(false, 0, 0, 0);
  EXPECT_EQ(g_PotentialSettings.maxTurn, 1);
  EXPECT_EQ(g_PotentialSettings.angleStep, 1);
  EXPECT_EQ(g_PotentialSettings.lookAhead, 1);
  EXPECT_FALSE(g_PotentialSettings.turnOnSpot);
}

TEST_F(MotionStepTest, PotentialPathFailsPastTheLengthLimit) {
  CPath path;
  ASSERT_TRUE(Motion_PotentialPath(self_, &path, -3, false, 20, 0, 5, 1));
  EXPECT_EQ(path.m_points[path.m_pointCount - 1].x, 20);
  EXPECT_EQ(self_->i_x, 0);

  // A wall in the way forces a detour longer than the straight distance.
  Wall(12, -5);
  Wall(12, 5);
  EXPECT_FALSE(Motion_PotentialPath(self_, &path, -3, false, 40, 0, 5, 1));
  EXPECT_EQ(self_->i_x, 0);
  EXPECT_EQ(self_->i_direction, 0);
  EXPECT_TRUE(Motion_PotentialPath(self_, &path, -3, false, 40, 0, 5, 4)) << "a looser limit lets it round the wall";
  EXPECT_FALSE(Motion_PotentialPath(self_, &path, -3, false, 40, 0, 5, 0.5f)) << "factor below 1";
}

TEST_F(MotionStepTest, PotentialPathGivesUpAfterAHundredIdleSteps) {
  // Walled in on every side; turning on the spot never lengthens the path.
  for (float y = -20; y <= 20; y += 10) {
    Wall(-12, y);
    Wall(12, y);
  }
  Wall(0, -12);
  Wall(0, 12);
  CPath path;
  EXPECT_FALSE(Motion_PotentialPath(self_, &path, -3, false, 100, 0, 5, 100));
  EXPECT_EQ(path.m_pointCount, 102) << "the start and 101 idle points";
}

TEST_F(MotionStepTest, WalksToAGoalThatIsNoPointFailAtOnce) {
  constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
  constexpr float kInf = std::numeric_limits<float>::infinity();
  // Without a sprite nothing checks the box, so a walk may stand on a NaN.
  CInstance* bare = world_.Instance(100002, 0, -1, 0, 0);
  using Walk = std::function<bool(CInstance*, CPath*)>;
  const Walk linear = [](CInstance* s, CPath* p) { return Motion_LinearPath(s, p, -3, false, kNaN, kNaN, 4); };
  const Walk potential = [](CInstance* s, CPath* p) {
    return Motion_PotentialPath(s, p, -3, false, kNaN, kNaN, 4, 4);
  };
  const struct {
    const char* what;
    CInstance* self;
    float x, y;  // where the walker stands
    Walk walk;
    int32_t points;  // in the path after the walk; -1: untouched
  } cases[] = {
      {"linear to NaN", bare, 0, 0, linear, -1},
      {"linear to NaN, with a sprite", self_, 0, 0, linear, -1},
      {"linear to an object, NaN", bare, 0, 0,
       [](CInstance* s, CPath* p) { return Motion_LinearPath(s, p, 1, true, kNaN, 0, 4); }, -1},
      {"linear to infinity", bare, 0, 0,
       [](CInstance* s, CPath* p) { return Motion_LinearPath(s, p, -3, true, kInf, -kInf, 4); }, -1},
      {"potential to NaN", bare, 0, 0, potential, -1},
      {"potential to an object, NaN", bare, 0, 0,
       [](CInstance* s, CPath* p) { return Motion_PotentialPath(s, p, 1, true, 0, kNaN, 4, 4); }, -1},
      {"potential to infinity", bare, 0, 0,
       [](CInstance* s, CPath* p) { return Motion_PotentialPath(s, p, -3, false, kInf, 0, 4, 4); }, -1},
      {"potential to infinity, with a sprite", self_, 0, 0,
       [](CInstance* s, CPath* p) { return Motion_PotentialPath(s, p, -3, false, -kInf, 0, 4, 4); }, -1},
      {"potential with a factor of NaN", bare, 0, 0,
       [](CInstance* s, CPath* p) { return Motion_PotentialPath(s, p, -3, false, 40, 0, 4, kNaN); }, -1},
      // From where the walker stands, the first step lands on no point.
      {"linear from NaN", bare, kNaN, 0,
       [](CInstance* s, CPath* p) { return Motion_LinearPath(s, p, -3, false, 40, 0, 4); }, 1},
      {"potential from NaN", bare, 0, kNaN,
       [](CInstance* s, CPath* p) { return Motion_PotentialPath(s, p, -3, false, 40, 0, 4, 4); }, 2},
      {"linear across the whole range", bare, -3e38f, 0,
       [](CInstance* s, CPath* p) { return Motion_LinearPath(s, p, -3, false, 3e38f, 0, 4); }, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    c.self->SetPosition(c.x, c.y);
    c.self->SetDirection(45);
    CPath path;
    path.AddPoint(7, 7, 100);
    test::MoveBound bound(10000);
    bool reached = true;
    EXPECT_NO_THROW(reached = c.walk(c.self, &path)) << "the walk did not end";
    EXPECT_FALSE(reached);
    EXPECT_EQ(path.m_pointCount, c.points == -1 ? 1 : c.points);
    if (c.points == -1) {
      EXPECT_EQ(path.m_points[0].x, 7) << "the path is left as it was";
    }
    EXPECT_TRUE(c.self->i_x == c.x || (std::isnan(c.x) && std::isnan(c.self->i_x))) << "put back";
    EXPECT_TRUE(c.self->i_y == c.y || (std::isnan(c.y) && std::isnan(c.self->i_y)));
    EXPECT_EQ(c.self->i_direction, 45);
  }
  // A single step towards no point stays where it is.
  bare->SetPosition(3, 4);
  EXPECT_FALSE(Motion_LinearStep(bare, -3, false, kNaN, 0, 4));
  EXPECT_FALSE(Motion_PotentialStep(bare, -3, false, 0, kInf, 4));
  EXPECT_EQ(bare->i_x, 3);
  EXPECT_EQ(bare->i_y, 4);
}

}  // namespace
