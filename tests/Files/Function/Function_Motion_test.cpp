/*
 * Calls the path and motion planning builtins by name, as a script would, and checks their
 * results, their error text and the state they leave in grids, paths and the calling instance.
 * Setup registers the builtins, then makes a mover with one instance, a solid wall object and an
 * empty path. A test hands over self_ where the builtin should act for an instance; leaving it out
 * provokes the errors for calls outside one. Grids, paths and potential settings are global, so
 * teardown resets them and ids can be expected to start at 0 again.
 */
#include "Files/Function/Function_Motion.h"

#include <gtest/gtest.h>

#include "Files/Code/Code_Function.h"
#include "Files/Motion/Motion_Grid.h"
#include "Files/Motion/Motion_Step.h"
#include "Files/Object/Object_PathTimeline.h"
#include "Files/Path/Path_Main.h"
#include "support/BuiltinCall.h"
#include "support/CollisionWorld.h"
#include "support/Values.h"

namespace {

using test::Real;

const FunctionEntry kMotionBuiltins[] = {
    {"path_start", F_PathStart, 4},
    {"path_end", F_PathEnd, 0},
    {"mp_linear_step", F_MpLinearStep, 4},
    {"mp_linear_step_object", F_MpLinearStepObject, 4},
    {"mp_potential_step", F_MpPotentialStep, 4},
    {"mp_potential_settings", F_MpPotentialSettings, 4},
    {"mp_linear_path", F_MpLinearPath, 5},
    {"mp_potential_path", F_MpPotentialPath, 6},
    {"mp_grid_create", F_MpGridCreate, 6},
    {"mp_grid_destroy", F_MpGridDestroy, 1},
    {"mp_grid_clear_all", F_MpGridClearAll, 1},
    {"mp_grid_clear_cell", F_MpGridClearCell, 3},
    {"mp_grid_add_cell", F_MpGridAddCell, 3},
    {"mp_grid_get_cell", F_MpGridGetCell, 3},
    {"mp_grid_clear_rectangle", F_MpGridClearRectangle, 5},
    {"mp_grid_add_rectangle", F_MpGridAddRectangle, 5},
    {"mp_grid_add_instances", F_MpGridAddInstances, 3},
    {"mp_grid_path", F_MpGridPath, 7},
    {"mp_grid_draw", F_MpGridDraw, 1},
    {"mp_grid_to_ds_grid", F_MpGridToDsGrid, 1},
};

class MotionBuiltinsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    int32_t id;
    // The function table outlives a single test, so finding one of these names means the whole
    // array was added before and is not added twice.
    if (!Function_Find("mp_grid_create", &id)) Function_AddTable(kMotionBuiltins);
    world_.Object(0, "obj_mover");
    world_.Object(1, "obj_wall", OBJECT_TYPE_SOLID);
    box_ = world_.sprites.Add(test::SolidSquare(10, 0));
    self_ = world_.Instance(100001, 0, box_, 0, 0);
    path_ = Path_Add();
  }
  void TearDown() override {
    MotionGrid_FreeAll();
    Path_FreeAll();
    g_PotentialSettings = PotentialSettings{};
  }
  double Cell(double grid, double i, double j) {
    return call_.Number("mp_grid_get_cell", {Real(grid), Real(i), Real(j)});
  }
  // Draws row j with one character per column, '.' for 0 and '#' for anything else. Cells outside
  // the grid read as -1 and would show as '#', so width has to match the grid.
  std::string Row(double grid, int32_t j, int32_t width) {
    std::string out;
    for (int32_t i = 0; i < width; ++i) out += Cell(grid, i, j) == 0 ? '.' : '#';
    return out;
  }

  test::CollisionWorld world_;
  test::BuiltinCaller call_;
  int32_t box_ = 0;
  int32_t path_ = -1;
  CInstance* self_ = nullptr;
};

