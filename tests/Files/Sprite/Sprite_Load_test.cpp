// Sprites loaded while the game runs: strips split into frames, data URIs,
// missing files, undecodable data, raw texture blocks, DDS data and bitmaps.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Files/Base/Console.h"
#include "Files/Graphics/Graphics_Bitmap32.h"
#include "Files/Graphics/Graphics_SpriteLoad.h"
#include "Files/Graphics/Graphics_TBitmap.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Sprite/Sprite_Main.h"
#include "Platform/Base64.h"
#include "support/GameFolders.h"
#include "support/GraphicsFixture.h"
#include "support/ImageFiles.h"

namespace {

// Checks loading a sprite at run time from encoded images, data URIs, files, raw texture blocks
// and bitmaps, down to the frames, textures and box it ends up with. Columns makes images whose
// red value is the column number, so a frame's first pixel tells where in the strip it was cut.
// Several tests load into the same sprite again, which shows that a successful load replaces the
// frames and a refused one leaves them. Graphics must be open before a load, and the sprite is
// cleared before the base fixture is torn down.
class SpriteLoad : public test::GraphicsFixture {
 protected:
  void SetUp() override {
    GraphicsFixture::SetUp();
    ASSERT_TRUE(Open());
  }
  void TearDown() override {
    sprite.Clear();
    GraphicsFixture::TearDown();
  }
  // A w x h image whose column x has red x and alpha 255.
  static std::vector<uint32_t> Columns(int32_t w, int32_t h) {
    std::vector<uint32_t> p(static_cast<size_t>(w * h));
    // The column number must fit red's single byte. The widest image here has 100 columns, so the
    // highest value is 99.
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x) p[static_cast<size_t>(y * w + x)] = 0xFF000000u | static_cast<uint32_t>(x);
    return p;
  }
  CSprite sprite;
};

TEST_F(SpriteLoad, AStripOfThreeFramesTakesColumnsZeroThirtyThreeAndSixtySix) {
  const std::vector<uint8_t> png = test::PngFile(Columns(100, 32), 100, 32);
  ASSERT_TRUE(
      sprite.LoadFromImageData(png.data(), static_cast<int32_t>(png.size()), 3, true, false, false, 4, 5, true));
  EXPECT_EQ(sprite.m_frameCount, 3);
  EXPECT_EQ(sprite.m_width, 33);
  EXPECT_EQ(sprite.m_height, 32);
  EXPECT_EQ(sprite.m_xorigin, 4);
  EXPECT_EQ(sprite.m_yorigin, 5);
  EXPECT_EQ(sprite.m_collisionKind, 1);
  ASSERT_EQ(sprite.m_bitmapCount, 3);
  for (int32_t i = 0; i < 3; ++i) {
    ASSERT_NE(sprite.m_bitmaps[i]->pixels, nullptr);
    // Frame pixels are 0xAARRGGBB: the image's red is in bits 16 to 23.
    EXPECT_EQ(sprite.m_bitmaps[i]->pixels[0], 0xFF000000u | static_cast<uint32_t>(33 * i) << 16) << i;
  }
  EXPECT_EQ(sprite.m_textureCount, 3);
  ASSERT_EQ(sprite.m_entryCount, 3);
  // A frame's page entry refers to the texture made for that same frame.
  EXPECT_EQ(sprite.m_entries[2]->texturePage, sprite.m_textures[2]);
  // Frame counts below one ask for one frame.
  ASSERT_TRUE(
      sprite.LoadFromImageData(png.data(), static_cast<int32_t>(png.size()), 0, false, false, false, 0, 0, true));
  // The second load replaces the three frames: one frame now spans the full 100 columns.
  EXPECT_EQ(sprite.m_frameCount, 1);
  EXPECT_EQ(sprite.m_width, 100);
}

// Each frame takes at least one column of the strip: a larger count is
// refused before anything is sized by it, and the sprite keeps what it had.
TEST_F(SpriteLoad, MoreFramesThanColumnsAreRefusedAndLeaveTheSprite) {
  const std::vector<uint8_t> png = test::PngFile(Columns(8, 4), 8, 4);
  const auto size = static_cast<int32_t>(png.size());
  // Eight frames over eight columns is the largest count allowed, each one column wide.
  ASSERT_TRUE(sprite.LoadFromImageData(png.data(), size, 8, false, false, false, 0, 0, true));
  EXPECT_EQ(sprite.m_width, 1);
  for (int32_t frames : {9, 2147483647}) {
    EXPECT_FALSE(sprite.LoadFromImageData(png.data(), size, frames, false, false, false, 0, 0, true)) << frames;
    // Eight frames are still there from the load above, since a refusal comes before the old ones
    // are dropped.
    EXPECT_EQ(sprite.m_frameCount, 8) << frames;
  }
}

