/*
 * Draws a sprite frame as a grid of three by three cells, whose borders keep their size while the
 * middle fills the rest, and keeps the settings struct reachable for the collector. NineSlice_Draw
 * checks its input and wraps the frame, then either computes a fully stretched grid on the spot or
 * goes through vertex lists stored in the NineSlice. Those lists hold flipped positions before
 * origin, turn and placement, so one build serves draws at many places. The geometry functions
 * divide by the sprite's size without testing it, so they rely on the checks in NineSlice_Draw.
 */
#include "Files/Sprite/NineSlice.h"

#include <cmath>

#include <algorithm>
#include <cstdint>

#include "Files/Graphics/Graphics_Batch.h"
#include "Files/Graphics/Graphics_BuiltinDraw.h"
#include "Files/Graphics/Graphics_Matrix.h"
#include "Files/Graphics/Graphics_Quad.h"
#include "Files/Graphics/Graphics_TextureTable.h"

#include "Files/ScriptObject/GCRootSet.h"
#include "Files/ScriptObject/GC_State.h"
#include "Files/Sprite/NineSlice_Properties.h"
#include "Files/Sprite/Sprite_Main.h"
#include "Platform/MemoryManager.h"

NineSliceKeeper::NineSliceKeeper(CSprite* owner)
    : QVObjectBase(0, DEFAULT_KIND_UNSET, OBJECT_KIND_ENGINE_REF), m_owner(owner) {
  GC_AddRoot(this);
}

bool NineSliceKeeper::Mark(uint32_t* bitmap, int32_t bitmapSize) {
  const bool marked = QVObjectBase::Mark(bitmap, bitmapSize);
  // The struct is looked up through the owner at each marking, so a sprite given another struct
  // needs no new keeper. The owner is dereferenced here, so m_owner must be null before the sprite
  // goes away.
  if (marked && m_owner != nullptr && m_owner->m_nineSlice != nullptr) GC_AddToMarkList(m_owner->m_nineSlice, false);
  return marked;
}

// Both ways of freeing end in delete, so the object must come from new and must not be touched
// afterwards. This one releases the slots at once, the deferred one hands them to the batch.
void NineSliceKeeper::Free(bool pooled) {
  FreeSlots(pooled, nullptr);
  m_prototype = nullptr;
  delete this;
}

void NineSliceKeeper::FreeDeferred(bool pooled, GCFreeBatch* batch) {
  FreeSlots(pooled, batch);
  delete this;
}

NineSlice::NineSlice() : QVObjectBase(0, DEFAULT_KIND_UNSET, OBJECT_KIND_NINESLICE) {
  NineSlice_InitScriptInterface(this);
}

// Both Free and FreeDeferred reach this through delete, which is why neither releases the vertex
// arrays itself.
NineSlice::~NineSlice() { NineSliceGeometry_Free(this); }

bool NineSliceGeometry_AddVertex(NineSlice* cache, float x, float y, float u, float v) {
  if (cache->vertexCount == cache->vertexCapacity) {
    // The capacity runs 1, 2, 4 and so on, so 54 vertices end in room for 64. The sum is done in
    // 64 bits because doubling 2^30 would overflow an int32_t; that step is refused instead.
    const int64_t grown = cache->vertexCapacity == 0 ? 1 : int64_t{cache->vertexCapacity} * 2;
    if (grown > INT32_MAX) return false;
    const uint64_t bytes = static_cast<uint64_t>(grown) * sizeof(float[2]);
    void* positions = MemoryManager::Realloc(cache->positions, bytes, __FILE__, __LINE__, false);
    if (positions == nullptr) return false;
    // Stored at once, since the old block may be gone even if the second growth fails. The
    // capacity changes only after both arrays have grown, so a half-finished growth is simply
    // tried again by the next call.
    cache->positions = static_cast<float(*)[2]>(positions);
    void* texCoords = MemoryManager::Realloc(cache->texCoords, bytes, __FILE__, __LINE__, false);
    if (texCoords == nullptr) return false;
    cache->texCoords = static_cast<float(*)[2]>(texCoords);
    cache->vertexCapacity = static_cast<int32_t>(grown);
  }
  cache->positions[cache->vertexCount][0] = x;
  cache->positions[cache->vertexCount][1] = y;
  cache->texCoords[cache->vertexCount][0] = u;
  cache->texCoords[cache->vertexCount][1] = v;
  ++cache->vertexCount;
  return true;
}

