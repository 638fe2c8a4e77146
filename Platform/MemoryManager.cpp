/*
 * Serves memory requests, global new and delete among them, from fixed-size pools for small and
 * 16384-byte blocks and from the host heap for the rest. A heap block carries a 32-byte header,
 * while a pool block is known by its address lying in a registered slab range. A free therefore
 * needs just the pointer: the range table is searched first, and the header marks are read after
 * that. Slabs are themselves heap blocks, made by AllocSlab and entered in the table by
 * RegisterPool. Before EnablePools requests go to the heap, and those blocks can still be freed
 * afterwards.
 */
#include "Platform/MemoryManager.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <new>

#include "Host/Crash/CallStack.h"
#include "Host/Heap/Heap.h"
#include "Host/Process/Exit.h"
#include "Host/Sync/Sync.h"
#include "Platform/Bucket.h"
#include "Platform/MemoryStats.h"
#include "Platform/Report.h"

namespace {

constexpr uint32_t kHeapMark1 = 0xDEADC0DE;
constexpr uint32_t kHeapMark2 = 0xBAADB00B;
constexpr uint32_t kAlignedMark = 0x1234ABCD;
constexpr uint32_t kAlignedFlag = 0x80000000u;
// HeapAlloc, HeapRelease and the readers of the header all count from this size; the marks are
// found at fixed distances back from the user address.
constexpr uint64_t kHeaderBytes = 32;
constexpr int kBaseAlignment = 8;  // of every pool and heap block
// Must stay a power of two: StripeFor picks a stripe by masking with this count less one.
constexpr int kStripeCount = 32;
constexpr int kFatalExitCode = 1;

// All allocator state is constant-initialised: operator new runs
// during static initialisation, before any dynamic initialiser of this file.
constinit CBucket8 g_Pool8;
constinit CBucket16 g_Pool16;
constinit CBucket32 g_Pool32;
constinit CBucket64 g_Pool64;
constinit CBucket128 g_Pool128;
constinit CBucket256 g_Pool256;
constinit CBucket512 g_Pool512;
constinit CBucket16K g_Pool16K;

constinit std::atomic<bool> g_PoolsEnabled{false};

// FindBucket reads an array of these as one flat run of 64-bit numbers, so the struct must hold
// these two words and nothing else. Its search also relies on the ranges being sorted by start and
// not overlapping.
struct SlabRange {
  uint64_t start;
  uint64_t end;  // inclusive
};
// Set once the table below is ready. While it is clear FindBucket answers null without touching
// the lock or the table.
constinit std::atomic<bool> g_RangeTableCreated{false};
constinit host::SlimLock g_RangeLock;
SlabRange* g_Ranges = nullptr;
int32_t g_RangeCount = 0;
int32_t g_RangeCapacity = 0;

constinit std::atomic<host::SlimLock*> g_HeapLock{nullptr};
// Used only when the C heap cannot spare the few bytes of the heap lock.
constinit host::SlimLock g_HeapLockFallback;

// Heap statistics, under the heap lock.
uint64_t g_HeapBytesInUse = 0;
uint64_t g_PeakHeapBytes = 0;
uint64_t g_HeapBytesTotal = 0;
// Wraps at 4 GiB. A free takes away the same truncated size that the allocation added, so the
// count stays consistent: a block of 4 GiB + 16 bytes adds 16 and later subtracts 16.
uint32_t g_HeapBytesTotal32 = 0;
uint32_t g_HeapBlockCount = 0;

constinit std::atomic<bool> g_StripesReady{false};
constinit host::SlimLock g_StripeCreateLock;
host::SlimLock* g_Stripes[kStripeCount] = {};

constinit std::atomic<bool> g_CorruptionFound{false};
constinit std::atomic<uint64_t> g_ValidatedFreeBlocks{0};

// Depth of out-of-memory reports on this thread: the report itself allocates,
// and a failure inside it must not start another report.
thread_local int t_ReportDepth = 0;

// Copies the bytes because header fields are not all naturally aligned: the 64-bit zero, for one,
// starts 20 bytes into the header.
uint32_t Load32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
uint64_t Load64(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
void Store32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, sizeof v); }
void Store64(uint8_t* p, uint64_t v) { std::memcpy(p, &v, sizeof v); }

