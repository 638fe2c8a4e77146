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
  float uScale = 0, vScale = 0;  // texture coordinate per tile-set pixel
  float uBase = 0, vBase = 0;
  float sx = 1, sy = 1;  // page pixels per tile-set pixel
  int32_t stepX = 0, stepY = 0;  // a tile's cell in the image, separators included
};
// False (nothing drawable: no image, 0 columns or 0 frames, or a texture
// still loading) leaves the source at kNone.
bool TileImageSource_Prepare(TileImageSource* source, const CBackground* set);
// Image tile `image` with the word's mirror, flip and rotate bits, its
// top-left at (x, y): the batched routes at `depth`, the general route at
// the current draw depth.
void TileImageSource_Draw(const TileImageSource& source, uint32_t image, uint32_t word, float x, float y, float depth,
                          const uint32_t colours[4], uint32_t colour, float alpha);
// The image tile the word shows at the animation frame (wrapped into the
// tile set's frames), 0 for none: empty, an index not below the tile count,
// or a set without frames.
uint32_t TileSet_ImageTile(const CBackground* set, uint32_t word, float frame);

// The cells of the map that meet the culling rectangle (left, top, right,
// bottom; every cell while culling is off or without one). With a layer the
// map's top-left is its position plus the layer's offsets and the depth is
// the current draw depth; without one, (x, y) and the depth given.
void Tilemap_Draw(const float* cullRect, const CLayer* layer, const CLayerTilemapElement* map, float x, float y,
                  float depth);