void NineSliceGeometry_Free(NineSlice* cache) {
  MemoryManager::Free(cache->positions);
  MemoryManager::Free(cache->texCoords);
  // With pointers and counts back at zero the cache can be filled again, and a second call finds
  // nothing left to release.
  cache->positions = cache->texCoords = nullptr;
  cache->vertexCapacity = cache->vertexCount = 0;
}

void NineSlice::Free(bool pooled) {
  FreeSlots(pooled, nullptr);
  m_prototype = nullptr;
  delete this;
}

void NineSlice::FreeDeferred(bool pooled, GCFreeBatch* batch) {
  FreeSlots(pooled, batch);
  delete this;
}

namespace {

// One axis of the grid: the source edges (frame pixels), the target edges
// (before the flip) and the centre's scale.
struct Axis {
  float source[4], target[4], k;
};

// A centre of no size (borders as wide as the frame or wider) scales by 0,
// with the borders clamped into the frame.
Axis GridAxis(int32_t full, int32_t before, int32_t after, float extent) {
  const int32_t b = std::clamp(before, 0, std::max(full, 0));
  const int32_t a = std::clamp(after, 0, std::max(full - b, 0));
  const float middle = static_cast<float>(full - b - a);
  const float fb = static_cast<float>(b), fa = static_cast<float>(a);
  float k = middle > 0 ? (extent - fb - fa) / middle : 0.0f;
  float lead = fb, trail = fa;
  // A target too small for its borders cuts them instead of shrinking them. With borders of 8, an
  // extent of 12 keeps the leading 8 and the first 4 pixels of the trailing one; an extent of 5
  // keeps 5 leading pixels and no trailing ones. The centre gets no room in either case.
  if (extent < fb) {
    lead = extent, trail = 0, k = 0;
  } else if (extent < fb + fa) {
    trail = extent - fb, k = 0;
  }
  return {{0, lead, lead + middle, lead + middle + trail}, {0, lead, lead + middle * k, lead + middle * k + trail}, k};
}

// The frame's image on its page: the crop box in frame pixels, the page
// position and the frame-to-page ratio.
struct FrameImage {
  CTexture* texture = nullptr;
  float cropX = 0, cropY = 0, cropW = 0, cropH = 0;
  float pageX = 0, pageY = 0, ratioX = 1, ratioY = 1;

