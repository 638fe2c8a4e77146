// The shape builtins, read back from the draws they hand to the device.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "Files/Code/Code_Convert.h"
#include "Files/Code/Code_Function.h"
#include "Files/Function/Function_Graphics.h"
#include "Files/Graphics/Graphics_Batch.h"
#include "Files/Graphics/Graphics_Circle.h"
#include "Files/Graphics/Graphics_Primitive.h"
#include "Files/Graphics/Graphics_RenderState.h"
#include "support/BuiltinCall.h"
#include "support/GraphicsFixture.h"
#include "support/Values.h"

namespace {

using test::Real;

// One draw as the device got it: topology and each vertex's position and colour.
struct Drawn {
  host::gpu::Topology topology;
  // The arrays run in parallel: entry i of each belongs to vertex i.
  std::vector<float> x, y;
  std::vector<uint32_t> colour;
  size_t size() const { return x.size(); }
  // Like the other three bounds, this needs at least one vertex: it dereferences the iterator,
  // which is the end of an empty vector.
  float MinX() const { return *std::min_element(x.begin(), x.end()); }
  float MaxX() const { return *std::max_element(x.begin(), x.end()); }
  float MinY() const { return *std::min_element(y.begin(), y.end()); }
  float MaxY() const { return *std::max_element(y.begin(), y.end()); }
};

// Opens the device and one frame per test, calls the builtins by name through a registry filled
// anew, and turns the raw vertex bytes the device received into Drawn records. Tests call a
// builtin, then take Draws, which also empties the recording for the next step.
class ShapeBuiltins : public test::GraphicsFixture {
 protected:
  void SetUp() override {
    GraphicsFixture::SetUp();
    Function_ResetRegistry();
    InitGraphicFunctions();
    ASSERT_TRUE(Open());
    ASSERT_TRUE(Graphics_FrameBegin());
    // Opening the device and the frame may leave draws behind; flushing before clearing keeps them
    // out of the test's first Draws.
    Graphics::FlushBatch();
    gpu.draws.clear();
    // Alpha and colour outlive a test, so one that lowers the alpha would otherwise pass it on to
    // the next.
    GR_SetDrawAlpha(1.0f);
    GR_SetDrawColour(0x0000FF);
  }
  void TearDown() override {
    Graphics_FrameEnd(false);
    Function_ResetRegistry();
    GraphicsFixture::TearDown();
  }
  void Call(const char* name, std::initializer_list<RValue> args) {
    RValue r = caller_.Call(name, args);
    FreeRValue(&r);
  }
  // The draws since the last call, the pending batch included.
  std::vector<Drawn> Draws() {
    // Builtins may leave vertices in the batch; without the flush they would be missing here and
    // turn up in a later call.
    Graphics::FlushBatch();
    std::vector<Drawn> out;
    for (const auto& d : gpu.draws) {
      Drawn k{d.topology, {}, {}, {}};
      // The byte size divided by the vertex count gives the stride; a draw with no vertices gets 0
      // rather than a division by zero.
      const size_t stride = d.count > 0 ? d.vertices.size() / d.count : 0;
      for (uint32_t i = 0; i < d.count; ++i) {
        const uint8_t* at = d.vertices.data() + i * stride;
        // The stride is the sole sign of the vertex format, so the two structs must differ in size
        // to be told apart.
        if (stride == sizeof(VertexColour)) {
          VertexColour v;
          memcpy(&v, at, sizeof v);
          k.x.push_back(v.x), k.y.push_back(v.y), k.colour.push_back(v.colour);
        } else {
          VertexTextured v;
          memcpy(&v, at, sizeof v);
          k.x.push_back(v.x), k.y.push_back(v.y), k.colour.push_back(v.colour);
        }
      }
      out.push_back(k);
    }
    gpu.draws.clear();
    return out;
  }
  test::BuiltinCaller caller_;
};

TEST_F(ShapeBuiltins, CirclePrecisionIsAMultipleOfFourFromFourToSixtyFour) {
  EXPECT_EQ(caller_.Number("draw_get_circle_precision", {}), 24);
  // 31 drops to the multiple below, 28; 100 is held to 64, and 3 and -5 come up to 4.
  for (auto [in, want] : {std::pair{3, 4}, {31, 28}, {100, 64}, {-5, 4}, {32, 32}}) {
    Call("draw_set_circle_precision", {Real(in)});
    EXPECT_EQ(caller_.Number("draw_get_circle_precision", {}), want) << in;
  }
  Call("draw_set_circle_precision", {Real(8)});
  Call("draw_circle", {Real(32), Real(24), Real(10), Real(0)});
  const auto d = Draws();
  ASSERT_EQ(d.size(), 1u);
  EXPECT_EQ(d[0].size(), 3u * 8) << "one triangle per segment";
}

TEST_F(ShapeBuiltins, OutlineIsAHalfTestForRectanglesAndAPositiveTestForTrianglesAndRadiusForms) {
  struct Case {
    const char* name;
    std::vector<double> args;
    host::gpu::Topology first;
  };
  // 0.4 tells the two rules apart: it is positive but under a half, so it fills a rectangle and
  // outlines a triangle. Of the round rectangles, the ext form follows the positive rule and the
  // plain one the half rule.
  const Case cases[] = {
      {"draw_rectangle", {0, 0, 10, 10, 0.4}, host::gpu::Topology::TriangleList},
      {"draw_triangle", {0, 0, 10, 0, 0, 10, 0.4}, host::gpu::Topology::LineStrip},
      {"draw_triangle", {0, 0, 10, 0, 0, 10, 0}, host::gpu::Topology::TriangleList},
      {"draw_roundrect_ext", {0, 0, 20, 20, 4, 4, 0.4}, host::gpu::Topology::LineStrip},
      {"draw_roundrect", {0, 0, 20, 20, 0.4}, host::gpu::Topology::TriangleList},
      {"draw_circle", {5, 5, 3, 0.6}, host::gpu::Topology::LineStrip},
  };
  for (const Case& k : cases) {
    std::vector<RValue> a;
    for (double v : k.args) a.push_back(Real(v));
    // The call below passes a fixed seven arguments, the longest case's count, so shorter cases
    // are padded with zeros; their builtins get extra arguments after their own.
    a.resize(7, Real(0));
    RValue r = caller_.Call(k.name, {a[0], a[1], a[2], a[3], a[4], a[5], a[6]});
    FreeRValue(&r);
    const auto d = Draws();
    ASSERT_FALSE(d.empty()) << k.name;
    EXPECT_EQ(d[0].topology, k.first) << k.name << " outline " << k.args.back();
  }
  EXPECT_EQ(caller_.TakeErrors(), "");
}

TEST_F(ShapeBuiltins, RoundRectanglesTakeTheirCornersInEitherOrder) {
  Call("draw_roundrect", {Real(10), Real(10), Real(0), Real(0), Real(0)});
  const auto reversed = Draws();
  Call("draw_roundrect", {Real(0), Real(0), Real(10), Real(10), Real(0)});
  const auto forward = Draws();
  ASSERT_EQ(reversed.size(), 1u);
  ASSERT_EQ(forward.size(), 1u);
  EXPECT_EQ(reversed[0].x, forward[0].x);
  EXPECT_EQ(reversed[0].y, forward[0].y);
  // The far edges gain a hundredth of the offset before the device's offset.
  EXPECT_FLOAT_EQ(forward[0].MaxX(), 10.01f + g_PrimitiveOffsetX);
  EXPECT_FLOAT_EQ(forward[0].MinX(), 0.0f + g_PrimitiveOffsetX);
}

TEST_F(ShapeBuiltins, AnArrowHeadIsNoLongerThanItsLine) {
  // The size asked for is 20 but the line is 8 long, so the head is cut to 8 and its base is 8 * 2
  // / 3, or 16 / 3.
  Call("draw_arrow", {Real(0), Real(0), Real(8), Real(0), Real(20)});
  const auto d = Draws();
  ASSERT_EQ(d.size(), 2u);
  EXPECT_EQ(d[0].topology, host::gpu::Topology::LineList);
  ASSERT_EQ(d[1].size(), 3u);
  EXPECT_FLOAT_EQ(d[1].MaxX() - d[1].MinX(), 8.0f) << "head as long as the line";
  EXPECT_FLOAT_EQ(d[1].MaxY() - d[1].MinY(), 16.0f / 3.0f) << "its base two thirds of its length";
  // A line of no length has no direction to point in, so neither shaft nor head is drawn.
  Call("draw_arrow", {Real(3), Real(3), Real(3), Real(3), Real(20)});
  EXPECT_TRUE(Draws().empty());
}

TEST_F(ShapeBuiltins, ThickLinesWithBothEndsEqualDrawNothing) {
  Call("draw_line_width_colour", {Real(5), Real(5), Real(5), Real(5), Real(4), Real(0xFF), Real(0xFF00)});
  Call("draw_line_width", {Real(5), Real(5), Real(5), Real(5), Real(4)});
  EXPECT_TRUE(Draws().empty());
  // With a length the line becomes two triangles, six vertices. The first two carry the two end
  // colours, with full alpha in the top byte: 0xFF00 becomes 0xFF00FF00.
  Call("draw_line_width_colour", {Real(0), Real(5), Real(10), Real(5), Real(4), Real(0xFF), Real(0xFF00)});
  const auto d = Draws();
  ASSERT_EQ(d.size(), 1u);
  ASSERT_EQ(d[0].size(), 6u);
  EXPECT_EQ(d[0].colour[0], 0xFF0000FFu);
  EXPECT_EQ(d[0].colour[1], 0xFF00FF00u);
}

TEST_F(ShapeBuiltins, AHealthBarFillsByItsAmountInItsColours) {
  const uint32_t back = 0x111111, low = 0x0000FF, high = 0x00FF00;
  auto bar = [&](double amount, double direction, bool showBack, bool showBorder) {
    Call("draw_healthbar", {Real(0), Real(0), Real(99), Real(9), Real(amount), Real(back), Real(low), Real(high),
                            Real(direction), Real(showBack), Real(showBorder)});
    return Draws();
  };
  // 150 is held to a full bar, drawn in the high colour; the mask drops the alpha byte before
  // comparing.
  auto full = bar(150, 0, false, false);
  ASSERT_EQ(full.size(), 1u);
  EXPECT_EQ(full[0].colour[0] & 0xFFFFFF, high);
  EXPECT_FLOAT_EQ(full[0].MaxX(), 100.01f);

  auto empty = bar(0, 0, true, false);
  ASSERT_EQ(empty.size(), 1u) << "only the back";
  EXPECT_EQ(empty[0].colour[0] & 0xFFFFFF, back);
  EXPECT_TRUE(bar(std::numeric_limits<double>::quiet_NaN(), 0, false, false).empty()) << "NaN counts as 0";

  // A quarter from the left whatever a direction outside 1..3 says.
  auto quarter = bar(25, 7, false, false);
  ASSERT_EQ(quarter.size(), 1u);
  // 25 percent of the box's width of 99 is 24.75.
  EXPECT_FLOAT_EQ(quarter[0].MaxX(), 24.75f + g_PrimitiveOffsetX);
  // Without the back the border goes round the bar alone.
  auto bordered = bar(50, 0, false, true);
  ASSERT_EQ(bordered.size(), 3u) << "bar, its outline and its corner points";
  EXPECT_EQ(bordered[0].topology, host::gpu::Topology::TriangleList);
}

TEST_F(ShapeBuiltins, AMissingPathIsReportedAndDrawsNothing) {
  for (double id : {-1.0, 0.0, 5000.0}) {
    Call("draw_path", {Real(id), Real(0), Real(0), Real(1)});
    EXPECT_EQ(caller_.TakeErrors(), "Trying to drawn non-existing path.") << id;
  }
  EXPECT_TRUE(Draws().empty());
}

TEST_F(ShapeBuiltins, PointsAndLinesUseTheDrawingAlphaWithTheirOwnColour) {
  // 0.5 * 255 is 127.5, cut to 127, so the top byte of the vertex colours is 0x7F while the lower
  // three come from the builtin's colour argument.
  GR_SetDrawAlpha(0.5f);
  Call("draw_point_colour", {Real(3), Real(4), Real(0x00FF00)});
  Call("draw_line_colour", {Real(0), Real(0), Real(4), Real(0), Real(0xFF), Real(0xFF0000)});
  const auto d = Draws();
  ASSERT_EQ(d.size(), 2u);
  EXPECT_EQ(d[0].topology, host::gpu::Topology::PointList);
  EXPECT_EQ(d[0].colour[0], 0x7F00FF00u);
  EXPECT_FLOAT_EQ(d[0].x[0], 3 + g_PrimitiveOffsetX);
  EXPECT_EQ(d[1].colour[1], 0x7FFF0000u);
}

}  // namespace
