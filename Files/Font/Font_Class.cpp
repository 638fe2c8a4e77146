/*
 * Loads package fonts, finds glyphs and kerned advances, and copies and releases fonts.
 * LoadFromChunk, CopyFrom and the destructor go through Clear, which releases what this font owns
 * and restores the defaults. Lookups run from GetKernedAdvance to GetGlyph to FindSlot, a binary
 * search, so the glyph array must be sorted by character before the first lookup. A lookup fills
 * the glyph cache only in a font that has cacheNodes.
 */
#include "Files/Font/Font_Class.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstring>

#include "Files/Font/Font_FreeType.h"
#include "Files/Base/PackageView.h"
#include "Files/Graphics/Graphics_Batch.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Platform/MemoryManager.h"

int32_t Font_FrameStamp() { return static_cast<int32_t>(g_BatchFrameNumber); }

// Binary search over the pairs stored right after the record, compared as unsigned characters: a
// stored -1 counts as 65535. With kerningCount 0, hi starts at -1 and the loop is skipped. On
// false, amount keeps the caller's value.
bool FontGlyph::FindKerning(uint16_t previous, int16_t* amount) const {
  const int16_t* pairs = Pairs();
  int32_t lo = 0, hi = kerningCount - 1;
  while (lo <= hi) {
    const int32_t mid = (lo + hi) / 2;
    const auto other = static_cast<uint16_t>(pairs[2 * mid]);
    if (other == previous) {
      *amount = pairs[2 * mid + 1];
      return true;
    }
    if (other < previous) {
      lo = mid + 1;
    } else {
      hi = mid - 1;
    }
  }
  return false;
}

CFont::CFont() { SetDefaults(); }

CFont::~CFont() { Clear(); }

// Overwrites the pointers without releasing them, so it may run only on a new object or at the end
// of Clear.
void CFont::SetDefaults() {
  fontname = nullptr;
  pageEntry = nullptr;
  ownsPageEntry = false;
  alphaSize = 0;
  alpha = nullptr;
  glyphs = nullptr;
  ownsGlyphRecords = false;
  fileData = nullptr;
  cacheNodes = nullptr;
  fileSize = 0;
  size = 12.0f;
  ascenderOffset = ascender = 0;
  sdfSpread = g_FreeType.spread;
  effects = SDFEffectParams{};
  charset = antialias = 0;
  first = 32;
  last = 128;
  spriteIndex = -1;
  textureWidth = textureHeight = 0;
  lineHeight = 0;
  ownTexture = -1;
  glyphCount = 0;
  scaleX = scaleY = 1.0f;
  bold = italic = false;
  valid = true;
  sdfEnabled = false;
  cache = GlyphCache{};
}

void CFont::Clear() {
  // The cells point at the glyph records and into the own texture, both going.
  cache.Free();
  cache.sdf = false;
  MemoryManager::Free(fontname);
  MemoryManager::Free(fileData);
  if (cache.face != nullptr) {
    FT_Done_Face(cache.face);
    cache.face = nullptr;
  }
  // The flag is false when the records lie in the package image, belong to another font or share
  // one block with the array, as in the default font. Then only the array is freed.
  if (ownsGlyphRecords && glyphs != nullptr) {
    for (int32_t i = 0; i < glyphCount; ++i) MemoryManager::Free(glyphs[i]);
  }
  MemoryManager::Free(glyphs);
  MemoryManager::Free(cacheNodes);
  if (ownTexture >= 0) GR_Texture_Free(ownTexture);
  MemoryManager::Free(alpha);
  if (ownsPageEntry) MemoryManager::Free(pageEntry);
  SetDefaults();
}

// A null source changes nothing. Glyph records are shared, so a source that owns its records must
// outlive their use here; the name and the alpha image are duplicated.
void CFont::CopyFrom(const CFont* other) {
  if (other == nullptr) return;
  Clear();
  fontname = other->fontname != nullptr ? MemoryManager::StrDup(other->fontname) : nullptr;
  size = other->size;
  ascenderOffset = other->ascenderOffset;
  ascender = other->ascender;
  bold = other->bold;
  italic = other->italic;
  first = other->first;
  last = other->last;
  spriteIndex = other->spriteIndex;
  charset = other->charset;
  antialias = other->antialias;
  lineHeight = other->lineHeight;
  glyphCount = other->glyphCount;
  // The records stay the other font's; this font only has its own array of them.
  if (other->glyphs != nullptr && glyphCount > 0) {
    const size_t bytes = sizeof(FontGlyph*) * static_cast<size_t>(glyphCount);
    glyphs = static_cast<FontGlyph**>(QV_ALLOC(bytes));
    memcpy(glyphs, other->glyphs, bytes);
  }
  if (!other->IsSprite()) {
    textureWidth = other->textureWidth;
    textureHeight = other->textureHeight;
    if (other->alpha != nullptr && other->alphaSize > 0) {
      alphaSize = other->alphaSize;
      alpha = static_cast<uint8_t*>(QV_ALLOC(static_cast<size_t>(alphaSize)));
      memcpy(alpha, other->alpha, static_cast<size_t>(alphaSize));
    }
  }
  BuildTextureFromAlpha();
}

void CFont::BuildTextureFromAlpha() {
  FreeTexture();
  if (IsSprite() || fontname == nullptr || fontname[0] == 0 || alpha == nullptr) return;
  // The product is taken in 64 bits so that it can't wrap below alphaSize. A 256 by 128 image
  // needs an alphaSize of at least 32768; with less, ownTexture stays -1.
  if (static_cast<int64_t>(textureWidth) * textureHeight > alphaSize || textureWidth <= 0 || textureHeight <= 0) return;
  ownTexture = GR_Texture_CreateFromAlpha(textureWidth, textureHeight, alpha);
}