  // Takes s in frame pixels counted from the crop box's edge, not from the frame's. With ratioX 2
  // and pageX 100, s = 10 lies at page position 105 before it is scaled to a texture coordinate.
  float U(float s) const { return (pageX + s / ratioX) * texture->reciprocalWidth; }
  float V(float s) const { return (pageY + s / ratioY) * texture->reciprocalHeight; }
};

// Fills in the image from the sprite's page entry or, without entries, from its own texture, where
// the crop box is the whole frame and the ratio stays 1. The frame is tested only against the
// upper bound, so it must not be negative. False means there is nothing to draw.
bool FindImage(const CSprite* sprite, int32_t frame, FrameImage* out) {
  *out = {};
  if (sprite->m_entries != nullptr) {
    const TexturePageEntry* e = frame < sprite->m_entryCount ? sprite->m_entries[frame] : nullptr;
    if (e == nullptr || e->sourceWidth <= 0 || e->sourceHeight <= 0) return false;
    out->texture = GR_Texture_GetForDraw(e->texturePage, false, false, false, true);
    out->cropX = e->targetX, out->cropY = e->targetY, out->cropW = e->targetWidth, out->cropH = e->targetHeight;
    out->pageX = e->sourceX, out->pageY = e->sourceY;
    // The crop box can be larger than its piece of the page: 64 frame pixels held in 32 page
    // pixels give a ratio of 2. U and V divide by it, so a ratio of 0 or less is turned away.
    out->ratioX = out->cropW / static_cast<float>(e->sourceWidth);
    out->ratioY = out->cropH / static_cast<float>(e->sourceHeight);
    if (out->ratioX <= 0 || out->ratioY <= 0) return false;
  } else {
    const int32_t id = sprite->m_textures != nullptr && frame < sprite->m_textureCount ? sprite->m_textures[frame] : -1;
    if (id < 0 || !GR_Texture_EnsureLoaded(id, false, false, false, true)) return false;
    out->texture = GR_Texture_GetForDraw(id, false, false, false, true);
    out->cropW = static_cast<float>(sprite->m_width), out->cropH = static_cast<float>(sprite->m_height);
  }
  return out->texture != nullptr && out->texture->gpuObject != nullptr;
}

// Replaces the colour's top byte with the alpha, cut down rather than rounded and held to 0..255:
// 0xFFFFFF at alpha 0.5 gives 127.5, so 0x7FFFFFFF.
uint32_t PackedColour(uint32_t colour, float alpha) {
  const float a = std::trunc(alpha * 255.0f);
  const uint32_t byte = a < 0.0f ? 0u : a > 255.0f ? 255u : static_cast<uint32_t>(a);
  return (colour & 0xFFFFFF) | (byte << 24);
}

// The six corners of a quad by index 0 (x0, y0), 1 (x1, y0), 2 (x0, y1),
// 3 (x1, y1); one flip alone reverses the winding.
constexpr int kCorners[2][6] = {{0, 1, 2, 2, 1, 3}, {2, 1, 0, 3, 1, 2}};

// The flip acts on the positions alone; each corner keeps its texture coordinates, and that is
// what mirrors the picture. On failure part of the quad may already be in the list, so the caller
// has to discard the list.
bool AddQuad(NineSlice* cache, float fx, float fy, float x0, float y0, float x1, float y1, float ua, float va, float ub,
             float vb) {
  // Two flips together amount to a half turn, which keeps the winding, so only a single flip takes
  // the reversed order.
  const int* order = kCorners[(fx < 0) != (fy < 0) ? 1 : 0];
  for (int i = 0; i < 6; ++i) {
    const int c = order[i];
    const bool right = (c & 1) != 0, bottom = (c & 2) != 0;
    if (!NineSliceGeometry_AddVertex(cache, (right ? x1 : x0) * fx, (bottom ? y1 : y0) * fy, right ? ub : ua,
                                     bottom ? vb : va))
      return false;
  }
  return true;
}

// Cuts [s0, s1] -> [d0, d1] to the crop span [lo, hi], moving the target
// edges in proportion; false when nothing is left. The source comes back
// relative to lo.
bool CutStretched(float lo, float hi, float* s0, float* s1, float* d0, float* d1) {
  const float span = *s1 - *s0, target = *d1 - *d0;
  if (lo > *s0) {
    *d0 += (lo - *s0) / span * target;
    *s0 = lo;
    // A cell that ends at or before lo has its near edge pushed to or past its far edge, which
    // shows here as an empty target.
    if (!(*d0 < *d1)) return false;
  }
  *s0 -= lo, *s1 -= lo;
  const float size = hi - lo;
  if (*s0 > size) return false;
  if (*s1 > size) {
    *d1 = *d0 + (size - *s0) / (*s1 - *s0) * (*d1 - *d0);
    *s1 = size;
    if (!(*d0 < *d1)) return false;
  }
  return true;
}

// The visible part [a0, a1] of a tile of source [s0, s1] inside the crop
// span [lo, hi], tile-local; false when nothing is left.
bool VisibleTile(float lo, float hi, float s0, float s1, float* a0, float* a1) {
  *a0 = std::max(lo - s0, 0.0f);
  *a1 = std::min(hi, s1) - s0;
  return *a0 < *a1;
}

// One tile along an axis: its target [p0, p1] and source [q0, q1] (crop
// relative, reversed when mirrored), cut at the cell's end.
bool PlaceTile(float t, float tile, float a0, float a1, bool mirrored, float end, float sourceStart, float* p0,
               float* p1, float* q0, float* q1) {
  // Mirroring also moves the visible part within the step. With a tile of 16 and a visible part
  // 2..10, a plain tile covers t + 2 to t + 10, a mirrored one t + 6 to t + 14 with its source
  // running backwards.
  if (mirrored) {
    *p0 = t + tile - a1, *p1 = t + tile - a0;
    *q0 = sourceStart + a1, *q1 = sourceStart + a0;
  } else {
    *p0 = t + a0, *p1 = t + a1;
    *q0 = sourceStart + a0, *q1 = sourceStart + a1;
  }
  if (*p0 >= end) return false;
  // The source is cut by the same share as the target, so the last tile is cropped and not
  // squeezed: a full tile of 16 at 88 in a cell ending at 92 shows its first 4 pixels. As q1 - q0
  // carries its sign, this holds for mirrored tiles too.
  if (*p1 > end) {
    *q1 = *q0 + (*q1 - *q0) * (end - *p0) / (*p1 - *p0);
    *p1 = end;
  }
  return *p0 < *p1;
}

// The tiles [first, last) of count tiles of step from start that can meet
// [lo, hi] (a tile's image may sit anywhere within its step); all without
// bounds. True when some were left out.
bool TileRange(double start, double step, int64_t count, const float* lo, const float* hi, int64_t* first,
               int64_t* last) {
  *first = 0, *last = count;
  if (lo == nullptr) return false;
  // One spare tile is kept on either side. Six tiles of 16 from 8 against bounds 40..60 give from
  // = 2 - 1 = 1 and to = 4 + 1 = 5, so tiles 1 to 4 are made.
  const double from = std::floor((static_cast<double>(*lo) - start) / step) - 1;
  const double to = std::ceil((static_cast<double>(*hi) - start) / step) + 1;
  // The comparisons are made in double before the cast, because casting a double outside the range
  // of int64_t is undefined. Bounds wholly past the tiles give an empty range.
  if (from > 0) *first = from < static_cast<double>(count) ? static_cast<int64_t>(from) : count;
  if (to < static_cast<double>(count)) *last = to > 0 ? static_cast<int64_t>(to) : 0;
  if (*last < *first) *last = *first;
  return *first > 0 || *last < count;
}

// Tiles one cell; false when the geometry could not grow.
bool TileCell(NineSlice* cache, const FrameImage& img, int32_t mode, float fx, float fy, float sx0, float sx1,
              float sy0, float sy1, float dx0, float dx1, float dy0, float dy1, const float* visible) {
  const float tw = sx1 - sx0, th = sy1 - sy0;
  float ax0, ax1, by0, by1;
  // A cell whose source misses the crop box is a success with no quads; false is kept for failed
  // growth, which throws away the whole geometry.
  if (!VisibleTile(img.cropX, img.cropX + img.cropW, sx0, sx1, &ax0, &ax1)) return true;
  if (!VisibleTile(img.cropY, img.cropY + img.cropH, sy0, sy1, &by0, &by1)) return true;
  const bool tiled = mode == kNineSliceRepeat || mode == kNineSliceMirror;
  // Counted in 64 bits; a count past any cap stays a count.
  const auto tiles = [](double span, double step) {
    const double n = std::ceil(span / step);
    // The cap lies below the largest int64_t, so the cast is defined even for an enormous span. A
    // span of 84 with a step of 16 gives 5.25, so 6 tiles, the last one cut by PlaceTile.
    return n > 0 ? static_cast<int64_t>(std::fmin(n, 4.0e18)) : int64_t{0};
  };
  // The remaining mode that gets here, first repetition only, is a single tile at its own size,
  // cut at the cell's end if it does not fit.
  const int64_t nx = tiled ? tiles(dx1 - dx0, tw) : 1, ny = tiled ? tiles(dy1 - dy0, th) : 1;
  int64_t i0, i1, j0, j1;
  const bool cutX = TileRange(dx0, tw, nx, visible, visible != nullptr ? visible + 2 : nullptr, &i0, &i1);
  const bool cutY = TileRange(dy0, th, ny, visible != nullptr ? visible + 1 : nullptr,
                              visible != nullptr ? visible + 3 : nullptr, &j0, &j1);
  // Only ever set here, after NineSlice_BuildGeometry cleared it: a cut in one cell is enough to
  // make the whole list depend on the view.
  if (cutX || cutY) cache->cachedCut = true;
  // Tests the tiles left after the view cut, so a huge cell can still be drawn while little of it
  // is in view. Returning true lets the other cells go on.
  if (!GR_TiledCountFits(static_cast<double>(i1 - i0), static_cast<double>(j1 - j0))) return true;
  const float su = sx0 - img.cropX, sv = sy0 - img.cropY;
  for (int64_t j = j0; j < j1; ++j) {
    float y0, y1, v0, v1;
    // The position comes from the index in double, not from adding up steps, so long rows do not
    // drift. Mirroring also follows the index in the full row, so a tile keeps its orientation
    // when the cut range starts elsewhere.
    if (!PlaceTile(static_cast<float>(dy0 + static_cast<double>(j) * th), th, by0, by1,
                   mode == kNineSliceMirror && (j & 1) != 0, dy1, sv, &y0, &y1, &v0, &v1))
      continue;
    for (int64_t i = i0; i < i1; ++i) {
      float x0, x1, u0, u1;
      if (!PlaceTile(static_cast<float>(dx0 + static_cast<double>(i) * tw), tw, ax0, ax1,
                     mode == kNineSliceMirror && (i & 1) != 0, dx1, su, &x0, &x1, &u0, &u1))
        continue;
      if (!AddQuad(cache, fx, fy, x0, y0, x1, y1, img.U(u0), img.V(v0), img.U(u1), img.V(v1))) return false;
    }
  }
  return true;
}

// Corners have no mode of their own and count as stretched. Their source and target edges are
// equally far apart, so they still come out at their own size.
int32_t CellMode(const NineSlice& s, int32_t row, int32_t column) {
  const int32_t mode = NineSlice_RegionMode(s, row, column);
  return mode < 0 ? kNineSliceStretch : mode;
}

// Local position (relative to the anchor) into the world: turned by the
// angle (degrees) unless it is 0, then moved to (x, y).
struct Transform {
  float x, y, c, s;
  bool turned;
  Transform(float px, float py, float angle) : x(px), y(py), c(1), s(0), turned(angle != 0) {
    if (turned) {
      const float r = angle * 0.017453292f;
      c = std::cos(r), s = std::sin(r);
    }
  }
  // With y growing downwards, a positive angle turns counterclockwise on screen: at 90 degrees the
  // local point (10, 0) lands 10 above (x, y).
  void Apply(float lx, float ly, float* ox, float* oy) const {
    if (!turned) {
      *ox = x + lx, *oy = y + ly;
      return;
    }
    *ox = x + lx * c + ly * s;
    *oy = y - lx * s + ly * c;
  }
};

// The remainder keeps the sign of the frame, hence the second step: with 4 frames, 5 becomes 1 and
// -1 becomes 3. The frame count must not be 0.
void Normalise(const CSprite* sprite, int32_t* frame) {
  *frame %= sprite->m_frameCount;
  if (*frame < 0) *frame += sprite->m_frameCount;
}

}  // namespace

