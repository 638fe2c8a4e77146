// The ds_grid builtins called by name.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "Files/Code/Code_Convert.h"
#include "Files/Code/Code_Function.h"
#include "Files/Function/Function_Data_Structures.h"
#include "Files/Function/Function_Core.h"
#include "Files/Function/Function_Data_Structures_Grid.h"
#include "Files/Motion/Motion_Grid.h"
#include "Files/Support/Support_Data_Structures.h"
#include "Files/Support/Support_Data_Structures_Grid.h"
#include "support/ConsoleCapture.h"
#include "support/DsTestSupport.h"
#include "support/ObjectTestSupport.h"

namespace {

// Drives the grid functions by name and checks cells, returned values and the two places where
// complaints go: the console and the collected error list. The base fixture registers the
// functions for each test and puts the checked cell handlers back afterwards. The derived fixture
// adds a motion grid whose cells all start blocked, so the conversion tests can see which cells
// were freed. The last test works on the motion grid table itself and copies a grid back the other
// way.
RValue Num(double d) { return objtest::Number(d); }

class DsGridBuiltinsTest : public dstest::ContainerTest {
 protected:
  void SetUp() override {
    dstest::ContainerTest::SetUp();
    Function_ResetRegistry();
    DS_InitFunctions();
  }
  void TearDown() override {
    // The handler choice outlives a single test. Setting it here restores checked mode even when a
    // test stops before its own switch back.
    DsGrid_SetCheckedHandlers(true);
    dstest::ContainerTest::TearDown();
    Function_ResetRegistry();
  }
};

TEST_F(DsGridBuiltinsTest, CellsRegionsAndMessages) {
  RValue bad = call.Call("ds_grid_create", {Num(-1), Num(2)});
  // A refused size still returns a reference, with index -1, and uses up no slot: the next grid
  // gets index 0.
  EXPECT_EQ(RefIndexOf(&bad), -1);
  EXPECT_EQ(call.TakeErrors(), "ds_grid_create :: invalid ds_grid size (-1, 2)");
  RValue g = call.Call("ds_grid_create", {Num(3), Num(2)});
  ASSERT_EQ(RefIndexOf(&g), 0);
  EXPECT_EQ(call.Number("ds_grid_width", {g}), 3);

  test::ConsoleCapture console;
  call.Call("ds_grid_set", {g, Num(3), Num(0), Num(1)});
  // Column 3 is the first one past a width of 3. Cell accesses outside the grid go to the console,
  // while a bad size goes to the error list.
  EXPECT_TRUE(console.Contains("Grid 0, index out of bounds writing [3,0] - size is [3,2]\n"));
  call.Call("ds_grid_get", {g, Num(0), Num(2)});
  EXPECT_TRUE(console.Contains("Grid 0, index out of bounds reading [0,2] - size is [3,2]\n"));

  // The corners are given in reverse, from (2,1) to (1,0), and are put in order: columns 1 to 2
  // and rows 0 to 1 make four cells of 4. The sum of 16 over the whole grid also shows that column
  // 0 is still zero.
  call.Call("ds_grid_set_region", {g, Num(2), Num(1), Num(1), Num(0), Num(4)});
  EXPECT_EQ(call.Number("ds_grid_get_sum", {g, Num(0), Num(0), Num(2), Num(1)}), 16);
  // The post form returns the value the cell held before, here 4, and leaves 9 in it.
  EXPECT_EQ(call.Number("ds_grid_set_post", {g, Num(1), Num(1), Num(9)}), 4);
  EXPECT_EQ(call.Number("ds_grid_get_max", {g, Num(0), Num(0), Num(2), Num(1)}), 9);
  // The result is the column of the match: cell (1,0) still holds 4.
  EXPECT_EQ(call.Number("ds_grid_value_x", {g, Num(0), Num(0), Num(2), Num(1), Num(4)}), 1);
  call.Call("ds_grid_add", {g, Num(0), Num(0), Num(2)});
  EXPECT_EQ(call.Number("ds_grid_get", {g, Num(0), Num(0)}), 2);

  RValue text = objtest::String("x");
  call.Call("ds_grid_set", {g, Num(0), Num(1), text});
  // The local string is released at once, yet the cell is still read as a string by the sums
  // below.
  FreeRValue(&text);
  // Drops whatever has been collected so far, so that the next check sees only what the sum
  // reports.
  call.TakeErrors();
  call.Number("ds_grid_get_sum", {g, Num(0), Num(0), Num(0), Num(1)});
  EXPECT_NE(call.TakeErrors(), "") << "a string cell reports";
  // Radius 1 around (0,0) covers (0,0) with 2, (1,0) with 4 and the string at (0,1). Cell (1,1)
  // with its 9 is about 1.41 away and stays out, so the sum is 6.
  EXPECT_EQ(call.Number("ds_grid_get_disk_sum", {g, Num(0), Num(0), Num(1)}), 6) << "disk sums skip it silently";
  EXPECT_EQ(call.TakeErrors(), "");

  call.Call("ds_grid_resize", {g, Num(-2), Num(-2)});
  EXPECT_EQ(call.Number("ds_grid_width", {g}), -2);
  // 65536 x 65536 is 2^32, which a 32-bit cell count would wrap to 0.
  call.Call("ds_grid_resize", {g, Num(65536), Num(65536)});
  EXPECT_EQ(call.TakeErrors(), "ds_grid_resize :: invalid ds_grid size (65536, 65536)");
}

TEST_F(DsGridBuiltinsTest, ReleaseModeSwapsTheCellHandlers) {
  RValue g = call.Call("ds_grid_create", {Num(2), Num(2)});
  // The functions were registered in SetUp, so the switch has to act on names that are already in
  // the registry.
  DsGrid_SetCheckedHandlers(false);
  test::ConsoleCapture console;
  call.Call("ds_grid_set", {g, Num(5), Num(-1), Num(1)});
  call.Call("ds_grid_get", {g, Num(0), Num(9)});
  call.Call("ds_grid_set", {g, Num(1), Num(1), Num(7)});
  EXPECT_EQ(console.Text(), "") << "no messages, and nothing written outside";
  EXPECT_EQ(call.Number("ds_grid_get", {g, Num(1), Num(1)}), 7);
  DsGrid_SetCheckedHandlers(true);
  call.Call("ds_grid_get", {g, Num(0), Num(9)});
  EXPECT_TRUE(console.Contains("index out of bounds reading"));

  // The text is copied into a std::string before the result that owns it is freed.
  const std::string dump = [&] {
    RValue r = call.Call("ds_grid_write", {g});
    std::string s = r.pRefString->Text();
    FreeRValue(&r);
    return s;
  }();
  // Starts with no cells at all. Cell (1,1) can be read afterwards because the dump brings the
  // grid's size along with its values.
  RValue other = call.Call("ds_grid_create", {Num(0), Num(0)});
  RValue text = objtest::String(dump.c_str());
  call.Call("ds_grid_read", {other, text});
  FreeRValue(&text);
  EXPECT_EQ(call.Number("ds_grid_get", {other, Num(1), Num(1)}), 7);
}

// The callback of the conversion: blocks cells whose value is above x + y,
// and records the calls.
std::string g_CellCalls;
void BlocksAboveSum(RValue* r, CInstance*, CInstance*, int32_t argc, RValue* args) {
  const double v = RValueToReal(&args[0]);
  // Each entry reads count:value@x,y and a space, for example "3:4@1,1 ". NaN is written as a word
  // because converting it to int is undefined in C++.
  g_CellCalls += std::to_string(argc) + ":" + (std::isnan(v) ? "nan" : std::to_string(static_cast<int>(v))) + "@" +
                 std::to_string(static_cast<int>(args[1].val)) + "," + std::to_string(static_cast<int>(args[2].val)) +
                 " ";
  // A comparison with NaN is false, so this callback leaves a NaN cell free, whereas the
  // conversion without a callback blocks it.
  SetRValueBool(r, v > args[1].val + args[2].val);
}

class DsGridToMotionGridTest : public DsGridBuiltinsTest {
 protected:
  void TearDown() override {
    // Empties the motion grid table after each test, which is why tests may expect their first
    // grid in slot 0.
    MotionGrid_FreeAll();
    DsGridBuiltinsTest::TearDown();
  }
  // A 3 x 2 ds_grid holding 0, 1, 2 / 3, 4, NaN row by row, and a motion grid of
  // the same size with every cell blocked.
  void Fill() {
    ds_ = call.Call("ds_grid_create", {Num(3), Num(2)});
    // The array is indexed row first, values[y][x], while ds_grid_set takes x before y.
    const double values[2][3] = {{0, 1, 2}, {3, 4, std::nan("")}};
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 3; ++x) call.Call("ds_grid_set", {ds_, Num(x), Num(y), Num(values[y][x])});
    mp_ = MotionGrid_Create(0, 0, 3, 2, 16, 16);
    ASSERT_EQ(mp_, 0);
    // Starting from blocked cells, any free cell must have been written by the conversion, and a
    // conversion that does nothing shows up as ###/###/.
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 2; ++j) MotionGrid_Get(mp_)->Cell(i, j) = -1;
  }
  std::string Cells() {
    std::string out;
    CMotionGrid* g = MotionGrid_Get(mp_);
    for (int j = 0; j < g->m_Vertical; ++j) {
      // Rows are written top to bottom, each closed by a slash; 0 counts as free and any other
      // value as blocked.
      for (int i = 0; i < g->m_Horizontal; ++i) out += g->Cell(i, j) == 0 ? '.' : '#';
      out += '/';
    }
    return out;
  }
  RValue ds_{};
  int32_t mp_ = -1;
};

