// The steps of sprite editing: alpha capped by a source's brightness, page
// entries scaled for a merge, and the texel sizes of texture copies.
#include "Files/Sprite/Sprite_Edit.h"

#include <gtest/gtest.h>

#include "Files/Graphics/Graphics_Bitmap32.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Code/Code_Error.h"
#include "Files/Sprite/NineSlice.h"
#include "Files/Sprite/Sprite_Main.h"
#include "support/GraphicsFixture.h"
#include "support/ReportCapture.h"

namespace {

// Checks sprite editing at two levels: single steps on plain bitmaps and page entries, then whole
// sprites merged, masked and copied through a graphics fixture. The first group needs no graphics,
// and Fill gives it bitmaps of one colour. The second builds its sprites with Make from one-colour
// strips, so one pixel is enough to tell which source a frame came from. Its fixture must open
// graphics before Make runs and clear both sprites before the base fixture is torn down.
void Fill(CBitmap32* b, int32_t w, int32_t h, uint32_t argb) {
  b->InitFilled(w, h, 0);
  for (int32_t i = 0; i < w * h; ++i) b->pixels[i] = argb;
}

TEST(SpriteEdit, AlphaIsCappedByTheSourcesBrightnessOverTheCommonArea) {
  struct Case {
    uint32_t source;  // 0xAARRGGBB
    uint32_t alpha;  // of the frame afterwards
  };
  // The frame starts at alpha 0xC8, which is 200, and ends with the smaller of that and the
  // source's brightness. White's 255 leaves 200, and grey 0x80 gives 128. Red 0x30 alone gives (48
  // + 0 + 0) / 3 = 16.
  const Case cases[] = {{0xFFFFFFFFu, 200}, {0xFF808080u, 128}, {0x00000000u, 0}, {0xFF300000u, 16}};
  for (const Case& c : cases) {
    CBitmap32 frame, source;
    // A 3 x 2 frame and a 2 x 3 source share only 2 x 2 pixels. Their row lengths differ, so each
    // has to be indexed by its own width.
    Fill(&frame, 3, 2, 0xC8112233u);
    Fill(&source, 2, 3, c.source);
    Sprite_CapAlphaByBrightness(&frame, source);
    EXPECT_EQ(frame.pixels[0], (c.alpha << 24) | 0x112233u) << std::hex << c.source;
    EXPECT_EQ(frame.pixels[1 * 3 + 1] >> 24, c.alpha);
    // Column 2 lies outside the source: untouched.
    EXPECT_EQ(frame.pixels[2], 0xC8112233u);
  }
}

TEST(SpriteEdit, MergedEntriesScaleTheirOffsetsAndCropSizesOnly) {
  const TexturePageEntry source{1, 2, 64, 64, 10, 6, 50, 41, 64, 64, 3};
  // The last argument replaces the entry's page, 3 becoming 9. Source rectangle and frame size
  // stay as they were.
  const TexturePageEntry half = Sprite_ScaledEntry(source, 0.5f, 0.5f, 9);
  EXPECT_EQ(half.sourceX, 1);
  EXPECT_EQ(half.sourceWidth, 64);
  EXPECT_EQ(half.targetX, 5);
  EXPECT_EQ(half.targetY, 3);
  EXPECT_EQ(half.targetWidth, 25);
  // 41 * 0.5 is 20.5, which comes out as 20 and not 21.
  EXPECT_EQ(half.targetHeight, 20);
  EXPECT_EQ(half.frameWidth, 64);
  EXPECT_EQ(half.texturePage, 9);
}

TEST(SpriteEdit, CopiesReadBackTexelsOfTheFormatsSize) {
  const int32_t expected[][2] = {{6, 4}, {8, 4}, {10, 4}, {9, 2}, {11, 2}, {13, 2}, {14, 8}, {15, 16}, {1, 1}, {17, 1}};
  for (const auto& e : expected) EXPECT_EQ(Sprite_CopyBytesPerPixel(e[0]), e[1]) << e[0];
}

}  // namespace

