// The frame profiler's table: its size, what a full table and a surplus pop
// do, a pop with nothing open, and the overlay frame a first push begins.
#include "Files/Debug/Overlay/Debug_FrameProfiler.h"

#include <gtest/gtest.h>

#include <string>

#include "Files/Debug/Overlay/Debug_Overlay.h"

namespace {

// Runs push and pop on the global g_FrameProfiler, then reads its sections, count and depth
// directly. Clearing frameBegun before a test makes its first push begin an overlay frame, which
// opens "Total" at index 0, so the counts and depths below include that section. Several tests
// write -1 into end beforehand, to tell which sections a pop has written.
class FrameProfilerTest : public ::testing::Test {
 protected:
  void SetUp() override { g_DebugOverlayFrame.frameBegun = 0; }
  void TearDown() override {
    g_DebugOverlayFrame.frameBegun = 0;
    FrameProfiler_Reset(0);
  }
};

TEST_F(FrameProfilerTest, APushBeforeAnyOverlayFrameBeginsOneWithTotalFirst) {
  FrameProfiler_Push(0xFF00FF00, "IO&Pellum");
  EXPECT_EQ(g_DebugOverlayFrame.frameBegun, 1u);
  ASSERT_EQ(g_FrameProfiler.count, 2);
  EXPECT_EQ(std::string(g_FrameProfiler.sections[0].name), "Total");
  EXPECT_EQ(g_FrameProfiler.sections[0].colour, 0xFF000080u);
  EXPECT_EQ(std::string(g_FrameProfiler.sections[1].name), "IO&Pellum");
  EXPECT_EQ(g_FrameProfiler.sections[1].colour, 0xFF00FF00u);
  EXPECT_EQ(g_FrameProfiler.depth, 2);
  // Overwritten so that the check after the pop rests on the time the pop stores, not on a value
  // already there.
  g_FrameProfiler.sections[1].end = -1;
  FrameProfiler_Pop();
  // Equality is allowed because the push and pop may fall on the same clock reading.
  EXPECT_GE(g_FrameProfiler.sections[1].end, g_FrameProfiler.sections[1].start);
  EXPECT_EQ(g_FrameProfiler.depth, 1);
}

TEST_F(FrameProfilerTest, TheTableHoldsExactly1024AndASurplusPopClosesTheSectionBefore) {
  FrameProfiler_Push(1, "first");  // also "Total"
  // No filler is popped, so depth grows along with count and runs far past the stack slots.
  for (int i = g_FrameProfiler.count; i < kFrameSectionCount; ++i) FrameProfiler_Push(2, "filler");
  ASSERT_EQ(g_FrameProfiler.count, kFrameSectionCount);
  const int32_t depth = g_FrameProfiler.depth;
  FrameProfiler_Push(3, "dropped");
  EXPECT_EQ(g_FrameProfiler.count, kFrameSectionCount);
  EXPECT_EQ(g_FrameProfiler.depth, depth) << "a dropped push opens nothing";
  // Only the first 28 open sections have stack slots; the innermost of those is 27.
  for (int32_t i = 0; i < kFrameSectionCount; ++i) g_FrameProfiler.sections[i].end = -1;
  FrameProfiler_Pop();
  EXPECT_EQ(g_FrameProfiler.depth, depth - 1);
  int closed = 0;
  for (int32_t i = 0; i < kFrameSectionCount; ++i) closed += g_FrameProfiler.sections[i].end != -1 ? 1 : 0;
  EXPECT_EQ(closed, 0) << "that pop unwound a section past the stack, which keeps its own empty time";
}

TEST_F(FrameProfilerTest, ASurplusPushInAShallowFrameLeavesItsPopToTheSectionBefore) {
  FrameProfiler_Push(1, "outer");
  FrameProfiler_Pop();
  // Fill the table with closed sections, then open one more: it is dropped.
  while (g_FrameProfiler.count < kFrameSectionCount - 1) {
    // Each pair uses up a table entry but returns depth to 1. From count 2 to 1023 that takes 1021
    // rounds, leaving one entry for "last".
    FrameProfiler_Push(2, "closed");
    FrameProfiler_Pop();
  }
  FrameProfiler_Push(4, "last");
  ASSERT_EQ(g_FrameProfiler.count, kFrameSectionCount);
  FrameProfiler_Push(5, "dropped");
  FrameSection& last = g_FrameProfiler.sections[kFrameSectionCount - 1];
  last.end = -1;
  // Depth is 2 here, "Total" and "last", as the dropped push added nothing.
  FrameProfiler_Pop();
  EXPECT_NE(last.end, -1) << "the dropped section's pop closed the one before it";
  EXPECT_EQ(g_FrameProfiler.depth, 1) << "Total stays open";
}

TEST_F(FrameProfilerTest, APopWithNothingOpenChangesNothing) {
  FrameProfiler_Push(1, "a");
  FrameProfiler_Pop();
  // The single push opened two sections, so this second pop closes "Total" and depth goes 2, 1, 0.
  FrameProfiler_Pop();
  ASSERT_EQ(g_FrameProfiler.depth, 0);
  // A copy, not a reference, so it keeps the old end for comparison after the extra pop.
  const FrameSection before = g_FrameProfiler.sections[0];
  FrameProfiler_Pop();
  EXPECT_EQ(g_FrameProfiler.depth, 0);
  EXPECT_EQ(g_FrameProfiler.sections[0].end, before.end);
}

}  // namespace
