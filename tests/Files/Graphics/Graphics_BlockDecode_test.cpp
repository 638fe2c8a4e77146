// Block-compressed texels decoded on the CPU: hand-made blocks of each
// layout against the colours their ends and indices name, and the device
// texture that falls back to them when the device lacks the format.
#include "Files/Graphics/Graphics_BlockDecode.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

#include "Files/Graphics/Graphics_DeviceTexture.h"
#include "Files/Graphics/Graphics_Frame.h"
#include "Platform/MemoryManager.h"
#include "support/GraphicsFixture.h"

using namespace host::gpu;

namespace {

using Rgba = std::array<uint8_t, 4>;
using Block = std::vector<uint8_t>;

// A colour half: two 5:6:5 ends and one 2-bit index per texel (row by row).
Block ColourHalf(uint16_t c0, uint16_t c1, const std::array<int, 16>& index) {
  uint32_t bits = 0;
  // Texel 0 takes the lowest two bits. ByColumn's 0, 1, 2, 3 makes each row the byte 0xE4.
  for (int t = 0; t < 16; ++t) bits |= static_cast<uint32_t>(index[t]) << (2 * t);
  // Both ends and the index word are stored low byte first, eight bytes in total.
  return {static_cast<uint8_t>(c0),         static_cast<uint8_t>(c0 >> 8),   static_cast<uint8_t>(c1),
          static_cast<uint8_t>(c1 >> 8),    static_cast<uint8_t>(bits),      static_cast<uint8_t>(bits >> 8),
          static_cast<uint8_t>(bits >> 16), static_cast<uint8_t>(bits >> 24)};
}
// The first argument is taken by value, so the caller's block stays as it was. Order matters: in
// the 16-byte formats the alpha half comes before the colour half.
Block Cat(Block a, const Block& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}
std::array<int, 16> ByColumn() {
  std::array<int, 16> i{};
  // Each row uses all four palette entries, so one row of expected colours describes the whole
  // block.
  for (int t = 0; t < 16; ++t) i[t] = t & 3;
  return i;
}
std::array<int, 16> All(int v) {
  std::array<int, 16> i{};
  i.fill(v);
  return i;
}
Block ExplicitAlphaHalf() {  // texel t has alpha t
  Block b(8);
  // Each byte holds two texels, the earlier one in the low nibble: k = 3 gives 6 | 7 << 4 = 0x76.
  for (int k = 0; k < 8; ++k) b[k] = static_cast<uint8_t>((2 * k) | ((2 * k + 1) << 4));
  return b;
}
Block InterpolatedAlphaHalf(uint8_t a0, uint8_t a1) {  // texel t has index t & 7
  uint64_t bits = 0;
  // The 3-bit indices cross byte borders (texel 5 occupies bits 15 to 17), so they are gathered in
  // one 64-bit value and then cut into six bytes.
  for (int t = 0; t < 16; ++t) bits |= static_cast<uint64_t>(t & 7) << (3 * t);
  Block b{a0, a1};
  for (int k = 0; k < 6; ++k) b.push_back(static_cast<uint8_t>(bits >> (8 * k)));
  return b;
}

std::vector<Rgba> Decode(int32_t format, const Block& blocks, int32_t w, int32_t h) {
  // The 0xEE fill makes a texel the decoder missed stand out. A refusal is recorded by EXPECT_TRUE
  // without stopping, so the caller then compares the fill bytes.
  std::vector<uint8_t> out(static_cast<size_t>(w) * h * 4, 0xEE);
  EXPECT_TRUE(Graphics::DecodeBlocks(format, blocks.data(), blocks.size(), w, h, out.data()));
  std::vector<Rgba> texels(static_cast<size_t>(w) * h);
  memcpy(texels.data(), out.data(), out.size());
  return texels;
}

// Full-scale 5:6:5 values. Their numeric order matters as well as their colour, since comparing
// the two ends selects the BC1 mode: kRed is above kBlue, and kGreen is below kWhite.
constexpr uint16_t kRed = 0xF800, kBlue = 0x001F, kGreen = 0x07E0, kWhite = 0xFFFF;

TEST(BlockDecode, ColourBlocksOfEachMode) {
  struct Case {
    const char* what;
    int32_t format;
    Block block;
    std::array<Rgba, 4> columns;  // texels of the first row
  };
  // The blends round down: two thirds of 255 is 170, one third is 85 and the mean is 127. The BC2
  // and BC3 cases use kGreen before kWhite, an order that would select three colours in BC1. Their
  // alpha halves come out as 255 throughout, so only the colour half is being judged.
  const Case cases[] = {
      {"bc1 four colours (c0 > c1): ends, then 2:1 and 1:2",
       1,
       ColourHalf(kRed, kBlue, ByColumn()),
       {{{255, 0, 0, 255}, {0, 0, 255, 255}, {170, 0, 85, 255}, {85, 0, 170, 255}}}},
      {"bc1 three colours (c0 <= c1): the mean, then transparent black",
       1,
       ColourHalf(kBlue, kRed, ByColumn()),
       {{{0, 0, 255, 255}, {255, 0, 0, 255}, {127, 0, 127, 255}, {0, 0, 0, 0}}}},
      {"bc2 keeps four colours whatever the order of the ends",
       3,
       Cat(Block(8, 0xFF), ColourHalf(kGreen, kWhite, ByColumn())),
       {{{0, 255, 0, 255}, {255, 255, 255, 255}, {85, 255, 85, 255}, {170, 255, 170, 255}}}},
      {"bc3 likewise",
       5,
       Cat(Block{255, 255, 0, 0, 0, 0, 0, 0}, ColourHalf(kGreen, kWhite, ByColumn())),
       {{{0, 255, 0, 255}, {255, 255, 255, 255}, {85, 255, 85, 255}, {170, 255, 170, 255}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto texels = Decode(c.format, c.block, 4, 4);
    // Every row is held to the same four colours, so an index read from the wrong row position
    // would still have to land in the right column to pass.
    for (int row = 0; row < 4; ++row) {
      for (int col = 0; col < 4; ++col) EXPECT_EQ(texels[row * 4 + col], c.columns[col]) << row << "," << col;
    }
  }
}

TEST(BlockDecode, AlphaHalves) {
  // Both ends are white and every index is 0, leaving alpha as the only thing that varies. A 4-bit
  // alpha widens by t * 17, which takes 15 to exactly 255.
  const auto bc2 = Decode(3, Cat(ExplicitAlphaHalf(), ColourHalf(kWhite, kWhite, All(0))), 4, 4);
  for (int t = 0; t < 16; ++t) EXPECT_EQ(bc2[t][3], t * 17) << t;

  // a0 > a1: eight values, 255 and 0 then sevenths between.
  const int eight[8] = {255, 0, 218, 182, 145, 109, 72, 36};
  // Index 2 is six sevenths of 255, 218.57 cut to 218, and index 7 is one seventh, 36.4 cut to 36.
  const auto bc3 = Decode(5, Cat(InterpolatedAlphaHalf(255, 0), ColourHalf(kWhite, kWhite, All(0))), 4, 4);
  for (int t = 0; t < 16; ++t) EXPECT_EQ(bc3[t][3], eight[t & 7]) << t;

  // a0 <= a1: six values (fifths), then 0 and 255.
  const int six[8] = {0, 255, 51, 102, 153, 204, 0, 255};
  // Swapping the ends changes the mode: index 2 is now one fifth of the way from 0 to 255, which
  // is 51, and indices 6 and 7 are the fixed values 0 and 255.
  const auto bc3b = Decode(5, Cat(InterpolatedAlphaHalf(0, 255), ColourHalf(kWhite, kWhite, All(0))), 4, 4);
  for (int t = 0; t < 16; ++t) EXPECT_EQ(bc3b[t][3], six[t & 7]) << t;
  EXPECT_EQ(bc3b[0][0], 255) << "the colour half is the second eight bytes";
}

TEST(BlockDecode, PartialBlocksAndShortData) {
  // 6 x 5: two blocks across, two down; texels past the edge are dropped.
  Block four;
  // Index 0 throughout makes each block a solid patch of its first end. The blocks lie row by row:
  // red and green on top, blue and white below.
  for (uint16_t c : {kRed, kGreen, kBlue, kWhite}) four = Cat(four, ColourHalf(c, 0, All(0)));
  const auto texels = Decode(1, four, 6, 5);
  // Texel 5 is column 1 of the second block. Row 4 starts the lower pair, so columns 3 and 5 there
  // fall in the blue and the white block.
  EXPECT_EQ(texels[0], (Rgba{255, 0, 0, 255}));
  EXPECT_EQ(texels[5], (Rgba{0, 255, 0, 255}));
  EXPECT_EQ(texels[4 * 6 + 3], (Rgba{0, 0, 255, 255}));
  EXPECT_EQ(texels[4 * 6 + 5], (Rgba{255, 255, 255, 255}));

  std::vector<uint8_t> out(6 * 5 * 4, 0xEE);
  // The three refusals are 31 bytes where 32 are needed, a format this decoder does not handle,
  // and a width of 0. They share one buffer, so a write by any of them to its first byte would
  // show in the check below.
  EXPECT_FALSE(Graphics::DecodeBlocks(1, four.data(), four.size() - 1, 6, 5, out.data()));
  EXPECT_FALSE(Graphics::DecodeBlocks(kTextureFormatBC7, four.data(), four.size(), 4, 4, out.data()));
  EXPECT_FALSE(Graphics::DecodeBlocks(1, four.data(), four.size(), 0, 4, out.data()));
  EXPECT_EQ(out[0], 0xEE) << "nothing written on refusal";
  // Sizes round up to whole blocks: 6 x 5 needs 2 x 2 blocks, at 8 bytes each for format 1 and 16
  // for format 5.
  EXPECT_EQ(Graphics::PackedBlockBytes(1, 6, 5), 32u);
  EXPECT_EQ(Graphics::PackedBlockBytes(5, 6, 5), 64u);
}

class BlockTextureTest : public test::GraphicsFixture {
 protected:
  // A fatal failure in SetUp keeps the test body from running, so the tests can assume an open
  // device.
  void SetUp() override {
    GraphicsFixture::SetUp();
    ASSERT_TRUE(Open());
  }
};

TEST_F(BlockTextureTest, AnUnsupportedBlockFormatIsUploadedDecoded) {
  const Block block = ColourHalf(kRed, kBlue, ByColumn());
  for (bool supported : {true, false}) {
    SCOPED_TRACE(supported ? "supported" : "unsupported");
    // The device lives through both passes, so the refused formats and the recorded uploads are
    // reset; otherwise the second pass would find two uploads where it expects one.
    gpu.faults.unsupportedFormats.clear();
    if (!supported) gpu.faults.unsupportedFormats.insert(Format::BC1Unorm);
    gpu.textureUploads.clear();
    DeviceTexture* t = Graphics::AllocTexture(4, 4, 0, 0, kTextureFormatDXT1);
    ASSERT_FALSE(t->pixels.empty());
    // The texture's pixels hold the raw block when SetupD3DTexture runs. That call chooses between
    // uploading it as it is and decoding it first.
    memcpy(t->pixels.data(), block.data(), block.size());
    Graphics::SetupD3DTexture(t, 0);
    ASSERT_NE(t->texture, 0u);
    EXPECT_EQ(gpu.textures[t->texture].format, supported ? Format::BC1Unorm : Format::RGBA8Unorm);
    ASSERT_EQ(gpu.textureUploads.size(), 1u);
    if (!supported) {
      // A decoded row is 4 texels of 4 bytes, hence a pitch of 16.
      EXPECT_EQ(gpu.textureUploads[0].pitch, 16);
      std::vector<uint8_t> want(64);
      // The expected bytes come from the CPU decoder itself. This test shows only that its output
      // is what gets uploaded; the BlockDecode tests check the colours.
      ASSERT_TRUE(Graphics::DecodeBlocks(1, block.data(), block.size(), 4, 4, want.data()));
      EXPECT_EQ(gpu.textureUploads[0].bytes, want);
    }
    Graphics::FreeTexture(t);
  }
}

TEST_F(BlockTextureTest, CarriedMipLevelsAreDecodedOneByOne) {
  // A DXT5 file, 8 x 4 with two levels: two blocks, then one for 4 x 2.
  gpu.faults.unsupportedFormats.insert(Format::BC3Unorm);
  const Block alpha = InterpolatedAlphaHalf(255, 0);
  const Block level0 = Cat(Cat(alpha, ColourHalf(kRed, 0, All(0))), Cat(alpha, ColourHalf(kBlue, 0, All(0))));
  const Block level1 = Cat(alpha, ColourHalf(kGreen, 0, All(0)));
  // A DDS file opens with a 4-byte tag and a 124-byte header, 128 bytes together, and the levels
  // follow directly, largest first.
  std::vector<uint8_t> file(128, 0);
  auto put = [&](size_t at, uint32_t v) { memcpy(file.data() + at, &v, 4); };
  memcpy(file.data(), "DDS ", 4);
  put(4, 124);
  put(12, 4);  // height
  put(16, 8);  // width
  put(28, 2);  // levels
  // The pixel format part is 32 bytes long, and its flag value 4 says that the four-character code
  // at offset 84 names the format.
  put(76, 32);
  put(80, 4);
  memcpy(file.data() + 84, "DXT5", 4);
  file.insert(file.end(), level0.begin(), level0.end());
  // The 4 x 2 level still occupies a full 16-byte block, although half of its texels are dropped.
  file.insert(file.end(), level1.begin(), level1.end());
  DeviceTexture* t = Graphics::DecodeTextureImage(file.data(), static_cast<int32_t>(file.size()), nullptr, false);
  ASSERT_NE(t, nullptr);
  // Only the uploads made by SetupD3DTexture are to be counted, one for each level.
  gpu.textureUploads.clear();
  Graphics::SetupD3DTexture(t, 0);
  ASSERT_NE(t->texture, 0u);
  EXPECT_EQ(gpu.textures[t->texture].format, Format::RGBA8Unorm);
  ASSERT_EQ(gpu.textureUploads.size(), 2u);
  const auto& top = gpu.textureUploads[0].bytes;
  ASSERT_EQ(top.size(), 8u * 4 * 4);
  // Byte 16 is texel 4, the first of the second block. Both blocks start at alpha index 0, which
  // is 255.
  EXPECT_EQ((Rgba{top[0], top[1], top[2], top[3]}), (Rgba{255, 0, 0, 255}));
  EXPECT_EQ((Rgba{top[16], top[17], top[18], top[19]}), (Rgba{0, 0, 255, 255})) << "the second block";
  const auto& next = gpu.textureUploads[1].bytes;
  EXPECT_EQ(gpu.textureUploads[1].level, 1u);
  ASSERT_EQ(next.size(), 4u * 2 * 4);
  EXPECT_EQ((Rgba{next[4], next[5], next[6], next[7]}), (Rgba{0, 255, 0, 0})) << "alpha index 1 of a0 > a1 is 0";
  Graphics::FreeTexture(t);
}

}  // namespace

namespace {

// The driver's own decode (S3TC on llvmpipe) drawn into a target, against
// the CPU's; the blocks vary by column only, so the row order cannot matter.
class GlBlockTest : public test::GraphicsFixtureBase {
 protected:
  void SetUp() override {
    GraphicsFixtureBase::SetUp();
    ASSERT_TRUE(Open(0, 16, 16));
    // The device has to be checked before Dev() is used for the format query. A skip here also
    // keeps the test body from running.
    if (!Graphics::HasDevice()) GTEST_SKIP() << "no OpenGL 3.3 context on this machine";
    if (!Graphics::Dev()->SupportsFormat(Format::BC1Unorm)) GTEST_SKIP() << "no S3TC on this driver";
  }
};

TEST_F(GlBlockTest, TheDriverDecodesAsTheCpuDoes) {
  struct Case {
    const char* what;
    int32_t format;
    Block block;
  };
  // The three-colour case repeats index 2 in its last column, so it never uses index 3, the
  // transparent entry. The BC3 case takes mixed ends, so all three colour channels are
  // interpolated between values that are not full scale.
  const Case cases[] = {
      {"bc1 four colours", 1, ColourHalf(kRed, kBlue, ByColumn())},
      {"bc1 three colours", 1, ColourHalf(0x001F, 0x07E0, {0, 1, 2, 2, 0, 1, 2, 2, 0, 1, 2, 2, 0, 1, 2, 2})},
      {"bc2", 3, Cat(Block(8, 0xFF), ColourHalf(kGreen, kWhite, ByColumn()))},
      {"bc3", 5, Cat(Block{255, 255, 0, 0, 0, 0, 0, 0}, ColourHalf(0x1234, 0xFEDC, ByColumn()))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DeviceTexture* source = Graphics::AllocTexture(4, 4, 0, 0, c.format);
    memcpy(source->pixels.data(), c.block.data(), c.block.size());
    Graphics::SetupD3DTexture(source, 0);
    ASSERT_NE(source->texture, 0u);
    DeviceTexture* target = Graphics::CreateTargetTexture(4, 4);
    // The current target is saved here and restored by PopRenderTarget, so each case starts from
    // the same target.
    ASSERT_TRUE(Graphics::PushRenderTarget());
    ASSERT_TRUE(Graphics::SetRenderTarget(0, target, nullptr));
    Graphics::ApplyRenderTargets();
    Graphics::SetViewPort(0, 0, 4, 4);
    // A 4 x 4 source drawn at its own size gives one pixel for each texel, so index i means the
    // same texel in both results.
    Graphics::BlitRect(target, 0, 0, source, 0, 0, 4, 4);
    uint32_t* px = Graphics::ReadPixels(target, 0, 0, 4, 4);
    ASSERT_NE(px, nullptr);
    std::vector<uint8_t> want(64);
    ASSERT_TRUE(Graphics::DecodeBlocks(c.format, c.block.data(), c.block.size(), 4, 4, want.data()));
    // Two steps of difference are allowed in a channel, because a driver may round the
    // interpolated colours differently from the CPU code.
    for (int i = 0; i < 16; ++i) {
      uint8_t got[4];
      memcpy(got, &px[i], 4);
      for (int k = 0; k < 4; ++k)
        EXPECT_NEAR(got[k], want[static_cast<size_t>(i) * 4 + k], 2) << "texel " << i << " channel " << k;
    }
    MemoryManager::Free(px);
    // The target is unbound by the pop before it is freed.
    ASSERT_TRUE(Graphics::PopRenderTarget());
    Graphics::FreeTexture(target);
    Graphics::FreeTexture(source);
  }
}

}  // namespace
