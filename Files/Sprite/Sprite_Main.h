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
  QVObjectBase* m_nineSlice = nullptr;      // the nine-slice struct, or null
  NineSliceKeeper* m_nineSliceKeeper = nullptr;  // keeps the struct alive for the collector

  // Stores the struct; the first struct makes the keeper. With null the
  // keeper loses its owner and leaves the root set, so the next collection
  // frees it.
  void SetNineSlice(QVObjectBase* nineSlice);
};

struct SpriteTableRecord {
  int32_t count = 0;
  CSprite** sprites = nullptr;  // null for a free index
};
extern SpriteTableRecord g_SpriteTable;

// Null when the index names no sprite.
CSprite* Sprite_Get(int32_t index);

// Size of the texture pages fonts are rendered into (font_texture_page_size).
extern int32_t FontTexturePageSize;
