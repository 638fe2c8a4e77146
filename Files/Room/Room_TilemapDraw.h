#pragma once
// Drawing tiles: the depth layers and builtin draws use (the forced one, or
// a depth limited to the drawable range), one tile set's image resolved for
// a run of tiles, and a tile map's visible cells. Main thread only, inside
// the draw pass.
#include <cstdint>

class CBackground;
struct CLayer;
struct CLayerTilemapElement;
struct DeviceTexture;
struct TexturePageEntry;

// While set every layer, draw_tilemap and the batched draw_tile draw at the
// forced depth. The value is kept when the flag is cleared.
extern bool g_LayerDepthForced;
extern float g_LayerForcedDepth;

constexpr float kLayerDepthLimit = 16000.0f;
inline float Layer_LimitDepth(float depth) {
  return depth < -kLayerDepthLimit ? -kLayerDepthLimit : (depth > kLayerDepthLimit ? kLayerDepthLimit : depth);
}

// The depth the layer's 2D vertices get: the forced one, else the layer's
// clamped to [-16000, 16000] (the GUI pass's lower bound is -15999: its view
// moves z by 16000 and -16000 would land before the near plane).
float Layer_DrawDepth(const CLayer* layer);

// How a tile set's image tiles reach the batch, found once per draw: in six
// vertices of the batch (own texture, or an uncropped page entry), or
// through the general page-entry draw (cropped, or a page not resident).
struct TileImageSource {
  enum Route : uint8_t { kNone, kTexture, kPage, kGeneral };
  const CBackground* set = nullptr;
  Route route = kNone;
  DeviceTexture* texture = nullptr;
  TexturePageEntry* entry = nullptr;
  // The batched routes: image tile k's column and row times the steps, plus the origin.
  float uOrigin = 0, vOrigin = 0, uTile = 0, vTile = 0, uStep = 0, vStep = 0;
  float sx = 1, sy = 1;  // page pixels per tile-set pixel
  uint32_t columns = 0;
  uint32_t imageTiles = 0;  // columns x rows of the image; a higher image tile is skipped
};
// False (nothing drawable: no image, 0 columns or 0 frames, or a texture
// still loading) leaves the source at kNone.
bool Tileset_GetTexCoords(TileImageSource* source, const CBackground* set);

// One tile word at (x, y) in the drawing colour and alpha, unculled (the
// global mask applies, the element mask does not): batched at `depth`, or
// through the general draw at the current draw depth.
void Tile_Draw(const CBackground* set, uint32_t word, int32_t frame, float x, float y, float depth);

// The cells of the map that meet the culling rectangle (left, top, right,
// bottom; every cell while culling is off or without one). With a layer the
// map's top-left is its position plus the layer's offsets and the depth is
// the current draw depth; without one, (x, y) and the depth given. The
// batched routes start at the position truncated to whole pixels, the
// general route (which culls nothing) at the exact one.
void Tilemap_Draw(const float* cullRect, const CLayer* layer, const CLayerTilemapElement* map, float x, float y,
                  float depth);
