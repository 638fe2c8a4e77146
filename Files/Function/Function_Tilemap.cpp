// The builtins that read and change one tile map (its tile set, position,
// size, mask, cells and frame) and those that take tile words apart and
// put them together, with the global tile mask.
#include <cstdio>

#include "Files/Background/Background_Class.h"
#include "Files/Background/Background_Main.h"
#include "Files/Base/Console.h"
#include "Files/Code/Code_Args.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/RValue.h"
#include "Files/Function/Function_LayerArgs.h"
#include "Files/Function/Function_Layer_Handlers.h"
#include "Files/Room/Room_LayerElements.h"
#include "Files/Room/Room_LayerList.h"
#include "Files/Room/Room_Layers.h"
#include "Files/Room/Room_TilemapCells.h"

namespace {

// ---- Tile words ----

void WordResult(RValue* result, uint32_t word) { LayerResult_Number(result, static_cast<int32_t>(word)); }

// Shared by the flip, mirror and rotate setters. The other bits of the word pass through
// unchanged, and nothing is stored in a map: the script gets the new word back.
void SetBit(RValue* result, int32_t argc, RValue* args, const char* name, uint32_t bit) {
  LayerResult_Number(result, -1);
  if (!LayerArgs_Count(name, argc, 2)) return;
  const auto word = static_cast<uint32_t>(QVGI32(args, 0));
  // The switch is read as a real and compared with one half, so 1 sets the bit while 0.5, 0 and
  // negative values clear it.
  WordResult(result, QVGF(args, 1) > 0.5f ? word | bit : word & ~bit);
}

// Masks out one part of a tile word and moves it down. The shift has to equal the position of the
// mask's lowest bit, or the part comes back scaled.
void GetPart(RValue* result, int32_t argc, RValue* args, const char* name, uint32_t mask, int shift) {
  LayerResult_Number(result, -1);
  if (!LayerArgs_Count(name, argc, 1)) return;
  // The word is made unsigned before the shift, so that a set top bit cannot be smeared downwards.
  LayerResult_Number(result, (static_cast<uint32_t>(QVGI32(args, 0)) & mask) >> shift);
}

// ---- Tile maps ----

// The tile map of argument 0 after the count check; missingLine prints the
// builtin's not-found line.
CLayerTilemapElement* Map(RValue* result, double preset, const char* name, int32_t argc, RValue* args, int32_t wanted,
                          bool onLayer, bool missingLine) {
  // The preset is written before any check, so callers can simply return on null and the script
  // still gets a defined value. Null stands for a wrong argument count as well as for a map that
  // was not found; missingLine affects only the second case.
  LayerResult_Number(result, preset);
  if (!LayerArgs_Count(name, argc, wanted)) return nullptr;
  CLayerTilemapElement* map = LayerArgs_Tilemap(Layer_GetTargetRoom(), args, 0, onLayer);
  if (map == nullptr && missingLine) ErrorConsole->Output("%s() - couldn't find specified tilemap\n", name);
  return map;
}

// The two cell setters; the count message is given whole (tilemap_set's ends with a newline).
CLayerTilemapElement* BoolMap(RValue* result, const char* name, const char* countMessage, int32_t argc, RValue* args,
                              bool onLayer) {
  // False is the answer until a caller has really stored a cell and writes true.
  SetRValueBool(result, false);
  if (!LayerArgs_CountSays(argc, 4, countMessage)) return nullptr;
  CLayerTilemapElement* map = LayerArgs_Tilemap(Layer_GetTargetRoom(), args, 0, onLayer);
  if (map == nullptr) ErrorConsole->Output("%s() - couldn't find specified tilemap\n", name);
  return map;
}

// Cells to read or write: the no-cells error, then unpacked.
bool HasCells(CLayerTilemapElement* map, const char* message) {
  // A map without a cell array raises the caller's message, while a failed unpack returns false
  // quietly. The pointer is tested again after unpacking because callers index the array straight
  // away.
  if (map->m_pTiles == nullptr) {
    QVError("%s", message);
    return false;
  }
  return Tilemap_EnsureUnpacked(map) && map->m_pTiles != nullptr;
}

// Looks the tile set up afresh on each call, as the map holds only an index. Null comes back after
// the error is raised, so callers must test for it.
const CBackground* SetOf(const CLayerTilemapElement* map, const char* message) {
  const CBackground* set = Background_GetByIndex(map->m_backgroundIndex);
  if (set == nullptr) QVError("%s", message);
  return set;
}

// Cells lie row by row: in a map 10 wide, column 3 of row 2 is item 2 * 10 + 3 = 23. There is no
// range check, so callers go through CellInMap or Limit first, and the cells must be unpacked.
// Widening before the multiplication keeps a large map from overflowing 32 bits. The returned
// reference lets the setters assign through it.
uint32_t& CellAt(CLayerTilemapElement* map, int32_t column, int32_t row) {
  return map->m_pTiles[static_cast<size_t>(row) * static_cast<size_t>(map->m_mapWidth) + static_cast<size_t>(column)];
}

// The test is made on the word as Tilemap_EffectiveWord gives it for this map, not on the raw
// argument, though the setters store the raw word. With tileCount 16, index 15 fits and 16 does
// not.
bool IndexFits(const CLayerTilemapElement* map, const CBackground* set, uint32_t word) {
  return static_cast<int64_t>(Tilemap_EffectiveWord(map, word) & TILE_INDEX_MASK) < set->tileCount;
}

// The upper bounds are exclusive: a map 10 wide has columns 0 to 9.
bool CellInMap(const CLayerTilemapElement* map, int32_t column, int32_t row) {
  return column >= 0 && column < map->m_mapWidth && row >= 0 && row < map->m_mapHeight;
}

// Pulls a cell position to the nearest cell of the map: in a map 10 wide, column 12 becomes 9 and
// column -1 becomes 0. The map must be at least 1 by 1, because a width of 0 would give column -1.
void Limit(const CLayerTilemapElement* map, int32_t* column, int32_t* row) {
  *column = *column < 0 ? 0 : (*column >= map->m_mapWidth ? map->m_mapWidth - 1 : *column);
  *row = *row < 0 ? 0 : (*row >= map->m_mapHeight ? map->m_mapHeight - 1 : *row);
}

// Changes one dimension and passes the other as it stands: a 20 by 15 map given width 30 is
// resized to 30 by 15. A missing map is passed over without a message, and the result stays -1
// also when the resize succeeds.
void Resize(RValue* result, const char* name, int32_t argc, RValue* args, bool width) {
  CLayerTilemapElement* map = Map(result, -1, name, argc, args, 2, false, false);
  if (map == nullptr) return;
  const int32_t size = QVGI32(args, 1);
  if (!Tilemap_Resize(map, width ? size : map->m_mapWidth, width ? map->m_mapHeight : size))
    ErrorConsole->Output("%s() - tilemap too large, not resizing\n", name);
}

// Serves three builtins, chosen by what: 1 gives the column, 2 the row and any other value the
// tile word. Until one of them is known the result is the -1 set by Map.
void GetAtPixel(RValue* result, const char* name, int32_t argc, RValue* args, int what) {
  CLayerTilemapElement* map = Map(result, -1, name, argc, args, 3, true, true);
  if (map == nullptr) return;
  // The messages are made only when they are raised: these run per frame.
  if (map->m_pTiles == nullptr) {
    QVError("%s() - tilemap element corrupted", name);
    return;
  }
  // The tile set is needed even for the column and row queries, since Tilemap_CellAtPixel takes it
  // to turn a pixel into a cell.
  const CBackground* set = Background_GetByIndex(map->m_backgroundIndex);
  if (set == nullptr) {
    QVError("%s() - could not find tileset for this map", name);
    return;
  }
  const float x = QVGF(args, 1), y = QVGF(args, 2);
  int32_t column = 0, row = 0;
  // A pixel that yields no cell leaves -1 without a message.
  if (!Tilemap_CellAtPixel(map, set, x, y, &column, &row)) return;
  // The position queries return here, before unpacking, because they never read a cell.
  if (what == 1) return LayerResult_Number(result, column);
  if (what == 2) return LayerResult_Number(result, row);
  if (!Tilemap_EnsureUnpacked(map) || map->m_pTiles == nullptr) return;
  // CellAt checks nothing, so the position is brought inside the map before the read.
  Limit(map, &column, &row);
  LayerResult_Number(result, CellAt(map, column, row));
}

}  // namespace

