/*
 * Holds a bitmap of 32-bit pixels in one heap block and converts, resizes and edits it. The Init
 * methods drop the old contents and fill a new block through Allocate; those that read a TBitmap
 * then pass it to Edits, which can key out the background and soften the edge. The valid flag is
 * what the other methods test before they touch pixels, because width and height outlive Free. A
 * failed Init leaves the bitmap empty and reports nothing, so callers must look at valid. The
 * block belongs to the object: copies are deep and the destructor frees it.
 */
#include "Files/Graphics/Graphics_Bitmap32.h"

#include <cstdint>
#include <cstring>

#include "Files/Graphics/Graphics_DeviceTexture.h"
#include "Files/Graphics/Graphics_ImageBundle.h"
#include "Files/Graphics/Graphics_TBitmap.h"
#include "Platform/MemoryManager.h"

namespace {
bool Opaque(uint32_t p) { return p > 0x00FFFFFFu; }
}  // namespace

// Assignment frees first, which works here because the field defaults have already set pixels to
// null.
CBitmap32::CBitmap32(const CBitmap32& other) { *this = other; }

CBitmap32& CBitmap32::operator=(const CBitmap32& other) {
  // Without this test, Free would destroy the source before it is copied.
  if (this == &other) return *this;
  Free();
  valid = other.valid;
  width = other.width;
  height = other.height;
  if (other.valid != 0 && other.pixels != nullptr && other.length > 0) {
    length = other.length;
    pixels = static_cast<uint32_t*>(MemoryManager::Alloc(static_cast<size_t>(length), __FILE__, __LINE__, false));
    memcpy(pixels, other.pixels, static_cast<size_t>(length));
  }
  return *this;
}

CBitmap32::~CBitmap32() { Free(); }

// Width and height keep their old values, so valid is the only sign that the bitmap is empty.
void CBitmap32::Free() {
  MemoryManager::Free(pixels);
  pixels = nullptr;
  length = 0;
  valid = 0;
}

// Expects both sides to be positive; the callers check or clamp them first.
void CBitmap32::Allocate(int32_t w, int32_t h) {
  Free();
  width = w;
  height = h;
  length = w * h * 4;
  pixels = static_cast<uint32_t*>(MemoryManager::Alloc(static_cast<size_t>(length), __FILE__, __LINE__, true));
  valid = 1;
}

void CBitmap32::Edits(bool removeBackground, bool smooth) {
  // Smoothing is tied to background removal: smooth alone changes nothing.
  if (!removeBackground) return;
  RemoveBackground();
  if (smooth) SmoothEdges();
}

void CBitmap32::InitColumns(const CBitmap32& source, int32_t x, int32_t w, int32_t h) {
  // Freeing comes before the checks, so a rejected request leaves an empty bitmap, and so does
  // passing this bitmap as its own source.
  Free();
  if (source.valid == 0 || x < 0 || w <= 0 || h <= 0 || source.width < x + w || source.height < h) return;
  Allocate(w, h);
  for (int32_t y = 0; y < h; ++y) {
    // Each row is copied apart because the source row is source.width pixels long and the new one
    // only w.
    memcpy(pixels + static_cast<size_t>(y) * static_cast<size_t>(w),
           source.pixels + static_cast<size_t>(y) * static_cast<size_t>(source.width) + static_cast<size_t>(x),
           static_cast<size_t>(w) * 4);
  }
}

void CBitmap32::InitFilled(int32_t w, int32_t h, uint32_t colour) {
  Allocate(w < 1 ? 1 : w, h < 1 ? 1 : h);
  // The colour comes with red in the low byte, so red and blue change places: 0x0000FF becomes
  // 0xFFFF0000, opaque red.
  const uint32_t p = 0xFF000000u | ((colour & 0xFF) << 16) | (colour & 0xFF00) | ((colour >> 16) & 0xFF);
  for (int32_t i = 0; i < width * height; ++i) pixels[i] = p;
}

