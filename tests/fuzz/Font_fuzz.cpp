// The "FONT" chunk reader: any bytes either fail the check or load into fonts
// whose glyphs and kerning pairs lie inside the image. The first byte is the
// package format version; the rest is the image with the chunk body at 4.
#include <cstring>
#include <vector>

#include "FuzzTarget.h"
#include "Files/Font/Font_Class.h"
#include "Files/Font/Font_Main.h"
#include "Files/Game/Game_Package.h"

KOVRA_FUZZ_TARGET(font) {
  if (size < 1) return;
  const int32_t version = data[0] % 2 == 0 ? 17 : 16;
  // An exact-size, 4-aligned copy, so any read past the image is caught.
  std::vector<uint32_t> words((size - 1 + 3) / 4 + 1, 0);
  auto* image = reinterpret_cast<uint8_t*>(words.data());
  const uint32_t length = static_cast<uint32_t>(size - 1);
  memcpy(image + 4, data + 1, length);
  const PackageView view{image, length + 4};
  fuzz::Guarded([&] {
    if (!Font_CheckChunk(view, 4, length, version)) return;
    Font_LoadChunk(view, 4, version);
    for (int32_t i = 0; i < g_Fonts.count; ++i) {
      CFont* f = Font_Get(i);
      if (f == nullptr) continue;
      FUZZ_CHECK(f->glyphCount >= 0);
      for (int32_t g = 0; g < f->glyphCount; ++g) {
        const FontGlyph* glyph = f->glyphs[g];
        FUZZ_CHECK(view.Contains(glyph) && view.Contains(glyph->Pairs() + 2 * glyph->kerningCount));
        f->GetKernedAdvance(g > 0 ? f->glyphs[g - 1]->ch : -1, glyph->ch);
      }
      f->GetGlyph('A', false);
    }
  });
  Font_FreeAll();
}