TEST_F(DsGridToMotionGridTest, ValuesBlockUnlessZeroAndNaNBlocks) {
  Fill();
  call.Call("ds_grid_to_mp_grid", {ds_, Num(mp_)});
  EXPECT_EQ(call.TakeErrors(), "");
  // Only cell (0,0) holds 0 and becomes free. The values 1 to 4 and NaN all block.
  EXPECT_EQ(Cells(), ".##/###/");
  // Column-major storage: cell (1, 0) is entry 1 x 2 + 0.
  EXPECT_EQ(MotionGrid_Get(mp_)->m_Cells[2], -1);
  EXPECT_EQ(MotionGrid_Get(mp_)->m_Cells[0], 0);
}

TEST_F(DsGridToMotionGridTest, AFunctionDecidesCellByCellRowByRow) {
  Fill();
  Function_Add("blocks_above_sum", BlocksAboveSum, 3);
  int32_t id = -1;
  ASSERT_TRUE(Function_Find("blocks_above_sum", &id));
  RValue method = objtest::Undefined();
  RValue methodArgs[2] = {objtest::Undefined(), Num(id)};
  F_Method(&method, nullptr, nullptr, 2, methodArgs);
  ASSERT_EQ(GetRValueKind(&method), VALUE_OBJECT);
  // The record is a global and would otherwise still hold calls from an earlier run of the
  // callback.
  g_CellCalls.clear();
  call.Call("ds_grid_to_mp_grid", {ds_, Num(mp_), method});
  EXPECT_EQ(call.TakeErrors(), "");
  // The column runs fastest, and each call gets three arguments: the value, x and y.
  EXPECT_EQ(g_CellCalls, "3:0@0,0 3:1@1,0 3:2@2,0 3:3@0,1 3:4@1,1 3:nan@2,1 ");
  // 3 > 0 + 1 and 4 > 1 + 1 block; NaN > 3 does not.
  EXPECT_EQ(Cells(), ".../##./");
  FreeRValue(&method);
}

