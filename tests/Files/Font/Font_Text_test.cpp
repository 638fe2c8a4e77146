// Splitting text into lines, measuring it and where its glyph quads land.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Files/Font/Font_Text.h"
#include "Files/Graphics/Graphics_BuiltinDraw.h"
#include "Files/Graphics/Graphics_Batch.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "support/FontTestKit.h"
#include "support/GraphicsFixture.h"

namespace {

std::string Utf8(const uint32_t* t) {
  std::string s;
  for (; *t != 0; ++t) s += *t < 0x80 ? static_cast<char>(*t) : '?';
  return s;
}

// Copies the linked list in order and leaves it allocated; the caller still has to call
// TextLines_Free.
std::vector<std::string> Lines(const TextLines& lines) {
  std::vector<std::string> out;
  for (const TextLine* l = lines.head; l != nullptr; l = l->next) out.push_back(Utf8(l->text));
  return out;
}

class TextSplitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    font_ = test::MakeFont(test::PlainGlyphs(), 10, -1);
    Font_Select(test::AddToTable(font_));
    Font_SetCurrent();
  }
  void TearDown() override {
    Font_FreeAll();
    Font_FreeDefault();
  }
  // The text is copied out before the list is freed, so a test never holds a pointer into freed
  // lines.
  std::vector<std::string> Split(const char* text, int32_t wrap) {
    TextLines lines{};
    Text_SplitLines(text, wrap, &lines);
    auto out = Lines(lines);
    TextLines_Free(&lines);
    return out;
  }
  CFont* font_ = nullptr;
  test::ConsoleCapture console_;
};

using V = std::vector<std::string>;

TEST_F(TextSplitTest, LineBreaks) {
  // A carriage return and a line feed in either order make one break, while two of the same
  // character make two, with an empty line between. A break at the very end adds no line.
  EXPECT_EQ(Split("a\r\nb", -1), (V{"a", "b"}));
  EXPECT_EQ(Split("a\n\rb", -1), (V{"a", "b"}));
  EXPECT_EQ(Split("a\n\nb", -1), (V{"a", "", "b"}));
  EXPECT_EQ(Split("a\r\rb", -1), (V{"a", "", "b"}));
  EXPECT_EQ(Split("ab\n", -1), (V{"ab"}));
  EXPECT_EQ(Split("", -1), V{});
  EXPECT_EQ(Split("a  b", -1), (V{"a  b"}));  // spaces kept
}

TEST_F(TextSplitTest, WrappingAtWordsKeepsLongWordsWhole) {
  // Advance 7: 3 characters are 21 pixels.
  EXPECT_EQ(Split("ab cd ef", 35), (V{"ab cd", "ef"}));
  // The first word is 8 * 7 = 56 pixels in a width of 21, but it has no place to break, so it
  // overflows.
  EXPECT_EQ(Split("abcdefgh ij", 21), (V{"abcdefgh", "ij"}));
  EXPECT_EQ(Split("ab\ncd ef", 100), (V{"ab", "cd ef"}));
  // U+00A0 joins words, U+2002 separates them.
  EXPECT_EQ(Split("ab\xC2\xA0" "cd ef", 35), (V{"ab?cd", "ef"}));
  // Unbroken, the five characters would take 35 pixels. The en space is a valid break point and is
  // dropped there.
  EXPECT_EQ(Split("ab\xE2\x80\x82" "cd", 21), (V{"ab", "cd"}));
}

TEST_F(TextSplitTest, AWidthNarrowerThanTheFirstCharacterStops) {
  // One glyph needs 7 pixels, so with 5 no progress is possible: the split gives up with a console
  // message instead of looping.
  EXPECT_EQ(Split("ab cd", 5), V{});
  EXPECT_TRUE(console_.Contains("string \"ab cd\" with width 5 - unable to fit\ncallstack - "));
}

TEST_F(TextSplitTest, HeightsAndWidths) {
  EXPECT_EQ(Text_StringHeight("", -1, -1), 0);
  EXPECT_EQ(Text_StringHeight("a", -1, -1), 10);
  EXPECT_EQ(Text_StringHeight("a\nb", -1, -1), 20);
  // The separation replaces the line height between lines, but the last line still counts in full:
  // 4 + 10 = 14.
  EXPECT_EQ(Text_StringHeight("a\nb", 4, -1), 14);
  font_->scaleY = 2.0f;
  EXPECT_EQ(Text_StringHeight("a\nb", -1, -1), 40);
  // The widest line counts, 4 * 7 = 28, and the vertical scale of 2 set above does not touch it.
  EXPECT_EQ(Text_StringWidth("ab\nabcd", -1, -1, 0), 28);
  EXPECT_EQ(Text_StringWidth("", -1, -1, 0), 0);
}