// Creates the lock on first use. Its memory comes straight from the host heap, since HeapAlloc
// needs this very lock. When several threads race, the compare-exchange lets one pointer win; a
// loser frees its own attempt and returns the winner, which the failed exchange left in expected.
host::SlimLock& HeapLock() {
  host::SlimLock* lock = g_HeapLock.load(std::memory_order_acquire);
  if (__builtin_expect(lock != nullptr, 1)) return *lock;
  void* raw = host::heap::Alloc(sizeof(host::SlimLock));
  host::SlimLock* fresh = raw != nullptr ? new (raw) host::SlimLock() : &g_HeapLockFallback;
  host::SlimLock* expected = nullptr;
  if (g_HeapLock.compare_exchange_strong(expected, fresh, std::memory_order_acq_rel)) return *fresh;
  if (raw != nullptr) host::heap::Free(raw);
  return *expected;
}

// The user address p of a block whose header carries both marks.
bool HasHeapMarks(const uint8_t* p) { return Load32(p - 20) == kHeapMark1 && Load32(p - 16) == kHeapMark2; }

// The header's own user address for an aligned block, or null.
const uint8_t* AlignedBlockUser(const uint8_t* p) {
  // The word before an aligned address holds the distance back to the user address of the
  // underlying block, with bit 31 set. For example 0x80000030 means 48 bytes back. The header
  // marks found there must match too before the answer is believed.
  const uint32_t offset = Load32(p - 4);
  if ((offset & kAlignedFlag) == 0 || Load32(p - 8) != kAlignedMark) return nullptr;
  const uint8_t* user = p - (offset & ~kAlignedFlag);
  return HasHeapMarks(user) ? user : nullptr;
}

// Header (from its start): the full 64-bit size, the 32-bit size, the two
// marks, a 64-bit zero (so the word 8 bytes before the user address never
// reads as the aligned-block mark), then the alignment an aligned block was
// made with (0 for any other block; below bit 31, so it never reads as an
// aligned-block offset). The full size is kept because the 32-bit field
// cannot hold blocks of 4 GiB and more.
uint64_t HeapBlockSize(const uint8_t* user) { return Load64(user - kHeaderBytes); }
uint32_t HeapBlockAlignment(const uint8_t* user) { return Load32(user - 4); }

// Returns null on failure without a report, which is left to the callers. The statistics count the
// requested size without the 32 header bytes, and the header is complete before the pointer is
// handed out.
void* HeapAlloc(uint64_t size, bool clear) {
  if (size > UINT64_MAX - kHeaderBytes) return nullptr;
  auto* raw = static_cast<uint8_t*>(host::heap::Alloc(size + kHeaderBytes));
  if (raw == nullptr) return nullptr;
  Store64(raw, size);
  Store32(raw + 8, static_cast<uint32_t>(size));
  Store32(raw + 12, kHeapMark1);
  Store32(raw + 16, kHeapMark2);
  Store64(raw + 20, 0);
  Store32(raw + 28, 0);
  uint8_t* user = raw + kHeaderBytes;
  if (clear) std::memset(user, 0, size);
  host::SlimLock& lock = HeapLock();
  lock.Lock();
  g_HeapBytesInUse += size;
  g_HeapBytesTotal += size;
  g_HeapBytesTotal32 += static_cast<uint32_t>(size);
  if (g_HeapBytesInUse > g_PeakHeapBytes) g_PeakHeapBytes = g_HeapBytesInUse;
  ++g_HeapBlockCount;
  lock.Unlock();
  return user;
}

// The size has to be read first, because the header goes back to the host heap together with the
// block. The lock covers the counters alone and is released before that call.
void HeapRelease(const uint8_t* user) {
  const uint64_t size = HeapBlockSize(user);
  host::SlimLock& lock = HeapLock();
  lock.Lock();
  g_HeapBytesInUse -= size;
  g_HeapBytesTotal -= size;
  g_HeapBytesTotal32 -= static_cast<uint32_t>(size);
  --g_HeapBlockCount;
  lock.Unlock();
  host::heap::Free(const_cast<uint8_t*>(user - kHeaderBytes));
}

