// Tile words, the global tile mask and the tile-map builtins on maps of a
// room built in memory, with one tile set of 16-pixel tiles (10 tile
// indices) in the background table.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <optional>
#include <vector>

#include "Files/Game/Game_Load.h"
#include "Files/Room/Room_LayerElements.h"
#include "Files/Room/Room_LayerList.h"
#include "Platform/MemoryManager.h"
#include "Files/Room/Room_Layers.h"
#include "Files/Room/Room_TilemapCells.h"
#include "support/LayerBuiltinWorld.h"
#include "support/LayerTestSupport.h"

namespace {

using test::Real;

// A room layer named "tiles" holds a map of 3 columns by 2 rows. The cells lie row by row in
// m_pTiles, so column 1 of row 1 is index 1 * 3 + 1 = 4; the tests write and check cells by that
// index.
class TilemapBuiltins : public test::LayerBuiltinWorld {
 protected:
  void SetUp() override {
    LayerBuiltinWorld::SetUp();
    // After the load, which empties the background table.
    slot_.emplace(16, 5, 10);
    layer_ = Layer_Create(room_, 0, "tiles", LAYER_TYPE_ROOM);
    map_ = Tilemap_Create(room_, layer_->m_id, 0, 0, 0, 3, 2);
    ASSERT_NE(map_, nullptr);
  }
  RValue Id() const { return Real(map_->m_id); }

  // The slot goes first because it was put in last, on top of the loaded world; the base class
  // then takes down the world it built.
  void TearDown() override {
    slot_.reset();
    LayerBuiltinWorld::TearDown();
  }
  CBackground& Set() { return slot_->set; }

