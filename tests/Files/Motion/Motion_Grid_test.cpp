#include "Files/Motion/Motion_Grid.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Files/Path/Path_Class.h"
#include "support/CollisionWorld.h"

namespace {

// Draws the grid as text, row by row: '.' free, '#' blocked, and the value
// of anything else.
std::string Rows(CMotionGrid& g) {
  std::string out;
  for (int32_t j = 0; j < g.m_Vertical; ++j) {
    for (int32_t i = 0; i < g.m_Horizontal; ++i) {
      const int32_t v = g.Cell(i, j);
      out += v == 0 ? '.' : v == -1 ? '#' : '?';
    }
    out += '/';
  }
  return out;
}

// Blocks cells from rows of text ('#' blocked).
void Block(CMotionGrid& g, const std::vector<std::string>& rows) {
  for (size_t j = 0; j < rows.size(); ++j)
    for (size_t i = 0; i < rows[j].size(); ++i)
      if (rows[j][i] == '#') g.Cell(static_cast<int32_t>(i), static_cast<int32_t>(j)) = -1;
}

std::string Points(const CPath& p) {
  std::string out;
  for (int32_t k = 0; k < p.m_pointCount; ++k) {
    out += std::to_string(static_cast<int>(p.m_points[k].x)) + "," + std::to_string(static_cast<int>(p.m_points[k].y)) +
           " ";
    EXPECT_EQ(p.m_points[k].speed, 100.0f);
  }
  return out;
}

class MotionGridTest : public ::testing::Test {
 protected:
  void TearDown() override { MotionGrid_FreeAll(); }
};

TEST_F(MotionGridTest, CellsAreColumnMajor) {
  CMotionGrid g(0, 0, 3, 2, 10, 10);
  g.Cell(2, 1) = -1;
  EXPECT_EQ(g.m_Cells[2 * 2 + 1], -1);
  EXPECT_EQ(g.m_CellCount, 6);
}

TEST_F(MotionGridTest, PathRunsFromTheExactStartThroughCentresToTheExactGoal) {
  // 5 x 3 cells of 10; a wall in column 2 except at the bottom.
  CMotionGrid g(100, 50, 5, 3, 10, 10);
  Block(g, {"..#..", "..#..", "....."});
  CPath path;
  path.AddPoint(1, 1, 50);
  ASSERT_TRUE(g.FindPath(&path, 101, 52, 147, 53, false));
  EXPECT_EQ(Points(path), "101,52 105,65 105,75 115,75 125,75 135,75 135,65 135,55 147,53 ");
  EXPECT_EQ(path.m_kind, 0);
  EXPECT_FALSE(path.m_closed);
  EXPECT_EQ(Rows(g), "..#../..#../...../") << "only 0 and -1 remain";

  // Same cell: exact start and exact goal only.
  ASSERT_TRUE(g.FindPath(&path, 101, 51, 108, 59, false));
  EXPECT_EQ(Points(path), "101,51 108,59 ");
}

TEST_F(MotionGridTest, FloodOrderChoosesAmongEqualRoutes) {
  // An open 3 x 3 grid, corner to corner without diagonals: walking back
  // from the goal prefers the left neighbour, so the route runs down the
  // first column and along the bottom.
  CMotionGrid g(0, 0, 3, 3, 10, 10);
  CPath path;
  ASSERT_TRUE(g.FindPath(&path, 5, 5, 25, 25, false));
  EXPECT_EQ(Points(path), "5,5 5,15 5,25 15,25 25,25 ");
  // With diagonals the straight diagonal is one step each.
  ASSERT_TRUE(g.FindPath(&path, 5, 5, 25, 25, true));
  EXPECT_EQ(Points(path), "5,5 15,15 25,25 ");
}

TEST_F(MotionGridTest, DiagonalsNeverCutCorners) {
  // Two blocked cells touching only at a corner: the diagonal between them
  // is refused, so the route goes round.
  CMotionGrid g(0, 0, 3, 3, 10, 10);
  Block(g, {".#.", "#..", "..."});
  CPath path;
  EXPECT_FALSE(g.FindPath(&path, 5, 5, 15, 15, true)) << "the start is walled in";
  EXPECT_EQ(path.m_pointCount, 0) << "no route: the path is not touched";
  EXPECT_EQ(Rows(g), ".#./#../.../");

  // A single blocked cell: the diagonal past its corner is refused too.
  CMotionGrid h(0, 0, 2, 2, 10, 10);
  Block(h, {".#", ".."});
  ASSERT_TRUE(h.FindPath(&path, 5, 5, 15, 15, true));
  EXPECT_EQ(Points(path), "5,5 5,15 15,15 ");
}

TEST_F(MotionGridTest, EndsOutsideOrBlockedFailWithoutChanges) {
  CMotionGrid g(32, 0, 4, 1, 16, 16);
  g.Cell(3, 0) = -1;
  CPath path;
  path.AddPoint(7, 7, 100);
  EXPECT_FALSE(g.FindPath(&path, 10, 5, 40, 5, false)) << "a full cell left of the grid";
  EXPECT_FALSE(g.FindPath(&path, 40, 5, 90, 5, false)) << "the goal is blocked";
  EXPECT_FALSE(g.FindPath(&path, 40, 5, 40, 17, false)) << "the goal is below";
  EXPECT_FALSE(g.FindPath(nullptr, 40, 5, 40, 5, false));
  EXPECT_EQ(path.m_pointCount, 1);
  // Just left of the grid maps to column 0: the division truncates toward zero.
  EXPECT_TRUE(g.FindPath(&path, 20, 5, 76, 5, false));
  EXPECT_EQ(Points(path), "20,5 56,8 76,5 ");
}

TEST_F(MotionGridTest, LargeFloodsGrowTheQueue) {
  CMotionGrid g(0, 0, 200, 200, 1, 1);
  CPath path;
  ASSERT_TRUE(g.FindPath(&path, 0, 0, 199, 199, true));
  EXPECT_EQ(path.m_pointCount, 200);
  for (int32_t k = 0; k < g.m_CellCount; ++k) ASSERT_EQ(g.m_Cells[k], 0);
}

class MotionGridStampTest : public ::testing::Test {
 protected:
  void SetUp() override {
    world_.Object(0, "obj_block");
    square_ = world_.sprites.Add(test::SolidSquare(16, 0));
    test::SpriteDesc triangle = test::SolidSquare(32, 1);
    triangle.solid = [](int32_t x, int32_t y, int32_t) { return x <= y; };  // lower-left half
    triangle_ = world_.sprites.Add(triangle);
    rotated_ = world_.sprites.Add(test::SolidSquare(16, 2));
  }
  void TearDown() override { MotionGrid_FreeAll(); }

