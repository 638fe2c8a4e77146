/*
 * Rasterises characters with FreeType on demand and keeps them in a grid of equal cells on one
 * texture, reusing the cell filled longest ago when a new glyph needs room. The cells form a
 * doubly linked list, newest at the head, next to be reused at the tail. A cell points at its
 * glyph and the glyph's x and y point back into the texture; -1, -1 means it has no place there.
 * Pixels go to the CPU copy first, then the changed rectangle goes to the device. Init has to
 * succeed before AddGlyph can place anything.
 */
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstring>

#include "Files/Base/Console.h"
#include "Files/Code/Code_Error.h"
#include "Files/Font/Font_Class.h"
#include "Files/Graphics/Graphics_Batch.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Platform/MemoryManager.h"

namespace {

// White with zero alpha: glyph pixels are white too and differ only in alpha, so filtering at a
// glyph's edge blends in no dark colour.
constexpr uint32_t kClearPixel = 0x00FFFFFFu;

// FreeType's 26.6 fixed point to whole pixels, rounded up: 64 gives 1, 65 gives 2, -65 gives -1.
int32_t Ceil64(FT_Pos v) { return static_cast<int32_t>((v + 63) >> 6); }

void FreeCells(GlyphCache* c) {
  for (GlyphCacheCell* cell = c->head; cell != nullptr;) {
    GlyphCacheCell* next = cell->next;
    MemoryManager::Free(cell);
    cell = next;
  }
  c->head = c->tail = nullptr;
  c->cellCount = 0;
}

// Unlinks glyphs but keeps the cells. Drawing code tests for -1, -1, so a glyph left with its old
// position would sample whatever fills that cell next.
void Detach(GlyphCache* c) {
  for (GlyphCacheCell* cell = c->head; cell != nullptr; cell = cell->next) {
    if (cell->glyph != nullptr) {
      cell->glyph->x = -1;
      cell->glyph->y = -1;
      cell->glyph = nullptr;
    }
  }
}

void MoveToHead(GlyphCache* c, GlyphCacheCell* cell) {
  if (c->head == cell) return;
  // A cell that is not the head has a previous one, so this needs no null test.
  cell->previous->next = cell->next;
  if (cell->next != nullptr) {
    cell->next->previous = cell->previous;
  } else {
    c->tail = cell->previous;
  }
  cell->previous = nullptr;
  cell->next = c->head;
  c->head->previous = cell;
  c->head = cell;
}

uint32_t* Pixels(GlyphCache* c) { return reinterpret_cast<uint32_t*>(c->texture->pixels.data()); }

// Fills a rectangle of the CPU copy, clipped to the texture.
void ClearRect(GlyphCache* c, int32_t x, int32_t y, int32_t w, int32_t h) {
  const int32_t x0 = std::max(x, 0), y0 = std::max(y, 0);
  const int32_t x1 = std::min(x + w, c->textureWidth), y1 = std::min(y + h, c->textureHeight);
  uint32_t* p = Pixels(c);
  for (int32_t r = y0; r < y1; ++r) std::fill(p + r * c->textureWidth + x0, p + r * c->textureWidth + x1, kClearPixel);
}

uint8_t Coverage(const FT_Bitmap& b, const uint8_t* row, uint32_t k) {
  switch (b.pixel_mode) {
    // Pixels are packed from the high bits down: k = 10 reads byte 1 with mask 0x20.
    case FT_PIXEL_MODE_MONO: return (row[k >> 3] & (0x80 >> (k & 7))) != 0 ? 255 : 0;
    // Two bits a pixel, 0 to 3, times 85 to reach 255: k = 5 reads byte 1 shifted by 4, and a 2
    // there becomes 170.
    case FT_PIXEL_MODE_GRAY2: return static_cast<uint8_t>(((row[k >> 2] >> (6 - 2 * (k & 3))) & 3) * 85);
    case FT_PIXEL_MODE_GRAY4: return static_cast<uint8_t>(((row[k >> 1] >> (4 - 4 * (k & 1))) & 15) * 17);
    case FT_PIXEL_MODE_GRAY:
    case FT_PIXEL_MODE_LCD:
    case FT_PIXEL_MODE_LCD_V: return row[k];
    default: return 0;
  }
}

// Must list the same modes as Coverage; for another mode the copy loop does not run and the cell
// stays blank.
bool KnownMode(const FT_Bitmap& b) {
  return b.pixel_mode == FT_PIXEL_MODE_MONO || b.pixel_mode == FT_PIXEL_MODE_GRAY2 ||
         b.pixel_mode == FT_PIXEL_MODE_GRAY4 || b.pixel_mode == FT_PIXEL_MODE_GRAY ||
         b.pixel_mode == FT_PIXEL_MODE_LCD || b.pixel_mode == FT_PIXEL_MODE_LCD_V;
}

}  // namespace

