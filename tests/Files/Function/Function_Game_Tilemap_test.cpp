// Tile maps as collision targets: a 4 x 2 map of 16-pixel cells at (0, 0)
// whose cell (0, 0) shows tile 1, (1, 1) tile 2 and (2, 0) tile 3, whose
// image tile is 0 (so it never hits).
#include "Files/Function/Function_Game_Tilemap.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Files/Code/Code_Function.h"
#include "Files/Function/Function_Game.h"
#include "Files/Game/Game_Load.h"
#include "Files/Room/Room_LayerElements.h"
#include "Files/Room/Room_LayerList.h"
#include "Files/Room/Room_Layers.h"
#include "Files/Support/Support_Data_Structures_Lists.h"
#include "Platform/MemoryManager.h"
#include "support/LayerTestSupport.h"
#include "support/BuiltinCall.h"
#include "support/CollisionWorld.h"
#include "support/GCTestSupport.h"
#include "support/Values.h"

namespace {

using test::Real;

class TilemapTests : public ::testing::Test {
 protected:
  void SetUp() override {
    world_.Object(0, "obj_mover");
    slot_.table = {0, 1, 2, 0};
    slot_.Refill();
    set_.collisionSprite = world_.sprites.Add(test::SolidSquare(64, 0));
    test::LayerWithId(&world_.world.room, 1, LAYER_TYPE_ROOM);
    map_ = Tilemap_Create(&world_.world.room, 1, 0, 0, 0, 4, 2);
    map_->m_pTiles[0] = 1;
    map_->m_pTiles[1 + 4] = 2;
    map_->m_pTiles[2] = 3;
    ref_ = test::Ref(RefKind::Tilemap, map_->m_id);
  }
  void TearDown() override {
    Room_ClearLayers(&world_.world.room);
    g_TilemapGlobalMask = 0x7FFFFFFFu;
    Function_ResetRegistry();
  }
  bool Point(float x, float y) { return Tilemap_PointPlace(&ref_, nullptr, x, y); }
  // A precise 64 x 16 image whose tile 1 (x 16-31) is solid only in its left half.
  void HalfSolidTileSet() {
    test::SpriteDesc desc;
    desc.width = 64;
    desc.height = 16;
    desc.collisionKind = 1;
    desc.solid = [](int32_t x, int32_t, int32_t) { return x >= 16 && x < 24; };
    set_.collisionSprite = world_.sprites.Add(desc);
  }

