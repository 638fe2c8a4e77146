// Tile maps written into the batch on the recording device: which cells
// are visited, which image tile each shows (read back from the quads'
// texture coordinates), and how the batch is reserved and handed back.
#include "Files/Room/Room_LayerElements.h"
#include "Files/Room/Room_LayerList.h"
#include "Files/Room/Room_TilemapDraw.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Files/Background/Background_Class.h"
#include "Files/Background/Background_Main.h"
#include "Files/Graphics/Graphics_Batch.h"
#include "Files/Graphics/Graphics_BuiltinDraw.h"
#include "Files/Graphics/Graphics_Frame.h"
#include "Files/Graphics/Graphics_Matrix.h"
#include "Files/Graphics/Graphics_Quad.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Room/Room_Layers.h"
#include "support/GraphicsFixture.h"
#include "support/InstanceWorld.h"
#include "support/LayerTestSupport.h"

namespace {

constexpr int32_t kTile = 8;

// A tile set image of eight 8 x 8 image tiles in one row (64 x 8) on its
// own texture; index t at frame f shows image tile t + f (index 0 none).
class TilemapBatch : public test::GraphicsFixture {
 protected:
  void SetUp() override {
    GraphicsFixture::SetUp();
    ASSERT_TRUE(Open(0, 64, 48));
    ASSERT_TRUE(Graphics_FrameBegin());
    std::vector<uint32_t> pixels(64 * 8, 0xFFFFFFFFu);
    texture_ = GR_Texture_CreateFromBitmap(64, 8, pixels.data());
    ASSERT_GE(texture_, 0);
    slot_.set.width = 64;
    slot_.set.height = 8;
    slot_.set.texture = texture_;
    world_.Object(0, "o");
    layer_ = test::LayerWithId(&world_.room, 1, LAYER_TYPE_ROOM);
    GR_Depth = 0;
  }
  void TearDown() override {
    Room_ClearLayers(&world_.room);
    g_TilemapGlobalMask = 0x7FFFFFFFu;
    g_SpriteCullDisabled = 0;
    Graphics_FrameEnd(false);
    GraphicsFixture::TearDown();
  }
  CLayerTilemapElement* Map(int32_t width, int32_t height, uint32_t fill) {
    CLayerTilemapElement* map = Tilemap_Create(&world_.room, 1, 0, 0, 0, width, height);
    for (int64_t k = 0; k < static_cast<int64_t>(width) * height; ++k) map->m_pTiles[k] = fill;
    return map;
  }
  // The image tile of each quad in the batch (its top-left u over the tile's u size).
  static std::vector<int32_t> Images() {
    std::vector<int32_t> out;
    const auto* v = reinterpret_cast<const VertexTextured*>(g_Batch.staging);
    for (int32_t k = 0; k + 5 < g_Batch.count; k += 6) out.push_back(static_cast<int32_t>(std::lround(v[k].u * 8)));
    return out;
  }
  // The room x of each quad's left edge.
  static std::vector<float> Lefts() {
    std::vector<float> out;
    const auto* v = reinterpret_cast<const VertexTextured*>(g_Batch.staging);
    for (int32_t k = 0; k + 5 < g_Batch.count; k += 6) out.push_back(v[k].x);
    return out;
  }
  static std::vector<uint32_t> DrawnCounts(const test::GpuRecorder& gpu) {
    std::vector<uint32_t> out;
    for (const test::RecordedDraw& d : gpu.draws) out.push_back(d.count);
    return out;
  }