bool GlyphCache::Init(int32_t width, int32_t height, FT_Face f, int32_t s) {
  textureId = GR_Texture_Create(width, height, false, kTextureFormatRGBA8);
  CTexture* t = GR_Texture_GetForDraw(textureId, false, true, true, true);
  if (t == nullptr || t->gpuObject == nullptr || t->gpuObject->pixels.empty()) {
    QVError("Couldn't initialise glyph cache due to missing texture");
    return false;
  }
  face = f;
  spread = s;
  texture = t->gpuObject;
  // Sizes come from the device texture, not the request, since row offsets and the grid must match
  // the real pixel buffer.
  textureWidth = texture->width;
  textureHeight = texture->height;
  // No grid yet: the first AddGlyph sees cells too small for it and builds one.
  cellWidth = cellHeight = -1;
  uint32_t* p = Pixels(this);
  std::fill(p, p + static_cast<size_t>(textureWidth) * static_cast<size_t>(textureHeight), kClearPixel);
  return true;
}

void GlyphCache_Clear(GlyphCache* c) {
  // Queued quads still carry texture coordinates of the old grid, so they are drawn before cells
  // change.
  Graphics::FlushBatch();
  Detach(c);
  FreeCells(c);
  if (c->cellWidth < 1 || c->cellHeight < 1) return;
  const int32_t stepX = c->cellWidth + 2 * c->borderX, stepY = c->cellHeight + 2 * c->borderY;
  // A 256x256 texture with 20x30 cells and borders of 1 has steps of 22x32, hence 11 columns by 8
  // rows, 88 cells. One cell is made even when none fits; AddGlyph's bounds test then rejects the
  // glyph.
  const int32_t count = std::max((c->textureHeight / stepY) * (c->textureWidth / stepX), 1);
  int32_t x = c->borderX, y = c->borderY;
  for (int32_t i = 0; i < count; ++i) {
    auto* cell = static_cast<GlyphCacheCell*>(QV_CALLOC(sizeof(GlyphCacheCell)));
    cell->x = x;
    cell->y = y;
    cell->stamp = -1;
    cell->previous = c->tail;
    if (c->tail != nullptr) {
      c->tail->next = cell;
    } else {
      c->head = cell;
    }
    c->tail = cell;
    ++c->cellCount;
    x += stepX;
    // In that example x runs 1, 23 up to 221; the next, 243, passes 256 - 1 - 20 = 235 and starts
    // a new row.
    if (x > c->textureWidth - c->borderX - c->cellWidth) {
      x = c->borderX;
      y += stepY;
    }
  }
}

void GlyphCache::DetachAll() {
  Graphics::FlushBatch();
  Detach(this);
}

// With the texture pointer null, a later AddGlyph returns null at once.
void GlyphCache::Free() {
  Detach(this);
  FreeCells(this);
  texture = nullptr;
  textureId = -1;
}