TEST_F(DsGridToMotionGridTest, BadGridsAndSizesAreReportedAndChangeNothing) {
  Fill();
  RValue small = call.Call("ds_grid_create", {Num(2), Num(2)});
  struct Case {
    RValue ds;
    double mp;
    const char* error;
  } cases[] = {
      {ds_, 1, "ds_grid_to_mp_grid :: Invalid source or destination grid"},
      {ds_, -1, "ds_grid_to_mp_grid :: Invalid source or destination grid"},
      {Num(7), 0, "ds_grid_to_mp_grid :: Invalid source or destination grid"},
      {small, 0, "ds_grid_to_mp_grid :: Error, grid sizes do not match"},
  };
  // The sources and targets are an unused slot, a negative one, a missing ds_grid and a 2 x 2 grid
  // against 3 x 2. The cells are still all blocked after each call, so a refused conversion writes
  // nothing.
  for (const Case& c : cases) {
    call.Call("ds_grid_to_mp_grid", {c.ds, Num(c.mp)});
    EXPECT_EQ(call.TakeErrors(), c.error);
    EXPECT_EQ(Cells(), "###/###/");
  }
  // A third argument that is no function: reported, nothing called, every
  // cell's unset result is reported and frees the cell.
  call.Call("ds_grid_to_mp_grid", {ds_, Num(mp_), Num(-5)});
  const std::string errors = call.TakeErrors();
  EXPECT_NE(errors.find("bool argument is unset"), std::string::npos) << errors;
  // The first and last positions are equal, so the message occurs exactly once although six cells
  // were converted.
  EXPECT_EQ(errors.find("bool argument is unset"), errors.rfind("bool argument is unset")) << "reported once: " << errors;
  EXPECT_EQ(Cells(), ".../.../");
}

