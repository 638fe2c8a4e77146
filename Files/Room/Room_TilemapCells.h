#pragma once
// A tile map's cells: the tile word's parts, the packed cells of a room
// asset unpacked on first touch, resizing, and the cell under a room
// position. Main thread only.
#include <cstdint>

#include "Files/Room/Room_LayerElements.h"
#include "Files/Room/Room_Layers.h"

class CBackground;

// Everything of a word but its index.
constexpr uint32_t TILE_ALL_BUT_INDEX = 0xFFF80000;
// The most cells a tile map may have (1 GiB of words would be a script's
// mistake, not a map).
constexpr int64_t kTilemapMaxCells = int64_t{1} << 26;

// The word drawing and the tile collisions interpret: stored AND the map's
// mask AND the global mask.
inline uint32_t Tilemap_EffectiveWord(const CLayerTilemapElement* map, uint32_t stored) {
  return stored & map->m_tileMask & g_TilemapGlobalMask;
}

// The image tile the word shows at the whole animation frame (wrapped into
// [0, frames per tile)), 0 for none: empty, an index not below the tile
// count, or a set without frames.
uint32_t TileSet_ImageTile(const CBackground* set, uint32_t word, int64_t frame);
// The whole frame of an animation position (truncated; 0 for one that is
// not finite or not representable).
int64_t TileSet_WholeFrame(float frame);

// Whether the cells still lie in the package image (packed).
bool Tilemap_CellsArePacked(const CLayerTilemapElement* map);
// Packed cells become an owned array of width x height words (null for no
// cells); the package image is left as it is. False when memory ran out
// (the map keeps its packed cells).
// The packed cells of a map still in the package image into `count` cells.
void Tilemap_UnpackPackedInto(const CLayerTilemapElement* map, uint32_t* cells, int64_t count);
bool Tilemap_EnsureUnpacked(CLayerTilemapElement* map);
// Sizes below 1 count as 1; the common top-left corner is kept, new cells
// are empty. False, and nothing changed, when the size passes the ceiling
// or memory ran out.
bool Tilemap_Resize(CLayerTilemapElement* map, int32_t width, int32_t height);

// The cell under (x, y): the origin is the map's position plus its layer's
// offsets. column and row are the unlimited ones (the right or bottom edge's
// last fraction of a pixel may give the width or height).
bool Tilemap_CellAtPixel(const CLayerTilemapElement* map, const CBackground* set, float x, float y, int32_t* column,
                         int32_t* row);