  // Optional, since a plain member would be built before SetUp runs and the load would then empty
  // the table under it.
  std::optional<test::TileSetSlot> slot_;
  CLayer* layer_ = nullptr;
  CLayerTilemapElement* map_ = nullptr;
};

TEST_F(TilemapBuiltins, TileWordsAreTakenApartAndPutTogether) {
  struct Case {
    const char* name;
    std::vector<double> args;
    double result;
  } cases[] = {
      {"tile_set_index", {0x30000005, 7}, 0x30000007},
      {"tile_set_index", {0, 0x80001}, 0x80001},  // an index past 19 bits sets upper bits
      {"tile_set_empty", {0x30000007}, 0x30000000},
      {"tile_get_empty", {0x30000000}, 1},
      {"tile_get_empty", {0x30000001}, 0},
      {"tile_set_flip", {0, 0.5}, 0},
      {"tile_set_flip", {0, 0.51}, 0x20000000},
      {"tile_set_mirror", {0x10000003, 0}, 3},
      {"tile_set_mirror", {3, 1}, 0x10000003},
      {"tile_set_rotate", {3, 1}, 0x40000003},
      {"tile_set_rotate", {0x40000003, 0}, 3},
      // Bit 31 set comes back negative.
      {"tile_set_index", {-2147483648.0, 1}, -2147483647.0},
      {"tile_set_flip", {-2147483648.0, 1}, -2147483648.0 + 0x20000000},
      {"tile_get_index", {0x30000007}, 7},
      {"tile_get_index", {-1}, 0x7FFFF},
      {"tile_get_flip", {0x20000000}, 1},
      {"tile_get_flip", {0x50000000}, 0},
      {"tile_get_mirror", {0x10000000}, 1},
      {"tile_get_rotate", {0x40000000}, 1},
      {"tile_get_rotate", {-2147483648.0}, 0},
  };
  for (const Case& c : cases) {
    std::vector<RValue> args;
    for (double d : c.args) args.push_back(Real(d));
    EXPECT_EQ(Num(c.name, args), c.result) << c.name << " " << c.args[0];
  }
}

// 4294967295 does not fit a signed 32-bit number, so reading it back unchanged rules out a signed
// conversion, which would give -1. With the mask at 0 a masked read would return 0, but the cell
// still gives its 3.
TEST_F(TilemapBuiltins, TheGlobalMaskIsUnsignedAndHidesNothingStored) {
  EXPECT_EQ(Num("tilemap_get_global_mask", {}), 0x7FFFFFFF);
  Call("tilemap_set_global_mask", {Real(4294967295.0)});
  EXPECT_EQ(Num("tilemap_get_global_mask", {}), 4294967295.0);
  Call("tilemap_set", {Id(), Real(3), Real(1), Real(1)});
  Call("tilemap_set_global_mask", {Real(0)});
  EXPECT_EQ(g_TilemapGlobalMask, 0u);
  EXPECT_EQ(Num("tilemap_get", {Id(), Real(1), Real(1)}), 3) << "the stored word, unmasked";
}

TEST_F(TilemapBuiltins, SettingACellChecksTheEffectiveIndexAndTheCell) {
  EXPECT_EQ(Num("tilemap_set", {Id(), Real(9), Real(0), Real(0)}), 1);
  // The tile set has 10 indices, 0 to 9, so 9 is the last one accepted and 10 the first refused.
  EXPECT_EQ(Num("tilemap_set", {Id(), Real(10), Real(1), Real(0)}), 0);
  EXPECT_EQ(Console(), "tilemap_set() - tile index outside tile set size\n");
  // 4294967280 is 0xFFFFFFF0, which clears the low four bits: 0xA & 0xFFFFFFF0 is 0. The index
  // check looks at this masked value, while the cell receives the unmasked word.
  Call("tilemap_set_mask", {Id(), Real(4294967280.0)});
  EXPECT_EQ(Num("tilemap_get_mask", {Id()}), 4294967280.0);
  EXPECT_EQ(Num("tilemap_set", {Id(), Real(0xA), Real(1), Real(0)}), 1) << "the effective index is 0";
  EXPECT_EQ(map_->m_pTiles[1], 0xAu) << "stored as given";
  struct Cell {
    double column, row;
  } outside[] = {{3, 0}, {0, -1}, {-1, 0}, {0, 2}};
  // One step past each of the four edges. Setting gives 0 and reading gives -1, and unlike a bad
  // index neither prints a message, which the empty console after the loop confirms.
  for (const Cell& c : outside) {
    EXPECT_EQ(Num("tilemap_set", {Id(), Real(1), Real(c.column), Real(c.row)}), 0);
    EXPECT_EQ(Num("tilemap_get", {Id(), Real(c.column), Real(c.row)}), -1);
  }
  EXPECT_EQ(Console(), "");
  // Without a tile set no index is refused.
  Call("tilemap_tileset", {Id(), Real(5)});
  EXPECT_EQ(Num("tilemap_get_tileset", {Id()}), 5);
  // The map mask is still in force, but 400 is 0x190 and keeps its value under it, so the index
  // checked would be far past 9 if there were a tile set to compare with.
  EXPECT_EQ(Num("tilemap_set", {Id(), Real(400), Real(2), Real(1)}), 1);
  Call("tilemap_get_tile_width", {Id()});
  EXPECT_EQ(Errors(), "tilemap_get_tile_width() - could not find tileset for this map");
  // A map without cells.
  CLayerTilemapElement* empty = Tilemap_Create(room_, layer_->m_id, 0, 0, 0, 0, 0);
  EXPECT_EQ(Num("tilemap_set", {Real(empty->m_id), Real(1), Real(0), Real(0)}), 0);
  EXPECT_EQ(Console(), "tilemap_set() - tilemap is 0 by 0, not setting anything\n");
  Call("tilemap_get", {Real(empty->m_id), Real(0), Real(0)});
  EXPECT_EQ(Errors(), "tilemap_get() - tilemap element corrupted");
}

TEST_F(TilemapBuiltins, ReadingCellsByColumnAndByPixel) {
  // Bit 31 makes this word 2147483650 when read from a cell, where the tile_set builtins would
  // hand back a negative number.
  map_->m_pTiles[4] = 0x80000002u;
  EXPECT_EQ(Num("tilemap_get", {Id(), Real(1), Real(1)}), 2147483650.0);
  // The layer offset and the map's own position add up, so the left edge of the map lies at pixel
  // 100 + 20 = 120. tilemap_get_x reports just the map's 20.
  layer_->m_xoffset = 100;
  Call("tilemap_x", {Id(), Real(20)});
  EXPECT_EQ(Num("tilemap_get_x", {Id()}), 20);
  map_->m_pTiles[0] = 7;
  EXPECT_EQ(Num("tilemap_get_at_pixel", {Id(), Real(120), Real(0)}), 7);
  EXPECT_EQ(Num("tilemap_get_at_pixel", {Id(), Real(119.5), Real(0)}), -1);
  // Three columns of 16 pixels cover 120 up to but not including 168.
  EXPECT_EQ(Num("tilemap_get_at_pixel", {Id(), Real(120 + 48), Real(0)}), -1) << "the right edge is outside";
  // Relative to the map the point is (40, 20): 40 / 16 = 2.5 gives column 2, and 20 / 16 = 1.25
  // gives row 1.
  EXPECT_EQ(Num("tilemap_get_cell_x_at_pixel", {Id(), Real(120 + 40), Real(20)}), 2);
  EXPECT_EQ(Num("tilemap_get_cell_y_at_pixel", {Id(), Real(120 + 40), Real(20)}), 1);
  // 17 / 16 falls in column 1 and 31.9 / 16 still in row 1, which is cell 4.
  EXPECT_EQ(Num("tilemap_set_at_pixel", {Id(), Real(3), Real(120 + 17), Real(31.9)}), 1);
  EXPECT_EQ(map_->m_pTiles[4], 3u);
  EXPECT_EQ(Num("tilemap_set_at_pixel", {Id(), Real(10), Real(120), Real(0)}), 0);
  EXPECT_EQ(Console(), "tilemap_set_at_pixel() - tile index outside tile set count\n");
  Call("tilemap_clear", {Id(), Real(5)});
  for (int i = 0; i < 6; ++i) EXPECT_EQ(map_->m_pTiles[i], 5u) << i;
}

TEST_F(TilemapBuiltins, TheLastFractionOfTheRightEdgeGivesTheWidthAsTheColumn) {
  // Dividing by 16 is exact in binary, dividing by 3 is not. Five columns of 3 pixels end at 15,
  // and the largest float below 15 is still inside the map, yet the column comes back as 5
  // although the last one is 4. Code that indexes cells with this result has to allow for it.
  Set().tileWidth = 3;
  Call("tilemap_set_width", {Id(), Real(5)});
  EXPECT_EQ(Num("tilemap_get_cell_x_at_pixel", {Id(), Real(std::nextafter(15.0f, 0.0f)), Real(0)}), 5);
}

TEST_F(TilemapBuiltins, ResizingKeepsTheCommonCornerAndNeverGoesBelowOneCell) {
  for (uint32_t i = 0; i < 6; ++i) map_->m_pTiles[i] = i + 1;
  Call("tilemap_set_width", {Id(), Real(5)});
  EXPECT_EQ(Num("tilemap_get_width", {Id()}), 5);
  const std::vector<uint32_t> wide(map_->m_pTiles, map_->m_pTiles + 10);
  // Each row keeps its own cells and is padded with zeros, so 4 moves from index 3 to index 5.
  // Carrying the words over in one block would put it in the first row.
  EXPECT_EQ(wide, (std::vector<uint32_t>{1, 2, 3, 0, 0, 4, 5, 6, 0, 0}));
  Call("tilemap_set_width", {Id(), Real(0)});
  EXPECT_EQ(Num("tilemap_get_width", {Id()}), 1);
  EXPECT_EQ(map_->m_pTiles[0], 1u);
  EXPECT_EQ(map_->m_pTiles[1], 4u);
  Call("tilemap_set_height", {Id(), Real(-3)});
  EXPECT_EQ(Num("tilemap_get_height", {Id()}), 1);
  // A size past the ceiling is refused and changes nothing.
  Call("tilemap_set_width", {Id(), Real(2147483647.0)});
  EXPECT_EQ(Num("tilemap_get_width", {Id()}), 1);
  EXPECT_EQ(Console(), "tilemap_set_width() - tilemap too large, not resizing\n");
}

TEST_F(TilemapBuiltins, PixelBuiltinsAndClearNeedTheMapOnALayer) {
  map_->m_pTiles[0] = 2;
  // The pixel builtins need the layer to place the map, so without one they fail, while those that
  // work by column and row go on. The pointer is put back at the end so that tear-down meets the
  // map as it was created.
  CLayer* holder = map_->m_layer;
  map_->m_layer = nullptr;
  struct Case {
    const char* name;
    std::vector<RValue> args;
    bool found;
  } cases[] = {
      {"tilemap_get_at_pixel", {Id(), Real(1), Real(1)}, false},
      {"tilemap_get_cell_x_at_pixel", {Id(), Real(1), Real(1)}, false},
      {"tilemap_get_cell_y_at_pixel", {Id(), Real(1), Real(1)}, false},
      {"tilemap_get", {Id(), Real(0), Real(0)}, true},
      {"tilemap_get_width", {Id()}, true},
  };
  for (const Case& c : cases) EXPECT_EQ(Num(c.name, c.args) != -1, c.found) << c.name;
  Call("tilemap_clear", {Id(), Real(9)});
  EXPECT_EQ(map_->m_pTiles[0], 2u);
  EXPECT_EQ(Num("tilemap_set_at_pixel", {Id(), Real(1), Real(1), Real(1)}), 0);
  map_->m_layer = holder;
  Console();
}

// Cells packed in the package image, as a room asset holds them: a run of
// three 5s, then the words 1, 2 and 3.
TEST_F(TilemapBuiltins, ReadingAnAssetsCellThroughTheTargetRoomUnpacksItOnce) {
  std::vector<uint8_t> image(64, 0xEE);
  const uint8_t packed[] = {0x82, 5, 0, 0, 0, 0x03, 1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0};
  memcpy(image.data() + 8, packed, sizeof packed);
  const std::vector<uint8_t> before = image;
  // The reader is global, so its view is swapped for the test's image and put back at the end of
  // the test.
  const PackageView saved = PackageReader.image;
  PackageReader.image = PackageView{image.data(), static_cast<uint32_t>(image.size())};

  CRoom* asset = Room_Get(1);
  CLayer* layer = Layer_Create(asset, 0, "far_tiles", LAYER_TYPE_ROOM);
  CLayerTilemapElement* map = Tilemap_Create(asset, layer->m_id, 0, 0, 0, 3, 2);
  // The cells made by Tilemap_Create are released before the pointer is aimed into the image;
  // afterwards nothing would hold their address.
  MemoryManager::Free(map->m_pTiles);
  map->m_pTiles = reinterpret_cast<uint32_t*>(image.data() + 8);
  // The map belongs to room 1, so its id is found only once that room is the target.
  Call("layer_set_target_room", {Real(1)});
  EXPECT_EQ(Num("tilemap_get", {Real(map->m_id), Real(0), Real(1)}), 1);
  const uint32_t* unpacked = map->m_pTiles;
  // The first read moves the cells out of the image and redirects the map's pointer. Later reads
  // must keep that same pointer, or each read would unpack again.
  EXPECT_FALSE(PackageReader.image.Contains(unpacked));
  EXPECT_EQ(Num("tilemap_get", {Real(map->m_id), Real(2), Real(0)}), 5);
  EXPECT_EQ(Num("tilemap_get", {Real(map->m_id), Real(2), Real(1)}), 3);
  EXPECT_EQ(map->m_pTiles, unpacked) << "unpacked once";
  EXPECT_EQ(image, before) << "the package image is left as it was";
  EXPECT_EQ(Num("tilemap_get_width", {Real(map->m_id)}), 3);
  // Listing a layer's elements unpacks what is still packed.
  CLayerTilemapElement* other = Tilemap_Create(asset, layer->m_id, 0, 0, 0, 3, 2);
  MemoryManager::Free(other->m_pTiles);
  other->m_pTiles = reinterpret_cast<uint32_t*>(image.data() + 8);
  Call("layer_get_all_elements", {Text("far_tiles")});
  EXPECT_FALSE(PackageReader.image.Contains(other->m_pTiles));
  EXPECT_EQ(other->m_pTiles[5], 3u);
  // The image vector dies with this test while the map stays in its room. A pointer still aimed
  // into the vector is dropped, so that nothing later uses or frees memory the vector owned.
  if (PackageReader.image.Contains(map->m_pTiles)) map->m_pTiles = nullptr;
  PackageReader.image = saved;
}

}  // namespace
