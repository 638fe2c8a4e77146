#include "Files/Room/Room_TilemapDraw.h"

#include <algorithm>
#include <cmath>

#include "Files/Background/Background_Class.h"
#include "Files/Background/Background_Main.h"
#include "Files/Base/Common.h"
#include "Files/Graphics/Graphics_Batch.h"
#include "Files/Graphics/Graphics_BuiltinDraw.h"
#include "Files/Graphics/Graphics_Matrix.h"
#include "Files/Graphics/Graphics_Quad.h"
#include "Files/Graphics/Graphics_Surface.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Graphics/Graphics_TextureTable.h"
#include "Files/Room/Room_Layers.h"
#include "Files/Room/Room_TilemapCells.h"

bool g_LayerDepthForced = false;
float g_LayerForcedDepth = 0.0f;

float Layer_DrawDepth(const CLayer* layer) {
  if (g_LayerDepthForced) return g_LayerForcedDepth;
  const float low = g_Surfaces.guiPass ? -15999.0f : -kLayerDepthLimit;
  const auto depth = static_cast<float>(layer->m_depth);
  return depth < low ? low : (depth > kLayerDepthLimit ? kLayerDepthLimit : depth);
}

namespace {

bool Uncropped(const TexturePageEntry* e) {
  return e->targetX == 0 && e->targetY == 0 && e->targetWidth == e->frameWidth && e->targetHeight == e->frameHeight;
}

}  // namespace

bool TileImageSource_Prepare(TileImageSource* s, const CBackground* set) {
  *s = TileImageSource{};
  if (set == nullptr || set->tileColumns <= 0 || set->frameCount <= 0 || set->tileFrames == nullptr) return false;
  s->set = set;
  s->stepX = set->tileWidth + 2 * set->tileSeparatorX;
  s->stepY = set->tileHeight + 2 * set->tileSeparatorY;
  if (set->pageEntry == nullptr) {
    if (set->width <= 0 || set->height <= 0) return false;
    if (!GR_Texture_EnsureLoaded(set->texture, false, false, false, true)) return false;
    CTexture* t = GR_Texture_GetForDraw(set->texture, false, false, false, true);
    if (t == nullptr) return false;
    s->route = TileImageSource::kTexture;
    s->texture = t->gpuObject;
    s->uScale = 1.0f / static_cast<float>(set->width);
    s->vScale = 1.0f / static_cast<float>(set->height);
    return true;
  }
  TexturePageEntry* e = set->pageEntry;
  s->entry = e;
  const bool resident = GR_Texture_EnsureLoaded(e->texturePage, false, false, false, true);
  CTexture* t = GR_Texture_GetForDraw(e->texturePage, false, false, false, true);
  if (t == nullptr) return false;
  if (resident && Uncropped(e) && e->frameWidth > 0 && e->frameHeight > 0) {
    // Page pixels per tile-set pixel: a scaled-down page has fewer.
    s->sx = static_cast<float>(e->sourceWidth) / static_cast<float>(e->frameWidth);
    s->sy = static_cast<float>(e->sourceHeight) / static_cast<float>(e->frameHeight);
    s->route = TileImageSource::kPage;
    s->texture = t->gpuObject;
    s->uScale = s->sx * t->reciprocalWidth;
    s->vScale = s->sy * t->reciprocalHeight;
    s->uBase = static_cast<float>(e->sourceX) * t->reciprocalWidth;
    s->vBase = static_cast<float>(e->sourceY) * t->reciprocalHeight;
    return true;
  }
  // The general draw takes the part in tile-set pixels and applies the crop
  // and the page's own scale itself: scaling the part here as well would cut
  // it from the wrong place of a trimmed image.
  s->route = TileImageSource::kGeneral;
  return true;
}

uint32_t TileSet_ImageTile(const CBackground* set, uint32_t word, float frame) {
  const uint32_t index = word & TILE_INDEX_MASK;
  if (index == 0 || set == nullptr || set->frameCount <= 0 || set->tileFrames == nullptr ||
      static_cast<int64_t>(index) >= set->tileCount)
    return 0;
  // The frame may lag behind a tile set that changed under the map.
  const auto f = static_cast<int64_t>(WrapFloat(frame, static_cast<float>(set->frameCount)));
  const int64_t at = static_cast<int64_t>(index) * set->frameCount + std::clamp<int64_t>(f, 0, set->frameCount - 1);
  return set->tileFrames[at];
}