// The aligned form is tested before the plain one, and its header address, not p, is what gets
// released. A pointer with neither form of marks goes to the host heap as it stands and leaves the
// statistics alone.
void HeapFree(void* pointer) {
  const auto* p = static_cast<const uint8_t*>(pointer);
  if (const uint8_t* user = AlignedBlockUser(p)) {
    HeapRelease(user);
  } else if (HasHeapMarks(p)) {
    HeapRelease(p);
  } else {
    host::heap::Free(pointer);
  }
}

// Takes its memory directly from the host heap, because Alloc itself calls this function. The flag
// is tested again under the lock, so two threads cannot both create a table. After a failure the
// flag stays clear and the next Alloc with pools enabled tries again.
bool CreateRangeTable() {
  host::SlimLockGuard guard(g_RangeLock);
  if (g_RangeTableCreated.load(std::memory_order_relaxed)) return true;
  auto* table = static_cast<SlabRange*>(host::heap::Alloc(16 * sizeof(SlabRange)));
  if (table == nullptr) return false;
  g_Ranges = table;
  g_RangeCount = 0;
  g_RangeCapacity = 16;
  g_RangeTableCreated.store(true, std::memory_order_release);
  return true;
}

// The stripe locks are allocated through MemoryManager itself. The clean-up after a failure passes
// true to Free, since an ordinary Free would come back into this function while the creation lock
// is held.
bool EnsureStripes() {
  if (__builtin_expect(g_StripesReady.load(std::memory_order_acquire), 1)) return true;
  host::SlimLockGuard guard(g_StripeCreateLock);
  if (g_StripesReady.load(std::memory_order_relaxed)) return true;
  host::SlimLock* made[kStripeCount];
  for (int i = 0; i < kStripeCount; ++i) {
    void* block = MemoryManager::Alloc(sizeof(host::SlimLock), __FILE__, __LINE__, true);
    if (block == nullptr) {
      // Frees then simply run without a stripe lock; the next call tries again.
      for (int j = 0; j < i; ++j) MemoryManager::Free(made[j], true);
      return false;
    }
    made[i] = new (block) host::SlimLock();
  }
  // The full set is copied before the flag is released, so a thread that sees the flag never finds
  // a null stripe.
  std::memcpy(g_Stripes, made, sizeof made);
  g_StripesReady.store(true, std::memory_order_release);
  return true;
}

// The same address maps to the same stripe each time. Folding in the bits from 8 upwards helps
// because the lowest three bits of an 8-aligned block are zero. An address ending in 0x1248 folds
// to 0x125A, whose low five bits are 26; 26 * 7 = 182, and masking with 31 gives stripe 22.
host::SlimLock* StripeFor(const void* p) {
  const auto low = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p));
  return g_Stripes[((low >> 8) ^ low) * 7 & (kStripeCount - 1)];
}

// The out-of-memory report for a pool that could not add a slab, made after
// the pool lock is released.
template <class Pool>
void* PoolAlloc(Pool& pool, bool clear) {
  void* block = pool.Alloc(clear);
  if (block == nullptr) MemoryManager::ReportOutOfMemory(Pool::kSlabRequestBytes);
  return block;
}

void* SmallPoolAlloc(uint64_t size, bool clear) {
  // Rounds up to the next power of two. Size 100 has 57 leading zeros in 99, so index 4, the
  // 128-byte pool. Taking size - 1 keeps exact powers in their own pool: 16 gives index 1, and 17
  // gives index 2.
  const int index = size <= 8 ? 0 : 61 - __builtin_clzll(size - 1);
  switch (index) {
    case 0: return PoolAlloc(g_Pool8, clear);
    case 1: return PoolAlloc(g_Pool16, clear);
    case 2: return PoolAlloc(g_Pool32, clear);
    case 3: return PoolAlloc(g_Pool64, clear);
    case 4: return PoolAlloc(g_Pool128, clear);
    case 5: return PoolAlloc(g_Pool256, clear);
    default: return PoolAlloc(g_Pool512, clear);
  }
}

// The text goes through "%s", so a percent sign in it is not read as a format.
[[noreturn]] void FatalStop(const char* text) {
  platform::Report(platform::ReportKind::kErrorConsole, "%s", text);
  host::ExitProcess(kFatalExitCode);
}

