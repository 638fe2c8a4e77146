// Where a sprite's image bytes come from: "data:" URIs, the save area before
// the game folder, skeleton paths; and the frames a strip is split into.
#include "Files/Sprite/Sprite_ImageFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "Files/Graphics/Graphics_SpriteLoad.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Platform/MemoryManager.h"
#include "support/GameFolders.h"

namespace {

// Checks the path from an image source to usable frames: reading bytes from a URI or folder,
// telling skeleton paths apart, cropping strips, and parsing ready-made texture blocks. Read turns
// a result into a string and frees the buffer, which belongs to the caller. Strip, Dds and
// RawBlock build small inputs in memory, so the cropping and parsing tests need no files. Refused
// input must give a null or false result, and the tests also check that sizes are reset on
// failure.
std::string Read(const char* path) {
  int32_t size = -1;
  uint8_t* bytes = Sprite_ReadImageSource(path, &size);
  if (bytes == nullptr) return size == 0 ? "<none>" : "<bad size>";
  std::string s(reinterpret_cast<char*>(bytes), static_cast<size_t>(size));
  MemoryManager::Free(bytes);
  return s;
}

TEST(SpriteImageFile, DataUrisDecodeAfterTheFirstCommaAndFilesPreferTheSaveArea) {
  test::ScratchGameFolders folders;
  EXPECT_EQ(Read("data:image/png;base64,iVBORw=="), "\x89PNG");
  // Only the first comma separates header from data. "YSxi" decodes to "a,b", and decoding ends at
  // the second comma, so "Yw==" adds nothing.
  EXPECT_EQ(Read("data:text/plain;base64,YSxi,Yw=="), "a,b");
  EXPECT_EQ(Read("data:image/png;base64"), "<none>");
  folders.Put(folders.game / "pic.png", "game");
  EXPECT_EQ(Read("pic.png"), "game");
  // The game folder's file stays in place, so reading "save" shows the order of the search and not
  // a lack of choice.
  folders.Put(folders.save / "pic.png", "save");
  EXPECT_EQ(Read("pic.png"), "save");
  EXPECT_EQ(Read("missing.png"), "<none>");
}

TEST(SpriteImageFile, SkeletonPathsEndInJsonInAnyCase) {
  // The extension alone is enough: ".Json" has no name before the dot. Below, "json" fails because
  // it has no dot.
  for (const char* yes : {"hero.json", "HERO.JSON", ".Json"}) EXPECT_TRUE(Sprite_IsSkeletonPath(yes)) << yes;
  for (const char* no : {"json", "hero.jsn", "hero.json.png", ""}) EXPECT_FALSE(Sprite_IsSkeletonPath(no));
  EXPECT_FALSE(Sprite_IsSkeletonPath(nullptr));
}

// A strip of transparent pixels with the given (x, y) opaque.
std::vector<uint8_t> Strip(int32_t width, int32_t height, std::initializer_list<std::pair<int, int>> opaque) {
  std::vector<uint8_t> rgba(static_cast<size_t>(width) * height * 4, 0);
  // Offset 3 is the alpha byte of a four-byte pixel. Colour stays zero, so visibility rests on
  // alpha alone.
  for (const auto& [x, y] : opaque) rgba[(static_cast<size_t>(y) * width + x) * 4 + 3] = 255;
  return rgba;
}

void FreeEntries(TexturePageEntry** entries, int32_t n) {
  // The array and its entries are separate allocations, so the entries go first. A null array
  // skips the loop.
  for (int32_t i = 0; entries != nullptr && i < n; ++i) MemoryManager::Free(entries[i]);
  MemoryManager::Free(entries);
}

TEST(SpriteImageFile, FramesAreCroppedToTheirVisiblePixelsAndTheBoxIsTheirUnion) {
  // An opaque 100-wide strip of 3: whole 33-wide frames, the last column in none.
  std::vector<uint8_t> opaque(100 * 4 * 4, 255);
  float box[4];
  // 100 / 3 is 33, so the frames start at columns 0, 33 and 66, and column 99 is left over.
  TexturePageEntry** entries = AsyncSpriteLoad_CropFrames(opaque.data(), 100, 4, 3, box);
  ASSERT_NE(entries, nullptr);
  for (int i = 0; i < 3; ++i) {
    const TexturePageEntry& e = *entries[i];
    EXPECT_EQ(e.sourceX, 33 * i);
    EXPECT_EQ(e.sourceWidth, 33);
    EXPECT_EQ(e.sourceHeight, 4);
    EXPECT_EQ(e.targetX, 0);
    EXPECT_EQ(e.targetY, 0);
    EXPECT_EQ(e.targetWidth, 33);
    EXPECT_EQ(e.targetHeight, 4);
    EXPECT_EQ(e.frameWidth, 33);
    EXPECT_EQ(e.frameHeight, 4);
  }
  // The box is ordered left, right, top, bottom, and its ends are inclusive: 33 columns end at 32.
  EXPECT_EQ(std::vector<float>(box, box + 4), (std::vector<float>{0, 32, 0, 3}));
  FreeEntries(entries, 3);

  // Two 4 x 3 frames: frame 0 shows (1, 0), frame 1 shows (6, 1) and (7, 2).
  const std::vector<uint8_t> rgba = Strip(8, 3, {{1, 0}, {6, 1}, {7, 2}});
  entries = AsyncSpriteLoad_CropFrames(rgba.data(), 8, 3, 2, box);
  ASSERT_NE(entries, nullptr);
  struct Want {
    int16_t x, y, w, h, xOffset, yOffset;
  };
  // Source positions count from the strip, offsets from the frame. Frame 1 starts at column 4, so
  // its pixels at x 6 and 7 give a 2-wide crop at offset 6 - 4 = 2.
  const Want want[] = {{1, 0, 1, 1, 1, 0}, {6, 1, 2, 2, 2, 1}};
  for (int i = 0; i < 2; ++i) {
    const TexturePageEntry& e = *entries[i];
    EXPECT_EQ(e.sourceX, want[i].x) << i;
    EXPECT_EQ(e.sourceY, want[i].y) << i;
    EXPECT_EQ(e.sourceWidth, want[i].w) << i;
    EXPECT_EQ(e.sourceHeight, want[i].h) << i;
    EXPECT_EQ(e.targetX, want[i].xOffset) << i;
    EXPECT_EQ(e.targetY, want[i].yOffset) << i;
    EXPECT_EQ(e.targetWidth, want[i].w) << i;
    EXPECT_EQ(e.targetHeight, want[i].h) << i;
    EXPECT_EQ(e.frameWidth, 4) << i;
    EXPECT_EQ(e.frameHeight, 3) << i;
  }
  // In frame coordinates, frame 0 covers x 1, y 0 and frame 1 covers x 2 to 3, y 1 to 2. Their
  // union is x 1 to 3, y 0 to 2.
  EXPECT_EQ(std::vector<float>(box, box + 4), (std::vector<float>{1, 3, 0, 2}));
  FreeEntries(entries, 2);
}

TEST(SpriteImageFile, EmptyFramesGetAnEmptyImageAndUnusableStripsNoFrames) {
  const std::vector<uint8_t> rgba = Strip(8, 3, {{5, 2}});
  float box[4];
  TexturePageEntry** entries = AsyncSpriteLoad_CropFrames(rgba.data(), 8, 3, 2, box);
  ASSERT_NE(entries, nullptr);
  EXPECT_EQ(entries[0]->targetX, 0);
  EXPECT_EQ(entries[0]->targetY, 0);
  EXPECT_EQ(entries[0]->targetWidth, 0) << "an all-transparent frame draws nothing";
  EXPECT_EQ(entries[0]->targetHeight, 0);
  EXPECT_EQ(entries[0]->frameWidth, 4);
  // Pixel (5, 2) is (1, 2) within frame 1. Had the empty frame's zero offset been counted, the
  // left and top edges would be 0.
  EXPECT_EQ(std::vector<float>(box, box + 4), (std::vector<float>{1, 1, 2, 2})) << "only frame 1 counts";
  FreeEntries(entries, 2);

  const std::vector<uint8_t> small = Strip(8, 4, {});
  struct Case {
    int32_t width, height, frames;
  };
  // Nine frames over eight columns would be zero wide. 32768 is one more than a signed 16-bit
  // number holds.
  for (const Case& c : {Case{8, 4, 9}, Case{8, 4, 2147483647}, Case{8, 4, 0}, Case{32768, 1, 1}, Case{1, 32768, 1}}) {
    // The sizes past the strip are refused before any pixel is read.
    EXPECT_EQ(AsyncSpriteLoad_CropFrames(small.data(), c.width, c.height, c.frames, box), nullptr)
        << c.width << " x " << c.height << ", " << c.frames;
  }
}

}  // namespace