namespace {

class SpriteEditing : public test::GraphicsFixture {
 protected:
  void SetUp() override {
    GraphicsFixture::SetUp();
    // A failure here skips the test body, but TearDown still runs.
    ASSERT_TRUE(Open());
  }
  void TearDown() override {
    // The sprites are members and outlive TearDown, so they are emptied while the base fixture is
    // still up.
    for (CSprite* s : {&a, &b}) s->Clear();
    GraphicsFixture::TearDown();
  }
  // A sprite of n frames of one colour (0xAARRGGBB) made from a strip.
  static void Make(CSprite* s, int32_t w, int32_t h, int32_t n, uint32_t colour) {
    std::vector<uint32_t> pixels(static_cast<size_t>(w * n * h), colour);
    // A failed assertion returns from this helper only; the calling test goes on.
    ASSERT_TRUE(s->LoadStrip(pixels.data(), w * n, h, n, false, false, false, 0, 0, true));
  }
  CSprite a, b;
};

TEST_F(SpriteEditing, MergingIntoAPackageSpriteIsRefusedAndBitmapsAreResized) {
  Make(&a, 32, 32, 1, 0xFF0000FFu);
  Make(&b, 64, 64, 2, 0xFF00FF00u);
  a.m_fromPackage = true;
  EXPECT_EQ(vmtest::ReportCapture::MessageOf([&] { a.AddFromSprite(&b); }),
            "sprite_merge() requires the destination sprite to have been either duplicated or loaded dynamically");
  EXPECT_EQ(a.m_frameCount, 1);
  a.m_fromPackage = false;
  a.AddFromSprite(&b);
  EXPECT_EQ(a.m_frameCount, 3);
  ASSERT_EQ(a.m_bitmapCount, 3);
  // The appended 64 x 64 frames are shrunk to the destination's 32 x 32. One solid colour survives
  // the scaling, so pixel 0 can be compared exactly.
  EXPECT_EQ(a.m_bitmaps[2]->width, 32);
  EXPECT_EQ(a.m_bitmaps[2]->pixels[0], 0xFF00FF00u);
  EXPECT_EQ(a.m_textureCount, 3);
}

TEST_F(SpriteEditing, AlphaFromAGreySourceIsCappedAndFramesCycleThroughTheSource) {
  Make(&a, 4, 4, 5, 0xFF123456u);
  std::vector<uint32_t> pixels;
  for (uint32_t grey : {0x10u, 0x80u, 0xFFu})
    for (int i = 0; i < 16; ++i) pixels.push_back(0xFF000000u | grey << 16 | grey << 8 | grey);
  // Three 4 x 4 frames of greys 16, 128 and 255 side by side.
  std::vector<uint32_t> strip(static_cast<size_t>(12 * 4));
  for (int f = 0; f < 3; ++f)
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 4; ++x) strip[static_cast<size_t>(y * 12 + f * 4 + x)] = pixels[static_cast<size_t>(f * 16)];
  ASSERT_TRUE(b.LoadStrip(strip.data(), 12, 4, 3, false, false, false, 0, 0, true));
  a.SetAlphaFromSprite(&b);
  // Frame i takes source frame i % 3, so frames 3 and 4 start over at greys 0x10 and 0x80. The
  // frames begin at alpha 255, so the grey itself is the cap.
  const uint32_t expected[] = {0x10, 0x80, 0xFF, 0x10, 0x80};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(a.m_bitmaps[i]->pixels[5] >> 24, expected[i]) << i;
  EXPECT_EQ(a.m_bitmaps[1]->pixels[5] & 0xFFFFFFu, 0x123456u);
}

TEST_F(SpriteEditing, AssignCopiesTheFramesAndGivesTheCopyItsOwnNineSlice) {
  Make(&b, 8, 8, 2, 0xFF00FF00u);
  b.m_xorigin = 3;
  auto* settings = new NineSlice();
  settings->left = 2;
  settings->enabled = true;
  settings->tileModes[4] = kNineSliceHidden;
  b.SetNineSlice(settings);
  // Set before the copy, to show that Assign keeps the destination's own name.
  a.m_name = "spr_copy";
  a.Assign(&b);
  EXPECT_STREQ(a.m_name, "spr_copy");
  EXPECT_EQ(a.m_frameCount, 2);
  EXPECT_EQ(a.m_xorigin, 3);
  ASSERT_EQ(a.m_bitmapCount, 2);
  // Different pointers and texture numbers prove a deep copy: both sprites are cleared in
  // TearDown, so neither may hold the other's frames.
  EXPECT_NE(a.m_bitmaps[0], b.m_bitmaps[0]);
  EXPECT_NE(a.m_textures[0], b.m_textures[0]);
  ASSERT_NE(a.m_nineSliceSettings, nullptr);
  EXPECT_NE(a.m_nineSliceSettings, settings);
  EXPECT_EQ(a.m_nineSliceSettings->left, 2);
  EXPECT_TRUE(a.m_nineSliceSettings->enabled);
  EXPECT_EQ(a.m_nineSliceSettings->tileModes[4], kNineSliceHidden);
}

}  // namespace