// Raises this thread's report depth for the length of a scope, so it drops again on each way out,
// an exception included.
struct ReportDepthScope {
  ReportDepthScope() { ++t_ReportDepth; }
  ~ReportDepthScope() { --t_ReportDepth; }
  ReportDepthScope(const ReportDepthScope&) = delete;
  ReportDepthScope& operator=(const ReportDepthScope&) = delete;
};

}  // namespace

namespace MemoryManager {

uint64_t AllocatorFrameNumber = 0;

// Sizes up to 512, 0 included, and exactly 16384 go to pools; a request for 513 or 16000 bytes
// goes to the heap. If the range table cannot be created the heap serves the request, because a
// pool block could not be recognised later. A pool that fails gives null, with no second try on
// the heap.
void* Alloc(uint64_t size, const char* /*file*/, int /*line*/, bool clear) {
  if (g_PoolsEnabled.load(std::memory_order_relaxed)) {
    if (__builtin_expect(g_RangeTableCreated.load(std::memory_order_acquire), 1) || CreateRangeTable()) {
      if (size <= 512) return SmallPoolAlloc(size, clear);
      if (size == 16384) return PoolAlloc(g_Pool16K, clear);
    }
  }
  return HeapAlloc(size, clear);
}

// Null can mean two things here: a size of 0, which makes no report, or a failed allocation, which
// does.
void* CheckedAlloc(uint64_t size, const char* file, int line, bool clear) {
  if (size == 0) return nullptr;
  void* block = Alloc(size, file, line, clear);
  if (block == nullptr) ReportOutOfMemory(size);
  return block;
}

void* Malloc(uint64_t size) { return CheckedAlloc(size, __FILE__, __LINE__, false); }

void* Calloc(uint64_t count, uint64_t size) {
  uint64_t total;
  if (__builtin_mul_overflow(count, size, &total)) {
    // A product past 64 bits can never be served; report rather than wrap.
    ReportOutOfMemory(UINT64_MAX);
    return nullptr;
  }
  return CheckedAlloc(total, __FILE__, __LINE__, true);
}

char* StrDup(const char* text) {
  if (text == nullptr) return nullptr;
  // Counts the terminator, so an empty string still asks for 1 byte and does not meet the null
  // answer for size 0.
  const size_t length = std::strlen(text) + 1;
  auto* copy = static_cast<char*>(CheckedAlloc(length, __FILE__, __LINE__, true));
  if (copy != nullptr) std::memcpy(copy, text, length);
  return copy;
}

// Accepts powers of two and answers null for other alignments. The request grows by alignment - 1
// bytes, enough to move the start up to the next boundary. With alignment 64 and a block at
// 0x1010, 0x1010 + 0x3F masked down gives 0x1040, 48 bytes in. Neither clears the block nor
// reports a failure.
void* AlignedAlloc(uint64_t size, int alignment, const char* file, int line) {
  if (alignment <= 0 || (alignment & (alignment - 1)) != 0) return nullptr;
  const uint64_t extra = static_cast<uint64_t>(alignment) - 1;
  if (size > UINT64_MAX - extra) return nullptr;
  // Every block is 8-aligned. Above that the block is always a heap block,
  // whose header keeps the alignment for Realloc.
  if (alignment <= kBaseAlignment) return Alloc(size + extra, file, line, false);
  auto* raw = static_cast<uint8_t*>(HeapAlloc(size + extra, false));
  if (raw == nullptr) return nullptr;
  // Kept in the underlying block's header, where Realloc finds it whether or not the address has
  // to move.
  Store32(raw - 4, static_cast<uint32_t>(alignment));
  const uintptr_t address = reinterpret_cast<uintptr_t>(raw);
  const uintptr_t aligned = (address + extra) & ~static_cast<uintptr_t>(extra);
  if (aligned == address) return raw;
  uint8_t* result = raw + (aligned - address);
  // The gap is a non-zero multiple of 8 because the block is 8-aligned, so these two words fit in
  // the padding and do not overwrite the header. They are what lets AlignedBlockUser find the way
  // back.
  Store32(result - 8, kAlignedMark);
  Store32(result - 4, static_cast<uint32_t>(aligned - address) | kAlignedFlag);
  return result;
}

// The pool lookup must come before HeapFree: pool blocks have no header, so the bytes before one
// may belong to its neighbour. Callers already inside the allocator pass true to go without the
// stripe lock.
void Free(void* p, bool skipStripeLock) {
  if (p == nullptr) return;
  host::SlimLock* stripe = nullptr;
  if (!skipStripeLock && EnsureStripes()) {
    stripe = StripeFor(p);
    stripe->Lock();
  }
  if (CBucketBase* pool = FindBucket(p)) {
    pool->FreeBlock(p);
  } else {
    HeapFree(p);
  }
  if (stripe != nullptr) stripe->Unlock();
}

// A size that differs from the old one moves the data to a new block, even when shrinking. If the
// new block cannot be had, the result is null and the old block stays valid with its contents.
// Size 0 frees the block and returns null.
void* Realloc(void* p, uint64_t size, const char* file, int line, bool clear) {
  if (p == nullptr) {
    if (size == 0) return nullptr;
    void* block = Alloc(size, file, line, clear);
    if (block == nullptr) ReportOutOfMemory(size);
    return block;
  }
  EnsureStripes();
  const auto* bytes = static_cast<const uint8_t*>(p);
  uint64_t oldSize;
  uint32_t alignment = 0;
  // An aligned block is told first, as Free tells it: the padding before
  // its address is the heap block's own bytes, which may still hold the
  // marks of a header that stood there before.
  if (CBucketBase* pool = FindBucket(p)) {
    // This is the pool's block size, not the size once asked for: a 20-byte request sits in a
    // 32-byte block, so growing it to 32 returns the same pointer.
    oldSize = pool->BlockSize();
  } else if (const uint8_t* user = AlignedBlockUser(bytes)) {
    // The header counts the padding as well. 100 bytes at alignment 64 were requested as 163; with
    // a gap of 48, 115 bytes remain from p to the end.
    oldSize = HeapBlockSize(user) - static_cast<uint64_t>(bytes - user);
    alignment = HeapBlockAlignment(user);
  } else if (HasHeapMarks(bytes)) {
    oldSize = HeapBlockSize(bytes);
    alignment = HeapBlockAlignment(bytes);
  } else {
    FatalStop("Why are we reallocing a block that we didn't alloc?!\n");
  }
  if (size == oldSize) return p;
  if (size == 0) {
    Free(p, true);
    return nullptr;
  }
  // With clear set the new block comes zero-filled, which also zeroes the
  // grown part beyond the old size.
  void* block;
  if (alignment > kBaseAlignment) {
    block = AlignedAlloc(size, static_cast<int>(alignment), file, line);
    if (block == nullptr) {
      ReportOutOfMemory(size);
      return nullptr;
    }
    // AlignedAlloc does not clear, so the part past the old size is zeroed here; the copy below
    // fills the rest.
    if (clear && size > oldSize) std::memset(static_cast<uint8_t*>(block) + oldSize, 0, size - oldSize);
  } else {
    block = CheckedAlloc(size, file, line, clear);
    if (block == nullptr) return nullptr;
  }
  std::memcpy(block, p, std::min(oldSize, size));
  Free(p, true);
  return block;
}

void ReallocPtr(void*& p, uint64_t size, const char* file, int line) { p = Realloc(p, size, file, line, true); }

// Pool blocks are ruled out first, as they have no header to read. The mark tests read up to 20
// bytes in front of p, so that memory must be readable.
bool IsHeapBlock(const void* p) {
  if (p == nullptr || FindBucket(p) != nullptr) return false;
  const auto* bytes = static_cast<const uint8_t*>(p);
  host::SlimLockGuard guard(HeapLock());
  return HasHeapMarks(bytes) || AlignedBlockUser(bytes) != nullptr;
}

// Finds the pool whose slab contains p, or null. With ranges 100..199 and 300..399, p = 150 stops
// at 199, index 1, which is inside; p = 250 stops at 300, index 2, which is outside. The last
// address, 199, counts as inside, but a slab's own start address does not. An empty table gives
// index 0 and so null.
CBucketBase* FindBucket(const void* p) {
  if (!g_RangeTableCreated.load(std::memory_order_acquire)) return nullptr;
  const auto address = reinterpret_cast<uint64_t>(p);
  host::SlimLockGuard guard(g_RangeLock);
  // The table read as one sorted run start, end, start, end ...: an odd
  // index for the first element not below p means p lies in that range.
  const uint64_t* bounds = &g_Ranges[0].start;
  const uint64_t* found = std::lower_bound(bounds, bounds + 2 * static_cast<size_t>(g_RangeCount), address);
  if (((found - bounds) & 1) == 0) return nullptr;
  CBucketBase* owner;
  // An odd index means the element before it is the slab's start. The owning pool's pointer is
  // read 8 bytes into the slab, so a slab must hold it there by the time it is registered.
  std::memcpy(&owner, reinterpret_cast<const uint8_t*>(found[-1]) + 8, sizeof owner);
  return owner;
}

uint32_t PoolBlockSize(const void* p) {
  CBucketBase* pool = FindBucket(p);
  return pool != nullptr ? pool->BlockSize() : 0;
}

// False when p lies in no slab or when the pool refuses it. Unlike Free it takes no stripe lock
// and does not fall back to the heap.
bool PoolFree(void* p) {
  CBucketBase* pool = FindBucket(p);
  return pool != nullptr && pool->FreeBlock(p);
}

void EnablePools() {
  g_PoolsEnabled.store(true, std::memory_order_release);
  // Called for its side effect: the heap lock then exists from here on.
  HeapLock();
}

int64_t PoolFreeBytes() {
  int64_t total = 0;
  total += int64_t{g_Pool8.FreeCount()} * 8;
  // The count is widened before the multiplication, so the product is formed in 64 bits.
  total += int64_t{g_Pool16.FreeCount()} * 16;
  total += int64_t{g_Pool32.FreeCount()} * 32;
  total += int64_t{g_Pool64.FreeCount()} * 64;
  total += int64_t{g_Pool128.FreeCount()} * 128;
  total += int64_t{g_Pool256.FreeCount()} * 256;
  total += int64_t{g_Pool512.FreeCount()} * 512;
  total += int64_t{g_Pool16K.FreeCount()} * 16384;
  total += g_VMStackChunkFreeCount.load(std::memory_order_relaxed) * kVMStackChunkBytes;
  return total;
}

void ValidatePools() {
  g_Pool8.Validate();
  g_Pool16.Validate();
  g_Pool32.Validate();
  g_Pool64.Validate();
  g_Pool128.Validate();
  g_Pool256.Validate();
  g_Pool512.Validate();
  g_Pool16K.Validate();
}

// Gives each non-zero statistic to the callback, if there is one, then prints the same figures
// unless quiet is set. Quiet does not silence the callback. A value of 1048576 prints as 1048576
// (0x00100000) bytes 1.00MB.
void DumpMemory(DumpCallback callback, void* context, bool quiet) {
  // Read without holding the heap lock: the statistics take pool locks, and
  // a pool holds its lock while it takes the heap lock for a new slab.
  uint64_t used = 0, free = 0, peak = 0;
  GetMemoryStats(&used, &free, &peak);
  struct Line {
    const char* name;
    const char* format;
    uint64_t value;
  };
  const Line lines[] = {
      {"totalUsed", "Total memory used = %lld (0x%08llx) bytes %.2fMB\n", used},
      {"free", "Free memory = %lld (0x%08llx) bytes %.2fMB\n", free},
      {"peakUsage", "Peak memory used = %lld (0x%08llx) bytes %.2fMB\n", peak},
  };
  for (const Line& line : lines) {
    if (line.value == 0) continue;
    if (callback != nullptr) callback(context, line.name, static_cast<int64_t>(line.value));
  }
  if (quiet) return;
  for (const Line& line : lines) {
    if (line.value == 0) continue;
    const float megabytes = static_cast<float>(line.value) * (1.0f / 1024.0f) * (1.0f / 1024.0f);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    platform::Report(platform::ReportKind::kReleaseConsole, line.format, static_cast<long long>(line.value),
                     static_cast<unsigned long long>(line.value), static_cast<double>(megabytes));
#pragma GCC diagnostic pop
  }
}

// Returns text that the caller must free, or null when its memory cannot be had. The numbers count
// down to 0 at the outermost captured frame: with 4 frames captured the lines read 2, 1, 0. With
// no frames to list the text is empty, not null.
char* CaptureCallStack() {
  void* frames[100];
  const int count = host::CaptureStackFrames(frames, 100);
  // frames[0] is this function; it is left out.
  constexpr size_t kLineBytes = 255 + 40;
  const size_t capacity = (count > 1 ? static_cast<size_t>(count - 1) : 0) * kLineBytes + 1;
  auto* text = static_cast<char*>(CheckedAlloc(capacity, __FILE__, __LINE__, true));
  if (text == nullptr) return nullptr;
  size_t length = 0;
  for (int i = 1; i < count; ++i) {
    char name[256];
    uint64_t symbolAddress = 0;
    host::ResolveSymbol(frames[i], name, sizeof name, &symbolAddress);
    const int written = std::snprintf(text + length, capacity - length, "%i: %s - 0x%0X\r\n", count - 1 - i, name,
                                      static_cast<unsigned>(symbolAddress));
    if (written < 0) break;
    // snprintf returns the length it wanted, which can exceed the room left. The clamp keeps
    // capacity - length from wrapping round on the next pass.
    length = std::min(capacity - 1, length + static_cast<size_t>(written));
  }
  return text;
}

// A nested call on the same thread returns at once, while other threads can still report. The
// message is built on the stack, so forming it needs no memory from the allocator that has just
// failed.
void ReportOutOfMemory(uint64_t size) {
  if (t_ReportDepth > 0) return;
  ReportDepthScope depth;
  DumpMemory(nullptr, nullptr, false);
  char message[1024];
  std::snprintf(message, sizeof message, "Memory allocation failed: Attempting to allocate %llu bytes\n",
                static_cast<unsigned long long>(size));
  platform::Report(platform::ReportKind::kRuntimeError, "%s", message);
}

HeapCounters GetHeapCounters() {
  host::SlimLockGuard guard(HeapLock());
  return HeapCounters{g_HeapBytesInUse, g_PeakHeapBytes, g_HeapBytesTotal, g_HeapBytesTotal32, g_HeapBlockCount};
}

// The peak can go up but not down: a lower value leaves it alone, and the result is the peak after
// the call.
uint64_t RaisePeakHeapBytes(uint64_t used) {
  host::SlimLockGuard guard(HeapLock());
  if (used > g_PeakHeapBytes) g_PeakHeapBytes = used;
  return g_PeakHeapBytes;
}

bool CorruptionFound() { return g_CorruptionFound.load(std::memory_order_relaxed); }
uint64_t ValidatedFreeBlocks() { return g_ValidatedFreeBlocks.load(std::memory_order_relaxed); }

// Relies on the range table having been created, which Alloc sees to before it uses a pool. On
// false the table is as it was and the slab is not in it, so FindBucket would not recognise its
// blocks.
bool RegisterPool(uint64_t start, uint64_t end) {
  host::SlimLockGuard guard(g_RangeLock);
  // Grows by half while one slot is still spare: at 15 ranges the capacity of 16 becomes 24. The
  // global pointer changes after success alone, so a failure keeps the old table.
  if (g_RangeCount + 1 >= g_RangeCapacity) {
    const int32_t capacity = g_RangeCapacity * 3 / 2;
    void* grown = host::heap::Realloc(g_Ranges, static_cast<size_t>(capacity) * sizeof(SlabRange));
    if (grown == nullptr) return false;
    g_Ranges = static_cast<SlabRange*>(grown);
    g_RangeCapacity = capacity;
  }
  int32_t index = 0;
  while (index < g_RangeCount && g_Ranges[index].start <= start && g_Ranges[index].start != 0) ++index;
  // Opens a gap at the sorted position, which the binary search in FindBucket depends on. The two
  // regions overlap, so this has to be memmove.
  std::memmove(&g_Ranges[index + 1], &g_Ranges[index], static_cast<size_t>(g_RangeCount - index) * sizeof(SlabRange));
  g_Ranges[index] = SlabRange{start, end};
  ++g_RangeCount;
  return true;
}

void AddValidatedFreeBlocks(uint32_t count) { g_ValidatedFreeBlocks.fetch_add(count, std::memory_order_relaxed); }

// The flag is set first because FatalStop does not return. The text is built in a stack buffer, so
// no allocation is made here from a damaged pool.
void ReportPoolCorruption(uint32_t blockSize, const void* block) {
  g_CorruptionFound.store(true, std::memory_order_relaxed);
  char text[128];
  std::snprintf(text, sizeof text, "Heap corruption: free block %p of the %u-byte pool lies outside its slabs\n", block,
                blockSize);
  FatalStop(text);
}

// Goes to HeapAlloc and not Alloc, which could route a slab request back into a pool. Slabs
// therefore count in the heap statistics, and FreeSlab must release them.
void* AllocSlab(uint64_t bytes) { return HeapAlloc(bytes, false); }

void FreeSlab(void* slab) { HeapFree(slab); }

}  // namespace MemoryManager

