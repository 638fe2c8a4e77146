// Textures of vector sprites: gradient ramps and the embedded bitmaps of
// older data in their ten storage formats.
#include <cmath>
#include <cstring>
#include <vector>

#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Image/Image_Decode.h"
#include "Files/Sprite/Sprite_Vector.h"
#include "Files/Support/Support_Stream.h"
#include "Platform/MemoryManager.h"

namespace {

// Turns gradient stops and stored bitmaps into buffers of four-byte pixels and registers them as
// engine textures. A gradient is sampled position by position through its colour lookup into a
// strip or a square. A bitmap takes one of two routes, a decoder's buffer or a local vector filled
// from raw pixels or palette indices, and both meet at a single registration step. The owner value
// travels with the decoder's buffer, so that it goes back the way its decoder requires once
// registration has read it.
enum class PixelOwner { Caller, PngReader };

// Registers w x h RGBA pixels as a texture of the engine; the id, -1 when
// no texture could be made.
int32_t Register(const uint8_t* pixels, int32_t w, int32_t h, CTexture** texture) {
  *texture = nullptr;
  if (pixels == nullptr || w <= 0 || h <= 0) return -1;
  const int32_t id = GR_Texture_CreateFromBitmap(w, h, reinterpret_cast<const uint32_t*>(pixels));
  if (id >= 0) *texture = GR_Texture_GetForDraw(id, false, false, false, true);
  return id;
}

// The PNG buffer belongs to the cached reader and goes with it; the other decoders' buffers are
// freed directly, so the owner must match the decoder that was called.
void Release(uint8_t* pixels, PixelOwner owner) {
  if (pixels == nullptr) return;
  if (owner == PixelOwner::PngReader) PNG_FreeCachedReader();
  else QV_FREE(pixels);
}

// The alpha plane of format 2, written over byte 3 of every pixel; a plane
// that does not inflate to a byte per pixel leaves the pixels alone.
void ApplyAlphaPlane(uint8_t* pixels, int32_t w, int32_t h, const uint8_t* plane, uint32_t length) {
  CStream source;
  source.WriteInteger(length);
  source.Write(plane, length);
  // Writing left the position at the end; inflating has to start at the first byte.
  source.position = 0;
  CStream* alpha = ZDecompressStream(&source);
  if (alpha == nullptr) return;
  const int64_t n = int64_t{w} * h;
  if (alpha->size >= n)
    for (int64_t i = 0; i < n; ++i) pixels[4 * i + 3] = alpha->data[i];
  delete alpha;
}

// A copy of n four-byte pixels with bytes 0 and 2 exchanged.
std::vector<uint8_t> SwappedPixels(const uint8_t* source, size_t n) {
  std::vector<uint8_t> out(n * 4);
  for (size_t i = 0; i < n; ++i) {
    out[4 * i + 0] = source[4 * i + 2];
    out[4 * i + 1] = source[4 * i + 1];
    out[4 * i + 2] = source[4 * i + 0];
    out[4 * i + 3] = source[4 * i + 3];
  }
  return out;
}

}  // namespace

uint32_t VectorGradient_ColourAt(const VectorGradientFill* gradient, int32_t position) {
  if (gradient == nullptr || gradient->stops.empty()) return 0;
  const std::vector<VectorGradientStop>& s = gradient->stops;
  const int32_t t = position < 0 ? 0 : position > 255 ? 255 : position;
  if (static_cast<uint32_t>(t) < s[0].ratio) return s[0].colour;
  // Finds the first stop at or past t, so stops i - 1 and i enclose it. This relies on stops
  // sorted by ratio.
  size_t i = 1;
  while (i < s.size() && s[i].ratio < static_cast<uint32_t>(t)) ++i;
  if (i >= s.size()) return s.back().colour;
  const int64_t r0 = s[i - 1].ratio, r1 = s[i].ratio;
  // Two first stops sharing the ratio t would otherwise divide by zero below.
  if (r1 - r0 == 0) return s[i - 1].colour;
  // The weight of the later stop, 0 to 256: t = 64 between ratios 0 and 255 gives 16384 / 255 =
  // 64.
  const int64_t f = ((t - r0) * 256) / (r1 - r0);
  uint32_t out = 0;
  for (int k = 0; k < 4; ++k) {
    const int64_t c0 = (s[i - 1].colour >> (8 * k)) & 0xFF, c1 = (s[i].colour >> (8 * k)) & 0xFF;
    // Each product is truncated on its own: from 255 to 0 with f = 64 the channel is 255 * 192 /
    // 256 = 191.
    const int64_t v = (c0 * (256 - f)) / 256 + (c1 * f) / 256;
    out |= static_cast<uint32_t>(v & 0xFF) << (8 * k);
  }
  return out;
}

