// Vector shapes and frames drawn on the recording device, read back from
// the batch, the cache and the recorded buffers: vertex limits, colour
// transforms, fringes, texture repeat, the cached path's reuse, owners,
// baked depth and restored matrices, frame choice, masks, the
// anti-aliasing scale, tiling and the shape-item entry.
#include "Files/Sprite/Sprite_VectorDraw.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

#include "Files/Graphics/Graphics_Batch.h"
#include "Files/Graphics/Graphics_BuiltinDraw.h"
#include "Files/Graphics/Graphics_Display.h"
#include "Files/Graphics/Graphics_Frame.h"
#include "Files/Graphics/Graphics_Matrix.h"
#include "Files/Graphics/Graphics_Quad.h"
#include "Files/Graphics/Graphics_RenderState.h"
#include "Files/Graphics/Graphics_Shader.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Sprite/Sprite_Main.h"
#include "Files/Sprite/Sprite_Vector.h"
#include "Files/Sprite/Sprite_VectorCache.h"
#include "support/GraphicsFixture.h"
#include "support/InstanceWorld.h"
#include "support/VectorBlockWriter.h"

namespace {

// Translation sits in elements 12 and 13, as the moved matrices further down show, so a point is
// multiplied as a row vector.
const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
// 256 stands for a factor of one and 0 for no offset, so with a white draw colour this pair leaves
// fill colours unchanged.
const int32_t kMul[4] = {256, 256, 256, 256};
const int32_t kAdd[4] = {0, 0, 0, 0};

// Fixture that reads generated blocks into one sprite and then inspects the batch before it is
// flushed, or the recorded draws after it. The cache limit, the batch and the anti-aliasing
// settings are globals, so a test that changes one depends on SetUp, TearDown or its own last
// lines to put it back.
class VectorDraw : public test::GraphicsFixture {
 protected:
  void SetUp() override {
    GraphicsFixture::SetUp();
    ASSERT_TRUE(Open());
    ASSERT_TRUE(Graphics_FrameBegin());
    Graphics::SetProjectionOrtho2D(0, 0, 640, 480, 0);
    GR_Port_Set(0, 0, 640, 480);
    // Starts the batch at a count of 0, because the tests read g_Batch.count and the staging
    // vertices as the output of their own draw.
    Graphics::FlushBatch();
    VectorSpriteCache_Reset();
    g_VectorSpriteCache.limit = 0;  // the immediate path unless a test turns the cache on
    console.Clear();
  }
  void TearDown() override {
    // sprite_ is a member and outlives TearDown, so its shapes are released here, before the
    // cache, the textures and the base fixture go.
    sprite_.Clear();
    VectorSpriteCache_Reset();
    GR_Texture_FreeAll();
    Graphics::FlushBatch();
    Graphics_FrameEnd(false);
    GraphicsFixture::TearDown();
  }
  // Reads an SWF block into the sprite (not from the package).
  void Swf(const test::SwfBlock& b) {
    const auto bytes = test::WriteSwfBlock(b);
    ASSERT_TRUE(sprite_.ReadSWFData(bytes.data(), bytes.size(), 0, 0));
    // The block reader is called directly, so the helper sets the sprite type itself; the
    // sprite-level draw calls in the later tests need it to match the block.
    sprite_.m_type = kSpriteVector;
  }
  // xo and yo become the sprite's origin: with 5, 5 a draw at x 100 puts the left edge at 95.
  void Svg(const test::SvgBlock& b, int32_t xo = 0, int32_t yo = 0) {
    const auto bytes = test::WriteSvgBlock(b);
    ASSERT_TRUE(sprite_.ReadVectorData(bytes.data(), bytes.size(), xo, yo, 8));
    sprite_.m_type = kSpriteVector2;
  }
  VectorShape* Shape(int i = 0) { return sprite_.m_vectorShapes[i]; }
  // Calls the shape draw with neutral colour terms and returns its triangle count: 2 for a plain
  // square, plus 2 for each fringed edge when aa is set. scale sets the fringe width and, on the
  // cached path, selects the entry; m is the world matrix.
  int32_t Draw(VectorShape* s, uint32_t colour = 0xFFFFFFFF, bool aa = false, float scale = 1,
               const float* m = kIdentity) {
    return VectorShape_Draw(&sprite_, s, m, aa, false, kIdentity, colour, kMul, kAdd, nullptr, scale, 0, 0);
  }
  // Copies the pending vertices out of staging, so it has to run before FlushBatch. If the batch
  // holds another format, the result keeps the batch's length but its vertices stay at their
  // default values, so a size check alone does not prove the format.
  static std::vector<VertexColour> Plain() {
    std::vector<VertexColour> v(static_cast<size_t>(g_Batch.count));
    if (!v.empty() && g_Batch.format == kVertexFormatColour) memcpy(v.data(), g_Batch.staging, v.size() * sizeof(VertexColour));
    return v;
  }
  // Counterpart of Plain for textured vertices, with the same rule: call it before the flush.
  static std::vector<VertexTextured> Textured() {
    std::vector<VertexTextured> v(static_cast<size_t>(g_Batch.count));
    if (!v.empty() && g_Batch.format == kVertexFormatTextured)
      memcpy(v.data(), g_Batch.staging, v.size() * sizeof(VertexTextured));
    return v;
  }
  CSprite sprite_;
};

// A subshape of n vertices, one triangle, in a shape of its own group.
test::VSubshape Fan(uint32_t vertices, uint32_t triangles = 1) {
  test::VSubshape s;
  s.verts.assign(2 * size_t{vertices}, 0.0f);
  // The x values cycle through 0 to 6 and y is fixed at 1, so the triangles have no area; the
  // tests using this helper look at counts and not at positions.
  for (uint32_t i = 0; i < vertices; ++i) s.verts[2 * i] = static_cast<float>(i % 7), s.verts[2 * i + 1] = 1;
  // The modulo keeps indices in range when there are more triangles than vertices: with 4
  // vertices, triangle 3 is 3, 0, 2. The fixed third index 2 requires at least 3 vertices.
  for (uint32_t t = 0; t < triangles; ++t) s.tris.insert(s.tris.end(), {t % vertices, (t + 1) % vertices, 2});
  return s;
}

TEST(VectorColour, TheDrawColourFoldsIntoTheMultipliers) {
  struct Case {
    uint32_t draw;
    // mul is in 256ths and add in steps of a 0 to 255 channel; the loop below gives all four
    // channels the same pair.
    int32_t mul, add;
    uint32_t in, out, flat;
  } cases[] = {
      {0xFFFFFFFF, 256, 0, 0x80C0FF10, 0x80C0FF10, 0xFFFFFFFF},  // unchanged; textured fills white
      {0x7FFFFFFF, 256, 0, 0xFF102030, 0x7F102030, 0x80FFFFFF},  // alpha 127 of 255
      {0xFFFFFFFF, 128, 0, 0xFFFFFFFF, 0x7F7F7F7F, 0x80808080},  // grey halves the ramp
      {0xFFFFFFFF, 256, -300, 0xFFFFFFFF, 0x00000000, 0x00000000},  // clamped at 0
      {0xFFFFFFFF, 256, 200, 0x80808080, 0xFFFFFFFF, 0xFFFFFFFF},  // clamped at 255
  };
  for (const Case& c : cases) {
    const int32_t mul[4] = {c.mul, c.mul, c.mul, c.mul}, add[4] = {c.add, c.add, c.add, c.add};
    // The draw colour is merged with the multipliers at construction. With mul 128 a full channel
    // gives 255 * 128 / 256 = 127.5, cut to 0x7F. Flat reports the multiplier itself, 128 or 0x80,
    // and a multiplier of 256 is held to 0xFF. The offset comes after: 0x80 plus 200 is 328, which
    // clamps to 255.
    const VectorColourTransform ct(c.draw, mul, add);
    EXPECT_EQ(ct.Apply(c.in), c.out) << std::hex << c.in;
    EXPECT_EQ(ct.Flat(), c.flat) << std::hex << c.draw;
  }
}

// Checks the limit of 65536 entries from both sides. A count of exactly 65536 draws its 1 triangle
// and the square's 2; one more drops the oversized part, reports it on the console and lets the
// loop go on.
TEST_F(VectorDraw, SubshapesPastTheScratchAreSkippedAndTheNextStillDraws) {
  struct Case {
    uint32_t vertices, colours, lineVertices;
    int32_t triangles;
    const char* message;
  } cases[] = {
      {65536, 0, 0, 3, ""},
      {65537, 0, 0, 2, "SWF/Vector subshape has too many verts!!"},
      {4, 65537, 0, 2, "SWF/Vector subshape has too many verts!!"},  // baked colours past the table
      {4, 0, 65537, 1 + 2, "SWF/Vector subshape has too many verts!!"},  // the line part is skipped
  };
  for (const Case& c : cases) {
    test::VShape shape = test::SolidSquare(4, 0xFF0000FF);
    test::VGroup& g = shape.groups[0];
    // One triangle is enough, since it is the vertex count and not the index count that crosses
    // the limit.
    test::VSubshape big = Fan(c.vertices);
    if (c.colours != 0) {
      test::VFill baked;
      baked.type = 2;
      g.fills.push_back(baked);
      // Fill 0 belongs to the square, so the baked fill just added is number 1. Its colour table
      // is oversized while the subshape has only 4 vertices, which isolates the colour check.
      big.fill = 1;
      big.colours.assign(c.colours, 0xFF00FF00);
    }
    if (c.lineVertices != 0) {
      g.lines = {0xFFFFFFFF};
      // Gives the subshape a line part beside its fill. Only the line vertices are too many, so
      // the fill triangle still counts: 1 + 2 = 3.
      big.line = 0;
      big.lineVerts.assign(2 * size_t{c.lineVertices}, 1.0f);
      big.lineTris = {0, 1, 2};
    }
    // The oversized subshape goes in front of the square, so the square's 2 triangles prove that
    // drawing continued after the skip.
    g.subshapes.insert(g.subshapes.begin(), big);
    test::SvgBlock b;
    b.shapes = {shape};
    sprite_.Clear();
    Svg(b);
    // Drops anything printed while the block was read, because the whole console text is compared
    // with the message below.
    console.Clear();
    Graphics::FlushBatch();
    EXPECT_EQ(Draw(Shape()), c.triangles) << c.vertices;
    EXPECT_EQ(console.All(), c.message) << c.vertices;
  }
}

// The returned count covers all the triangles even when they are passed on in several pieces, and
// the recorded draws must add up to the same geometry.
TEST_F(VectorDraw, SixThousandTrianglesGoInReservationsThatFitTheBatch) {
  test::VShape shape = test::SolidSquare(4, 0xFF0000FF);
  shape.groups[0].subshapes = {Fan(4, 6000)};
  test::SvgBlock b;
  b.shapes = {shape};
  Svg(b);
  const size_t before = gpu.draws.size();
  EXPECT_EQ(Draw(Shape()), 6000);
  Graphics::FlushBatch();
  uint32_t vertices = 0;
  // Sums over the draws instead of expecting a fixed number of them, so the test does not depend
  // on where the batch is split: 6000 triangles * 3 vertices = 18000.
  for (size_t i = before; i < gpu.draws.size(); ++i) vertices += gpu.draws[i].count;
  EXPECT_EQ(vertices, 18000u);
}

TEST_F(VectorDraw, FringesFadeOutwardAndOnlyWithAntiAliasing) {
  test::VShape shape = test::SolidSquare(10, 0x80FFFFFF);
  test::VSubshape& s = shape.groups[0].subshapes[0];
  // One edge, from vertex 0 to vertex 1, which is the square's top side at y 0. The vectors are x,
  // y pairs for the four vertices and point away from the square.
  s.fillAAEdges = {0, 1};
  s.fillAAVectors = {0, -1, 0, -1, 0, 1, 0, 1};
  test::SvgBlock b;
  b.shapes = {shape};
  Svg(b);
  EXPECT_EQ(Draw(Shape(), 0xFFFFFFFF, false), 2) << "no fringe without anti-aliasing";
  EXPECT_EQ(g_Batch.count, 6);
  // Empties the batch so that the next read starts at the fringe's first vertex.
  Graphics::FlushBatch();
  // The two fringe triangles come first in the batch, at vertices 0 to 5, and the two fill
  // triangles follow from vertex 6.
  EXPECT_EQ(Draw(Shape(), 0xFFFFFFFF, true, 2.0f), 4);
  const std::vector<VertexColour> v = Plain();
  ASSERT_EQ(v.size(), 12u);
  // inner a, inner b, outer a; outer a, inner b, outer b.
  EXPECT_EQ(v[0].colour, 0x80FFFFFFu);
  EXPECT_EQ(v[2].colour, 0x00FFFFFFu) << "the outer vertex has alpha 0";
  // Vertex 2 is the outer copy of corner (0, 0): 0 + (-1 * 2.0) = -2.
  EXPECT_EQ(v[2].y, -2.0f) << "vector times the scale";
  EXPECT_EQ(v[5].x, 10.0f);
  EXPECT_EQ(v[5].colour, 0x00FFFFFFu);
  EXPECT_EQ(v[6].colour, 0x80FFFFFFu) << "a solid fill uses one colour";
}

TEST_F(VectorDraw, RampAndBitmapFillsAreTexturedWithTheirRepeatState) {
  test::SwfBlock b;
  b.version = 7;
  // The bitmap becomes item 0, the two bitmap-filled squares items 1 and 2, and the ramp item 3;
  // shapeOf below takes these positions, not the ids.
  test::VItem bitmap;
  bitmap.type = 2;
  bitmap.id = 5;
  bitmap.bitmap.format = 6;
  bitmap.bitmap.width = bitmap.bitmap.height = 2;
  // 2 * 2 pixels of 4 bytes each, all white and opaque.
  bitmap.bitmap.strings[0].assign(16, 0xFF);
  b.items.push_back(bitmap);
  for (uint32_t kind : {0u, 1u}) {
    test::VItem item;
    item.id = 10 + kind;
    item.shape = test::SolidSquare(8, 0);
    item.shape.groups[0].fills[0].type = 3;
    item.shape.groups[0].fills[0].kind = kind;
    // Refers to the bitmap by its id 5 and not by its position 0 in the list.
    item.shape.groups[0].fills[0].bitmapId = 5;
    b.items.push_back(item);
  }
  test::VItem ramp;
  ramp.shape = test::SolidSquare(8, 0);
  ramp.shape.groups[0].fills[0].type = 2;
  ramp.shape.groups[0].fills[0].stops = {{0, 0xFF0000FF}, {255, 0xFFFF0000}};
  b.items.push_back(ramp);
  Swf(b);
  // The cast is unchecked, so the index has to name a shape item; index 0 is the bitmap.
  auto shapeOf = [&](int i) { return &static_cast<SWFShapeItem*>(sprite_.m_swfItems[i])->shape; };
  for (int kind = 0; kind < 2; ++kind) {
    Graphics::FlushBatch();
    EXPECT_TRUE(shapeOf(1 + kind)->hasTexturedFill);
    EXPECT_EQ(Draw(shapeOf(1 + kind)), 2);
    EXPECT_EQ(g_Batch.format, kVertexFormatTextured);
    // The sampler state set by the draw can be read while the triangles still wait in the batch: 0
    // repeats and 1 clamps.
    EXPECT_EQ(RenderStateManager::GetSamplerState(0, SS_ADDRESSU), kind == 0 ? 0u : 1u) << kind;
    const std::vector<VertexTextured> v = Textured();
    ASSERT_EQ(v.size(), 6u);
    // Vertex 2 is the corner at x 8, and 8 units / 2 pixels = 4 repeats across the square.
    EXPECT_FLOAT_EQ(v[2].u, 4.0f) << "shape units over the bitmap's 2 pixels";
  }
  Graphics::FlushBatch();
  EXPECT_EQ(Draw(shapeOf(3)), 2);
  const std::vector<VertexTextured> v = Textured();
  ASSERT_EQ(v.size(), 6u);
  // A ramp's colours live in its texture, so the vertices carry just the flat colour transform,
  // which is white here.
  EXPECT_EQ(v[0].colour, 0xFFFFFFFFu) << "multipliers 256 give white";
  EXPECT_EQ(RenderStateManager::GetSamplerState(0, SS_ADDRESSU), 1u) << "ramps clamp";
}

TEST_F(VectorDraw, TheCachedPathReusesEntriesWithinItsScaleWindow) {
  // A limit above 0 turns the cached path on; SetUp had left it at 0.
  g_VectorSpriteCache.limit = 1 << 20;
  test::VShape shape = test::SolidSquare(10, 0xFF00FF00);
  test::VSubshape& s = shape.groups[0].subshapes[0];
  s.fillAAEdges = {0, 1};
  s.fillAAVectors = {0, -1, 0, -1, 0, 1, 0, 1};
  test::SvgBlock b;
  b.shapes = {shape};
  Svg(b);
  VectorShape* sh = Shape();
  EXPECT_EQ(Draw(sh, 0xFFFFFFFF, true, 1.0f), 4);
  ASSERT_NE(sh->cacheOwners, nullptr);
  // One owner per draw colour, holding the entries recorded for its scales.
  ASSERT_EQ(sh->cacheOwners->count, 1);
  struct Case {
    float scale;
    int32_t entries;
  } cases[] = {{1.1f, 1}, {0.8f, 1}, {1.3f, 2}, {0.75f, 3}};
  // The counts accumulate over the cases. The entry made at 1.0 serves 1.1 and 0.8, while 1.3
  // falls outside its window and adds a second entry; 0.75 fits neither 1.0 nor 1.3 and adds a
  // third.
  for (const Case& c : cases) {
    Draw(sh, 0xFFFFFFFF, true, c.scale);
    EXPECT_EQ(g_VectorSpriteCache.count, c.entries) << c.scale;
  }
  // Without anti-aliasing: scale 0, one entry for every matrix.
  const float moved[16] = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1, 0, 30, 40, 0, 1};
  // A shape drawn without a fringe does not depend on the scale, so the draws at 5.0 and 1.0 share
  // one new entry, also under a different matrix, and the total goes from 3 to 4.
  Draw(sh, 0xFFFFFFFF, false, 5.0f);
  Draw(sh, 0xFFFFFFFF, false, 1.0f, moved);
  EXPECT_EQ(g_VectorSpriteCache.count, 4);
  // The tail is the entry recorded last.
  EXPECT_EQ(g_VectorSpriteCache.tail->scale, 0.0f);
  // Another draw colour: another owner.
  Draw(sh, 0x80FFFFFF);
  EXPECT_EQ(sh->cacheOwners->count, 2);
  EXPECT_EQ(g_Batch.count, 0) << "cached draws leave nothing in the batch";
}

