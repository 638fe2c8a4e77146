/*
 * Keeps images as single memory blocks, a 52-byte header followed by the rows, and hands out
 * copies of them. A bitmap gets its block in one of three ways: allocated by the first Lock, taken
 * over in AttachBlock or copied in Assign. Each object owns its block and frees it, so blocks are
 * copied, not shared, between objects. Set size and format before the first Lock, which fixes the
 * block's size.
 */
#include "Files/Graphics/Graphics_TBitmap.h"

#include <cstring>

#include "Platform/MemoryManager.h"

namespace {
uint32_t Read32(const uint8_t* p) {
  uint32_t v;
  memcpy(&v, p, 4);
  return v;
}
void Write32(uint8_t* p, uint32_t v) { memcpy(p, &v, 4); }

// A depth not listed counts as 32 bits, code 7.
int32_t FormatFromBits(int32_t bits) {
  switch (bits) {
    case 1: return 1;
    case 4: return 2;
    case 8: return 3;
    case 15: return 4;
    case 16: return 5;
    case 24: return 6;
    default: return 7;
  }
}

uint8_t* NewBlock(int32_t width, int32_t height, int32_t pixelBytes) {
  auto* block = static_cast<uint8_t*>(
      MemoryManager::Alloc(static_cast<size_t>(pixelBytes) + kBitmapHeaderBytes, __FILE__, __LINE__, true));
  // Pixel offset, counted from the block's start: 12 bytes of file header without its two-letter
  // mark, plus the 40-byte info header, make 52.
  Write32(block + 8, kBitmapHeaderBytes);
  Write32(block + 12, 40);
  Write32(block + 16, static_cast<uint32_t>(width));
  Write32(block + 20, static_cast<uint32_t>(height));
  block[24] = 1;
  // Only the low byte of the 16-bit depth is written. Assign reads byte 27 too, so that byte has
  // to be zero already.
  block[26] = 32;
  return block;
}
}  // namespace

// Rows are packed without padding to four bytes: 10 pixels of format 6 take 30 bytes, not 32.
int32_t TBitmap_RowBytes(int32_t format, int32_t w) {
  switch (format) {
    case 1: return w / 8;
    case 2: return w / 2;
    case 3: return w;
    case 4:
    case 5: return 2 * w;
    case 6: return 3 * w;
    default: return 4 * w;
  }
}

TBitmap* TBitmap::Create() { return new TDIBBitmap(); }

TBitmapSource* TBitmap::CreateMemoryBitmap(const uint32_t* pixels, int32_t width, int32_t height) {
  const int32_t bytes = width * height * 4;
  uint8_t* block = NewBlock(width, height, bytes);
  if (pixels != nullptr) memcpy(block + kBitmapHeaderBytes, pixels, static_cast<size_t>(bytes));
  // The holder takes the block over and frees it. A 64 x 32 image has 8192 pixel bytes and a block
  // of 8244.
  return new TMemoryBitmap(block, bytes + kBitmapHeaderBytes, 1);
}

TDIBBitmap::~TDIBBitmap() { MemoryManager::Free(block_); }

void TDIBBitmap::Recompute() {
  ++changes_;
  rowBytes_ = TBitmap_RowBytes(format_, width_);
}
void TDIBBitmap::SetWidth(int32_t width) {
  width_ = width;
  Recompute();
}
void TDIBBitmap::SetHeight(int32_t height) {
  height_ = height;
  Recompute();
}
void TDIBBitmap::SetPixelFormat(int32_t format) {
  format_ = format;
  Recompute();
}

uint8_t* TDIBBitmap::Lock(int32_t rowIndex, uint8_t** row, int32_t* rowBytes) {
  // Later calls reuse this block, even after a setter has changed the size, until FreeImage or
  // Assign drops it.
  if (block_ == nullptr) {
    const int32_t bytes = height_ * rowBytes_;
    block_ = NewBlock(width_, height_, bytes);
    block_[26] = static_cast<uint8_t>(format_ == 7 ? 32 : format_ == 6 ? 24 : 8);
    blockSize_ = bytes + kBitmapHeaderBytes;
    pixels_ = block_ + kBitmapHeaderBytes;
  }
  if (rowBytes != nullptr) *rowBytes = rowBytes_;
  if (row != nullptr) *row = pixels_ + static_cast<ptrdiff_t>(rowIndex) * rowBytes_;
  return pixels_;
}

// Takes ownership of the block, which must not be the one already held, since that is freed first.
// Size comes from the header, while the format is taken as 32-bit whatever the header says.
void TDIBBitmap::AttachBlock(uint8_t* block, int32_t size) {
  MemoryManager::Free(block_);
  block_ = block;
  blockSize_ = size;
  pixels_ = block + Read32(block + 8);
  width_ = static_cast<int32_t>(Read32(block + 16));
  height_ = static_cast<int32_t>(Read32(block + 20));
  format_ = 7;
  rowBytes_ = 4 * width_;
}

void TDIBBitmap::Assign(TBitmap* other) {
  MemoryManager::Free(block_);
  block_ = pixels_ = nullptr;
  blockSize_ = 0;
  ++changes_;
  width_ = other->GetWidth();
  height_ = other->GetHeight();
  auto* dib = dynamic_cast<TDIBBitmap*>(other);
  if (dib != nullptr && dib->block_ != nullptr) {
    blockSize_ = dib->blockSize_;
    block_ = static_cast<uint8_t*>(MemoryManager::Alloc(static_cast<size_t>(blockSize_), __FILE__, __LINE__, false));
    memcpy(block_, dib->block_, static_cast<size_t>(blockSize_));
    // The copy's offset counts from the block's start, as every block made here does.
    pixels_ = block_ + Read32(block_ + 8);
    // The copied header overrides the getters' values, because it describes the pixels as they
    // were allocated.
    width_ = static_cast<int32_t>(Read32(block_ + 16));
    height_ = static_cast<int32_t>(Read32(block_ + 20));
    format_ = FormatFromBits(block_[26] | (block_[27] << 8));
    rowBytes_ = TBitmap_RowBytes(format_, width_);
  }
}

void TDIBBitmap::FreeImage() {
  MemoryManager::Free(block_);
  block_ = pixels_ = nullptr;
  blockSize_ = 0;
  ++changes_;
}

TMemoryBitmap::~TMemoryBitmap() { MemoryManager::Free(block_); }

// Every valid index gives a fresh copy of the same block; the caller owns the frame, which may
// outlive this holder.
TBitmap* TMemoryBitmap::GetFrame(int32_t index) {
  if (index < 0 || index >= frames_) return nullptr;
  auto* copy = static_cast<uint8_t*>(MemoryManager::Alloc(static_cast<size_t>(blockSize_), __FILE__, __LINE__, false));
  memcpy(copy, block_, static_cast<size_t>(blockSize_));
  auto* frame = new TDIBBitmap();
  frame->AttachBlock(copy, blockSize_);
  return frame;
}
