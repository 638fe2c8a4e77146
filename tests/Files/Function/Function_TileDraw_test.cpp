// draw_tile and draw_tilemap on the OpenGL device: a 16 x 16 tile set of
// four 8-pixel tiles in two columns (image tile 1 red, 2 green, 3 blue),
// each with a white marker pixel at its top-left, drawn into a 64 x 64
// frame and read back; and the depths the batched vertices get.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Files/Background/Background_Class.h"
#include "Files/Background/Background_Main.h"
#include "Files/Code/Code_Function.h"
#include "Files/Function/Function_Layer.h"
#include "Files/Graphics/Graphics_Batch.h"
#include "Files/Graphics/Graphics_BuiltinDraw.h"
#include "Files/Graphics/Graphics_DeviceTexture.h"
#include "Files/Graphics/Graphics_Frame.h"
#include "Files/Graphics/Graphics_Matrix.h"
#include "Files/Graphics/Graphics_Quad.h"
#include "Files/Graphics/Graphics_RenderState.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Room/Room_LayerElements.h"
#include "Files/Room/Room_LayerList.h"
#include "Files/Room/Room_Layers.h"
#include "Files/Room/Room_TilemapDraw.h"
#include "Platform/MemoryManager.h"
#include "support/BuiltinCall.h"
#include "support/GraphicsFixture.h"
#include "support/InstanceWorld.h"
#include "support/LayerTestSupport.h"
#include "support/Values.h"