TEST_F(VectorDraw, CachedBuffersKeepTheirDepthAndTheMatricesComeBack) {
  g_VectorSpriteCache.limit = 1 << 20;
  test::SvgBlock b;
  b.shapes = {test::SolidSquare(10, 0xFF00FF00)};
  Svg(b);
  const float m[16] = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1, 0, 30, 40, 0, 1};
  // Copied before the first draw because the cached path puts the shape's matrix into the global
  // block for its draw call and must undo that afterwards.
  const MatrixBlock before = g_MatrixBlock;
  GR_Depth = 100;
  const size_t draws = gpu.draws.size();
  EXPECT_EQ(Draw(Shape(), 0xFFFFFFFF, false, 1, m), 2);
  // The depth changes between the draws while the second one reuses the first one's buffer; the z
  // values checked below therefore stay at 100.
  GR_Depth = 50;
  EXPECT_EQ(Draw(Shape(), 0xFFFFFFFF, false, 1, m), 2);
  EXPECT_EQ(memcmp(&before, &g_MatrixBlock, sizeof before), 0) << "world and its products restored";
  // Cached draws reach the device at once, without a flush, unlike the batched ones.
  ASSERT_EQ(gpu.draws.size(), draws + 2) << "one draw call each";
  ASSERT_EQ(g_VectorSpriteCache.count, 1);
  const std::vector<uint8_t>& bytes = gpu.bufferBytes[g_VectorSpriteCache.tail->vertexData->buffer];
  // Two triangles of 3 vertices, each 16 bytes: x, y, z and the colour.
  ASSERT_EQ(bytes.size(), 6u * 16u);
  for (int i = 0; i < 6; ++i) {
    VertexColour v;
    memcpy(&v, bytes.data() + 16 * i, sizeof v);
    EXPECT_EQ(v.z, 100.0f) << i;
    EXPECT_EQ(v.colour, 0xFF00FF00u);
    // If the matrix had been baked in, the right edge would be at 10 * 2 + 30 = 50. Keeping shape
    // coordinates is what lets one buffer serve other matrices.
    EXPECT_LE(v.x, 10.0f) << "positions stay in shape space";
  }
}

