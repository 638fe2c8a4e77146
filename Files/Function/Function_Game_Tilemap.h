#pragma once
// Tile maps as collision targets: a reference of type tilemap names a
// tile-map layer element. Each test answers whether the shape meets a
// non-empty tile and, with a hit list, appends the reference once.
#include <cstdint>

#include "Files/Code/Code_Convert.h"
#include "Files/Code/RValue.h"

class CDsList;
class CInstance;

inline bool IsTilemapRef(const RValue* v) { return v->kind == VALUE_REF && RefTypeOf(v) == RefKind::Tilemap; }

bool Tilemap_PointPlace(const RValue* tilemap, CDsList* hits, float x, float y);
bool Tilemap_CollisionRect(const RValue* tilemap, CDsList* hits, bool precise, float x1, float y1, float x2, float y2);
bool Tilemap_CollisionEllipse(const RValue* tilemap, CDsList* hits, bool precise, float x1, float y1, float x2,
                              float y2);
bool Tilemap_CollisionLine(const RValue* tilemap, CDsList* hits, bool precise, float x1, float y1, float x2, float y2);
bool Tilemap_InstancePlace(CInstance* instance, const RValue* tilemap, CDsList* hits, float x, float y);
// The four corners (x, y pairs) of a tile in the tile-set image, turned by
// the word's mirror, flip and rotation bits.
void Tile_GetImageCorners(float* corners, int32_t row, int32_t column, int32_t tileWidth, int32_t tileHeight,
                          uint32_t word);