void CBitmap32::InitFromTBitmapOpaque(TBitmap* image, bool removeBackground, bool smooth) {
  Free();
  if (image == nullptr) return;
  const int32_t format = image->GetPixelFormat();
  if (format != 6 && format != 7) return;
  const int32_t w = image->GetWidth(), h = image->GetHeight();
  if (w <= 0 || h <= 0) return;
  Allocate(w, h);
  // Format 7 has four bytes a pixel and format 6 three; in both, the first three are blue, green
  // and red. A fourth byte is ignored and alpha is set to 255.
  const int32_t step = format == 7 ? 4 : 3;
  for (int32_t y = 0; y < h; ++y) {
    uint8_t* row = nullptr;
    int32_t rowBytes = 0;
    image->Lock(y, &row, &rowBytes);
    for (int32_t x = 0; x < w; ++x) {
      const uint8_t* s = row + x * step;
      pixels[y * w + x] = 0xFF000000u | (static_cast<uint32_t>(s[2]) << 16) | (static_cast<uint32_t>(s[1]) << 8) | s[0];
    }
    image->Unlock();
  }
  Edits(removeBackground, smooth);
}

void CBitmap32::InitFromTBitmap32(TBitmap* image, bool removeBackground, bool smooth) {
  Free();
  if (image == nullptr || image->GetPixelFormat() != 7) return;
  const int32_t w = image->GetWidth(), h = image->GetHeight();
  if (w <= 0 || h <= 0) return;
  Allocate(w, h);
  for (int32_t y = 0; y < h; ++y) {
    uint8_t* row = nullptr;
    int32_t rowBytes = 0;
    image->Lock(y, &row, &rowBytes);
    // Rows are copied whole, so the alpha of the source survives, unlike in InitFromTBitmapOpaque.
    memcpy(pixels + static_cast<size_t>(y) * static_cast<size_t>(w), row, static_cast<size_t>(w) * 4);
    image->Unlock();
  }
  Edits(removeBackground, smooth);
}

void CBitmap32::InitFromTBitmap(TBitmap* image, bool removeBackground, bool smooth) {
  if (image == nullptr) {
    Free();
    return;
  }
  const int32_t format = image->GetPixelFormat();
  if (format == 6 || format == 7) {
    InitFromTBitmapOpaque(image, removeBackground, smooth);
    return;
  }
  // Other formats are first assigned to a DIB copy. If that copy is not in format 6 or 7 either,
  // the result is an empty bitmap.
  TDIBBitmap copy;
  copy.Assign(image);
  InitFromTBitmapOpaque(&copy, removeBackground, smooth);
}

void CBitmap32::InitFromTBitmapCopy(TBitmap* image, bool removeBackground, bool smooth, bool keepAlpha) {
  // The result is built in a local bitmap and then copied, so the old contents stay until the new
  // ones are complete. With keepAlpha, an image in a format other than 7 gives an empty bitmap.
  CBitmap32 made;
  if (keepAlpha) made.InitFromTBitmap32(image, removeBackground, smooth);
  else made.InitFromTBitmap(image, removeBackground, smooth);
  *this = made;
}

void CBitmap32::Resize(int32_t w, int32_t h) {
  if (valid == 0 || (w == width && h == height) || w <= 0 || h <= 0) return;
  // The byte length is kept in 32 bits: a larger size is left as it is.
  const uint64_t bytes = uint64_t{static_cast<uint32_t>(w)} * static_cast<uint32_t>(h) * 4;
  if (bytes > static_cast<uint64_t>(INT32_MAX)) return;
  auto* out = static_cast<uint32_t*>(MemoryManager::Alloc(static_cast<size_t>(bytes), __FILE__, __LINE__, true));
  if (out == nullptr) return;
  // The source column and row in 64 bits: width times x passes 2^31 on wide bitmaps.
  for (int32_t y = 0; y < h; ++y) {
    // Nearest-neighbour sampling, rounded down: going from 2 columns to 4 reads source columns 0,
    // 0, 1, 1, and from 4 to 2 reads 0 and 2.
    const int64_t sy = int64_t{height} * y / h;
    for (int32_t x = 0; x < w; ++x) {
      const int64_t sx = int64_t{width} * x / w;
      if (sx < width && sy < height)
        out[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)] =
            pixels[static_cast<size_t>(sy) * static_cast<size_t>(width) + static_cast<size_t>(sx)];
    }
  }
  // The old block is released only now, since the loop above reads from it and a failed allocation
  // must leave the bitmap as it was.
  MemoryManager::Free(pixels);
  pixels = out;
  width = w;
  height = h;
  length = static_cast<int32_t>(bytes);
}