int32_t NineSlice_RegionMode(const NineSlice& s, int32_t row, int32_t column) {
  if (row == 1 && column == 0) return s.tileModes[0];
  if (row == 0 && column == 1) return s.tileModes[1];
  if (row == 1 && column == 2) return s.tileModes[2];
  if (row == 2 && column == 1) return s.tileModes[3];
  if (row == 1 && column == 1) return s.tileModes[4];
  return -1;
}

void NineSlice_BuildGeometry(NineSlice* cache, float width, float height, int32_t frame, const CSprite* sprite,
                             const float* visible) {
  // Only the count is reset; the arrays keep their capacity, so a rebuild of the same size
  // allocates nothing.
  cache->vertexCount = 0;
  cache->geometryDirty = false;
  cache->cachedCut = false;
  // Without bounds the old values stay behind, which does no harm: no tile is left out then,
  // cachedCut stays false, and cachedVisible is compared only when it is true.
  if (visible != nullptr) std::copy(visible, visible + 4, cache->cachedVisible);
  cache->cachedWidth = width, cache->cachedHeight = height;
  cache->cachedSpriteIndex = sprite->m_index, cache->cachedFrame = frame;
  FrameImage img;
  if (!FindImage(sprite, frame, &img)) return;
  const float w = std::fabs(width), h = std::fabs(height);
  const float fx = width < 0 ? -1.0f : 1.0f, fy = height < 0 ? -1.0f : 1.0f;
  const Axis cols = GridAxis(sprite->m_width, cache->left, cache->right, w);
  const Axis rows = GridAxis(sprite->m_height, cache->top, cache->bottom, h);
  // The origin scales with the whole target, not with the cell it lies in: a width of -200 for a
  // sprite 32 wide with its origin at 16 gives -(200 / 32) * 16 = -100. It is stored apart from
  // the positions so that ignoreOrigin can change without a rebuild.
  cache->originOffsetX = fx * (w / static_cast<float>(sprite->m_width)) * static_cast<float>(sprite->m_xorigin);
  cache->originOffsetY = fy * (h / static_cast<float>(sprite->m_height)) * static_cast<float>(sprite->m_yorigin);
  for (int32_t row = 0; row < 3; ++row) {
    for (int32_t column = 0; column < 3; ++column) {
      const int32_t mode = CellMode(*cache, row, column);
      float sx0 = cols.source[column], sx1 = cols.source[column + 1];
      float sy0 = rows.source[row], sy1 = rows.source[row + 1];
      float dx0 = cols.target[column], dx1 = cols.target[column + 1];
      float dy0 = rows.target[row], dy1 = rows.target[row + 1];
      if (mode == kNineSliceHidden || sx0 >= sx1 || sy0 >= sy1 || img.cropX > sx1 || img.cropY > sy1) continue;
      bool grown = true;
      if (mode != kNineSliceStretch) {
        grown = TileCell(cache, img, mode, fx, fy, sx0, sx1, sy0, sy1, dx0, dx1, dy0, dy1, visible);
      } else if (CutStretched(img.cropX, img.cropX + img.cropW, &sx0, &sx1, &dx0, &dx1) &&
                 CutStretched(img.cropY, img.cropY + img.cropH, &sy0, &sy1, &dy0, &dy1)) {
        grown = AddQuad(cache, fx, fy, dx0, dy0, dx1, dy1, img.U(sx0), img.V(sy0), img.U(sx1), img.V(sy1));
      }
      if (!grown) {
        // Reported by the allocator: no picture with parts missing, and the
        // next draw builds it again.
        cache->vertexCount = 0;
        cache->geometryDirty = true;
        return;
      }
    }
  }
}

