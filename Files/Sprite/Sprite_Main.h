#pragma once
// The sprite records that the built-in variables, the debugger records and
// the nine-slice keeper read. Drawing and loading belong to the sprite
// subsystem.
#include <cstdint>

struct QVObjectBase;
class NineSliceKeeper;

class CSprite {
 public:
  const char* m_name = nullptr;  // the asset name; owned by whoever filled the table
  int32_t m_width = 0;
  int32_t m_height = 0;
  int32_t m_xorigin = 0;
  int32_t m_yorigin = 0;
  int32_t m_frameCount = 0;
  // Animation rate: frames per step when the type is 1, else frames per second.
  float m_playbackSpeed = 1.0f;
  int32_t m_playbackSpeedType = 1;
  QVObjectBase* m_nineSlice = nullptr;  // the nine-slice struct, or null
  NineSliceKeeper* m_nineSliceKeeper = nullptr;  // keeps the struct alive for the collector
  // What collisions read (Sprite_Collision.h).
  int32_t m_type = 0;  // 2: skeleton-animated
  int32_t m_collisionKind = 0;  // 1 precise mask, 2 rotated rectangle, 3 skeleton bounds, else the box
  float m_bbox[4] = {0, 0, 0, 0};  // mask box: left, top, right, bottom, inclusive frame pixels
  // Bit-packed masks over the mask box, one per frame or one for all; not owned.
  const uint8_t* const* m_masks = nullptr;
  int32_t m_maskCount = 0;
  bool m_maskPerFrame = true;

  // Stores the struct; the first struct makes the keeper. With null the
  // keeper loses its owner and leaves the root set, so the next collection
  // frees it.
  void SetNineSlice(QVObjectBase* nineSlice);

  // Mask tests (Sprite_Collision.cpp). A null mask is solid everywhere.
  const uint8_t* GetFrameMask(int32_t frame) const;
  // A sprite-local point (origin included); snap rounds it down first.
  bool MaskHitsPoint(const uint8_t* mask, bool snap, float x, float y, float xscale, float yscale) const;
  // The point measured from (refX, refY): the instance position truncated,
  // or rounded less half a pixel for whole-pixel geometry.
  bool PointCollision(int32_t frame, float refX, float refY, float xscale, float yscale, float angle, float px,
                      float py) const;
  // Whole pixels of the overlap of the instance box and rect (both
  // left, top, right, bottom), measured from the instance position less half a pixel.
  bool RectCollision(int32_t frame, const float* box, float x, float y, const float* rect, float xscale, float yscale,
                     float angle) const;
};

// Truncation toward zero that saturates at the 32-bit range (NaN gives the
// lowest value), so huge or broken coordinates cannot overflow a scan.
inline int32_t Sprite_Trunc(float v) {
  if (!(v > -2147483648.0f)) return INT32_MIN;
  if (v >= 2147483648.0f) return INT32_MAX;
  return static_cast<int32_t>(v);
}

// Sprite-local coordinates of an offset from the instance position: turned by
// -angle when rotate is set, then unscaled and moved by the origin.
void Sprite_LocalPoint(const CSprite* sprite, float dx, float dy, float xscale, float yscale, float angle, bool rotate,
                       float* u, float* v);

// One side of a whole-pixel sprite-against-sprite test.
struct SpritePlacement {
  const CSprite* sprite;
  int32_t frame;
  const float* box;  // left, top, right, bottom in the room
  float x, y, xscale, yscale, angle;
};
// Pixel-corner sampling over the overlap of the two boxes.
bool Sprite_CollisionWholePixel(const SpritePlacement& a, const SpritePlacement& b);

struct SpriteTableRecord {
  int32_t count = 0;
  CSprite** sprites = nullptr;  // null for a free index
};
extern SpriteTableRecord g_SpriteTable;

// Null when the index names no sprite.
CSprite* Sprite_Get(int32_t index);

// Size of the texture pages fonts are rendered into (font_texture_page_size).
extern int32_t FontTexturePageSize;