// ---- Tile words ----

void F_TileSetEmpty(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  LayerResult_Number(result, -1);
  if (!LayerArgs_Count("tile_set_empty", argc, 1)) return;
  // Clears the index bits and keeps all others, so a mirrored tile turned empty still carries its
  // mirror bit.
  WordResult(result, static_cast<uint32_t>(QVGI32(args, 0)) & TILE_ALL_BUT_INDEX);
}

void F_TileSetIndex(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  LayerResult_Number(result, -1);
  if (!LayerArgs_Count("tile_set_index", argc, 2)) return;
  const auto word = static_cast<uint32_t>(QVGI32(args, 0));
  // The old index is cleared before the new one is merged in; without that, index 5 set over index
  // 2 would give 7.
  WordResult(result, (word & TILE_ALL_BUT_INDEX) | static_cast<uint32_t>(QVGI32(args, 1)));
}

void F_TileSetFlip(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  SetBit(result, argc, args, "tile_set_flip", TILE_FLIP);
}
void F_TileSetMirror(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  SetBit(result, argc, args, "tile_set_mirror", TILE_MIRROR);
}
void F_TileSetRotate(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  SetBit(result, argc, args, "tile_set_rotate", TILE_ROTATE);
}

void F_TileGetEmpty(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  LayerResult_Number(result, -1);
  if (!LayerArgs_Count("tilemap_tile_get_empty", argc, 1)) return;
  // Only the index decides: a word with index 0 counts as empty even when its flip, mirror or
  // rotate bit is set.
  LayerResult_Number(result, (static_cast<uint32_t>(QVGI32(args, 0)) & TILE_INDEX_MASK) == 0 ? 1 : 0);
}
void F_TileGetIndex(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  GetPart(result, argc, args, "tilemap_tile_get_index", TILE_INDEX_MASK, 0);
}
void F_TileGetFlip(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  // The shifts in these three getters belong to their masks; if a tile bit moves, its mask and its
  // shift have to change together.
  GetPart(result, argc, args, "tilemap_tile_get_flip", TILE_FLIP, 29);
}
void F_TileGetMirror(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  GetPart(result, argc, args, "tilemap_tile_get_mirror", TILE_MIRROR, 28);
}
void F_TileGetRotate(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  GetPart(result, argc, args, "tilemap_tile_get_rotate", TILE_ROTATE, 30);
}

