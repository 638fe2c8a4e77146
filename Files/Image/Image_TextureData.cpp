/*
 * Fills a texture by repeating a smaller source, and builds texture blocks with a header and room
 * for the data of their levels. The copy works out a source index for each destination element, by
 * rows or through the bit helpers Unweave and Weave for Morton order. The block builder adds up
 * the level sizes before it makes one allocation, writes the header at the front and leaves the
 * pixel data to the caller.
 */
#include <algorithm>
#include <cstring>

#include "Files/Image/Image_TextureBlock.h"
#include "Platform/MemoryManager.h"

namespace {

// Element i's odd bits (x) or even bits (y), packed together.
uint32_t Unweave(uint32_t v) {
  // Keeps the even bits and closes the gaps by halves; the caller shifts right once first to get
  // the odd ones. For 6, the even bits give 2 and the odd bits give 1.
  v &= 0x55555555u;
  v = (v | v >> 1) & 0x33333333u;
  v = (v | v >> 2) & 0x0F0F0F0Fu;
  v = (v | v >> 4) & 0x00FF00FFu;
  v = (v | v >> 8) & 0x0000FFFFu;
  return v;
}

// Spreads the low 16 bits onto the even places, undoing Unweave: 3 becomes 5.
uint32_t Weave(uint32_t v) {
  v &= 0x0000FFFFu;
  v = (v | v << 8) & 0x00FF00FFu;
  v = (v | v << 4) & 0x0F0F0F0Fu;
  v = (v | v << 2) & 0x33333333u;
  v = (v | v << 1) & 0x55555555u;
  return v;
}

}  // namespace

bool Texture_CopyTiled(void* destination, int32_t width, int32_t height, const void* source, int32_t sourceWidth,
                       int32_t sourceHeight, int32_t bytesPerElement, bool morton) {
  if (width < 0 || height < 0 || sourceWidth <= 0 || sourceHeight <= 0 || bytesPerElement < 0) return false;
  const uint64_t count = static_cast<uint64_t>(width) * static_cast<uint64_t>(height);
  // Nothing to write counts as success, even with null pointers.
  if (count == 0) return true;
  if (destination == nullptr || source == nullptr) return false;
  // A Morton-ordered source has every index inside it only when square.
  if (morton && (sourceWidth != sourceHeight || (sourceWidth & (sourceWidth - 1)) != 0)) return false;
  auto* out = static_cast<uint8_t*>(destination);
  const auto* in = static_cast<const uint8_t*>(source);
  const auto element = static_cast<size_t>(bytesPerElement);
  for (uint64_t i = 0; i < count; ++i) {
    uint64_t from;
    if (morton) {
      // Wrapping each coordinate on its own is what repeats the source. With a side of 2, element
      // 6 is x = 1, y = 2, which wraps to (1, 0) and reads source element 2.
      const uint32_t x = Unweave(static_cast<uint32_t>(i >> 1)) % static_cast<uint32_t>(sourceWidth);
      const uint32_t y = Unweave(static_cast<uint32_t>(i)) % static_cast<uint32_t>(sourceHeight);
      from = Weave(x) << 1 | Weave(y);
    } else {
      const uint64_t w = static_cast<uint64_t>(width);
      // In rows, element 7 of a width of 5 is column 2, row 1; a 2 x 2 source supplies its element
      // 0 + 1 * 2 = 2.
      from = (i % w) % static_cast<uint64_t>(sourceWidth) +
             ((i / w) % static_cast<uint64_t>(sourceHeight)) * static_cast<uint64_t>(sourceWidth);
    }
    memcpy(out + i * element, in + from * element, element);
  }
  return true;
}

uint8_t* Texture_CreateWithHeader(int32_t width, int32_t height, int32_t minWidth, int32_t minHeight,
                                  int32_t bitsPerPixel, bool mipMaps) {
  if (width < 0 || height < 0 || minWidth < 0 || minHeight < 0 || bitsPerPixel < 0) return nullptr;
  uint64_t pixels = 0;
  int64_t w = width, h = height;
  // Runs at least once, so the full-size level is counted without mip-maps. Halving goes on until
  // both sides are 0, and the minimum stands in for a side that got there first: 4 x 1 with a
  // minimum of 1 x 1 adds 4 + 2 + 1 = 7 pixels.
  do {
    pixels +=
        static_cast<uint64_t>(std::max<int64_t>(w, minWidth)) * static_cast<uint64_t>(std::max<int64_t>(h, minHeight));
    w >>= 1;
    h >>= 1;
  } while (mipMaps && (w > 0 || h > 0));
  const uint64_t dataSize = pixels * static_cast<uint64_t>(bitsPerPixel) / 8;
  // The size is stored in a 32-bit header word, and header and data together must fit 32 bits as
  // well.
  if (dataSize > UINT32_MAX - 52) return nullptr;
  auto* block = static_cast<uint8_t*>(MemoryManager::CheckedAlloc(52 + dataSize, __FILE__, __LINE__, true));
  if (block == nullptr) return nullptr;
  const uint32_t header[13] = {52,
                               static_cast<uint32_t>(height),
                               static_cast<uint32_t>(width),
                               0,
                               0,
                               static_cast<uint32_t>(dataSize),
                               static_cast<uint32_t>(bitsPerPixel),
                               0,
                               0,
                               0,
                               0,
                               0,
                               1};
  memcpy(block, header, sizeof header);
  return block;
}