void CFont::FreeTexture() {
  if (ownTexture >= 0) GR_Texture_Free(ownTexture);
  // Compared while ownTexture still holds the id. The >= 0 test keeps two unset ids, both -1, from
  // matching.
  if (cache.textureId == ownTexture && ownTexture >= 0) cache.Free();
  ownTexture = -1;
}

int32_t CFont::TextureId() const {
  if (pageEntry != nullptr) return pageEntry->texturePage;
  return ownTexture;
}

bool CFont::LoadFromChunk(const uint8_t* image, uint32_t record, int32_t version) {
  Clear();
  const uint8_t* r = image + record;
  const uint32_t nameOffset = ReadLE32(r + 4);
  if (nameOffset != 0) fontname = MemoryManager::StrDup(reinterpret_cast<const char*>(image + nameOffset));
  bool newLayout = version >= 17;
  if (newLayout) {
    const float s = ReadLEF32(r + 8);
    size = s < 0 ? -s : s;
  } else {
    size = static_cast<float>(ReadLEI32(r + 8));
  }
  bold = ReadLE32(r + 0x0C) != 0;
  italic = ReadLE32(r + 0x10) != 0;
  // One word packs three fields: 0x03010020 gives first 32, charset 1 and antialias 2, since the
  // top byte is stored one higher. A zero charset or antialias byte leaves the default from Clear.
  const uint32_t range = ReadLE32(r + 0x14);
  first = static_cast<int32_t>(range & 0xFFFF);
  if (((range >> 16) & 0xFF) != 0) charset = static_cast<int32_t>((range >> 16) & 0xFF);
  if ((range >> 24) != 0) antialias = static_cast<int32_t>(range >> 24) - 1;
  last = ReadLEI32(r + 0x18);
  const uint32_t entry = ReadLE32(r + 0x1C);
  if (entry != 0) {
    pageEntry = reinterpret_cast<TexturePageEntry*>(const_cast<uint8_t*>(image + entry));
    textureWidth = pageEntry->sourceWidth;
    textureHeight = pageEntry->sourceHeight;
  }
  scaleX = ReadLEF32(r + 0x20);
  scaleY = ReadLEF32(r + 0x24);
  uint32_t table;
  if (newLayout) {
    ascenderOffset = ReadLEI32(r + 0x28);
    ascender = ReadLEI32(r + 0x2C);
    sdfSpread = ReadLEI32(r + 0x30);
    sdfEnabled = sdfSpread > 0;
    lineHeight = ReadLEI32(r + 0x34);
    table = 0x38;
  } else {
    table = 0x28;
  }
  glyphCount = ReadLEI32(r + table);
  if (glyphCount > 0) {
    glyphs = static_cast<FontGlyph**>(QV_ALLOC(sizeof(FontGlyph*) * static_cast<size_t>(glyphCount)));
    int32_t tallest = 0;
    for (int32_t i = 0; i < glyphCount; ++i) {
      // The offsets follow the count and are relative to the image, not the record. In the older
      // layout, glyph 2 has its offset at 0x28 + 4 + 8 = 0x34.
      const uint32_t at = ReadLE32(r + table + 4 + 4 * static_cast<uint32_t>(i));
      glyphs[i] = reinterpret_cast<FontGlyph*>(const_cast<uint8_t*>(image + at));
      if (glyphs[i]->h > tallest) tallest = glyphs[i]->h;
    }
    // The older layout stores no line height, so it always takes the tallest glyph.
    if (lineHeight == 0) lineHeight = tallest;
  } else {
    glyphCount = 0;
  }
  return true;
}

int32_t CFont::FindSlot(uint32_t ch) const {
  if (glyphs == nullptr || ch > 0xFFFF) return -1;
  int32_t lo = 0, hi = glyphCount - 1;
  while (lo <= hi) {
    const int32_t mid = (lo + hi) / 2;
    const FontGlyph* g = glyphs[mid];
    if (g == nullptr) return -1;
    if (g->ch == ch) return mid;
    if (g->ch < ch) {
      lo = mid + 1;
    } else {
      hi = mid - 1;
    }
  }
  return -1;
}

FontGlyph* CFont::GetGlyph(uint32_t ch, bool wantCache) {
  const int32_t slot = FindSlot(ch);
  // A missing character falls back to 0x25AF. The test ends the recursion when the font lacks that
  // one too, and the caller gets null.
  if (slot < 0) return ch != 0x25AF ? GetGlyph(0x25AF, wantCache) : nullptr;
  FontGlyph* g = glyphs[slot];
  // Empty glyphs take no cell. The slot index is shared by glyphs and cacheNodes, so both must
  // keep the same order.
  if (wantCache && cacheNodes != nullptr && g->w > 0 && g->h > 0) {
    if (g->x == -1 && g->y == -1) cacheNodes[slot] = cache.AddGlyph(g, antialias);
    // A placed glyph's node is its live cell: reusing the cell or rebuilding
    // the grid sets the glyph's position back to -1 first.
    if (g->x != -1 && cacheNodes[slot] != nullptr) cacheNodes[slot]->stamp = Font_FrameStamp();
  }
  return g;
}

// Pairs belong to the right-hand glyph and are searched by the character before it: shift 9 with
// amount -1 gives 8. A negative previous means there is none. Passing false keeps measuring from
// using up cache cells.
int32_t CFont::GetKernedAdvance(int32_t previous, uint32_t ch) {
  const FontGlyph* g = GetGlyph(ch, false);
  if (g == nullptr) return 0;
  int16_t amount = 0;
  if (previous >= 0 && g->kerningCount > 0 && g->FindKerning(static_cast<uint16_t>(previous), &amount))
    return g->shift + amount;
  return g->shift;
}
