// The image decoders: every format gives back the pixels it was made of,
// and broken files give null rather than a crash.
#include "Files/Image/Image_Decode.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "Platform/MemoryManager.h"
#include "support/ImageFiles.h"

namespace {

const std::vector<uint32_t> kPixels = {0xFF0000FF, 0xFF00FF00, 0x80FF0000, 0xFFFFFFFF,
                                       0xFF123456, 0xFF000000, 0xFF808080, 0x00000000};

// The decoders in one shape, each block the caller's.
uint8_t* Png(const void* d, uint32_t n, int32_t* w, int32_t* h) {
  PngReader reader{};
  uint8_t* pixels = PNG_DecodeWithReader(&reader, d, n, w, h, false);
  PNG_ReleaseReader(&reader, false);
  return pixels;
}
uint8_t* Gif(const void* d, uint32_t n, int32_t* w, int32_t* h) { return ReadGIF(d, n, w, h, false); }

// The sizes are read through pointers: the decoder fills them while the arguments are evaluated.
std::vector<uint32_t> Take(uint8_t* p, const int32_t* pw, const int32_t* ph) {
  const int32_t w = *pw, h = *ph;
  std::vector<uint32_t> out;
  if (p == nullptr) return out;
  out.assign(reinterpret_cast<uint32_t*>(p),
             reinterpret_cast<uint32_t*>(p) + static_cast<size_t>(w) * static_cast<size_t>(h));
  MemoryManager::Free(p);
  return out;
}

TEST(ImageDecodeTest, LosslessFormatsGiveThePixelsBack) {
  int32_t w = 0, h = 0;
  const auto png = test::PngFile(kPixels, 4, 2);
  EXPECT_TRUE(PNG_GetSize(png.data(), static_cast<uint32_t>(png.size()), &w, &h));
  EXPECT_EQ(w, 4);
  EXPECT_EQ(h, 2);
  EXPECT_EQ(Take(Png(png.data(), static_cast<uint32_t>(png.size()), &w, &h), &w, &h), kPixels);
  const auto qoif = test::QoifFile(kPixels, 4, 2);
  EXPECT_EQ(Take(QOIF_Decode(qoif.data(), static_cast<uint32_t>(qoif.size()), &w, &h), &w, &h), kPixels);
}

TEST(ImageDecodeTest, GifAndJpegGiveOpaqueColours) {
  std::vector<uint32_t> opaque = {0xFF0000FF, 0xFF00FF00, 0xFFFF0000, 0xFFFFFFFF};
  int32_t w = 0, h = 0;
  const auto gif = test::GifFile(opaque, 2, 2);
  EXPECT_TRUE(GIF_GetSize(gif.data(), static_cast<uint32_t>(gif.size()), &w, &h));
  EXPECT_EQ(Take(Gif(gif.data(), static_cast<uint32_t>(gif.size()), &w, &h), &w, &h), opaque);
  std::vector<uint32_t> grey(64, 0xFF808080);
  const auto jpeg = test::JpegFile(grey, 8, 8);
  EXPECT_TRUE(JPEG_GetSize(jpeg.data(), static_cast<uint32_t>(jpeg.size()), &w, &h));
  EXPECT_EQ(w, 8);
  const auto decoded = Take(ReadJPEG(jpeg.data(), static_cast<uint32_t>(jpeg.size()), &w, &h), &w, &h);
  ASSERT_EQ(decoded.size(), 64u);
  for (uint32_t p : decoded) {
    EXPECT_EQ(p >> 24, 0xFFu);
    EXPECT_NEAR(static_cast<int>(p & 0xFF), 0x80, 2);
  }
}

TEST(ImageDecodeTest, QoifChunksFollowTheirTags) {
  // index 0 (all zero), a colour chunk, a small difference, a run of 3, a long run.
  const std::vector<uint8_t> file = {
      'f',  'i',  'o', 'q', 39, 0, 1, 0, 0, 0, 0, 0, 0x00, 0xFF, 10, 20, 30, 40, 0x80 | (3 << 4) | (1 << 2) | 2,
      0x42, 0x60, 0x00};
  int32_t w = 0, h = 0;
  const auto px = Take(QOIF_Decode(file.data(), static_cast<uint32_t>(file.size()), &w, &h), &w, &h);
  ASSERT_EQ(px.size(), 39u);
  EXPECT_EQ(px[0], 0u);
  EXPECT_EQ(px[1], 0x281E140Au);
  EXPECT_EQ(px[2], 0x281C1509u) << "red - 1, green + 1, blue - 2";
  EXPECT_EQ(px[5], px[2]);
  EXPECT_EQ(px[38], px[2]) << "the long run fills the rest";
}

TEST(ImageDecodeTest, BrokenFilesGiveNull) {
  int32_t w = 7, h = 7;
  auto png = test::PngFile(kPixels, 4, 2);
  png.resize(png.size() / 2);
  EXPECT_EQ(PNG_Decode(png.data(), static_cast<uint32_t>(png.size()), &w, &h, false), nullptr);
  const uint8_t junk[] = {0x89, 'P', 'N', 'G', 1, 2, 3, 4, 5};
  EXPECT_FALSE(PNG_GetSize(junk, sizeof(junk), &w, &h));
  EXPECT_EQ(w, -1);
  auto qoif = test::QoifFile(kPixels, 4, 2);
  qoif.resize(20);
  EXPECT_EQ(QOIF_Decode(qoif.data(), static_cast<uint32_t>(qoif.size()), &w, &h), nullptr);
  const uint8_t gif[] = {'G', 'I', 'F', '8', '9', 'a', 1};
  EXPECT_EQ(ReadGIF(gif, sizeof(gif), &w, &h, false), nullptr);
  const uint8_t jpeg[] = {0xFF, 0xD8, 0xFF, 0xE0, 0, 2};
  EXPECT_EQ(ReadJPEG(jpeg, sizeof(jpeg), &w, &h), nullptr);
  EXPECT_EQ(QOIF_Decode(nullptr, 0, &w, &h), nullptr);
}

// A header may declare any size; a decoder takes it only when a texture can
// have it and the file's bytes could describe that many pixels, and refuses
// it before making its pixel block.
TEST(ImageDecodeTest, HeadersDeclaringMoreThanTheFileCanHoldAreRefusedBeforeAnyAllocation) {
  using Decoder = uint8_t* (*)(const void*, uint32_t, int32_t*, int32_t*);
  const std::vector<uint32_t> one = {0xFF0000FF};
  struct Case {
    const char* what;
    std::vector<uint8_t> file;
    Decoder decode;
  };
  const Case cases[] = {
      {"PNG at the texture limit in a few bytes", test::Redeclared(test::PngFile(one, 1, 1), 16384, 16384), Png},
      {"PNG wider than a texture", test::Redeclared(test::PngFile(one, 1, 1), 16385, 1), Png},
      {"GIF screen at the limit around one pixel", test::Redeclared(test::GifFile(one, 1, 1), 16384, 16384), Gif},
      {"GIF screen beyond the limit", test::Redeclared(test::GifFile(one, 1, 1), 65535, 65535), Gif},
      {"JPEG at the limit from one block's data",
       test::Redeclared(test::JpegFile(std::vector<uint32_t>(64, 0xFF808080), 8, 8), 16384, 16384), ReadJPEG},
      {"JPEG beyond the limit", test::Redeclared(test::JpegFile(std::vector<uint32_t>(64, 0xFF808080), 8, 8), 20000, 8),
       ReadJPEG},
      {"QOIF at the limit in a few bytes", test::Redeclared(test::QoifFile(one, 1, 1), 16384, 16384), QOIF_Decode},
      {"QOIF beyond the limit", test::Redeclared(test::QoifFile(one, 1, 1), 65535, 1), QOIF_Decode},
      {"packed QOIF whose image lies", test::PackedQoif(test::Redeclared(test::QoifFile(one, 1, 1), 16384, 16384), 17),
       QOIF_Decode},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const uint64_t peak = MemoryManager::GetHeapCounters().peakBytes;
    int32_t w = 7, h = 7;
    uint8_t* pixels = c.decode(c.file.data(), static_cast<uint32_t>(c.file.size()), &w, &h);
    EXPECT_EQ(pixels, nullptr);
    MemoryManager::Free(pixels);
    EXPECT_EQ(w, -1);
    EXPECT_LT(MemoryManager::GetHeapCounters().peakBytes, peak + (16u << 20));
  }
}

// What real files hold still loads: a large image of one colour (packed
// near deflate's best), and a packed QOIF that declares far more than it
// unpacks to, whose memory follows the bytes that really come.
TEST(ImageDecodeTest, LargeImagesTheirBytesDescribeStillDecode) {
  int32_t w = 0, h = 0;
  const auto png = test::PngFile(std::vector<uint32_t>(2048u * 2048u, 0xFF336699), 2048, 2048);
  const auto decoded = Take(Png(png.data(), static_cast<uint32_t>(png.size()), &w, &h), &w, &h);
  ASSERT_EQ(decoded.size(), 2048u * 2048u);
  EXPECT_EQ(decoded.back(), 0xFF336699u);
  const auto plain = test::QoifFile(kPixels, 4, 2);
  const auto packed = test::PackedQoif(plain, 256u << 20);
  const uint64_t peak = MemoryManager::GetHeapCounters().peakBytes;
  EXPECT_EQ(Take(QOIF_Decode(packed.data(), static_cast<uint32_t>(packed.size()), &w, &h), &w, &h), kPixels);
  EXPECT_LT(MemoryManager::GetHeapCounters().peakBytes, peak + (16u << 20));
  // A packed image longer than it declares is broken.
  const auto shortDeclared = test::PackedQoif(plain, static_cast<uint32_t>(plain.size() - 1));
  EXPECT_EQ(QOIF_Decode(shortDeclared.data(), static_cast<uint32_t>(shortDeclared.size()), &w, &h), nullptr);
}

}  // namespace
