/*
 * Turns tile words into textured quads, for a single tile or for the cells of a whole map. Both
 * draws have Tileset_GetTexCoords resolve the tile set into a TileImageSource, whose route decides
 * the rest: WriteQuad puts six vertices per tile into the batch, or DrawGeneral passes each tile
 * to GR_TPE_DrawGeneral. That call must succeed first, since its checks keep the later divisions
 * by columns, frame count and tile size away from zero. Image 0 is an empty cell, and an image at
 * or beyond imageTiles is skipped.
 */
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
#include "Files/Graphics/Graphics_RenderState.h"
#include "Files/Graphics/Graphics_Surface.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Graphics/Graphics_TextureTable.h"
#include "Files/Room/Room_LayerElements.h"
#include "Files/Room/Room_Layers.h"
#include "Files/Room/Room_TilemapCells.h"
#include "Platform/MathConstants.h"

bool g_LayerDepthForced = false;
float g_LayerForcedDepth = 0.0f;

float Layer_DrawDepth(const CLayer* layer) {
  if (g_LayerDepthForced) return g_LayerForcedDepth;
  const float low = g_Surfaces.guiPass ? -15999.0f : -kLayerDepthLimit;
  const auto depth = static_cast<float>(layer->m_depth);
  return depth < low ? low : (depth > kLayerDepthLimit ? kLayerDepthLimit : depth);
}

namespace {

// True when the page holds the entry's whole frame. Only then does one origin and one scale map
// every tile of the set onto the page, which the page route relies on.
bool Uncropped(const TexturePageEntry* e) {
  return e->targetX == 0 && e->targetY == 0 && e->targetWidth == e->frameWidth && e->targetHeight == e->frameHeight;
}

// Turns pixel sizes into texture coordinates; iw and ih are the coordinate length of one tile-set
// pixel. The caller sets the origin first, because the separator is added onto it. Each tile has
// the separator on both sides: with width 16 and separator 2 the step is 20 pixels, and the
// columns start at 2, 22 and 42.
void SetSteps(TileImageSource* s, const CBackground* set, float iw, float ih) {
  s->uTile = static_cast<float>(set->tileWidth) * iw;
  s->vTile = static_cast<float>(set->tileHeight) * ih;
  const float ub = static_cast<float>(set->tileSeparatorX) * iw, vb = static_cast<float>(set->tileSeparatorY) * ih;
  s->uOrigin += ub;
  s->vOrigin += vb;
  s->uStep = 2 * ub + s->uTile;
  s->vStep = 2 * vb + s->vTile;
}

// Writes one quad: corners top-left, top-right, bottom-right, bottom-left
// take colours 0-3; the word's bits swap the coordinates.
inline void WriteQuad(VertexTextured* out, const TileImageSource& s, uint32_t image, uint32_t word, float x0, float y0,
                      float x1, float y1, float depth, const uint32_t colours[4]) {
  const uint32_t k = image % s.columns, j = image / s.columns;
  const float uA = static_cast<float>(k) * s.uStep + s.uOrigin, vA = static_cast<float>(j) * s.vStep + s.vOrigin;
  const float uB = uA + s.uTile, vB = vA + s.vTile;
  const bool mirror = (word & TILE_MIRROR) != 0, flip = (word & TILE_FLIP) != 0;
  const float uL = mirror ? uB : uA, uR = mirror ? uA : uB;
  const float vT = flip ? vB : vA, vD = flip ? vA : vB;
  VertexTextured tl{uL, vT, colours[0], x0, y0, depth}, tr{uR, vT, colours[1], x1, y0, depth};
  VertexTextured br{uR, vD, colours[2], x1, y1, depth}, bl{uL, vD, colours[3], x0, y1, depth};
  if ((word & TILE_ROTATE) != 0) {
    // A quarter turn clockwise, after the mirror and the flip.
    tl.u = uL, tl.v = vD;
    // Each corner takes the coordinates of the corner before it in clockwise order, so the
    // top-right now shows the unturned top-left. The positions stay, so a tile that is not square
    // is stretched to fit its cell.
    tr.u = uL, tr.v = vT;
    bl.u = uR, bl.v = vD;
    br.u = uR, br.v = vT;
  }
  out[0] = tl, out[1] = tr, out[2] = bl, out[3] = bl, out[4] = tr, out[5] = br;
}

// The general draw of image tile `image` with its top-left at (x, y).
void DrawGeneral(const TileImageSource& s, uint32_t image, uint32_t word, float x, float y, uint32_t colour,
                 float alpha) {
  const CBackground* set = s.set;
  const auto w = static_cast<float>(set->tileWidth), h = static_cast<float>(set->tileHeight);
  // On this route sx and sy are still 1, since only the page branch of Tileset_GetTexCoords
  // changes them, so the part stays in tile-set pixels.
  const float sw = w * s.sx, sh = h * s.sy;
  const float hb = static_cast<float>(set->tileSeparatorX) * s.sx, vb = static_cast<float>(set->tileSeparatorY) * s.sy;
  const float left = static_cast<float>(image % s.columns) * (2 * hb + sw) + hb;
  const float top = static_cast<float>(image / s.columns) * (2 * vb + sh) + vb;
  const float xs = (word & TILE_MIRROR) != 0 ? -1.0f : 1.0f, ys = (word & TILE_FLIP) != 0 ? -1.0f : 1.0f;
  const bool rotate = (word & TILE_ROTATE) != 0;
  const float hw = w * 0.5f, hh = h * 0.5f;
  // A negative scale draws back from the draw point, so the point moves to the far edge: a
  // mirrored tile 16 wide starts at x + 16. With the quarter turn the axes swap, and an unflipped
  // tile 32 high starts at x + 32 to land in its cell.
  const float dx = rotate ? hh + hh * ys : hw - hw * xs, dy = rotate ? hw - hw * xs : hh - hh * ys;
  GR_TPE_DrawGeneral(s.entry, colour, colour, colour, colour, left, top, sw, sh, x + dx, y + dy, xs / s.sx, ys / s.sy,
                     rotate ? -90.0f * kPiF / 180.0f : 0.0f, alpha);
}

// A cell edge's index: (edge - origin) / size truncated toward zero, limited
// to [lo, hi] before it becomes an integer (an edge may be huge or NaN).
int32_t CellOf(double edge, double origin, double size, int32_t lo, int32_t hi) {
  const double v = std::trunc((edge - origin) / size);
  // The negated test also catches NaN, which fails every ordered comparison and so becomes lo.
  if (!(v >= lo)) return lo;
  return v > hi ? hi : static_cast<int32_t>(v);
}

}  // namespace

