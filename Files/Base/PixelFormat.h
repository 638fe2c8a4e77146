#pragma once
// The size of a pixel of each surface and texture format code, shared by the
// graphics device and the buffers that copy surfaces: both must agree on a
// row's length.
#include <cstdint>

// 4 for the 32-bit formats (6, 8, 10), 2 for the 16-bit ones (9, 11, 13), 8
// and 16 for the wide float formats (14, 15), 1 for any other code.
inline int32_t PixelFormat_BytesPerPixel(int32_t format) {
  switch (format) {
    case 6:
    case 8:
    case 10: return 4;
    case 9:
    case 11:
    case 13: return 2;
    case 14: return 8;
    case 15: return 16;
    default: return 1;
  }
}