void NineSlice_DrawCached(NineSlice* cache, uint32_t colour, const CSprite* sprite, bool ignoreOrigin, float x, float y,
                          float angle, float alpha) {
  FrameImage img;
  // The image is looked up again at each draw, for the cached frame, because the cache holds
  // texture coordinates but not the texture.
  if (cache->vertexCount == 0 || !FindImage(sprite, cache->cachedFrame, &img)) return;
  const float ox = ignoreOrigin ? 0.0f : cache->originOffsetX, oy = ignoreOrigin ? 0.0f : cache->originOffsetY;
  const Transform to(x, y, angle);
  const uint32_t c = PackedColour(colour, alpha);
  const float z = GR_Depth;
  // A multiple of 3, so no triangle is split between two reservations: 20004 vertices go out as
  // 16383 and then 3621.
  constexpr int32_t kMostPerReservation = 5461 * 3;
  for (int32_t done = 0; done < cache->vertexCount;) {
    const int32_t n = std::min(cache->vertexCount - done, kMostPerReservation);
    auto* v = static_cast<VertexTextured*>(
        Graphics::AllocVerts(kPrimTriangleList, img.texture->gpuObject, kVertexFormatTextured, n));
    // Reservations already filled stay as they are; only the rest of the picture is dropped.
    if (v == nullptr) return;
    for (int32_t i = 0; i < n; ++i, ++done) {
      float px, py;
      to.Apply(cache->positions[done][0] - ox, cache->positions[done][1] - oy, &px, &py);
      v[i] = {cache->texCoords[done][0], cache->texCoords[done][1], c, px, py, z};
    }
  }
}