TEST_F(VectorDraw, BitmapFillsLimitZeroAndFailedBuffersTakeTheImmediatePath) {
  test::SvgBlock b;
  b.shapes = {test::SolidSquare(10, 0xFF00FF00)};
  Svg(b);
  // SetUp's limit of 0 is still in force for this draw.
  Draw(Shape());
  EXPECT_EQ(Shape()->cacheOwners, nullptr) << "a limit of 0 caches nothing";
  Graphics::FlushBatch();
  g_VectorSpriteCache.limit = 1 << 20;
  // Makes buffer creation fail on the recording device, so the cached path is tried and has to
  // fall back within the same call.
  gpu.faults.failCreates.insert("buffer");
  console.Clear();
  EXPECT_EQ(Draw(Shape()), 2);
  EXPECT_EQ(g_VectorSpriteCache.count, 0) << "nothing recorded for a buffer that failed";
  // The fallback is visible as the square's 2 * 3 vertices waiting in the batch.
  EXPECT_EQ(g_Batch.count, 6) << "drawn on the immediate path";
  ASSERT_FALSE(boxes.empty()) << "the failure is reported";
  EXPECT_NE(boxes.back().find("Call: GR_D3D_Device->CreateBuffer"), std::string::npos) << boxes.back();
  // The fault is lifted before the bitmap case, where the missing owner must come from the fill
  // type and not from a failed buffer.
  gpu.faults.failCreates.clear();
  Graphics::FlushBatch();
  test::SvgBlock bitmap;
  bitmap.shapes = {test::SolidSquare(10, 0)};
  bitmap.shapes[0].groups[0].fills[0].type = 3;
  sprite_.Clear();
  Svg(bitmap);
  Draw(Shape());
  EXPECT_EQ(Shape()->cacheOwners, nullptr) << "textured fills never take the cached path";
}

