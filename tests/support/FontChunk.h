#pragma once
// Writes a "FONT" chunk: font records in the layout of the package's format
// version (17 and later: f32 size, ascender, spread, line height), each with
// an optional texture-page entry and its glyph records with kerning pairs;
// gaps write offset 0. Glyph records are 2-byte aligned as the reader needs.
#include <string>
#include <vector>

#include "support/PackageWriter.h"

namespace test {

struct GlyphDef {
  uint16_t ch = 'A';
  int16_t x = 0, y = 0, w = 8, h = 10, shift = 9, offset = 0, yoffset = 0;
  std::vector<std::pair<int16_t, int16_t>> kerning;  // {preceding character, amount}, sorted
};

struct FontDef {
  bool present = true;
  std::string name = "fnt_test", fontName = "Test Face";
  float size = 12.0f;
  bool bold = false, italic = false;
  uint32_t first = 32, charset = 0, antialiasPlusOne = 0, last = 127;
  bool pageEntry = true;
  int16_t pageX = 0, pageY = 0, pageW = 64, pageH = 64, texture = 0;
  float scaleX = 1.0f, scaleY = 1.0f;
  int32_t ascenderOffset = 0, ascender = 0, spread = 0, lineHeight = 0;
  std::vector<GlyphDef> glyphs;
};

inline void WriteFontChunk(PackageWriter& w, const std::vector<FontDef>& fonts, int version) {
  ChunkBody& b = w.chunk("FONT");
  const std::string p = "$font:";
  b.u32(static_cast<uint32_t>(fonts.size()));
  for (size_t i = 0; i < fonts.size(); ++i) b.ref(fonts[i].present ? p + std::to_string(i) : "");
  for (size_t i = 0; i < fonts.size(); ++i) {
    const FontDef& f = fonts[i];
    if (!f.present) continue;
    const std::string id = p + std::to_string(i);
    b.align4().label(id).text(f.name).text(f.fontName);
    if (version >= 17) {
      b.f32(f.size);
    } else {
      b.i32(static_cast<int32_t>(f.size));
    }
    b.u32(f.bold).u32(f.italic).u32(f.first | f.charset << 16 | f.antialiasPlusOne << 24).u32(f.last);
    b.ref(f.pageEntry ? id + ":page" : "").f32(f.scaleX).f32(f.scaleY);
    if (version >= 17) b.i32(f.ascenderOffset).i32(f.ascender).i32(f.spread).i32(f.lineHeight);
    b.u32(static_cast<uint32_t>(f.glyphs.size()));
    for (size_t g = 0; g < f.glyphs.size(); ++g) b.ref(id + ":g" + std::to_string(g));
    if (f.pageEntry) {
      b.label(id + ":page");
      const int16_t e[11] = {f.pageX, f.pageY, f.pageW, f.pageH, 0, 0, f.pageW, f.pageH, f.pageW, f.pageH, f.texture};
      for (int16_t v : e) b.u16(static_cast<uint16_t>(v));
    }
    for (size_t g = 0; g < f.glyphs.size(); ++g) {
      const GlyphDef& d = f.glyphs[g];
      b.align4().label(id + ":g" + std::to_string(g)).u16(d.ch);
      for (int16_t v : {d.x, d.y, d.w, d.h, d.shift, d.offset, d.yoffset}) b.u16(static_cast<uint16_t>(v));
      b.u16(static_cast<uint16_t>(d.kerning.size()));
      for (const auto& k : d.kerning) b.u16(static_cast<uint16_t>(k.first)).u16(static_cast<uint16_t>(k.second));
    }
  }
  b.align4();  // the chunks after it start aligned
}

}  // namespace test
