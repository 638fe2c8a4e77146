// The grid container: layout, sizes, combine operations, regions, disks,
// extremes, searches, sorting and the creator's size checks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Files/Code/Code_Convert.h"
#include "Files/Code/RefString.h"
#include "Files/ScriptObject/GCRootSet.h"
#include "Files/Support/Support_Data_Structures.h"
#include "Files/Support/Support_Data_Structures_Compare.h"
#include "Files/Support/Support_Data_Structures_Grid.h"
#include "support/ConsoleCapture.h"
#include "support/DsTestSupport.h"
#include "support/GCTestSupport.h"
#include "support/ObjectTestSupport.h"

namespace {

// Builds small grids on the stack, runs operations on them and mostly compares the whole grid as
// one line of text, so a stray write to a neighbouring cell fails the test too. SetNum and SetText
// fill cells, Cells reads them back, and untouched cells print as 0. The creator's test goes
// through CreateDsGrid instead and reads the returned reference and the error text gathered by the
// fixture. Values handed out through an RValue need that variable reset before it is used again.
// The extremes test also switches the global g_CheckedBuiltins and has to restore it for later
// tests.
RValue Num(double d) { return objtest::Number(d); }

// The cells as text, row by row: numbers as integers, strings as they are.
std::string Cells(const CDsGrid& grid) {
  // Commas separate columns and a semicolon ends each row, so a 3x2 grid of zeros gives
  // "0,0,0;0,0,0;". The cast drops fractions, which makes this unfit for checking values such as
  // 2.5.
  std::string out;
  for (int32_t y = 0; y < grid.m_Height; ++y) {
    for (int32_t x = 0; x < grid.m_Width; ++x) {
      const RValue* c = grid.Get(x, y);
      if (x > 0) out += ",";
      out += GetRValueKind(c) == VALUE_STRING ? RValueStringOrEmpty(c) : std::to_string(static_cast<int>(c->val));
    }
    out += ";";
  }
  return out;
}

void SetText(CDsGrid& grid, int32_t x, int32_t y, const char* text) {
  // The local string is released right after Set, and the tests still read the text later, so the
  // cell must hold its own share of it.
  RValue v = objtest::String(text);
  grid.Set(x, y, &v);
  FreeRValue(&v);
}
void SetNum(CDsGrid& grid, int32_t x, int32_t y, double d) {
  RValue v = Num(d);
  grid.Set(x, y, &v);
}

using DsGridTest = dstest::ContainerTest;

TEST_F(DsGridTest, CellsAreRowsOfWidthAndResizeKeepsTheOverlap) {
  CDsGrid grid(3, 2);
  SetNum(grid, 2, 1, 7);
  // A cell sits at y * width + x, here 1 * 3 + 2 = 5.
  EXPECT_EQ(grid.m_Cells[5].val, 7);
  EXPECT_EQ(grid.Get(3, 0), nullptr);
  EXPECT_EQ(grid.Get(-1, 0), nullptr);

  CDsGrid square(2, 2);
  SetNum(square, 0, 0, 1);
  SetNum(square, 1, 0, 2);
  SetNum(square, 0, 1, 3);
  // Going from 2x2 to 3x1 keeps only row 0, columns 0 and 1. The 3 in row 1 is dropped and the new
  // column starts at 0.
  ASSERT_TRUE(square.ResizeKeep(3, 1));
  EXPECT_EQ(Cells(square), "1,2,0;");

  // The product of -2 and -3 is a positive 6, so a check on the product alone would accept this
  // size. The size is stored as given, but there are no cells and Get has to answer nullptr.
  ASSERT_TRUE(square.ResizeKeep(-2, -3));
  EXPECT_EQ(square.m_Cells, nullptr) << "two negative sizes: no cells";
  EXPECT_EQ(square.m_Width, -2);
  EXPECT_EQ(square.Get(0, 0), nullptr);
  // 65536 * 65536 is 2^32, which becomes 0 in 32 bits and would look like an empty grid.
  EXPECT_FALSE(square.ResizeKeep(1 << 16, 1 << 16)) << "too many cells";
  EXPECT_EQ(square.m_Width, -2) << "a refused size changes nothing";
}

TEST_F(DsGridTest, CreatorChecksSizesWithASixtyFourBitProduct) {
  // Zero cells are allowed, a single negative side is not. The last two sizes both multiply to
  // 2^32, so they are refused only if the product is taken in 64 bits.
  const struct {
    int32_t w, h;
    bool made;
  } cases[] = {{2, 3, true},   {0, 5, true},          {-1, 2, false},
               {2, -1, false}, {65536, 65536, false}, {0x40000000, 4, false}};
  for (const auto& c : cases) {
    RValue result;
    SetRValueUndefined(&result);
    CreateDsGrid(&result, c.w, c.h);
    ASSERT_EQ(GetRValueKind(&result), static_cast<uint32_t>(VALUE_REF));
    EXPECT_EQ(RefTypeOf(&result), RefKind::DsGrid);
    const std::string errors = call.TakeErrors();
    if (c.made) {
      EXPECT_GE(RefIndexOf(&result), 0) << c.w << "x" << c.h;
      EXPECT_EQ(errors, "");
    } else {
      // A refused size still yields a grid reference, with index -1, so callers have to look at
      // the index and not just at the kind.
      EXPECT_EQ(RefIndexOf(&result), -1) << c.w << "x" << c.h;
      EXPECT_EQ(errors,
                "ds_grid_create :: invalid ds_grid size (" + std::to_string(c.w) + ", " + std::to_string(c.h) + ")");
    }
  }
}

TEST_F(DsGridTest, CombineOperationsFollowTheKinds) {
  CDsGrid grid(4, 1);
  SetText(grid, 0, 0, "a");
  SetText(grid, 1, 0, "s");
  SetText(grid, 2, 0, "t");
  SetNum(grid, 3, 0, 4);
  RValue b = objtest::String(std::string(2000, 'b').c_str());
  RValue one = Num(1), two = Num(2);
  grid.OpCell(0, DS_GRID_ADD, 0, 0, &b);
  grid.OpCell(0, DS_GRID_ADD, 1, 0, &one);
  grid.OpCell(0, DS_GRID_MULTIPLY, 2, 0, &two);
  grid.OpCell(0, DS_GRID_ADD, 3, 0, &one);
  // Follows the add on the same cell: (4 + 1) * 2 = 10.
  grid.OpCell(0, DS_GRID_MULTIPLY, 3, 0, &two);
  EXPECT_EQ(std::string(RValueStringOrEmpty(grid.Get(0, 0))), "a" + std::string(2000, 'b')) << "no length limit";
  // The first cell is 1 + 2000 characters long, so position 2001 is the comma before the second
  // cell.
  EXPECT_EQ(Cells(grid).substr(2001), ",1,t,10;") << "number onto string replaces; string times 2 unchanged";
  FreeRValue(&b);

  test::ConsoleCapture console;
  // The leading 9 is only the grid number quoted in the message. Column 4 is the first one past a
  // width of 4.
  grid.OpCell(9, DS_GRID_SET, 4, 0, &one);
  EXPECT_TRUE(console.Contains("Grid 9, index out of bounds writing [4,0] - size is [4,1]\n"));
}

TEST_F(DsGridTest, RegionsClipAndCopyWithinOneGridReadsBeforeWriting) {
  CDsGrid row(3, 1);
  SetText(row, 0, 0, "a");
  SetText(row, 1, 0, "b");
  SetText(row, 2, 0, "c");
  // Source and target overlap, shifted right by one. Writing while reading from left to right
  // would spread the first cell and give "a,a,a". Source column 2 would land in column 3 and is
  // clipped.
  row.OpGridRegion(DS_GRID_SET, &row, 0, 0, 2, 0, 1, 0);
  EXPECT_EQ(Cells(row), "a,a,b;");

  CDsGrid source(3, 1), dest(3, 1);
  for (int32_t x = 0; x < 3; ++x) SetNum(source, x, 0, x + 1);
  // Source column 0 would land at -1 and is skipped, columns 1 and 2 land at 0 and 1, and target
  // column 2 keeps its 0.
  dest.OpGridRegion(DS_GRID_SET, &source, 0, 0, 2, 0, -1, 0);
  EXPECT_EQ(Cells(dest), "2,3,0;") << "xpos -1 starts from source column 1";

  CDsGrid grid(3, 3);
  RValue five = Num(5);
  // Columns 1 to 2 and rows -4 to 2 clip to six cells, which is where the sum of 6 * 5 = 30 below
  // comes from.
  grid.OpRegion(DS_GRID_SET, 2, 2, 1, -4, &five);  // corners in either order, clipped
  EXPECT_EQ(Cells(grid), "0,5,5;0,5,5;0,5,5;");
  EXPECT_EQ(grid.GetSum(5, 5, -1, -1), 30);
  EXPECT_EQ(grid.GetMean(1, 0, 2, 0), 5);
  // An empty region has a count of zero, so the mean must be answered without dividing by it.
  EXPECT_EQ(grid.GetMean(7, 7, 9, 9), 0) << "no cell";
}

TEST_F(DsGridTest, DisksCoverCellsWithinTheRadius) {
  // Distance is measured to the integer cell position: at (1.5, 1.5) with radius 0 no cell
  // matches. Radius 1 leaves out the diagonals, about 1.41 away, while 1.5 takes them in. The
  // square of 1e300 is beyond the range of a double, so comparing plain squares would set infinity
  // against infinity.
  const struct {
    double cx, cy, r;
    const char* cells;
  } cases[] = {
      {1.0, 1.0, 0, "0,0,0;0,1,0;0,0,0;"},          {1.5, 1.5, 0, "0,0,0;0,0,0;0,0,0;"},
      {1.0, 1.0, 1, "0,1,0;1,1,1;0,1,0;"},          {0, 0, 1.5, "1,1,0;1,1,0;0,0,0;"},
      {1e300, -1e300, 1e300, "0,0,0;0,0,0;0,0,0;"},
  };
  RValue one = Num(1);
  for (const auto& c : cases) {
    CDsGrid grid(3, 3);
    grid.OpDisk(DS_GRID_SET, c.cx, c.cy, c.r, &one);
    EXPECT_EQ(Cells(grid), c.cells) << c.cx << "," << c.cy << " r " << c.r;
  }
}

TEST_F(DsGridTest, ExtremesWarnOnMixedKindsAndSearchesWalkColumnsFirst) {
  CDsGrid grid(3, 1);
  SetNum(grid, 0, 0, 1);
  SetText(grid, 1, 0, "5");
  SetNum(grid, 2, 0, 3);
  test::ConsoleCapture console;
  RValue result;
  SetRValueUndefined(&result);
  grid.GetMax(&result, 0, 0, 2, 0);
  EXPECT_TRUE(console.Contains("Warning:: ds_grid_get_max called on grid with mix of strings and numerical values\n"));
  // With mixed kinds the extreme may be the string cell, so the result is released before it is
  // reused.
  FreeRValue(&result);
  console.Clear();
  g_CheckedBuiltins = false;
  SetRValueUndefined(&result);
  grid.GetMin(&result, 0, 0, 2, 0);
  // The flag is global; left off, it would silence the checks in tests that run afterwards.
  g_CheckedBuiltins = true;
  EXPECT_EQ(console.Text(), "") << "release mode does not look for mixes";
  FreeRValue(&result);

  CDsGrid numbers(3, 2);
  SetNum(numbers, 2, 0, 4);
  SetNum(numbers, 0, 1, 4);
  SetNum(numbers, 1, 1, -2);
  RValue four = Num(4), seven = Num(7);
  // The 4 is at (2,0) and at (0,1). Walking columns first meets (0,1), while walking rows first
  // would answer x 2.
  EXPECT_EQ(numbers.ValueX(0, 0, 2, 1, &four), 0) << "column 0 first";
  EXPECT_EQ(numbers.ValueY(0, 0, 2, 1, &four), 1);
  EXPECT_EQ(numbers.ValueExists(0, 0, 2, 1, &seven), 0);
  EXPECT_EQ(numbers.ValueX(0, 0, 2, 1, &seven), -1);
  EXPECT_EQ(numbers.ValueDiskX(2, 0, 0.5, &four), 2);
  SetRValueUndefined(&result);
  numbers.GetMin(&result, 0, 0, 2, 1);
  EXPECT_EQ(result.val, -2);
  SetRValueUndefined(&result);
  // Radius 1 around (0,0) covers (0,0), (1,0) and (0,1), so the 4 found is the one at (0,1).
  numbers.GetDiskMax(&result, 0, 0, 1);
  EXPECT_EQ(result.val, 4);
  SetRValueUndefined(&result);
  numbers.GetMax(&result, 5, 5, 6, 6);
  EXPECT_EQ(GetRValueKind(&result), static_cast<uint32_t>(VALUE_UNDEFINED)) << "no cell leaves the result";
}

TEST_F(DsGridTest, SortReordersRowsByAColumn) {
  CDsGrid grid(2, 3);
  const double keys[] = {2, 3, 1};
  for (int32_t y = 0; y < 3; ++y) {
    SetNum(grid, 0, y, keys[y]);
    // The text is the row's starting position, so the checks show whole rows moving and not just
    // the key column.
    SetText(grid, 1, y, std::to_string(y).c_str());
  }
  grid.Sort(2, 1);
  EXPECT_EQ(Cells(grid), "2,0;3,1;1,2;") << "a column equal to the width does nothing";
  grid.Sort(0, 1);
  EXPECT_EQ(Cells(grid), "1,2;2,0;3,1;");
  grid.Sort(0, -1);
  EXPECT_EQ(Cells(grid), "3,1;2,0;1,2;");
  CDsGrid copy(1, 1);
  copy.Assign(&grid);
  EXPECT_EQ(Cells(copy), Cells(grid));
  copy.Shuffle();
  // The shuffled order is not fixed, so only the size is checked: the 1x1 copy has taken over 2x3
  // cells.
  EXPECT_EQ(copy.m_Width * copy.m_Height, 6);
}

}  // namespace
