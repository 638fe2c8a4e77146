// Bitmaps, platform images and PNG writing.
#include "Files/Graphics/Graphics_Bitmap32.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "support/ConsoleCapture.h"
#include "Files/Graphics/Graphics_Device.h"
#include "Files/Graphics/Graphics_TBitmap.h"
#include "Files/Image/Image_Decode.h"
#include "Platform/MemoryManager.h"
#include "support/GameFolders.h"

namespace {

// Builds small 32-bit bitmaps from literal pixel lists, runs the bitmap operations on them and
// compares the results exactly, then writes PNG files and decodes them again. Bitmap copies a list
// into a freshly filled buffer and Pixels copies the buffer out, so the tests compare plain
// vectors, row by row with alpha in the top byte. The list must not hold more than w * h values,
// because its own size decides how many bytes are copied. The PNG tests run on a fixture that
// supplies the save folder and a console capture through which the error messages are checked.
CBitmap32 Bitmap(int32_t w, int32_t h, std::vector<uint32_t> px) {
  CBitmap32 b;
  b.InitFilled(w, h, 0);
  memcpy(b.pixels, px.data(), px.size() * 4);
  return b;
}
std::vector<uint32_t> Pixels(const CBitmap32& b) {
  return std::vector<uint32_t>(b.pixels, b.pixels + b.width * b.height);
}

TEST(Bitmap32Test, RemoveBackgroundKeysOnTheBottomLeftAndBleeds) {
  const uint32_t key = 0xFF00FF00, red = 0xFFFF0000, blue = 0xFF0000FF;
  // The rows are key, red, key over key, blue, red, so the bottom-left pixel is index 3. It has
  // blue on its right and ends as 0x000000FF, while indices 0 and 2 sit beside red and end as
  // 0x00FF0000.
  CBitmap32 b = Bitmap(3, 2, {key, red, key, key, blue, red});
  b.RemoveBackground();
  // Transparent pixels take the first opaque neighbour: left, right, above, below.
  EXPECT_EQ(Pixels(b), (std::vector<uint32_t>{0x00FF0000, red, 0x00FF0000, 0x000000FF, blue, red}));
  // With no opaque pixel to borrow from, the key colour keeps its RGB and loses only its alpha.
  CBitmap32 all = Bitmap(2, 1, {key, key});
  all.RemoveBackground();
  EXPECT_EQ(Pixels(all), (std::vector<uint32_t>{0x0000FF00, 0x0000FF00}));
}

TEST(Bitmap32Test, SmoothEdgesResizeAndBounds) {
  // The middle pixel touches a fully transparent one and drops by 32: 0xFF - 0x20 = 0xDF. The last
  // has alpha 16, too little to take 32 from, and is kept.
  CBitmap32 b = Bitmap(3, 1, {0x00000000, 0xFF111111, 0x10222222});
  b.SmoothEdges();
  EXPECT_EQ(Pixels(b)[1], 0xDF111111u);
  EXPECT_EQ(Pixels(b)[2], 0x10222222u) << "below 32 stays";
  std::vector<uint32_t> px(16);
  for (uint32_t i = 0; i < 16; ++i) px[i] = 0xFF000000 | i;
  // Resizing picks source pixels without blending: column x * 4 / 2 gives 0 and 2, rows likewise,
  // hence indices 0, 2, 8 and 10.
  CBitmap32 r = Bitmap(4, 4, px);
  r.Resize(2, 2);
  EXPECT_EQ(Pixels(r), (std::vector<uint32_t>{px[0], px[2], px[8], px[10]}));
  float l, t, rt, bt;
  CBitmap32 one = Bitmap(8, 8, std::vector<uint32_t>(64, 0));
  one.GetOpaqueBounds(&l, &t, &rt, &bt);
  EXPECT_EQ(l + t + rt + bt, 0.0f);
  // An alpha of 1 already counts as opaque here. Index 5 * 8 + 3 is column 3 of row 5, and the
  // bounds are inclusive, so a single pixel has left equal to right.
  one.pixels[5 * 8 + 3] = 0x01000000;
  one.GetOpaqueBounds(&l, &t, &rt, &bt);
  EXPECT_EQ(l, 3.0f);
  EXPECT_EQ(t, 5.0f);
  EXPECT_EQ(rt, 3.0f);
  EXPECT_EQ(bt, 5.0f);
  CBitmap32 filled;
  // A width of 0 is raised to 1. The fill colour has red in its low byte, so 0x0000FF is stored as
  // 0xFFFF0000 with full alpha.
  filled.InitFilled(0, -3, 0x0000FF);
  EXPECT_EQ(filled.width, 1);
  EXPECT_EQ(filled.pixels[0], 0xFFFF0000u);
}

// Wide bitmaps: the source column of a resample passes 2^31 before the
// division, and a size whose byte length passes 32 bits is left alone.
TEST(Bitmap32Test, ResizeOfWideBitmapsReadsTheRightColumnAndRefusesHugeSizes) {
  std::vector<uint32_t> px(46000 * 2);
  for (uint32_t i = 0; i < px.size(); ++i) px[i] = 0xFF000000 | i;
  CBitmap32 wide = Bitmap(46000, 2, px);
  // For the last column 49999 * 46000 is 2299954000, above the signed 32-bit limit of 2147483647,
  // so the product needs a wider type before it is divided by 50000.
  wide.Resize(50000, 1);
  ASSERT_EQ(wide.width, 50000);
  EXPECT_EQ(wide.length, 50000 * 4);
  const std::vector<uint32_t> out = Pixels(wide);
  EXPECT_EQ(out[0], px[0]);
  EXPECT_EQ(out[25000], px[23000]);
  EXPECT_EQ(out[49999], px[45999]) << "46000 * 49999 / 50000";
  CBitmap32 small = Bitmap(2, 1, {0xFF000001, 0xFF000002});
  // 65536 x 8192 x 4 is exactly 2^31 bytes, one more than a signed 32-bit length can hold. 2^30 x
  // 2 x 4 is 2^33, which would wrap to 0 in 32 bits.
  for (const auto& [w, h] : {std::pair{65536, 8192}, std::pair{2147483647, 2147483647}, std::pair{1 << 30, 2}}) {
    small.Resize(w, h);
    EXPECT_EQ(small.width, 2) << w << " x " << h;
    EXPECT_EQ(Pixels(small), (std::vector<uint32_t>{0xFF000001, 0xFF000002}));
  }
}

TEST(Bitmap32Test, PlatformImagesRoundTrip) {
  // The alphas 0, 255, 128 and 1 each carry a different colour, so a conversion that premultiplied
  // or dropped colour under low alpha would show.
  CBitmap32 b = Bitmap(2, 2, {0x00112233, 0xFF445566, 0x80778899, 0x01AABBCC});
  std::unique_ptr<TBitmap> image(b.ToTBitmap());
  ASSERT_NE(image, nullptr);
  CBitmap32 back;
  back.InitFromTBitmap32(image.get(), false, false);
  EXPECT_EQ(Pixels(back), Pixels(b));
  CBitmap32 opaque;
  opaque.InitFromTBitmapOpaque(image.get(), false, false);
  for (uint32_t p : Pixels(opaque)) EXPECT_EQ(p >> 24, 0xFFu);
  // The source has a single frame, so index 1 gives null. The source and the frame it returns are
  // separate objects, and the test deletes both.
  std::unique_ptr<TBitmapSource> source(TBitmap::CreateMemoryBitmap(b.pixels, 2, 2));
  EXPECT_EQ(source->GetFrame(1), nullptr);
  std::unique_ptr<TBitmap> frame(source->GetFrame(0));
  CBitmap32 fromFrame;
  fromFrame.InitFromTBitmap32(frame.get(), false, false);
  EXPECT_EQ(Pixels(fromFrame), Pixels(b));
  std::unique_ptr<TBitmap> copy(TBitmap::Create());
  copy->Assign(image.get());
  EXPECT_EQ(copy->GetWidth(), 2);
  EXPECT_EQ(copy->GetPixelFormat(), 7);
}

class PngWriteTest : public test::GameFoldersTest {
 protected:
  test::ConsoleCapture console_;
};

TEST_F(PngWriteTest, WritesRgbaAndReadsBackExactly) {
  const std::vector<uint32_t> px = {0x00FF0000, 0xFF00FF00, 0x800000FF, 0x12345678, 0xFFFFFFFF, 0};
  ASSERT_TRUE(write_png_file("deep/er/shot.png", px.data(), 3, 2)) << "missing folders are made";
  std::ifstream in(save_ / "deep/er/shot.png", std::ios::binary);
  const std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // A PNG starts with an 8-byte signature and a 25-byte header chunk, 33 in all. Width and height
  // fill bytes 16 to 23, which puts bit depth at 24 and colour type at 25.
  ASSERT_GT(file.size(), 33u);
  EXPECT_EQ(file[24], 8) << "bit depth";
  EXPECT_EQ(file[25], 6) << "colour type RGBA";
  int32_t w = 0, h = 0;
  uint8_t* decoded = PNG_Decode(file.data(), static_cast<uint32_t>(file.size()), &w, &h, false);
  ASSERT_NE(decoded, nullptr);
  EXPECT_EQ(std::vector<uint32_t>(reinterpret_cast<uint32_t*>(decoded), reinterpret_cast<uint32_t*>(decoded) + 6), px)
      << "colour bytes under alpha 0 survive";
  PNG_FreeCachedReader();
}

TEST_F(PngWriteTest, FailuresReturnFalseWithTheStagesMessage) {
  // One pixel is enough for the huge width, because the header stage fails before a row is read.
  const uint32_t px[1] = {0};
  // Wider than libpng allows: the header stage fails.
  EXPECT_FALSE(write_png_file("wide.png", px, 0x7FFFFFF0, 1));
  EXPECT_EQ(console_.All(), "[write_png_file] Error during writing header\n");
  // Without this the header message would still be in the capture and the final check for silence
  // would fail.
  console_.Clear();
  EXPECT_FALSE(write_png_file("", px, 1, 1));
  EXPECT_FALSE(write_png_file("none.png", nullptr, 1, 1));
  EXPECT_EQ(console_.All(), "") << "refusals print no PNG message";
}

}  // namespace