TEST_F(TextSplitTest, LayoutWrapsCutsAndJustifies) {
  TextLines lines{};
  float w = 0, h = 0;
  // Word wrapping in a frame of 40: "ab cd" is 35 wide.
  Text_SplitLinesExt("ab  cd ef", &lines, 40, 100, 3, true, 0, &w, &h, 0, 0, 0);
  ASSERT_EQ(Lines(lines), (V{"ab cd", "ef"}));  // the run of spaces became one
  EXPECT_FLOAT_EQ(lines.head->spaceSpacing, 5.0f);  // (40 - 35) / 1
  EXPECT_FALSE(lines.head->lastLine);
  EXPECT_TRUE(lines.tail->lastLine);
  EXPECT_FLOAT_EQ(lines.tail->spaceSpacing, 0.0f);  // the paragraph's last line is not justified
  EXPECT_FLOAT_EQ(h, 20.0f);  // two lines of 10
  EXPECT_FLOAT_EQ(lines.tail->y, 10.0f);
  // The same list is filled again below, so its nodes must be released first.
  TextLines_Free(&lines);
  // Character wrapping cuts a word wider than the frame.
  Text_SplitLinesExt("abcdefg", &lines, 21, 100, 0, true, 1, &w, &h, 0, 0, 0);
  EXPECT_EQ(Lines(lines), (V{"abc", "def", "g"}));
  EXPECT_FLOAT_EQ(w, 21.0f);
  TextLines_Free(&lines);
  // Without character wrapping it stays whole, and the spaces after it go with it.
  Text_SplitLinesExt("abcdefg   ij", &lines, 21, 100, 0, true, 0, &w, &h, 0, 0, 0);
  EXPECT_EQ(Lines(lines), (V{"abcdefg", "ij"}));
  TextLines_Free(&lines);
  // Centred in the width of the widest line without wrapping.
  Text_SplitLinesExt("abcd\nab", &lines, 0, 0, 1, false, 0, &w, &h, 0, 2, 0);
  EXPECT_FLOAT_EQ(w, 28.0f);
  // Two lines of 10 plus the extra line spacing of 2.
  EXPECT_FLOAT_EQ(h, 22.0f);
  // (28 - 14) / 2 = 7.
  EXPECT_FLOAT_EQ(lines.tail->x, 7.0f);
  TextLines_Free(&lines);
}

TEST_F(TextSplitTest, FitCountStopsAtTheWidth) {
  const uint32_t t[] = {'a', 'b', 'c', 0};
  int32_t w = 0;
  EXPECT_EQ(Font_FitCount(t, 3, 15, 0, &w), 2u);
  EXPECT_EQ(w, 14);
  // Even when the first glyph is too wide, one character is counted.
  EXPECT_EQ(Font_FitCount(t, 3, 3, 0, &w), 1u);
  EXPECT_EQ(w, 7);
  EXPECT_EQ(Font_FitCount(t, 3, 100, 1, &w), 3u);
  // The spacing of 1 is added after every character, the last included: 3 * (7 + 1) = 24.
  EXPECT_EQ(w, 24);
}

// Quads on the recording device.
class TextDrawTest : public test::GraphicsFixture {
 protected:
  void SetUp() override {
    GraphicsFixture::SetUp();
    ASSERT_TRUE(Open());
    ASSERT_TRUE(Graphics_FrameBegin());
    texture_ = GR_Texture_Create(128, 128, false, kTextureFormatRGBA8);
    font_ = test::MakeFont(test::PlainGlyphs(), 10, texture_);
    Font_Select(test::AddToTable(font_));
    // Forgets anything recorded during set-up, so Drawn returns only what the test itself draws.
    gpu.draws.clear();
  }
  void TearDown() override {
    Graphics::FlushBatch();
    Font_FreeAll();
    Font_FreeDefault();
    Graphics_FrameEnd(false);
    GraphicsFixture::TearDown();
  }
  // Quads wait in a batch until it is flushed, so the flush must come before reading. Clearing the
  // record afterwards makes each call return only the vertices drawn since the last one.
  std::vector<VertexTextured> Drawn() {
    Graphics::FlushBatch();
    std::vector<VertexTextured> out;
    for (const auto& d : gpu.draws) {
      const size_t n = d.vertices.size() / sizeof(VertexTextured);
      const auto* v = reinterpret_cast<const VertexTextured*>(d.vertices.data());
      out.insert(out.end(), v, v + n);
    }
    gpu.draws.clear();
    return out;
  }
  int32_t texture_ = -1;
  CFont* font_ = nullptr;
};

