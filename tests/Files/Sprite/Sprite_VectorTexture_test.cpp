// Textures of vector sprites (gradient ramps, bitmap items in their storage
// formats) and their run-length collision masks.
#include <gtest/gtest.h>

#include <zlib.h>

#include <cstring>

#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Sprite/Sprite_Main.h"
#include "Files/Sprite/Sprite_Vector.h"
#include "support/ConsoleCapture.h"
#include "support/ImageFiles.h"
#include "support/StateGuard.h"
#include "support/VectorBlockWriter.h"

namespace {

// Makes textures and collision masks from small inputs and compares them pixel by pixel or byte by
// byte. The fixture's Bitmap passes up to three strings and optional tables to
// SWFBitmap_CreateTexture, and Pixels and Pixel read the finished texture back through its id. An
// id of -1 means that no texture was made. The mask tests need no textures: they decode runs into
// a sprite set up by Box, and the last one reads a block with a mask and asks for point
// collisions.
class VectorTextures : public ::testing::Test {
 protected:
  void TearDown() override { GR_Texture_FreeAll(); }
  // Returns a copy of the texture's bytes, or an empty vector when the id has no device texture.
  static std::vector<uint8_t> Pixels(int32_t id) {
    const DeviceTexture* t = GR_Texture_GetDeviceTexture(id);
    return t != nullptr ? t->pixels : std::vector<uint8_t>{};
  }
  // w is the texture's width in pixels, needed because the bytes carry no row length. The texture
  // has to exist and contain the pixel, so most callers check the id first. The four bytes are
  // read as one little-endian word, with alpha on top.
  static uint32_t Pixel(int32_t id, int32_t x, int32_t y, int32_t w) {
    const std::vector<uint8_t> p = Pixels(id);
    uint32_t v;
    memcpy(&v, &p[static_cast<size_t>(y * w + x) * 4], 4);
    return v;
  }
  // A bitmap item made from its strings.
  static SWFBitmapItem Bitmap(uint32_t format, uint32_t w, uint32_t h, std::vector<uint8_t> s1,
                              std::vector<uint8_t> s2 = {}, std::vector<uint8_t> s3 = {},
                              const std::vector<uint8_t>& tables = {}) {
    SWFBitmapItem item(1);
    // The strings are taken by value, so these pointers stay valid until the call is done.
    const uint8_t* strings[3] = {s1.data(), s2.data(), s3.data()};
    const uint32_t lengths[3] = {static_cast<uint32_t>(s1.size()), static_cast<uint32_t>(s2.size()),
                                 static_cast<uint32_t>(s3.size())};
    // Empty tables are passed as a null pointer, which is how format 0 is asked to do without
    // them.
    SWFBitmap_CreateTexture(&item, format, w, h, strings, lengths, tables.empty() ? nullptr : tables.data(),
                            static_cast<uint32_t>(tables.size()));
    return item;
  }
  test::StateGuard guard_;
  test::ConsoleCapture console_;
};

VectorGradientFill Gradient(uint32_t kind, std::vector<VectorGradientStop> stops) {
  VectorGradientFill g;
  g.kind = kind;
  g.stops = std::move(stops);
  // Counted from g.stops, since the parameter has been moved from by now. stopCount has to match
  // the vector's size.
  g.stopCount = static_cast<int32_t>(g.stops.size());
  return g;
}

TEST_F(VectorTextures, GradientColoursBlendEachByteAndClampThePosition) {
  // Halfway, white's share of 255 comes to 127, or 0x7F. Alpha gets 127 from both stops, which
  // adds up to 254, or 0xFE.
  const VectorGradientFill g = Gradient(0, {{0, 0xFF000000}, {255, 0xFFFFFFFF}});
  // Two stops at one position leave a span of zero, which a blend must not divide by. The first
  // stop's colour is expected.
  const VectorGradientFill same = Gradient(0, {{0, 0x11111111}, {0, 0x22222222}});
  struct Case {
    const VectorGradientFill* g;
    int32_t at;
    uint32_t colour;
  } cases[] = {
      {&g, 128, 0xFE7F7F7F},  // the alpha of two opaque stops dips to 254
      {&g, 0, 0xFF000000},   {&g, 255, 0xFFFFFFFF}, {&g, -5, 0xFF000000},
      {&g, 300, 0xFFFFFFFF}, {&same, 0, 0x11111111},
  };
  for (const Case& c : cases) EXPECT_EQ(VectorGradient_ColourAt(c.g, c.at), c.colour) << c.at;
  EXPECT_EQ(VectorGradient_ColourAt(nullptr, 4), 0u);
}

TEST_F(VectorTextures, RampsAreLinearRowsOrRadialSquares) {
  VectorGradientFill linear = Gradient(0, {{0, 0xFF000000}, {255, 0xFFFFFFFF}});
  VectorGradient_CreateTexture(&linear);
  ASSERT_GE(linear.textureId, 0);
  EXPECT_EQ(Pixel(linear.textureId, 0, 0, 256), 0xFF000000u);
  EXPECT_EQ(Pixel(linear.textureId, 255, 0, 256), 0xFFFFFFFFu);
  // Radial: distinct colours for position 0, 255 and beyond.
  VectorGradientFill radial = Gradient(1, {{0, 0xFF0000FF}, {254, 0xFF00FF00}, {255, 0xFFFF0000}});
  VectorGradient_CreateTexture(&radial);
  ASSERT_GE(radial.textureId, 0);
  // Pixel (31, 31) is the centre. With green at 254 and blue at 255, a fully blue pixel shows that
  // the position has reached 255: so it has 31 pixels to the right, and pixels further out, such
  // as the corners, are clamped to it.
  EXPECT_EQ(Pixel(radial.textureId, 31, 31, 64), 0xFF0000FFu);
  EXPECT_EQ(Pixel(radial.textureId, 62, 31, 64), 0xFFFF0000u);
  EXPECT_EQ(Pixel(radial.textureId, 63, 31, 64), 0xFFFF0000u);
  EXPECT_EQ(Pixel(radial.textureId, 0, 0, 64), 0xFFFF0000u);
  EXPECT_EQ(Pixel(radial.textureId, 63, 63, 64), 0xFFFF0000u);
  // Kinds 0 and 1 are the ramps tested here; kind 2 gets no texture, and the id stays -1.
  VectorGradientFill other = Gradient(2, {{0, 1}});
  VectorGradient_CreateTexture(&other);
  EXPECT_EQ(other.textureId, -1);
}

std::vector<uint8_t> Deflate(const std::vector<uint8_t>& plain) {
  // n goes in as the room available, the worst case for this input, and compress sets it to the
  // bytes written. Hence the resize afterwards.
  uLongf n = compressBound(static_cast<uLong>(plain.size()));
  std::vector<uint8_t> out(n);
  compress(out.data(), &n, plain.data(), static_cast<uLong>(plain.size()));
  out.resize(n);
  return out;
}

TEST_F(VectorTextures, BitmapFormatsDecodeTheirStrings) {
  const std::vector<uint32_t> image(4 * 2, 0xFF3060C0);
  const std::vector<uint8_t> jpeg = test::JpegFile(image, 4, 2);
  // Width and height are passed as 0: for these formats the size comes from the JPEG itself, 4 by
  // 2.
  SWFBitmapItem f0 = Bitmap(0, 0, 0, jpeg), f1 = Bitmap(1, 0, 0, jpeg);
  ASSERT_GE(f0.textureId, 0);
  EXPECT_EQ(f0.width, 4u);
  EXPECT_EQ(f0.height, 2u);
  EXPECT_EQ(Pixels(f0.textureId), Pixels(f1.textureId)) << "format 0 without tables is format 1";

  // The console is compared as a whole below, so it must hold nothing but the lines of the one
  // inflate that follows.
  console_.Clear();
  // One alpha byte per pixel, 4 * 2 = 8. They replace byte 3 of each pixel and leave the colour
  // bytes alone.
  const std::vector<uint8_t> alpha = {0, 10, 20, 30, 40, 50, 60, 70};
  SWFBitmapItem f2 = Bitmap(2, 0, 0, jpeg, Deflate(alpha));
  ASSERT_GE(f2.textureId, 0);
  const auto p2 = Pixels(f2.textureId);
  const auto p1 = Pixels(f1.textureId);
  for (size_t i = 0; i < 8; ++i) {
    EXPECT_EQ(p2[4 * i + 3], alpha[i]) << i;
    EXPECT_EQ(p2[4 * i], p1[4 * i]) << i;
  }
  const std::string expect = "ZDecompressStream " + std::to_string(Deflate(alpha).size()) +
                             "\nDone ZDecompressStream\n";
  EXPECT_EQ(console_.All(), expect);
  // A plane that inflates short is skipped: the JPEG's own alpha stays.
  SWFBitmapItem shortPlane = Bitmap(2, 0, 0, jpeg, Deflate({1, 2, 3}));
  ASSERT_GE(shortPlane.textureId, 0);
  EXPECT_EQ(Pixels(shortPlane.textureId), p1);

  // Colour-mapped, 3 wide: index rows padded to 4 bytes; an index past the
  // palette is transparent; palette entries have bytes 0 and 2 exchanged.
  const std::vector<uint8_t> indices = {0, 1, 2, 9, 1, 0, 0, 9};
  // Two entries, so index 2 is already past the end. Bytes 10 20 30 FF become the word 0xFF102030
  // after the exchange.
  const std::vector<uint8_t> palette = {0x10, 0x20, 0x30, 0xFF, 0x40, 0x50, 0x60, 0x80};
  SWFBitmapItem f5 = Bitmap(5, 3, 2, indices, {}, palette);
  ASSERT_GE(f5.textureId, 0);
  EXPECT_EQ(Pixel(f5.textureId, 0, 0, 3), 0xFF102030u);
  EXPECT_EQ(Pixel(f5.textureId, 1, 0, 3), 0x80405060u);
  EXPECT_EQ(Pixel(f5.textureId, 2, 0, 3), 0u);
  EXPECT_EQ(Pixel(f5.textureId, 0, 1, 3), 0x80405060u);
  // Three rows of four bytes need 12, and the string has 8.
  EXPECT_EQ(Bitmap(8, 3, 3, indices, {}, palette).textureId, -1) << "rows past the string";

  // 32-bit pixels with bytes 0 and 2 exchanged; too few pixels drop the bitmap.
  SWFBitmapItem f6 = Bitmap(6, 1, 1, {1, 2, 3, 4});
  // As a little-endian word the bytes would be 0x04030201; exchanging bytes 0 and 2 gives
  // 0x04010203.
  EXPECT_EQ(Pixel(f6.textureId, 0, 0, 1), 0x04010203u);
  EXPECT_EQ(Bitmap(9, 2, 1, {1, 2, 3, 4}).textureId, -1);
  // The four bytes are enough for one pixel, so it is the format number 10 that is refused.
  EXPECT_EQ(Bitmap(10, 1, 1, {1, 2, 3, 4}).textureId, -1);
  EXPECT_EQ(Bitmap(3, 0, 0, {1, 2, 3}).textureId, -1) << "no PNG";
}

// A sprite with precise collision over a box.
void Box(CSprite& s, float w, float h) {
  s.m_collisionKind = 1;
  s.m_bbox[0] = s.m_bbox[1] = 0;
  // The box edges are inclusive: a width of 10 runs from 0 to 9. A width of 0 gives a right edge
  // of -1.
  s.m_bbox[2] = w - 1;
  s.m_bbox[3] = h - 1;
}

TEST(VectorMasks, RunsCoverEveryBitOfEveryRowAndStopAtTheirString) {
  struct Case {
    const char* what;
    float w, h;
    // In each byte the high bit is the value and the low seven bits are the length less one. 0x9F
    // is 32 set bits, 0x07 is 8 clear ones.
    std::vector<uint8_t> runs;
    // Rows are padded to whole bytes and filled from the high bit down. Runs count the padding
    // too: 10 wide takes 16 bits a row, so 32 bits fill two rows.
    std::vector<uint8_t> bits;
  } cases[] = {
      {"one run over the padding too", 10, 2, {0x9F}, {0xFF, 0xFF, 0xFF, 0xFF}},
      {"runs across bytes", 16, 2, {0x07, 0x87, 0x0F}, {0x00, 0xFF, 0x00, 0x00}},
      {"a run into the next row", 8, 2, {0x03, 0x87, 0x03}, {0x0F, 0xF0}},
      {"a short string leaves the rest clear", 16, 2, {0x83}, {0xF0, 0x00, 0x00, 0x00}},
      {"an empty string", 8, 1, {}, {0x00}},
      {"a box narrower than a pixel", 0, 3, {0x80}, {}},
  };
  for (const Case& c : cases) {
    CSprite s;
    Box(s, c.w, c.h);
    // Both masks use the same runs, so the second also shows that decoding starts afresh for each
    // mask.
    const uint8_t* strings[2] = {c.runs.data(), c.runs.data()};
    const int32_t lengths[2] = {static_cast<int32_t>(c.runs.size()), static_cast<int32_t>(c.runs.size())};
    s.DecodeRLEMasks(strings, lengths, 2);
    ASSERT_EQ(s.m_maskCount, 2) << c.what;
    // The size has to match before the loop below copies that many bytes out of each mask.
    ASSERT_EQ(s.m_maskSize, c.bits.size()) << c.what;
    for (int m = 0; m < 2; ++m)
      EXPECT_EQ(std::vector<uint8_t>(s.m_masks[m], s.m_masks[m] + c.bits.size()), c.bits) << c.what << " " << m;
  }
  CSprite plain;
  Box(plain, 8, 1);
  plain.m_collisionKind = 0;
  const uint8_t run = 0x80;
  const uint8_t* strings[1] = {&run};
  const int32_t lengths[1] = {1};
  plain.DecodeRLEMasks(strings, lengths, 1);
  EXPECT_EQ(plain.m_masks, nullptr) << "only precise sprites get masks";
}

TEST(VectorMasks, APreciseVectorSpriteCollidesWhereItsMaskIsSet) {
  test::StateGuard guard;
  // Stage 0..16 by 0..2 pixels; the mask sets the right half of row 0.
  test::SwfBlock b;
  b.stage[1] = 16 * 20;
  b.stage[3] = 1 * 20;
  // Both edge pixels count: 0 to 16 is 17 columns, 0 to 1 is 2 rows.
  b.maskWidth = 17;
  b.maskHeight = 2;
  // Nine clear bits, eight set, then 128 clear. Columns 9 to 16 of row 0 are set. A row takes 24
  // bits, so 31 are left of 48, and the last run is cut off there.
  b.masks = {{0x08, 0x87, 0x7F}};
  b.frames.resize(1);
  const auto bytes = test::WriteSwfBlock(b);
  CSprite s;
  ASSERT_TRUE(s.ReadSWFData(bytes.data(), bytes.size(), 0, 0));
  EXPECT_EQ(s.m_collisionKind, 1);
  EXPECT_EQ(s.m_width, 17);
  ASSERT_EQ(s.m_maskCount, 1);
  EXPECT_EQ(s.m_maskSize, 2u * 3u);
  // Column 12 lies in the set run; column 3 lies before it, and row 1 is clear throughout.
  EXPECT_TRUE(s.PointCollision(0, 0, 0, 1, 1, 0, 12.0f, 0.0f));
  EXPECT_FALSE(s.PointCollision(0, 0, 0, 1, 1, 0, 3.0f, 0.0f));
  EXPECT_FALSE(s.PointCollision(0, 0, 0, 1, 1, 0, 12.0f, 1.0f));
}

}  // namespace