TEST_F(SpriteLoad, DataUrisCarryTheirImageAndBrokenSourcesFail) {
  test::ScratchGameFolders folders;
  const std::vector<uint8_t> png = test::PngFile(Columns(8, 4), 8, 4);
  // Base64 turns 3 bytes into 4 characters, so twice the size plus 8 leaves room to spare. The
  // buffer starts zeroed, which ends the text when it is appended to the URI.
  std::vector<char> text(png.size() * 2 + 8);
  ASSERT_TRUE(
      base64_encode(png.data(), static_cast<uint32_t>(png.size()), text.data(), static_cast<int32_t>(text.size())));
  const std::string uri = std::string("data:image/png;base64,") + text.data();
  ASSERT_TRUE(sprite.LoadFromFile(uri.c_str(), 2, false, false, false, 0, 0, true));
  EXPECT_EQ(sprite.m_width, 4);
  EXPECT_EQ(sprite.m_frameCount, 2);
  EXPECT_FALSE(sprite.LoadFromFile("data:image/png;base64", 1, false, false, false, 0, 0, true));
  EXPECT_FALSE(sprite.LoadFromFile("missing.png", 1, false, false, false, 0, 0, true));
  // The file is found and begins like a PNG, so the failure has to come from decoding. The missing
  // file above fails earlier, at reading.
  folders.Put(folders.game / "bad.png", "\x89PNG but broken");
  EXPECT_FALSE(sprite.LoadFromFile("bad.png", 1, false, false, false, 0, 0, true));
  folders.Put(folders.game / "text.txt", "hello");
  EXPECT_FALSE(sprite.LoadFromFile("text.txt", 1, false, false, false, 0, 0, true));
  // Without a skeleton runtime a ".JSON" path is tried as an image.
  folders.Put(folders.game / "hero.JSON", std::string(png.begin(), png.end()));
  // The name passes as a skeleton path but the bytes are a PNG, so a width of 8 proves the image
  // route was taken.
  ASSERT_TRUE(sprite.LoadFromFile("hero.JSON", 1, false, false, false, 0, 0, true));
  EXPECT_EQ(sprite.m_width, 8);
}

TEST_F(SpriteLoad, ARawTextureBlockIsOneFrameOfFormatSeventeenWithAnEmptyAutomaticBox) {
  std::vector<uint8_t> raw(300 * 200, 0);  // one byte a texel
  const uint32_t magic = 0x5CA1AB13u;
  memcpy(raw.data(), &magic, 4);
  // 300 is split into 44 and 1, since 1 * 256 + 44 = 300. The height 200 fits one byte, and the
  // remaining size bytes stay zero.
  raw[7] = 300 & 0xFF;
  raw[8] = 300 >> 8;
  raw[10] = 200;
  ASSERT_TRUE(
      sprite.LoadFromImageData(raw.data(), static_cast<int32_t>(raw.size()), 1, true, false, false, 0, 0, true));
  EXPECT_EQ(sprite.m_frameCount, 1);
  EXPECT_EQ(sprite.m_width, 300);
  EXPECT_EQ(sprite.m_height, 200);
  EXPECT_EQ(sprite.m_frameTextureFormat, 17);
  ASSERT_EQ(sprite.m_textureCount, 1);
  EXPECT_GE(sprite.m_textures[0], 0);
  // The block goes to the texture as it is, so the frame's bitmap exists but has no pixels. An
  // automatic box has nothing to measure and stays at zero.
  EXPECT_EQ(sprite.m_bitmaps[0]->pixels, nullptr);
  for (float edge : sprite.m_bbox) EXPECT_EQ(edge, 0.0f);
}

TEST_F(SpriteLoad, ABitmapMakesOneFrameAndKeepsTheName) {
  // Set before the load, to show that making the frame does not reset the name.
  sprite.m_name = "spr_kept";
  CBitmap32 pixels;
  pixels.InitFilled(6, 3, 0x00FF00);
  TBitmap* image = pixels.ToTBitmap();
  ASSERT_TRUE(sprite.CreateFromBitmap(image, false, false, 1, 2, true));
  // The converted image belongs to the test. It is deleted before the checks, so the sprite must
  // not depend on it after the call.
  delete image;
  EXPECT_STREQ(sprite.m_name, "spr_kept");
  EXPECT_EQ(sprite.m_frameCount, 1);
  EXPECT_EQ(sprite.m_width, 6);
  EXPECT_EQ(sprite.m_height, 3);
  EXPECT_FALSE(sprite.m_preload);
  EXPECT_EQ(sprite.m_collisionKind, 1);
  EXPECT_EQ(sprite.m_xorigin, 1);
}

}  // namespace