// Returns null only without a texture or a grid. A cell comes back even when the glyph failed to
// render or did not fit, so callers must look at the glyph's x and y too.
GlyphCacheCell* GlyphCache::AddGlyph(FontGlyph* glyph, int32_t antialias) {
  if (texture == nullptr) return nullptr;
  // 1. The bitmap: grey or mono, then a distance field of it when asked.
  bool rendered = false;
  FT_GlyphSlot slot = nullptr;
  // If loading or any render step fails, rendered stays false; the glyph still gets a cell, left
  // blank, and keeps its old metrics.
  if (face != nullptr) {
    const FT_UInt index = FT_Get_Char_Index(face, glyph->ch);
    if (FT_Load_Glyph(face, index, FT_LOAD_DEFAULT) == 0) {
      slot = face->glyph;
      rendered = FT_Render_Glyph(slot, antialias == 0 ? FT_RENDER_MODE_MONO : FT_RENDER_MODE_NORMAL) == 0;
      if (rendered && sdf) rendered = FT_Render_Glyph(slot, FT_RENDER_MODE_SDF) == 0;
    }
  }
  // 2. A glyph taller or wider than the cells makes a new grid.
  int32_t top = 0;
  if (rendered) {
    // Blank rows above the bitmap down from the ascender line: ascender 20 and bearing 15 pixels
    // give 5, so an 18-row bitmap needs a cell 23 high.
    top = std::max(0, Ceil64(face->size->metrics.ascender - slot->metrics.horiBearingY));
    const int32_t needW = static_cast<int32_t>(slot->bitmap.width);
    const int32_t needH = top + static_cast<int32_t>(slot->bitmap.rows);
    if (cellWidth < needW || cellHeight < needH) {
      // Cells only grow, so glyphs that fitted before still fit, but the rebuild evicts all of
      // them and they must be added again.
      cellWidth = std::max(cellWidth, needW);
      cellHeight = std::max(cellHeight, needH);
      GlyphCache_Clear(this);
    }
  }
  if (tail == nullptr) {
    // No cell yet (nothing was ever rendered): the smallest grid there is.
    cellWidth = std::max(cellWidth, 1);
    cellHeight = std::max(cellHeight, 1);
    GlyphCache_Clear(this);
    if (tail == nullptr) return nullptr;
  }
  // 3. First in, first out: the cell filled longest ago.
  GlyphCacheCell* cell = tail;
  MoveToHead(this, cell);
  if (cell->glyph != nullptr) {
    // The pending batch may still sample the old glyph.
    if (cell->stamp == Font_FrameStamp()) Graphics::FlushBatch();
    cell->glyph->x = -1;
    cell->glyph->y = -1;
  }
  // 4.
  cell->glyph = glyph;
  glyph->x = static_cast<int16_t>(cell->x);
  glyph->y = static_cast<int16_t>(cell->y);
  // 5.
  const int32_t left = cell->x - borderX, topEdge = cell->y - borderY;
  const int32_t right = cell->x + cellWidth + borderX, bottom = cell->y + cellHeight + borderY;
  if (left < 0 || topEdge < 0 || right > textureWidth || bottom > textureHeight) {
    ErrorConsole->Output(
        "ERROR: Font cache too small for font glyph - cache size is %dx%d, glyph bounds are %d,%d to %d,%d\n",
        textureWidth, textureHeight, left, topEdge, right, bottom);
    // The cell keeps its link to the glyph, but these values make the line code skip it.
    glyph->x = -1;
    glyph->y = -1;
    return cell;
  }
  // 6.
  ClearRect(this, left, topEdge, right - left, bottom - topEdge);
  if (rendered) {
    const FT_Bitmap& b = slot->bitmap;
    glyph->w = static_cast<int16_t>(b.width);
    glyph->shift = static_cast<int16_t>(Ceil64(slot->advance.x));
    glyph->offset = static_cast<int16_t>(Ceil64(slot->metrics.horiBearingX));
    const int32_t above = Ceil64(face->size->metrics.ascender - slot->metrics.horiBearingY);
    // A glyph rising above the ascender line cannot have negative blank rows, so it is moved up
    // instead: ascender 20, bearing 22 gives top 0 and yoffset -2.
    if (above < 0) glyph->yoffset = static_cast<int16_t>(above);
    glyph->h = static_cast<int16_t>(static_cast<int32_t>(b.rows) + top);
    const int32_t rows = std::min(static_cast<int32_t>(b.rows), cellHeight - top);
    const int32_t columns = std::min(static_cast<int32_t>(b.width), cellWidth);
    uint32_t* p = Pixels(this);
    for (int32_t r = 0; r < rows && KnownMode(b); ++r) {
      // Rows are pitch bytes apart, which can be more than the pixels occupy.
      const uint8_t* src = b.buffer + static_cast<ptrdiff_t>(r) * b.pitch;
      uint32_t* dst = p + static_cast<ptrdiff_t>(cell->y + top + r) * textureWidth + cell->x;
      for (int32_t k = 0; k < columns; ++k)
        dst[k] = 0x00FFFFFFu | (static_cast<uint32_t>(Coverage(b, src, static_cast<uint32_t>(k))) << 24);
    }
  }
  // 7. Only this cell goes to the device.
  Graphics::UpdateTextureRect(texture, left, topEdge, right - left, bottom - topEdge);
  return cell;
}
