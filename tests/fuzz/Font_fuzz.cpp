// The "FONT" chunk reader: any bytes either fail the check or load into fonts
// whose glyphs and kerning pairs lie inside the image. Byte 0 picks the
// package format version (even: 17, odd: 16), bytes 1 to 4 are the body's
// offset in the image, the rest is the image; the body runs to its end.
#include <cstring>
#include <memory>

#include "FuzzTarget.h"
#include "Files/Font/Font_Class.h"
#include "Files/Font/Font_Main.h"
#include "Files/Base/PackageView.h"

KOVRA_FUZZ_TARGET(font) {
  if (size < 5) return;
  const int32_t version = data[0] % 2 == 0 ? 17 : 16;
  uint32_t body;
  memcpy(&body, data + 1, 4);
  const auto imageSize = static_cast<uint32_t>(size - 5);
  if (body > imageSize) return;
  // An exact-size heap copy, so any read past the image is caught.
  std::unique_ptr<uint8_t[]> image(new uint8_t[imageSize > 0 ? imageSize : 1]);
  memcpy(image.get(), data + 5, imageSize);
  const PackageView view{image.get(), imageSize};
  const uint32_t length = imageSize - body;
  fuzz::Guarded([&] {
    if (!Font_CheckChunk(view, body, length, version)) return;
    Font_LoadChunk(view, body, version);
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