// One object per frame, each of its own colour.
test::SwfBlock FourFrames() {
  test::SwfBlock b;
  for (uint32_t i = 0; i < 4; ++i) {
    test::VItem item;
    item.id = i + 1;
    // The red byte is the item's position plus 1, so the colour of a drawn vertex tells which
    // frame was chosen.
    item.shape = test::SolidSquare(200, 0xFF000000u | (i + 1));
    b.items.push_back(item);
    test::VFrame f;
    test::VObject o;
    // Objects name their item by position, 0 to 3, while the ids run from 1 to 4.
    o.item = static_cast<int32_t>(i);
    f.objects = {o};
    b.frames.push_back(f);
  }
  return b;
}

TEST_F(VectorDraw, FramesWrapAndAnEmptyTimelineDrawsNothing) {
  Swf(FourFrames());
  struct Case {
    int32_t frame;
    uint32_t colour;
  } cases[] = {{-1, 0xFF000004}, {9, 0xFF000002}, {0, 0xFF000001}};
  for (const Case& c : cases) {
    Graphics::FlushBatch();
    // Frame -1 wraps to 3, which has colour 4, and 9 wraps to 9 - 2 * 4 = 1, which has colour 2.
    VectorSprite_DrawSWFFrame(&sprite_, c.frame, 0xFFFFFF, 0, 0, 10, 10, 1, 1, 0, 1);
    const std::vector<VertexColour> v = Plain();
    ASSERT_EQ(v.size(), 6u) << c.frame;
    EXPECT_EQ(v[0].colour, c.colour) << c.frame;
    // Draw position 10 plus the square's 10 pixels.
    EXPECT_FLOAT_EQ(v[2].x, 20.0f) << "200 twips are 10 pixels";
  }
  // The frame count is stored apart from the list, so both are emptied to keep them in step.
  sprite_.m_swfTimeline->frames.clear();
  sprite_.m_swfTimeline->frameCount = 0;
  Graphics::FlushBatch();
  VectorSprite_DrawSWFFrame(&sprite_, 3, 0xFFFFFF, 0, 0, 0, 0, 1, 1, 0, 1);
  EXPECT_EQ(g_Batch.count, 0);
}

