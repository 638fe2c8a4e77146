// The GIF recorder's builtins: argument checks and results as numbers.
#include "Files/Function/Function_Gif.h"

#include <gif_lib.h>
#include <gtest/gtest.h>

#include "Files/Buffer/Buffer_Table.h"
#include "Files/Code/RValue.h"
#include "Files/Image/Image_GifRecorder.h"
#include "Platform/MemoryManager.h"
#include "support/ConvertTestSupport.h"
#include "support/ObjectTestSupport.h"

namespace {

// Swaps an empty recorder table in for the process-wide one, so gif indices start at 0 in each
// test, and puts the old table back at the end.
class GifBuiltinsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = g_GifRecorders;
    g_GifRecorders = GifRecorderTable{};
  }
  void TearDown() override {
    for (int32_t i = 0; i < g_GifRecorders.count; ++i) {
      // A negative answer means no buffer was made, so there is none to delete.
      const int32_t index = Gif_SaveBuffer(i);
      if (index >= 0) buffer_delete(index);
    }
    // The table's arrays must be freed before the saved table is assigned over it, or their
    // pointers would be lost.
    MemoryManager::Free(g_GifRecorders.slots);
    MemoryManager::Free(g_GifRecorders.bufferSerials);
    g_GifRecorders = saved_;
  }
  double Open(std::vector<double> numbers) {
    std::vector<RValue> args;
    for (double d : numbers) args.push_back(objtest::Number(d));
    // The result starts as 7, which no test expects, so a builtin that leaves it unwritten cannot
    // pass.
    RValue result = objtest::Number(7);
    F_GifOpen(&result, nullptr, nullptr, static_cast<int32_t>(args.size()), args.data());
    return result.val;
  }

 private:
  GifRecorderTable saved_;
};

TEST_F(GifBuiltinsTest, OpenNeedsBothDimensions) {
  test::ErrorCapture errors;
  EXPECT_EQ(Open({64}), -1);
  EXPECT_EQ(errors.Take(), "gif_open: must specify dimensions for gif");
  EXPECT_EQ(Open({64, 32}), 0);
  EXPECT_EQ(Open({64, 32, 0xFFFFFF}), 1);
  EXPECT_EQ(Gif_Get(1)->SBackGroundColor, 255);
  EXPECT_EQ(errors.Take(), "");
}

TEST_F(GifBuiltinsTest, SavesOfAnInvalidGifAnswerMinusOne) {
  // The table is still empty, so index 3 names no gif; F_GifSave is given a second argument,
  // F_GifSaveBuffer just the first.
  RValue args[2] = {objtest::Number(3), objtest::Number(0)};
  for (auto* builtin : {&F_GifSaveBuffer, &F_GifSave}) {
    RValue result = objtest::Number(7);
    builtin(&result, nullptr, nullptr, builtin == &F_GifSave ? 2 : 1, args);
    EXPECT_EQ(result.val, -1);
  }
  RValue buffer = objtest::Number(7);
  ASSERT_EQ(Open({4, 4}), 0);
  RValue gif = objtest::Number(0);
  F_GifSaveBuffer(&buffer, nullptr, nullptr, 1, &gif);
  EXPECT_GE(buffer.val, 0);
  // TearDown deletes just the buffers its own saves return, so this one must go here.
  buffer_delete(static_cast<int32_t>(buffer.val));
}

}  // namespace