TEST_F(MotionBuiltinsTest, GridsReuseTheLowestSlotAndRefuseUnusableSizes) {
  EXPECT_EQ(call_.Number("mp_grid_create", {Real(0), Real(0), Real(4), Real(4), Real(16), Real(16)}), 0);
  EXPECT_EQ(call_.Number("mp_grid_create", {Real(0), Real(0), Real(4), Real(4), Real(16), Real(16)}), 1);
  call_.Call("mp_grid_destroy", {Real(0)});
  // Slot 1 is still taken, so getting 0 shows that a freed slot is filled before a new one is
  // opened.
  EXPECT_EQ(call_.Number("mp_grid_create", {Real(0), Real(0), Real(2), Real(2), Real(8), Real(8)}), 0);
  EXPECT_EQ(call_.TakeErrors(), "");
  EXPECT_EQ(call_.Number("mp_grid_create", {Real(0), Real(0), Real(4), Real(4), Real(0), Real(16)}), -1);
  EXPECT_NE(call_.TakeErrors().find("mp_grid_create ::"), std::string::npos);
  EXPECT_EQ(call_.Number("mp_grid_create", {Real(0), Real(0), Real(-1), Real(4), Real(8), Real(8)}), -1);
  EXPECT_NE(call_.TakeErrors(), "");
  // The refused creations must not use up slots: only ids 0 and 1 are live.
  EXPECT_EQ(g_MotionGrids.count, 2);
  // Every other builtin ignores invalid ids.
  EXPECT_EQ(Cell(7, 0, 0), -1);
  call_.Call("mp_grid_add_cell", {Real(-1), Real(0), Real(0)});
  call_.Call("mp_grid_clear_all", {Real(9)});
  EXPECT_EQ(call_.TakeErrors(), "");
}

TEST_F(MotionBuiltinsTest, CellsAndRectanglesTruncateTowardZero) {
  // The grid covers x from 100 to 228 and y from 0 to 64.
  const double g = call_.Number("mp_grid_create", {Real(100), Real(0), Real(4), Real(2), Real(32), Real(32)});
  call_.Call("mp_grid_add_cell", {Real(g), Real(3), Real(1)});
  call_.Call("mp_grid_add_cell", {Real(g), Real(4), Real(1)});  // outside: nothing
  EXPECT_EQ(Cell(g, 3, 1), -1);
  EXPECT_EQ(Cell(g, 4, 1), -1) << "outside reads as occupied";
  call_.Call("mp_grid_clear_cell", {Real(g), Real(3), Real(1)});
  EXPECT_EQ(Cell(g, 3, 1), 0);
  // Left of the grid by less than a cell: column 0.
  call_.Call("mp_grid_add_rectangle", {Real(g), Real(100 - 5), Real(0), Real(100 - 40), Real(0)});
  // (95 - 100) / 32 truncates to 0 and (60 - 100) / 32 to -1, so only column 0 of the span lies in
  // the grid. Rounding down would give -1 and -2 and mark nothing.
  EXPECT_EQ(Row(g, 0, 4), "#...");
  // Both corners right of the grid: nothing.
  call_.Call("mp_grid_add_rectangle", {Real(g), Real(300), Real(0), Real(400), Real(60)});
  EXPECT_EQ(Row(g, 0, 4) + Row(g, 1, 4), "#.......");
  call_.Call("mp_grid_add_rectangle", {Real(g), Real(200), Real(63), Real(140), Real(10)});
  // x 200 and 140 give columns 3 and 1, y 63 and 10 give rows 1 and 0, so the corners may come in
  // either order. Column 0 of row 0 is left from the earlier call.
  EXPECT_EQ(Row(g, 0, 4) + "/" + Row(g, 1, 4), "####/.###");
  call_.Call("mp_grid_clear_rectangle", {Real(g), Real(-1e9), Real(-1e9), Real(1e9), Real(1e9)});
  EXPECT_EQ(Row(g, 0, 4) + Row(g, 1, 4), "........");
}

