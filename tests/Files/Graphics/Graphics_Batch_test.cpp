// The vertex batch on the recording device: what is merged, what is drawn
// by itself, how fans become lists and how pool buffers are reused.
#include "Files/Graphics/Graphics_Batch.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Files/Graphics/Graphics_BuiltinDraw.h"
#include "Files/Graphics/Graphics_DeviceTexture.h"
#include "Files/Graphics/Graphics_Quad.h"
#include "Files/Graphics/Graphics_RenderState.h"
#include "Files/Code/Code_Error.h"
#include "Host/Heap/Heap.h"
#include "Platform/MemoryManager.h"
#include "support/GraphicsFixture.h"

using namespace host::gpu;

namespace {

// Runs the batch against a device that keeps a list of its draws and buffer maps. Vertices are
// written into the staging block of g_Batch and reach the device only when the batch is flushed,
// by FlushBatch, by a change of texture or render state, or at the end of the frame. SetUp leaves
// a frame open with two textures ready, and clears the lists last so that a test sees only its own
// draws.
class BatchTest : public test::GraphicsFixture {
 protected:
  void SetUp() override {
    GraphicsFixture::SetUp();
    ASSERT_TRUE(Open());
    ASSERT_TRUE(Graphics_FrameBegin());
    a_ = Graphics::CreateTexture(4, 4, nullptr);
    b_ = Graphics::CreateTexture(4, 4, nullptr);
    gpu.draws.clear();
    gpu.maps.clear();
    console.Clear();
  }
  void TearDown() override {
    // The textures go before the base fixture is torn down. Both pointers may be null here, as
    // MissingLayoutsDropTheDraw leaves them.
    Graphics::FreeTexture(a_);
    Graphics::FreeTexture(b_);
    GraphicsFixture::TearDown();
  }
  void Quad(DeviceTexture* t) { GR_DrawQuad(t, 1, 2, 3, 4, 0, 0, 1, 0, 1, 1, 0, 1, 0, 0, 1, 1); }
  // Despite its name it submits vertices of any primitive type. Each vertex stores its own index
  // as its colour, so a test can read back which source vertex ended up where.
  void Strip(int32_t type, int32_t n) {
    auto* v = static_cast<VertexColour*>(Graphics::AllocVerts(type, a_, kVertexFormatColour, n));
    for (int32_t i = 0; i < n; ++i) v[i] = {static_cast<float>(i), 0, 0, static_cast<uint32_t>(i)};
  }
  DeviceTexture* a_ = nullptr;
  DeviceTexture* b_ = nullptr;
};

TEST_F(BatchTest, SameTextureQuadsShareADrawAndAChangeSplitsThem) {
  Quad(a_);
  Quad(a_);
  Graphics::FlushBatch();
  ASSERT_EQ(gpu.draws.size(), 1u);
  // Each quad is two triangles of three vertices, so two quads in one draw count 2 * 6 = 12.
  EXPECT_EQ(gpu.draws[0].count, 12u);
  EXPECT_EQ(gpu.draws[0].topology, Topology::TriangleList);
  gpu.draws.clear();
  Quad(a_);
  Quad(b_);
  Graphics::FlushBatch();
  EXPECT_EQ(gpu.draws.size(), 2u);
  gpu.draws.clear();
  // A render state between them flushes the first with the old state.
  Quad(a_);
  RenderStateManager::SetRenderState(RS_ALPHABLENDENABLE, 0);
  Quad(a_);
  Graphics::FlushBatch();
  EXPECT_EQ(gpu.draws.size(), 2u);
}

TEST_F(BatchTest, StripsAreNeverMergedAndFansBecomeLists) {
  // Strips laid end to end would form extra triangles between the last vertices of one and the
  // first of the next, so each needs a draw of its own.
  Strip(kPrimTriangleStrip, 4);
  Strip(kPrimTriangleStrip, 4);
  Graphics::FlushBatch();
  ASSERT_EQ(gpu.draws.size(), 2u);
  gpu.draws.clear();
  Strip(kPrimTriangleFan, 4);
  Graphics::FlushBatch();
  ASSERT_EQ(gpu.draws.size(), 1u);
  EXPECT_EQ(gpu.draws[0].topology, Topology::TriangleList);
  ASSERT_EQ(gpu.draws[0].count, 6u);
  // A fan of n vertices becomes n - 2 triangles that all start at vertex 0. Four vertices give (0,
  // 1, 2) and (0, 2, 3), six list vertices in all.
  const uint32_t want[6] = {0, 1, 2, 0, 2, 3};
  for (int i = 0; i < 6; ++i) {
    VertexColour v;
    memcpy(&v, gpu.draws[0].vertices.data() + i * 16, 16);
    EXPECT_EQ(v.colour, want[i]) << i;
  }
  gpu.draws.clear();
  Strip(kPrimTriangleFan, 2);
  Graphics::FlushBatch();
  // Two vertices make no triangle. Skipping the draw and issuing one with a count of 0 are both
  // accepted.
  EXPECT_TRUE(gpu.draws.empty() || gpu.draws[0].count == 0) << "a fan of two draws nothing";
}

TEST_F(BatchTest, PoolBuffersAreReusedTheNextFrame) {
  // Starts from an empty pool, so the buffer found below was made by these two flushes.
  Graphics::FreeBatchPool();
  Quad(a_);
  Graphics::FlushBatch();
  Quad(a_);
  Graphics::FlushBatch();
  D3DVertexBuffer* pool = Graphics::BatchPool();
  ASSERT_NE(pool, nullptr);
  EXPECT_EQ(pool->next, nullptr);
  EXPECT_GE(pool->size, kPoolBufferMinBytes);
  ASSERT_EQ(gpu.maps.size(), 2u);
  EXPECT_EQ(gpu.maps[0], MapMode::WriteDiscard);
  // The first map may discard the old contents, but the second must not: the first draw may still
  // be reading its part of the same buffer.
  EXPECT_EQ(gpu.maps[1], MapMode::WriteNoOverwrite) << "appended within the frame";
  ASSERT_TRUE(Graphics_FrameEnd(true));
  ASSERT_TRUE(Graphics_FrameBegin());
  gpu.maps.clear();
  // More than the first buffer holds: the pool's buffer is restarted, then a new one made.
  const int32_t n = static_cast<int32_t>(kPoolBufferMinBytes / 24) + 6;
  // A textured vertex takes 24 bytes. Dividing the minimum by 24 loses at most 23 bytes and the
  // six extra vertices add 144, so the batch is larger than the minimum whatever its value.
  auto* v = static_cast<VertexTextured*>(Graphics::AllocVerts(kPrimTriangleList, a_, kVertexFormatTextured, n));
  memset(v, 0, static_cast<size_t>(n) * 24);
  Graphics::FlushBatch();
  ASSERT_NE(pool->next, nullptr);
  EXPECT_EQ(pool->next->size, static_cast<uint32_t>(n) * 24) << "a batch larger than the minimum gets its own size";
  EXPECT_EQ(gpu.draws.back().count, static_cast<uint32_t>(n));
}

// 16-bit indices reach 16,384 quads: a longer run draws in parts, each
// part's indices counted from its own first vertex.
TEST_F(BatchTest, QuadsPastOneIndexBufferDrawInPartsFromTheirOwnFirstVertex) {
  // 16,384 quads use 65,536 vertices, exactly the range of a 16-bit index. Two more quads force a
  // second draw of 2 * 6 = 12 indices.
  constexpr int32_t kQuads = 16384 + 2;
  auto* v = static_cast<VertexTextured*>(Graphics::AllocVerts(kPrimQuadList, a_, kVertexFormatTextured, kQuads * 4));
  // x holds the vertex's number in the whole run, so a wrong starting vertex shows up as a wrong
  // x.
  for (int32_t i = 0; i < kQuads * 4; ++i) v[i] = {0, 0, 0xFFFFFFFF, static_cast<float>(i), 0, 0};
  Graphics::FlushBatch();
  std::vector<const test::RecordedDraw*> parts;
  for (const test::RecordedDraw& d : gpu.draws) {
    if (d.texture0 == a_->view) parts.push_back(&d);
  }
  ASSERT_EQ(parts.size(), 2u);
  // The corners of a quad are drawn as (0, 1, 2) and (2, 3, 0). The second part uses the same
  // small indices, but its first vertex is number 65536, so they land on 65536 to 65539.
  const struct {
    size_t part;
    uint32_t count;
    float firstSix[6];
  } kParts[] = {{0, 16384 * 6, {0, 1, 2, 2, 3, 0}}, {1, 12, {65536, 65537, 65538, 65538, 65539, 65536}}};
  for (const auto& p : kParts) {
    const test::RecordedDraw& d = *parts[p.part];
    EXPECT_TRUE(d.indexed) << p.part;
    EXPECT_EQ(d.topology, Topology::TriangleList) << p.part;
    ASSERT_EQ(d.count, p.count) << p.part;
    // The recorded vertices are already looked up through the indices, one for each index, so a
    // shared corner appears more than once and the size follows the index count.
    ASSERT_EQ(d.vertices.size(), size_t{p.count} * sizeof(VertexTextured)) << p.part;
    for (int k = 0; k < 6; ++k) {
      VertexTextured got;
      memcpy(&got, d.vertices.data() + static_cast<size_t>(k) * sizeof got, sizeof got);
      EXPECT_EQ(got.x, p.firstSix[k]) << p.part << " vertex " << k;
    }
  }
  VertexTextured last;
  // The run ends with corners 2, 3, 0, so the second vertex from the end is corner 3 of the last
  // quad, number 65543.
  memcpy(&last, parts[1]->vertices.data() + parts[1]->vertices.size() - 2 * sizeof last, sizeof last);
  EXPECT_EQ(last.x, static_cast<float>(kQuads * 4 - 1)) << "the last quad's (2, 3, 0) ends on its corner 3";
}

TEST_F(BatchTest, AFormatChangeNeverWritesPastTheStagingBlock) {
  // Makes sure a block exists and leaves three small vertices pending, so the next request changes
  // the format while the batch is not empty.
  Strip(kPrimTriangleList, 3);
  const uint32_t bytes = g_Batch.capacityBytes;
  // A model vertex takes 36 bytes, and one more than fits is asked for. With a block of 65536
  // bytes that is 1821 vertices or 65556 bytes, so the block would have to grow to at least
  // 131072.
  auto* v = static_cast<uint8_t*>(
      Graphics::AllocVerts(kPrimTriangleList, a_, kVertexFormatModel, static_cast<int32_t>(bytes / 36) + 1));
  EXPECT_GE(g_Batch.capacityBytes, (bytes / 36 + 1) * 36);
  EXPECT_EQ(g_Batch.capacityBytes & (g_Batch.capacityBytes - 1), 0u) << "a power of two";
  // Writes every byte that was asked for, so a block that was too small would be overrun here.
  memset(v, 0, (bytes / 36 + 1) * 36);
  Graphics::FlushBatch();
}

TEST_F(BatchTest, TheStagingBlockGrowsUntilAFrameOfQuadsIsOneDraw) {
  // 3,000 quads on one texture are 12,000 vertices (four a quad, drawn
  // through shared indices as 18,000): more than the first block holds, so
  // each overflow grows it until the whole frame is one batch.
  ASSERT_TRUE(Graphics_FrameEnd(true));
  // The frame was ended first, so nothing is pending in the block being freed. Resetting the whole
  // record afterwards drops the stale pointer and makes growth start from nothing.
  MemoryManager::Free(g_Batch.staging);
  g_Batch = VertexBatch{};
  std::vector<size_t> drawsPerFrame;
  for (int frame = 0; frame < 3; ++frame) {
    ASSERT_TRUE(Graphics_FrameBegin());
    gpu.draws.clear();
    for (int q = 0; q < 3000; ++q) Quad(a_);
    ASSERT_TRUE(Graphics_FrameEnd(true));
    size_t n = 0, vertices = 0;
    for (const test::RecordedDraw& d : gpu.draws) {
      if (d.count == 0 || d.texture0 != a_->view) continue;  // frame end draws too
      ++n;
      vertices += d.count;
      EXPECT_TRUE(d.indexed) << "frame " << frame;
    }
    EXPECT_EQ(vertices, 18000u) << "frame " << frame;
    drawsPerFrame.push_back(n);
  }
  EXPECT_GT(drawsPerFrame[0], drawsPerFrame[1]) << "the first frame starts small";
  EXPECT_GT(drawsPerFrame[1], drawsPerFrame[2]);
  EXPECT_EQ(drawsPerFrame[2], 1u) << "one draw from the third frame on";
  // 12,000 vertices of 24 bytes are 288,000 bytes, so the smallest power of two that holds the
  // frame is 524,288.
  EXPECT_GE(g_Batch.capacityBytes, 12000u * 24);
  EXPECT_EQ(g_Batch.capacityBytes & (g_Batch.capacityBytes - 1), 0u) << "a power of two";
  // The loop closed its last frame, so one is opened again to leave things as SetUp did.
  ASSERT_TRUE(Graphics_FrameBegin());
}

// A device that wants draws of at most so many vertices gets the run cut
// there, quads whole and in order, the last part holding the rest.
TEST_F(BatchTest, ADeviceLimitCutsARunOfQuadsIntoDrawsOfThatSize) {
  constexpr int32_t kQuads = 3000;
  // A quad counts as four vertices against the limit and is not split, so the quads per draw are
  // the limit divided by 4, rounded down. A limit of 1002 allows 250 and leaves two vertices
  // unused. The 3000 quads then take 3, 12 and 3000 draws.
  const struct {
    uint32_t limit;
    uint32_t quadsADraw;
  } kCases[] = {{4096, 1024}, {1002, 250}, {4, 1}};
  for (const auto& c : kCases) {
    gpu.faults.batchVertexLimit = c.limit;
    // A staging block that holds the whole run, so only the limit cuts it.
    Graphics::AllocVerts(kPrimQuadList, a_, kVertexFormatTextured, kQuads * 4);
    // All the vertices are handed back, so the request only grows the block and adds nothing to
    // draw.
    Graphics::ReturnUnusedVerts(kQuads * 4);
    Graphics::FlushBatch();
    gpu.draws.clear();
    for (int32_t q = 0; q < kQuads; ++q) {
      // Each quad carries its number as x, so the order of the quads can be read back across all
      // the draws.
      const auto x = static_cast<float>(q);
      GR_DrawQuad(a_, 1, 1, 1, 1, x, 0, x, 0, x, 1, x, 1, 0, 0, 1, 1);
    }
    Graphics::FlushBatch();
    std::vector<float> order;
    size_t parts = 0;
    for (const test::RecordedDraw& d : gpu.draws) {
      if (d.texture0 != a_->view) continue;
      ++parts;
      ASSERT_TRUE(d.indexed) << c.limit;
      const uint32_t quads = d.count / 6;
      EXPECT_LE(quads * 4, c.limit) << c.limit;
      // Six indices belong to each quad, and the first of them is corner 0, so stepping by six
      // reads one x per quad.
      for (uint32_t k = 0; k < d.count; k += 6) {
        VertexTextured v;
        memcpy(&v, d.vertices.data() + static_cast<size_t>(k) * sizeof v, sizeof v);
        order.push_back(v.x);
      }
    }
    EXPECT_EQ(parts, (kQuads + c.quadsADraw - 1) / c.quadsADraw) << c.limit;
    ASSERT_EQ(order.size(), static_cast<size_t>(kQuads)) << c.limit;
    for (int32_t q = 0; q < kQuads; ++q) ASSERT_EQ(order[static_cast<size_t>(q)], static_cast<float>(q)) << c.limit;
  }
}

TEST_F(BatchTest, MissingLayoutsDropTheDraw) {
  Graphics_ResetState();
  // Set after the reset and before the device is opened again, because the layouts have to fail
  // while they are being created.
  gpu.faults.failCreates = {"layout"};
  ASSERT_TRUE(Open());
  ASSERT_TRUE(Graphics_FrameBegin());
  console.Clear();
  gpu.draws.clear();
  auto* v = static_cast<VertexColour*>(Graphics::AllocVerts(kPrimTriangleList, nullptr, kVertexFormatColour, 3));
  memset(v, 0, 48);
  Graphics::FlushBatch();
  EXPECT_TRUE(console.Contains("Draw failed due to invalid input layout\n"));
  EXPECT_TRUE(gpu.draws.empty());
  EXPECT_EQ(g_Batch.type, -1) << "the batch is consumed";
  // These textures were made before the reset, so TearDown is given null instead of the old
  // pointers.
  a_ = b_ = nullptr;
}

// A request past the largest staging block is refused whole, before any
// block is sized for it; the batch stays usable and the pending draw is kept.
TEST_F(BatchTest, RequestsPastTheLargestBlockAreRefusedAndTheBatchGoesOn) {
  // 3,000,000 vertices of 24 bytes are 72,000,000 bytes. For 0x7FFFFFFF vertices the product is
  // 51,539,607,528, which would wrap to 4,294,967,272 in 32 bits, so the size has to be checked in
  // a wider type.
  const struct {
    const char* what;
    int32_t vertices;
  } kCases[] = {
      {"72 MB of vertices", 3000000},
      {"a count whose bytes pass 32 bits", 0x7FFFFFFF},
      {"a negative count", -1},
  };
  for (const auto& c : kCases) {
    Quad(a_);
    ASSERT_EQ(Graphics::AllocVerts(kPrimTriangleList, b_, kVertexFormatTextured, c.vertices), nullptr) << c.what;
    // The quad queued before was flushed by the change of texture, and the refused vertices were
    // not added, so the batch is empty.
    EXPECT_EQ(g_Batch.count, 0) << c.what;
    EXPECT_LE(g_Batch.capacityBytes, Graphics::kStagingMaxBytes) << c.what;
    Quad(b_);
    Graphics::FlushBatch();
    ASSERT_GE(gpu.draws.size(), 2u) << c.what;
    EXPECT_EQ(gpu.draws[gpu.draws.size() - 2].texture0, a_->view) << c.what << ": the quad before was drawn";
    EXPECT_EQ(gpu.draws.back().texture0, b_->view) << c.what << ": the quad after draws";
    gpu.draws.clear();
  }
}

// A block that cannot grow (the report returning, as with errors
// suppressed) refuses the request and keeps the block it had.
TEST_F(BatchTest, AFailedGrowthRefusesTheRequestAndKeepsTheBlock) {
  // Gives the batch a block and leaves nothing pending, so the failed request has an old block to
  // fall back on.
  Quad(a_);
  Graphics::FlushBatch();
  const uint8_t* before = g_Batch.staging;
  const uint32_t bytes = g_Batch.capacityBytes;
  ASSERT_NE(before, nullptr);
  void* got = nullptr;
  {
    ErrorSuppressScope quiet;
    // Fails just the next allocation, so nothing else may allocate between this line and the
    // request.
    host::heap::FailNextAllocations(1);
    got = Graphics::AllocVerts(kPrimTriangleList, a_, kVertexFormatTextured, static_cast<int32_t>(bytes / 24) + 6);
  }
  EXPECT_EQ(got, nullptr);
  // The old block can survive only if it is released after the new one has been obtained.
  EXPECT_EQ(g_Batch.staging, before);
  EXPECT_EQ(g_Batch.capacityBytes, bytes);
  EXPECT_EQ(g_Batch.count, 0);
  gpu.draws.clear();
  // Draws from the kept block, with no growth needed, which shows that it is still usable.
  Quad(b_);
  Graphics::FlushBatch();
  ASSERT_EQ(gpu.draws.size(), 1u);
  EXPECT_EQ(gpu.draws[0].texture0, b_->view);
}

}  // namespace
