// Fonts rasterised from font files through the glyph cache, and the
// distance-field passes around text of distance-field fonts.
#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <string>
#include <vector>

#include "Files/Base/Utf8.h"
#include "Files/Font/Font_FreeType.h"
#include "Files/Font/Font_SDF.h"
#include "Files/Font/Font_Text.h"
#include "Files/Graphics/Graphics_Batch.h"
#include "Files/Graphics/Graphics_Matrix.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Sprite/Sprite_Main.h"
#include "Files/Font/Font_Sprites.h"
#include "support/FontTestKit.h"
#include "support/GameFolders.h"
#include "support/SpriteMasks.h"
#include "support/GraphicsFixture.h"

namespace {

// Opens a graphics frame and starts the font layer with a system font at hand. Tests are free to
// change the page size and the shader services, which are saved here and put back at the end.
class FreeTypeFontTest : public test::GraphicsFixture {
 protected:
  void SetUp() override {
    GraphicsFixture::SetUp();
    ASSERT_TRUE(Open());
    ASSERT_TRUE(Graphics_FrameBegin());
    // Saved before the possible skip below, because TearDown also runs for a skipped test and
    // restores from these copies.
    savedPage_ = FontTexturePageSize;
    savedServices_ = g_SDFShaderServices;
    Font_InitFreeType();
    std::string path;
    if (!FreeType_FindSystemFont("DejaVuSans", &path)) GTEST_SKIP() << "fonts-dejavu-core is not installed";
    // Draws made during the setup must not count towards a test's own.
    gpu.draws.clear();
  }
  void TearDown() override {
    // Queued quads go out first, while the fonts they were drawn from still exist.
    Graphics::FlushBatch();
    Font_Shutdown();
    FontTexturePageSize = savedPage_;
    g_SDFShaderServices = savedServices_;
    g_SDF = SDFState{};
    Graphics_FrameEnd(false);
    GraphicsFixture::TearDown();
  }
  // Flushes so that waiting quads are included, then counts six vertices to a quad: a draw of 12
  // vertices is two. The sum covers every draw since the list was last cleared.
  size_t QuadsDrawn() {
    Graphics::FlushBatch();
    size_t n = 0;
    for (const auto& d : gpu.draws) n += d.count / 6;
    return n;
  }
  int32_t savedPage_ = 0;
  SDFShaderServices savedServices_;
};

TEST_F(FreeTypeFontTest, SystemFontFoundWithTheExtensionAdded) {
  const int32_t index = Font_AddFreeType("DejaVuSans", false, false, 32, 127, 12);
  ASSERT_EQ(index, 0) << console.All();
  EXPECT_STREQ(Font_GetName(index), "__newfont0");
  CFont* f = Font_Get(index);
  EXPECT_TRUE(f->IsFreeType());
  // The range 32 to 127 holds 96 codes, so more than 96 means that the font has at least one glyph
  // beyond it.
  EXPECT_GT(f->glyphCount, 96);
  EXPECT_GT(f->lineHeight, 12);
  EXPECT_EQ(f->antialias, 3);
  // With false as the second argument the glyph is looked up without being put in the cache. An x
  // of -1 marks a glyph that has no cell, which later tests rely on.
  const FontGlyph* a = f->GetGlyph('A', false);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->x, -1);  // measuring never caches
  EXPECT_GT(a->shift, 0);
  EXPECT_EQ(Font_AddFreeType("no_such_font.ttf", false, false, 32, 127, 12), -1);
  EXPECT_TRUE(console.Contains("FreeType :: unable to find font file no_such_font.ttf\n"));
  // The failed load took no slot in the font table.
  EXPECT_EQ(g_Fonts.count, 1);
}

