// Textured quads and the two-dimensional primitives, read back from the
// vertices they leave in the batch.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "Files/Graphics/Graphics_Batch.h"
#include "Files/Graphics/Graphics_Matrix.h"
#include "Files/Graphics/Graphics_Primitive.h"
#include "Files/Graphics/Graphics_Quad.h"
#include "Files/Graphics/Graphics_RenderState.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "support/BatchVertices.h"
#include "support/GraphicsFixture.h"
#include "support/ReportCapture.h"

namespace {

class ShapesTest : public test::GraphicsFixture {
 protected:
  void SetUp() override {
    GraphicsFixture::SetUp();
    ASSERT_TRUE(Open());
    ASSERT_TRUE(Graphics_FrameBegin());
    page_ = GR_Texture_Create(64, 64, false, kTextureFormatRGBA8);
    // Flushes the batch and drops the draws recorded so far, so that each test finds only its own.
    Graphics::FlushBatch();
    gpu.draws.clear();
  }
  // The vertices of the pending batch, quads as their two triangles.
  template <typename V>
  std::vector<V> Pending() {
    return test::BatchTriangles<V>();
  }
  // A 10 by 12 image at 8, 4 on the page, placed at 3, 5 in a frame of 16 by 20. Source and target
  // sizes are equal, so the entry itself adds no scaling.
  TexturePageEntry Entry() {
    TexturePageEntry e = {};
    e.sourceX = 8;
    e.sourceY = 4;
    e.sourceWidth = e.targetWidth = 10;
    e.sourceHeight = e.targetHeight = 12;
    e.targetX = 3;
    e.targetY = 5;
    e.frameWidth = 16;
    e.frameHeight = 20;
    e.texturePage = static_cast<int16_t>(page_);
    return e;
  }
  int32_t page_ = -1;
};

TEST_F(ShapesTest, TrimmedEntriesLandWhereTheFrameWouldPutThem) {
  TexturePageEntry e = Entry();
  ASSERT_TRUE(GR_TPE_DrawExt(&e, 0xFFFFFF, 0, 0, 100, 200, 1, 1, 0, 1));
  const auto v = Pending<VertexTextured>();
  ASSERT_EQ(v.size(), 6u);
  // The draw is at 100, 200 and the image sits at 3, 5 in its frame, so it starts at 103, 205 and
  // ends 10 and 12 further on, at 113, 217. On the 64 pixel page it starts at column 8 and ends at
  // row 4 + 12 = 16.
  EXPECT_FLOAT_EQ(v[0].x, 103);
  EXPECT_FLOAT_EQ(v[0].y, 205);
  EXPECT_FLOAT_EQ(v[2].x, 113);
  EXPECT_FLOAT_EQ(v[2].y, 217);
  EXPECT_FLOAT_EQ(v[0].u, 8.0f / 64);
  EXPECT_FLOAT_EQ(v[2].v, 16.0f / 64);
}

// The shorter way of unturned, untagged entry draws leaves the full path's
// vertices bit for bit, on both sides of where it stops applying.
TEST_F(ShapesTest, EntryDrawsLeaveTheFullPathsVertices) {
  struct Case {
    const char* name;
    bool trimmed, cornerIds;
    float xo, yo, x, y, xs, ys, a;
    uint32_t colour;
    float alpha;
  };
  // The turns of 0.0009 and 0.0011 lie just either side of 0.001. A nan angle compares false with
  // everything, so it goes wrong if the two ways word their angle test differently. Colours and
  // alphas cover plain white, almost white, alphas outside 0 to 1, and a colour with its high byte
  // set.
  const Case cases[] = {
      {"plain", true, false, 0, 0, 100, 200, 1, 1, 0, 0xFFFFFF, 1},
      {"untrimmed, origin", false, false, 16, 16, 100, 200, 1, 1, 0, 0xFFFFFF, 1},
      {"fractional place and origin", true, false, 7.3f, 2.9f, 100.35f, 200.7f, 1, 1, 0, 0xFFFFFF, 1},
      {"fractions near zero", true, false, 2.9f, 16.7f, 0.3f, 0.3f, 1, 2.5f, 0, 0xFFFFFF, 1},
      {"mirrored", true, false, 8, 10, 100.5f, 200.25f, -1, 1, 0, 0xFFFFFF, 1},
      {"flipped", true, false, 8, 10, 100.5f, 200.25f, 1, -1, 0, 0xFFFFFF, 1},
      {"scaled", true, false, 8, 10, 100.1f, 200.3f, 2.5f, 0.3f, 0, 0xFFFFFF, 1},
      {"tiny turn", true, false, 8, 10, 100.1f, 200.3f, 1, 1, 0.0009f, 0xFFFFFF, 1},
      {"tiny turn back", true, false, 8, 10, 100.1f, 200.3f, 1, 1, -0.0009f, 0xFFFFFF, 1},
      {"turned", true, false, 8, 10, 100.1f, 200.3f, 1, 1, 0.0011f, 0xFFFFFF, 1},
      {"turned further", true, false, 8, 10, 100.1f, 200.3f, 1.5f, 1, 1.2f, 0x102030, 0.5f},
      {"no angle", true, false, 8, 10, 100.1f, 200.3f, 1, 1, std::nanf(""), 0xFFFFFF, 1},
      {"nearly white", true, false, 0, 0, 100, 200, 1, 1, 0, 0xFEFFFF, 1},
      {"white, half alpha", true, false, 0, 0, 100, 200, 1, 1, 0, 0xFFFFFF, 0.5f},
      {"white, alpha past one", true, false, 0, 0, 100, 200, 1, 1, 0, 0xFFFFFF, 1.5f},
      {"white with high byte", true, false, 0, 0, 100, 200, 1, 1, 0, 0xAAFFFFFF, 0.25f},
      {"colour, alpha", true, false, 0, 0, 100, 200, 1, 1, 0, 0x102030, 0.25f},
      {"colour, no alpha", true, false, 0, 0, 100, 200, 1, 1, 0, 0x102030, -1},
      {"corner ids", true, true, 0, 0, 100, 200, 1, 1, 0, 0xFFFFFF, 1},
      {"corner ids, colour", true, true, 0, 0, 100, 200, 1, 1, 0, 0x102030, 0.5f},
  };
  for (const Case& c : cases) {
    TexturePageEntry e = Entry();
    if (!c.trimmed) {
      // An untrimmed entry fills its frame: the image starts at 0, 0 and has the frame's 16 by 20.
      e.targetX = e.targetY = 0;
      e.targetWidth = e.sourceWidth = e.frameWidth;
      e.targetHeight = e.sourceHeight = e.frameHeight;
    }
    g_CornerIdEnabled = c.cornerIds;
    std::vector<VertexTextured> drawn[2];
    for (int way = 0; way < 2; ++way) {
      // Empties the batch so that Pending returns this draw's six vertices and none of the other
      // way's.
      Graphics::FlushBatch();
      const auto draw = way == 0 ? GR_TPE_DrawExt : GR_TPE_DrawExtFull;
      ASSERT_TRUE(draw(&e, c.colour, c.xo, c.yo, c.x, c.y, c.xs, c.ys, c.a, c.alpha)) << c.name;
      drawn[way] = Pending<VertexTextured>();
    }
    ASSERT_EQ(drawn[0].size(), 6u) << c.name;
    ASSERT_EQ(drawn[1].size(), 6u) << c.name;
    // Bytes are compared and not floats, because nan never equals itself and 0 equals -0.
    EXPECT_EQ(std::memcmp(drawn[0].data(), drawn[1].data(), 6 * sizeof(VertexTextured)), 0) << c.name;
  }
  // The flag is global, and left on it would tag the white that the next loop compares.
  g_CornerIdEnabled = false;
  // The white kept from the last alpha serves both ways alike.
  TexturePageEntry e = Entry();
  // Times 255 the first two come to just under and just over 128, so truncated they give 127 and
  // 128. A white kept from the first and reused for the second because the alphas are so close
  // would give the wrong byte.
  for (float alpha : {0.50195f, 0.50201f, 0.6f}) {
    uint32_t colours[2];
    for (int way = 0; way < 2; ++way) {
      Graphics::FlushBatch();
      ASSERT_TRUE((way == 0 ? GR_TPE_DrawExt : GR_TPE_DrawExtFull)(&e, 0xFFFFFF, 0, 0, 0, 0, 1, 1, 0, alpha));
      colours[way] = Pending<VertexTextured>()[0].colour;
    }
    EXPECT_EQ(colours[0], colours[1]) << alpha;
  }
}

// The two forms turn alpha into a byte differently: 0.5 * 255 = 127.5 is cut to 127 in the
// one-colour draw and rounded to 128 in the general one. Sharing one conversion between them would
// change the output of one.
TEST_F(ShapesTest, AlphaBytesOfTheOneColourAndGeneralForms) {
  ASSERT_TRUE(GR_Texture_DrawExt(page_, 0x102030, 0, 0, 0, 0, 1, 1, 0, 0.5f));
  EXPECT_EQ(Pending<VertexTextured>()[0].colour, 0x7F102030u) << "trunc(127.5)";
  Graphics::FlushBatch();
  TexturePageEntry e = Entry();
  ASSERT_TRUE(GR_TPE_DrawGeneral(&e, 1, 2, 3, 4, 0, 0, 16, 20, 0, 0, 1, 1, 0, 0.5f));
  EXPECT_EQ(Pending<VertexTextured>()[0].colour >> 24, 128u) << "rounded half to even";
}

TEST_F(ShapesTest, CornerIdsTagWhite) {
  g_CornerIdEnabled = true;
  ASSERT_TRUE(GR_Texture_DrawExt(page_, 0xFFFFFF, 0, 0, 0, 0, 1, 1, 0, 1));
  const auto v = Pending<VertexTextured>();
  // The corner's number is in the lowest bits of two bytes, bit 16 and bit 0: both clear at v[0],
  // bit 0 set at v[1], bit 16 set at v[2], both set at v[4]. v[4] is the fourth corner, as the two
  // triangles share the others.
  EXPECT_EQ(v[0].colour, 0xFFFEFFFEu);
  EXPECT_EQ(v[1].colour, 0xFFFEFFFFu);
  EXPECT_EQ(v[2].colour, 0xFFFFFFFEu);
  EXPECT_EQ(v[4].colour, 0xFFFFFFFFu);
}

TEST_F(ShapesTest, PartsAreClippedToTheTrimmedImage) {
  TexturePageEntry e = Entry();
  // Starts 10 pixels left of the image (which starts at 3): shifted right by 10 * xs.
  ASSERT_TRUE(GR_TPE_DrawPart(&e, 0xFFFFFF, -7, 5, 15, 4, 0, 0, 2, 1, 0, 1));
  const auto v = Pending<VertexTextured>();
  ASSERT_EQ(v.size(), 6u);
  // The part runs from -7 to 8 and the image begins at 3, so 10 columns are cut off and 5 are
  // left. At scale 2 that is a shift of 20 and a width of 10.
  EXPECT_FLOAT_EQ(v[0].x, 20);
  EXPECT_FLOAT_EQ(v[1].x, 20 + 5 * 2);
  Graphics::FlushBatch();
  // This part ends at column 3 and row 5, exactly where the image begins, so nothing of it is
  // left.
  ASSERT_TRUE(GR_TPE_DrawPart(&e, 0xFFFFFF, 0, 0, 3, 5, 0, 0, 1, 1, 0, 1)) << "true though nothing is drawn";
  EXPECT_EQ(g_Batch.count, 0);
}

TEST_F(ShapesTest, RectanglesReachTheOffsetEdge) {
  GR_Draw_Rectangle(0, 0, 0, 0, false, 0, 0, 10, 10);
  auto v = Pending<VertexTextured>();
  ASSERT_EQ(v.size(), 6u);
  EXPECT_FLOAT_EQ(v[0].x, 0);
  // The far edge is moved by the primitive offset, here from 10 to 11.01, while the near corner
  // stays at 0. With the offsets set to 0 below, the edge is at exactly 10.
  EXPECT_FLOAT_EQ(v[2].x, 11.01f);
  EXPECT_FLOAT_EQ(v[2].y, 11.01f);
  Graphics::FlushBatch();
  g_PrimitiveOffsetX = g_PrimitiveOffsetY = 0;
  GR_Draw_Rectangle(0, 0, 0, 0, false, 0, 0, 10, 10);
  v = Pending<VertexTextured>();
  EXPECT_FLOAT_EQ(v[2].x, 10.0f);
}

TEST_F(ShapesTest, CirclePrecisionAndCircleSizes) {
  // The precision is cut down to a multiple of 4 and held between 4 and 64. The pair with 24 has
  // to stay last, since the ellipses below are counted with it: 24 triangles make 72 vertices, and
  // the outline takes 24 points and one more to close it, 25.
  for (auto [in, out] : {std::pair{30, 28}, {2, 4}, {100, 64}, {24, 24}}) {
    GR_SetCirclePrecision(in);
    EXPECT_EQ(g_CirclePrecision, out) << in;
  }
  GR_Draw_Ellipse(0, 0, false, -5, -5, 5, 5);
  EXPECT_EQ(g_Batch.count, 72);
  Graphics::FlushBatch();
  GR_Draw_Ellipse(0, 0, true, -5, -5, 5, 5);
  EXPECT_EQ(g_Batch.count, 25);
  EXPECT_EQ(g_Batch.type, kPrimLineStrip);
  Graphics::FlushBatch();
  GR_Draw_LineWidth(3, 3, 3, 3, 4);
  EXPECT_EQ(g_Batch.count, 0) << "a thick line of length 0 draws nothing";
}

TEST_F(ShapesTest, HealthBarMixesItsColours) {
  GR_Draw_Healthbar(0, 0x0000FF, 0x00FFFF, 0x00FF00, 0, false, false, 0, 0, 100, 10, 75);
  const auto v = Pending<VertexTextured>();
  ASSERT_EQ(v.size(), 6u);
  // The low byte goes from 0xFF to 0, and half of that is 127.5, cut to 0x7F.
  EXPECT_EQ(v[0].colour & 0xFFFFFF, 0x00FF7Fu) << "halfway between yellow and green, truncated as merge_colour does";
  // Three quarters of 100 is 75, and the edge offset of about 1 carries it to 76, hence the small
  // tolerance.
  EXPECT_NEAR(v[2].x, 76.0f, 0.02f);
}

TEST_F(ShapesTest, ThePrimitiveBuilderTakesAtMost1001Vertices) {
  GR_Primitive_Begin(kPrimTriangleList);
  GR_Primitive_Vertex(0, 0, 0, 0, 0);
  GR_Primitive_Vertex(1, 0, 0, 0, 0);
  GR_Primitive_End();
  EXPECT_EQ(g_Batch.count, 0) << "a list of two draws nothing";
  GR_Primitive_Begin(kPrimPointList);
  // The builder takes the first 1001 and drops the last 9 without an error.
  for (int i = 0; i < 1010; ++i) GR_Primitive_Vertex(static_cast<float>(i), 0, 0, 0, 0);
  GR_Primitive_End();
  EXPECT_EQ(g_Batch.count, 1001);
  const std::string message =
      vmtest::ReportCapture::MessageOf([] { GR_Primitive_BeginTexture(kPrimTriangleList, 500, nullptr); });
  EXPECT_EQ(message, "Illegal texture supplied.");
  // A valid page is accepted straight after the refused one, so the error leaves the builder
  // usable.
  GR_Primitive_BeginTexture(kPrimTriangleList, page_, nullptr);
  EXPECT_EQ(g_PrimitiveBuilder.texture, page_);
}

TEST_F(ShapesTest, TilingStepsByTheScaledSize) {
  const int32_t small = GR_Texture_Create(10, 10, false, kTextureFormatRGBA8);
  Graphics::FlushBatch();
  gpu.draws.clear();
  // A 10 pixel texture at scale 1.5 steps by 15, so the region 45 wide takes three tiles, and
  // tiling is on in x only.
  ASSERT_TRUE(GR_Texture_DrawTiled(small, true, false, 0xFFFFFF, 0, 0, 0, 0, 1.5f, 1.5f, 0, 0, 45, 15, 1));
  Graphics::FlushBatch();
  ASSERT_EQ(gpu.draws.size(), 1u) << "the tiles are one run of quads";
  ASSERT_EQ(gpu.draws[0].vertices.size(), 3 * 6 * sizeof(VertexTextured)) << "three tiles, 15 pixels apart";
  VertexTextured second[6];
  // Each tile is six vertices, so the second one starts after the first six.
  memcpy(second, gpu.draws[0].vertices.data() + 6 * sizeof(VertexTextured), sizeof(second));
  EXPECT_FLOAT_EQ(second[0].x, 15);
  EXPECT_FLOAT_EQ(second[1].x - second[0].x, 15);
  gpu.draws.clear();
  // At this scale a tile is half a pixel wide. The region would take some 90 by 30 of them, far
  // below the cap, so it is the size that is refused.
  EXPECT_FALSE(GR_Texture_DrawTiled(small, true, true, 0xFFFFFF, 0, 0, 0, 0, 0.05f, 0.05f, 0, 0, 45, 15, 1));
  GR_View_SetBounds(0, 0, 100, 100, 0);
  TexturePageEntry e = Entry();
  e.frameWidth = e.frameHeight = 10;
  ASSERT_TRUE(GR_TPE_DrawTiled(&e, true, true, 0xFFFFFF, 0, 0, 5, 5, 1, 1, 1));
  EXPECT_EQ(g_Batch.count, 13 * 13 * 6) << "the view's bounds and a tile beyond each side";
  // The image sits 3 pixels into its frame, so this holds only if the first tile starts at or
  // before the view's left edge.
  EXPECT_LE(Pending<VertexTextured>()[0].x, g_ViewBounds.left + 3);
}

// A tiled draw is bounded by its tile count, not by how small its tiles
// are or how far its region lies: past the cap it is skipped, reported the
// first time; a far region is reached in one step.
TEST_F(ShapesTest, TiledDrawsOfTooManyTilesAreSkippedAndReportedOnce) {
  GR_View_SetBounds(0, 0, 64, 48, 0);
  TexturePageEntry e = Entry();
  e.frameWidth = e.frameHeight = 1;
  console.Clear();
  // The report's 31872804 is 6502 by 4902, which is the size of grid scale 0.01 asks for over this
  // view. The report therefore comes from the first draw, and the smaller scale adds none.
  for (float scale : {0.01f, 0.0001f}) {
    EXPECT_FALSE(GR_TPE_DrawTiled(&e, true, true, 0xFFFFFF, 0, 0, 5, 5, scale, scale, 1)) << scale;
    EXPECT_EQ(g_Batch.count, 0) << scale;
  }
  const int32_t small = GR_Texture_Create(10, 10, false, kTextureFormatRGBA8);
  Graphics::FlushBatch();
  gpu.draws.clear();
  // A hundred million tiles each way is 10 to the 16th in all, far past what 32 bits hold, so the
  // count must not wrap to something under the cap.
  EXPECT_FALSE(GR_Texture_DrawTiled(small, true, true, 0xFFFFFF, 0, 0, 0, 0, 1, 1, 0, 0, 1e9f, 1e9f, 1));
  EXPECT_EQ(console.All(), "Tiled drawing skipped: 31872804 tiles asked for, at most 1048576 are drawn at once\n")
      << "one report for all three";
  // About 200 million steps of 15 lie before this region, so stepping there one tile at a time
  // would all but hang the test.
  ASSERT_TRUE(GR_Texture_DrawTiled(small, true, false, 0xFFFFFF, 0, 0, 0, 0, 1.5f, 1.5f, 3e9f, 0, 45, 15, 1));
  Graphics::FlushBatch();
  ASSERT_EQ(gpu.draws.size(), 1u);
  EXPECT_EQ(gpu.draws[0].vertices.size(), 4 * 6 * sizeof(VertexTextured))
      << "from the last step at or before the region";
}

// A long line strip goes in strips of a bounded size, each starting on the
// vertex the one before ended on, so the line is unbroken.
TEST_F(ShapesTest, LongLineStripsDrawInJoinedParts) {
  // Neighbouring parts share a vertex, so every full part moves on by one point less than its
  // size. One point over the limit gives a second part of 2, the shared vertex and the new point,
  // and the last part of 40000 points is what remains after two such moves.
  const struct {
    int32_t points;
    std::vector<int32_t> parts;
  } kCases[] = {
      {2, {2}},
      {kStripPartVertices, {kStripPartVertices}},
      {kStripPartVertices + 1, {kStripPartVertices, 2}},
      {40000, {kStripPartVertices, kStripPartVertices, 40000 - 2 * (kStripPartVertices - 1)}},
  };
  for (const auto& c : kCases) {
    std::vector<float> xy;
    // Each point's x is its own index, so the x read back from a draw tells which point it starts
    // on.
    for (int32_t i = 0; i < c.points; ++i) xy.insert(xy.end(), {static_cast<float>(i), 0.0f});
    gpu.draws.clear();
    GR_Draw_LineStrip(xy.data(), c.points);
    Graphics::FlushBatch();
    std::vector<int32_t> parts;
    float expected = 0;
    for (const test::RecordedDraw& d : gpu.draws) {
      parts.push_back(static_cast<int32_t>(d.count));
      VertexColour first;
      memcpy(&first, d.vertices.data(), sizeof first);
      EXPECT_EQ(first.x, expected) << c.points << " points, part " << parts.size();
      // The next part has to start on this part's last vertex, which is count - 1 points further
      // on.
      expected += static_cast<float>(d.count - 1);
    }
    EXPECT_EQ(parts, c.parts) << c.points << " points";
    EXPECT_EQ(expected, static_cast<float>(c.points - 1)) << "the last part ends on the last point";
  }
}

}  // namespace