TEST_F(VectorDraw, MasksCountInTheStencilAndEveryStateComesBack) {
  test::SwfBlock b = FourFrames();
  // Gives the mask's own shape a fringe, which the draw has to leave out when that shape serves as
  // a mask.
  test::VSubshape& edged = b.items[0].shape.groups[0].subshapes[0];
  edged.fillAAEdges = {0, 1};
  edged.fillAAVectors = {0, -1, 0, -1, 0, 1, 0, 1};
  test::VFrame f;
  test::VObject mask, a, c;
  // A clip depth of 5 on an object of depth 1 makes it a mask for the objects up to depth 5: depth
  // 3 is clipped and depth 6 is not.
  mask.clip = 5;
  mask.depth = 1;
  a.depth = 3;
  a.item = 1;
  c.depth = 6;
  c.item = 2;
  f.objects = {mask, a, c};
  b.frames = {f};
  Swf(b);
  g_VectorSpriteAA.swfEnabled = true;
  // Saved before the frame is drawn, since the test asks for the previous values and not for fixed
  // defaults.
  const uint32_t ref = RenderStateManager::GetRenderState(RS_STENCILREF);
  const uint32_t enable = RenderStateManager::GetRenderState(RS_STENCILENABLE);
  const uint32_t write = RenderStateManager::GetRenderState(RS_COLORWRITEENABLE);
  Graphics::FlushBatch();
  const size_t draws = gpu.draws.size();
  VectorSprite_DrawSWFFrame(&sprite_, 0, 0xFFFFFF, 0, 0, 0, 0, 1, 1, 0, 1);
  Graphics::FlushBatch();
  // The mask, the clipped object, the erase of the mask, the unclipped one:
  // states change between each, so four draws.
  ASSERT_EQ(gpu.draws.size(), draws + 4);
  // The first recorded draw is the mask: 6 vertices are its two fill triangles, and a fringed edge
  // would have made it 12.
  EXPECT_EQ(gpu.draws[draws].count, 6u) << "masks have no fringe even with anti-aliasing on";
  EXPECT_EQ(RenderStateManager::GetRenderState(RS_STENCILREF), ref);
  EXPECT_EQ(RenderStateManager::GetRenderState(RS_STENCILENABLE), enable);
  EXPECT_EQ(RenderStateManager::GetRenderState(RS_COLORWRITEENABLE), write);
  // These settings are global and SetUp does not reset them, so the test puts the defaults back.
  g_VectorSpriteAA = VectorSpriteAASettings{};
}