namespace {

using test::Real;

constexpr uint32_t kGrey = 0xFF404040u, kWhite = 0xFFFFFFFFu;
constexpr uint32_t kColours[4] = {0xFF000000u, 0xFF0000FFu, 0xFF00FF00u, 0xFFFF0000u};
constexpr int32_t kTile = 8;

class TileDrawing : public test::GraphicsFixtureBase {
 protected:
  void SetUp() override {
    GraphicsFixtureBase::SetUp();
    Function_ResetRegistry();
    InitLayerFunctions();
    ASSERT_TRUE(Open(0, 64, 64));
    if (!Graphics::HasDevice()) GTEST_SKIP() << "no OpenGL 3.3 context on this machine";
    ASSERT_TRUE(Graphics_FrameBegin());
    GR_Port_Set(0, 0, 64, 64);
    GR_View_Set2D(0, 0, 64, 64, 0);
    RenderStateManager::SetRenderState(RS_ALPHABLENDENABLE, 0);
    g_DrawColour = 0xFFFFFFFFu;
    g_DrawAlpha = 255;
    // The tile set image, placed at (16, 8) of a 32 x 32 page for the page route.
    std::vector<uint32_t> page(32 * 32, 0);
    std::vector<uint32_t> own(16 * 16, 0);
    for (int32_t y = 0; y < 16; ++y)
      for (int32_t x = 0; x < 16; ++x) {
        const int32_t tile = (y / kTile) * 2 + x / kTile;
        const bool marker = x % kTile == 0 && y % kTile == 0;
        own[y * 16 + x] = page[(y + 8) * 32 + x + 16] = marker ? kWhite : kColours[tile];
      }
    // A trimmed copy for the general route: the frame's first column (in
    // image tile 0, which no index shows) is cut, the rest at (4, 4) of its page.
    std::vector<uint32_t> trimmed(32 * 32, 0);
    for (int32_t y = 0; y < 16; ++y)
      for (int32_t x = 1; x < 16; ++x) trimmed[(y + 4) * 32 + x - 1 + 4] = own[y * 16 + x];
    trimmedTexture_ = GR_Texture_CreateFromBitmap(32, 32, trimmed.data());
    trimmedEntry_ = TexturePageEntry{4, 4, 15, 16, 1, 0, 15, 16, 16, 16, static_cast<int16_t>(trimmedTexture_)};
    ownTexture_ = GR_Texture_CreateFromBitmap(16, 16, own.data());
    pageTexture_ = GR_Texture_CreateFromBitmap(32, 32, page.data());
    ASSERT_GE(ownTexture_, 0);
    ASSERT_GE(pageTexture_, 0);
    entry_ = TexturePageEntry{16, 8, 16, 16, 0, 0, 16, 16, 16, 16, static_cast<int16_t>(pageTexture_)};
    set_.width = set_.height = 16;
    set_.tileWidth = set_.tileHeight = kTile;
    set_.tileColumns = 2;
    set_.tileCount = 4;
    set_.frameCount = 1;
    frames_ = {0, 1, 2, 3};
    set_.tileFrames = frames_.data();
    UseOwnTexture();
    slots_[0] = &set_;
    g_Backgrounds.count = 1;
    g_Backgrounds.backgrounds = slots_;
    g_Backgrounds.names = names_;
    world_.Object(0, "o");
    layer_ = test::LayerWithId(&world_.room, 1, LAYER_TYPE_ROOM);
    console.Clear();  // the device's start-up lines
  }
  void TearDown() override {
    Room_ClearLayers(&world_.room);
    g_Backgrounds = BackgroundTableRecord{};
    set_.pageEntry = nullptr;
    set_.texture = -1;
    set_.tileFrames = nullptr;
    g_LayerDepthForced = false;
    g_LayerForcedDepth = 0;
    g_TilemapGlobalMask = 0x7FFFFFFFu;
    if (Graphics::HasDevice()) Graphics_FrameEnd(false);
    Function_ResetRegistry();
    GraphicsFixtureBase::TearDown();
  }
  void UseOwnTexture() {
    set_.pageEntry = nullptr;
    set_.texture = ownTexture_;
  }
  void UsePage() {
    set_.pageEntry = &entry_;
    set_.texture = -1;
  }
  void UseTrimmedPage() {
    set_.pageEntry = &trimmedEntry_;
    set_.texture = -1;
  }
  void Frame() { Graphics::Clear(kGrey, 0, 1, 1.0f); }
  std::vector<uint32_t> Pixels() {
    uint32_t* p = Graphics::ReadPixels(nullptr, 0, 0, 64, 64);
    std::vector<uint32_t> out(p, p + 64 * 64);
    MemoryManager::Free(p);
    return out;
  }
  void Tile(uint32_t word, float x, float y, int32_t frame = 0, CInstance* self = nullptr) {
    RValue r =
        call_.Call("draw_tile", {Real(0), Real(static_cast<int32_t>(word)), Real(frame), Real(x), Real(y)}, self);
    EXPECT_EQ(r.val, -1);
  }
  // The z of the last vertex in the batch, and how many it holds.
  static float LastDepth() {
    const auto* v = reinterpret_cast<const VertexTextured*>(g_Batch.staging);
    return g_Batch.count > 0 ? v[g_Batch.count - 1].z : -99999.0f;
  }

