#pragma once
// A font: glyph records sorted by character, the image they are cut from and
// the metrics of a line. Package fonts read their records in place in the
// package image; fonts rasterised from font files at run time own theirs and
// draw them through a glyph cache, a texture whose cells are filled on demand
// and reused first in, first out. Main thread only.
#include <cstdint>

#include "Files/Font/Font_SDF.h"

struct TexturePageEntry;
struct DeviceTexture;
typedef struct FT_FaceRec_* FT_Face;

// 18 bytes, then kerningCount pairs {other (i16), amount (i16)} sorted by other.
struct FontGlyph {
  uint16_t ch;
  int16_t x, y;  // in the page entry or the cache texture; -1 when not cached
  int16_t w, h;  // w is the frame number for a sprite font (SpriteFrame)
  int16_t shift, offset, yoffset;
  int16_t kerningCount;

  // A sprite font's frame: the 16 bits of w read unsigned, so frames past
  // 32767 are not drawn as negative ones.
  int32_t SpriteFrame() const { return static_cast<uint16_t>(w); }
  const int16_t* Pairs() const { return reinterpret_cast<const int16_t*>(this + 1); }
  int16_t* Pairs() { return reinterpret_cast<int16_t*>(this + 1); }
  // The amount for the character before this one; false when there is no pair.
  bool FindKerning(uint16_t previous, int16_t* amount) const;
};
static_assert(sizeof(FontGlyph) == 18, "glyph records are 18 bytes in the package");

struct GlyphCacheCell {
  GlyphCacheCell* next;
  GlyphCacheCell* previous;
  FontGlyph* glyph;
  int32_t x, y;  // inner top-left in the texture
  int32_t stamp;  // the batch frame that last drew from it
};

struct GlyphCache {
  GlyphCacheCell* head = nullptr;
  GlyphCacheCell* tail = nullptr;
  DeviceTexture* texture = nullptr;
  FT_Face face = nullptr;
  int32_t textureId = -1;
  int32_t cellCount = 0;
  int32_t cellWidth = -1, cellHeight = -1;
  int32_t textureWidth = 0, textureHeight = 0;
  int32_t borderX = 2, borderY = 2;
  bool sdf = false;
  int32_t spread = 0;

  bool Init(int32_t width, int32_t height, FT_Face face, int32_t spread);
  // Drops the cached glyphs (their x and y become -1) and keeps the cells.
  void DetachAll();
  void Free();
  // Rasterises the glyph into the tail cell, which moves to the head; the cell.
  GlyphCacheCell* AddGlyph(FontGlyph* glyph, int32_t antialias);
};
// Flushes, detaches and frees every cell, then lays out a grid for the cell size.
void GlyphCache_Clear(GlyphCache* cache);

class CFont {
 public:
  CFont();
  // A font rasterised from a font file (Font_FreeType.cpp); `valid` reports success.
  CFont(const char* fileName, bool bold, bool italic, int32_t first, int32_t last, float size);
  virtual ~CFont();
  CFont(const CFont&) = delete;
  CFont& operator=(const CFont&) = delete;

  // One FONT record at a package offset; the image stays alive with the game.
  bool LoadFromChunk(const uint8_t* image, uint32_t record, int32_t version);
  void Clear();
  void CopyFrom(const CFont* other);
  void BuildTextureFromAlpha();
  void FreeTexture();
  bool InitFromSprite(int32_t spriteIndex, const char* characters, bool proportional, int32_t separation);

  FontGlyph* GetGlyph(uint32_t ch, bool cache);
  int32_t GetKernedAdvance(int32_t previous, uint32_t ch);
  bool IsFreeType() const { return cacheNodes != nullptr; }
  bool IsSprite() const { return spriteIndex >= 0; }
  // The texture id the glyphs are drawn from (page entry's, or own); -1 none.
  int32_t TextureId() const;

  char* fontname = nullptr;
  TexturePageEntry* pageEntry = nullptr;
  bool ownsPageEntry = false;
  int32_t alphaSize = 0;
  uint8_t* alpha = nullptr;
  FontGlyph** glyphs = nullptr;
  bool ownsGlyphRecords = false;  // each record its own block (FreeType fonts)
  uint8_t* fileData = nullptr;
  GlyphCache cache;
  GlyphCacheCell** cacheNodes = nullptr;
  uint32_t fileSize = 0;
  float size = 12.0f;
  int32_t ascenderOffset = 0;
  int32_t ascender = 0;
  int32_t sdfSpread = 0;
  SDFEffectParams effects;
  int32_t charset = 0;
  int32_t antialias = 0;
  int32_t first = 32, last = 128;
  int32_t spriteIndex = -1;
  int32_t textureWidth = 0, textureHeight = 0;
  int32_t lineHeight = 0;
  int32_t ownTexture = -1;
  int32_t glyphCount = 0;
  float scaleX = 1.0f, scaleY = 1.0f;
  bool bold = false, italic = false;
  bool valid = true;
  bool sdfEnabled = false;

 private:
  void SetDefaults();
  int32_t FindSlot(uint32_t ch) const;
  void LoadFile(const char* fileName);
};

// The frame number glyph-cache stamps compare with (the batch's frame).
int32_t Font_FrameStamp();
