#pragma once
// The surface and texture format codes and the size of a pixel of each,
// shared by the graphics device and the buffers that copy surfaces: both
// must agree on a row's length.
#include <cstdint>

// Surface format codes, as scripts pass them and texture records keep them;
// the texture format codes use the same numbers. Depth textures of surfaces
// take kSurfaceDepth, which is never a colour target.
enum SurfaceFormat : int32_t {
  kSurfaceRGBA8Unorm = 6,
  kSurfaceDepth = 8,
  kSurfaceR16Float = 9,
  kSurfaceR32Float = 10,
  kSurfaceRGBA4Unorm = 11,
  kSurfaceR8Unorm = 12,
  kSurfaceRG8Unorm = 13,
  kSurfaceRGBA16Float = 14,
  kSurfaceRGBA32Float = 15,
};

// 4 for the 32-bit formats, 2 for the 16-bit ones, 8 and 16 for the wide
// float formats, 1 for any other code.
inline int32_t PixelFormat_BytesPerPixel(int32_t format) {
  switch (format) {
    case kSurfaceRGBA8Unorm:
    case kSurfaceDepth:
    case kSurfaceR32Float: return 4;
    case kSurfaceR16Float:
    case kSurfaceRGBA4Unorm:
    case kSurfaceRG8Unorm: return 2;
    case kSurfaceRGBA16Float: return 8;
    case kSurfaceRGBA32Float: return 16;
    default: return 1;
  }
}
