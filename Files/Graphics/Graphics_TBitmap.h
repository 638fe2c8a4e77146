#pragma once
// The engine's platform image: a pixel block laid out like a BMP file
// without its "BM" (header of 52 bytes here, then the rows from the top),
// with a pixel format, and a holder that hands such images out as frames.
#include <cstdint>

// Pixel formats: 1, 4, 8, 15, 16, 24 and 32 bits per pixel are codes 1 to 7.
constexpr int32_t kBitmapHeaderBytes = 52;

class TBitmap {
 public:
  virtual ~TBitmap() = default;
  virtual void SetWidth(int32_t width) = 0;
  virtual int32_t GetWidth() = 0;
  virtual void SetHeight(int32_t height) = 0;
  virtual int32_t GetHeight() = 0;
  virtual void SetPixelFormat(int32_t format) = 0;
  virtual int32_t GetPixelFormat() = 0;
  // The pixel base; row gets the requested row's address, rowBytes its size.
  virtual uint8_t* Lock(int32_t rowIndex, uint8_t** row, int32_t* rowBytes) = 0;
  virtual void Unlock() = 0;
  virtual void Assign(TBitmap* other) = 0;
  virtual void FreeImage() = 0;
  virtual void* GetAuxData() = 0;
  virtual void AttachBlock(uint8_t* block, int32_t size) = 0;

  static TBitmap* Create();
  // A holder with one frame of width x height 32-bit pixels.
  static class TBitmapSource* CreateMemoryBitmap(const uint32_t* pixels, int32_t width, int32_t height);
};

class TDIBBitmap : public TBitmap {
 public:
  ~TDIBBitmap() override;
  void SetWidth(int32_t width) override;
  int32_t GetWidth() override { return width_; }
  void SetHeight(int32_t height) override;
  int32_t GetHeight() override { return height_; }
  void SetPixelFormat(int32_t format) override;
  int32_t GetPixelFormat() override { return format_; }
  uint8_t* Lock(int32_t rowIndex, uint8_t** row, int32_t* rowBytes) override;
  void Unlock() override {}
  void Assign(TBitmap* other) override;
  void FreeImage() override;
  void* GetAuxData() override { return aux_; }
  void AttachBlock(uint8_t* block, int32_t size) override;

  const uint8_t* Block() const { return block_; }
  int32_t BlockSize() const { return blockSize_; }
  int32_t Changes() const { return changes_; }

 private:
  void Recompute();
  uint8_t* block_ = nullptr;
  void* aux_ = nullptr;
  uint8_t* pixels_ = nullptr;
  int32_t blockSize_ = 0;
  int32_t format_ = 7;
  int32_t width_ = 0, height_ = 0, rowBytes_ = 0;
  int32_t changes_ = -1;
};

class TBitmapSource {
 public:
  virtual ~TBitmapSource() = default;
  virtual int32_t Reserved() { return 0; }
  virtual int32_t FrameCount() = 0;
  virtual TBitmap* GetFrame(int32_t index) = 0;
};

class TMemoryBitmap : public TBitmapSource {
 public:
  TMemoryBitmap(uint8_t* block, int32_t blockSize, int32_t frames)
      : block_(block), blockSize_(blockSize), frames_(frames) {}
  ~TMemoryBitmap() override;
  int32_t FrameCount() override { return frames_; }
  TBitmap* GetFrame(int32_t index) override;

 private:
  uint8_t* block_;
  int32_t blockSize_;
  int32_t frames_;
  int32_t one_ = 1;
};

int32_t TBitmap_RowBytes(int32_t format, int32_t width);