bool Tileset_GetTexCoords(TileImageSource* s, const CBackground* set) {
  *s = TileImageSource{};
  if (set == nullptr || set->tileColumns <= 0 || set->frameCount <= 0 || set->tileFrames == nullptr ||
      set->tileWidth <= 0 || set->tileHeight <= 0)
    return false;
  s->set = set;
  s->columns = static_cast<uint32_t>(set->tileColumns);
  const int64_t stepY = static_cast<int64_t>(set->tileHeight) + 2 * static_cast<int64_t>(set->tileSeparatorY);
  // Whole rows only: a set 64 high with tiles of 16 and a separator of 2 has a step of 20 and so 3
  // rows; the 4 pixels left over hold no tile.
  const int64_t rows = stepY > 0 && set->height > 0 ? set->height / stepY : 0;
  s->imageTiles = static_cast<uint32_t>(std::min<int64_t>(rows * set->tileColumns, UINT32_MAX));
  if (set->pageEntry == nullptr) {
    if (set->width <= 0 || set->height <= 0) return false;
    if (!GR_Texture_EnsureLoaded(set->texture, false, false, false, true)) return false;
    CTexture* t = GR_Texture_GetForDraw(set->texture, false, false, false, true);
    if (t == nullptr) return false;
    s->route = TileImageSource::kTexture;
    s->texture = t->gpuObject;
    SetSteps(s, set, 1.0f / static_cast<float>(set->width), 1.0f / static_cast<float>(set->height));
    return true;
  }
  TexturePageEntry* e = set->pageEntry;
  s->entry = e;
  // A page that is not resident is no failure here: it only rules out the page route, and the
  // general draw takes over as long as a texture comes back.
  const bool resident = GR_Texture_EnsureLoaded(e->texturePage, false, false, false, true);
  CTexture* t = GR_Texture_GetForDraw(e->texturePage, false, false, false, true);
  if (t == nullptr) return false;
  if (resident && Uncropped(e) && e->frameWidth > 0 && e->frameHeight > 0) {
    // Page pixels per tile-set pixel: a scaled-down page has fewer.
    s->sx = static_cast<float>(e->sourceWidth) / static_cast<float>(e->frameWidth);
    s->sy = static_cast<float>(e->sourceHeight) / static_cast<float>(e->frameHeight);
    s->route = TileImageSource::kPage;
    s->texture = t->gpuObject;
    s->uOrigin = static_cast<float>(e->sourceX) * t->reciprocalWidth;
    s->vOrigin = static_cast<float>(e->sourceY) * t->reciprocalHeight;
    // One tile-set pixel spans sx page pixels: a frame 1024 wide stored 512 wide gives 0.5, and a
    // tile of 32 pixels covers 16 on the page.
    SetSteps(s, set, t->reciprocalWidth * s->sx, t->reciprocalHeight * s->sy);
    return true;
  }
  // The general draw takes the part in tile-set pixels and applies the crop
  // and the page's own scale itself: scaling the part here as well would cut
  // it from the wrong place of a trimmed image.
  s->route = TileImageSource::kGeneral;
  return true;
}