  test::InstanceWorld world_;
  CLayer* layer_ = nullptr;
  CBackground set_;
  std::vector<uint32_t> frames_;
  TexturePageEntry entry_{}, trimmedEntry_{};
  int32_t ownTexture_ = -1, pageTexture_ = -1, trimmedTexture_ = -1;
  CBackground* slots_[1] = {};
  char name_[8] = "ts_draw";
  char* names_[1] = {name_};
  test::BuiltinCaller call_;
};

TEST_F(TileDrawing, TheMarkerLandsWhereMirrorFlipAndRotateMoveItOnEveryRoute) {
  struct Case {
    const char* what;
    uint32_t word;
    int32_t mx, my;  // the marker inside the 8 x 8 quad
  } cases[] = {
      {"plain", 1, 0, 0},
      {"mirrored", 1 | TILE_MIRROR, 7, 0},
      {"flipped", 1 | TILE_FLIP, 0, 7},
      {"rotated", 1 | TILE_ROTATE, 7, 0},
      {"mirrored and rotated", 1 | TILE_MIRROR | TILE_ROTATE, 7, 7},
      {"flipped and rotated", 1 | TILE_FLIP | TILE_ROTATE, 0, 0},
      {"bit 31 ignored", 1 | 0x80000000u, 0, 0},
  };
  const char* const routes[] = {" (own texture)", " (page)", " (trimmed page, general draw)"};
  for (int route = 0; route < 3; ++route) {
    route == 0 ? UseOwnTexture() : route == 1 ? UsePage() : UseTrimmedPage();
    for (const Case& c : cases) {
      Frame();
      Tile(c.word, 16, 24);
      const std::vector<uint32_t> px = Pixels();
      for (int32_t y = 0; y < kTile; ++y)
        for (int32_t x = 0; x < kTile; ++x) {
          const uint32_t want = x == c.mx && y == c.my ? kWhite : kColours[1];
          ASSERT_EQ(px[(24 + y) * 64 + 16 + x], want) << c.what << routes[route] << " at " << x << "," << y;
        }
      EXPECT_EQ(px[23 * 64 + 16], kGrey) << c.what;
      EXPECT_EQ(px[24 * 64 + 24], kGrey) << c.what;
    }
  }
  EXPECT_EQ(console.All(), "");
}

// A frame past the set's frames, or below 0, wraps into [0, frames): the
// tile's own entries, never its neighbour's.
TEST_F(TileDrawing, FramesWrapIntoTheTilesOwnEntries) {
  set_.frameCount = 4;
  frames_ = {0, 0, 0, 3, 1, 2, 3, 1};  // index 0 (its last entry 3), index 1
  set_.tileCount = 2;
  set_.tileFrames = frames_.data();
  struct Case {
    int32_t frame;
    uint32_t colour;
  } cases[] = {{0, kColours[1]}, {1, kColours[2]}, {5, kColours[2]}, {-1, kColours[1]}, {-2, kColours[3]},
               {-3, kColours[2]}, {-4, kColours[1]}};
  for (const Case& c : cases) {
    Frame();
    Tile(1, 8, 8, c.frame);
    EXPECT_EQ(Pixels()[12 * 64 + 12], c.colour) << c.frame;
  }
}

TEST_F(TileDrawing, EmptyMaskedAndOutOfRangeTilesDrawNothing) {
  Frame();
  const int32_t before = g_Batch.count;
  Tile(0, 8, 8);
  Tile(4, 8, 8);
  EXPECT_EQ(console.All(), "draw_tile() - tile index outside tile set count\n");
  g_TilemapGlobalMask = 0x7FFFFFF0u;
  Tile(3, 8, 8);
  EXPECT_EQ(g_Batch.count, before);
  g_TilemapGlobalMask = 0x7FFFFFFFu;
  // A set without columns or frames has no image tiles.
  set_.tileColumns = 0;
  Tile(1, 8, 8);
  set_.tileColumns = 2;
  set_.frameCount = 0;
  Tile(1, 8, 8);
  EXPECT_EQ(g_Batch.count, before);
  EXPECT_EQ(Pixels()[12 * 64 + 12], kGrey);
}

TEST_F(TileDrawing, DepthsFollowTheForcedDepthTheInstanceAndTheLimit) {
  CInstance* self = world_.Instance(100001, 0);
  self->i_depth = 20000;
  Frame();
  GR_Depth = 7;
  Tile(1, 0, 0, 0, self);
  EXPECT_EQ(LastDepth(), 16000.0f) << "the instance's depth, limited";
  Tile(1, 0, 0);
  EXPECT_EQ(LastDepth(), 7.0f) << "no instance: the current depth";
  g_LayerDepthForced = true;
  g_LayerForcedDepth = 500;
  Tile(1, 0, 0, 0, self);
  EXPECT_EQ(LastDepth(), 500.0f);
  UsePage();
  Tile(1, 0, 0, 0, self);
  EXPECT_EQ(LastDepth(), 500.0f) << "the page route too";
  CLayerTilemapElement* map = Tilemap_Create(&world_.room, 1, 0, 0, 0, 1, 1);
  map->m_pTiles[0] = 2;
  call_.Call("draw_tilemap", {Real(map->m_id), Real(0), Real(0)});
  EXPECT_EQ(LastDepth(), 500.0f);
  // A cropped page entry goes through the general draw, at the current depth.
  entry_.targetWidth = 15;
  entry_.sourceWidth = 15;
  Tile(1, 0, 0, 0, self);
  EXPECT_EQ(LastDepth(), 7.0f);
  TileImageSource source;
  ASSERT_TRUE(Tileset_GetTexCoords(&source, &set_));
  EXPECT_EQ(source.route, TileImageSource::kGeneral);
  entry_.targetWidth = entry_.sourceWidth = 16;
  ASSERT_TRUE(Tileset_GetTexCoords(&source, &set_));
  EXPECT_EQ(source.route, TileImageSource::kPage);
  UseOwnTexture();
  ASSERT_TRUE(Tileset_GetTexCoords(&source, &set_));
  EXPECT_EQ(source.route, TileImageSource::kTexture);
  GR_Depth = 0;
}

// A 3 x 2 map: red, green, empty / blue, 4 and 5. Its mask clears bit 2, so
// 4 becomes empty and 5 shows red; without the mask neither names a tile of
// this four-tile set.
TEST_F(TileDrawing, DrawTilemapDrawsAtThePositionGivenWithTheMasks) {
  CLayerTilemapElement* map = Tilemap_Create(&world_.room, 1, 0, 50, 0, 3, 2);
  const uint32_t cells[] = {1, 2, 0, 3, 4, 5};
  std::copy(cells, cells + 6, map->m_pTiles);
  layer_->m_xoffset = 100;
  layer_->m_visible = 0;
  struct Case {
    uint32_t mask;
    uint32_t shown[6];
  } cases[] = {
      {0x7FFFFFFBu, {kColours[1], kColours[2], kGrey, kColours[3], kGrey, kColours[1]}},
      {0x7FFFFFFFu, {kColours[1], kColours[2], kGrey, kColours[3], kGrey, kGrey}},
  };
  for (const Case& c : cases) {
    map->m_tileMask = c.mask;
    Frame();
    call_.Call("draw_tilemap", {Real(map->m_id), Real(4), Real(4)});
    const std::vector<uint32_t> px = Pixels();
    for (int32_t cell = 0; cell < 6; ++cell) {
      const int32_t x = 4 + (cell % 3) * kTile + 4, y = 4 + (cell / 3) * kTile + 4;
      EXPECT_EQ(px[y * 64 + x], c.shown[cell]) << "cell " << cell << " mask " << std::hex << c.mask;
    }
    EXPECT_EQ(px[4 * 64 + 4], kWhite) << "cell 0's marker at the given position";
  }
  g_TilemapGlobalMask = 0;
  Frame();
  call_.Call("draw_tilemap", {Real(map->m_id), Real(4), Real(4)});
  EXPECT_EQ(Pixels()[8 * 64 + 8], kGrey) << "the global mask empties every cell";
  g_TilemapGlobalMask = 0x7FFFFFFFu;
  // A frame left over from a longer animation is wrapped, not read past the table.
  map->m_animationFrame = 9;
  Frame();
  call_.Call("draw_tilemap", {Real(map->m_id), Real(4), Real(4)});
  EXPECT_EQ(Pixels()[8 * 64 + 8], kColours[1]);
  // On a layer (as the layer drawing calls it): the map's position plus the
  // layer's offsets, and only the cells that meet the culling rectangle.
  map->m_animationFrame = 0;
  map->m_x = 8;
  layer_->m_xoffset = 8;
  Frame();
  const float cull[4] = {24, 0, 64, 64};
  Tilemap_Draw(cull, layer_, map, 40, 40, 0);
  const std::vector<uint32_t> culled = Pixels();
  EXPECT_EQ(culled[4 * 64 + 20], kGrey) << "cell 0 lies left of the culling rectangle";
  EXPECT_EQ(culled[4 * 64 + 28], kColours[2]);
  EXPECT_EQ(culled[44 * 64 + 44], kGrey);
  MemoryManager::Free(map->m_pTiles);
  map->m_pTiles = nullptr;
  call_.Call("draw_tilemap", {Real(map->m_id), Real(4), Real(4)});
  EXPECT_EQ(call_.TakeErrors(), "draw_tilemap() - tilemap element corrupted");
}

}  // namespace
