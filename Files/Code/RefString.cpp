/*
 * Manages the memory behind script text: counted string records, the growing StringBuilder, and a
 * scratch area shared by all threads. A record and its text are separate blocks, and the last
 * release frees both, except a text marked as not owned. Scratch strings are cut one after another
 * from a current block, with larger blocks chained on when it runs out. RecycleTempStrings ends
 * the life of every scratch string handed out before it, so it must run only when none is still in
 * use. The scratch functions share g_Temp under one recursive lock.
 */
#include "Files/Code/RefString.h"

#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>

#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Text.h"
#include "Files/Code/RValue.h"
#include "Platform/MemoryManager.h"

namespace {

// Shared by the records of CreateRValueEmptyString, whose kNotOwned length keeps it from being
// freed.
const char kEmptyText[] = "";

// A lock made on first use and never deleted; recursive like the platform's
// critical sections, since string code may be re-entered from reports.
struct LockRecord {
  std::recursive_mutex mutex;
};

LockRecord* MakeLockRecord() {
  void* mem = MemoryManager::CheckedAlloc(sizeof(LockRecord), __FILE__, __LINE__, true);
  return mem != nullptr ? new (mem) LockRecord() : nullptr;
}

LockRecord* StringLock() {
  // The static is initialized once even when threads race to it; a failed allocation is remembered
  // as null and not tried again.
  static LockRecord* record = MakeLockRecord();
  return record;
}

LockRecord* TempStringLock() {
  static LockRecord* record = MakeLockRecord();
  return record;
}

// Without a lock record the area is used unlocked.
class TempLockScope {
 public:
  TempLockScope() : record_(TempStringLock()) {
    if (record_ != nullptr) record_->mutex.lock();
  }
  ~TempLockScope() {
    if (record_ != nullptr) record_->mutex.unlock();
  }
  TempLockScope(const TempLockScope&) = delete;
  TempLockScope& operator=(const TempLockScope&) = delete;

 private:
  LockRecord* record_;
};

// Each overflow block begins with the link to the previous one.
struct OverflowBlock {
  OverflowBlock* previous;
};
constexpr size_t kOverflowHeader = sizeof(OverflowBlock);

// The current block is the base or the newest overflow block: cursor is its next free byte and
// remaining counts the bytes from there to its end. Capacity is the size the area has grown to,
// which differs from baseSize once a frame has overflowed. Last is the one allocation that can
// still be given back.
struct TempArea {
  char* base = nullptr;
  size_t baseSize = 0;
  int32_t capacity = 0;
  char* cursor = nullptr;
  uint32_t remaining = 0;
  char* last = nullptr;
  OverflowBlock* overflow = nullptr;
};
TempArea g_Temp;

void ReportAllocationFailure(uint64_t size) {
  MemoryManager::DumpMemory(nullptr, nullptr, false);
  QVError("Memory allocation failed: Attempting to allocate %llu bytes\n", static_cast<unsigned long long>(size));
}

// A new record with one reference over text; null after a reported failure.
RefCountedString* NewRecord(const char* text) {
  void* mem = MemoryManager::CheckedAlloc(sizeof(RefCountedString), __FILE__, __LINE__, false);
  if (mem == nullptr) return nullptr;
  const size_t length = text != nullptr ? strlen(text) : 0;
  // The limit leaves room for the terminator within a positive int32.
  if (length > static_cast<size_t>(INT32_MAX) - 1) {
    // The length field cannot say it; the sign bit would mark it unowned.
    MemoryManager::Free(mem);
    ReportAllocationFailure(length + 1);
    return nullptr;
  }
  char* copy = nullptr;
  if (text != nullptr) {
    copy = static_cast<char*>(QVAlloc(length + 1));
    if (copy == nullptr) {
      // The record was allocated first, so it has to go back when its text cannot be had.
      MemoryManager::Free(mem);
      return nullptr;
    }
    memcpy(copy, text, length + 1);
  }
  // The global form is needed: the class declares its own operator new, which hides placement new.
  return ::new (mem) RefCountedString(copy, static_cast<int32_t>(length));
}

}  // namespace

RefCountedString::~RefCountedString() {
  // Only the text is ours to give back here: the deleting form frees the
  // record itself, so this must not go through ReleaseRefString.
  if (refCount.fetch_sub(1, std::memory_order_acq_rel) == 1) {
    if (length >= 0 && text != nullptr) QVFree(text);
    text = nullptr;
    length = 0;
  }
}

void* RefCountedString::operator new(size_t size) {
  void* p = MemoryManager::CheckedAlloc(size, __FILE__, __LINE__, true);
  // An operator new that may throw must not return null, as the constructor would then run on it.
  if (p == nullptr) throw std::bad_alloc();
  return p;
}

void RefCountedString::operator delete(void* p) {
  if (p != nullptr) MemoryManager::Free(p);
}

