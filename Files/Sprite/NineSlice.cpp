#include "Files/Sprite/NineSlice.h"

#include <cmath>

#include "Files/Graphics/Graphics_Quad.h"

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
  if (marked && m_owner != nullptr && m_owner->m_nineSlice != nullptr) GC_AddToMarkList(m_owner->m_nineSlice, false);
  return marked;
}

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

NineSlice::~NineSlice() { NineSliceGeometry_Free(this); }

void NineSliceGeometry_AddVertex(NineSlice* cache, float x, float y, float u, float v) {
  if (cache->vertexCount == cache->vertexCapacity) {
    const int32_t grown = cache->vertexCapacity == 0 ? 1 : cache->vertexCapacity * 2;
    const uint64_t bytes = static_cast<uint64_t>(grown) * sizeof(float[2]);
    void* positions = MemoryManager::Realloc(cache->positions, bytes, __FILE__, __LINE__, false);
    if (positions == nullptr) return;
    cache->positions = static_cast<float(*)[2]>(positions);
    void* texCoords = MemoryManager::Realloc(cache->texCoords, bytes, __FILE__, __LINE__, false);
    if (texCoords == nullptr) return;
    cache->texCoords = static_cast<float(*)[2]>(texCoords);
    cache->vertexCapacity = grown;
  }
  cache->positions[cache->vertexCount][0] = x;
  cache->positions[cache->vertexCount][1] = y;
  cache->texCoords[cache->vertexCount][0] = u;
  cache->texCoords[cache->vertexCount][1] = v;
  ++cache->vertexCount;
}