void VectorGradient_CreateTexture(VectorGradientFill* gradient) {
  if (gradient == nullptr) return;
  std::vector<uint32_t> pixels;
  int32_t w = 0, h = 0;
  if (gradient->kind == 0) {
    w = 256;
    h = 1;
    pixels.resize(256);
    for (int32_t i = 0; i < 256; ++i) pixels[static_cast<size_t>(i)] = VectorGradient_ColourAt(gradient, i);
  } else if (gradient->kind == 1) {
    w = h = 64;
    pixels.resize(64 * 64);
    for (int32_t r = 0; r < 64; ++r)
      for (int32_t c = 0; c < 64; ++c) {
        const float dx = static_cast<float>(c - 31), dy = static_cast<float>(r - 31);
        // Distance from texel (31, 31), scaled so that 31 texels reach position 255: 15 texels
        // give 123. Corners go beyond 255 and take the colour of position 255 through the lookup's
        // clamp.
        const auto p = static_cast<int32_t>(std::sqrt(dx * dx + dy * dy) / 31.0f * 255.0f);
        pixels[static_cast<size_t>(r * 64 + c)] = VectorGradient_ColourAt(gradient, p);
      }
  } else {
    return;
  }
  // Colours hold red in the low byte: on a little-endian host the words are
  // the R, G, B, A bytes the texture takes.
  gradient->textureId = Register(reinterpret_cast<const uint8_t*>(pixels.data()), w, h, &gradient->texture);
}

// strings[0] holds the image data, strings[1] the alpha plane of format 2, strings[2] the palette
// of formats 5 and 8. When no pixels result, the item stays unchanged.
void SWFBitmap_CreateTexture(SWFBitmapItem* item, uint32_t format, uint32_t width, uint32_t height,
                             const uint8_t* const strings[3], const uint32_t lengths[3], const uint8_t* jpegTables,
                             uint32_t jpegTablesLength) {
  if (item == nullptr) return;
  uint8_t* pixels = nullptr;
  PixelOwner owner = PixelOwner::Caller;
  std::vector<uint8_t> own;
  int32_t w = 0, h = 0;
  switch (format) {
    case 0:
      if (jpegTablesLength != 0 && jpegTables != nullptr) {
        std::vector<uint8_t> joined(size_t{jpegTablesLength} + lengths[0]);
        // The shared tables go in front of the image data, so the decoder reads both as one
        // stream.
        memcpy(joined.data(), jpegTables, jpegTablesLength);
        if (lengths[0] != 0) memcpy(joined.data() + jpegTablesLength, strings[0], lengths[0]);
        pixels = ReadJPEG(joined.data(), static_cast<uint32_t>(joined.size()), &w, &h);
        break;
      }
      [[fallthrough]];
    case 1: pixels = ReadJPEG(strings[0], lengths[0], &w, &h); break;
    case 2:
      pixels = ReadJPEG(strings[0], lengths[0], &w, &h);
      if (pixels != nullptr) ApplyAlphaPlane(pixels, w, h, strings[1], lengths[1]);
      break;
    case 3:
      pixels = PNG_Decode(strings[0], lengths[0], &w, &h, false);
      owner = PixelOwner::PngReader;
      break;
    case 4: pixels = ReadGIF(strings[0], lengths[0], &w, &h, false); break;
    case 5:
    case 8: {
      // Rows of palette indices padded to 4 bytes; an index past the
      // palette is a transparent pixel.
      const uint64_t stride = (uint64_t{width} + 3) & ~uint64_t{3};
      // Checked before allocating or reading; leaving here keeps own empty, so nothing is
      // registered.
      if (width == 0 || height == 0 || width > kMaxTextureDimension || height > kMaxTextureDimension ||
          stride * height > lengths[0])
        break;
      const uint32_t entries = lengths[2] / 4;
      own.assign(size_t{width} * height * 4, 0);
      for (uint32_t r = 0; r < height; ++r)
        for (uint32_t c = 0; c < width; ++c) {
          const uint32_t index = strings[0][r * stride + c];
          // Skipping is enough, because the buffer was filled with zeros.
          if (index >= entries) continue;
          const uint8_t* e = strings[2] + 4 * index;
          uint8_t* o = &own[(size_t{r} * width + c) * 4];
          o[0] = e[2];
          o[1] = e[1];
          o[2] = e[0];
          o[3] = e[3];
        }
      w = static_cast<int32_t>(width);
      h = static_cast<int32_t>(height);
      break;
    }
    case 6:
    case 7:
    case 9:
      // A bitmap with fewer pixels than its size is dropped.
      if (width == 0 || height == 0 || width > kMaxTextureDimension || height > kMaxTextureDimension ||
          lengths[0] / 4 < uint64_t{width} * height)
        break;
      own = SwappedPixels(strings[0], size_t{width} * height);
      w = static_cast<int32_t>(width);
      h = static_cast<int32_t>(height);
      break;
    default: break;
  }
  // No format fills both buffers, so the choice is never ambiguous.
  const uint8_t* source = !own.empty() ? own.data() : pixels;
  if (source != nullptr && w > 0 && h > 0) {
    // A failed registration stores -1 here and keeps the item's earlier size.
    item->textureId = Register(source, w, h, &item->texture);
    if (item->textureId >= 0) {
      item->width = static_cast<uint32_t>(w);
      item->height = static_cast<uint32_t>(h);
    }
  }
  // Has to follow Register, since source may point into this buffer.
  Release(pixels, owner);
}