void F_TilemapSetGlobalMask(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  LayerResult_Number(result, -1);
  if (!LayerArgs_Count("tilemap_set_global_mask", argc, 1)) return;
  // Replaces one value shared by all tile maps; no stored cell is touched. The result stays -1
  // rather than giving the old mask.
  g_TilemapGlobalMask = QVGU32(args, 0);
}

void F_TilemapGetGlobalMask(RValue* result, CInstance*, CInstance*, int32_t, RValue*) {
  LayerResult_Number(result, g_TilemapGlobalMask);
}

// ---- Tile maps ----

void F_TilemapTileset(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  // The index is stored without a lookup, and existing cells are not checked against the new set.
  // A set that does not exist shows up later, when SetOf or GetAtPixel looks for it.
  if (CLayerTilemapElement* map = Map(result, -1, "tilemap_tileset", argc, args, 2, false, false))
    map->m_backgroundIndex = QVGI32(args, 1);
}
void F_TilemapX(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  // The position is simply overwritten; the cells do not change, and the script gets -1 back
  // whether or not the map was found.
  if (CLayerTilemapElement* map = Map(result, -1, "tilemap_x", argc, args, 2, false, false)) map->m_x = QVGF(args, 1);
}
void F_TilemapY(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  if (CLayerTilemapElement* map = Map(result, -1, "tilemap_y", argc, args, 2, false, false)) map->m_y = QVGF(args, 1);
}