void NineSlice_DrawGeometry(NineSlice* cache, uint32_t colour, int32_t frame, const CSprite* sprite, bool ignoreOrigin,
                            float x, float y, float width, float height, float angle, float alpha) {
  // The view's bounds brought back into the grid's coordinates: through the
  // placement and turn undone, the origin offset and the flip.
  const float w = std::fabs(width), h = std::fabs(height);
  const float fx = width < 0 ? -1.0f : 1.0f, fy = height < 0 ? -1.0f : 1.0f;
  const float ox = ignoreOrigin ? 0.0f : fx * (w / static_cast<float>(sprite->m_width)) * sprite->m_xorigin;
  const float oy = ignoreOrigin ? 0.0f : fy * (h / static_cast<float>(sprite->m_height)) * sprite->m_yorigin;
  const Transform to(x, y, angle);
  const ViewBounds& view = g_ViewBounds;
  // The box starts inside out so that the first corner sets every side. fmin and fmax pass over
  // NaN, so a placement that is not a number leaves the infinities, and the test for finite values
  // below then drops the bounds.
  float visible[4] = {INFINITY, INFINITY, -INFINITY, -INFINITY};
  for (const float cx : {view.left, view.right}) {
    for (const float cy : {view.top, view.bottom}) {
      const float dx = cx - x, dy = cy - y;
      // The inverse of Transform::Apply: the same turn with the sign of the sine swapped.
      // Multiplying by fx and fy undoes the flip, as each is 1 or -1.
      const float lx = dx * to.c - dy * to.s, ly = dx * to.s + dy * to.c;
      const float px = (lx + ox) * fx, py = (ly + oy) * fy;
      // For a turned picture this is the upright box around the turned view. It may let in a few
      // tiles too many, but it leaves out none that can be seen.
      visible[0] = std::fmin(visible[0], px), visible[1] = std::fmin(visible[1], py);
      visible[2] = std::fmax(visible[2], px), visible[3] = std::fmax(visible[3], py);
    }
  }
  // No cut while the view is not known: culling is off (a projection set by
  // hand) or the bounds are empty.
  const bool unbounded = g_SpriteCullDisabled != 0 || !(view.right > view.left && view.bottom > view.top) ||
                         !(std::isfinite(visible[0]) && std::isfinite(visible[1]) && std::isfinite(visible[2]) &&
                           std::isfinite(visible[3]));
  // A list with every tile in it suits any view, so a moving view forces a rebuild only when tiles
  // were left out. The comparison is exact, so even a tiny move then rebuilds.
  const bool moved = cache->cachedCut && (unbounded || !std::equal(visible, visible + 4, cache->cachedVisible));
  if (cache->geometryDirty || moved || cache->cachedWidth != width || cache->cachedHeight != height ||
      cache->cachedFrame != frame || cache->cachedSpriteIndex != sprite->m_index)
    NineSlice_BuildGeometry(cache, width, height, frame, sprite, unbounded ? nullptr : visible);
  NineSlice_DrawCached(cache, colour, sprite, ignoreOrigin, x, y, angle, alpha);
}

