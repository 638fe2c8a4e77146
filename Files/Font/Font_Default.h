#pragma once
// The built-in font's image and glyph rows (Font_DefaultImage.cpp, made by
// scripts/gen-default-font).
#include <cstdint>

struct DefaultGlyphRow {
  int16_t ch, x, y, w, h, shift, offset;
};
extern const uint8_t kDefaultFontImage[];
extern const int32_t kDefaultFontImageSize;
extern const DefaultGlyphRow kDefaultFontRows[96];

class CFont;
// "Roboto Mono" 11 bold, characters 32 to 127 with advance 9.
CFont* Font_NewDefault();
