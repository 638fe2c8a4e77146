/*
 * Manages the cell array of a tile-map element, which is either packed data inside the loaded
 * package image or a heap array the map owns. The address alone tells the two apart, so code that
 * indexes cells must first call Tilemap_EnsureUnpacked, as Tilemap_Resize does. The remaining
 * functions turn a room position into a cell, and a tile word with a frame into an image tile.
 */
#include "Files/Room/Room_TilemapCells.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Files/Background/Background_Class.h"
#include "Files/Base/PackageState.h"
#include "Files/Room/Room_Tiles.h"
#include "Platform/MemoryManager.h"

namespace {

uint32_t* NewCells(int64_t count) {
  if (count <= 0) return nullptr;
  return static_cast<uint32_t*>(
      MemoryManager::CheckedAlloc(static_cast<uint64_t>(count) * sizeof(uint32_t), __FILE__, __LINE__, true));
}

// Packed cells are part of the image, not an allocation of their own, so they must not reach Free.
void FreeOwnedCells(uint32_t* cells) {
  if (cells != nullptr && !PackageReader.image.Contains(cells)) MemoryManager::Free(cells);
}

}  // namespace

bool Tilemap_CellsArePacked(const CLayerTilemapElement* map) {
  return map != nullptr && map->m_pTiles != nullptr && PackageReader.image.Contains(map->m_pTiles);
}

// Also true for a null map or one without cells, as there is nothing to unpack. On failure the map
// keeps its packed cells.
bool Tilemap_EnsureUnpacked(CLayerTilemapElement* map) {
  if (!Tilemap_CellsArePacked(map)) return true;
  const int64_t count = static_cast<int64_t>(std::max(map->m_mapWidth, 0)) * std::max(map->m_mapHeight, 0);
  if (count > kTilemapMaxCells) return false;
  uint32_t* cells = NewCells(count);
  if (count > 0 && cells == nullptr) return false;
  if (cells != nullptr) Tilemap_UnpackPackedInto(map, cells, count);
  // Replaced only after unpacking, which reads the stream through this pointer. The old one lies
  // in the image, so it is not freed.
  map->m_pTiles = cells;
  return true;
}

void Tilemap_UnpackPackedInto(const CLayerTilemapElement* map, uint32_t* cells, int64_t count) {
  // The stream may run to the image's end, no further.
  const auto* packed = reinterpret_cast<const uint8_t*>(map->m_pTiles);
  const uint8_t* end = PackageReader.image.base + PackageReader.image.size;
  Tilemap_UnpackCells(packed, static_cast<uint64_t>(end - packed), cells, static_cast<int32_t>(count));
}

bool Tilemap_Resize(CLayerTilemapElement* map, int32_t width, int32_t height) {
  if (map == nullptr) return false;
  // Compared before clamping, so an unchanged size succeeds at once and leaves packed cells
  // packed.
  if (width == map->m_mapWidth && height == map->m_mapHeight) return true;
  // A map keeps at least one cell each way: 0 by 5 becomes 1 by 5.
  const int32_t w = std::max(width, 1), h = std::max(height, 1);
  if (static_cast<int64_t>(w) * h > kTilemapMaxCells) return false;
  if (!Tilemap_EnsureUnpacked(map)) return false;
  uint32_t* cells = NewCells(static_cast<int64_t>(w) * h);
  if (cells == nullptr) return false;
  if (map->m_pTiles != nullptr) {
    const int32_t rows = std::min(h, map->m_mapHeight), columns = std::min(w, map->m_mapWidth);
    // Rows are copied one at a time because their starts move with the width: going from 4 to 6
    // columns, row 1 moves from cell 4 to cell 6.
    for (int32_t r = 0; r < rows && columns > 0; ++r)
      memcpy(cells + static_cast<size_t>(r) * w, map->m_pTiles + static_cast<size_t>(r) * map->m_mapWidth,
             static_cast<size_t>(columns) * sizeof(uint32_t));
  }
  FreeOwnedCells(map->m_pTiles);
  map->m_pTiles = cells;
  map->m_mapWidth = w;
  map->m_mapHeight = h;
  return true;
}

// The column and row are written only when the result is true.
bool Tilemap_CellAtPixel(const CLayerTilemapElement* map, const CBackground* set, float x, float y, int32_t* column,
                         int32_t* row) {
  if (map == nullptr || set == nullptr || set->tileWidth <= 0 || set->tileHeight <= 0) return false;
  const float ox = map->m_x + (map->m_layer != nullptr ? map->m_layer->m_xoffset : 0.0f);
  const float oy = map->m_y + (map->m_layer != nullptr ? map->m_layer->m_yoffset : 0.0f);
  const float px = x - ox, py = y - oy;
  const auto pw = static_cast<float>(static_cast<int64_t>(set->tileWidth) * map->m_mapWidth);
  const auto ph = static_cast<float>(static_cast<int64_t>(set->tileHeight) * map->m_mapHeight);
  // Written as a negated test so that NaN is refused too. Ten columns of 32 pixels accept 0 up to,
  // but not including, 320.
  if (!(px >= 0.0f && px < pw && py >= 0.0f && py < ph)) return false;
  const float rw = 1.0f / static_cast<float>(set->tileWidth), rh = 1.0f / static_cast<float>(set->tileHeight);
  *column = static_cast<int32_t>(std::floor(px * rw));
  *row = static_cast<int32_t>(std::floor(py * rh));
  return true;
}

// Drops the fraction towards zero, 2.9 to 2 and -1.5 to -1; NaN, infinities and values too large
// for the cast give 0.
int64_t TileSet_WholeFrame(float frame) {
  const double f = std::trunc(static_cast<double>(frame));
  return f > -9.0e18 && f < 9.0e18 ? static_cast<int64_t>(f) : 0;
}

uint32_t TileSet_ImageTile(const CBackground* set, uint32_t word, int64_t frame) {
  const uint32_t index = word & TILE_INDEX_MASK;
  if (index == 0 || set == nullptr || set->frameCount <= 0 || set->tileFrames == nullptr ||
      static_cast<int64_t>(index) >= set->tileCount)
    return 0;
  // A frame behind or past the set's frames (a set changed under the map, a
  // frame counted down) wraps into them.
  const int64_t n = set->frameCount;
  // The second remainder brings negatives into range: with 4 frames, -1 becomes 3 and 9 becomes 1.
  if (frame < 0 || frame >= n) frame = (frame % n + n) % n;
  // Each tile's frames lie together: tile 3, frame 1 of 4 is entry 13.
  return set->tileFrames[static_cast<int64_t>(index) * n + frame];
}