TEST_F(MotionBuiltinsTest, PathBuildersNeedAnExistingPath) {
  for (const char* name : {"mp_linear_path", "mp_potential_path"}) {
    // self_ is passed so that the missing path is what stops the call, not a missing instance.
    RValue r = call_.Call(name, {Real(-1), Real(40), Real(0), Real(5), Real(2), Real(0)}, self_);
    EXPECT_EQ(r.kind, VALUE_UNDEFINED) << name << ": the result is not set";
    EXPECT_EQ(call_.TakeErrors(), "Trying to assign to a non-existing path.") << name;
  }
  const double g = call_.Number("mp_grid_create", {Real(0), Real(0), Real(4), Real(4), Real(10), Real(10)});
  RValue r = call_.Call("mp_grid_path", {Real(g), Real(path_ + 1), Real(0), Real(0), Real(30), Real(30), Real(1)});
  EXPECT_EQ(r.kind, VALUE_UNDEFINED);
  EXPECT_EQ(call_.TakeErrors(), "Trying to assign to a non-existing path.");

  // Cell centres lie at 5, 15, 25 and 35, so start and goal are centres themselves and the
  // diagonal between them adds (15, 15) and (25, 25).
  r = call_.Call("mp_grid_path", {Real(g), Real(path_), Real(5), Real(5), Real(35), Real(35), Real(1)});
  EXPECT_EQ(r.kind, VALUE_REAL);
  EXPECT_EQ(r.val, 1);
  EXPECT_EQ(Path_Get(path_)->m_pointCount, 4) << "start, two diagonal centres, goal";
  EXPECT_EQ(call_.Number("mp_grid_path", {Real(g + 1), Real(path_), Real(5), Real(5), Real(35), Real(35), Real(1)}), 0)
      << "an invalid grid";
  EXPECT_EQ(call_.Number("mp_linear_path", {Real(path_), Real(40), Real(0), Real(5), Real(0)}), 0)
      << "outside an instance";
  EXPECT_EQ(call_.TakeErrors(), "current self is not an instance");
  RValue ok = call_.Call("mp_linear_path", {Real(path_), Real(40), Real(0), Real(5), Real(0)}, self_);
  EXPECT_EQ(ok.val, 1);
}

TEST_F(MotionBuiltinsTest, StepsAndSettingsDriveTheCallingInstance) {
  call_.Call("mp_potential_settings", {Real(0), Real(0), Real(0), Real(0)});
  EXPECT_EQ(g_PotentialSettings.maxTurn, 1);
  EXPECT_EQ(g_PotentialSettings.angleStep, 1);
  EXPECT_EQ(g_PotentialSettings.lookAhead, 1);
  EXPECT_FALSE(g_PotentialSettings.turnOnSpot);
  // From (0, 0) a step of 4 toward (0, 10) ends at y 4, short of the goal, hence the result 0. y
  // grows downward, so that heading is 270.
  RValue r = call_.Call("mp_linear_step", {Real(0), Real(10), Real(4), Real(0)}, self_);
  EXPECT_EQ(r.val, 0);
  EXPECT_EQ(self_->i_y, 4);
  EXPECT_EQ(self_->i_direction, 270);
  world_.Instance(100300, 1, box_, 0, 16, true);
  // The mover is 10 high and stands at y 4. Another step to y 8 would cover rows 8 to 17 and
  // overlap the wall that begins at 16.
  r = call_.Call("mp_linear_step_object", {Real(0), Real(40), Real(4), Real(1)}, self_);
  EXPECT_EQ(self_->i_y, 4) << "the object blocks";
}

TEST_F(MotionBuiltinsTest, AddInstancesStampsLiveInstancesOfTheTarget) {
  const double g = call_.Number("mp_grid_create", {Real(0), Real(0), Real(4), Real(1), Real(10), Real(10)});
  world_.Instance(100300, 1, box_, 20, 0, true);
  CInstance* gone = world_.Instance(100301, 1, box_, 30, 0, true);
  // Without this flag the instance at x 30 would mark column 3 as well; the live one at x 20 fills
  // column 2.
  gone->i_flags |= INSTANCE_DESTROYED;
  call_.Call("mp_grid_add_instances", {Real(g), Real(1), Real(0)});
  EXPECT_EQ(Row(g, 0, 4), "..#.");
}

TEST_F(MotionBuiltinsTest, PathStartAndEndNeedAnInstance) {
  call_.Call("path_start", {Real(path_), Real(2), Real(0), Real(1)});
  EXPECT_EQ(call_.TakeErrors(), "path_start :: function cannot be called from outside the scope of an instance");
  call_.Call("path_end", {});
  EXPECT_EQ(call_.TakeErrors(), "path_end :: function cannot be called from outside the scope of an instance");
  // path_ is 0 here, the only path, so the message names 3 as the request and the path count, 1,
  // as the maximum.
  call_.Call("path_start", {Real(path_ + 3), Real(2), Real(0), Real(1)}, self_);
  EXPECT_EQ(call_.TakeErrors(), "path_start argument 1 invalid reference to (path) - requested 3 max is 1");
}

TEST_F(MotionBuiltinsTest, ToDsGridReadsTwoArguments) {
  const double g = call_.Number("mp_grid_create", {Real(0), Real(0), Real(2), Real(2), Real(10), Real(10)});
  call_.Call("mp_grid_to_ds_grid", {Real(g)});
  EXPECT_EQ(call_.TakeErrors(), "Invalid source or destination grid");
}

}  // namespace
