// The untyped byte operations of buffers: raw arrays, copies between
// memory and buffers, fills and their clipping, growing and wrapping.
// Sizes are worked out in 64 bits; what would pass INT32_MAX fails.
#include <cstring>

#include "Files/Buffer/IBuffer.h"
#include "Platform/MemoryManager.h"

namespace {

constexpr int64_t kMaxSize = kBufferMaxSize;

int64_t Min64(int64_t a, int64_t b) { return a < b ? a : b; }
int64_t Max64(int64_t a, int64_t b) { return a > b ? a : b; }

// An offset brought into 0 .. size - 1 (size > 0).
int64_t Wrap(int64_t offset, int64_t size) {
  offset %= size;
  return offset < 0 ? offset + size : offset;
}

}  // namespace

int32_t IBuffer::WriteArray(int32_t dataType, const void* source, int32_t count) {
  if (dataType != BUFFER_U8) return BUFFER_ONLY_U8;
  if (source == nullptr || count <= 0) return BUFFER_OK;
  const int64_t end = static_cast<int64_t>(position) + count;
  if (end > size) {
    if (type != BUFFER_GROW) return BUFFER_NO_ROOM;
    const int64_t grown = Max64(2 * static_cast<int64_t>(size), end);
    if (grown > kMaxSize) return BUFFER_NO_ROOM;
    Resize(static_cast<int32_t>(grown));
    if (end > size) return BUFFER_NO_ROOM;
  }
  memcpy(data + position, source, static_cast<size_t>(count));
  position += count;
  RaiseUsed(position);
  return BUFFER_OK;
}

int32_t IBuffer::CopyFromMemory(const void* source, int32_t sourceSize, int32_t sourceOffset, int32_t count,
                                int32_t destinationOffset, bool mayGrow, bool destinationWraps, bool sourceWraps) {
  if (source == nullptr || sourceSize < 1 || sourceOffset >= sourceSize) return -1;
  const auto* src = static_cast<const uint8_t*>(source);
  int64_t n = count < 0 ? sourceSize : count;
  int64_t so = sourceOffset;
  int64_t d = destinationOffset;
  if (!sourceWraps) {
    so = Max64(so, 0);
    n = Min64(n, sourceSize - so);
  } else {
    so = Wrap(so, sourceSize);
    if (so + n <= sourceSize) sourceWraps = false;
  }
  if (mayGrow && type == BUFFER_GROW) {
    d = Max64(d, 0);
    if (d + n > size) {
      if (d + n > kMaxSize) return -1;
      Resize(static_cast<int32_t>(d + n));
      if (d + n > size) return -1;
    }
    destinationWraps = false;
  } else {
    if (size < 1) return -1;
    if (destinationWraps) {
      d = Wrap(d, size);
      if (d + n <= size) destinationWraps = false;
    } else {
      d = Max64(d, 0);
      if (d >= size) return -1;
      n = Min64(n, size - d);
    }
  }
  if (n <= 0) return static_cast<int32_t>(d);
  if (!sourceWraps && !destinationWraps) {
    memcpy(data + d, src + so, static_cast<size_t>(n));
    RaiseUsed(d + n);
    return static_cast<int32_t>(d + n);
  }
  for (int64_t left = n; left > 0;) {
    const int64_t piece = Min64(left, Min64(size - d, sourceSize - so));
    memcpy(data + d, src + so, static_cast<size_t>(piece));
    left -= piece;
    d += piece;
    RaiseUsed(d);
    d %= size;
    so = (so + piece) % sourceSize;
  }
  return static_cast<int32_t>(d);
}

int32_t IBuffer::Copy(int32_t sourceOffset, int32_t count, IBuffer* destination, int32_t destinationOffset,
                      bool clipToUsed) {
  if (destination == nullptr) return -1;
  if (clipToUsed) {
    const int64_t from = Min64(sourceOffset, usedSize);
    if (Min64(count, usedSize - from) == 0) return -1;
  }
  return destination->CopyFromMemory(data, size, sourceOffset, count, destinationOffset,
                                     destination->type == BUFFER_GROW || destination->size == 0,
                                     destination->type == BUFFER_WRAP, type == BUFFER_WRAP);
}

