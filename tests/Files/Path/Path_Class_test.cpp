/*
 * Checks how a path turns its points into a sample table, a length and interpolated positions, and
 * how edits, transforms and drawing work from them. Each test builds its own paths, mostly through
 * one helper that sets the options and then adds the points, and reads the path's members
 * directly. Nothing is shared between the tests, and the expected values are small enough to work
 * out by hand.
 */
#include "Files/Path/Path_Class.h"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>

namespace {

// The options are set before the points go in. The tests read samples and length straight
// afterwards without calling Rebuild, so AddPoint has to leave the table up to date.
void Fill(CPath& path, int32_t kind, bool closed, std::initializer_list<PathPoint> points, int32_t precision = 4) {
  path.m_kind = kind;
  path.m_closed = closed;
  path.m_precision = precision;
  for (const PathPoint& p : points) path.AddPoint(p.x, p.y, p.speed);
}

TEST(PathTest, PositionsInterpolateAlongTheSamplesAndClampTheParameter) {
  CPath path;
  Fill(path, 0, false, {{0, 0, 100}, {10, 0, 50}});
  // Speed is interpolated like x: at t 0.25 it is 100 - 0.25 x 50 = 87.5. A t below 0 or above 1
  // gives the nearer end.
  struct Case {
    float t, x, speed;
  } cases[] = {{0.5f, 5, 75}, {0, 0, 100}, {1, 10, 50}, {-1, 0, 100}, {2, 10, 50}, {0.25f, 2.5f, 87.5f}};
  for (const Case& c : cases) {
    const PathPoint p = path.GetPosition(c.t);
    EXPECT_FLOAT_EQ(p.x, c.x) << c.t;
    EXPECT_FLOAT_EQ(p.y, 0) << c.t;
    EXPECT_FLOAT_EQ(p.speed, c.speed) << c.t;
  }
  EXPECT_FLOAT_EQ(path.m_length, 10);
}

TEST(PathTest, SampleTablesOfStraightAndSmoothPaths) {
  CPath closedStraight;
  Fill(closedStraight, 0, true, {{0, 0, 100}, {10, 0, 100}, {10, 10, 100}});
  ASSERT_EQ(closedStraight.m_sampleCount, 4);
  EXPECT_EQ(closedStraight.m_samples[3].x, 0);
  EXPECT_EQ(closedStraight.m_samples[3].y, 0);
  // Two sides of 10 plus the closing diagonal back to the first point, sqrt(10 x 10 + 10 x 10).
  EXPECT_FLOAT_EQ(closedStraight.m_length, 20 + std::sqrt(200.0f));

  CPath openSmoothTwo;
  Fill(openSmoothTwo, 1, false, {{0, 0, 100}, {40, 0, 100}});
  ASSERT_EQ(openSmoothTwo.m_sampleCount, 2);
  EXPECT_EQ(openSmoothTwo.m_samples[1].x, 40);

  CPath openSmoothFlat;
  Fill(openSmoothFlat, 1, false, {{0, 0, 100}, {40, 0, 100}, {40, 40, 100}}, 0);
  // Precision 0 leaves the curve undivided: just its two ends are sampled, and the corner at (40,
  // 0) is not.
  ASSERT_EQ(openSmoothFlat.m_sampleCount, 2);
  EXPECT_EQ(openSmoothFlat.m_samples[1].y, 40);

  // A closed curve runs through the midpoints, not the points, and ends where it began.
  CPath closedSmooth;
  Fill(closedSmooth, 1, true, {{0, 0, 100}, {100, 0, 100}, {100, 100, 100}, {0, 100, 100}});
  ASSERT_GT(closedSmooth.m_sampleCount, 4);
  const PathSample& first = closedSmooth.m_samples[0];
  const PathSample& last = closedSmooth.m_samples[closedSmooth.m_sampleCount - 1];
  EXPECT_EQ(first.x, last.x);
  EXPECT_EQ(first.y, last.y);
  // The midpoint of the first side is (50, 0); the tolerance allows for the first sample lying a
  // little way off it.
  EXPECT_NEAR(first.x, 50, 15);
  EXPECT_NEAR(first.y, 0, 10);

  // Closed and smooth with precision 0: nothing to close on, an empty table.
  CPath closedFlat;
  Fill(closedFlat, 1, true, {{0, 0, 100}, {40, 0, 100}, {40, 40, 100}}, 0);
  EXPECT_EQ(closedFlat.m_sampleCount, 0);
  const PathPoint p = closedFlat.GetPosition(0.5f);
  EXPECT_EQ(p.x, 0);
  EXPECT_EQ(p.speed, 100);
}

TEST(PathTest, AnEmptyPathSitsAtTheOriginAtFullSpeed) {
  CPath path;
  path.Rebuild();
  for (float t : {0.0f, 0.5f, 1.0f}) {
    const PathPoint p = path.GetPosition(t);
    EXPECT_EQ(p.x, 0);
    EXPECT_EQ(p.y, 0);
    EXPECT_EQ(p.speed, 100);
  }
  EXPECT_EQ(path.m_length, 0);
}

TEST(PathTest, EditsKeepTheSamplesInStep) {
  CPath path;
  // The speeds 1 to 4 tag the points, so their order can be read back after an edit.
  Fill(path, 0, false, {{0, 0, 1}, {10, 0, 2}, {10, 10, 3}, {0, 10, 4}});
  path.Reverse();
  EXPECT_EQ(path.m_points[0].speed, 4);
  EXPECT_EQ(path.m_points[1].speed, 3);
  EXPECT_EQ(path.m_points[3].speed, 1);
  EXPECT_EQ(path.m_samples[0].x, 0);
  EXPECT_EQ(path.m_samples[0].y, 10);

  CPath three;
  Fill(three, 0, false, {{0, 0, 1}, {5, 5, 2}, {10, 0, 3}});
  three.Reverse();
  EXPECT_EQ(three.m_points[1].speed, 2);
  EXPECT_EQ(three.m_points[0].speed, 3);

  // The path has four points, so -1 and 5 are out of range and change nothing, while 4 equals the
  // count and appends.
  path.InsertPoint(-1, 0, 0, 0);
  path.InsertPoint(5, 0, 0, 0);
  EXPECT_EQ(path.m_pointCount, 4);
  path.InsertPoint(4, 5, 5, 9);
  EXPECT_EQ(path.m_pointCount, 5);
  EXPECT_EQ(path.m_sampleCount, 5);

  CPath copy;
  copy.Assign(&path);
  copy.Append(&copy);  // appending a path to itself doubles it
  EXPECT_EQ(copy.m_pointCount, 10);
  EXPECT_EQ(copy.m_points[9].speed, 9);
}

TEST(PathTest, TransformsTurnAboutTheCentreOfThePoints) {
  CPath path;
  Fill(path, 0, false, {{0, 0, 100}, {10, 0, 100}});
  path.Rotate(90);  // counter-clockwise on screen: the left end goes down
  EXPECT_NEAR(path.m_points[0].x, 5, 1e-5);
  EXPECT_NEAR(path.m_points[0].y, 5, 1e-5);
  EXPECT_NEAR(path.m_points[1].y, -5, 1e-5);
  path.Flip();
  EXPECT_NEAR(path.m_points[0].y, -5, 1e-5);
  // Scaling is about the centre too: y goes from -5 to -5 x 3 = -15, while x stays 5 because both
  // points lie on the centre line.
  path.Rescale(2, 3);
  EXPECT_NEAR(path.m_points[0].y, -15, 1e-4);
  path.Mirror();
  EXPECT_NEAR(path.m_points[0].x, 5, 1e-5);
  EXPECT_NEAR(path.m_samples[0].y, -15, 1e-4);
}

TEST(PathTest, DrawingStepsAQuarterOfTheLengthAndStopsShortOfTheEnd) {
  CPath path;
  Fill(path, 0, false, {{0, 0, 100}, {10, 0, 100}});
  float v[16];
  ASSERT_EQ(path.DrawVertices(true, 0, 0, v, 8), 2);  // 10 x 0.25 = 2.5 rounds to 2
  EXPECT_EQ(v[0], 0);
  EXPECT_EQ(v[2], 5);
  ASSERT_EQ(path.DrawVertices(false, 100, 50, v, 8), 2);  // drawn from (100, 50)
  EXPECT_EQ(v[0], 100);
  EXPECT_EQ(v[1], 50);
  EXPECT_EQ(v[2], 105);

  CPath shortPath;
  Fill(shortPath, 0, false, {{0, 0, 100}, {1, 0, 100}});
  // 1 x 0.25 rounds to 0 steps, so a path this short writes no vertices.
  EXPECT_EQ(shortPath.DrawVertices(true, 0, 0, v, 8), 0);
}

}  // namespace