TEST_F(FreeTypeFontTest, TheSaveAreaAndTheGameFolderComeBeforeTheSystemFonts) {
  test::ScratchGameFolders folders;
  std::string system;
  // The mono font serves as recognisable content: stored under another font's name, its size shows
  // which file was opened.
  ASSERT_TRUE(FreeType_FindSystemFont("DejaVuSansMono.ttf", &system));
  const std::string mono = test::ScratchGameFolders::Get(system);
  // A file named like a system font but in the save area wins.
  test::ScratchGameFolders::Put(folders.save / "DejaVuSans.ttf", mono);
  test::ScratchGameFolders::Put(folders.game / "fonts" / "own.ttf", mono);
  test::ScratchGameFolders::Put(folders.save / "broken.ttf", "not a font at all");
  const int32_t saved = Font_AddFreeType("DejaVuSans.ttf", false, false, 32, 127, 12);
  ASSERT_GE(saved, 0) << console.All();
  // The size is that of the mono file, so the copy in the save area was read and not the system's
  // DejaVuSans.
  EXPECT_EQ(Font_Get(saved)->fileSize, mono.size());
  EXPECT_GE(Font_AddFreeType("fonts/own.ttf", false, false, 32, 127, 12), 0);
  EXPECT_EQ(Font_AddFreeType("broken.ttf", false, false, 32, 127, 12), -1);
  // A file that exists but cannot be parsed has its own message, unlike one that is not found. It
  // leaves no entry either, so two fonts remain.
  EXPECT_TRUE(console.Contains(":: Unable to open font file broken.ttf\n"));
  EXPECT_EQ(g_Fonts.count, 2);
}

TEST_F(FreeTypeFontTest, DistanceFieldGlyphsUseTheFontsSpread) {
  const int32_t index = Font_AddFreeType("DejaVuSans.ttf", false, false, 32, 127, 12);
  ASSERT_GE(index, 0);
  CFont* f = Font_Get(index);
  Font_Select(index);
  // Drawing puts the glyph in the cache, which gives a plain width to compare with.
  Text_Draw("o", -1, -1, 0, 0);
  const int16_t plainWidth = f->GetGlyph('o', false)->w;
  // Switching to distance fields changes the glyph images, so cells rasterised before are of no
  // use and are given up.
  Font_EnableSDF(f, true);
  Font_SetSDFSpread(f, 6);
  EXPECT_EQ(f->GetGlyph('o', false)->x, -1);  // the cache starts over
  Text_Draw("o", -1, -1, 0, 0);
  EXPECT_EQ(g_FreeType.spread, 6);  // set for the font drawn
  // A spread of 6 adds 6 pixels on the left and 6 on the right, so the cell image is 12 wider than
  // the plain one.
  EXPECT_EQ(f->GetGlyph('o', false)->w, plainWidth + 2 * 6);  // the field's border on both sides
}

TEST_F(FreeTypeFontTest, MoreGlyphsThanCellsReuseTheOldestAndFlushFirst) {
  // Small enough that the page holds fewer cells than the text has different letters. The two
  // assertions on the cell count make sure of that, since otherwise no cell would be reused.
  FontTexturePageSize = 64;
  const int32_t index = Font_AddFreeType("DejaVuSans.ttf", false, false, 32, 127, 10);
  ASSERT_GE(index, 0);
  CFont* f = Font_Get(index);
  Font_Select(index);
  const char* text = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
  Text_Draw(text, -1, -1, 0, 0);
  const int32_t cells = f->cache.cellCount;
  ASSERT_GT(cells, 0);
  ASSERT_LT(cells, 52);
  // Every glyph reached the screen, in more than one draw.
  EXPECT_EQ(QuadsDrawn(), 52u);
  // Quads that wait in the batch still point at their cells. They must be drawn before a cell gets
  // a new glyph, or they would show the wrong letter, and that splits the text into several draws.
  EXPECT_GT(gpu.draws.size(), 1u);
  // Only the last cells' glyphs are still cached.
  EXPECT_EQ(f->GetGlyph('A', false)->x, -1);
  EXPECT_NE(f->GetGlyph('z', false)->x, -1);
  EXPECT_FALSE(console.Contains("Font cache too small"));
}

