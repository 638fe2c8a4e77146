// The ds_grid builtins called by name.
#include <gtest/gtest.h>

#include <string>

#include "Files/Code/Code_Convert.h"
#include "Files/Code/Code_Function.h"
#include "Files/Function/Function_Data_Structures.h"
#include "Files/Function/Function_Data_Structures_Grid.h"
#include "Files/Support/Support_Data_Structures.h"
#include "Files/Support/Support_Data_Structures_Grid.h"
#include "support/ConsoleCapture.h"
#include "support/DsTestSupport.h"
#include "support/ObjectTestSupport.h"

namespace {

RValue Num(double d) { return objtest::Number(d); }

class DsGridBuiltinsTest : public dstest::ContainerTest {
 protected:
  void SetUp() override {
    dstest::ContainerTest::SetUp();
    Function_ResetRegistry();
    DS_InitFunctions();
  }
  void TearDown() override {
    DsGrid_SetCheckedHandlers(true);
    dstest::ContainerTest::TearDown();
    Function_ResetRegistry();
  }
};

TEST_F(DsGridBuiltinsTest, CellsRegionsAndMessages) {
  RValue bad = call.Call("ds_grid_create", {Num(-1), Num(2)});
  EXPECT_EQ(RefIndexOf(&bad), -1);
  EXPECT_EQ(call.TakeErrors(), "ds_grid_create :: invalid ds_grid size (-1, 2)");
  RValue g = call.Call("ds_grid_create", {Num(3), Num(2)});
  ASSERT_EQ(RefIndexOf(&g), 0);
  EXPECT_EQ(call.Number("ds_grid_width", {g}), 3);

  test::ConsoleCapture console;
  call.Call("ds_grid_set", {g, Num(3), Num(0), Num(1)});
  EXPECT_TRUE(console.Contains("Grid 0, index out of bounds writing [3,0] - size is [3,2]\n"));
  call.Call("ds_grid_get", {g, Num(0), Num(2)});
  EXPECT_TRUE(console.Contains("Grid 0, index out of bounds reading [0,2] - size is [3,2]\n"));

  call.Call("ds_grid_set_region", {g, Num(2), Num(1), Num(1), Num(0), Num(4)});
  EXPECT_EQ(call.Number("ds_grid_get_sum", {g, Num(0), Num(0), Num(2), Num(1)}), 16);
  EXPECT_EQ(call.Number("ds_grid_set_post", {g, Num(1), Num(1), Num(9)}), 4);
  EXPECT_EQ(call.Number("ds_grid_get_max", {g, Num(0), Num(0), Num(2), Num(1)}), 9);
  EXPECT_EQ(call.Number("ds_grid_value_x", {g, Num(0), Num(0), Num(2), Num(1), Num(4)}), 1);
  call.Call("ds_grid_add", {g, Num(0), Num(0), Num(2)});
  EXPECT_EQ(call.Number("ds_grid_get", {g, Num(0), Num(0)}), 2);

  RValue text = objtest::String("x");
  call.Call("ds_grid_set", {g, Num(0), Num(1), text});
  FreeRValue(&text);
  call.TakeErrors();
  call.Number("ds_grid_get_sum", {g, Num(0), Num(0), Num(0), Num(1)});
  EXPECT_NE(call.TakeErrors(), "") << "a string cell reports";
  EXPECT_EQ(call.Number("ds_grid_get_disk_sum", {g, Num(0), Num(0), Num(1)}), 6) << "disk sums skip it silently";
  EXPECT_EQ(call.TakeErrors(), "");

  call.Call("ds_grid_resize", {g, Num(-2), Num(-2)});
  EXPECT_EQ(call.Number("ds_grid_width", {g}), -2);
  call.Call("ds_grid_resize", {g, Num(65536), Num(65536)});
  EXPECT_EQ(call.TakeErrors(), "ds_grid_resize :: invalid ds_grid size (65536, 65536)");
}

TEST_F(DsGridBuiltinsTest, ReleaseModeSwapsTheCellHandlers) {
  RValue g = call.Call("ds_grid_create", {Num(2), Num(2)});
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

  const std::string dump = [&] {
    RValue r = call.Call("ds_grid_write", {g});
    std::string s = r.pRefString->Text();
    FreeRValue(&r);
    return s;
  }();
  RValue other = call.Call("ds_grid_create", {Num(0), Num(0)});
  RValue text = objtest::String(dump.c_str());
  call.Call("ds_grid_read", {other, text});
  FreeRValue(&text);
  EXPECT_EQ(call.Number("ds_grid_get", {other, Num(1), Num(1)}), 7);
}

}  // namespace