  test::TileSetSlot slot_{kTile, 8, 8};
  test::InstanceWorld world_;
  CLayer* layer_ = nullptr;
  int32_t texture_ = -1;
};

// A map of 100 x 100 cells in view reserves 2730 quads at a time (each
// reservation draws the one before), the last reservation only what is
// left of the range; nothing is left over.
TEST_F(TilemapBatch, ReservesInBlocksAndLeavesNothingOver) {
  const CLayerTilemapElement* map = Map(100, 100, 1);
  const float view[4] = {0, 0, 800, 800};
  Graphics::FlushBatch();
  gpu.draws.clear();
  Tilemap_Draw(view, layer_, map, 0, 0, 0);
  EXPECT_EQ(g_Batch.count, 1810 * 6);
  EXPECT_EQ(DrawnCounts(gpu), (std::vector<uint32_t>{2730 * 6, 2730 * 6, 2730 * 6}));
}

// Empty cells, cells masked empty and cells showing no image tile only
// shorten the reservation; their room goes back to the batch.
TEST_F(TilemapBatch, CellsThatShowNothingHandTheirRoomBack) {
  CLayerTilemapElement* map = Map(8, 1, 0);
  const uint32_t cells[8] = {1, 0, TILE_MIRROR, 2, 9, 3 | 0x100, 4, 0};
  std::copy(cells, cells + 8, map->m_pTiles);
  map->m_tileMask = ~0x100u;
  const float view[4] = {0, 0, 64, 8};
  Graphics::FlushBatch();
  Tilemap_Draw(view, layer_, map, 0, 0, 0);
  // 9 is past the tile count; 3 | 0x100 loses 0x100 to the element's mask.
  EXPECT_EQ(Images(), (std::vector<int32_t>{1, 2, 3, 4}));
  EXPECT_EQ(Lefts(), (std::vector<float>{0, 24, 40, 48}));
  g_TilemapGlobalMask = 0x7FFFFFFEu;
  Graphics::FlushBatch();
  Tilemap_Draw(view, layer_, map, 0, 0, 0);
  EXPECT_EQ(Images(), (std::vector<int32_t>{2, 2, 4}));
}

// Which cells are visited: those meeting the view (truncated toward zero
// from the truncated position, the end one past the view's edge), or every
// cell while culling is off.
TEST_F(TilemapBatch, OnlyTheCellsThatCanTouchTheViewAreVisited) {
  const CLayerTilemapElement* map = Map(8, 1, 1);
  struct Case {
    const char* what;
    float view[4];
    float x;
    uint8_t cullOff;
    std::vector<float> lefts;
  } cases[] = {
      {"inside", {16, 0, 31, 8}, 0, 0, {16, 24}},
      {"edge touching", {0, 0, 8, 8}, 0, 0, {0, 8}},
      {"wholly left of the map", {-40, 0, -20, 8}, 0, 0, {}},
      {"past the map's end", {100, 0, 200, 8}, 0, 0, {}},
      {"fraction truncated", {0, 0, 20, 8}, 10.7f, 0, {10, 18}},
      {"culling off", {100, 0, 200, 8}, 0, 1, {0, 8, 16, 24, 32, 40, 48, 56}},
      {"below the map", {0, 40, 64, 48}, 0, 0, {}},
  };
  for (const Case& c : cases) {
    g_SpriteCullDisabled = c.cullOff;
    Graphics::FlushBatch();
    Tilemap_Draw(c.view, nullptr, map, c.x, 0, 0);
    EXPECT_EQ(Lefts(), c.lefts) << c.what;
  }
}

// The animation frame is truncated and wrapped into the set's frames; a
// tile set slot that is missing, or has no columns or frames, draws nothing.
TEST_F(TilemapBatch, FramesAndUnusableTileSets) {
  slot_.set.frameCount = 4;
  slot_.set.tileCount = 2;
  slot_.table = {0, 0, 0, 0, 1, 2, 3, 4};
  slot_.Refill();
  CLayerTilemapElement* map = Map(1, 1, 1);
  const float view[4] = {0, 0, 64, 48};
  struct Frame {
    float frame;
    int32_t image;
  } frames[] = {{0, 1}, {2.9f, 3}, {5, 2}, {-1, 4}, {-0.5f, 1}, {NAN, 1}};
  for (const Frame& f : frames) {
    map->m_animationFrame = f.frame;
    Graphics::FlushBatch();
    Tilemap_Draw(view, layer_, map, 0, 0, 0);
    EXPECT_EQ(Images(), std::vector<int32_t>{f.image}) << f.frame;
  }
  map->m_animationFrame = 0;
  struct Unusable {
    const char* what;
    int32_t index, columns, frames;
  } unusable[] = {{"negative index", -1, 8, 4}, {"past the table", 1, 8, 4}, {"no columns", 0, 0, 4},
                  {"no frames", 0, 8, 0}};
  for (const Unusable& u : unusable) {
    map->m_backgroundIndex = u.index;
    slot_.set.tileColumns = u.columns;
    slot_.set.frameCount = u.frames;
    Graphics::FlushBatch();
    Tilemap_Draw(view, layer_, map, 0, 0, 0);
    EXPECT_EQ(g_Batch.count, 0) << u.what;
  }
}

// An image tile beyond the image's columns x rows is not read from outside it.
TEST_F(TilemapBatch, AnImageTileOutsideTheImageIsSkipped) {
  slot_.table = {0, 1, 7, 8};
  slot_.set.tileCount = 4;
  slot_.Refill();
  CLayerTilemapElement* map = Map(3, 1, 0);
  const uint32_t cells[3] = {1, 2, 3};
  std::copy(cells, cells + 3, map->m_pTiles);
  const float view[4] = {0, 0, 64, 48};
  Graphics::FlushBatch();
  Tilemap_Draw(view, layer_, map, 0, 0, 0);
  EXPECT_EQ(Images(), (std::vector<int32_t>{1, 7}));
}

// Orientation swaps texture coordinates: corners top-left, top-right,
// bottom-left of the first triangle, as (u, v) in tile units of tile 1.
TEST_F(TilemapBatch, OrientationSwapsTheCoordinates) {
  CLayerTilemapElement* map = Map(1, 1, 0);
  struct Case {
    uint32_t bits;
    float tl[2], tr[2], bl[2];
  } cases[] = {
      {0, {1, 0}, {2, 0}, {1, 1}},
      {TILE_MIRROR, {2, 0}, {1, 0}, {2, 1}},
      {TILE_FLIP, {1, 1}, {2, 1}, {1, 0}},
      {TILE_ROTATE, {1, 1}, {1, 0}, {2, 1}},
      {TILE_MIRROR | TILE_ROTATE, {2, 1}, {2, 0}, {1, 1}},
  };
  const float view[4] = {0, 0, 64, 48};
  for (const Case& c : cases) {
    map->m_pTiles[0] = 1 | c.bits;
    Graphics::FlushBatch();
    Tilemap_Draw(view, layer_, map, 0, 0, 0);
    ASSERT_EQ(g_Batch.count, 6);
    const auto* v = reinterpret_cast<const VertexTextured*>(g_Batch.staging);
    const float got[6] = {v[0].u * 8, v[0].v, v[1].u * 8, v[1].v, v[2].u * 8, v[2].v};
    const float want[6] = {c.tl[0], c.tl[1], c.tr[0], c.tr[1], c.bl[0], c.bl[1]};
    for (int k = 0; k < 6; ++k) EXPECT_FLOAT_EQ(got[k], want[k]) << std::hex << c.bits << " at " << k;
  }
}

}  // namespace