TEST_F(FreeTypeFontTest, CellsDrawnInAnEarlierFrameAreReusedWithoutAFlush) {
  FontTexturePageSize = 64;
  const int32_t index = Font_AddFreeType("DejaVuSans.ttf", false, false, 32, 127, 10);
  ASSERT_GE(index, 0);
  CFont* f = Font_Get(index);
  Font_Select(index);
  Text_Draw("ABCDEFGHIJKLMNOPQRSTUVWXYZ", -1, -1, 0, 0);
  const int32_t cells = f->cache.cellCount;
  // At least 4 cells let "abcd" fit without reusing its own cells, and fewer than 26 mean that the
  // capitals have filled the grid, so new letters must take over old cells.
  ASSERT_GE(cells, 4);
  ASSERT_LT(cells, 26);
  Graphics::FlushBatch();
  // Ending this frame and beginning another makes the cells' last use lie in the past, with no
  // quads left waiting on them.
  ASSERT_TRUE(Graphics_FrameEnd(false));
  ASSERT_TRUE(Graphics_FrameBegin());
  gpu.draws.clear();
  // Fewer new glyphs than cells: every cell they take was last drawn a frame ago.
  Text_Draw("abcd", -1, -1, 0, 0);
  EXPECT_EQ(QuadsDrawn(), 4u);
  // A single draw shows that the batch was not flushed in the middle of the text.
  EXPECT_EQ(gpu.draws.size(), 1u);
}

TEST_F(FreeTypeFontTest, AGlyphLargerThanTheCacheIsReported) {
  // A page of 8 by 8 pixels cannot hold a "W" at size 40, whatever is evicted.
  FontTexturePageSize = 8;
  const int32_t index = Font_AddFreeType("DejaVuSans.ttf", false, false, 32, 127, 40);
  ASSERT_GE(index, 0);
  Font_Select(index);
  Text_Draw("W", -1, -1, 0, 0);
  EXPECT_TRUE(console.Contains("ERROR: Font cache too small for font glyph - cache size is 8x8, glyph bounds are"));
  // The glyph is left out after the report, so no quad is drawn from a cell that does not hold it.
  EXPECT_EQ(QuadsDrawn(), 0u);
}

TEST_F(FreeTypeFontTest, TallerGlyphsRebuildTheGrid) {
  const int32_t index = Font_AddFreeType("DejaVuSans.ttf", false, false, 32, 127, 12);
  ASSERT_GE(index, 0);
  CFont* f = Font_Get(index);
  Font_Select(index);
  Text_Draw("a", -1, -1, 0, 0);
  // The grid's cell height comes from what has been drawn so far, here just the "a".
  const int32_t h = f->cache.cellHeight;
  ASSERT_NE(f->GetGlyph('a', false)->x, -1);
  Text_Draw("|", -1, -1, 0, 0);  // taller than the x-height
  EXPECT_GT(f->cache.cellHeight, h);
  EXPECT_EQ(f->GetGlyph('a', false)->x, -1);  // dropped with the old grid
  // Drawn again, the letter gets a cell in the new grid.
  Text_Draw("a", -1, -1, 0, 0);
  EXPECT_NE(f->GetGlyph('a', false)->x, -1);
}

// Distance-field passes with a stand-in for the shader records.
struct FakeShaders {
  // One shared instance, because the service lambdas capture nothing and reach their state through
  // here.
  static FakeShaders& Get() {
    static FakeShaders s;
    return s;
  }
  // Only the addresses matter: they serve as shader handles that the test can compare.
  int shaders[3] = {1, 2, 3};
  std::vector<void*> requested;
  std::vector<std::pair<int32_t, std::vector<float>>> uniforms;
  bool user = false;
  void* current = nullptr;
  static void Install() {
    FakeShaders& f = Get();
    // Assigned in place, which clears what an earlier test recorded while the instance keeps its
    // address.
    f = FakeShaders{};
    SDFShaderServices s;
    s.find = [](const char* name) -> void* {
      FakeShaders& f = Get();
      if (std::string(name) == "__qv_sdf_shader") return &f.shaders[0];
      if (std::string(name) == "__qv_sdf_effect_shader") return &f.shaders[1];
      if (std::string(name) == "__qv_sdf_blur_shader") return &f.shaders[2];
      return nullptr;
    };
    // Gives kv_SDF_Dist_UV the index 0 and every other name 1, so the test can pick out that
    // uniform by its index.
    s.uniform = [](void*, const char* name) { return std::string(name) == "kv_SDF_Dist_UV" ? 0 : 1; };
    s.uniformCount = [](void*) { return 2; };
    s.baseStage = [](void*) { return 0; };
    // The size is in bytes, hence the division by 4 for floats. The values are copied, so they can
    // be checked after the call is over.
    s.setUniform = [](void*, int32_t index, const void* data, int32_t size) {
      const auto* p = static_cast<const float*>(data);
      Get().uniforms.emplace_back(index, std::vector<float>(p, p + size / 4));
    };
    s.userShaderCurrent = []() { return Get().user; };
    // Null is recorded too: it stands for taking the shader off again, and the tests count those
    // entries.
    s.setRequested = [](void* shader) {
      Get().requested.push_back(shader);
      Get().current = shader;
    };
    s.requested = []() { return Get().current != nullptr; };
    s.applyCurrent = []() {};
    g_SDFShaderServices = s;
    // Must follow the assignment above, since the lookup goes through the services just installed.
    Font_FindSDFShaders();
  }
};