  test::CollisionWorld world_;
  test::TileSetSlot slot_{16, 4, 4};
  CBackground& set_ = slot_.set;
  CLayerTilemapElement* map_ = nullptr;
  RValue ref_{};
  test::BuiltinCaller call_;
};

TEST_F(TilemapTests, PointsMeetShownTilesAndTheRightAndBottomEdgesAreOutside) {
  struct Case {
    float x, y;
    bool hit;
  } cases[] = {{0, 0, true},          {5, 5, true},   {20, 5, false}, {40, 5, false},   {20, 20, true},
               {63.9f, 31.9f, false}, {64, 5, false}, {5, 32, false}, {-0.1f, 5, false}};
  for (const Case& c : cases) EXPECT_EQ(Point(c.x, c.y), c.hit) << c.x << "," << c.y;
  // Bit 31 is cleared by the global mask; the index bits are 0-18.
  map_->m_pTiles[0] = 0x80000001u;
  EXPECT_TRUE(Point(5, 5));
  map_->m_pTiles[0] = 0x00080000u;  // index bits clear: empty
  EXPECT_FALSE(Point(5, 5));
  map_->m_pTiles[0] = 1;
  g_TilemapGlobalMask = 0;
  EXPECT_FALSE(Point(5, 5));
  g_TilemapGlobalMask = 0x7FFFFFFFu;
  map_->m_tileMask = 0xFFFFFFFEu;
  EXPECT_FALSE(Point(5, 5));
}

TEST_F(TilemapTests, AMissingTileSetIsReportedAndTheInstanceIsAlwaysRestored) {
  CInstance* self = world_.Instance(100001, 0, set_.collisionSprite, 100, 100);
  self->Compute_BoundingBox(false);
  const float box[4] = {self->i_bbox[0], self->i_bbox[1], self->i_bbox[2], self->i_bbox[3]};
  g_Backgrounds.count = 0;
  EXPECT_FALSE(Point(5, 5));
  EXPECT_FALSE(Tilemap_InstancePlace(self, &ref_, nullptr, 0, 0));
  EXPECT_EQ(call_.TakeErrors(),
            "Tilemap_PointPlace() - could not find tileset for this map|"
            "Tilemap_InstancePlace() - could not find tileset for this map");
  EXPECT_EQ(self->i_x, 100.0f);
  g_Backgrounds.count = 1;
  CDsList hits;
  EXPECT_TRUE(Tilemap_InstancePlace(self, &ref_, &hits, 0, 0));
  EXPECT_EQ(hits.m_Size, 1);
  EXPECT_FALSE(Tilemap_InstancePlace(self, &ref_, nullptr, 200, 200));
  EXPECT_EQ(self->i_x, 100.0f);
  EXPECT_EQ(self->i_y, 100.0f);
  for (int k = 0; k < 4; ++k) EXPECT_EQ(self->i_bbox[k], box[k]);
}

TEST_F(TilemapTests, ShapesVisitOnlyTheCellsUnderThem) {
  EXPECT_TRUE(Tilemap_CollisionRect(&ref_, nullptr, false, 10, 10, 12, 12));
  EXPECT_FALSE(Tilemap_CollisionRect(&ref_, nullptr, false, 17, 1, 30, 14));  // cell (1, 0) only
  // An edge on a cell boundary takes in the cell beyond it.
  EXPECT_TRUE(Tilemap_CollisionRect(&ref_, nullptr, false, 20, 2, 32, 16));
  EXPECT_FALSE(Tilemap_CollisionRect(&ref_, nullptr, false, -40, -40, -20, -20));
  EXPECT_FALSE(Tilemap_CollisionRect(&ref_, nullptr, false, 70, 40, 90, 50));
  EXPECT_TRUE(Tilemap_CollisionLine(&ref_, nullptr, false, 40, 24, 0, 24));
  EXPECT_FALSE(Tilemap_CollisionLine(&ref_, nullptr, false, 17, 2, 47, 2));
  EXPECT_TRUE(Tilemap_CollisionEllipse(&ref_, nullptr, false, 18, 18, 30, 30));
  EXPECT_FALSE(Tilemap_CollisionEllipse(&ref_, nullptr, false, 30, 30, 18, 18));  // given reversed: no samples
}

TEST_F(TilemapTests, PreciseTestsLookAtTheTileSetsMask) {
  HalfSolidTileSet();
  EXPECT_TRUE(Point(3, 5));
  EXPECT_FALSE(Point(12, 5));
  EXPECT_TRUE(Tilemap_CollisionRect(&ref_, nullptr, true, 2, 2, 4, 4));
  EXPECT_FALSE(Tilemap_CollisionRect(&ref_, nullptr, true, 10, 2, 15, 4));
  EXPECT_TRUE(Tilemap_CollisionRect(&ref_, nullptr, false, 10, 2, 15, 4));
  EXPECT_FALSE(Tilemap_CollisionEllipse(&ref_, nullptr, true, 10, 2, 15, 6));
  // Mirrored, the solid half is on the right: a sample at the left edge maps
  // to the right edge of the image tile.
  map_->m_pTiles[0] = 1 | TILE_MIRROR;
  EXPECT_FALSE(Point(3, 5));
  EXPECT_TRUE(Point(12, 5));
  EXPECT_TRUE(Tilemap_CollisionRect(&ref_, nullptr, true, 10, 2, 15, 4));
}

TEST_F(TilemapTests, PreciseLinesAndInstancesMeetOnlyTheSolidPixels) {
  HalfSolidTileSet();  // cell (0, 0) solid at x 0-7
  const struct {
    float x1, y1, x2, y2;
    bool precise, hit;
  } lines[] = {
      {10, 2, 15, 6, true, false},  // over the empty half
      {10, 2, 15, 6, false, true},  // the cell counts when not precise
      {15, 3, 4, 3, true, true},    // given right to left, into the solid half
      {3, -10, 3, 40, true, true},  // steep, through the solid half
      {12, -10, 12, 40, true, false},
      {-20, 20, -5, 31, true, false},
  };
  for (const auto& c : lines)
    EXPECT_EQ(Tilemap_CollisionLine(&ref_, nullptr, c.precise, c.x1, c.y1, c.x2, c.y2), c.hit)
        << c.x1 << "," << c.y1 << " " << c.x2 << "," << c.y2 << (c.precise ? " precise" : "");

  // A 4 x 4 solid instance (origin 0, 0): placed over the empty half it misses, over the solid half it hits.
  const int32_t square = world_.sprites.Add(test::SolidSquare(4, 0));
  CInstance* self = world_.Instance(100001, 0, square, 100, 100);
  EXPECT_FALSE(Tilemap_InstancePlace(self, &ref_, nullptr, 10, 4));
  EXPECT_TRUE(Tilemap_InstancePlace(self, &ref_, nullptr, 5, 4));
  EXPECT_EQ(self->i_x, 100.0f);
  map_->m_pTiles[0] = 1 | TILE_MIRROR;
  EXPECT_TRUE(Tilemap_InstancePlace(self, &ref_, nullptr, 10, 4)) << "mirrored, the solid half is on the right";
}

TEST_F(TilemapTests, TheAnimationFrameIsWrappedAndIndicesPastTheTileSetAreEmpty) {
  // A frame left over from a tile set with more frames still shows a tile.
  map_->m_animationFrame = 4;
  EXPECT_TRUE(Point(5, 5));
  map_->m_animationFrame = -1;
  EXPECT_TRUE(Point(5, 5));
  map_->m_animationFrame = 0;
  // Index 4 lies past the four entries of a one-frame set.
  slot_.table = {0, 1, 2, 0, 1};
  slot_.Refill();
  set_.frameCount = 2;
  set_.tileCount = 2;
  map_->m_pTiles[0] = 2;
  EXPECT_FALSE(Point(5, 5)) << "index 2 of two-frame tiles needs entries 4 and 5";
  set_.frameCount = 0;
  EXPECT_FALSE(Point(5, 5)) << "no frames, no division";
}

TEST_F(TilemapTests, APackageTileSetWithoutCollisionDataMeetsNothingAndIsNotMissing) {
  set_.collisionSprite = -1;
  EXPECT_FALSE(Point(5, 5));
  EXPECT_EQ(call_.TakeErrors(), "");
}

// Cells of a room asset point into the package image until first read.
TEST_F(TilemapTests, PackedCellsAreUnpackedBeforeTheTestsReadThem) {
  std::vector<uint8_t> image(32, 0);
  const uint8_t packed[] = {0x87, 1, 0, 0, 0};  // eight cells of tile 1
  std::copy(packed, packed + sizeof packed, image.begin() + 4);
  const PackageView saved = PackageReader.image;
  PackageReader.image = PackageView{image.data(), static_cast<uint32_t>(image.size())};
  MemoryManager::Free(map_->m_pTiles);
  map_->m_pTiles = reinterpret_cast<uint32_t*>(image.data() + 4);
  EXPECT_TRUE(Point(40, 20)) << "cell (2, 1) holds tile 1 once unpacked";
  EXPECT_FALSE(PackageReader.image.Contains(map_->m_pTiles));
  if (PackageReader.image.Contains(map_->m_pTiles)) map_->m_pTiles = nullptr;
  PackageReader.image = saved;
}

TEST_F(TilemapTests, ImageCornersFollowMirrorFlipAndRotation) {
  struct Case {
    uint32_t word;
    std::vector<float> corners;
  } cases[] = {
      {1, {16, 0, 32, 0, 32, 16, 16, 16}},
      {1 | TILE_MIRROR, {32, 0, 16, 0, 16, 16, 32, 16}},
      {1 | TILE_FLIP, {16, 16, 32, 16, 32, 0, 16, 0}},
      {1 | TILE_ROTATE, {16, 16, 16, 0, 32, 0, 32, 16}},
      // Mirrored and turned: the image's bottom-right shows at the top-left.
      {1 | TILE_MIRROR | TILE_ROTATE, {32, 16, 32, 0, 16, 0, 16, 16}},
      // Bit 31 is not a turn.
      {1 | 0x80000000u, {16, 0, 32, 0, 32, 16, 16, 16}},
      {1 | 0xC0000000u, {16, 16, 16, 0, 32, 0, 32, 16}},
  };
  for (const Case& c : cases) {
    std::vector<float> got(8);
    Tile_GetImageCorners(got.data(), 0, 1, 16, 16, c.word);
    EXPECT_EQ(got, c.corners) << std::hex << c.word;
  }
}

TEST_F(TilemapTests, CollisionBuiltinsTakeTileMapsAlongsideInstances) {
  Function_ResetRegistry();
  Function_Game_Register();
  CInstance* other = world_.Instance(100002, 0, set_.collisionSprite, 0, 0);
  RValue targets = gctest::NewArray();
  gctest::SetElement(&targets, 0, ref_);
  gctest::SetElement(&targets, 1, Real(0));
  RValue first = call_.Call("collision_point", {Real(5), Real(5), targets, Real(0), Real(0)});
  EXPECT_EQ(first.v64, ref_.v64);
  const int32_t list = DsList_Create();
  EXPECT_EQ(call_.Number("collision_rectangle_list",
                         {Real(0), Real(0), Real(10), Real(10), targets, Real(0), Real(0), Real(list), Real(0)}),
            2.0);
  CDsList* l = DsList_Get(list);
  ASSERT_EQ(l->m_Size, 2);
  EXPECT_EQ(l->m_Elements.items[0].v64, ref_.v64);
  EXPECT_EQ(l->m_Elements.items[1].v64,
            (static_cast<int64_t>(RefKind::Instance) << 32) | static_cast<uint32_t>(other->i_id));
  // Ordered: the instance at (0, 0) and the map at (0, 0) are both at the
  // centre's distance; move the map away and it comes last.
  l->Clear();
  map_->m_x = -1;
  other->SetPosition(1, 1);
  EXPECT_EQ(call_.Number("collision_rectangle_list",
                         {Real(0), Real(0), Real(10), Real(10), targets, Real(0), Real(0), Real(list), Real(1)}),
            2.0);
  ASSERT_EQ(l->m_Size, 2);
  EXPECT_EQ(l->m_Elements.items[0].v64,
            (static_cast<int64_t>(RefKind::Instance) << 32) | static_cast<uint32_t>(other->i_id));
  EXPECT_EQ(l->m_Elements.items[1].v64, ref_.v64);
  DsList_Destroy(list);
  FreeRValue(&targets);
  EXPECT_EQ(call_.TakeErrors(), "");
}

}  // namespace
