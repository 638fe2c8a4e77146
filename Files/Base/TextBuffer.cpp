/*
 * Formats text straight into a heap block and enlarges the block until the result fits. VPrintf
 * gets its first room from Reserve and later room from Grow, which moves the contents to a larger
 * block. A pointer into data therefore holds only until the next append. A failed append leaves
 * the earlier text and length as they were.
 */
#include "Files/Base/TextBuffer.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "Host/Heap/Heap.h"

namespace {

// A formatter that keeps failing would otherwise grow the buffer forever.
constexpr int kMaxFormatTries = 16;

int64_t HalfAgain(int64_t n) { return n * 3 / 2; }

}  // namespace

void TextBuffer::Free(TextBuffer* buffer) {
  if (buffer->data == nullptr) return;
  host::heap::Free(buffer->data);
  buffer->data = nullptr;
  buffer->capacity = 0;
  buffer->length = 0;
}

// An empty buffer sizes itself from n, so 16 gives 24. Otherwise half again of the capacity is
// tried, then half again of what is needed: capacity 24, length 0 and n 72 give 36, which is
// short, then 108.
bool TextBuffer::Grow(TextBuffer* buffer, int32_t n) {
  if (n < 0) return false;
  int64_t grown = HalfAgain(buffer->capacity != 0 ? buffer->capacity : n);
  const int64_t needed = static_cast<int64_t>(buffer->length) + n;
  if (grown < needed) grown = HalfAgain(needed);
  if (grown > INT32_MAX || grown <= 0) return false;
  auto* block = static_cast<char*>(host::heap::Alloc(static_cast<size_t>(grown)));
  if (block == nullptr) return false;
  if (buffer->data != nullptr) {
    memcpy(block, buffer->data, static_cast<size_t>(buffer->capacity));
    host::heap::Free(buffer->data);
  }
  buffer->data = block;
  buffer->capacity = static_cast<int32_t>(grown);
  return true;
}

char* TextBuffer::Reserve(TextBuffer* buffer, int32_t n) {
  if (n > buffer->capacity - buffer->length - 1 && !Grow(buffer, n)) return nullptr;
  return buffer->data + buffer->length;
}

bool TextBuffer::Printf(TextBuffer* buffer, const char* format, ...) {
  va_list args;
  va_start(args, format);
  const bool done = VPrintf(buffer, format, args);
  va_end(args);
  return done;
}

bool TextBuffer::VPrintf(TextBuffer* buffer, const char* format, va_list args) {
  const int64_t f = static_cast<int64_t>(strlen(format));
  if (f > INT32_MAX) return false;
  char* at = Reserve(buffer, static_cast<int32_t>(std::max<int64_t>(f, 16)));
  if (at == nullptr) return false;
  *at = '\0';
  const int64_t step = HalfAgain(std::max<int64_t>(f, 32));
  for (int tries = 0; tries < kMaxFormatTries; ++tries) {
    const int32_t space = buffer->capacity - buffer->length - 1;
    // Each try formats from the start of the arguments again.
    va_list copy;
    va_copy(copy, args);
    const int written = vsnprintf(buffer->data + buffer->length, static_cast<size_t>(space), format, copy);
    va_end(copy);
    // vsnprintf returns the length it wanted to write, so a result of space or more means the text
    // was cut.
    if (written >= 0 && written < space) {
      buffer->length += written;
      buffer->data[buffer->length] = '\0';
      return true;
    }
    // Drops the partial output, so a failed Grow below still leaves the earlier text terminated.
    buffer->data[buffer->length] = '\0';
    const int64_t n = buffer->capacity + step;
    if (n > INT32_MAX || !Grow(buffer, static_cast<int32_t>(n))) return false;
  }
  return false;
}
