/*
 * Turns packed 4 x 4 texel blocks into plain RGBA bytes. DecodeBlocks checks its input, walks the
 * blocks row by row, expands each into a 16-texel scratch array and copies the texels that lie
 * inside the image. Colour is decoded first and alpha laid over it, an order the helpers depend
 * on. Nothing is kept between calls.
 */
#include "Files/Graphics/Graphics_BlockDecode.h"

namespace {
void Colour565(uint16_t c, int32_t rgb[3]) {
  const int32_t r = (c >> 11) & 31, g = (c >> 5) & 63, b = c & 31;
  // The top bits are repeated in the low ones so the full range is reached: 31 gives 248 | 7 =
  // 255, and 16 gives 128 | 4 = 132.
  rgb[0] = (r << 3) | (r >> 2);
  rgb[1] = (g << 2) | (g >> 4);
  rgb[2] = (b << 3) | (b >> 2);
}

// The colour half of a block: two 5:6:5 ends and sixteen 2-bit indices.
// Only BC1 has the three-colour mode with transparent black (c0 <= c1).
void ColourBlock(const uint8_t* p, bool threeColourMode, uint8_t texels[16][4]) {
  const auto c0 = static_cast<uint16_t>(p[0] | (p[1] << 8));
  const auto c1 = static_cast<uint16_t>(p[2] | (p[3] << 8));
  int32_t palette[4][4];
  Colour565(c0, palette[0]);
  Colour565(c1, palette[1]);
  palette[0][3] = palette[1][3] = palette[2][3] = palette[3][3] = 255;
  const bool four = !threeColourMode || c0 > c1;
  for (int i = 0; i < 3; ++i) {
    if (four) {
      // Entries 2 and 3 lie a third of the way from each end: ends of 255 and 0 give 170 and 85.
      // Division rounds down.
      palette[2][i] = (2 * palette[0][i] + palette[1][i]) / 3;
      palette[3][i] = (palette[0][i] + 2 * palette[1][i]) / 3;
    } else {
      palette[2][i] = (palette[0][i] + palette[1][i]) / 2;
      palette[3][i] = 0;
    }
  }
  if (!four) palette[3][3] = 0;
  // Indices are little-endian with texel 0 in the lowest two bits, then left to right and top to
  // bottom.
  const uint32_t bits = p[4] | (p[5] << 8) | (p[6] << 16) | (static_cast<uint32_t>(p[7]) << 24);
  for (int t = 0; t < 16; ++t) {
    const int32_t* c = palette[(bits >> (2 * t)) & 3];
    for (int i = 0; i < 4; ++i) texels[t][i] = static_cast<uint8_t>(c[i]);
  }
}

// BC2: sixteen explicit 4-bit alphas.
void ExplicitAlpha(const uint8_t* p, uint8_t texels[16][4]) {
  for (int t = 0; t < 16; ++t) {
    // The low half of each byte is the earlier texel. Multiplying by 17 spreads 0..15 over 0..255,
    // so 8 gives 136.
    const int32_t a = (p[t / 2] >> (4 * (t & 1))) & 15;
    texels[t][3] = static_cast<uint8_t>(a * 17);
  }
}

// BC3: two alpha ends and sixteen 3-bit indices into 8 interpolated values
// (a0 > a1), or 6 values plus 0 and 255.
void InterpolatedAlpha(const uint8_t* p, uint8_t texels[16][4]) {
  int32_t palette[8];
  palette[0] = p[0];
  palette[1] = p[1];
  if (palette[0] > palette[1]) {
    // For ends 255 and 0, entry 2 is 6 * 255 / 7 = 218 and entry 7 is 255 / 7 = 36.
    for (int i = 1; i < 7; ++i) palette[i + 1] = ((7 - i) * palette[0] + i * palette[1]) / 7;
  } else {
    for (int i = 1; i < 5; ++i) palette[i + 1] = ((5 - i) * palette[0] + i * palette[1]) / 5;
    palette[6] = 0;
    palette[7] = 255;
  }
  uint64_t bits = 0;
  // The sixteen 3-bit indices fill 48 bits and cross byte borders, so they are gathered in one
  // integer first.
  for (int i = 0; i < 6; ++i) bits |= static_cast<uint64_t>(p[2 + i]) << (8 * i);
  for (int t = 0; t < 16; ++t) texels[t][3] = static_cast<uint8_t>(palette[(bits >> (3 * t)) & 7]);
}
}  // namespace

namespace Graphics {

int32_t BlockBytes(int32_t format) {
  switch (format) {
    case 1:
    case 2: return 8;
    case 3:
    case 4:
    case 5: return 16;
    default: return 0;
  }
}

size_t PackedBlockBytes(int32_t format, int32_t width, int32_t height) {
  if (width <= 0 || height <= 0) return 0;
  // Sides round up to whole blocks: 5 x 5 texels in format 1 take 2 * 2 * 8 = 32 bytes. An unknown
  // format gives 0.
  return static_cast<size_t>((width + 3) / 4) * static_cast<size_t>((height + 3) / 4) *
         static_cast<size_t>(BlockBytes(format));
}

bool DecodeBlocks(int32_t format, const uint8_t* blocks, size_t size, int32_t width, int32_t height, uint8_t* out) {
  const int32_t blockBytes = BlockBytes(format);
  if (blockBytes == 0 || blocks == nullptr || out == nullptr || width <= 0 || height <= 0 ||
      size < PackedBlockBytes(format, width, height)) {
    return false;
  }
  const int32_t across = (width + 3) / 4, down = (height + 3) / 4;
  uint8_t texels[16][4];
  for (int32_t by = 0; by < down; ++by) {
    for (int32_t bx = 0; bx < across; ++bx) {
      const uint8_t* p = blocks + (static_cast<size_t>(by) * static_cast<size_t>(across) + static_cast<size_t>(bx)) *
                                      static_cast<size_t>(blockBytes);
      if (blockBytes == 8) {
        ColourBlock(p, true, texels);
      } else {
        // The first 8 bytes hold alpha and the last 8 colour. ColourBlock also writes alpha 255,
        // so the alpha step must come after it.
        ColourBlock(p + 8, false, texels);
        if (format == 5) InterpolatedAlpha(p, texels);
        else ExplicitAlpha(p, texels);
      }
      for (int32_t t = 0; t < 16; ++t) {
        const int32_t x = bx * 4 + (t & 3), y = by * 4 + t / 4;
        // Blocks at the right and bottom edges may reach past the image; those texels are decoded
        // and dropped.
        if (x >= width || y >= height) continue;
        uint8_t* d = out + (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 4;
        for (int i = 0; i < 4; ++i) d[i] = texels[t][i];
      }
    }
  }
  return true;
}
}  // namespace Graphics
