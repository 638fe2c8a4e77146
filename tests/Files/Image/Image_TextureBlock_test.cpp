// PVRTC and ETC1 blocks against pixels worked out by hand from the block
// bits, the tiled copy and the texture block with its header.
#include "Files/Image/Image_TextureBlock.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

#include "Platform/MemoryManager.h"

namespace {

using Pixel = std::array<uint8_t, 4>;

// Writes one 8-byte block, modulation word first and colour word second, both low byte first
// whatever the host's byte order. The vector only ever grows, so blocks may be put in any order
// and a gap stays zero.
void PutBlock(std::vector<uint8_t>* data, size_t index, uint32_t modulation, uint32_t colours) {
  data->resize(std::max(data->size(), 8 * (index + 1)));
  for (int k = 0; k < 4; ++k) {
    (*data)[8 * index + k] = static_cast<uint8_t>(modulation >> (8 * k));
    (*data)[8 * index + 4 + k] = static_cast<uint8_t>(colours >> (8 * k));
  }
}

// Reads four bytes from a row-major image without padding; x and y must lie inside it, as nothing
// is checked.
Pixel At(const std::vector<uint8_t>& image, int32_t width, int32_t x, int32_t y) {
  const size_t at = (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 4;
  return {image[at], image[at + 1], image[at + 2], image[at + 3]};
}

// Colour A opaque red 31, green 16; colour B opaque blue 31.
constexpr uint32_t kOpaqueColours = 0x801Fu << 16 | 0xFE00u;

// With the four blocks alike, blending between neighbours changes nothing and only the modulation
// shows. Green 16 widens to 16 * 8 + 4 = 132. Modulation 1 keeps 5/8 of A and 3/8 of B, so red is
// 159, green 82 and blue 95, all rounded down. Bit 0 of the colour word switches to punch-through
// mode.
TEST(PvrtcTest, FourBitBlocksRepeatedGiveTheirModulatedColourEverywhere) {
  const struct {
    const char* what;
    uint32_t modulation, colours;
    Pixel pixel;
  } cases[] = {
      {"modulation 0 is colour A", 0x00000000u, kOpaqueColours, {255, 132, 0, 255}},
      {"modulation 3 is colour B", 0xFFFFFFFFu, kOpaqueColours, {0, 0, 255, 255}},
      {"modulation 1 weighs B by 3/8", 0x55555555u, kOpaqueColours, {159, 82, 95, 255}},
      {"punch-through mode, value 2: half way, alpha 0", 0xAAAAAAAAu, kOpaqueColours | 1, {127, 66, 127, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> data;
    for (size_t b = 0; b < 4; ++b) PutBlock(&data, b, c.modulation, c.colours);
    for (bool alt : {false, true}) {
      // The filler 0xEE is in none of the expected pixels, so a pixel the decoder skips is caught.
      std::vector<uint8_t> image(8 * 8 * 4, 0xEE);
      ASSERT_TRUE((alt ? PVRTC_DecompressAlt : PVRTC_Decompress)(data.data(), data.size(), false, 8, 8, image.data()));
      for (int32_t y = 0; y < 8; ++y)
        for (int32_t x = 0; x < 8; ++x) ASSERT_EQ(At(image, 8, x, y), c.pixel) << x << "," << y;
    }
  }
}

TEST(PvrtcTest, TranslucentColoursUnpackToFiveAndFourBits) {
  std::vector<uint8_t> block;
  // With the top bit clear a colour has 3 bits of alpha and 4 each of red and green. A has 3 bits
  // of blue and B has 4, so the same low digits 0x8A give blue 5, widened to 22, in A but 10,
  // widened to 21, in B. Alpha is doubled: 7 becomes 14 and 3 becomes 6.
  PutBlock(&block, 0, 0, 0x3F8Au << 16 | 0x7F8Au);
  int32_t colours[2][4];
  PVRTC_UnpackColours(block.data(), colours);
  EXPECT_EQ(std::vector<int32_t>(colours[0], colours[0] + 4), (std::vector<int32_t>{31, 17, 22, 14}));
  EXPECT_EQ(std::vector<int32_t>(colours[1], colours[1] + 4), (std::vector<int32_t>{31, 17, 21, 6}));
}

// 16 x 8 at 2 bits: 2 x 2 blocks in Morton order (block (x, y) at y + 2x).
// Block (0, 0) is red, block (1, 0) green, the others black, all opaque
// and unmodulated; pixel (0, 0) blends all four through the wrap.
TEST(PvrtcTest, TwoBitImageBlendsWrappedNeighbours) {
  std::vector<uint8_t> data;
  // Modulation 0 shows colour A alone, the low half of the colour word, so the black B in the high
  // half never reaches a pixel.
  PutBlock(&data, 0, 0, 0x8000u << 16 | 0xFC00u);
  PutBlock(&data, 1, 0, 0x8000u << 16 | 0x8000u);
  // Index 2 is block (1, 0), the right-hand neighbour; index 1 is the block below the first.
  PutBlock(&data, 2, 0, 0x8000u << 16 | 0x83E0u);
  PutBlock(&data, 3, 0, 0x8000u << 16 | 0x8000u);
  std::vector<uint8_t> image(16 * 8 * 4);
  ASSERT_TRUE(PVRTC_Decompress(data.data(), data.size(), true, 16, 8, image.data()));
  // Blocks are 8 x 4 with their centre at (4, 2), so this corner lies half way between centres
  // both ways and takes a quarter of each block: 255 / 4 gives 63 for red and for green.
  EXPECT_EQ(At(image, 16, 0, 0), (Pixel{63, 63, 0, 255}));
  EXPECT_EQ(At(image, 16, 4, 2), (Pixel{255, 0, 0, 255})) << "the centre of block (0, 0)";
  EXPECT_EQ(At(image, 16, 12, 2), (Pixel{0, 255, 0, 255})) << "the centre of block (1, 0)";
  EXPECT_EQ(At(image, 16, 12, 6), (Pixel{0, 0, 0, 255}));
  std::vector<uint8_t> alt(image.size());
  ASSERT_TRUE(PVRTC_DecompressAlt(data.data(), data.size(), true, 16, 8, alt.data()));
  EXPECT_EQ(alt, image);
}

TEST(PvrtcTest, BadSizesAndShortDataAreRefused) {
  std::vector<uint8_t> data(4 * 8, 0x5A);
  std::vector<uint8_t> image(16 * 16 * 4, 0xEE);
  const auto untouched = image;
  const struct {
    bool twoBit;
    int32_t w, h;
    size_t size;
  } cases[] = {{false, 0, 8, 32}, {false, 8, 0, 32}, {false, 12, 8, 32}, {false, 8, -8, 32},
               {false, 8, 8, 31}, {true, 16, 8, 31}, {false, 16, 16, 32}};
  // The vector really holds 32 bytes and only the stated size varies. An 8 x 8 image at 4 bits and
  // a 16 x 8 one at 2 bits both need all 32, so 31 is one short; 16 x 16 at 4 bits would need 128.
  for (const auto& c : cases) {
    EXPECT_FALSE(PVRTC_Decompress(data.data(), c.size, c.twoBit, c.w, c.h, image.data())) << c.w << "x" << c.h;
    EXPECT_FALSE(PVRTC_DecompressAlt(data.data(), c.size, c.twoBit, c.w, c.h, image.data()));
  }
  // A refusal comes before the first write, so the output still holds its filler.
  EXPECT_EQ(image, untouched);
}

// One block with the given base bytes and control byte; every pixel index
// 0 (+a) except pixel (1, 2), index 3 (-b).
std::vector<uint8_t> Etc1Block(uint8_t r, uint8_t g, uint8_t b, uint8_t control) {
  // Pixel indices run down the columns, so pixel (1, 2) is bit 1 * 4 + 2 = 6, or 0x40. The high
  // index bits are in bytes 4 and 5 and the low ones in 6 and 7; setting the bit in both gives
  // index 3.
  return {r, g, b, control, 0x00, 0x40, 0x00, 0x40};
}

TEST(Etc1Test, BlocksGiveBaseColoursPlusTheirModifiers) {
  const struct {
    const char* what;
    std::vector<uint8_t> block;
    // The pixels are named by column and row. (0, 0) is in the first half either way, (3, 0)
    // changes half with a column split and (0, 3) with a row split, while (1, 2) is the one with
    // the negative modifier. In the first case (0, 0) is 170 + 2, 51 + 2 and 0 + 2, and the blue
    // of (3, 0) is 255 + 47, clamped to 255.
    Pixel p00, p30, p12, p03;
  } cases[] = {
      // Nibbles 0xA, 0x3, 0x0 | 0x5, 0x0, 0xF times 17; tables 0 (2, 8) and 7 (47, 183); columns split.
      {"individual, side by side",
       Etc1Block(0xA5, 0x30, 0x0F, 0x1C),
       {172, 53, 2, 255},
       {132, 47, 255, 255},
       {162, 43, 0, 255},
       {172, 53, 2, 255}},
      // The same with rows split: (1, 2) and (0, 3) fall in the second half.
      {"individual, flipped",
       Etc1Block(0xA5, 0x30, 0x0F, 0x1D),
       {172, 53, 2, 255},
       {172, 53, 2, 255},
       {0, 0, 72, 255},
       {132, 47, 255, 255}},
      // Red 31 + 1 and green 0 - 1 leave 0..31 and wrap: 8 and 255 rather than 255 and 0.
      {"differential wraps",
       Etc1Block(0xF9, 0x07, 0x80, 0x02),
       {255, 2, 134, 255},
       {10, 255, 134, 255},
       {247, 0, 124, 255},
       {255, 2, 134, 255}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> image(4 * 4 * 4);
    ASSERT_TRUE(ETC1_Decompress(c.block.data(), c.block.size(), 4, 4, image.data()));
    EXPECT_EQ(At(image, 4, 0, 0), c.p00);
    EXPECT_EQ(At(image, 4, 3, 0), c.p30);
    EXPECT_EQ(At(image, 4, 1, 2), c.p12);
    EXPECT_EQ(At(image, 4, 0, 3), c.p03);
    std::vector<uint32_t> words(16);
    // The result is 8, the size in bytes of the single block that covers 4 x 4 pixels.
    EXPECT_EQ(ETC1_DecompressBlocks(c.block.data(), c.block.size(), 4, 4, words.data()), 8);
    // The byte image is in the order red, green, blue, alpha, whereas a word has blue in its low
    // byte, so the expected value is put together from the bytes.
    EXPECT_EQ(words[0], 0xFF000000u | c.p00[0] << 16 | c.p00[1] << 8 | c.p00[2]) << "words are 0xAARRGGBB";
  }
}

TEST(Etc1Test, SmallImagesDecodeThroughAWholeBlockAndWriteOnlyTheirPixels) {
  const auto block = Etc1Block(0xA5, 0x30, 0x0F, 0x1C);
  std::vector<uint8_t> image(2 * 2 * 4);  // exactly the image: a wider write is a heap overflow
  // A whole 8-byte block is still required for 2 x 2 pixels, although 12 of its 16 pixels are
  // dropped.
  ASSERT_TRUE(ETC1_Decompress(block.data(), block.size(), 2, 2, image.data()));
  EXPECT_EQ(At(image, 2, 0, 0), (Pixel{172, 53, 2, 255}));
  EXPECT_EQ(At(image, 2, 1, 1), (Pixel{172, 53, 2, 255}));
  std::vector<uint8_t> wide(8 * 4 * 4, 0xEE);
  std::vector<uint8_t> two(16, 0);
  memcpy(two.data(), block.data(), 8);
  // The second block has base 0 and table 0, so its pixels are 0 + 2 = 2, except its own pixel (1,
  // 2), at (5, 2) in the image, where 0 - 8 clamps to 0.
  memcpy(two.data() + 8, Etc1Block(0x00, 0x00, 0x00, 0x00).data(), 8);
  ASSERT_TRUE(ETC1_Decompress(two.data(), two.size(), 8, 4, wide.data()));
  EXPECT_EQ(At(wide, 8, 4, 0), (Pixel{2, 2, 2, 255}));
  EXPECT_EQ(At(wide, 8, 5, 2), (Pixel{0, 0, 0, 255}));
  std::vector<uint8_t> untouched(4 * 4 * 4, 0xEE), out = untouched;
  // Refused in turn: a block one byte short, an 8-pixel width that needs two blocks, and a width
  // of zero. The output stays as it was.
  EXPECT_FALSE(ETC1_Decompress(block.data(), 7, 4, 4, out.data()));
  EXPECT_FALSE(ETC1_Decompress(block.data(), 8, 8, 4, out.data()));
  EXPECT_FALSE(ETC1_Decompress(block.data(), 8, 0, 4, out.data()));
  EXPECT_EQ(out, untouched);
}

TEST(TextureDataTest, CopyTiledRepeatsTheSourceInEitherOrder) {
  const uint16_t source[4] = {0x1111, 0x2222, 0x3333, 0x4444};
  uint16_t linear[6] = {};
  // The source is 2 x 1 elements of 2 bytes. The third column wraps round to the first element,
  // and the second row repeats the only one.
  ASSERT_TRUE(Texture_CopyTiled(linear, 3, 2, source, 2, 1, 2, false));
  EXPECT_EQ(std::vector<uint16_t>(linear, linear + 6),
            (std::vector<uint16_t>{0x1111, 0x2222, 0x1111, 0x1111, 0x2222, 0x1111}));
  // 4 x 4 Morton elements from a 2 x 2 Morton source: element i takes the
  // source element of its low two bits.
  uint16_t morton[16] = {};
  ASSERT_TRUE(Texture_CopyTiled(morton, 4, 4, source, 2, 2, 2, true));
  // The low two bits of a Morton index are the low bits of x and y, which is just the position
  // inside a 2 x 2 tile.
  for (int i = 0; i < 16; ++i) EXPECT_EQ(morton[i], source[i & 3]) << i;
  uint16_t none[4] = {};
  EXPECT_FALSE(Texture_CopyTiled(none, 2, 2, source, 0, 1, 2, false));
  EXPECT_FALSE(Texture_CopyTiled(none, 2, 2, source, 1, 0, 2, true));
  EXPECT_FALSE(Texture_CopyTiled(none, 2, 2, source, 2, 1, 2, true)) << "a Morton source must be square";
  // An empty destination counts as success, while an empty source is refused, as there is nothing
  // to repeat.
  EXPECT_TRUE(Texture_CopyTiled(none, 0, 5, source, 2, 2, 2, false)) << "nothing to copy";
}

// A level is sized by its own width and height or the minimum, whichever is larger. For 8 x 4 with
// a minimum of 8 x 8 at 4 bits, a level takes 8 * 8 * 4 / 8 = 32 bytes, and four levels take 128.
// The 16 x 16 case halves down to 1 x 1 in five levels, 341 pixels of 4 bytes.
TEST(TextureDataTest, CreateWithHeaderSizesEveryLevelAtLeastTheMinimum) {
  const struct {
    int32_t w, h, minW, minH, bpp;
    bool mips;
    uint32_t dataSize;
  } cases[] = {
      {8, 4, 8, 8, 4, true, 128},  // (8,4) (4,2) (2,1) (1,0): four levels of 8 x 8
      {8, 4, 8, 8, 4, false, 32},
      {16, 16, 1, 1, 32, true, 4 * (256 + 64 + 16 + 4 + 1)},
  };
  for (const auto& c : cases) {
    uint8_t* block = Texture_CreateWithHeader(c.w, c.h, c.minW, c.minH, c.bpp, c.mips);
    ASSERT_NE(block, nullptr);
    uint32_t header[13];
    memcpy(header, block, sizeof header);
    // The first word is the header's own size, 13 * 4 = 52, and height comes before width. The
    // data size covers the levels but not the header. The two zeros after the width stay zero with
    // mipmaps too.
    const uint32_t expected[13] = {52,
                                   static_cast<uint32_t>(c.h),
                                   static_cast<uint32_t>(c.w),
                                   0,
                                   0,
                                   c.dataSize,
                                   static_cast<uint32_t>(c.bpp),
                                   0,
                                   0,
                                   0,
                                   0,
                                   0,
                                   1};
    EXPECT_EQ(std::vector<uint32_t>(header, header + 13), std::vector<uint32_t>(expected, expected + 13));
    block[52 + c.dataSize - 1] = 1;  // the data fits the block
    // The caller owns the block, header and data in one allocation, and frees it through
    // MemoryManager.
    MemoryManager::Free(block);
  }
  EXPECT_EQ(Texture_CreateWithHeader(-1, 4, 1, 1, 32, false), nullptr);
}

}  // namespace