void NineSlice_Draw(NineSlice* settings, uint32_t colour, int32_t frame, const CSprite* sprite, bool ignoreOrigin,
                    float x, float y, float width, float height, float angle, float alpha) {
  // These tests guard the later steps: the frame count is a divisor in Normalise, the sprite's
  // width and height are divisors for the origin, and a width that is not a number would never
  // equal the cached one.
  if (settings == nullptr || sprite == nullptr || sprite->m_type != kSpriteBitmap || sprite->m_frameCount < 1 ||
      sprite->m_width <= 0 || sprite->m_height <= 0 || !std::isfinite(width) || !std::isfinite(height))
    return;
  Normalise(sprite, &frame);
  // One mode other than stretch, in an edge or the centre, sends the whole grid through the cache;
  // otherwise the cache is neither read nor changed.
  for (const int32_t mode : settings->tileModes) {
    if (mode != kNineSliceStretch) {
      NineSlice_DrawGeometry(settings, colour, frame, sprite, ignoreOrigin, x, y, width, height, angle, alpha);
      return;
    }
  }
  FrameImage img;
  if (!FindImage(sprite, frame, &img)) return;
  const float w = std::fabs(width), h = std::fabs(height);
  const float fx = width < 0 ? -1.0f : 1.0f, fy = height < 0 ? -1.0f : 1.0f;
  const Axis cols = GridAxis(sprite->m_width, settings->left, settings->right, w);
  const Axis rows = GridAxis(sprite->m_height, settings->top, settings->bottom, h);
  // The grid clamped to the crop box; its texture coordinates and target lines.
  float u[4], v[4], gx[4], gy[4];
  const auto lines = [](const Axis& a, float lo, float size, float flip, float* uv, float* g, const auto& toTexture) {
    float s[4];
    for (int i = 0; i < 4; ++i) {
      // Lines outside the crop box collapse onto its edge. Their cells become triangles without
      // area, so the vertex count stays fixed.
      s[i] = std::clamp(a.source[i], lo, lo + size);
      uv[i] = toTexture(s[i] - lo);
    }
    // Border widths carry over unscaled and only the centre is multiplied by k: an uncropped 0, 8,
    // 24, 32 with k = 5.25 gives 0, 8, 92, 100.
    const float c1 = s[1], c2 = (s[2] - s[1]) * a.k + c1, c3 = (s[3] - s[2]) + c2;
    g[0] = s[0] * flip, g[1] = c1 * flip, g[2] = c2 * flip, g[3] = c3 * flip;
  };
  lines(cols, img.cropX, img.cropW, fx, u, gx, [&](float s) { return img.U(s); });
  lines(rows, img.cropY, img.cropH, fy, v, gy, [&](float s) { return img.V(s); });
  const float ox = ignoreOrigin ? 0.0f : fx * (w / static_cast<float>(sprite->m_width)) * sprite->m_xorigin;
  const float oy = ignoreOrigin ? 0.0f : fy * (h / static_cast<float>(sprite->m_height)) * sprite->m_yorigin;
  const Transform to(x, y, angle);
  // The grid's 16 points are turned once and shared by neighbouring cells, so touching edges have
  // identical coordinates and no gap can open between them.
  float px[4][4], py[4][4];
  for (int j = 0; j < 4; ++j)
    for (int i = 0; i < 4; ++i) to.Apply(gx[i] - ox, gy[j] - oy, &px[j][i], &py[j][i]);
  const uint32_t c = PackedColour(colour, alpha);
  const float z = GR_Depth;
  const int* order = kCorners[(fx < 0) != (fy < 0) ? 1 : 0];
  auto* out = static_cast<VertexTextured*>(
      Graphics::AllocVerts(kPrimTriangleList, img.texture->gpuObject, kVertexFormatTextured, 54));
  if (out == nullptr) return;
  for (int row = 0; row < 3; ++row) {
    for (int column = 0; column < 3; ++column) {
      for (int k = 0; k < 6; ++k) {
        // The low bit of the corner index picks the right-hand line and the next bit the lower
        // one, so corner 3 of the last cell is point (3, 3).
        const int i = column + (order[k] & 1), j = row + (order[k] >> 1);
        *out++ = {u[i], v[j], c, px[j][i], py[j][i], z};
      }
    }
  }
}
