#pragma once
// Shared text of string values, the per-frame scratch area for short-lived C
// strings, the growable text builder, and the allocation wrappers handed to
// native extensions.
#include <atomic>
#include <cstddef>
#include <cstdint>

struct RValue;

// The shared text record of a string value. Values on several threads drop
// references, so the count is atomic.
struct RefCountedString {
  char* text;  // NUL-terminated UTF-8
  std::atomic<int32_t> refCount;  // values holding the record
  int32_t length;  // bytes without the terminator; sign bit: text not owned

  static constexpr int32_t kNotOwned = INT32_MIN;

  RefCountedString(char* t, int32_t len) : text(t), refCount(1), length(len) {}

  const char* Text() const { return text != nullptr ? text : ""; }
  bool OwnsText() const { return length >= 0; }
  int32_t Length() const { return length & 0x7fffffff; }

  // For records made for a single use and held by nobody else: the
  // destructor drops that one reference (freeing an owned text), the
  // deleting form gives the record's memory back.
  ~RefCountedString();
  static void* operator new(size_t size);
  static void operator delete(void* p);
};
static_assert(sizeof(RefCountedString) == 16, "text, count, length");

// Drops one reference; at zero frees the owned text and the record.
// Safe from any thread. Null is ignored.
void ReleaseRefString(RefCountedString* record);
inline void ReleaseRefStringSafe(RefCountedString* record) {
  if (record != nullptr) ReleaseRefString(record);
}

// A copy of text in one engine block; null for null.
char* DuplicateString(const char* text);

// Makes v a string with a new record holding a copy of text, releasing what
// v held (string, array, struct); payload and flags are cleared first.
void SetRValueString(RValue* v, const char* text);
// For a fresh value: sets payload and kind only, releases nothing.
void CreateRValueString(RValue* v, const char* text);
// For a fresh value: a record of its own over the static empty text.
void CreateRValueEmptyString(RValue* v);

// Text assembled piece by piece. Always NUL-terminated once it has a block.
struct StringBuilder {
  char* data = nullptr;
  uint32_t capacity = 0;  // bytes
  uint32_t length = 0;  // bytes in use, terminator not counted

  StringBuilder() = default;
  ~StringBuilder() { Free(); }
  StringBuilder(const StringBuilder&) = delete;
  StringBuilder& operator=(const StringBuilder&) = delete;

  // Room for n more bytes; the address where they go (data + length), or
  // null when the block could not grow (the builder is then unchanged).
  // The text stays terminated: reserving alone leaves it as it was.
  char* Reserve(uint32_t n);
  void Append(const char* text);
  // Appends the decimal text of a value ("-" for negatives, no padding).
  StringBuilder& AppendInt(int32_t value);
  // Appends the text form of a value.
  void FromRValue(const RValue* value);
  void Free();
  const char* Text() const { return data != nullptr ? data : ""; }
};

// Scratch text valid until the next frame starts, from any thread.
char* AllocTempString(size_t n);
// Gives back the most recent scratch allocation; anything else is ignored.
void FreeTempString(const void* p);
// Start-of-frame reset: drops the frame's overflow blocks and keeps one base
// block sized for the largest frame so far.
void RecycleTempStrings();
void AcquireTempStringLock();
void ReleaseTempStringLock();

// Read-only view of the scratch area, for diagnostics and tests.
struct TempStringStats {
  size_t baseSize;
  int32_t capacity;
  uint32_t remaining;
  int32_t overflowBlocks;
};
TempStringStats GetTempStringStats();

// The string lock, for callers that must keep string records steady.
void StringLock_Enter();
void StringLock_Leave();

// Engine-allocator wrappers for extensions: QVAlloc(0) is null without a
// report; a failed allocation reports through QVError and gives null.
void* QVAlloc(size_t n);
void* QVRealloc(void* p, size_t n);
void QVFree(void* p);

bool IsHexDigit(int c);