TEST_F(FreeTypeFontTest, DistanceFieldPassesPickTheirShader) {
  FakeShaders::Install();
  FakeShaders& fake = FakeShaders::Get();
  // The unequal sides tell the two components apart: with spread 8 they are 100 * 0.4 / 8 = 5 and
  // 50 * 0.4 / 8 = 2.5.
  const int32_t texture = GR_Texture_Create(100, 50, false, kTextureFormatRGBA8);
  CFont* font = test::MakeFont(test::PlainGlyphs(), 10, texture);
  font->sdfEnabled = true;
  font->sdfSpread = 8;
  Font_Select(test::AddToTable(font));
  Text_Draw("a", -1, -1, 0, 0);
  ASSERT_EQ(fake.requested.size(), 2u);  // the plain shader, then none
  EXPECT_EQ(fake.requested[0], &fake.shaders[0]);
  EXPECT_EQ(fake.requested[1], nullptr);
  ASSERT_FALSE(fake.uniforms.empty());
  EXPECT_EQ(fake.uniforms[0].first, 0);
  EXPECT_FLOAT_EQ(fake.uniforms[0].second[0], 100 * 0.4f / 8);
  EXPECT_FLOAT_EQ(fake.uniforms[0].second[1], 50 * 0.4f / 8);
  // No pass is left active once the text is drawn.
  EXPECT_EQ(g_SDF.active, -1);
  // Effects with a drop shadow: the blur pass first, then the effects pass.
  fake.requested.clear();
  font->effects.enabled = true;
  font->effects.dropShadowEnable = true;
  Text_Draw("a", -1, -1, 0, 0);
  // A pass sets its shader and then none, so two passes make four entries, with the shaders at 0
  // and 2.
  ASSERT_EQ(fake.requested.size(), 4u);
  EXPECT_EQ(fake.requested[0], &fake.shaders[2]);
  EXPECT_EQ(fake.requested[2], &fake.shaders[1]);
  // A user shader wins.
  fake.requested.clear();
  fake.user = true;
  Text_Draw("a", -1, -1, 0, 0);
  // With a user shader current, the text must not replace it, not even by a request for none.
  EXPECT_TRUE(fake.requested.empty());
  Graphics::FlushBatch();
  Font_FreeAll();
}

}  // namespace

