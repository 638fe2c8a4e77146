// The FONT chunk in both layouts, the checks that refuse a broken one, the
// glyph lookup with its fallback, kerning, and the font table's queries.
#include <gtest/gtest.h>

#include "Files/Font/Font_Class.h"
#include "Files/Font/Font_Main.h"
#include "Files/Font/Font_Text.h"
#include "support/FontChunk.h"
#include "support/PackageFixture.h"

namespace {

using test::FontDef;
using test::GlyphDef;

// Builds packages with a FONT chunk in memory, loads them and checks the font table that results.
// LoadFonts writes a list of font definitions in the layout of a given version and runs the
// loader; the tests for broken data build the package themselves, overwrite bytes in it and call
// LoadGameData directly. The fonts are read back through the global table, which TearDown empties
// before the package fixture cleans up.
class FontChunkTest : public test::PackageFixture {
 protected:
  void TearDown() override {
    Font_FreeAll();
    PackageFixture::TearDown();
  }
  // The version goes into the header and into the chunk writer. The two must agree, because the
  // loader picks the record layout by the header's version.
  bool LoadFonts(const std::vector<FontDef>& fonts, int version) {
    test::PackageWriter w;
    w.header().version = version;
    test::WriteFontChunk(w, fonts, version);
    return Load(w);
  }
  // 'A' is 10 high and advances 9; 'V' is 12 high and advances 8. The kerning pair sits on the
  // right-hand glyph and names the character before it, so "AV" is drawn 2 closer.
  static FontDef TwoGlyphFont() {
    FontDef f;
    f.glyphs = {GlyphDef{'A', 0, 0, 8, 10, 9, 0, 0, {}}, GlyphDef{'V', 10, 0, 8, 12, 8, 0, 0, {{'A', -2}}}};
    return f;
  }
};

TEST_F(FontChunkTest, VersionSeventeenRecordWithTheLargestGlyphAsLineHeight) {
  FontDef f = TwoGlyphFont();
  f.size = -14.5f;  // stored as its magnitude
  f.first = 40;
  f.charset = 3;
  f.antialiasPlusOne = 3;
  f.ascenderOffset = 2;
  f.ascender = 11;
  f.spread = 4;
  f.pageW = 100;
  f.pageH = 50;
  FontDef gap;
  // An absent font still takes up its index, so the real one lands at 1 and the count is 2.
  gap.present = false;
  ASSERT_TRUE(LoadFonts({gap, f}, 17)) << Console();
  ASSERT_EQ(g_Fonts.count, 2);
  EXPECT_FALSE(Font_Exists(0));
  CFont* font = Font_Get(1);
  ASSERT_NE(font, nullptr);
  EXPECT_FLOAT_EQ(font->size, 14.5f);
  EXPECT_EQ(font->first, 40);
  EXPECT_EQ(font->charset, 3);
  // The record holds the value plus one: 3 in the chunk is read as 2.
  EXPECT_EQ(font->antialias, 2);
  EXPECT_EQ(font->ascenderOffset, 2);
  EXPECT_EQ(font->ascender, 11);
  EXPECT_EQ(font->sdfSpread, 4);
  EXPECT_TRUE(font->sdfEnabled);
  EXPECT_EQ(font->lineHeight, 12);  // 0 in the record: the tallest glyph
  EXPECT_EQ(font->textureWidth, 100);
  EXPECT_EQ(font->textureHeight, 50);
  EXPECT_STREQ(font->fontname, "Test Face");
  EXPECT_STREQ(Font_GetName(1), "fnt_test");
  EXPECT_STREQ(Font_GetName(0), "<undefined>");
  EXPECT_EQ(Font_Find("fnt_test"), 1);
  // The name lookup is case-sensitive and answers -1 when nothing matches.
  EXPECT_EQ(Font_Find("fnt_Test"), -1);
}

TEST_F(FontChunkTest, OlderLayoutReadsAnIntegerSizeAndNoMetrics) {
  FontDef f = TwoGlyphFont();
  f.size = 20;
  f.lineHeight = 30;  // not in this layout
  ASSERT_TRUE(LoadFonts({f}, 16)) << Console();
  CFont* font = Font_Get(0);
  ASSERT_NE(font, nullptr);
  EXPECT_FLOAT_EQ(font->size, 20.0f);
  EXPECT_EQ(font->glyphCount, 2);
  // The 30 set above is never written in version 16, so the height again comes from the tallest
  // glyph, the 12 of 'V'.
  EXPECT_EQ(font->lineHeight, 12);
  EXPECT_EQ(font->ascender, 0);
  EXPECT_FALSE(font->sdfEnabled);
}

TEST_F(FontChunkTest, MissingCharactersFallBackToTheBoxGlyph) {
  FontDef f = TwoGlyphFont();
  ASSERT_TRUE(LoadFonts({f}, 17));
  CFont* font = Font_Get(0);
  EXPECT_EQ(font->GetGlyph('Z', false), nullptr);  // no box glyph either
  // A character with neither a glyph nor a box to stand in for it takes no room, so measuring such
  // text still works.
  EXPECT_EQ(font->GetKernedAdvance(-1, 'Z'), 0);
  f.glyphs.push_back(GlyphDef{0x25AF, 20, 0, 7, 9, 7, 0, 0, {}});
  ASSERT_TRUE(LoadFonts({f}, 17));
  // The second load has filled index 0 anew, so the font is fetched again and the earlier pointer
  // is not reused.
  font = Font_Get(0);
  const FontGlyph* box = font->GetGlyph('Z', false);
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->ch, 0x25AF);
  EXPECT_EQ(font->GetGlyph('V', false)->ch, 'V');
}

