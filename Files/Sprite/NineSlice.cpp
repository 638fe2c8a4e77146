#include "Files/Sprite/NineSlice.h"

#include <cmath>

#include "Files/Graphics/Graphics_Quad.h"

#include "Files/ScriptObject/GCRootSet.h"
#include "Files/ScriptObject/GC_State.h"
#include "Files/Sprite/Sprite_Main.h"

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

NineSlice::NineSlice() : QVObjectBase(0, DEFAULT_KIND_UNSET, OBJECT_KIND_ENGINE_REF) { m_class = "NineSlice"; }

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

// The three spans of one axis: source starts and sizes, target sizes.
struct Spans {
  float source[3], size[3], target[3];
};

Spans Axis(int32_t full, int32_t before, int32_t after, float target) {
  const float f = static_cast<float>(full);
  const float b = std::fmin(std::fmax(static_cast<float>(before), 0.0f), f);
  const float a = std::fmin(std::fmax(static_cast<float>(after), 0.0f), f - b);
  const float centre = std::fmax(target - b - a, 0.0f);
  return {{0, b, f - a}, {b, f - b - a, a}, {b, centre, a}};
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
                    float x, float y, float width, float height, float, float alpha) {
  if (settings == nullptr || sprite == nullptr || sprite->m_width <= 0 || sprite->m_height <= 0) return;
  TexturePageEntry* entry =
      sprite->m_entries != nullptr && frame >= 0 && frame < sprite->m_entryCount ? sprite->m_entries[frame] : nullptr;
  const int32_t texture =
      frame >= 0 && frame < sprite->m_textureCount && sprite->m_textures != nullptr ? sprite->m_textures[frame] : -1;
  if (sprite->m_entries != nullptr && entry == nullptr) return;
  const Spans h = Axis(sprite->m_width, settings->left, settings->right, width);
  const Spans v = Axis(sprite->m_height, settings->top, settings->bottom, height);
  float left = x, top = y;
  if (!stretched) {
    left -= static_cast<float>(sprite->m_xorigin) * width / static_cast<float>(sprite->m_width);
    top -= static_cast<float>(sprite->m_yorigin) * height / static_cast<float>(sprite->m_height);
  }
  float dy = top;
  for (int row = 0; row < 3; ++row) {
    float dx = left;
    for (int column = 0; column < 3; ++column) {
      const float sw = h.size[column], sh = v.size[row], tw = h.target[column], th = v.target[row];
      if (NineSlice_RegionMode(*settings, row, column) != kNineSliceHidden && sw > 0 && sh > 0 && tw > 0 && th > 0) {
        if (entry != nullptr) {
          GR_TPE_DrawPart(entry, colour, h.source[column], v.source[row], sw, sh, dx, dy, tw / sw, th / sh, 0, alpha);
        } else {
          GR_Texture_DrawPart(texture, colour, h.source[column], v.source[row], sw, sh, dx, dy, tw / sw, th / sh, 0,
                              alpha);
        }
      }
      dx += tw;
    }
    dy += v.target[row];
  }
}
