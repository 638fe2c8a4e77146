#pragma once
// Fonts for the text tests without a package: glyph records made in memory
// (each its own block, kerning pairs after it) in a font put into the font
// table at index 0; the table is emptied by Font_FreeAll.
#include <cstring>
#include <vector>

#include "Files/Font/Font_Class.h"
#include "Files/Font/Font_Main.h"
#include "Platform/MemoryManager.h"
#include "support/FontChunk.h"

namespace test {

inline CFont* MakeFont(const std::vector<GlyphDef>& defs, int32_t lineHeight, int32_t texture) {
  auto* font = new CFont();
  font->fontname = MemoryManager::StrDup("kit");
  font->glyphCount = static_cast<int32_t>(defs.size());
  font->glyphs = static_cast<FontGlyph**>(QV_CALLOC(sizeof(FontGlyph*) * (defs.size() + 1)));
  font->ownsGlyphRecords = true;
  for (size_t i = 0; i < defs.size(); ++i) {
    const GlyphDef& d = defs[i];
    auto* g = static_cast<FontGlyph*>(QV_CALLOC(sizeof(FontGlyph) + 4 * d.kerning.size()));
    *g = {d.ch, d.x, d.y, d.w, d.h, d.shift, d.offset, d.yoffset, static_cast<int16_t>(d.kerning.size())};
    for (size_t k = 0; k < d.kerning.size(); ++k) {
      g->Pairs()[2 * k] = d.kerning[k].first;
      g->Pairs()[2 * k + 1] = d.kerning[k].second;
    }
    font->glyphs[i] = g;
  }
  font->lineHeight = lineHeight;
  font->ownTexture = texture;
  return font;
}

// Puts the font at a new index of the table; the index.
inline int32_t AddToTable(CFont* font) {
  if (g_Fonts.count == g_Fonts.capacity) {
    const int32_t capacity = g_Fonts.capacity + 8;
    auto** fonts = static_cast<CFont**>(QV_CALLOC(sizeof(CFont*) * capacity));
    auto** names = static_cast<char**>(QV_CALLOC(sizeof(char*) * capacity));
    for (int32_t i = 0; i < g_Fonts.count; ++i) {
      fonts[i] = g_Fonts.fonts[i];
      names[i] = g_Fonts.names[i];
    }
    MemoryManager::Free(g_Fonts.fonts);
    MemoryManager::Free(g_Fonts.names);
    g_Fonts.fonts = fonts;
    g_Fonts.names = names;
    g_Fonts.capacity = capacity;
  }
  g_Fonts.fonts[g_Fonts.count] = font;
  g_Fonts.names[g_Fonts.count] = MemoryManager::StrDup("kit");
  return g_Fonts.count++;
}

// Monospaced letters a-z, A-Z, digits and the space: shift 7, image 6 x 10
// (the space has none); w, h and shift of any glyph can be changed after.
inline std::vector<GlyphDef> PlainGlyphs() {
  std::vector<GlyphDef> out;
  out.push_back(GlyphDef{' ', 0, 0, 0, 0, 7, 0, 0, {}});
  for (uint16_t c = '0'; c <= 'z'; ++c)
    if ((c <= '9') || (c >= 'A' && c <= 'Z') || c >= 'a')
      out.push_back(GlyphDef{c, static_cast<int16_t>(2 + (c % 16) * 8), static_cast<int16_t>(2 + (c / 16) * 12), 6, 10,
                             7, 0, 0, {}});
  return out;
}

}  // namespace test