TEST_F(TextDrawTest, GlyphQuadsCarryABorderAndTheSpread) {
  g_Text.halign = 0;
  Text_Draw("a b", -1, -1, 10, 20);
  auto v = Drawn();
  ASSERT_EQ(v.size(), 12u);  // the space has no image
  const FontGlyph* a = font_->GetGlyph('a', false);
  // The quad starts one pixel before the pen position of 10, for the border. The texture
  // coordinates below are widened by the same texel, so the image is not stretched.
  EXPECT_FLOAT_EQ(v[0].x, 9.0f);
  EXPECT_FLOAT_EQ(v[0].y, 19.0f);
  EXPECT_FLOAT_EQ(v[2].x, 9.0f + 8);
  EXPECT_FLOAT_EQ(v[2].y, 19.0f + 12);
  EXPECT_FLOAT_EQ(v[0].u, (a->x - 1) / 128.0f);
  EXPECT_FLOAT_EQ(v[2].v, (a->y - 1 + a->h + 2) / 128.0f);
  EXPECT_FLOAT_EQ(v[6].x, 9.0f + 14);  // 'b' after the space's advance
  // A distance-field font widens every quad by its spread.
  font_->sdfEnabled = true;
  font_->sdfSpread = 3;
  Text_Draw("a", -1, -1, 10, 20);
  v = Drawn();
  ASSERT_EQ(v.size(), 6u);
  EXPECT_FLOAT_EQ(v[0].x, 10.0f - 3 - 1);
  EXPECT_FLOAT_EQ(v[0].y, 20.0f - 3 - 1);
}

TEST_F(TextDrawTest, CentredAndBottomAlignedLines) {
  font_->glyphs[1]->shift = 7;  // '0'
  g_Text.halign = 1;
  // One glyph of advance 7: starts 3 to the left.
  Text_Draw("a", -1, -1, 50, 0);
  auto v = Drawn();
  ASSERT_EQ(v.size(), 6u);
  // Half of 7 in whole numbers is 3, so the pen is at 50 - 3 = 47; the + 1 undoes the border.
  EXPECT_FLOAT_EQ(v[0].x + 1, 47.0f);
  g_Text.halign = 2;
  g_Text.valign = 2;
  Text_Draw("ab\nc", -1, -1, 50, 100);
  v = Drawn();
  ASSERT_EQ(v.size(), 18u);
  // Right-aligned: 50 - 2 * 7 = 36.
  EXPECT_FLOAT_EQ(v[0].x + 1, 36.0f);
  EXPECT_FLOAT_EQ(v[0].y + 1, 80.0f);  // two lines of 10 above y
  EXPECT_FLOAT_EQ(v[12].y + 1, 90.0f);
  // g_Text is global, so the alignment would carry over into later tests.
  g_Text.halign = g_Text.valign = 0;
}

TEST_F(TextDrawTest, ColourGradientRunsAcrossTheLine) {
  Text_DrawColour("ab", -1, -1, 0x0000FF, 0xFF0000, 0xFF0000, 0x0000FF, 0, 0, 1.0f);
  const auto v = Drawn();
  ASSERT_EQ(v.size(), 12u);
  EXPECT_EQ(v[0].colour & 0xFFFFFF, 0x0000FFu);  // top-left of the first glyph: c1
  EXPECT_EQ(v[7].colour & 0xFFFFFF, 0xFF0000u);  // top-right of the last glyph: c2
  EXPECT_EQ(v[0].colour >> 24, 0xFFu);
}

TEST_F(TextDrawTest, ADeletedFontFallsBackToTheBuiltInFont) {
  // Deleting leaves the selection pointing at a missing font; Font_SetCurrent is what resolves it
  // to the default one.
  ASSERT_TRUE(Font_Delete(g_Text.currentIndex));
  Font_SetCurrent();
  ASSERT_EQ(g_Text.current, g_Text.defaultFont);
  CFont* builtIn = g_Text.defaultFont;
  EXPECT_STREQ(builtIn->fontname, "Roboto Mono");
  EXPECT_EQ(builtIn->glyphCount, 96);
  for (uint32_t c = 32; c < 128; ++c) {
    const FontGlyph* g = builtIn->GetGlyph(c, false);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->ch, c);
    EXPECT_EQ(g->shift, 9);
  }
  Text_Draw("Hi", -1, -1, 0, 0);
  EXPECT_EQ(Drawn().size(), 12u);
}

}  // namespace