// The global allocation operators. Blocks from new are zero-filled. A request
// of 0 bytes still gets a distinct block, and a failed request throws
// std::bad_alloc after the out-of-memory report: new never answers null.
namespace {

// Size 0 becomes 1 because CheckedAlloc answers null for 0, which would be taken for a failure
// here.
void* NewBlock(size_t size) {
  void* block = MemoryManager::CheckedAlloc(size == 0 ? 1 : size, __FILE__, __LINE__, true);
  if (block == nullptr) throw std::bad_alloc();
  return block;
}

// Catches whatever is thrown on the way, the report included, since an exception leaving a
// noexcept function would end the program.
void* NewBlockNoThrow(size_t size) noexcept {
  try {
    return MemoryManager::CheckedAlloc(size == 0 ? 1 : size, __FILE__, __LINE__, true);
  } catch (...) {
    return nullptr;
  }
}

// AlignedAlloc neither reports nor clears, so both are done here to match NewBlock.
void* NewAligned(size_t size, std::align_val_t alignment) {
  const auto align = static_cast<size_t>(alignment);
  const uint64_t request = size == 0 ? 1 : size;
  // The limit is 2^30, the largest power of two that fits the int parameter; a larger alignment
  // counts as a failed request.
  void* block =
      align <= 0x40000000 ? MemoryManager::AlignedAlloc(request, static_cast<int>(align), __FILE__, __LINE__) : nullptr;
  if (block == nullptr) {
    MemoryManager::ReportOutOfMemory(request);
    throw std::bad_alloc();
  }
  std::memset(block, 0, request);
  return block;
}

// The out-of-memory report has already been made inside NewAligned by the time its exception turns
// into null.
void* NewAlignedNoThrow(size_t size, std::align_val_t alignment) noexcept {
  try {
    return NewAligned(size, alignment);
  } catch (...) {
    return nullptr;
  }
}

}  // namespace