TEST_F(FontChunkTest, KerningPairsCountTowardsTheLineWidth) {
  ASSERT_TRUE(LoadFonts({TwoGlyphFont()}, 17));
  CFont* font = Font_Get(0);
  // Text is passed as 32-bit characters and ends at the 0.
  const uint32_t av[] = {'A', 'V', 0}, va[] = {'V', 'A', 0};
  EXPECT_EQ(Font_LineWidth(font, av, 0), 9 + 8 - 2);
  EXPECT_EQ(Font_LineWidth(font, va, 0), 8 + 9);  // the pair is for A before V only
  EXPECT_EQ(Font_LineWidth(font, av, 3), 9 + 3 + 8 - 2);  // no spacing after the last
  // The advance of 'V' less the pair: 8 - 2 = 6. The previous character comes first in the call.
  EXPECT_EQ(font->GetKernedAdvance('A', 'V'), 6);
}

TEST_F(FontChunkTest, BrokenRecordsRefuseThePackage) {
  struct Case {
    const char* what;
    // The position is a function because labels have an offset only once the package has been
    // built, and each case builds its own.
    uint32_t (*offset)(const test::Package&);  // a word to overwrite
    uint32_t value;
  };
  // Words of the single record (glyph table at 0x38 in this layout).
  const Case cases[] = {
      {"glyph count past the chunk", [](const test::Package& p) { return p.label("$font:0") + 0x38; }, 0x10000000},
      {"negative glyph count", [](const test::Package& p) { return p.label("$font:0") + 0x38; }, 0xFFFFFFFF},
      {"glyph past the image", [](const test::Package& p) { return p.label("$font:0") + 0x3C; }, 0x7FFFFFF0},
      {"glyph at an odd offset", [](const test::Package& p) { return p.label("$font:0") + 0x3C; }, 0},
      {"page entry past the image", [](const test::Package& p) { return p.label("$font:0") + 0x1C; }, 0x7FFFFFF0},
      {"font name past the image", [](const test::Package& p) { return p.label("$font:0") + 4; }, 0x7FFFFFF0},
      {"record past the image", [](const test::Package& p) { return p.chunkBodies.at("FONT") + 4; }, 0x7FFFFFF0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::PackageWriter w;
    w.header().version = 17;
    test::WriteFontChunk(w, {TwoGlyphFont()}, 17);
    package_ = w.build();
    const uint32_t at = c.offset(package_);
    uint32_t value = c.value;
    // A value of 0 in the table means an address that is known only now: one byte past the start
    // of the first glyph, which is misaligned.
    if (value == 0) value = package_.label("$font:0:g0") + 1;
    memcpy(package_.base() + at, &value, 4);
    EXPECT_FALSE(LoadGameData(package_.base(), package_.size()));
    // A refused package must leave no fonts behind, not even those read before the bad word.
    EXPECT_EQ(g_Fonts.count, 0);
  }
  // Kerning pairs running past the image.
  test::PackageWriter w;
  w.header().version = 17;
  test::WriteFontChunk(w, {TwoGlyphFont()}, 17);
  package_ = w.build();
  const uint16_t pairs = 0x7FFF;
  // The 16-bit pair count of 'V' lies 16 bytes into its record; the new value claims 32767 pairs
  // where one was written.
  memcpy(package_.base() + package_.label("$font:0:g1") + 16, &pairs, 2);
  EXPECT_FALSE(LoadGameData(package_.base(), package_.size()));
}

// A fixed-seed run of byte changes inside the chunk: each package is refused
// or loads fonts whose every glyph can be looked up and measured.
TEST_F(FontChunkTest, ChangedBytesNeverReachOutsideTheImage) {
  test::PackageWriter w;
  w.header().version = 17;
  test::WriteFontChunk(w, {TwoGlyphFont(), TwoGlyphFont()}, 17);
  const test::Package original = w.build();
  const uint32_t body = original.chunkBodies.at("FONT");
  // The word just before the chunk body is its length, which keeps the changes inside this chunk.
  const uint32_t length = original.u32At(body - 4);
  uint32_t seed = 12345;
  // Unsigned arithmetic wraps, so the sequence is the same on every machine and a failing run can
  // be repeated.
  auto next = [&seed]() { return seed = seed * 1103515245u + 12345u; };
  int loaded = 0;
  for (int run = 0; run < 300; ++run) {
    // Each run starts from the untouched package, so at most four bytes differ from a good one.
    package_ = original;
    for (int k = 0; k < 4; ++k) {
      const uint32_t at = body + next() % length;
      package_.image[at] = static_cast<uint8_t>(next() >> 16);
    }
    if (!LoadGameData(package_.base(), package_.size())) continue;
    ++loaded;
    for (int32_t i = 0; i < g_Fonts.count; ++i) {
      CFont* f = Font_Get(i);
      if (f == nullptr) continue;
      for (int32_t g = 0; g < f->glyphCount; ++g) {
        // Each glyph is measured in front of 'A' and 'V', so the walk goes through kerning lists
        // as well as advances.
        const uint32_t text[] = {f->glyphs[g]->ch, 'A', 'V', 0};
        Font_LineWidth(f, text, 1);
      }
    }
  }
  // If every package were refused, the loop above would have measured nothing and proved nothing.
  EXPECT_GT(loaded, 0);
}

TEST_F(FontChunkTest, DeletingLeavesAnEmptySlot) {
  ASSERT_TRUE(LoadFonts({TwoGlyphFont(), TwoGlyphFont()}, 17));
  EXPECT_TRUE(Font_Delete(0));
  // The slot is already empty, and index 5 is past the end; both answer false.
  EXPECT_FALSE(Font_Delete(0));
  EXPECT_FALSE(Font_Delete(5));
  EXPECT_FALSE(Font_Exists(0));
  EXPECT_STREQ(Font_GetName(0), "<undefined>");
  std::vector<int32_t> ids;
  Font_CollectIndices(&ids);
  // The second font keeps index 1, since deleting moves nothing down.
  EXPECT_EQ(ids, std::vector<int32_t>{1});
}

}  // namespace