void Tile_Draw(const CBackground* set, uint32_t word, int32_t frame, float x, float y, float depth) {
  word &= g_TilemapGlobalMask;
  const uint32_t image = TileSet_ImageTile(set, word, frame);
  if (image == 0) return;
  TileImageSource s;
  if (!Tileset_GetTexCoords(&s, set) || image >= s.imageTiles) return;
  const float alpha = static_cast<float>(g_DrawAlpha) / 255.0f;
  if (s.route == TileImageSource::kGeneral) {
    DrawGeneral(s, image, word, x, y, g_DrawColour, alpha);
    return;
  }
  uint32_t colours[4];
  GR_Draw_GetQuadColours(g_DrawColour, alpha, colours);
  auto* out = static_cast<VertexTextured*>(Graphics::AllocVerts(kPrimTriangleList, s.texture, kVertexFormatTextured, 6));
  if (out == nullptr) return;
  WriteQuad(out, s, image, word, x, y, x + static_cast<float>(set->tileWidth), y + static_cast<float>(set->tileHeight),
            depth, colours);
}

void Tilemap_Draw(const float* cullRect, const CLayer* layer, const CLayerTilemapElement* map, float x, float y,
                  float depth) {
  if (map == nullptr || map->m_pTiles == nullptr || map->m_mapWidth <= 0 || map->m_mapHeight <= 0) return;
  const CBackground* set = Background_GetByIndex(map->m_backgroundIndex);
  TileImageSource s;
  if (!Tileset_GetTexCoords(&s, set)) return;
  if (layer != nullptr) {
    x = map->m_x + layer->m_xoffset;
    y = map->m_y + layer->m_yoffset;
    depth = GR_Depth;
  }
  const uint32_t mask = map->m_tileMask & g_TilemapGlobalMask;
  const int64_t frame = TileSet_WholeFrame(map->m_animationFrame) % set->frameCount;
  const int32_t width = map->m_mapWidth, height = map->m_mapHeight;
  const auto tw = static_cast<float>(set->tileWidth), th = static_cast<float>(set->tileHeight);
  if (s.route == TileImageSource::kGeneral) {
    for (int32_t r = 0; r < height; ++r) {
      const uint32_t* row = map->m_pTiles + static_cast<int64_t>(r) * width;
      for (int32_t c = 0; c < width; ++c) {
        const uint32_t word = row[c] & mask;
        const uint32_t image = TileSet_ImageTile(set, word, frame);
        if (image == 0 || image >= s.imageTiles) continue;
        const auto px = static_cast<float>(static_cast<int64_t>(set->tileWidth) * c) + x;
        const auto py = static_cast<float>(static_cast<int64_t>(set->tileHeight) * r) + y;
        DrawGeneral(s, image, word, px, py, 0xFFFFFF, 1.0f);
      }
    }
    return;
  }
  const float ox = std::trunc(x), oy = std::trunc(y);
  int32_t c0 = 0, c1 = width, r0 = 0, r1 = height;
  if (cullRect != nullptr && g_SpriteCullDisabled == 0) {
    c0 = CellOf(cullRect[0], ox, tw, 0, width);
    // One tile is added so that the exclusive end takes in the cell the right edge cuts: with
    // origin 0, size 16 and the edge at 100, 116 / 16 gives 7, and cell 6, from 96 to 112, is
    // still drawn.
    c1 = CellOf(static_cast<double>(cullRect[2]) + tw, ox, tw, 0, width);
    r0 = CellOf(cullRect[1], oy, th, 0, height);
    r1 = CellOf(static_cast<double>(cullRect[3]) + th, oy, th, 0, height);
  }
  if (r0 >= r1 || c0 >= c1) return;
  uint32_t colours[4];
  GR_Draw_GetQuadColours(0xFFFFFFFFu, 1.0f, colours);
  int64_t budget = static_cast<int64_t>(r1 - r0) * (c1 - c0);
  int32_t reserved = 0;  // quads reserved and not yet written
  VertexTextured* out = nullptr;
  for (int32_t r = r0; r < r1; ++r) {
    const uint32_t* row = map->m_pTiles + static_cast<int64_t>(r) * width;
    const float top = static_cast<float>(r) * th + oy, bottom = top + th;
    for (int32_t c = c0; c < c1; ++c) {
      // Skipped cells count down too, so this is the number of cells from here to the end, an
      // upper bound on the quads still to come.
      const int64_t left_in_range = budget--;
      const uint32_t word = row[c] & mask;
      const uint32_t image = TileSet_ImageTile(set, word, frame);
      if (image == 0 || image >= s.imageTiles) continue;
      // Room is taken only once a cell really draws, and for no more quads than cells remain: with
      // 10 cells left, at most 10 quads or 60 vertices. A block is filled before the next is
      // taken, so only the last one can have room left over.
      if (reserved == 0) {
        reserved = static_cast<int32_t>(std::min<int64_t>(left_in_range, Graphics::kQuadsPerReservation));
        out = static_cast<VertexTextured*>(
            Graphics::AllocVerts(kPrimTriangleList, s.texture, kVertexFormatTextured, reserved * 6));
        // Earlier blocks are full at this point, so leaving here strands no reserved vertices.
        if (out == nullptr) return;
      }
      const float left = static_cast<float>(c) * tw + ox;
      WriteQuad(out, s, image, word, left, top, left + tw, bottom, depth, colours);
      out += 6;
      --reserved;
    }
  }
  // The cells that turned out empty hand their room back.
  Graphics::ReturnUnusedVerts(reserved * 6);
}