TEST_F(VectorDraw, TheAntiAliasingScaleSpansTheLevelInPixels) {
  test::VShape shape = test::SolidSquare(10, 0xFFFFFFFF);
  test::VSubshape& s = shape.groups[0].subshapes[0];
  s.fillAAEdges = {0, 1};
  s.fillAAVectors = {0, -1, 0, -1, 0, 1, 0, 1};
  test::SvgBlock b;
  b.shapes = {shape};
  Svg(b);
  g_VectorSpriteAA.svgEnabled = true;
  // The frame draw derives the fringe scale from the level and the draw scale: 0.5 / 4 = 0.125 in
  // shape units.
  g_VectorSpriteAA.svgLevel = 0.5f;
  VectorSprite_DrawVectorFrame(&sprite_, 0, 0xFFFFFF, 0, 0, 0, 0, 4, 4, 0, 1);
  const std::vector<VertexColour> v = Plain();
  ASSERT_EQ(v.size(), 12u);
  // 4 pixels per unit: scale 0.125, so the fringe is half a pixel wide.
  EXPECT_FLOAT_EQ(v[2].y, -0.5f);
  g_VectorSpriteAA = VectorSpriteAASettings{};
}

TEST_F(VectorDraw, WithAShaderAndNoFramesTheDefaultTextureIsSampledAtTheOrigin) {
  test::SvgBlock b;
  b.shapes = {test::SolidSquare(10, 0xFFFFFFFF)};
  Svg(b);
  CShader* const saved = g_ShaderState.current;
  // With a shader set, even a solid fill has to supply texture coordinates, so the square arrives
  // in the textured format.
  g_ShaderState.current = reinterpret_cast<CShader*>(&sprite_);  // only its presence is read
  VectorSprite_DrawVectorFrame(&sprite_, 0, 0xFFFFFF, 0, 0, 0, 0, 1, 1, 0, 1);
  const std::vector<VertexTextured> v = Textured();
  // Taken before the batch is emptied, together with the vertices, so the checks can run after the
  // shader pointer is restored.
  const DeviceTexture* texture = g_Batch.texture;
  g_Batch.count = 0;  // drawn without the stand-in shader
  g_ShaderState.current = saved;
  ASSERT_EQ(v.size(), 6u);
  EXPECT_EQ(texture, Graphics::WhiteTexture());
  EXPECT_EQ(v[3].u, 0.0f);
  EXPECT_EQ(v[3].v, 0.0f);
}

