#pragma once
// The package image and the one reader of its bytes. Every reader of the
// package takes a PackageView by value: little-endian reads at package
// offsets, and the checks a reader makes before it keeps a pointer into the
// image. The image is read in place and patched in place (resolved variable
// and function ids, rewritten opcodes), so it stays writable and alive for
// the whole game.
#include <cstdint>
#include <cstring>

// Little-endian reads and writes at any alignment (the host is little-endian).
inline uint32_t ReadLE32(const uint8_t* p) {
  uint32_t v;
  memcpy(&v, p, sizeof v);
  return v;
}
inline int32_t ReadLEI32(const uint8_t* p) { return static_cast<int32_t>(ReadLE32(p)); }
inline uint16_t ReadLE16(const uint8_t* p) {
  uint16_t v;
  memcpy(&v, p, sizeof v);
  return v;
}
inline uint64_t ReadLE64(const uint8_t* p) {
  uint64_t v;
  memcpy(&v, p, sizeof v);
  return v;
}
inline float ReadLEF32(const uint8_t* p) {
  float v;
  memcpy(&v, p, sizeof v);
  return v;
}
inline void WriteLE32(uint8_t* p, uint32_t v) { memcpy(p, &v, sizeof v); }

struct PackageView {
  uint8_t* base = nullptr;
  uint32_t size = 0;

  bool Valid() const { return base != nullptr; }
  // [offset, offset + length) lies inside the image.
  bool Range(uint64_t offset, uint64_t length) const { return offset <= size && length <= size - offset; }
  // A NUL-terminated text at a package offset; 0 (none) passes.
  bool Text(uint32_t offset) const {
    if (offset == 0) return true;
    if (offset >= size) return false;
    return memchr(base + offset, 0, size - offset) != nullptr;
  }
  // Unchecked reads: the caller has checked the range.
  uint32_t U32(uint32_t offset) const { return ReadLE32(base + offset); }
  // A chunk body that starts with a count and that many 32-bit offsets: the
  // count, or -1 when the body is too short for them.
  int64_t OffsetTableCount(uint32_t body, uint32_t length) const {
    if (length < 4) return -1;
    const uint64_t count = U32(body);
    if (count > INT32_MAX || count * 4 > length - 4) return -1;
    return static_cast<int64_t>(count);
  }
  int32_t I32(uint32_t offset) const { return ReadLEI32(base + offset); }
  // The text at a package offset; null for 0.
  const char* TextAt(uint32_t offset) const {
    return offset != 0 ? reinterpret_cast<const char*>(base + offset) : nullptr;
  }
  // Inside the image, the end included: memory that must never be freed.
  bool Contains(const void* p) const {
    const uint8_t* b = static_cast<const uint8_t*>(p);
    return base != nullptr && b >= base && b <= base + size;
  }
};
