/*
 * Decodes PVRTC blocks to 8-bit R, G, B, A pixels. Decode walks the image pixel by pixel and keeps
 * the four blocks around the current pixel unpacked in one work area, reloading them only when
 * that group changes. For each pixel it interpolates colours A and B from the four blocks, then
 * mixes them by the weight found at the pixel's own place in the work area. Both public decoders
 * run this same template and differ only in the step functions they pass to it.
 */
#include <cstring>

#include "Files/Image/Image_TextureBlock.h"

bool PvrtcLinearBlocks = false;

namespace {

uint32_t Word(const uint8_t* p) {
  return p[0] | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

bool PowerOfTwo(int32_t v) { return v > 0 && (v & (v - 1)) == 0; }

// Block (x, y) in Morton order: the bits below the smaller side's size
// interleaved (y's bit b to 2b, x's to 2b + 1), the longer side's rest above.
uint32_t BlockIndex(uint32_t x, uint32_t y, uint32_t xBlocks, uint32_t yBlocks) {
  // The switch is read on each call, so changing it during a decode would mix the two orders.
  if (PvrtcLinearBlocks) return x + xBlocks * y;
  const uint32_t least = yBlocks < xBlocks ? yBlocks : xBlocks;
  uint32_t rest = yBlocks < xBlocks ? x : y;
  uint32_t index = 0;
  int shift = 0;
  // With 8 x 4 blocks, (5, 2) gives bits 2 and 4 from the two interleaved rounds, so 6; the rest
  // of x, 5 >> 2 = 1, lands at bit 4, for index 22.
  for (uint32_t bit = 1; bit < least; bit <<= 1, ++shift) {
    if ((y & bit) != 0) index |= 1u << (2 * shift);
    if ((x & bit) != 0) index |= 1u << (2 * shift + 1);
  }
  rest >>= shift;
  return index | rest << (2 * shift);
}

// Where a pixel falls in the 2 x 2 block work area.
int32_t LocalX(int32_t x, bool twoBit) { return twoBit ? (x & 7) | ((~x & 4) << 1) : (x & 3) | ((~x & 2) << 1); }
// Rows 0 to 3 of a block map to 4, 5, 2, 3, and the columns follow the same pattern. Pixels thus
// land in the middle of the work area, which leaves room for the neighbours Weight reads one step
// away.
int32_t LocalY(int32_t y) { return (y & 3) | ((~y & 2) << 1); }

// Shares of colour B in eighths. In the punch-through table, values 1 and 2 both mean half, and 2
// also clears the alpha.
constexpr int32_t kWeights[4] = {0, 3, 5, 8};
constexpr int32_t kPunchWeights[4] = {0, 4, 4, 8};

// The weight of B at (ly, lx); punch-through pixels get alpha 0.
int32_t Weight(const int32_t values[8][16], const int32_t modes[8][16], bool twoBit, int32_t ly, int32_t lx,
               bool* punch) {
  const int32_t v = values[ly][lx];
  if (modes[ly][lx] == 0) return kWeights[v];
  if (!twoBit) {
    *punch = v == 2;
    return kPunchWeights[v];
  }
  // In this mode only the squares with even x + y store a value; the others take the rounded mean
  // of their four neighbours. Weights 0, 3, 5 and 8 give (16 + 2) / 4 = 4. A neighbour may lie in
  // a block of the other mode, which works because its values also index kWeights.
  if (((lx ^ ly) & 1) == 0) return kWeights[v];
  return (kWeights[values[ly - 1][lx]] + kWeights[values[ly + 1][lx]] + kWeights[values[ly][lx - 1]] +
          kWeights[values[ly][lx + 1]] + 2) /
         4;
}

inline void UnpackColours(const uint8_t* block, int32_t out[2][4]) {
  const uint32_t word = Word(block + 4);
  // Bit 0 of the word is the modulation mode and not part of colour A, so it is masked off.
  const uint32_t a = word & 0xFFFE, b = word >> 16;
  if ((a & 0x8000) != 0) {
    out[0][0] = static_cast<int32_t>(a >> 10 & 31);
    out[0][1] = static_cast<int32_t>(a >> 5 & 31);
    const uint32_t blue = a & 31;
    // A has one blue bit fewer than B, so its top bit is copied into the empty lowest one: 30
    // becomes 31 and 16 becomes 17.
    out[0][2] = static_cast<int32_t>(blue | blue >> 4);
    out[0][3] = 15;
  } else {
    // Translucent colours have 4 bits a channel, 3 for A's blue, and are widened by repeating
    // their top bits so that full stays full: 15 becomes 31, and A's blue 14 becomes 28 | 3 = 31.
    const uint32_t r4 = a >> 8 & 15, g4 = a >> 4 & 15, b3 = a & 15;
    out[0][0] = static_cast<int32_t>(r4 << 1 | r4 >> 3);
    out[0][1] = static_cast<int32_t>(g4 << 1 | g4 >> 3);
    out[0][2] = static_cast<int32_t>(b3 << 1 | (b3 << 1) >> 3);
    // Three alpha bits, doubled: the largest is 14, so 15 occurs only in opaque colours.
    out[0][3] = static_cast<int32_t>(a >> 11 & 14);
  }
  if ((b & 0x8000) != 0) {
    out[1][0] = static_cast<int32_t>(b >> 10 & 31);
    out[1][1] = static_cast<int32_t>(b >> 5 & 31);
    out[1][2] = static_cast<int32_t>(b & 31);
    out[1][3] = 15;
  } else {
    const uint32_t r4 = b >> 8 & 15, g4 = b >> 4 & 15, b4 = b & 15;
    out[1][0] = static_cast<int32_t>(r4 << 1 | r4 >> 3);
    out[1][1] = static_cast<int32_t>(g4 << 1 | g4 >> 3);
    out[1][2] = static_cast<int32_t>(b4 << 1 | b4 >> 3);
    out[1][3] = static_cast<int32_t>(b >> 11 & 14);
  }
}

// Each layout uses up exactly 32 bits: 16 pixels of 2 bits, 32 pixels of 1 bit, or 16 stored
// pixels of 2 bits on a chequerboard of 32.
inline void UnpackModulation(const uint8_t* block, bool twoBit, int32_t values[8][16], int32_t modes[8][16],
                             int32_t column, int32_t row) {
  uint32_t bits = Word(block);
  const int32_t mode = static_cast<int32_t>(Word(block + 4) & 1);
  const int32_t columns = twoBit ? 8 : 4;
  for (int32_t y = 0; y < 4; ++y) {
    for (int32_t x = 0; x < columns; ++x) {
      int32_t& value = values[row + y][column + x];
      modes[row + y][column + x] = mode;
      if (!twoBit) {
        value = static_cast<int32_t>(bits & 3);
        bits >>= 2;
      } else if (mode == 0) {
        // One bit selects plain A or plain B, stored as 0 or 3 so that kWeights serves this mode
        // too.
        value = (bits & 1) != 0 ? 3 : 0;
        bits >>= 1;
      } else if (((x ^ y) & 1) == 0) {
        value = static_cast<int32_t>(bits & 3);
        bits >>= 2;
      } else {
        // A filler that no weight uses: Weight averages the neighbours at these places.
        value = 0;
      }
    }
  }
}

inline void InterpolateColours(const int32_t p[4], const int32_t q[4], const int32_t r[4], const int32_t s[4],
                               bool twoBit, int32_t x, int32_t y, int32_t out[4]) {
  const int32_t width = twoBit ? 8 : 4;
  // Distances from the centre of block P, 0 to width - 1 across and 0 to 3 down.
  const int32_t u = LocalX(x, twoBit) - width / 2, v = LocalY(y) - 2;
  for (int k = 0; k < 4; ++k) {
    const int32_t top = p[k] * width + (q[k] - p[k]) * u;
    const int32_t bottom = r[k] * width + (s[k] - r[k]) * u;
    out[k] = top * 4 + (bottom - top) * v;
  }
  // The sums are scaled by width * 4, so 32 or 16. The shifts bring colour to 8 times its 5-bit
  // value and alpha to 16 times its 4-bit value. At 2 bits per pixel, 31 * 32 = 992 becomes 248,
  // and adding 248 >> 5 = 7 gives 255.
  if (twoBit) {
    for (int k = 0; k < 3; ++k) out[k] >>= 2;
    out[3] >>= 1;
  } else {
    for (int k = 0; k < 3; ++k) out[k] >>= 1;
  }
  for (int k = 0; k < 3; ++k) out[k] += out[k] >> 5;
  out[3] += out[3] >> 4;
}

// Lets Decode call the file's own inline steps directly.
struct InlineSteps {
  static void Colours(const uint8_t* b, int32_t o[2][4]) { UnpackColours(b, o); }
  static void Modulation(const uint8_t* b, bool t, int32_t v[8][16], int32_t m[8][16], int32_t c, int32_t r) {
    UnpackModulation(b, t, v, m, c, r);
  }
  static void Interpolate(const int32_t p[4], const int32_t q[4], const int32_t r[4], const int32_t s[4], bool t,
                          int32_t x, int32_t y, int32_t o[4]) {
    InterpolateColours(p, q, r, s, t, x, y, o);
  }
};

// Sends the same steps through the public functions, which wrap the same inline code.
struct PublicSteps {
  static void Colours(const uint8_t* b, int32_t o[2][4]) { PVRTC_UnpackColours(b, o); }
  static void Modulation(const uint8_t* b, bool t, int32_t v[8][16], int32_t m[8][16], int32_t c, int32_t r) {
    PVRTC_UnpackModulation(b, t, v, m, c, r);
  }
  static void Interpolate(const int32_t p[4], const int32_t q[4], const int32_t r[4], const int32_t s[4], bool t,
                          int32_t x, int32_t y, int32_t o[4]) {
    PVRTC_InterpolateColours(p, q, r, s, t, x, y, o);
  }
};

template <typename Steps>
bool Decode(const uint8_t* data, size_t size, bool twoBit, int32_t width, int32_t height, uint8_t* out) {
  // The wrap-around masks below work only for powers of two.
  if (data == nullptr || out == nullptr || !PowerOfTwo(width) || !PowerOfTwo(height)) return false;
  const int32_t blockWidth = twoBit ? 8 : 4;
  // At least two blocks each way, so a 4 x 4 image at 4 bits per pixel still needs four blocks, 32
  // bytes.
  const uint32_t xBlocks = static_cast<uint32_t>(width / blockWidth > 2 ? width / blockWidth : 2);
  const uint32_t yBlocks = static_cast<uint32_t>(height / 4 > 2 ? height / 4 : 2);
  if (size / 8 < static_cast<uint64_t>(xBlocks) * yBlocks) return false;
  int32_t values[8][16] = {}, modes[8][16] = {};
  int32_t colours[4][2][4] = {};
  // No block pair packs to a negative number, so the first pixel loads its blocks.
  int64_t previous = -1;
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) {
      // Shifting by half a block finds the block whose centre is at or before the pixel. The mask
      // wraps at the edges: for x = 0 in a width of 8 with 4-pixel blocks, (-2 & 7) / 4 = 1, so
      // the left edge blends with the last column.
      const uint32_t x0 = static_cast<uint32_t>((x - blockWidth / 2) & (width - 1)) / static_cast<uint32_t>(blockWidth);
      const uint32_t y0 = static_cast<uint32_t>((y - 2) & (height - 1)) / 4;
      const uint32_t x1 = (x0 + 1) & (xBlocks - 1), y1 = (y0 + 1) & (yBlocks - 1);
      const int64_t quad = static_cast<int64_t>(y0) << 32 | x0;
      if (quad != previous) {
        previous = quad;
        // P, Q, R, S: rows y0 then y1, columns x0 then x1.
        const uint32_t bx[4] = {x0, x1, x0, x1}, by[4] = {y0, y0, y1, y1};
        for (int k = 0; k < 4; ++k) {
          const uint8_t* block = data + 8 * static_cast<size_t>(BlockIndex(bx[k], by[k], xBlocks, yBlocks));
          Steps::Colours(block, colours[k]);
          Steps::Modulation(block, twoBit, values, modes, (k & 1) * blockWidth, (k >> 1) * 4);
        }
      }
      int32_t a[4], b[4];
      Steps::Interpolate(colours[0][0], colours[1][0], colours[2][0], colours[3][0], twoBit, x, y, a);
      Steps::Interpolate(colours[0][1], colours[1][1], colours[2][1], colours[3][1], twoBit, x, y, b);
      bool punch = false;
      const int32_t w = Weight(values, modes, twoBit, LocalY(y), LocalX(x, twoBit), &punch);
      uint8_t* pixel = out + (static_cast<size_t>(x) + static_cast<size_t>(width) * static_cast<size_t>(y)) * 4;
      // A weight of 0 gives A and 8 gives B: from 100 to 200 with weight 3, (800 + 300) >> 3 =
      // 137.
      for (int k = 0; k < 4; ++k) pixel[k] = static_cast<uint8_t>((a[k] * 8 + (b[k] - a[k]) * w) >> 3);
      // Comes after the blend, which would otherwise overwrite the cleared alpha.
      if (punch) pixel[3] = 0;
    }
  }
  return true;
}

}  // namespace

void PVRTC_UnpackColours(const uint8_t* block, int32_t out[2][4]) { UnpackColours(block, out); }

void PVRTC_UnpackModulation(const uint8_t* block, bool twoBit, int32_t values[8][16], int32_t modes[8][16],
                            int32_t column, int32_t row) {
  UnpackModulation(block, twoBit, values, modes, column, row);
}

void PVRTC_InterpolateColours(const int32_t p[4], const int32_t q[4], const int32_t r[4], const int32_t s[4],
                              bool twoBit, int32_t x, int32_t y, int32_t out[4]) {
  InterpolateColours(p, q, r, s, twoBit, x, y, out);
}

bool PVRTC_Decompress(const uint8_t* data, size_t size, bool twoBit, int32_t width, int32_t height, uint8_t* out) {
  return Decode<InlineSteps>(data, size, twoBit, width, height, out);
}

bool PVRTC_DecompressAlt(const uint8_t* data, size_t size, bool twoBit, int32_t width, int32_t height, uint8_t* out) {
  return Decode<PublicSteps>(data, size, twoBit, width, height, out);
}