// The array and single forms share one path, so blocks carry no sign of which form made them.
void* operator new(size_t size) { return NewBlock(size); }
void* operator new[](size_t size) { return NewBlock(size); }
void* operator new(size_t size, const std::nothrow_t&) noexcept { return NewBlockNoThrow(size); }
void* operator new[](size_t size, const std::nothrow_t&) noexcept { return NewBlockNoThrow(size); }
void* operator new(size_t size, std::align_val_t alignment) { return NewAligned(size, alignment); }
void* operator new[](size_t size, std::align_val_t alignment) { return NewAligned(size, alignment); }
void* operator new(size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
  return NewAlignedNoThrow(size, alignment);
}
void* operator new[](size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
  return NewAlignedNoThrow(size, alignment);
}

// All forms of delete pass on just the address. The size and alignment arguments are not needed,
// because the range table or the block's header tells how it was made. Null is accepted, as Free
// returns at once for it.
void operator delete(void* p) noexcept { MemoryManager::Free(p, false); }
void operator delete[](void* p) noexcept { MemoryManager::Free(p, false); }
void operator delete(void* p, size_t) noexcept { MemoryManager::Free(p, false); }
void operator delete[](void* p, size_t) noexcept { MemoryManager::Free(p, false); }
void operator delete(void* p, const std::nothrow_t&) noexcept { MemoryManager::Free(p, false); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { MemoryManager::Free(p, false); }
void operator delete(void* p, std::align_val_t) noexcept { MemoryManager::Free(p, false); }
void operator delete[](void* p, std::align_val_t) noexcept { MemoryManager::Free(p, false); }
void operator delete(void* p, size_t, std::align_val_t) noexcept { MemoryManager::Free(p, false); }
void operator delete[](void* p, size_t, std::align_val_t) noexcept { MemoryManager::Free(p, false); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { MemoryManager::Free(p, false); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { MemoryManager::Free(p, false); }