void IBuffer::Fill(int32_t offset, int32_t count, int32_t dataType, RValue* value, int32_t stride, bool clearGaps) {
  if (size == 0 || dataType < BUFFER_U8 || dataType > BUFFER_TEXT) return;
  BufferEncoded e;
  if (!Buffer_Encode(dataType, value, &e)) return;
  int64_t n = e.n;
  if (stride >= 1) n = Min64(n, stride);
  // A zero-length element would never move the walk on.
  if (n <= 0) return;
  int64_t start = offset;
  int64_t total = count < 0 ? size : count;
  if (type == BUFFER_WRAP) {
    start = Wrap(start, size);
  } else {
    if (start < 0 || start >= size) return;
    total = Min64(total, size - start);
  }
  const int64_t end = start + total;
  const int64_t align = alignment;
  // The next element place at or after p.
  auto nextPlace = [&](int64_t p) {
    if (stride >= 1) {
      const int64_t k = (p - start + stride - 1) / stride;
      return start + k * stride;
    }
    return (p + align - 1) / align * align;
  };
  auto store = [&](int64_t at, const uint8_t* bytes, int64_t length) {
    for (int64_t done = 0; done < length;) {
      const int64_t place = at % size;
      const int64_t piece = Min64(length - done, size - place);
      if (bytes != nullptr) {
        memcpy(data + place, bytes + done, static_cast<size_t>(piece));
      } else {
        memset(data + place, 0, static_cast<size_t>(piece));
      }
      done += piece;
      at += piece;
    }
  };
  for (int64_t p = start; end - p >= n;) {
    const int64_t place = nextPlace(p);
    if (place == p) {
      store(p, e.bytes, n);
      p += n;
      RaiseUsed(p);
      continue;
    }
    const int64_t gapEnd = Min64(place, end);
    if (clearGaps) store(p, nullptr, gapEnd - p);
    RaiseUsed(gapEnd);
    p = gapEnd;
  }
}

int32_t IBuffer::CopyOutRange(uint8_t** outBlock, int32_t* outSize, int32_t offset, int32_t count) {
  if (outBlock == nullptr || outSize == nullptr) return 0;
  *outBlock = nullptr;
  *outSize = 0;
  if (usedSize <= 0) return 1;
  int64_t from = Max64(offset, 0);
  if (from >= usedSize) from = usedSize - 1;
  int64_t n = count < 0 ? usedSize : count;
  n = Min64(n, usedSize - from);
  if (n <= 0) return 1;
  auto* block = static_cast<uint8_t*>(MemoryManager::Alloc(static_cast<uint64_t>(n), __FILE__, __LINE__, false));
  if (block == nullptr) return 1;
  memcpy(block, data + from, static_cast<size_t>(n));
  *outBlock = block;
  *outSize = static_cast<int32_t>(n);
  return 1;
}

int32_t IBuffer::WriteFromMemory(const void* source, int32_t sourceSize, int32_t sourceOffset, int32_t count,
                                 int32_t destinationOffset) {
  if (source == nullptr) return 0;
  CopyFromMemory(source, sourceSize, sourceOffset, count, destinationOffset, type == BUFFER_GROW || size == 0,
                 type == BUFFER_WRAP, false);
  return 1;
}

int32_t Buffer_CopyMemoryRange(void* destination, int32_t destinationSize, const void* source, int32_t sourceSize,
                               int32_t sourceOffset, int32_t count, bool sourceWraps) {
  if (destination == nullptr || source == nullptr || destinationSize < 1 || sourceSize < 1) return -1;
  auto* dst = static_cast<uint8_t*>(destination);
  const auto* src = static_cast<const uint8_t*>(source);
  int64_t n = count < 0 ? sourceSize : count;
  int64_t so = sourceOffset;
  if (!sourceWraps) {
    so = Min64(Max64(so, 0), sourceSize - 1);
    n = Min64(n, sourceSize - so);
  } else {
    so = Wrap(so, sourceSize);
    if (so + n <= sourceSize) sourceWraps = false;
  }
  n = Min64(n, destinationSize);
  if (n <= 0) return 0;
  if (!sourceWraps) {
    memcpy(dst, src + so, static_cast<size_t>(n));
    return static_cast<int32_t>(n);
  }
  int64_t d = 0;
  for (int64_t left = n; left > 0;) {
    const int64_t piece = Min64(left, sourceSize - so);
    memcpy(dst + d, src + so, static_cast<size_t>(piece));
    left -= piece;
    d += piece;
    so = (so + piece) % sourceSize;
  }
  return static_cast<int32_t>(d % destinationSize);
}