void TileImageSource_Draw(const TileImageSource& s, uint32_t image, uint32_t word, float x, float y, float depth,
                          const uint32_t colours[4], uint32_t colour, float alpha) {
  if (s.route == TileImageSource::kNone) return;
  const CBackground* set = s.set;
  const auto columns = static_cast<uint32_t>(set->tileColumns);
  const float left = static_cast<float>((image % columns) * s.stepX + set->tileSeparatorX);
  const float top = static_cast<float>((image / columns) * s.stepY + set->tileSeparatorY);
  const auto w = static_cast<float>(set->tileWidth), h = static_cast<float>(set->tileHeight);
  if (s.route == TileImageSource::kGeneral) {
    const float mx = (word & TILE_MIRROR) != 0 ? -1.0f : 1.0f, my = (word & TILE_FLIP) != 0 ? -1.0f : 1.0f;
    const bool rotate = (word & TILE_ROTATE) != 0;
    const float px = rotate ? x + h / 2 * (1 + my) : x + w / 2 * (1 - mx);
    const float py = rotate ? y + w / 2 * (1 - mx) : y + h / 2 * (1 - my);
    GR_TPE_DrawGeneral(s.entry, colour, colour, colour, colour, left * s.sx, top * s.sy, w * s.sx, h * s.sy, px, py,
                       mx / s.sx, my / s.sy, rotate ? -90.0f * 3.1415927f / 180.0f : 0.0f, alpha);
    return;
  }
  float u0 = s.uBase + left * s.uScale, u1 = s.uBase + (left + w) * s.uScale;
  float v0 = s.vBase + top * s.vScale, v1 = s.vBase + (top + h) * s.vScale;
  if ((word & TILE_MIRROR) != 0) std::swap(u0, u1);
  if ((word & TILE_FLIP) != 0) std::swap(v0, v1);
  // Corners top-left, top-right, bottom-right, bottom-left.
  float u[4] = {u0, u1, u1, u0}, v[4] = {v0, v0, v1, v1};
  if ((word & TILE_ROTATE) != 0) {
    const float ru[4] = {u0, u0, u1, u1}, rv[4] = {v1, v0, v0, v1};
    std::copy(ru, ru + 4, u);
    std::copy(rv, rv + 4, v);
  }
  auto* out =
      static_cast<VertexTextured*>(Graphics::AllocVerts(kPrimTriangleList, s.texture, kVertexFormatTextured, 6));
  if (out == nullptr) return;
  const float x1 = x + w, y1 = y + h;
  const VertexTextured tl{u[0], v[0], colours[0], x, y, depth}, tr{u[1], v[1], colours[1], x1, y, depth};
  const VertexTextured br{u[2], v[2], colours[2], x1, y1, depth}, bl{u[3], v[3], colours[3], x, y1, depth};
  out[0] = tl, out[1] = tr, out[2] = bl, out[3] = bl, out[4] = tr, out[5] = br;
}

void Tilemap_Draw(const float* cullRect, const CLayer* layer, const CLayerTilemapElement* map, float x, float y,
                  float depth) {
  if (map == nullptr || map->m_pTiles == nullptr || map->m_mapWidth <= 0 || map->m_mapHeight <= 0) return;
  const CBackground* set = Background_GetByIndex(map->m_backgroundIndex);
  if (set == nullptr || set->tileWidth <= 0 || set->tileHeight <= 0) return;
  TileImageSource source;
  if (!TileImageSource_Prepare(&source, set)) return;
  if (layer != nullptr) {
    x = map->m_x + layer->m_xoffset;
    y = map->m_y + layer->m_yoffset;
    depth = GR_Depth;
  }
  const auto tw = static_cast<float>(set->tileWidth), th = static_cast<float>(set->tileHeight);
  int32_t c0 = 0, r0 = 0, c1 = map->m_mapWidth - 1, r1 = map->m_mapHeight - 1;
  if (cullRect != nullptr && g_SpriteCullDisabled == 0) {
    // The cell of an edge, limited before it becomes an integer (an edge may be huge or NaN).
    auto cell = [](float edge, float origin, float size, double lo, double hi) {
      const double v = std::floor((static_cast<double>(edge) - origin) / size);
      return static_cast<int32_t>(v < lo ? lo : (v > hi ? hi : (v == v ? v : lo)));
    };
    const double w = map->m_mapWidth, h = map->m_mapHeight;
    c0 = cell(cullRect[0], x, tw, 0, w);
    r0 = cell(cullRect[1], y, th, 0, h);
    c1 = cell(cullRect[2], x, tw, -1, w - 1);
    r1 = cell(cullRect[3], y, th, -1, h - 1);
  }
  uint32_t colours[4];
  GR_Draw_GetQuadColours(0xFFFFFF, 1.0f, colours);
  const uint32_t mask = map->m_tileMask & g_TilemapGlobalMask;
  for (int32_t r = r0; r <= r1; ++r) {
    const uint32_t* row = map->m_pTiles + static_cast<size_t>(r) * map->m_mapWidth;
    for (int32_t c = c0; c <= c1; ++c) {
      const uint32_t word = row[c] & mask;
      if ((word & TILE_INDEX_MASK) == 0) continue;
      const uint32_t image = TileSet_ImageTile(set, word, map->m_animationFrame);
      if (image == 0) continue;
      TileImageSource_Draw(source, image, word, x + static_cast<float>(c) * tw, y + static_cast<float>(r) * th, depth,
                           colours, 0xFFFFFF, 1.0f);
    }
  }
}
