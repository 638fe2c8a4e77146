#pragma once
// The least of the tile-map layer element and its tile set that the
// tile-map collision tests read: an element of a room's layer with a grid
// of tile words, and the tile set's tile size, animation table and
// collision sprite.
//
// Tile word: bits 0-18 the tile index (0 empty), bit 28 mirror, bit 29
// flip, bits 30-31 the quarter turns.
#include <cstdint>
#include <vector>

struct CRoom;

constexpr uint32_t TILE_INDEX_MASK = 0x7FFFF;
constexpr uint32_t TILE_MIRROR = 0x10000000;
constexpr uint32_t TILE_FLIP = 0x20000000;
constexpr uint32_t TILE_ROTATE_SHIFT = 30;

struct CTileSet {
  int32_t tileWidth = 0;
  int32_t tileHeight = 0;
  int32_t framesPerTile = 1;
  std::vector<uint32_t> animation;  // frame + framesPerTile * tile index -> image tile (0 nothing)
  int32_t collisionSprite = -1;
};

struct CLayerTilemapElement {
  int32_t id = -1;
  CRoom* room = nullptr;
  int32_t layerId = -1;
  float layerX = 0.0f, layerY = 0.0f;  // the layer's offsets
  int32_t tileSet = -1;
  float x = 0.0f, y = 0.0f;
  int32_t width = 0, height = 0;  // cells
  float frame = 0.0f;
  std::vector<uint32_t> data;  // row-major, width * height words
  uint32_t mask = 0xFFFFFFFFu;
};

// Tile sets by index; null for none.
void TileSet_Set(int32_t index, const CTileSet* set);
const CTileSet* TileSet_Get(int32_t index);

// The tile mask every map's words pass through (0x7FFFFFFF at start).
extern uint32_t g_TilemapGlobalMask;

// A tile map on a room's layer, its id from the element id counter; every
// cell empty.
CLayerTilemapElement* Tilemap_Create(CRoom* room, int32_t layerId, int32_t tileSet, float x, float y, int32_t width,
                                     int32_t height);
// The tile-map element of that id in the room, or null.
CLayerTilemapElement* Room_FindTilemapElement(CRoom* room, int32_t id);
// Frees the room's tile maps (null: every one).
void Tilemap_FreeRoom(CRoom* room);
