/*
 * Builds the built-in font from the compiled-in image and its 96 glyph rows, with a page entry
 * covering the whole texture so that it draws like a package font.
 */
#include "Files/Font/Font_Default.h"

#include "Files/Font/Font_Class.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Platform/MemoryManager.h"

CFont* Font_NewDefault() {
  auto* font = new CFont();
  font->fontname = MemoryManager::StrDup("Roboto Mono");
  font->size = 11.0f;
  font->bold = true;
  font->first = 32;
  font->charset = 1;
  font->antialias = 2;
  font->last = 127;
  font->ownTexture = GR_Texture_CreateFromImage(kDefaultFontImage, kDefaultFontImageSize);
  const CTexture* t = font->ownTexture >= 0 && font->ownTexture < g_Textures.count()
                          ? &g_Textures.entries[static_cast<size_t>(font->ownTexture)]
                          : nullptr;
  // Without a texture the entry becomes 1 by 1 and its page -1, and the font is still returned.
  const int16_t w = t != nullptr ? t->width : 1, h = t != nullptr ? t->height : 1;
  auto* entry = static_cast<TexturePageEntry*>(QV_CALLOC(sizeof(TexturePageEntry)));
  *entry = {0, 0, w, h, 0, 0, w, h, w, h, static_cast<int16_t>(font->ownTexture)};
  font->pageEntry = entry;
  font->ownsPageEntry = true;
  font->textureWidth = w;
  font->textureHeight = h;
  font->glyphCount = 96;
  // One block holds the 96 pointers and then the 96 records. ownsGlyphRecords stays false, so
  // Clear frees the block once, through glyphs.
  auto* block = static_cast<uint8_t*>(QV_CALLOC((sizeof(FontGlyph*) + sizeof(FontGlyph)) * 96));
  font->glyphs = reinterpret_cast<FontGlyph**>(block);
  auto* records = reinterpret_cast<FontGlyph*>(block + sizeof(FontGlyph*) * 96);
  for (int32_t i = 0; i < 96; ++i) {
    const DefaultGlyphRow& r = kDefaultFontRows[i];
    records[i] = {static_cast<uint16_t>(r.ch), r.x, r.y, r.w, r.h, r.shift, r.offset, 0, 0};
    font->glyphs[i] = &records[i];
    if (r.h > font->lineHeight) font->lineHeight = r.h;
  }
  return font;
}