namespace {

// A 64 x 32 DDS header with room for its pixels in any known format.
std::vector<uint8_t> Dds(const char* fourcc, uint32_t dxgi = 0, uint32_t width = 64, uint32_t height = 32) {
  // 148 bytes are the 4-byte tag, the 124-byte header and the 20-byte DX10 extension. The rest is
  // one byte for each of 64 x 32 texels, whatever size the header declares.
  std::vector<uint8_t> d(148 + 64 * 32, 0);
  memcpy(d.data(), "DDS ", 4);
  const auto put = [&](size_t at, uint32_t v) { memcpy(d.data() + at, &v, 4); };
  put(4, 124);
  put(12, height);
  put(16, width);
  put(76, 32);
  put(80, 4);
  memcpy(d.data() + 84, fourcc, 4);
  // The DX10 extension starts here with its format number. For other codes this is already pixel
  // data.
  put(128, dxgi);
  return d;
}

std::vector<uint8_t> Cut(std::vector<uint8_t> bytes, size_t size) {
  bytes.resize(size);
  return bytes;
}

// A raw texture block declaring w x h, size bytes long.
std::vector<uint8_t> RawBlock(uint32_t w, uint32_t h, size_t size) {
  // At least 13 bytes are allocated because the height's last byte is at index 12. The final
  // resize then cuts the block to the length asked for.
  std::vector<uint8_t> raw(std::max<size_t>(size, 13), 0);
  const uint32_t magic = 0x5CA1AB13u;
  memcpy(raw.data(), &magic, 4);
  for (int k = 0; k < 3; ++k) {
    // Sizes are three bytes, lowest first: 300 is stored as 44, 1, 0.
    raw[7 + k] = static_cast<uint8_t>(w >> (8 * k));
    raw[10 + k] = static_cast<uint8_t>(h >> (8 * k));
  }
  raw.resize(size);
  return raw;
}

TEST(SpriteImageFile, RawBlocksAndDdsFilesGiveTheirFormatSizeAndPixels) {
  const std::vector<uint8_t> raw = RawBlock(300, 200, 300 * 200);
  SpriteBlockImage image;
  ASSERT_TRUE(Sprite_ReadBlockImage(raw.data(), static_cast<int32_t>(raw.size()), &image));
  EXPECT_FALSE(image.dds);
  EXPECT_EQ(image.format, 17);
  EXPECT_EQ(image.width, 300);
  EXPECT_EQ(image.height, 200);
  // Twelve bytes end before the height's last byte.
  EXPECT_FALSE(Sprite_ReadBlockImage(raw.data(), 12, &image));

  struct Case {
    std::vector<uint8_t> data;
    bool known;
    int32_t format;
    uint32_t pixelsAt;
  };
  const Case cases[] = {
      {Dds("DXT5"), true, 5, 128},      {Dds("\xFF\xFF\xFF\xFF"), true, 17, 128},
      {Dds("DX10", 98), true, 16, 148}, {Dds("DX10", 28), false, 0, 0},
      {Dds("DXT1"), false, 0, 0},
  };
  for (const Case& c : cases) {
    // The same image is reused through the loop, so a refusal must clear the format and offset
    // left by the case before.
    EXPECT_EQ(Sprite_ReadBlockImage(c.data.data(), static_cast<int32_t>(c.data.size()), &image), c.known);
    EXPECT_EQ(image.format, c.format);
    EXPECT_EQ(image.pixelsAt, c.pixelsAt);
    if (c.known) {
      EXPECT_EQ(image.width, 64);
      EXPECT_EQ(image.height, 32);
    }
  }
  const std::vector<uint8_t> cut = Dds("DXT5");
  EXPECT_FALSE(Sprite_ReadBlockImage(cut.data(), 100, &image));
}

// The pixels of a block are used as they are: its declared size must be one
// a texture can have and its bytes must fill it.
TEST(SpriteImageFile, BlocksDeclaringMoreThanTheyHoldOrTexturesCanHaveAreRefused) {
  struct Case {
    const char* what;
    std::vector<uint8_t> data;
    bool known;
  };
  // DXT5 stores 4 x 4 texels in 16 bytes and rounds partial blocks up: 5 x 3 needs 2 x 1 blocks,
  // 32 bytes, so 16 are too few. At 128 x 32 it needs 32 * 8 * 16 = 4096 bytes, more than Dds
  // provides. A raw block's whole length, header included, must reach width * height: 60000 bytes
  // pass for 300 x 200 and 59999 do not. Sides of 16385 are refused even when the bytes are there.
  const Case cases[] = {
      {"raw block of terabytes in 14 bytes", RawBlock(0xFFFFFF, 0xFFFFFF, 14), false},
      {"raw block at the limit in 14 bytes", RawBlock(16384, 16384, 14), false},
      {"raw block of no size", RawBlock(0, 0, 14), false},
      {"raw block one byte short", RawBlock(300, 200, 300 * 200 - 1), false},
      {"raw block wider than a texture", RawBlock(16385, 1, 16385), false},
      {"raw block holding its pixels", RawBlock(300, 200, 300 * 200), true},
      {"DDS of negative width", Dds("DXT5", 0, 0x80000000u, 32), false},
      {"DDS taller than a texture", Dds("\xFF\xFF\xFF\xFF", 0, 1, 16385), false},
      {"DDS of no height", Dds("DXT5", 0, 64, 0), false},
      {"DDS of more blocks than bytes", Dds("DXT5", 0, 128, 32), false},
      {"DX10 of more blocks than bytes", Dds("DX10", 98, 64, 64), false},
      {"DDS of a partial block row and no blocks", Cut(Dds("DXT5", 0, 5, 3), 128), false},
      {"DDS of a partial block row short of a block", Cut(Dds("DXT5", 0, 5, 3), 128 + 16), false},
      {"DDS of a partial block row with its blocks", Cut(Dds("DXT5", 0, 5, 3), 128 + 32), true},
  };
  for (const Case& c : cases) {
    SpriteBlockImage image;
    EXPECT_EQ(Sprite_ReadBlockImage(c.data.data(), static_cast<int32_t>(c.data.size()), &image), c.known) << c.what;
    if (!c.known) {
      EXPECT_EQ(image.width, 0) << c.what;
    }
  }
}

}  // namespace
