/*
 * Turns ETC1 data into 32-bit pixels, one 8-byte block for each 4 x 4 square of the image.
 * ETC1_DecompressBlocks walks the blocks row by row, has DecodeBlock expand each into a small
 * texel array and copies out the texels that lie inside the image, as 0xAARRGGBB words.
 * ETC1_Decompress runs it, through a scratch image when a side is shorter than a block, and then
 * puts the red byte first.
 */
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "Files/Image/Image_TextureBlock.h"

namespace {

// The intensity modifiers {a, b}; an index picks +a, +b, -a or -b.
constexpr int32_t kModifiers[8][2] = {{2, 8}, {5, 17}, {9, 29}, {13, 42}, {18, 60}, {24, 80}, {33, 106}, {47, 183}};

// Five bits to eight; the channel keeps the low byte, so a differential
// sum that left 0..31 wraps rather than clamps.
uint8_t Expand5(uint8_t v) { return static_cast<uint8_t>(v << 3 | v >> 2); }

// Reads the low three bits as two's complement, -4 to 3: 5 gives 5 - 8 = -3. Higher bits are
// masked off, so the caller can pass the whole colour byte.
int32_t Signed3(uint8_t v) { return (v & 4) != 0 ? static_cast<int32_t>(v & 7) - 8 : v & 7; }

void DecodeBlock(const uint8_t* block, uint32_t texels[4][4]) {
  uint8_t base[2][3];
  const uint8_t control = block[3];
  for (int c = 0; c < 3; ++c) {
    const uint8_t v = block[c];
    if ((control & 2) == 0) {
      // Two independent 4-bit colours; times 17 repeats the nibble, so 15 reaches 255 and 10 gives
      // 170 (0xAA).
      base[0][c] = static_cast<uint8_t>((v >> 4) * 17);
      base[1][c] = static_cast<uint8_t>((v & 15) * 17);
    } else {
      const uint8_t five = static_cast<uint8_t>(v >> 3);
      base[0][c] = Expand5(five);
      // The step is added before the expansion to eight bits. For v = 0xFD, five is 31 and the
      // step -3, so the bases are 255 and Expand5(28) = 231.
      base[1][c] = Expand5(static_cast<uint8_t>(five + Signed3(v)));
    }
  }
  const int32_t table[2] = {control >> 5 & 7, control >> 2 & 7};
  const bool flip = (control & 1) != 0;
  const uint32_t msb = static_cast<uint32_t>(block[4]) << 8 | block[5];
  const uint32_t lsb = static_cast<uint32_t>(block[6]) << 8 | block[7];
  for (int32_t x = 0; x < 4; ++x) {
    for (int32_t y = 0; y < 4; ++y) {
      // Index bits run down the columns, not along the rows: the texel at x = 1, y = 2 has bit 6
      // of both halves.
      const int k = x * 4 + y;
      const int sub = flip ? (y >= 2 ? 1 : 0) : (x >= 2 ? 1 : 0);
      const uint32_t index = (msb >> k & 1) << 1 | (lsb >> k & 1);
      const int32_t step = kModifiers[table[sub]][index & 1];
      const int32_t modifier = (index & 2) != 0 ? -step : step;
      uint32_t c[3];
      for (int ch = 0; ch < 3; ++ch) c[ch] = static_cast<uint32_t>(std::clamp(base[sub][ch] + modifier, 0, 255));
      texels[y][x] = 0xFF000000u + c[0] * 65536 + c[1] * 256 + c[2];
    }
  }
}

}  // namespace

// Returns the bytes the blocks take up, or -1 before anything is written. Partial blocks at the
// edges count whole: 5 x 5 pixels need 2 x 2 blocks, 32 bytes.
int32_t ETC1_DecompressBlocks(const uint8_t* data, size_t size, int32_t width, int32_t height, uint32_t* out) {
  if (data == nullptr || out == nullptr || width < 1 || height < 1) return -1;
  const uint64_t across = (static_cast<uint64_t>(width) + 3) / 4, down = (static_cast<uint64_t>(height) + 3) / 4;
  const uint64_t bytes = across * down * 8;
  if (bytes > size || bytes > INT32_MAX) return -1;
  uint32_t texels[4][4];
  for (uint64_t by = 0; by < down; ++by) {
    for (uint64_t bx = 0; bx < across; ++bx) {
      DecodeBlock(data + 8 * (by * across + bx), texels);
      for (int32_t y = 0; y < 4; ++y) {
        const uint64_t py = by * 4 + static_cast<uint64_t>(y);
        if (py >= static_cast<uint64_t>(height)) break;
        for (int32_t x = 0; x < 4; ++x) {
          const uint64_t px = bx * 4 + static_cast<uint64_t>(x);
          if (px < static_cast<uint64_t>(width)) out[py * static_cast<uint64_t>(width) + px] = texels[y][x];
        }
      }
    }
  }
  return static_cast<int32_t>(bytes);
}

bool ETC1_Decompress(const uint8_t* data, size_t size, int32_t width, int32_t height, uint8_t* out) {
  if (out == nullptr || width < 1 || height < 1) return false;
  const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
  if (width >= 4 && height >= 4) {
    uint32_t* words = reinterpret_cast<uint32_t*>(out);
    if (ETC1_DecompressBlocks(data, size, width, height, words) < 0) return false;
  } else {
    // Smaller images decode whole blocks into a scratch image first.
    const int32_t w = std::max(width, 4), h = std::max(height, 4);
    // Rounding a short side up to 4 leaves the block count as it was: 2 x 10 and 4 x 10 both take
    // 3 blocks.
    auto* scratch = static_cast<uint32_t*>(malloc(static_cast<size_t>(w) * static_cast<size_t>(h) * 4));
    if (scratch == nullptr) return false;
    const bool ok = ETC1_DecompressBlocks(data, size, w, h, scratch) >= 0;
    if (ok)
      for (int32_t y = 0; y < height; ++y)
        memcpy(out + static_cast<size_t>(y) * static_cast<size_t>(width) * 4,
               scratch + static_cast<size_t>(y) * static_cast<size_t>(w), static_cast<size_t>(width) * 4);
    free(scratch);
    if (!ok) return false;
  }
  // The words are 0xAARRGGBB; the image's bytes go red first.
  for (size_t i = 0; i < count; ++i) std::swap(out[i * 4], out[i * 4 + 2]);
  return true;
}