// Stores a word at a given cell. Argument 1 is the word, 2 the column and 3 the row; the answer is
// true only once the cell has been written.
void F_TilemapSet(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  CLayerTilemapElement* map =
      BoolMap(result, "tilemap_set", "tilemap_set() - wrong number of arguments\n", argc, args, false);
  if (map == nullptr) return;
  // A map without cells gets a console line here, whereas the pixel setter raises an error through
  // HasCells.
  if (map->m_pTiles == nullptr) {
    ErrorConsole->Output("tilemap_set() - tilemap is 0 by 0, not setting anything\n");
    return;
  }
  if (!Tilemap_EnsureUnpacked(map) || map->m_pTiles == nullptr) return;
  const int32_t column = QVGI32(args, 2), row = QVGI32(args, 3);
  // A position outside the map is refused with false and no message; it is not pulled to the edge
  // as in the pixel setter.
  if (!CellInMap(map, column, row)) return;
  const CBackground* set = Background_GetByIndex(map->m_backgroundIndex);
  const auto word = static_cast<uint32_t>(QVGI32(args, 1));
  // A missing tile set does not stop the write: there is no tile count to check against, so the
  // word is stored as given.
  if (set != nullptr && !IndexFits(map, set, word)) {
    ErrorConsole->Output("tilemap_set() - tile index outside tile set size\n");
    return;
  }
  CellAt(map, column, row) = word;
  SetRValueBool(result, true);
}

void F_TilemapSetAtPixel(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  CLayerTilemapElement* map =
      BoolMap(result, "tilemap_set_at_pixel", "tilemap_set_at_pixel() - wrong number of arguments", argc, args, true);
  if (map == nullptr || !HasCells(map, "tilemap_set_at_pixel() - tilemap element corrupted\n")) return;
  // Unlike in tilemap_set the tile set is required, because the pixel cannot be turned into a cell
  // without it.
  const CBackground* set = SetOf(map, "tilemap_set_at_pixel() - could not find tileset for this map\n");
  if (set == nullptr) return;
  const float x = QVGF(args, 2), y = QVGF(args, 3);
  int32_t column = 0, row = 0;
  // With no cell under the pixel the answer stays false, and the tile word is not even read.
  if (!Tilemap_CellAtPixel(map, set, x, y, &column, &row)) return;
  const auto word = static_cast<uint32_t>(QVGI32(args, 1));
  if (!IndexFits(map, set, word)) {
    ErrorConsole->Output("tilemap_set_at_pixel() - tile index outside tile set count\n");
    return;
  }
  // Has to run before CellAt, which would otherwise write outside the array for a position beyond
  // the last cell.
  Limit(map, &column, &row);
  CellAt(map, column, row) = word;
  SetRValueBool(result, true);
}

void F_TilemapGetTileset(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  if (const CLayerTilemapElement* map = Map(result, -1, "tilemap_get_tileset", argc, args, 1, false, false))
    LayerResult_Number(result, map->m_backgroundIndex);
}

// The tile size belongs to the tile set, not to the map, so a map whose set is missing raises an
// error and leaves -1. The width and height of the map in cells need no tile set.
void F_TilemapGetTileWidth(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  if (const CLayerTilemapElement* map = Map(result, -1, "tilemap_get_tile_width", argc, args, 1, false, false))
    if (const CBackground* set = SetOf(map, "tilemap_get_tile_width() - could not find tileset for this map"))
      LayerResult_Number(result, set->tileWidth);
}

void F_TilemapGetTileHeight(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  if (const CLayerTilemapElement* map = Map(result, -1, "tilemap_get_tile_height", argc, args, 1, false, false))
    if (const CBackground* set = SetOf(map, "tilemap_get_tile_height() - could not find tileset for this map"))
      LayerResult_Number(result, set->tileHeight);
}

