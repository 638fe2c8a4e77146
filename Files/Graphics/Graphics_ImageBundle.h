#pragma once
// The runner's built-in images: one table holding a 32-bit count (17) and
// that many {size, offset} pairs, then the images, each at an offset that is
// a multiple of 128 (the first at 256). Entries 0 to 14 are "RAW " 64 x 64
// RGBA images, white with the shape in alpha (entry 0 fully opaque, 1 to 14
// the particle shapes), entry 15 a "RAW " 256 x 128 image (the debug-text
// display), entry 16 a 64 x 64 PNG (a texture of the room drawing). A
// "RAW " image is the tag, the width and height (u32), a zero u32, then the
// pixels. The pixels are the runner's own, drawn when the table is made.
#include <cstdint>

constexpr int32_t kImageBundleCount = 17;

struct ImageBundle {
  const uint8_t* table = nullptr;  // null until made current
  uint64_t size = 0;  // the sum of the entries' sizes
};
extern ImageBundle g_ImageBundle;

// Makes the table (once per process) and makes it current.
void ImageBundle_MakeCurrent();
// Entry index's bytes and size; false for an index outside the table or
// before the table is current.
bool ImageBundle_Entry(int32_t index, const uint8_t** data, uint32_t* size);
