#pragma once
// The 32-bit working bitmap the engine edits pixels on: pixels 0xAARRGGBB
// (bytes B, G, R, A), rows from the top, no padding. A pixel is opaque when
// its alpha is not 0.
#include <cstdint>

class TBitmap;

class CBitmap32 {
 public:
  CBitmap32() = default;
  CBitmap32(const CBitmap32& other);
  CBitmap32& operator=(const CBitmap32& other);
  virtual ~CBitmap32();

  void InitColumns(const CBitmap32& source, int32_t x, int32_t width, int32_t height);
  void InitFilled(int32_t width, int32_t height, uint32_t colour);
  void InitFromTBitmapOpaque(TBitmap* image, bool removeBackground, bool smooth);
  void InitFromTBitmap32(TBitmap* image, bool removeBackground, bool smooth);
  void InitFromTBitmap(TBitmap* image, bool removeBackground, bool smooth);
  void InitFromTBitmapCopy(TBitmap* image, bool removeBackground, bool smooth, bool keepAlpha);
  void Resize(int32_t width, int32_t height);
  void RemoveBackground();
  void SmoothEdges();
  void GetOpaqueBounds(float* left, float* top, float* right, float* bottom) const;
  TBitmap* ToTBitmap() const;
  void Free();

  uint8_t valid = 0;
  int32_t width = 0, height = 0;
  int32_t length = 0;  // bytes
  uint32_t* pixels = nullptr;

 private:
  void Allocate(int32_t w, int32_t h);
  void Edits(bool removeBackground, bool smooth);
};

// Entry index of the runner's built-in images as a texture (see
// Graphics::DecodeTextureImage); null for an index past the table.
struct DeviceTexture;
DeviceTexture* Bitmap_LoadBuiltinImage(int32_t index, bool keepReader);
