// The steps of sprite editing: alpha capped by a source's brightness, page
// entries scaled for a merge, and the texel sizes of texture copies.
#include "Files/Sprite/Sprite_Edit.h"

#include <gtest/gtest.h>

#include "Files/Graphics/Graphics_Bitmap32.h"
#include "Files/Graphics/Graphics_Texture.h"

namespace {

void Fill(CBitmap32* b, int32_t w, int32_t h, uint32_t argb) {
  b->InitFilled(w, h, 0);
  for (int32_t i = 0; i < w * h; ++i) b->pixels[i] = argb;
}

TEST(SpriteEdit, AlphaIsCappedByTheSourcesBrightnessOverTheCommonArea) {
  struct Case {
    uint32_t source;  // 0xAARRGGBB
    uint32_t alpha;  // of the frame afterwards
  };
  const Case cases[] = {{0xFFFFFFFFu, 200}, {0xFF808080u, 128}, {0x00000000u, 0}, {0xFF300000u, 16}};
  for (const Case& c : cases) {
    CBitmap32 frame, source;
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
  const TexturePageEntry half = Sprite_ScaledEntry(source, 0.5f, 0.5f, 9);
  EXPECT_EQ(half.sourceX, 1);
  EXPECT_EQ(half.sourceWidth, 64);
  EXPECT_EQ(half.targetX, 5);
  EXPECT_EQ(half.targetY, 3);
  EXPECT_EQ(half.targetWidth, 25);
  EXPECT_EQ(half.targetHeight, 20);
  EXPECT_EQ(half.frameWidth, 64);
  EXPECT_EQ(half.texturePage, 9);
}

TEST(SpriteEdit, CopiesReadBackTexelsOfTheFormatsSize) {
  const int32_t expected[][2] = {{6, 4}, {8, 4}, {10, 4}, {9, 2}, {11, 2}, {13, 2}, {14, 8}, {15, 16}, {1, 1}, {17, 1}};
  for (const auto& e : expected) EXPECT_EQ(Sprite_CopyBytesPerPixel(e[0]), e[1]) << e[0];
}

}  // namespace