void CBitmap32::RemoveBackground() {
  if (valid == 0 || width <= 0 || height <= 0) return;
  // The key is the colour of the bottom-left pixel, compared without alpha. Every pixel of that
  // colour loses its alpha, also inside the picture.
  const uint32_t key = pixels[(height - 1) * width] & 0xFFFFFF;
  const int32_t n = width * height;
  for (int32_t i = 0; i < n; ++i) {
    if ((pixels[i] & 0xFFFFFF) == key) pixels[i] &= 0xFFFFFF;
  }
  // Transparent pixels take a neighbour's colour, so filtering at the edge shows no key colour.
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) {
      uint32_t& p = pixels[y * width + x];
      if ((p >> 24) != 0) continue;
      const int32_t near[4][2] = {{x - 1, y}, {x + 1, y}, {x, y - 1}, {x, y + 1}};
      for (const auto& q : near) {
        if (q[0] < 0 || q[0] >= width || q[1] < 0 || q[1] >= height) continue;
        const uint32_t o = pixels[q[1] * width + q[0]];
        if (Opaque(o)) {
          // Only the colour is taken and alpha stays 0, so a filled pixel never counts as opaque
          // for the next one and the colour spreads one pixel only.
          p = o & 0xFFFFFF;
          break;
        }
      }
    }
  }
}

void CBitmap32::SmoothEdges() {
  if (valid == 0) return;
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) {
      if ((pixels[y * width + x] >> 24) != 0) continue;
      for (int32_t dy = -1; dy <= 1; ++dy) {
        for (int32_t dx = -1; dx <= 1; ++dx) {
          const int32_t nx = x + dx, ny = y + dy;
          if (nx < 0 || ny < 0 || nx >= width || ny >= height) continue;
          uint32_t& q = pixels[ny * width + nx];
          // Each transparent pixel takes 32 from the alpha of its neighbours. An alpha of 255 with
          // three such neighbours ends at 159; with seven or eight it stops at 31, as the test
          // keeps the subtraction from borrowing.
          if ((q >> 24) >= 32) q -= 0x20000000u;
        }
      }
    }
  }
}

void CBitmap32::GetOpaqueBounds(float* left, float* top, float* right, float* bottom) const {
  *left = *top = *right = *bottom = 0;
  if (valid == 0 || width <= 0 || height <= 0) return;
  // The bounds start crossed, so on a bitmap at least two columns wide l stays above r when no
  // pixel is opaque, and the zeros set above remain. Right and bottom are the last opaque column
  // and row, not one past them.
  int32_t l = width - 1, t = height - 1, r = 0, b = 0;
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) {
      if (!Opaque(pixels[y * width + x])) continue;
      if (x < l) l = x;
      if (x > r) r = x;
      if (y < t) t = y;
      if (y > b) b = y;
    }
  }
  if (l > r) return;
  *left = static_cast<float>(l);
  *top = static_cast<float>(t);
  *right = static_cast<float>(r);
  *bottom = static_cast<float>(b);
}

TBitmap* CBitmap32::ToTBitmap() const {
  if (valid == 0) return nullptr;
  // The caller owns the returned image.
  auto* image = new TDIBBitmap();
  image->SetPixelFormat(7);
  image->SetWidth(width);
  image->SetHeight(height);
  uint8_t* row = nullptr;
  int32_t rowBytes = 0;
  uint8_t* base = image->Lock(0, &row, &rowBytes);
  // The whole image goes over in one copy from the address of row 0, which relies on the target
  // rows lying top first without padding.
  if (pixels != nullptr) memcpy(base, pixels, static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
  image->Unlock();
  return image;
}

DeviceTexture* Bitmap_LoadBuiltinImage(int32_t index, bool keepReader) {
  ImageBundle_MakeCurrent();
  const uint8_t* data = nullptr;
  uint32_t size = 0;
  // A failed lookup still goes through the decoder, with null data, so the decoder decides what
  // the caller gets.
  if (!ImageBundle_Entry(index, &data, &size)) return Graphics::DecodeTextureImage(nullptr, 0, nullptr, keepReader);
  return Graphics::DecodeTextureImage(data, static_cast<int32_t>(size), nullptr, keepReader);
}
