#pragma once
// Decodes block-compressed texels (4 x 4 blocks) to RGBA8 on the CPU, for
// devices that cannot sample the compressed formats themselves.
#include <cstddef>
#include <cstdint>

namespace Graphics {
// Bytes of one 4 x 4 block: 8 for BC1, 16 for BC2 and BC3, 0 for a format
// this decoder does not know.
int32_t BlockBytes(int32_t format);
// Bytes of a tightly packed w x h image of blocks (partial blocks count whole).
size_t PackedBlockBytes(int32_t format, int32_t width, int32_t height);
// Decodes a w x h image of packed blocks (rows of (w + 3) / 4 blocks) of
// `size` bytes into out (w x h x 4 bytes, top row first). False, and out
// untouched, when the format is unknown or the data is short.
bool DecodeBlocks(int32_t format, const uint8_t* blocks, size_t size, int32_t width, int32_t height, uint8_t* out);
}  // namespace Graphics
