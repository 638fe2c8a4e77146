#pragma once
// A sprite is an engine asset the collector never scans, so the nine-slice
// struct a sprite carries would look unreachable. One keeper per such
// sprite sits in the root set and marks the sprite's struct.
#include <cstdint>

#include "Files/ScriptObject/QVObjectBase.h"

class CSprite;

class NineSliceKeeper : public QVObjectBase {
 public:
  // Registered with the collector and rooted (when the root set exists).
  explicit NineSliceKeeper(CSprite* owner);
  bool Mark(uint32_t* bitmap, int32_t bitmapSize) override;
  void Free(bool pooled) override;
  void FreeDeferred(bool pooled, GCFreeBatch* batch) override;

  CSprite* m_owner;  // not owned; null once the sprite dropped its struct
};

// Nine-slice settings: the slice sizes, the enabled flag and the tile modes
// (0 stretch, 1 repeat, 2 mirror, 3 first repetition only, 4 hidden), with
// the geometry the drawing caches for them. A collected script struct of
// kind 20 whose properties "left", "top", "right", "bottom", "enabled" and
// "tilemode" come from its prototype "NineSlicePrototype"; the sprite's
// keeper holds it.
class NineSlice : public QVObjectBase {
 public:
  NineSlice();
  ~NineSlice() override;
  void Free(bool pooled) override;
  void FreeDeferred(bool pooled, GCFreeBatch* batch) override;

  int32_t left = 0, top = 0, right = 0, bottom = 0;
  bool enabled = false;
  int32_t tileModes[5] = {0, 0, 0, 0, 0};  // left, top, right and bottom edges, centre
  bool geometryDirty = true;  // every setter but "enabled" sets it
  float cachedWidth = 0, cachedHeight = 0;
  int32_t cachedSpriteIndex = 0, cachedFrame = 0;
  float originOffsetX = 0, originOffsetY = 0;
  // The part of the target the tiles were made for (before the flip, in the
  // grid's own units), kept when tiles outside it were left out.
  bool cachedCut = false;
  float cachedVisible[4] = {0, 0, 0, 0};
  int32_t vertexCapacity = 0, vertexCount = 0;
  float (*positions)[2] = nullptr;
  float (*texCoords)[2] = nullptr;
};

// The cache's vertex list: doubles when full (0 becomes 1); false when it
// could not grow.
bool NineSliceGeometry_AddVertex(NineSlice* cache, float x, float y, float u, float v);
void NineSliceGeometry_Free(NineSlice* cache);

constexpr int32_t kNineSliceStretch = 0, kNineSliceRepeat = 1, kNineSliceMirror = 2, kNineSliceFirstOnly = 3,
                  kNineSliceHidden = 4;

// The tile mode of a region (rows and columns 0..2); -1 for a corner.
int32_t NineSlice_RegionMode(const NineSlice& settings, int32_t row, int32_t column);

// Draws a frame as nine slices into the signed width x height at (x, y),
// the sprite's origin scaled into the target unless ignoreOrigin. All
// stretched: 54 vertices computed per draw; any tiled or hidden cell: the
// cached geometry, rebuilt when the settings, size, frame or sprite change.
void NineSlice_Draw(NineSlice* settings, uint32_t colour, int32_t frame, const CSprite* sprite, bool ignoreOrigin,
                    float x, float y, float width, float height, float angle, float alpha);
// Tiled cells make only the tiles that can meet visible (left, top, right,
// bottom before the flip, relative to the grid's corner); all when null. A
// cell of more tiles than one tiled draw makes is skipped.
void NineSlice_BuildGeometry(NineSlice* cache, float width, float height, int32_t frame, const CSprite* sprite,
                             const float* visible = nullptr);
void NineSlice_DrawGeometry(NineSlice* cache, uint32_t colour, int32_t frame, const CSprite* sprite, bool ignoreOrigin,
                            float x, float y, float width, float height, float angle, float alpha);
void NineSlice_DrawCached(NineSlice* cache, uint32_t colour, const CSprite* sprite, bool ignoreOrigin, float x, float y,
                          float angle, float alpha);