void F_TilemapGetWidth(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  if (const CLayerTilemapElement* map = Map(result, -1, "tilemap_get_width", argc, args, 1, false, false))
    LayerResult_Number(result, map->m_mapWidth);
}
void F_TilemapGetHeight(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  if (const CLayerTilemapElement* map = Map(result, -1, "tilemap_get_height", argc, args, 1, false, false))
    LayerResult_Number(result, map->m_mapHeight);
}
// Both size setters go through Resize, which tells them apart by the last argument.
void F_TilemapSetWidth(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  Resize(result, "tilemap_set_width", argc, args, true);
}
void F_TilemapSetHeight(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  Resize(result, "tilemap_set_height", argc, args, false);
}
void F_TilemapGetX(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  if (const CLayerTilemapElement* map = Map(result, -1, "tilemap_get_x", argc, args, 1, false, false))
    LayerResult_Number(result, map->m_x);
}
void F_TilemapGetY(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  if (const CLayerTilemapElement* map = Map(result, -1, "tilemap_get_y", argc, args, 1, false, false))
    LayerResult_Number(result, map->m_y);
}

// Arguments 1 and 2 are the column and the row. The raw stored word is returned, with its
// orientation bits and without either mask applied here.
void F_TilemapGet(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  CLayerTilemapElement* map = Map(result, -1, "tilemap_get", argc, args, 3, false, true);
  if (map == nullptr || !HasCells(map, "tilemap_get() - tilemap element corrupted")) return;
  const int32_t column = QVGI32(args, 1), row = QVGI32(args, 2);
  // A cell outside the map leaves the -1 from Map and prints nothing.
  if (CellInMap(map, column, row)) LayerResult_Number(result, CellAt(map, column, row));
}

void F_TilemapGetAtPixel(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  // The last argument selects what GetAtPixel returns: 0 here for the word, 1 and 2 below for the
  // column and row.
  GetAtPixel(result, "tilemap_get_at_pixel", argc, args, 0);
}
void F_TilemapGetCellXAtPixel(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  GetAtPixel(result, "tilemap_get_cell_x_at_pixel", argc, args, 1);
}
void F_TilemapGetCellYAtPixel(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  GetAtPixel(result, "tilemap_get_cell_y_at_pixel", argc, args, 2);
}

// Fills the map with one word, which need not be an empty tile. The word is not compared with the
// tile count, and the result stays -1 after the fill.
void F_TilemapClear(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  CLayerTilemapElement* map = Map(result, -1, "tilemap_clear", argc, args, 2, true, false);
  if (map == nullptr || !HasCells(map, "tilemap_clear() - tilemap element corrupted")) return;
  const auto word = static_cast<uint32_t>(QVGI32(args, 1));
  // The product is formed in size_t for the same reason as in CellAt. HasCells has already made
  // sure that the cells are unpacked, so they can be written in one flat run.
  const size_t cells = static_cast<size_t>(map->m_mapWidth) * static_cast<size_t>(map->m_mapHeight);
  for (size_t i = 0; i < cells; ++i) map->m_pTiles[i] = word;
}

// Sets the mask of this map alone, apart from the global one. It is read as unsigned so that the
// top bit can be part of a mask, and the stored cells stay as they are.
void F_TilemapSetMask(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  if (CLayerTilemapElement* map = Map(result, -1, "tilemap_set_mask", argc, args, 2, false, true))
    map->m_tileMask = QVGU32(args, 1);
}
void F_TilemapGetMask(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  if (const CLayerTilemapElement* map = Map(result, -1, "tilemap_get_mask", argc, args, 1, false, true))
    LayerResult_Number(result, map->m_tileMask);
}
// Reads the map's own animation frame; a missing map prints a line and gives -1.
void F_TilemapGetFrame(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  if (const CLayerTilemapElement* map = Map(result, -1, "tilemap_get_frame", argc, args, 1, false, true))
    LayerResult_Number(result, map->m_animationFrame);
}