TEST_F(DsGridToMotionGridTest, TheTableReusesTheLowestSlotAndCopiesBack) {
  EXPECT_EQ(MotionGrid_Create(0, 0, 2, 2, 8, 8), 0);
  EXPECT_EQ(MotionGrid_Create(0, 0, 2, 2, 8, 8), 1);
  EXPECT_EQ(MotionGrid_Create(0, 0, -1, 2, 8, 8), -1);
  EXPECT_EQ(MotionGrid_Create(0, 0, 65536, 65536, 8, 8), -1) << "more cells than 32 bits count";
  MotionGrid_Destroy(0);
  EXPECT_EQ(MotionGrid_Get(0), nullptr);
  // Slot 0 is free again while slot 1 is still in use, so the new grid goes into the gap. The
  // count stays at 2, since the refused creations took no slot either.
  EXPECT_EQ(MotionGrid_Create(4, 4, 3, 1, 8, 8), 0);
  EXPECT_EQ(g_MotionGrids.count, 2);
  MotionGrid_Get(0)->Cell(1, 0) = -1;

  RValue ds = call.Call("ds_grid_create", {Num(3), Num(1)});
  RValue text = objtest::String("held");
  call.Call("ds_grid_set", {ds, Num(0), Num(0), text});
  FreeRValue(&text);
  // Both grids are 3 x 1, as the copy requires. Free cells arrive as 0 and blocked ones as -1.
  MotionGrid_ToDsGrid(0, RefIndexOf(&ds));
  EXPECT_EQ(call.TakeErrors(), "");
  RValue first = call.Call("ds_grid_get", {ds, Num(0), Num(0)});
  EXPECT_EQ(first.kind, VALUE_REAL) << "the string was replaced by a number";
  EXPECT_EQ(first.flags, 0u);
  EXPECT_EQ(first.val, 0.0);
  EXPECT_EQ(call.Number("ds_grid_get", {ds, Num(1), Num(0)}), -1.0);
  // Slot 1 holds the 2 x 2 grid, which does not match 3 x 1; slot 5 below was never filled.
  MotionGrid_ToDsGrid(1, RefIndexOf(&ds));
  EXPECT_EQ(call.TakeErrors(), "Error, grid sizes do not match (mp_grid_to_ds_grid) ");
  MotionGrid_ToDsGrid(5, RefIndexOf(&ds));
  EXPECT_EQ(call.TakeErrors(), "Invalid source or destination grid");
}

}  // namespace