namespace {

TEST_F(FreeTypeFontTest, KerningPairsMatchFreeTypeForEveryPairInRange) {
  const int32_t index = Font_AddFreeType("DejaVuSans.ttf", false, false, 32, 127, 12);
  ASSERT_GE(index, 0);
  CFont* f = Font_Get(index);
  // The face the font itself uses, so both sides work at the same pixel size.
  FT_Face face = f->cache.face;
  ASSERT_TRUE(FT_HAS_KERNING(face));
  int pairs = 0;
  for (uint32_t left = 32; left < 127; ++left) {
    for (uint32_t right = 32; right < 127; ++right) {
      FT_Vector k{};
      FT_Get_Kerning(face, FT_Get_Char_Index(face, left), FT_Get_Char_Index(face, right), FT_KERNING_DEFAULT, &k);
      // FreeType gives kerning in 64ths of a pixel, and adding 63 before the shift rounds up to
      // whole pixels: -64 gives -1, -100 also gives -1, and 65 gives 2.
      const int want = k.x != 0 ? static_cast<int>((k.x + 63) >> 6) : 0;
      const FontGlyph* g = f->GetGlyph(right, false);
      ASSERT_NE(g, nullptr);
      int16_t amount = 0;
      // Pairs are kept with the right-hand glyph and looked up by the character on its left. A
      // pair that is not found must mean an amount of 0.
      const bool found = g->FindKerning(static_cast<uint16_t>(left), &amount);
      EXPECT_EQ(found ? amount : 0, want) << static_cast<char>(left) << static_cast<char>(right);
      pairs += found;
    }
  }
  // Without this the loop would also pass for a font on which no pair was found at all.
  EXPECT_GT(pairs, 10);
  // A before V is drawn closer.
  EXPECT_EQ(f->GetKernedAdvance('A', 'V'), f->GetGlyph('V', false)->shift - 1);
}

// Sprite fonts with a stand-in for the sprite subsystem.
struct FakeSprites {
  // Holds the frame numbers in the order they were drawn, shared by the lambdas, which capture
  // nothing.
  static std::vector<int32_t>& Frames() {
    static std::vector<int32_t> frames;
    return frames;
  }
  static void Install() {
    Frames().clear();
    // Goes by the frame count alone, so sprites without page entries pass as drawable.
    g_FontSprites.hasFrames = [](const CSprite* s) { return s->m_frameCount > 0; };
    g_FontSprites.frameExtent = [](const CSprite*, int32_t frame, int32_t* left, int32_t* right) {
      *left = frame;  // frame i shows pixels i .. 2i + 3
      *right = 2 * frame + 3;
    };
    // Records the frame and draws nothing, so the order of characters can be checked without a
    // texture.
    g_FontSprites.drawExt = [](CSprite*, int32_t frame, float, float, float, float, float, uint32_t, float) {
      Frames().push_back(frame);
    };
  }
};

TEST_F(FreeTypeFontTest, SpriteFontsAppendASpaceAsWideAsTheWidestGlyph) {
  test::SpriteSet sprites;
  test::SpriteDesc d;
  d.width = 16;
  d.height = 20;
  d.frames = 5;
  const int32_t sprite = sprites.Add(d);
  EXPECT_EQ(Font_AddSpriteExt(sprite, "AB", true, 1), -1);  // no page entries
  // The services are global, so the real ones are kept here and put back at the end of the test.
  const FontSpriteServices real = g_FontSprites;
  FakeSprites::Install();
  const int32_t index = Font_AddSpriteExt(sprite, "AB", true, 1);
  ASSERT_GE(index, 0);
  CFont* f = Font_Get(index);
  // One glyph for A, one for B, and the space that was not in the string.
  ASSERT_EQ(f->glyphCount, 3);
  EXPECT_EQ(f->GetGlyph('A', false)->shift, 3 + 1);  // extent 0..3 and the separation
  EXPECT_EQ(f->GetGlyph('B', false)->shift, 4 + 1);  // 1..5
  // The offset is minus the left edge, so B, which starts at pixel 1, is pulled back by 1.
  EXPECT_EQ(f->GetGlyph('B', false)->offset, -1);
  // As wide as B, whose shift of 5 is the larger one.
  EXPECT_EQ(f->GetGlyph(' ', false)->shift, 5);
  EXPECT_EQ(f->lineHeight, 20);
  Font_Select(index);
  Text_Draw("BA B", -1, -1, 0, 0);
  EXPECT_EQ(FakeSprites::Frames(), (std::vector<int32_t>{1, 0, 1}));  // the space draws nothing
  // Consecutive characters from the first, one per frame.
  const int32_t digits = Font_AddSprite(sprite, '0', false, 0);
  ASSERT_GE(digits, 0);
  // Five frames cover '0' to '4', and the added space makes six.
  EXPECT_EQ(Font_Get(digits)->glyphCount, 6);
  // Without proportional spacing the shift is the sprite's full width, 16, plus a separation of 0.
  EXPECT_EQ(Font_Get(digits)->GetGlyph('4', false)->shift, 16);
  // Replacing works in place: the index and the name stay, and the characters now come from the
  // new string.
  EXPECT_TRUE(Font_ReplaceSpriteExt(digits, sprite, "xyz", false, 0));
  EXPECT_STREQ(Font_GetName(digits), "__newfont1");
  EXPECT_NE(Font_Get(digits)->GetGlyph('y', false), nullptr);
  // An unknown font index and an unknown sprite index are both refused.
  EXPECT_FALSE(Font_ReplaceSprite(9, sprite, 'a', false, 0));
  EXPECT_FALSE(Font_ReplaceSprite(digits, 77, 'a', false, 0));
  g_FontSprites = real;
}

// Frames past 32767 draw as themselves, not as negative frames; a first
// character near 2^31 wraps as the 32-bit code it is.
TEST_F(FreeTypeFontTest, SpriteFontsOfManyFramesOrFarCharactersKeepTheirFrames) {
  test::SpriteSet sprites;
  test::SpriteDesc d;
  d.width = d.height = 4;
  // The last frame is 40001, past the largest 16-bit signed value, 32767. Read as such a value,
  // 32768 would turn into -32768.
  d.frames = 40002;
  const int32_t many = sprites.Add(d);
  d.frames = 2;
  const int32_t two = sprites.Add(d);
  const FontSpriteServices real = g_FontSprites;
  FakeSprites::Install();
  const int32_t font = Font_AddSprite(many, 0x100, false, 0);
  ASSERT_GE(font, 0);
  // The 40002 frames and a space, which is not among the characters from 0x100 on.
  EXPECT_EQ(Font_Get(font)->glyphCount, 40003);
  std::string text;
  for (const uint32_t frame : {0u, 32767u, 32768u, 40001u}) {
    char buffer[8];
    char* p = buffer;
    // Moves p past the bytes it writes, so their number is p - buffer and the text is appended by
    // length.
    Utf8PutChar(&p, 0x100 + frame);
    text.append(buffer, static_cast<size_t>(p - buffer));
  }
  Font_Select(font);
  Text_Draw(text.c_str(), -1, -1, 0, 0);
  EXPECT_EQ(FakeSprites::Frames(), (std::vector<int32_t>{0, 32767, 32768, 40001}));
  // The second of the two frames would get the code 2147483648, which no longer fits a signed
  // 32-bit integer. The font must still be made.
  EXPECT_GE(Font_AddSprite(two, INT32_MAX, false, 0), 0);
  g_FontSprites = real;
}

}  // namespace

