// Precise collision masks of vector sprites, which arrive run-length coded:
// a byte per run, bit 7 the run's value, bits 0-6 its length less one. The
// runs cover every bit of every row, the padding bits included.
#include <cstring>

#include "Files/Sprite/Sprite_Main.h"
#include "Platform/MemoryManager.h"

namespace {

// Side of the mask over a box edge pair: right - left + 1, truncated, none
// when negative.
uint32_t Side(float low, float high) {
  const float v = high - low + 1.0f;
  if (!(v > 0.0f)) return 0;
  return v >= 4294967295.0f ? UINT32_MAX : static_cast<uint32_t>(v);
}

// Expands one run string; bits past the string's end stay clear.
void Expand(const uint8_t* runs, int32_t length, uint8_t* out, uint32_t rows, uint32_t rowBytes) {
  if (runs == nullptr || length <= 0) return;
  int32_t next = 0;
  uint32_t value = runs[next] >> 7, remaining = (runs[next] & 0x7Fu) + 1;
  ++next;
  for (uint32_t r = 0; r < rows; ++r)
    for (uint32_t b = 0; b < rowBytes; ++b) {
      uint8_t bits = 0;
      for (int k = 7; k >= 0; --k) {
        if (remaining == 0) {
          if (next >= length) {
            out[size_t{r} * rowBytes + b] = bits;
            return;
          }
          value = runs[next] >> 7;
          remaining = (runs[next] & 0x7Fu) + 1;
          ++next;
        }
        --remaining;
        if (value != 0) bits = static_cast<uint8_t>(bits | (1u << k));
      }
      out[size_t{r} * rowBytes + b] = bits;
    }
}

}  // namespace

void CSprite::DecodeRLEMasks(const uint8_t* const* strings, const int32_t* lengths, int32_t count) {
  if (strings == nullptr || lengths == nullptr) return;
  if (m_masksBuilt) FreeMasks();
  if (m_collisionKind != 1 || count <= 0) return;
  const uint32_t w = Side(m_bbox[0], m_bbox[2]), h = Side(m_bbox[1], m_bbox[3]);
  const uint32_t rowBytes = static_cast<uint32_t>((uint64_t{w} + 7) / 8);
  const size_t size = size_t{h} * rowBytes;
  m_runtimeMasks = static_cast<uint8_t**>(QV_CALLOC(sizeof(uint8_t*) * static_cast<size_t>(count)));
  m_runtimeMaskCount = count;
  for (int32_t i = 0; i < count; ++i) {
    m_runtimeMasks[i] = static_cast<uint8_t*>(QV_CALLOC(size > 0 ? size : 1));
    Expand(strings[i], lengths[i], m_runtimeMasks[i], h, rowBytes);
  }
  m_masks = m_runtimeMasks;
  m_maskCount = count;
  m_maskSize = static_cast<uint32_t>(size);
  m_maskPerFrame = true;
  m_masksBuilt = true;
}