void ReleaseRefString(RefCountedString* record) {
  if (record == nullptr) return;
  // With two holders the first call sees 2 and returns, and the second sees 1 and frees.
  if (record->refCount.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
  if (record->length >= 0 && record->text != nullptr) QVFree(record->text);
  record->text = nullptr;
  record->length = 0;
  // The count is already 0: free the memory without running the destructor.
  MemoryManager::Free(record);
}

// Gives a bare text block without a record; the caller frees it with QVFree.
char* DuplicateString(const char* text) {
  if (text == nullptr) return nullptr;
  const size_t length = strlen(text);
  char* copy = static_cast<char*>(QVAlloc(length + 1));
  if (copy != nullptr) memcpy(copy, text, length + 1);
  return copy;
}

// The text must not point into the string v holds, which is released before the copy is made. If
// the allocation fails, v is still a string, with a null record.
void SetRValueString(RValue* v, const char* text) {
  const uint32_t kind = GetRValueKind(v);
  if (kind == VALUE_STRING || kind == VALUE_ARRAY || kind == VALUE_OBJECT) FreeRValue(v);
  v->v64 = 0;
  v->flags = 0;
  v->kind = VALUE_STRING;
  v->pRefString = NewRecord(text);
}

void CreateRValueString(RValue* v, const char* text) {
  v->kind = VALUE_STRING;
  // Null first, so v is already a valid string value should NewRecord report a failure.
  v->pRefString = nullptr;
  v->pRefString = NewRecord(text);
}

void CreateRValueEmptyString(RValue* v) {
  v->kind = VALUE_STRING;
  v->pRefString = nullptr;
  void* mem = MemoryManager::CheckedAlloc(sizeof(RefCountedString), __FILE__, __LINE__, false);
  if (mem == nullptr) return;
  v->pRefString = ::new (mem) RefCountedString(const_cast<char*>(kEmptyText), RefCountedString::kNotOwned);
}

// Grows by half, or to one and a half times the need when that is not enough. With 9 bytes of
// capacity and 5 in use, a request for 10 first gives 13, short of the 15 needed, so the block
// becomes 22. Growth moves the text, so earlier addresses into it go stale.
char* StringBuilder::Reserve(uint32_t n) {
  // Signed arithmetic matters: an empty builder has 0 - 0 - 1 = -1 bytes free, where unsigned
  // would wrap to a huge number.
  if (static_cast<int64_t>(n) <= static_cast<int64_t>(capacity) - length - 1) return data + length;
  uint64_t grown = (static_cast<uint64_t>(capacity != 0 ? capacity : n) * 3) / 2;
  const uint64_t needed = static_cast<uint64_t>(length) + n;
  if (grown < needed) grown = (needed * 3) / 2;
  if (grown < needed || grown > UINT32_MAX) {
    ReportAllocationFailure(grown);
    return nullptr;
  }
  char* block = static_cast<char*>(QVAlloc(grown));
  if (block == nullptr) return nullptr;
  if (data != nullptr) {
    memcpy(block, data, capacity);
    QVFree(data);
  }
  data = block;
  capacity = static_cast<uint32_t>(grown);
  // A builder that only reserved still reads as the text so far, never as
  // whatever the fresh block held.
  if (length < capacity) data[length] = 0;
  return data + length;
}

void StringBuilder::Append(const char* text) {
  if (text == nullptr) return;
  const size_t size = strlen(text) + 1;
  if (size > UINT32_MAX) {
    ReportAllocationFailure(size);
    return;
  }
  // The size includes the terminator, but length does not, so the next piece overwrites it: "ab"
  // then "cd" is written at 0 and 2, leaving a length of 4.
  char* at = Reserve(static_cast<uint32_t>(size));
  if (at == nullptr) return;
  memcpy(at, text, size);
  length += static_cast<uint32_t>(size) - 1;
}

StringBuilder& StringBuilder::AppendInt(int32_t value) {
  // The longest text, -2147483648, takes 11 characters and the terminator.
  char text[12];
  const int n = snprintf(text, sizeof text, "%d", value);
  char* at = Reserve(static_cast<uint32_t>(n) + 1);
  if (at == nullptr) return *this;
  memcpy(at, text, static_cast<size_t>(n) + 1);
  length += static_cast<uint32_t>(n);
  return *this;
}

void StringBuilder::FromRValue(const RValue* value) {
  TextBlock text(256);
  if (text.Append(value)) Append(text.Text());
}

// Leaves the builder empty and ready for use again; the destructor relies on this too.
void StringBuilder::Free() {
  if (data != nullptr) QVFree(data);
  data = nullptr;
  capacity = 0;
  length = 0;
}

// Slices are packed byte by byte with no alignment, so they suit text only. A first request for
// 100 makes a block of 150 and leaves 50; a following request for 60 does not fit and chains a
// block of 225, and the 50 bytes stay unused until the recycle.
char* AllocTempString(size_t n) {
  TempLockScope lock;
  TempArea& a = g_Temp;
  if (n > a.remaining || a.cursor == nullptr) {
    // Up to this size, n * 3 / 2 still fits the int32 capacity.
    if (n > static_cast<size_t>(INT32_MAX) / 2) {
      ReportAllocationFailure(n);
      return nullptr;
    }
    int64_t capacity = (static_cast<int64_t>(a.capacity) * 3) / 2;
    if (capacity < static_cast<int64_t>(n)) capacity = (static_cast<int64_t>(n) * 3) / 2;
    if (capacity > INT32_MAX) capacity = INT32_MAX;
    // A first request for 0 bytes still needs a block, so that the cursor is not null.
    if (capacity == 0) capacity = 1;
    void* mem =
        MemoryManager::CheckedAlloc(static_cast<uint64_t>(capacity) + kOverflowHeader, __FILE__, __LINE__, false);
    if (mem == nullptr) return nullptr;
    auto* block = static_cast<OverflowBlock*>(mem);
    block->previous = a.overflow;
    a.overflow = block;
    a.capacity = static_cast<int32_t>(capacity);
    a.cursor = static_cast<char*>(mem) + kOverflowHeader;
    a.remaining = static_cast<uint32_t>(capacity);
  }
  a.last = a.cursor;
  a.cursor += n;
  a.remaining -= static_cast<uint32_t>(n);
  return a.last;
}

// Only one step can be undone: after allocating A then B, freeing B works, but freeing A
// afterwards is ignored because last is already null. Ignored strings simply wait for the recycle.
void FreeTempString(const void* p) {
  TempLockScope lock;
  TempArea& a = g_Temp;
  if (p == nullptr || p != a.last) return;
  a.remaining += static_cast<uint32_t>(a.cursor - a.last);
  a.cursor = a.last;
  a.last = nullptr;
}

void RecycleTempStrings() {
  TempLockScope lock;
  TempArea& a = g_Temp;
  while (a.overflow != nullptr) {
    OverflowBlock* previous = a.overflow->previous;
    MemoryManager::Free(a.overflow);
    a.overflow = previous;
  }
  // The base takes the size of the newest block, not the sum: after blocks of 150 and 225 it
  // becomes 225, and the next frame starts with that much in one piece.
  if (static_cast<size_t>(a.capacity) != a.baseSize) {
    void* base = MemoryManager::Realloc(a.base, static_cast<uint64_t>(a.capacity), __FILE__, __LINE__, false);
    if (base != nullptr) {
      a.base = static_cast<char*>(base);
      a.baseSize = static_cast<size_t>(a.capacity);
    } else {
      // Keep the old base; the frame grows again from it.
      a.capacity = static_cast<int32_t>(a.baseSize);
    }
  }
  // Set from the base again, since the reallocation may have moved it and the overflow blocks are
  // gone.
  a.cursor = a.base;
  a.remaining = static_cast<uint32_t>(a.baseSize);
  a.last = nullptr;
}

// Holds the scratch area across several calls. The lock is recursive, so the same thread can still
// allocate meanwhile, but each acquire needs its own release on that thread.
void AcquireTempStringLock() {
  LockRecord* record = TempStringLock();
  if (record != nullptr) record->mutex.lock();
}

void ReleaseTempStringLock() {
  LockRecord* record = TempStringLock();
  if (record != nullptr) record->mutex.unlock();
}

TempStringStats GetTempStringStats() {
  TempLockScope lock;
  int32_t blocks = 0;
  for (OverflowBlock* b = g_Temp.overflow; b != nullptr; b = b->previous) ++blocks;
  return TempStringStats{g_Temp.baseSize, g_Temp.capacity, g_Temp.remaining, blocks};
}

// Nested enters on one thread are allowed and need as many leaves.
void StringLock_Enter() {
  LockRecord* record = StringLock();
  if (record != nullptr) record->mutex.lock();
}

void StringLock_Leave() {
  LockRecord* record = StringLock();
  if (record != nullptr) record->mutex.unlock();
}

void* QVAlloc(size_t n) {
  if (n == 0) return nullptr;
  void* p = MemoryManager::Alloc(n, __FILE__, __LINE__, false);
  if (p == nullptr) ReportAllocationFailure(n);
  return p;
}

// Passes a null result on without a report of its own, so the caller must check it before dropping
// the old pointer.
void* QVRealloc(void* p, size_t n) { return MemoryManager::Realloc(p, n, __FILE__, __LINE__, false); }

void QVFree(void* p) {
  if (p != nullptr) MemoryManager::Free(p);
}

bool IsHexDigit(int c) {
  static const char kLower[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  static const char kUpper[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  // Stops at 16, so only 0 to 9 and a to f in either case match; "g" sits at index 16 and is never
  // compared.
  for (int i = 0; i < 16; ++i)
    if (c == kLower[i] || c == kUpper[i]) return true;
  return false;
}