namespace {

TEST_F(FreeTypeFontTest, SpriteFontsOfRealFramesMeasureTheVisiblePixels) {
  test::SpriteSet sprites;
  test::SpriteDesc d;
  d.width = 16;
  d.height = 20;
  d.frames = 2;
  const int32_t index = sprites.Add(d);
  // Uses the real sprite services, so the sprite needs page entries on a texture before a font can
  // be made of it.
  CSprite* sprite = sprites.Get(index);
  const int32_t texture = GR_Texture_Create(64, 64, false, kTextureFormatRGBA8);
  // Frame 0 shows pixels 2..9, frame 1 pixels 0..15; the sprite frees the array.
  static TexturePageEntry frames[2] = {{0, 0, 8, 20, 2, 0, 8, 20, 16, 20, 0}, {16, 0, 16, 20, 0, 0, 16, 20, 16, 20, 0}};
  frames[0].texturePage = frames[1].texturePage = static_cast<int16_t>(texture);
  // The array must come from the engine's allocator because the sprite frees it, while the entries
  // it points to are static and belong to the test.
  sprite->m_entries = static_cast<TexturePageEntry**>(QV_CALLOC(sizeof(TexturePageEntry*) * 2));
  sprite->m_entries[0] = &frames[0];
  sprite->m_entries[1] = &frames[1];
  sprite->m_entryCount = 2;
  const int32_t font = Font_AddSpriteExt(index, "ij", true, 1);
  ASSERT_GE(font, 0);
  CFont* f = Font_Get(font);
  // Frame 0 has 8 visible pixels that start at 2, which gives a shift of 8 + 1 and an offset of
  // -2.
  EXPECT_EQ(f->GetGlyph('i', false)->shift, 8 + 1);
  EXPECT_EQ(f->GetGlyph('i', false)->offset, -2);
  EXPECT_EQ(f->GetGlyph('j', false)->shift, 16 + 1);
  Font_Select(font);
  g_SpriteCullDisabled = 1;  // no view here to cull against
  Text_Draw("ij i", -1, -1, 0, 0);
  g_SpriteCullDisabled = 0;
  EXPECT_EQ(QuadsDrawn(), 3u);  // one frame a character, none for the space
  Font_FreeAll();
  // The slots are cleared so that the sprite, when it is freed, finds no pointers to the static
  // entries.
  sprite->m_entries[0] = sprite->m_entries[1] = nullptr;
}

}  // namespace
