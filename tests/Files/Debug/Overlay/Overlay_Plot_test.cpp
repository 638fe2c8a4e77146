// The overlay's line plot: where data lands in the plot rectangle, rings
// read from their offset, getters, fitted limits and the legend's order and
// colours.
#include "Files/Debug/Overlay/Overlay_Plot.h"

#include <gtest/gtest.h>

#include "ImGuiTestFrame.h"

namespace {

// Draws line plots into a real ImGui window and checks the pixel points, axis limits, labels and
// colours that plot::LastPlot reports. Each test runs between Begin and End of one ImGui frame,
// which the fixture opens and closes around it. Within a test, axis setup comes after BeginPlot
// and before the lines, and the results are read after EndPlot. The window has a fixed position
// and size, so the plot rectangle does not depend on earlier layout.
class PlotTest : public ::testing::Test {
 protected:
  void SetUp() override {
    frame.Begin();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(600, 400));
    ImGui::Begin("plots");
  }
  void TearDown() override {
    ImGui::End();
    frame.End();
  }
  test::ImGuiTestFrame frame;
};

TEST_F(PlotTest, LimitsMapTheDataOntoThePlotRectangleExactly) {
  ASSERT_TRUE(plot::BeginPlot("p", ImVec2(-1, 200)));
  plot::SetupAxisLimitsX(-10, 10);
  plot::SetupAxisLimitsY(0, 4);
  const double values[] = {0, 4, 2};
  // The last argument is the x of the first value and later ones step by 1, so the points are
  // (-10, 0), (-9, 4) and (-8, 2).
  plot::PlotLine("a", values, 3, -10);
  plot::EndPlot();
  const plot::DrawnPlot& p = plot::LastPlot();
  ASSERT_EQ(p.series.size(), 1u);
  const auto& pts = p.series[0].points;
  ASSERT_EQ(pts.size(), 3u);
  const plot::PlotFrame& f = p.frame;
  EXPECT_LT(f.min.x, f.max.x);
  EXPECT_FLOAT_EQ(pts[0].x, f.min.x) << "the lowest x at the left edge";
  EXPECT_FLOAT_EQ(pts[0].y, f.max.y) << "the lowest y at the bottom";
  EXPECT_FLOAT_EQ(pts[1].y, f.min.y) << "the highest y at the top";
  // x = -9 lies one unit into a range of 20, hence a twentieth of the width from the left edge.
  EXPECT_FLOAT_EQ(pts[1].x, f.min.x + (f.max.x - f.min.x) / 20.0f);
  EXPECT_FLOAT_EQ(pts[2].y, (f.min.y + f.max.y) / 2.0f);
  const ImVec2 corner = plot::ToPixel(f, 10, 4);
  EXPECT_FLOAT_EQ(corner.x, f.max.x);
  EXPECT_FLOAT_EQ(corner.y, f.min.y);
}

TEST_F(PlotTest, ARingStartsAtItsOffsetAndAGetterIsAskedOncePerPoint) {
  ASSERT_TRUE(plot::BeginPlot("p", ImVec2(-1, 200)));
  plot::SetupAxisLimitsX(0, 4);
  plot::SetupAxisLimitsY(0, 4);
  const float xs[] = {0, 1, 2, 3}, ys[] = {0, 1, 2, 3};
  // With four points and offset 2 the ring is read as 2, 3, 0, 1, wrapping after the last element.
  plot::PlotLine("ring", xs, ys, 4, 2, sizeof(float));
  // The getter is passed as a plain function pointer, so its lambda cannot capture and has to
  // count in a static. The reset below matters when the test is repeated in one process.
  static int calls = 0;
  calls = 0;
  plot::PlotLineG(
      "getter", [](int i, void*) { ++calls; return ImVec2(static_cast<float>(i), 1.0f); }, nullptr, 5);
  plot::EndPlot();
  EXPECT_EQ(calls, 5);
  const plot::DrawnPlot& p = plot::LastPlot();
  ASSERT_EQ(p.series.size(), 2u);
  const float order[] = {2, 3, 0, 1};
  for (int i = 0; i < 4; ++i) {
    // Only x is compared, so the y given to ToPixel is arbitrary.
    EXPECT_FLOAT_EQ(p.series[0].points[static_cast<size_t>(i)].x, plot::ToPixel(p.frame, order[i], 0).x) << i;
  }
  EXPECT_EQ(p.series[1].points.size(), 5u);
}

TEST_F(PlotTest, FittedAxesSpanTheDataAndTheLegendListsSeriesInOrderWithTheirColours) {
  const uint32_t colours[] = {0xFF0000FF, 0xFF00FF00, 0xFFFF0000};
  const int map = plot::AddColormap("test colours", colours, 3);
  // The repeated name returns the first index, and the one-colour count does not replace the
  // palette: the second series below still gets the second colour.
  EXPECT_EQ(plot::AddColormap("test colours", colours, 1), map) << "a name is added once";
  ASSERT_TRUE(plot::BeginPlot("p", ImVec2(-1, 200)));
  plot::SetupLegend();
  plot::SetupAxes("frames", "MB", plot::kAxisAutoFit, plot::kAxisAutoFit);
  plot::PushColormap(map);
  const int32_t a[] = {5, 9, 7};
  const double b[] = {-1, 2};
  // The first series covers x 10 to 12 and y 5 to 9, the second x 11 to 12 and y -1 to 2. The
  // fitted axes are their union with no margin: 10 to 12 and -1 to 9.
  plot::PlotLine("first", a, 3, 10);
  plot::PlotLine("second", b, 2, 11);
  plot::PopColormap();
  plot::EndPlot();
  const plot::DrawnPlot& p = plot::LastPlot();
  EXPECT_EQ(p.frame.x0, 10);
  EXPECT_EQ(p.frame.x1, 12);
  EXPECT_EQ(p.frame.y0, -1);
  EXPECT_EQ(p.frame.y1, 9);
  ASSERT_EQ(p.series.size(), 2u);
  EXPECT_EQ(p.series[0].label, "first");
  EXPECT_EQ(p.series[0].colour, 0xFF0000FFu);
  EXPECT_EQ(p.series[1].label, "second");
  EXPECT_EQ(p.series[1].colour, 0xFF00FF00u);
}

TEST_F(PlotTest, APlotWithoutSeriesDrawsItsFrameOnly) {
  ASSERT_TRUE(plot::BeginPlot("p", ImVec2(-1, 200)));
  plot::SetupAxisLimitsX(0, 1);
  plot::EndPlot();
  EXPECT_TRUE(plot::LastPlot().series.empty());
}

}  // namespace