  test::CollisionWorld world_;
  int32_t square_ = 0, triangle_ = 0, rotated_ = 0;
};

TEST_F(MotionGridStampTest, TheBoxMarginKeepsEdgesOutOfTheNextCell) {
  // A 16 x 16 box from (16, 0): its right edge at 32 blocks up to column 1.
  CInstance* inst = world_.Instance(100001, 0, square_, 16, 0);
  inst->Compute_BoundingBox(false);
  inst->i_bbox[2] = 32.0f;
  inst->i_bbox[3] = 16.0f;
  inst->i_flags &= ~INSTANCE_BBOX_DIRTY;
  CMotionGrid g(0, 0, 4, 2, 16, 16);
  g.AddInstance(inst, false);
  EXPECT_EQ(Rows(g), ".#../..../");

  // Whole-pixel boxes take no margin.
  world_.WholePixel(true);
  g.ClearAll();
  g.AddInstance(inst, false);
  EXPECT_EQ(Rows(g), ".##./.##./");
}

TEST_F(MotionGridStampTest, PreciseStampingBlocksOnlyTouchedCells) {
  // The lower-left triangle of a 32 x 32 sprite on 8 x 8 cells.
  CInstance* inst = world_.Instance(100001, 0, triangle_, 0, 0);
  CMotionGrid g(0, 0, 4, 4, 8, 8);
  g.AddInstance(inst, false);
  EXPECT_EQ(Rows(g), "####/####/####/####/") << "not precise: the whole box";
  g.ClearAll();
  g.AddInstance(inst, true);
  EXPECT_EQ(Rows(g), "#.../##../###./####/");
}

TEST_F(MotionGridStampTest, RotatedRectangleSpritesAreAlwaysPrecise) {
  CInstance* inst = world_.Instance(100001, 0, rotated_, 16, 16);
  inst->SetImageAngle(45.0);
  CMotionGrid g(0, 0, 6, 6, 8, 8);
  g.AddInstance(inst, false);
  const std::string rows = Rows(g);
  // The diamond's box corners stay free.
  EXPECT_EQ(g.Cell(1, 0), 0) << rows;
  EXPECT_EQ(g.Cell(2, 2), -1) << rows;
}

TEST_F(MotionGridTest, DrawingGivesTwoTrianglesPerCellColouredByState) {
  CMotionGrid g(10, 20, 2, 1, 4, 8);
  g.Cell(1, 0) = -1;
  MotionGridVertex v[12];
  ASSERT_EQ(g.DrawVertices(v, 12, 0.5f, 0.25f, 0x80, 3.0f), 12);
  // Cell 0: x 10 to 14.5, y 20 to 28.25; whole maxima would move by a x 0.01.
  const float expect[6][2] = {{10, 20}, {14.5f, 20}, {14.5f, 28.25f}, {14.5f, 28.25f}, {10, 28.25f}, {10, 20}};
  for (int k = 0; k < 6; ++k) {
    EXPECT_FLOAT_EQ(v[k].x, expect[k][0]) << k;
    EXPECT_FLOAT_EQ(v[k].y, expect[k][1]) << k;
    EXPECT_EQ(v[k].colour, 0x80008000u);
    EXPECT_EQ(v[k].z, 3.0f);
  }
  EXPECT_EQ(v[6].colour, 0x800000FFu) << "blocked cells are red";
  // Whole-number maxima are moved on slightly.
  ASSERT_EQ(g.DrawVertices(v, 12, 1.0f, 0.0f, 0xFF, 0), 12);
  EXPECT_FLOAT_EQ(v[1].x, 15.01f);
  EXPECT_FLOAT_EQ(v[2].y, 28.0f);
  EXPECT_EQ(g.DrawVertices(v, 2, 0, 0, 0, 0), 12) << "the count needed, writing only what fits";
}

TEST_F(MotionGridTest, CreateRefusesCellSizesOfZero) {
  EXPECT_EQ(MotionGrid_Create(0, 0, 4, 4, 0, 16), -1);
  EXPECT_EQ(MotionGrid_Create(0, 0, 4, 4, 16, -2), -1);
  EXPECT_EQ(g_MotionGrids.count, 0);
  EXPECT_EQ(MotionGrid_Create(0, 0, 4, 4, 16, 16), 0);
}

}  // namespace