// The tile step is the shape's scaled size. From x 100 the draw goes back in steps of 64 to the
// first position left of the area, 100 - 2 * 64 = -28, and then takes 320 / 64 + 1 = 6 columns.
TEST_F(VectorDraw, TilesCoverTheAreaFromBeforeItsStart) {
  test::SvgBlock b;
  b.shapes = {test::SolidSquare(64, 0xFFFFFFFF)};
  Svg(b);
  struct Case {
    // Whether to repeat along each axis; an axis that is off keeps the single given position.
    bool x, y;
    float xscale;
    std::vector<float> lefts;
    size_t rows;
  } cases[] = {
      {true, false, 1, {-28, 36, 100, 164, 228, 292}, 1},
      {true, true, 1, {-28, 36, 100, 164, 228, 292}, 5},  // 240 / 64 rounded up, plus 1
      {false, false, 1, {100}, 1},
      {true, false, 0, {}, 0},
  };
  for (const Case& c : cases) {
    Graphics::FlushBatch();
    VectorSprite_DrawTiledVector(&sprite_, 0, c.x, c.y, 0xFFFFFF, 100, 20, c.xscale, 1, 0, 0, 320, 240, 1);
    const std::vector<VertexColour> v = Plain();
    ASSERT_EQ(v.size(), 6 * c.lefts.size() * c.rows) << c.x << c.y;
    // The first row comes first in the batch at 6 vertices per tile, so vertex 6 * i is the left
    // corner of column i.
    for (size_t i = 0; i < c.lefts.size(); ++i) EXPECT_FLOAT_EQ(v[6 * i].x, c.lefts[i]) << i;
  }
  // A shape of no width does not tile.
  sprite_.m_width = 0;
  Graphics::FlushBatch();
  VectorSprite_DrawTiledVector(&sprite_, 0, true, false, 0xFFFFFF, 100, 20, 1, 1, 0, 0, 320, 240, 1);
  EXPECT_EQ(g_Batch.count, 0);
  // A plain item that is no shape must be refused with 0 triangles, since the entry accepts the
  // base type.
  const SWFItem other(2, 1);
  EXPECT_EQ(VectorSprite_DrawShapeItem(&sprite_, &other, kIdentity, false, false, kIdentity, 0xFFFFFFFF, kMul, kAdd,
                                       nullptr, 1, 0, 0),
            0);
}

// A hit is found by testing the point against the placed fill triangles. In the scaled case (38 -
// 20) / 2 = 9 and 35 - 30 = 5, both inside the 10-pixel square.
TEST_F(VectorDraw, HitTestsFindPointsInsideFillTrianglesOfTheCharacter) {
  Swf(FourFrames());  // characters 1 to 4: squares of 200 twips (10 pixels)
  struct Case {
    // The character's id and not its position in the item list.
    int32_t id;
    float x, y, angle, xs, ys, px, py;
    bool hit;
  } cases[] = {
      {1, 0, 0, 0, 1, 1, 5, 5, true},     {1, 0, 0, 0, 1, 1, 11, 5, false},
      {1, 20, 30, 0, 2, 1, 38, 35, true},  // scaled twice as wide
      {1, 0, 0, 90, 1, 1, 5, -5, true},    // turned a quarter counter-clockwise
      {1, 0, 0, 90, 1, 1, 5, 5, false},    {9, 0, 0, 0, 1, 1, 5, 5, false},  // no such character
  };
  for (const Case& c : cases)
    EXPECT_EQ(VectorSprite_HitTestShape(&sprite_, c.id, c.x, c.y, c.angle, c.xs, c.ys, c.px, c.py), c.hit)
        << c.id << " " << c.px << "," << c.py << " " << c.angle;
}