void NineSliceGeometry_Free(NineSlice* cache) {
  MemoryManager::Free(cache->positions);
  MemoryManager::Free(cache->texCoords);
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

// One axis of the grid: source and target edges of the three spans.
struct Spans {
  float source[4], target[4];
};

// The borders keep their size; a target narrower than both borders keeps
// the first border and what is left of the second, and no centre.
Spans Axis(int32_t full, int32_t before, int32_t after, float target) {
  const float f = static_cast<float>(full);
  const float b0 = static_cast<float>(before), a0 = static_cast<float>(after);
  const float middle = f - a0 - b0;
  float b = b0, a = a0, k = middle > 0 ? (target - b0 - a0) / middle : 0.0f;
  if (target < b0) {
    b = target, a = 0, k = 0;
  } else if (target < b0 + a0) {
    a = target - b0, k = 0;
  }
  const float centre = std::fmax(middle, 0.0f);
  return {{0, b, b + centre, b + centre + a}, {0, b, b + centre * k, b + centre * k + a}};
}

// Where the pieces go: the target's top-left corner relative to the anchor
// at (x, y), turned by the angle about the anchor; flips by the signs.
struct Placement {
  float x, y, cosA, sinA, radians, fx, fy, left, top;
  const NineSlice* settings;
  const CSprite* sprite;
  TexturePageEntry* entry;
  int32_t texture;
  uint32_t colour;
  float alpha;
};

// Source part (sl, st, sw, sh) into the local target rect (tx, ty, tw, th);
// mirrorX/Y reverse the source within it.
void DrawPiece(const Placement& p, float sl, float st, float sw, float sh, float tx, float ty, float tw, float th,
               bool mirrorX, bool mirrorY) {
  if (sw <= 0 || sh <= 0 || tw <= 0 || th <= 0) return;
  const float sx = (mirrorX ? -1.0f : 1.0f) * p.fx, sy = (mirrorY ? -1.0f : 1.0f) * p.fy;
  // The local corner that the part's top-left lands on.
  const float lx = p.left + p.fx * (mirrorX ? tx + tw : tx);
  const float ly = p.top + p.fy * (mirrorY ? ty + th : ty);
  const float wx = p.x + lx * p.cosA + ly * p.sinA;
  const float wy = p.y - lx * p.sinA + ly * p.cosA;
  const float xs = sx * tw / sw, ys = sy * th / sh;
  if (p.entry != nullptr) {
    GR_TPE_DrawPart(p.entry, p.colour, sl, st, sw, sh, wx, wy, xs, ys, p.radians, p.alpha);
  } else {
    GR_Texture_DrawPart(p.texture, p.colour, sl, st, sw, sh, wx, wy, xs, ys, p.radians, p.alpha);
  }
}

// One axis of a tiled cell: tile i covers [start, start + size) of the
// target; the last tile is cut at the cell's end.
int32_t TileCount(int32_t mode, float source, float target) {
  if (source <= 0 || target <= 0) return 0;
  if (mode != kNineSliceRepeat && mode != kNineSliceMirror) return 1;
  return static_cast<int32_t>(std::ceil(target / source));
}

void DrawCell(const Placement& p, int32_t mode, float sx0, float sx1, float sy0, float sy1, float dx0, float dx1,
              float dy0, float dy1) {
  const float sw = sx1 - sx0, sh = sy1 - sy0;
  if (mode == kNineSliceStretch) {
    DrawPiece(p, sx0, sy0, sw, sh, dx0, dy0, dx1 - dx0, dy1 - dy0, false, false);
    return;
  }
  const int32_t nx = TileCount(mode, sw, dx1 - dx0), ny = TileCount(mode, sh, dy1 - dy0);
  for (int32_t j = 0; j < ny; ++j) {
    const float ty = dy0 + static_cast<float>(j) * sh;
    const float th = std::fmin(sh, dy1 - ty);
    const bool flipY = mode == kNineSliceMirror && (j & 1) != 0;
    for (int32_t i = 0; i < nx; ++i) {
      const float tx = dx0 + static_cast<float>(i) * sw;
      const float tw = std::fmin(sw, dx1 - tx);
      const bool flipX = mode == kNineSliceMirror && (i & 1) != 0;
      // A cut mirrored tile shows the far end of its source.
      DrawPiece(p, flipX ? sx1 - tw : sx0, flipY ? sy1 - th : sy0, tw, th, tx, ty, tw, th, flipX, flipY);
    }
  }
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

void NineSlice_Draw(const NineSlice* settings, uint32_t colour, int32_t frame, const CSprite* sprite, bool stretched,
                    float x, float y, float width, float height, float angle, float alpha) {
  if (settings == nullptr || sprite == nullptr || sprite->m_type != kSpriteBitmap || sprite->m_frameCount < 1 ||
      sprite->m_width <= 0 || sprite->m_height <= 0)
    return;
  frame %= sprite->m_frameCount;
  if (frame < 0) frame += sprite->m_frameCount;
  TexturePageEntry* entry =
      sprite->m_entries != nullptr && frame < sprite->m_entryCount ? sprite->m_entries[frame] : nullptr;
  const int32_t texture =
      frame < sprite->m_textureCount && sprite->m_textures != nullptr ? sprite->m_textures[frame] : -1;
  if (sprite->m_entries != nullptr && entry == nullptr) return;
  const float w = std::fabs(width), h = std::fabs(height);
  const Spans cols = Axis(sprite->m_width, settings->left, settings->right, w);
  const Spans rows = Axis(sprite->m_height, settings->top, settings->bottom, h);
  Placement p{};
  p.x = x, p.y = y;
  p.radians = angle * 3.1415927f / 180.0f;
  p.cosA = std::fabs(angle) < 0.0001f ? 1.0f : std::cos(p.radians);
  p.sinA = std::fabs(angle) < 0.0001f ? 0.0f : std::sin(p.radians);
  p.fx = width < 0 ? -1.0f : 1.0f, p.fy = height < 0 ? -1.0f : 1.0f;
  if (!stretched) {
    p.left = -p.fx * w / static_cast<float>(sprite->m_width) * static_cast<float>(sprite->m_xorigin);
    p.top = -p.fy * h / static_cast<float>(sprite->m_height) * static_cast<float>(sprite->m_yorigin);
  }
  p.settings = settings, p.sprite = sprite, p.entry = entry, p.texture = texture, p.colour = colour, p.alpha = alpha;
  for (int row = 0; row < 3; ++row) {
    for (int column = 0; column < 3; ++column) {
      const int32_t region = NineSlice_RegionMode(*settings, row, column);
      const int32_t mode = region < 0 ? kNineSliceStretch : region;
      if (mode == kNineSliceHidden) continue;
      DrawCell(p, mode, cols.source[column], cols.source[column + 1], rows.source[row], rows.source[row + 1],
               cols.target[column], cols.target[column + 1], rows.target[row], rows.target[row + 1]);
    }
  }
}
