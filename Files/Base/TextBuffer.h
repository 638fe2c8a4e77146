#pragma once
// A growable text on the process heap, so reports about the engine allocator
// can be built while that allocator is being looked at. An all-zero record is
// an empty buffer; after every append data[length] is 0 and length < capacity.
#include <cstdarg>
#include <cstdint>

struct TextBuffer {
  char* data;
  int32_t capacity;
  int32_t length;

  static void Free(TextBuffer* buffer);
  // Storage for n more bytes by half again; false (buffer unchanged) when the
  // heap refuses or the size would pass the 32-bit limit.
  static bool Grow(TextBuffer* buffer, int32_t n);
  // The write position with room for n bytes and a terminator; null when it
  // cannot be had. The caller raises length after writing.
  static char* Reserve(TextBuffer* buffer, int32_t n);
  // Append formatted text; false when nothing could be appended.
  static bool Printf(TextBuffer* buffer, const char* format, ...) __attribute__((format(printf, 2, 3)));
  static bool VPrintf(TextBuffer* buffer, const char* format, va_list args);
};