TEST_F(VectorDraw, CharacterDrawsKeepTheirMasksBetweenCallsAndPutTheStatesBack) {
  Swf(FourFrames());
  const uint32_t ref = RenderStateManager::GetRenderState(RS_STENCILREF);
  const uint32_t func = RenderStateManager::GetRenderState(RS_STENCILFUNC);
  // Character -1 opens a sequence of calls and -2 closes it. Masks recorded in between stay active
  // from one call to the next, so the states are checked both inside the sequence and after it.
  VectorSprite_DrawSWFCharacter(&sprite_, -1, 0, 0, 0, 0, 0, 0, 1, 1, 0, 1);
  VectorSprite_DrawSWFCharacter(&sprite_, 1, 1, 5, 0xFFFFFF, 0, 0, 0, 1, 1, 0, 1);  // a mask
  // One mask is active: the reference counts it, and function 3 passes pixels whose stencil equals
  // the reference.
  EXPECT_EQ(RenderStateManager::GetRenderState(RS_STENCILREF), 1u);
  EXPECT_EQ(RenderStateManager::GetRenderState(RS_STENCILFUNC), 3u);
  // Sends the mask's triangles off, so that Plain sees just the next character.
  Graphics::FlushBatch();
  VectorSprite_DrawSWFCharacter(&sprite_, 2, 3, 0, 0xFFFFFF, 0x000010, 0, 0, 1, 1, 0, 1);
  const std::vector<VertexColour> v = Plain();
  ASSERT_EQ(v.size(), 6u);
  // Multipliers 255 with the draw colour white: red 2 becomes 1, plus the additive 0x10.
  EXPECT_EQ(v[0].colour & 0xFF, 0x11u);
  EXPECT_EQ(RenderStateManager::GetRenderState(RS_STENCILREF), 1u) << "clipped by the recorded mask";
  // Closing the sequence must restore the stencil states read before it was opened.
  VectorSprite_DrawSWFCharacter(&sprite_, -2, 0, 0, 0, 0, 0, 0, 1, 1, 0, 1);
  EXPECT_EQ(RenderStateManager::GetRenderState(RS_STENCILREF), ref);
  EXPECT_EQ(RenderStateManager::GetRenderState(RS_STENCILFUNC), func);
  Graphics::FlushBatch();
  test::SvgBlock b;
  b.shapes = {test::SolidSquare(10, 0xFF0000FF)};
  sprite_.Clear();
  Svg(b);
  // The direct shape entry returns the same triangle count as VectorShape_Draw.
  EXPECT_EQ(VectorSprite_DrawShape(&sprite_, Shape(), kIdentity, kIdentity, 0xFFFFFFFF, false), 2);
}

TEST_F(VectorDraw, TheSpriteDrawCallsDrawVectorFramesAndCullByTheRadius) {
  test::SvgBlock b;
  b.shapes = {test::SolidSquare(10, 0xFF0000FF)};
  // The origin of 5, 5 separates the calls that subtract it, such as Draw with 100 - 5 = 95, from
  // DrawStretched, which starts at the given corner.
  Svg(b, 5, 5);
  // Turns culling on, which the last case needs in order to leave the batch empty.
  g_SpriteCullDisabled = 0;
  struct Case {
    const char* what;
    std::function<void(CSprite&, CInstance*)> draw;
    // With an x scale of 2 the origin is scaled as well, so DrawExt starts at 100 - 5 * 2 = 90.
    float left;  // x of the first vertex; NAN: culled
  } cases[] = {
      {"Draw", [](CSprite& s, CInstance*) { s.Draw(0, 100, 100); }, 95},
      {"DrawExt", [](CSprite& s, CInstance*) { s.DrawExt(0, 100, 100, 2, 1, 0, 0xFFFFFF, 1); }, 90},
      {"DrawExtOnLayer", [](CSprite& s, CInstance* i) { s.DrawExtOnLayer(i); }, 195},
      {"DrawOnLayer", [](CSprite& s, CInstance* i) { s.DrawOnLayer(i); }, 195},
      {"DrawStretched", [](CSprite& s, CInstance*) { s.DrawStretched(0, 100, 100, 20, 10, 0xFFFFFF, 1); }, 100},
      {"Draw far outside the view", [](CSprite& s, CInstance*) { s.Draw(0, 5000, 100); }, NAN},
  };
  test::InstanceWorld world;
  world.Object(0, "obj");
  CInstance* inst = world.Instance(100001, 0);
  // The layer variants take their position from the instance: 200 - 5 = 195.
  inst->i_x = 200;
  inst->i_y = 100;
  for (const Case& c : cases) {
    Graphics::FlushBatch();
    c.draw(sprite_, inst);
    const std::vector<VertexColour> v = Plain();
    // NAN marks the culled case and compares unequal to itself, so it has to be tested with isnan.
    if (std::isnan(c.left)) {
      EXPECT_TRUE(v.empty()) << c.what;
      continue;
    }
    ASSERT_EQ(v.size(), 6u) << c.what;
    EXPECT_FLOAT_EQ(v[0].x, c.left) << c.what;
  }
}

}  // namespace
