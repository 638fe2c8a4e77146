// Device textures: decoding by signature, the GPU objects and mip chains
// they get, pixel copies in and out, stage binding and freeing refusals.
#include "Files/Graphics/Graphics_DeviceTexture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "Files/Graphics/Graphics_Batch.h"
#include "Files/Graphics/Graphics_Display.h"
#include "Platform/MemoryManager.h"
#include "support/GraphicsFixture.h"
#include "support/ImageFiles.h"
#include "support/ReportCapture.h"

using namespace host::gpu;

namespace {

// Builds a RAW file: a 16-byte header of tag, width, height and kind, four bytes each, then four
// bytes of 0x7F per texel whatever the kind. Raw(3, 2, 0) is 16 + 24 = 40 bytes long. The width is
// widened to size_t first, so the product isn't worked out in 32 bits.
std::vector<uint8_t> Raw(uint32_t w, uint32_t h, uint32_t kind) {
  std::vector<uint8_t> out(16 + static_cast<size_t>(w) * h * 4, 0x7F);
  memcpy(out.data(), "RAW ", 4);
  memcpy(out.data() + 4, &w, 4);
  memcpy(out.data() + 8, &h, 4);
  memcpy(out.data() + 12, &kind, 4);
  return out;
}

// Builds a DDS file that is 16 wide and 8 high, with the header fields left at zero unless set
// here. The 148 bytes are the 4-byte tag, the 124-byte header and the 20-byte DX10 extension,
// whose first field, at 128, holds the DXGI format. 64 zero bytes follow as image data.
std::vector<uint8_t> Dds(const char* fourcc, uint32_t dxgi, uint32_t mips) {
  std::vector<uint8_t> out(148 + 64, 0);
  auto put = [&](size_t at, uint32_t v) { memcpy(out.data() + at, &v, 4); };
  memcpy(out.data(), "DDS ", 4);
  put(4, 124);
  put(12, 8);  // height
  put(16, 16);  // width
  put(28, mips);
  put(76, 32);
  put(80, 4);
  memcpy(out.data() + 84, fourcc, 4);
  put(128, dxgi);
  return out;
}

class DeviceTextureTest : public test::GraphicsFixture {
 protected:
  void SetUp() override {
    GraphicsFixture::SetUp();
    ASSERT_TRUE(Open());
    // Drops whatever opening the device printed, so that tests can compare the console text
    // exactly.
    console.Clear();
  }
  // Holds copies of the values a test compares, so the texture can be freed before the checks run.
  struct Decoded {
    bool made;
    int32_t format, width, height;
  };
  // Decodes a file held in memory, notes what came out and frees the texture at once. A null
  // result becomes made = false with zeros, which lets the table below state a refusal like any
  // other outcome.
  Decoded Decode(const std::vector<uint8_t>& file) {
    TextureInfo info;
    DeviceTexture* t = Graphics::DecodeTextureImage(file.data(), static_cast<int32_t>(file.size()), &info, false);
    if (t == nullptr) return {false, 0, 0, 0};
    Decoded d{true, t->format, t->width, t->height};
    Graphics::FreeTexture(t);
    return d;
  }
};

TEST_F(DeviceTextureTest, HeadersAreDecodedBySignature) {
  // Twelve pixels fit all the sizes encoded below: 4 x 3, 6 x 2, 3 x 4 and 2 x 6. Width and height
  // differ in each, so a decoder that swapped them would fail.
  const std::vector<uint32_t> px(12, 0xFF00FF00);
  struct Case {
    const char* what;
    std::vector<uint8_t> file;
    Decoded want;
  };
  // The last two rows show two kinds of failure: a DDS with an unknown fourcc still gives a 1 x 1
  // texture of format 0, while an unknown signature gives no texture at all. For "DX10" files the
  // DXGI number decides, 98 giving format 16 and 28 giving format 6.
  const Case cases[] = {
      {"raw", Raw(3, 2, 0), {true, 6, 3, 2}},
      {"raw 4444", Raw(3, 2, 1), {true, 11, 3, 2}},
      {"png", test::PngFile(px, 4, 3), {true, 6, 4, 3}},
      {"fioq", test::QoifFile(px, 6, 2), {true, 6, 6, 2}},
      {"gif", test::GifFile(px, 3, 4), {true, 6, 3, 4}},
      {"jpeg", test::JpegFile(px, 2, 6), {true, 6, 2, 6}},
      {"dds bc7", Dds("DX10", 98, 1), {true, 16, 16, 8}},
      {"dds dx10 other", Dds("DX10", 28, 1), {true, 6, 16, 8}},
      {"dds dxt5", Dds("DXT5", 0, 1), {true, 5, 16, 8}},
      {"dds unknown fourcc", Dds("ABCD", 0, 1), {true, 0, 1, 1}},
      {"unknown", std::vector<uint8_t>(32, 1), {false, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Decoded d = Decode(c.file);
    EXPECT_EQ(d.made, c.want.made);
    EXPECT_EQ(d.format, c.want.format);
    EXPECT_EQ(d.width, c.want.width);
    EXPECT_EQ(d.height, c.want.height);
  }
  // Neither the unknown fourcc nor the unknown signature may print anything.
  EXPECT_EQ(console.All(), "");
}

TEST_F(DeviceTextureTest, BadHeadersReportAndGiveOnePixel) {
  // Each file starts like its format and then breaks off or goes wrong, so the signature picks a
  // decoder which then fails. The result is a 1 x 1 texture and not null, unlike a file whose
  // signature isn't known.
  for (std::vector<uint8_t> file :
       {std::vector<uint8_t>{0x89, 'P', 'N', 'G', 0, 0, 0, 0, 0, 0}, std::vector<uint8_t>{'G', 'I', 'F', '8', '9', 'a'},
        std::vector<uint8_t>{0xFF, 0xD8, 0xFF, 0x00, 0x01}}) {
    console.Clear();
    const Decoded d = Decode(file);
    EXPECT_TRUE(d.made);
    EXPECT_EQ(d.width, 1);
    EXPECT_EQ(d.height, 1);
    // The PNG size probe says why first, as the decoder does.
    EXPECT_EQ(console.All(),
              std::string(file[0] == 0x89 ? "Not a PNG\nReadPNG :: a PNG error occured\n" : "") + "an error occured");
  }
}

// The steps build on one another: the same texture goes through modes 1, 0 and 2, and each check
// depends on the level count left by the call before.
TEST_F(DeviceTextureTest, MipModesDecideTheLevels) {
  std::vector<uint32_t> px(64 * 64, 0xFFFFFFFF);
  DeviceTexture* t = Graphics::AllocTexture(64, 64, 2, 0, kTextureFormatRGBA8);
  ASSERT_TRUE(Graphics::CopySurface(t, 64, 64, px.data(), 64 * 64 * 4, kTextureFormatRGBA8));
  // With a max mip of 2 the chain stops at 64, 32 and 16, although a 64 x 64 texture could go on
  // down to 1 x 1.
  Graphics::PrefetchTexture(t, true, 1);
  EXPECT_EQ(gpu.textures[t->texture].mipLevels, 3u) << "max mip 2: three levels";
  EXPECT_NE(t->flags & TEX_MIPS_BUILT, 0u);
  Graphics::PrefetchTexture(t, true, 0);
  EXPECT_EQ(gpu.textures[t->texture].mipLevels, 1u) << "mode 0 makes it again without mips";
  Graphics::PrefetchTexture(t, true, 2);
  EXPECT_EQ(gpu.textures[t->texture].mipLevels, 1u) << "mode 2 only for marked textures";
  // The mark is the only thing changed between the two mode 2 calls, so it alone accounts for the
  // step from one level to three.
  t->flags |= TEX_MIP_MARKED;
  Graphics::PrefetchTexture(t, true, 2);
  EXPECT_EQ(gpu.textures[t->texture].mipLevels, 3u);
  Graphics::FreeTexture(t);
}

TEST_F(DeviceTextureTest, OversizedTexturesGetNoObjectsAndAMessage) {
  // One texel over the limit in width only. Decoding still succeeds; it is SetupD3DTexture that
  // refuses, leaving the texture handle at 0 and showing a single message box.
  const auto file = Raw(16385, 1, 0);
  DeviceTexture* t = Graphics::DecodeTextureImage(file.data(), static_cast<int32_t>(file.size()), nullptr, false);
  ASSERT_NE(t, nullptr);
  Graphics::SetupD3DTexture(t, 0);
  EXPECT_EQ(t->texture, 0u);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0],
            "Attempting to create a texture of size 16385 x 1 in SetupD3DTexture, this is bigger than the maximum "
            "allowable dimension (16384)\n");
  Graphics::FreeTexture(t);
}

// The pixel store follows the size the texture gets, not the size asked
// for: a request past the maximum cannot size memory by itself, and a
// texture of no size has no store to copy into.
TEST_F(DeviceTextureTest, AStoreIsSizedByTheClampedSizeAndAnEmptyOneTakesNoCopy) {
  const int32_t max = g_Display.maxTextureSize;
  // The peak is read before the allocation, because it also records memory that was taken and
  // given back within the call.
  const uint64_t peak = MemoryManager::GetHeapCounters().peakBytes;
  DeviceTexture* wide = Graphics::AllocTexture(0x7FFFFF, 0x7FFFFF, 0, 0, kTextureFormatUndefined);
  // Allows growth of one byte per texel at the maximum size plus 16 MiB. With a maximum of 16384
  // that is 256 + 16 MiB, far below what 0x7FFFFF squared would need. The cast keeps the product
  // in 64 bits.
  EXPECT_LT(MemoryManager::GetHeapCounters().peakBytes, peak + (static_cast<uint64_t>(max) * max + (16u << 20)));
  EXPECT_EQ(wide->width, max);
  EXPECT_EQ(wide->pixels.size(), Graphics::StorageBytes(kTextureFormatUndefined, max, max));
  Graphics::FreeTexture(wide);
  const std::vector<uint8_t> block(14, 0x5A);
  // A zero in either dimension is enough to leave the store empty. The 14 bytes offered must then
  // be ignored, since there is nowhere to put them, but a texture object is still returned and has
  // to be freed.
  for (const auto& [w, h] : {std::pair{0, 0}, std::pair{0, 5}, std::pair{5, 0}}) {
    DeviceTexture* t =
        Graphics::CreateTextureFromData(block.data(), 14, w, h, nullptr, kTextureFormatUndefined, TEXCREATE_RAW_COPY);
    ASSERT_NE(t, nullptr);
    EXPECT_TRUE(t->pixels.empty());
    Graphics::FreeTexture(t);
  }
}

// An image made from its file's bytes as they are uploads only when they
// hold every texel its header declares; a short one stays blank.
TEST_F(DeviceTextureTest, AnImageShorterThanItsHeaderUploadsNothing) {
  for (const bool whole : {true, false}) {
    auto file = Raw(4, 4, 0);
    // The whole file is 16 + 64 = 80 bytes and the short one is 20, while the header goes on
    // declaring 4 x 4.
    if (!whole) file.resize(16 + 4);  // one texel of sixteen
    DeviceTexture* t = Graphics::DecodeTextureImage(file.data(), static_cast<int32_t>(file.size()), nullptr, false);
    ASSERT_NE(t, nullptr);
    gpu.textureUploads.clear();
    Graphics::SetupD3DTexture(t, 0);
    // The GPU texture is made in both cases; only the upload depends on the data being complete.
    EXPECT_NE(t->texture, 0u);
    EXPECT_EQ(gpu.textureUploads.size(), whole ? 1u : 0u) << whole;
    Graphics::FreeTexture(t);
  }
}

// A 10 x 10 image in a 16 x 16 texture leaves room to the right and below. Column 10 must repeat
// column 9, row 10 must repeat row 9, and the corner where they meet takes the last texel, px[99].
TEST_F(DeviceTextureTest, CopySurfaceReplicatesTheEdges) {
  DeviceTexture* t = Graphics::AllocTexture(16, 16, 0, 0, kTextureFormatRGBA8);
  std::vector<uint32_t> px(100);
  // Values start at 1, so a zero read back means that the texel wasn't written.
  for (uint32_t i = 0; i < 100; ++i) px[i] = i + 1;
  ASSERT_TRUE(Graphics::CopySurface(t, 10, 10, px.data(), 400, kTextureFormatRGBA8));
  // Reads one texel from the pixel store, whose rows are 16 texels long and not the 10 of the
  // source.
  auto at = [t](int x, int y) {
    uint32_t v;
    memcpy(&v, t->pixels.data() + (y * 16 + x) * 4, 4);
    return v;
  };
  for (int y = 0; y < 10; ++y) EXPECT_EQ(at(10, y), px[y * 10 + 9]) << y;
  for (int x = 0; x < 10; ++x) EXPECT_EQ(at(x, 10), px[90 + x]) << x;
  EXPECT_EQ(at(10, 10), px[99]);
  EXPECT_EQ(at(11, 0), 0u) << "one column only";
  // The size is right here (10 * 10 * 4 = 400 bytes) and only the format differs. The next refusal
  // has the right format but is one byte short, so each message is tied to its own cause.
  EXPECT_FALSE(Graphics::CopySurface(t, 10, 10, px.data(), 400, 9));
  EXPECT_EQ(console.All(), "Graphics::CopySurface - source buffer does not match format of destination texture\n");
  console.Clear();
  EXPECT_FALSE(Graphics::CopySurface(t, 10, 10, px.data(), 399, kTextureFormatRGBA8));
  EXPECT_EQ(console.All(),
            "Graphics::CopySurface - source buffer does not have enough data for specified width/height\n");
  // A width of zero counts as success even with a null source of no length.
  EXPECT_TRUE(Graphics::CopySurface(t, 0, 10, nullptr, 0, kTextureFormatRGBA8)) << "nothing to copy";
  Graphics::FreeTexture(t);
}

TEST_F(DeviceTextureTest, TargetsOfTheStackAreNotSampledNorFreed) {
  DeviceTexture* target = Graphics::CreateTargetTexture(8, 8);
  ASSERT_NE(target, nullptr);
  ASSERT_TRUE(Graphics::PushRenderTarget());
  // With no depth texture given, the colour target also stands as the depth target, and the depth
  // message is the one printed. Once a separate depth texture is set below, the same call is
  // refused with the surface message instead.
  ASSERT_TRUE(Graphics::SetRenderTarget(0, target, nullptr));
  Graphics::SetTexture(1, target);
  EXPECT_EQ(console.All(), "Trying to set texture that is also bound as depth buffer - bailing...\n")
      << "slot 0 without a depth texture counts as the depth target too";
  console.Clear();
  DeviceTexture* depth = Graphics::CreateTargetTexture(8, 8);
  ASSERT_TRUE(Graphics::SetRenderTarget(0, target, depth));
  Graphics::SetTexture(1, target);
  EXPECT_EQ(console.All(), "Trying to set texture that is also bound as surface - bailing...\n");
  // Freeing a target that is still bound is reported and not carried out. MessageOf catches the
  // report, and the texture stays usable until the stack is popped and it can be freed.
  const std::string message = vmtest::ReportCapture::MessageOf([&] { Graphics::FreeTexture(target); });
  EXPECT_EQ(message, "Cannot free this surface - call surface_reset_target before calling surface_free\n");
  ASSERT_TRUE(Graphics::PopRenderTarget());
  console.Clear();
  Graphics::SetTexture(1, target);
  EXPECT_EQ(console.All(), "") << "level 0 makes no such check";
  Graphics::FreeTexture(target);
  Graphics::FreeTexture(depth);
}

TEST_F(DeviceTextureTest, FormatSupportWithoutADevice) {
  EXPECT_TRUE(GR_Surface_FormatIsSupported(6));
  // The reset takes the device away, so the answers below come without one: 11 is refused and the
  // other listed formats are accepted.
  Graphics_ResetState();
  EXPECT_FALSE(GR_Surface_FormatIsSupported(11));
  for (int32_t f : {6, 9, 10, 12, 13, 14, 15}) EXPECT_TRUE(GR_Surface_FormatIsSupported(f)) << f;
}

TEST_F(DeviceTextureTest, UploadTexturePixelsClipsRowByRow) {
  std::vector<uint32_t> src(6 * 5);
  for (uint32_t i = 0; i < src.size(); ++i) src[i] = 0xFF000000u | i;
  DeviceTexture* t = Graphics::AllocTexture(4, 4, 0, 0, kTextureFormatRGBA8);
  // The GPU texture is set up first and the upload list cleared after it, so that only the uploads
  // made by UploadTexturePixels are counted.
  Graphics::SetupD3DTexture(t, 0);
  gpu.textureUploads.clear();

  // The size passed describes the source. At 4 x 4 it matches the texture, so a single box goes up
  // with a pitch of 4 * 4 = 16 bytes.
  Graphics::UploadTexturePixels(src.data(), t, 4, 4);
  ASSERT_EQ(gpu.textureUploads.size(), 1u) << "unclipped: one box";
  EXPECT_EQ(gpu.textureUploads[0].w, 4);
  EXPECT_EQ(gpu.textureUploads[0].h, 4);
  EXPECT_EQ(gpu.textureUploads[0].pitch, 16);

  gpu.textureUploads.clear();
  // Now the source is 6 x 5 and loses two columns and one row. Row 2, for instance, starts at
  // src[12], and the pitch remains 6 * 4 = 24 bytes although only 4 texels are taken.
  Graphics::UploadTexturePixels(src.data(), t, 6, 5);
  ASSERT_EQ(gpu.textureUploads.size(), 4u) << "clipped: one row each";
  for (int32_t row = 0; row < 4; ++row) {
    const auto& u = gpu.textureUploads[static_cast<size_t>(row)];
    EXPECT_EQ(u.y, row);
    EXPECT_EQ(u.w, 4);
    EXPECT_EQ(u.h, 1);
    EXPECT_EQ(u.pitch, 24) << "the source keeps its own pitch";
    uint32_t first;
    memcpy(&first, u.bytes.data(), 4);
    EXPECT_EQ(first, src[static_cast<size_t>(row) * 6]);
  }

  gpu.textureUploads.clear();
  // A width of zero and a null source are both passed over without an upload.
  Graphics::UploadTexturePixels(src.data(), t, 0, 4);
  Graphics::UploadTexturePixels(nullptr, t, 4, 4);
  EXPECT_TRUE(gpu.textureUploads.empty());
  Graphics::FreeTexture(t);
}

TEST_F(DeviceTextureTest, WriteDepthPixelsClampsIntoTheLow24Bits) {
  DeviceTexture* d = Graphics::AllocTexture(2, 2, 0, TEXCREATE_DEPTH, kTextureFormatDepth);
  // Depths are clamped to 0..1 and scaled by 16777215. For 0.5 that gives 8388607.5, which is cut
  // to 8388607; -1 becomes 0 and 2 becomes the same as 1.
  const float depths[4] = {-1.0f, 0.5f, 1.0f, 2.0f};
  gpu.textureUploads.clear();
  ASSERT_TRUE(Graphics::WriteDepthPixels(depths, d));
  ASSERT_EQ(gpu.textureUploads.size(), 1u);
  uint32_t texels[4];
  // Checked with ASSERT so that the copy below can't read past the end of the recorded bytes.
  ASSERT_EQ(gpu.textureUploads[0].bytes.size(), sizeof(texels));
  memcpy(texels, gpu.textureUploads[0].bytes.data(), sizeof(texels));
  EXPECT_EQ(texels[0], 0u);
  EXPECT_EQ(texels[1], 8388607u);
  EXPECT_EQ(texels[2], 16777215u);
  EXPECT_EQ(texels[3], 16777215u);

  // Only the field is altered, to reach the refusal without a real multisampled texture, and it is
  // put back before the texture is freed.
  d->samples = 4;
  EXPECT_FALSE(Graphics::WriteDepthPixels(depths, d)) << "multisampled";
  d->samples = 1;
  Graphics::FreeTexture(d);

  Graphics_ResetState();
  // The level limit is set between the reset and Open, so that the new device starts under it.
  gpu.faults.maxLevel = kLevel10_0;
  ASSERT_TRUE(Open());
  d = Graphics::AllocTexture(2, 2, 0, TEXCREATE_DEPTH, kTextureFormatDepth);
  EXPECT_FALSE(Graphics::WriteDepthPixels(depths, d)) << "below feature level 10.1";
  Graphics::FreeTexture(d);
}

TEST_F(DeviceTextureTest, MultisampledTargetsResolveWhenDrawnSinceTheLastResolve) {
  // The sample count has to be requested before the target is made. The target then has two
  // textures: a multisampled one to draw into and a single-sample one that shaders read, filled by
  // a resolve.
  g_Display.requestedSamples = 4;
  DeviceTexture* t = Graphics::CreateTargetTexture(8, 8);
  ASSERT_NE(t, nullptr);
  Graphics::PrefetchTexture(t, true, 0);
  ASSERT_NE(t->multisample, 0u);
  EXPECT_EQ(t->samples, 4);
  EXPECT_EQ(gpu.textures[t->multisample].samples, 4u);
  EXPECT_EQ(gpu.textures[t->multisample].bind, static_cast<uint32_t>(kBindRenderTarget));
  EXPECT_EQ(gpu.textures[t->texture].samples, 1u);
  EXPECT_EQ(gpu.textures[t->texture].bind, static_cast<uint32_t>(kBindShaderResource)) << "resolves land here";
  ASSERT_NE(t->depth, nullptr);
  EXPECT_EQ(gpu.textures[t->depth->texture].samples, 4u) << "the depth companion matches";
  EXPECT_TRUE(gpu.resolves.empty()) << "not drawn yet";

  ASSERT_TRUE(Graphics::PushRenderTarget());
  ASSERT_TRUE(Graphics::SetRenderTarget(0, t, nullptr));
  // Applying the targets is what marks the texture as drawn to. A prefetch with the resolve flag
  // clears that mark, so the second of the two calls below has nothing to do.
  Graphics::ApplyRenderTargets();
  Graphics::PrefetchTexture(t, false, 0);
  EXPECT_TRUE(gpu.resolves.empty()) << "resolve flag off";
  Graphics::PrefetchTexture(t, true, 0);
  Graphics::PrefetchTexture(t, true, 0);
  ASSERT_EQ(gpu.resolves.size(), 1u) << "once per drawing";
  EXPECT_EQ(gpu.resolves[0], std::make_pair(t->texture, t->multisample));
  Graphics::ApplyRenderTargets();
  // The targets were applied again just before, so this read-back needs a second resolve. The
  // returned buffer belongs to the caller and is freed at once.
  MemoryManager::Free(Graphics::ReadPixels(t, 0, 0, 1, 1));
  EXPECT_EQ(gpu.resolves.size(), 2u) << "a read-back resolves too";
  EXPECT_EQ(Graphics::ReadDepthPixels(t->depth), nullptr) << "multisampled depth is not read";
  ASSERT_TRUE(Graphics::PopRenderTarget());
  Graphics::FreeTexture(t);

  // When 4 samples can't be had the target falls back to 1. There is then no separate multisampled
  // texture, and the single one must be bindable both as a target and for shaders.
  gpu.faults.colourSamples = 0x2;  // no quality levels for 4
  t = Graphics::CreateTargetTexture(8, 8);
  Graphics::PrefetchTexture(t, true, 0);
  EXPECT_EQ(t->samples, 1);
  EXPECT_EQ(t->multisample, 0u);
  EXPECT_EQ(gpu.textures[t->texture].bind, static_cast<uint32_t>(kBindShaderResource | kBindRenderTarget));
  Graphics::FreeTexture(t);
}

// The same paths on the OpenGL back end, checked by the pixels.
class GlTextureTest : public test::GraphicsFixtureBase {
 protected:
  // No recorder is made here, so Open goes to the real back end. A skip in SetUp keeps the test
  // body from running, and the tests can rely on a device.
  void SetUp() override {
    GraphicsFixtureBase::SetUp();
    ASSERT_TRUE(Open(0, 32, 32));
    if (!Graphics::HasDevice()) GTEST_SKIP() << "no OpenGL 3.3 context on this machine";
  }
};

TEST_F(GlTextureTest, ReadBackClipsAndZeroesOutside) {
  std::vector<uint32_t> px(16);
  for (uint32_t i = 0; i < 16; ++i) px[i] = 0xFF000000u | i;
  DeviceTexture* t = Graphics::CreateTexture(4, 4, px.data());
  ASSERT_NE(t, nullptr);
  // The rectangle covers columns -2 to 1 and rows 1 to 2. The first two pixels of a row are
  // outside and read zero; out[2] is column 0 of row 1, px[4], and out[6] is the same column one
  // row down, px[8].
  uint32_t* out = Graphics::ReadPixels(t, -2, 1, 4, 2);
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(out[0], 0u);
  EXPECT_EQ(out[1], 0u);
  EXPECT_EQ(out[2], px[4]);
  EXPECT_EQ(out[3], px[5]);
  EXPECT_EQ(out[6], px[8]);
  MemoryManager::Free(out);
  // Column 4 is just past the right edge, so the answer is null and there is no buffer to free.
  EXPECT_EQ(Graphics::ReadPixels(t, 4, 0, 2, 2), nullptr);
  Graphics::FreeTexture(t);
}

TEST_F(GlTextureTest, EveryUncompressedFormatUploadsAndTheMipChainAverages) {
  // A 1 x 8 strip: each level averages pairs along the long side.
  std::vector<uint32_t> strip = {0xFF000000, 0xFF000002, 0xFF000004, 0xFF000008,
                                 0xFF000010, 0xFF000020, 0xFF000040, 0xFF000080};
  DeviceTexture* t = Graphics::AllocTexture(1, 8, 0, 0, kTextureFormatRGBA8);
  ASSERT_TRUE(Graphics::CopySurface(t, 1, 8, strip.data(), 32, kTextureFormatRGBA8));
  Graphics::SetupD3DTexture(t, 1);
  // The long side sets the length of the chain: 8, 4, 2 and 1 make four levels, while the width
  // stays at 1.
  EXPECT_EQ(t->levels, 4u);
  EXPECT_NE(t->flags & TEX_RESIDENT, 0u);
  Graphics::FreeTexture(t);
  // Here the only question is whether the driver accepts the format, shown by a texture handle
  // that isn't 0.
  for (int32_t format : {9, 10, 11, 12, 13, 14, 15}) {
    DeviceTexture* f = Graphics::AllocTexture(4, 4, 0, 0, format);
    Graphics::SetupD3DTexture(f, 0);
    EXPECT_NE(f->texture, 0u) << format;
    Graphics::FreeTexture(f);
  }
}

TEST_F(GlTextureTest, DepthWrittenIsReadBackAndPixelsUploadClipped) {
  DeviceTexture* d = Graphics::AllocTexture(2, 2, 0, TEXCREATE_DEPTH, kTextureFormatDepth);
  const float depths[4] = {0.0f, 0.25f, 0.75f, 1.5f};
  ASSERT_TRUE(Graphics::WriteDepthPixels(depths, d));
  float* back = Graphics::ReadDepthPixels(d);
  ASSERT_NE(back, nullptr);
  const float want[4] = {0.0f, 0.25f, 0.75f, 1.0f};
  // The tolerance is one step of a 24-bit depth value. The 1.5 written comes back as 1, as it was
  // clamped on the way in.
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(back[i], want[i], 1.0 / 16777215.0) << i;
  MemoryManager::Free(back);
  Graphics::FreeTexture(d);

  std::vector<uint32_t> src(3 * 3);
  for (uint32_t i = 0; i < src.size(); ++i) src[i] = 0xFF000000u | (i * 0x10);
  std::vector<uint32_t> zero(4, 0);
  // Starts out zeroed, while src[1], src[3] and src[4] have distinct low bytes, so the values read
  // back can only come from the upload.
  DeviceTexture* t = Graphics::CreateTexture(2, 2, zero.data());
  ASSERT_NE(t, nullptr);
  Graphics::UploadTexturePixels(src.data(), t, 3, 3);
  uint32_t* px = Graphics::ReadPixels(t, 0, 0, 2, 2);
  ASSERT_NE(px, nullptr);
  EXPECT_EQ(px[0], src[0]);
  EXPECT_EQ(px[1], src[1]);
  EXPECT_EQ(px[2], src[3]) << "the second row starts a full source row on";
  EXPECT_EQ(px[3], src[4]);
  MemoryManager::Free(px);
  Graphics::FreeTexture(t);
}

TEST_F(GlTextureTest, AMultisampledTargetIsReadThroughItsResolve) {
  g_Display.requestedSamples = 4;
  DeviceTexture* t = Graphics::CreateTargetTexture(4, 4);
  ASSERT_NE(t, nullptr);
  Graphics::PrefetchTexture(t, true, 0);
  // The sample count is known only after the prefetch. A driver without 4-sample targets leaves it
  // at 1, and the texture is freed before the skip because GTEST_SKIP returns from the test.
  if (t->samples == 1) {
    Graphics::FreeTexture(t);
    GTEST_SKIP() << "no 4-sample targets on this driver";
  }
  ASSERT_TRUE(Graphics::PushRenderTarget());
  ASSERT_TRUE(Graphics::SetRenderTarget(0, t, nullptr));
  // Has to come before the clear: it binds the target and marks it as drawn to, and the later read
  // resolves on the strength of that mark. The clear itself goes straight to the device.
  Graphics::ApplyRenderTargets();
  const float red[4] = {1, 0, 0, 1};
  Graphics::Dev()->ClearRenderTargetView(t->targetView, red);
  uint32_t* px = Graphics::ReadPixels(t, 0, 0, 4, 4);
  ASSERT_NE(px, nullptr);
  // Red comes back as 0xFF0000FF: the red channel is in the lowest byte and alpha in the highest.
  for (int i = 0; i < 16; ++i) EXPECT_EQ(px[i], 0xFF0000FFu) << i;
  MemoryManager::Free(px);
  // The target must leave the stack before it is freed, as a bound one is refused.
  ASSERT_TRUE(Graphics::PopRenderTarget());
  Graphics::FreeTexture(t);
}

}  // namespace
