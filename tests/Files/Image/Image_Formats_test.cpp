// What each decoder makes of the forms its format allows: PNG colour types
// and depths, the global texture scale and the cached reader; GIF
// transparency, bleeding and first images that do not fill the screen;
// greyscale and broken JPEG; the QOIF chunk table; DDS payloads and the
// down-scalers.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Files/Image/Image_Decode.h"
#include "Platform/MemoryManager.h"
#include "support/ConsoleCapture.h"
#include "support/ImageFiles.h"
#include "support/ReportCapture.h"

namespace {

// One decode's outcome. An empty px means the decoder returned null, and w and h then still hold
// what the decoder left in them, so a refusal can be checked by its -1.
struct Image {
  int32_t w = 0, h = 0;
  std::vector<uint32_t> px;  // 0xAABBGGRR
};

// Takes over a block that belongs to the caller: the pixels are copied out, then the block is
// freed. The sizes come by value, so a caller must store the decoder's result first and pass w and
// h in a later statement; nested in one call, they could be read before the decoder has filled
// them.
Image Own(uint8_t* p, int32_t w, int32_t h) {
  Image out{w, h, {}};
  if (p == nullptr) return out;
  out.px.assign(reinterpret_cast<uint32_t*>(p),
                reinterpret_cast<uint32_t*>(p) + static_cast<size_t>(w) * static_cast<size_t>(h));
  MemoryManager::Free(p);
  return out;
}

// Decodes through the shared cached reader, which keeps ownership of the block. So the block is
// not freed here, and the pixels must be copied before PNG_FreeCachedReader lets it go.
Image Cached(const std::vector<uint8_t>& f, bool scale = false) {
  int32_t w = 0, h = 0;
  uint8_t* p = PNG_Decode(f.data(), static_cast<uint32_t>(f.size()), &w, &h, scale);
  Image out{w, h, {}};
  if (p != nullptr)
    out.px.assign(reinterpret_cast<uint32_t*>(p),
                  reinterpret_cast<uint32_t*>(p) + static_cast<size_t>(w) * static_cast<size_t>(h));
  PNG_FreeCachedReader();
  return out;
}

// Decodes the same data through a reader of its own, so that a test can hold both routes to one
// expected result.
Image WithReader(const std::vector<uint8_t>& f, bool scale = false) {
  PngReader reader{};
  int32_t w = 7, h = 7;
  uint8_t* p = PNG_DecodeWithReader(&reader, f.data(), static_cast<uint32_t>(f.size()), &w, &h, scale);
  // With false the pixel block outlives the reader; Own still has to read it and free it.
  PNG_ReleaseReader(&reader, false);
  return Own(p, w, h);
}

// PNG colour types.
constexpr int kGrey = 0, kRGB = 2, kPalette = 3, kGreyAlpha = 4, kRGBA = 6;

// Sets the process-wide texture scale for one scope, and puts it back even when an ASSERT leaves
// the test early. It goes back to 1, not to the value found, so guards must not be nested.
class ScaleGuard {
 public:
  explicit ScaleGuard(int32_t scale) { Image_SetTextureGlobalScale(scale); }
  ~ScaleGuard() { Image_SetTextureGlobalScale(1); }
};

TEST(PngFormsTest, EveryColourTypeComesOutAsEightBitRGBA) {
  // Expected pixels are little-endian RGBA, red in the lowest byte. Sixteen-bit samples keep their
  // high byte: 12 34, AB CD, 00 FF, FF FF become 12, AB, 00, FF, which reads 0xFF00AB12. The tRNS
  // case gives two alphas for three colours, and the third colour stays opaque.
  const struct {
    const char* what;
    std::vector<uint8_t> file;
    std::vector<uint32_t> px;
  } cases[] = {
      {"grey", test::PngRawFile({0x10, 0xF0}, 2, 1, kGrey, 8), {0xFF101010, 0xFFF0F0F0}},
      {"grey and alpha", test::PngRawFile({0x40, 0x80}, 1, 1, kGreyAlpha, 8), {0x80404040}},
      {"palette with tRNS",
       test::PngRawFile({0, 1, 2}, 3, 1, kPalette, 8, {255, 0, 0, 0, 255, 0, 0, 0, 255}, {0x00, 0x80}),
       {0x000000FF, 0x8000FF00, 0xFFFF0000}},
      {"palette without tRNS", test::PngRawFile({1}, 1, 1, kPalette, 8, {1, 2, 3, 4, 5, 6}), {0xFF060504}},
      {"16-bit RGBA",
       test::PngRawFile({0x12, 0x34, 0xAB, 0xCD, 0x00, 0xFF, 0xFF, 0xFF}, 1, 1, kRGBA, 16),
       {0xFF00AB12}},
      {"16-bit RGB", test::PngRawFile({0x80, 0x01, 0x40, 0x02, 0x20, 0x03}, 1, 1, kRGB, 16), {0xFF204080}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_FALSE(c.file.empty());
    const Image cached = Cached(c.file), own = WithReader(c.file);
    EXPECT_EQ(cached.px, c.px);
    EXPECT_EQ(own.px, c.px);
    int32_t w = 0, h = 0;
    EXPECT_TRUE(PNG_GetSize(c.file.data(), static_cast<uint32_t>(c.file.size()), &w, &h));
    EXPECT_EQ(static_cast<size_t>(w) * static_cast<size_t>(h), c.px.size());
  }
}

TEST(PngFormsTest, DataThatIsNoPngGivesNullMinusOneAndBothLines) {
  test::ConsoleCapture console;
  // Ten bytes are enough for the eight-byte PNG signature to be compared, so this fails on its
  // content and not on its length. That failure writes a line of its own before the general one.
  const uint8_t junk[] = {'G', 'I', 'F', '8', '9', 'a', 0, 0, 0, 0};
  int32_t w = 5, h = 5;
  EXPECT_EQ(PNG_Decode(junk, sizeof junk, &w, &h, true), nullptr);
  EXPECT_EQ(w, -1);
  EXPECT_EQ(h, -1);
  EXPECT_EQ(console.All(), "Not a PNG\nReadPNG :: a PNG error occured\n");
  console.Clear();
  auto cut = test::PngFile(std::vector<uint32_t>(16, 0xFF00FF00), 4, 4);
  // The closing IEND chunk takes 12 bytes, so cutting 20 also removes the 8 bytes before it. The
  // signature is intact, hence only the general line is expected.
  cut.resize(cut.size() - 20);
  EXPECT_EQ(PNG_Decode(cut.data(), static_cast<uint32_t>(cut.size()), &w, &h, false), nullptr);
  EXPECT_EQ(console.All(), "ReadPNG :: a PNG error occured\n");
  PngReader reader{};
  // A failed decode stores -1, as the junk above showed, so a 3 that survives proves that the two
  // calls below were turned away before touching the sizes.
  w = h = 3;
  EXPECT_EQ(PNG_DecodeWithReader(nullptr, cut.data(), 8, &w, &h, false), nullptr);
  EXPECT_EQ(PNG_DecodeWithReader(&reader, nullptr, 8, &w, &h, false), nullptr);
  EXPECT_EQ(w, 3) << "a missing reader or data leaves the sizes";
}

// Scale 4 halves twice, 100 x 60 to 50 x 30 to 25 x 15, while 3 halves only once. A side of 1
// stops the halving: 1 x 64 stays as it is, and 64 x 2 at scale 8 ends at 32 x 1 after one step.
TEST(PngFormsTest, TheGlobalScaleHalvesWhileTwoOrMoreAndTheImageAllowsIt) {
  const struct {
    int32_t scale, w, h;
    // Whether the call asks for the global scale; without it a scale of 4 changes nothing.
    bool asked;
    int32_t ow, oh;
  } cases[] = {{4, 100, 60, true, 25, 15}, {3, 100, 60, true, 50, 30},   {4, 1, 64, true, 1, 64},
               {8, 64, 2, true, 32, 1},    {4, 100, 60, false, 100, 60}, {1, 100, 60, true, 100, 60}};
  for (const auto& c : cases) {
    // Lives for one pass, so the scale is back at 1 before the next case and before the guard that
    // follows the loop.
    ScaleGuard guard(c.scale);
    const auto file = test::PngFile(std::vector<uint32_t>(static_cast<size_t>(c.w * c.h), 0xFF336699), c.w, c.h);
    for (const Image& image : {Cached(file, c.asked), WithReader(file, c.asked)}) {
      EXPECT_EQ(image.w, c.ow) << c.scale << " " << c.w << "x" << c.h;
      EXPECT_EQ(image.h, c.oh);
      ASSERT_EQ(image.px.size(), static_cast<size_t>(c.ow * c.oh));
      // Averaging a single colour gives that colour again, so the last pixel shows that the
      // halving reached the end of the image.
      EXPECT_EQ(image.px.back(), 0xFF336699u);
    }
  }
  // Halving averages each 2 x 2 block (each channel's sum shifted by 2).
  ScaleGuard guard(2);
  // Red is 0 + 4 + 8 + 12 = 24, shifted to 6; green 48 to 0x0C; blue 72 to 0x12; alpha 0x60 to
  // 0x18. Alpha is averaged like the colours and does not weight them.
  const auto file = test::PngFile({0x00000000, 0x100C0804, 0x20181008, 0x3024180C}, 2, 2);
  EXPECT_EQ(Cached(file, true).px, (std::vector<uint32_t>{0x18120C06}));
}

TEST(PngFormsTest, ADecodeNeverHandsBackTheImageOfAReaderStillHeld) {
  // The two images differ in width as well as colour, so a stale result would show in both checks.
  const auto red = test::PngFile({0xFF0000FF}, 1, 1), blue = test::PngFile({0xFFFF0000, 0xFFFF0000}, 2, 1);
  int32_t w = 0, h = 0;
  // The returned block is deliberately not kept: it stays with the cached reader, which is the
  // state the second call has to cope with.
  ASSERT_NE(PNG_Decode(red.data(), static_cast<uint32_t>(red.size()), &w, &h, false), nullptr);
  // No release in between: the second call still decodes its own data.
  uint8_t* p = PNG_Decode(blue.data(), static_cast<uint32_t>(blue.size()), &w, &h, false);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(w, 2);
  uint32_t first;
  // Read before the release below, because the block goes with the cached reader.
  memcpy(&first, p, 4);
  EXPECT_EQ(first, 0xFFFF0000u);
  PNG_FreeCachedReader();
  PNG_FreeCachedReader();  // empty: nothing
}

// Two pixels of four bytes need exactly 8 bytes. That size is accepted and the caller's own
// pointer comes back.
TEST(PngFormsTest, DecodeIntoFillsTheCallersBlockAndRefusesOneTooSmall) {
  const auto file = test::PngFile({0xFF0000FF, 0xFF00FF00}, 2, 1);
  std::vector<uint32_t> block(2, 0);
  int32_t w = 0, h = 0;
  uint8_t* p = PNG_DecodeInto(file.data(), static_cast<uint32_t>(file.size()), &w, &h,
                              reinterpret_cast<uint8_t*>(block.data()), 8, false);
  EXPECT_EQ(p, reinterpret_cast<uint8_t*>(block.data()));
  PNG_FreeCachedReader();  // the block stays the caller's
  EXPECT_EQ(block, (std::vector<uint32_t>{0xFF0000FF, 0xFF00FF00}));
  // One byte short of the 8 needed: the result is null and the width -1, as for a broken file.
  EXPECT_EQ(PNG_DecodeInto(file.data(), static_cast<uint32_t>(file.size()), &w, &h,
                           reinterpret_cast<uint8_t*>(block.data()), 7, false),
            nullptr);
  EXPECT_EQ(w, -1);
}

// Palette: 0 red, 1 blue, 2 green, 3 white, then grey up to 8 entries.
std::vector<uint8_t> Palette(int colours) {
  std::vector<uint8_t> p = {255, 0, 0, 0, 0, 255, 0, 255, 0, 255, 255, 255};
  while (p.size() < static_cast<size_t>(colours) * 3) p.push_back(128);
  // Cuts the list when fewer than four colours are wanted. Palette(2) is 6 bytes, so the loop
  // above adds nothing and only red and blue remain of the 12; Palette(8) is padded to 24 and
  // loses nothing here.
  p.resize(static_cast<size_t>(colours) * 3);
  return p;
}

// Builds the described file and decodes it. The result is stored before Own is called so that the
// sizes are already filled in.
Image Gif(const test::GifDesc& d, bool bleed) {
  const auto f = test::GifIndexedFile(d);
  int32_t w = 0, h = 0;
  uint8_t* p = ReadGIF(f.data(), static_cast<uint32_t>(f.size()), &w, &h, bleed);
  return Own(p, w, h);
}

TEST(GifFormsTest, TransparencyBleedingAndFirstImagesSmallerThanTheScreen) {
  // The transparent index comes out as zero in colour and alpha alike, whatever the palette holds
  // for it; here entry 5 is grey.
  test::GifDesc index5;
  index5.screenWidth = index5.width = 4;
  index5.indices = {5, 0, 5, 3};
  index5.palette = Palette(8);
  index5.transparent = 5;
  // With bleeding the middle pixel takes the mean of red and blue, (255 + 0) / 2 = 127 or 0x7F in
  // both channels, giving 0x007F007F. Its alpha stays 0, so only the hidden colour changes.
  test::GifDesc between;  // red, transparent, blue in a row
  between.screenWidth = between.width = 3;
  between.indices = {0, 2, 1};
  between.palette = Palette(4);
  between.transparent = 2;
  // The pixel lands at 1 * 3 + 1 = 4, the fifth of six. The screen around the image stays zero,
  // and the colour comes from the image's own palette.
  test::GifDesc offset;  // a 1 x 1 image at (1, 1) of a 3 x 2 screen, local palette
  offset.screenWidth = 3;
  offset.screenHeight = 2;
  offset.left = offset.top = 1;
  offset.indices = {1};
  offset.palette = Palette(2);
  offset.localPalette = true;
  // The map ends at index 1, so index 3 has no colour to look up and must give zero instead of
  // whatever lies behind the map.
  test::GifDesc pastMap;  // index 3 of a two-colour map
  pastMap.screenWidth = pastMap.width = 2;
  pastMap.indices = {1, 3};
  pastMap.palette = Palette(2);
  const struct {
    const char* what;
    test::GifDesc desc;
    bool bleed;
    std::vector<uint32_t> px;
  } cases[] = {
      {"index 5 transparent", index5, false, {0x00000000, 0xFF0000FF, 0x00000000, 0xFFFFFFFF}},
      {"without bleed", between, false, {0xFF0000FF, 0x00000000, 0xFFFF0000}},
      {"bleed takes the mean of the opaque neighbours", between, true, {0xFF0000FF, 0x007F007F, 0xFFFF0000}},
      {"an offset first image fills its rectangle only", offset, false, {0, 0, 0, 0, 0xFFFF0000, 0}},
      {"indices past the map are transparent", pastMap, false, {0xFFFF0000, 0x00000000}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Gif(c.desc, c.bleed).px, c.px);
  }
}

TEST(GifFormsTest, FailuresAfterTheOpenSayWhyAndAFailedOpenIsSilent) {
  test::ConsoleCapture console;
  // The file opens but has no palette to turn indices into colours, so the failure comes after the
  // open and is reported.
  test::GifDesc none;  // no colour map at all
  none.indices = {0};
  const auto noMap = test::GifIndexedFile(none);
  int32_t w = 0, h = 0;
  EXPECT_EQ(ReadGIF(noMap.data(), static_cast<uint32_t>(noMap.size()), &w, &h, false), nullptr);
  EXPECT_EQ(w, -1);
  EXPECT_EQ(console.All(), "ReadGIF :: a GIF error occured\n");
  console.Clear();
  test::GifDesc one;
  one.indices = {0};
  one.palette = Palette(2);
  auto cut = test::GifIndexedFile(one);
  // The trailer is a single byte, so taking off six also cuts into the image's data while the
  // header stays readable.
  cut.resize(cut.size() - 6);
  EXPECT_EQ(ReadGIF(cut.data(), static_cast<uint32_t>(cut.size()), &w, &h, false), nullptr);
  EXPECT_EQ(console.All(), "ReadGIF :: a GIF error occured\n");
  console.Clear();
  const uint8_t notGif[] = {'G', 'I', 'F', '8', '7', 'b', 1, 0, 1, 0, 0, 0, 0};
  // Only 5 of the 13 bytes are passed, less than the six-byte signature, so the open itself fails.
  // Nothing is written in that case, unlike the two above.
  EXPECT_EQ(ReadGIF(notGif, 5, &w, &h, true), nullptr);
  EXPECT_EQ(console.All(), "");
}

TEST(JpegFormsTest, GreyComesOutAsEqualChannelsAndOpaque) {
  std::vector<uint8_t> grey(64);
  // A ramp from 0 to 63 * 4 = 252, which still fits a byte.
  for (size_t i = 0; i < grey.size(); ++i) grey[i] = static_cast<uint8_t>(i * 4);
  const auto f = test::JpegGreyFile(grey, 8, 8);
  int32_t w = 0, h = 0;
  uint8_t* p = ReadJPEG(f.data(), static_cast<uint32_t>(f.size()), &w, &h);
  const Image image = Own(p, w, h);
  ASSERT_EQ(image.px.size(), 64u);
  for (size_t i = 0; i < 64; ++i) {
    // Shadows the block pointer above, which Own has already freed. The three channels must match
    // exactly, being copies of one grey value; only that value may be off by 2, since JPEG is
    // lossy.
    const uint32_t p = image.px[i];
    EXPECT_EQ(p & 0xFF, (p >> 8) & 0xFF);
    EXPECT_EQ(p & 0xFF, (p >> 16) & 0xFF);
    EXPECT_EQ(p >> 24, 0xFFu);
    EXPECT_NEAR(static_cast<int>(p & 0xFF), grey[i], 2) << i;
  }
}

// On the main thread the library's fatal error is raised as a runtime error, which leaves ReadJPEG
// before it returns. The same file on a worker thread gives null and a console line instead.
TEST(JpegFormsTest, AFatalLibraryErrorIsWrittenOutAndRaised) {
  const auto f = test::JpegWithAnUndefinedTable();
  int32_t w = 0, h = 0;
  // A marker that is neither null nor a real block. It must survive, since the assignment is never
  // reached, and it must not be read or freed.
  uint8_t* pixels = reinterpret_cast<uint8_t*>(1);
  testing::internal::CaptureStderr();
  const std::string message =
      vmtest::ReportCapture::MessageOf([&] { pixels = ReadJPEG(f.data(), static_cast<uint32_t>(f.size()), &w, &h); });
  const std::string written = testing::internal::GetCapturedStderr();
  EXPECT_EQ(message, "Quantization table 0x03 was not defined");
  EXPECT_NE(written.find("Quantization table 0x03 was not defined\n"), std::string::npos);
  // The size was set before the error left the call, so a caller that catches the report does not
  // find a stale width.
  EXPECT_EQ(w, -1);
  EXPECT_NE(pixels, nullptr) << "the report left the call before its result";
}

TEST(JpegFormsTest, UnreadableHeadersAndCutFilesGiveNullWithoutAReport) {
  const auto whole = test::JpegGreyFile(std::vector<uint8_t>(256, 50), 16, 16);
  // Cuts inside the first markers, further into the file, halfway, and just before the two-byte
  // end marker. The check is that no report is raised; whatever block comes back is only freed.
  for (size_t keep : {size_t{4}, size_t{40}, whole.size() / 2, whole.size() - 2}) {
    // A block of exactly the kept bytes: a read past them is a heap overflow.
    auto* cut = static_cast<uint8_t*>(MemoryManager::Alloc(keep, __FILE__, __LINE__, false));
    memcpy(cut, whole.data(), keep);
    int32_t w = 0, h = 0;
    const std::string message = vmtest::ReportCapture::MessageOf([&] {
      uint8_t* p = ReadJPEG(cut, static_cast<uint32_t>(keep), &w, &h);
      MemoryManager::Free(p);
    });
    EXPECT_EQ(message, "") << keep;
    MemoryManager::Free(cut);
  }
}

// Puts a 12-byte header before the chunks, with both sizes stored low byte first: 8224 is 0x2020
// and gives 20 20, 16384 is 0x4000 and gives 00 40.
std::vector<uint8_t> Qoif(uint16_t w, uint16_t h, const std::vector<uint8_t>& chunks) {
  std::vector<uint8_t> f = {'f',
                            'i',
                            'o',
                            'q',
                            static_cast<uint8_t>(w),
                            static_cast<uint8_t>(w >> 8),
                            static_cast<uint8_t>(h),
                            static_cast<uint8_t>(h >> 8),
                            0,
                            0,
                            0,
                            0};
  f.insert(f.end(), chunks.begin(), chunks.end());
  return f;
}

Image DecodeQoif(const std::vector<uint8_t>& f) {
  // Exactly the file's bytes: a read past them is a heap overflow.
  auto* copy = static_cast<uint8_t*>(MemoryManager::Alloc(f.size(), __FILE__, __LINE__, false));
  memcpy(copy, f.data(), f.size());
  // Neither 0 nor -1, so a width of -1 afterwards was written by the decoder.
  int32_t w = -7, h = -7;
  uint8_t* p = QOIF_Decode(copy, static_cast<uint32_t>(f.size()), &w, &h);
  Image out = Own(p, w, h);
  MemoryManager::Free(copy);
  return out;
}

TEST(QoifFormsTest, ChunksRunsAndRefusals) {
  // A short run holds its length less 1 in five bits: 0x40 is 1 pixel, 0x41 is 2, 0x5F is 32. A
  // long run goes on from there with 13 bits plus 33, so 0x60 0x00 is 33 and 0x7F 0xFF is 8191 +
  // 33 = 8224.
  const std::vector<uint32_t> run33(33, 0xFF000000), run8224(8224, 0xFF000000);
  auto packedInnerLarger = test::PackedQoif(Qoif(2, 1, {0x41}), 256);
  // Byte 4 is the low byte of the outer width. The inner image still describes two pixels, more
  // than the outer header now admits.
  packedInnerLarger[4] = 1;  // the outer header says 1 x 1
  // Decoding starts from opaque black. A colour chunk's low bits say which channels follow: 0xF8
  // red, 0xF1 alpha, 0xFF all four. Differences are two-bit signed values, so 2 means -2; red 1 -
  // 2 wraps to 0xFF without borrowing from green or alpha.
  const struct {
    const char* what;
    std::vector<uint8_t> file;
    // A run longer than the image is cut and accepted, but too few pixels is a refusal: 0x41 gives
    // two where three are declared. In the last case 2^29 pixels at four bytes each would be 2^31
    // bytes, past a signed 32-bit size.
    std::vector<uint32_t> px;  // empty: refused
  } cases[] = {
      {"a short run of one start pixel", Qoif(1, 1, {0x40}), {0xFF000000}},
      {"an index chunk first is all zero", Qoif(1, 1, {0x05}), {0x00000000}},
      {"a colour chunk of alpha only", Qoif(1, 1, {0xF1, 0x80}), {0x80000000}},
      {"a small difference of -2 wraps red alone", Qoif(2, 1, {0xF8, 0x01, 0x80 | (2 << 4)}), {0xFF000001, 0xFF0000FF}},
      {"long run 0x60 0x00", Qoif(33, 1, {0x60, 0x00}), run33},
      {"long run 0x7F 0xFF", Qoif(8224, 1, {0x7F, 0xFF}), run8224},
      {"a run is cut at the last pixel", Qoif(2, 1, {0x5F}), {0xFF000000, 0xFF000000}},
      {"a stream ending early", Qoif(3, 1, {0x41}), {}},
      {"a chunk cut by the end", Qoif(1, 1, {0xFF, 1, 2}), {}},
      {"packed, unpacked size 0", test::PackedQoif(Qoif(1, 1, {0x40}), 0), {}},
      {"packed", test::PackedQoif(Qoif(1, 1, {0xF1, 0x80}), 64), {0x80000000}},
      {"packed, the inner image larger than the outer", packedInnerLarger, {}},
      {"the other byte order", {'q', 'o', 'i', 'f', 1, 0, 1, 0, 0, 0, 0, 0, 0x40}, {}},
      {"eleven bytes", {'f', 'i', 'o', 'q', 1, 0, 1, 0, 0, 0, 0}, {}},
      {"no pixels", Qoif(0, 5, {0x40}), {}},
      {"2^29 pixels and more", Qoif(32768, 16384, {0x7F, 0xFF}), {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Image image = DecodeQoif(c.file);
    EXPECT_EQ(image.px, c.px);
    if (c.px.empty()) EXPECT_EQ(image.w, -1);
  }
}

TEST(DdsAndHalvingTest, PayloadsFollowTheirHeaderAndTheHalvingsWorkInPlace) {
  // The payload starts after 128 bytes, or after 148 when DX10 stands at offset 84. Both blocks
  // end 2 bytes beyond that, and the 7 and 9 mark the first payload byte, so a wrong offset would
  // read the filler. The filler also shows that no file signature is asked for.
  std::vector<uint8_t> plain(130, 1), dx10(150, 2);
  plain[128] = 7;
  memcpy(dx10.data() + 84, "DX10", 4);
  dx10[148] = 9;
  uint32_t size = 0;
  uint8_t* p = DDS_ExtractPayload(plain.data(), static_cast<uint32_t>(plain.size()), &size);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(size, 2u);
  EXPECT_EQ(p[0], 7);
  MemoryManager::Free(p);
  p = DDS_ExtractPayload(dx10.data(), static_cast<uint32_t>(dx10.size()), &size);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(size, 2u);
  EXPECT_EQ(p[0], 9);
  MemoryManager::Free(p);
  EXPECT_EQ(DDS_ExtractPayload(dx10.data(), 148, &size), nullptr) << "no longer than its header";
  EXPECT_EQ(DDS_ExtractPayload(plain.data(), 128, &size), nullptr);
  // 4 x 2 to 2 x 1 in the same block.
  std::vector<uint8_t> rgba = {0, 0, 0, 0, 4,  4,  4,  4,  8,  8,  8,  8,  12, 12, 12, 12,
                               8, 8, 8, 8, 12, 12, 12, 12, 16, 16, 16, 16, 20, 20, 20, 20};
  // The new size comes first, then the source. The left block averages 0, 4, 8, 12 to 6 and the
  // right one 8, 12, 16, 20 to 14. Sharing one block works because each result lands on bytes that
  // are no longer needed.
  HalfTextureRGBA(2, 1, rgba.data(), 4, 2, rgba.data());
  EXPECT_EQ(std::vector<uint8_t>(rgba.begin(), rgba.begin() + 8), (std::vector<uint8_t>{6, 6, 6, 6, 14, 14, 14, 14}));
  std::vector<uint8_t> rgb = {0, 4, 8, 4, 8, 12, 8, 12, 16, 12, 16, 20};
  test::ConsoleCapture console;
  // Three bytes a pixel, averaged per channel: 24 / 4 = 6, 40 / 4 = 10 and 56 / 4 = 14.
  HalfTextureRGB(1, 1, rgb.data(), 2, 2, rgb.data());
  EXPECT_EQ(std::vector<uint8_t>(rgb.begin(), rgb.begin() + 3), (std::vector<uint8_t>{6, 10, 14}));
  // This halving also writes a trace line with its arguments. The addresses in it change from run
  // to run, so only its start and the text between them are compared.
  EXPECT_EQ(console.All().rfind("HalfTextureRGB( 1, 1, 0x", 0), 0u) << console.All();
  EXPECT_NE(console.All().find(", 2,2, 0x"), std::string::npos);
}

TEST(PngTextureSizeTest, BothFormsStoreTheSizeAndSayWhyTheyFail) {
  const auto f = test::PngFile(std::vector<uint32_t>(6, 0xFF112233), 3, 2);
  test::ConsoleCapture console;
  // The first pass goes through PNG_LoadTextureSize, the second through getTextureInfo; both must
  // fill the record alike.
  for (bool whole : {true, false}) {
    PngTextureRecord t{f.data(), static_cast<uint32_t>(f.size()), 0, 0, 0};
    EXPECT_TRUE(whole ? PNG_LoadTextureSize(&t) : getTextureInfo(&t));
    EXPECT_EQ(t.width, 3);
    EXPECT_EQ(t.height, 2);
    EXPECT_EQ(t.state, 6);
    // Starting one byte late breaks the signature. It happens once in each pass, which accounts
    // for the two equal lines at the front of the expected text.
    PngTextureRecord junk{f.data() + 1, 20, 0, 0, 0};
    EXPECT_FALSE(whole ? PNG_LoadTextureSize(&junk) : getTextureInfo(&junk));
  }
  auto cut = f;
  // The signature and the IHDR chunk take 8 + 25 = 33 bytes, so 30 ends inside the chunk's
  // checksum: the signature passes and the header does not.
  cut.resize(30);
  PngTextureRecord broken{cut.data(), static_cast<uint32_t>(cut.size()), 0, 0, 0};
  // The order of these two calls matters for the final comparison: only getTextureInfo puts its
  // name in front of the message.
  EXPECT_FALSE(getTextureInfo(&broken));
  EXPECT_FALSE(PNG_LoadTextureSize(&broken));
  EXPECT_EQ(console.All(), "Not a PNG\nNot a PNG\ngetTextureInfo :: a PNG error occured\na PNG error occured\n");
}

}  // namespace
