#pragma once
// A sprite is an engine asset the collector never scans, so the nine-slice
// struct a sprite carries would look unreachable. One keeper per such
// sprite sits in the root set and marks the sprite's struct.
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
