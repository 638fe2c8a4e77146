#pragma once
// The one allocator of the runner: eight block pools once start-up enables
// them, C runtime heap blocks with a marked 32-byte header otherwise. Callers
// pass their source file and line; they are accepted and not recorded.
//
// Pool sizes: 8, 16, 32, 64, 128, 256, 512 and exactly 16,384 bytes; every
// other size (and every size before EnablePools) is a heap block. Heap blocks
// carry, seen from the user address p: the size at p - 24, 0xDEADC0DE at
// p - 20 and 0xBAADB00B at p - 16. Aligned blocks above 8 bytes of alignment
// are heap blocks that keep their alignment through Realloc. Any thread may
// allocate and free.
//
// The global operator new and delete (all forms) are served from here; every
// block from new is zero-filled.
#include <cstddef>
#include <cstdint>

class CBucketBase;

namespace MemoryManager {

void* Alloc(uint64_t size, const char* file, int line, bool clear);
// Null for size 0 without a report; otherwise Alloc, with the out-of-memory
// report on failure (null if the report returns).
void* CheckedAlloc(uint64_t size, const char* file, int line, bool clear);
void* Malloc(uint64_t size);
void* Calloc(uint64_t count, uint64_t size);
char* StrDup(const char* text);
void* AlignedAlloc(uint64_t size, int alignment, const char* file, int line);
void Free(void* p, bool skipStripeLock = false);
void* Realloc(void* p, uint64_t size, const char* file, int line, bool clear);
void ReallocPtr(void*& p, uint64_t size, const char* file, int line);
bool IsHeapBlock(const void* p);
CBucketBase* FindBucket(const void* p);
uint32_t PoolBlockSize(const void* p);
bool PoolFree(void* p);
void EnablePools();
int64_t PoolFreeBytes();
void ValidatePools();
using DumpCallback = void (*)(void* context, const char* name, int64_t value);
void DumpMemory(DumpCallback callback, void* context, bool quiet);
char* CaptureCallStack();

// The out-of-memory report for a request of `size` bytes: prints the memory
// statistics on the release console, then raises "Memory allocation failed:
// Attempting to allocate %llu bytes\n" through QVError (which may throw).
// For every site that allocates through Alloc and checks the result. A
// failure met while a report is already being made on the same thread is
// not reported again.
void ReportOutOfMemory(uint64_t size);

// Heap-path statistics. The two extra byte counters move with bytesInUse;
// the debug overlay shows the three as nested totals.
struct HeapCounters {
  uint64_t bytesInUse;  // sizes of the live heap blocks
  uint64_t peakBytes;  // highest bytesInUse seen (also raised by GetMemoryStats)
  uint64_t bytesTotal;
  uint32_t bytesTotal32;  // wraps around
  uint32_t blockCount;  // live heap blocks
};
HeapCounters GetHeapCounters();
// Raises the peak heap bytes to `used` when that is higher; returns the peak.
uint64_t RaisePeakHeapBytes(uint64_t used);

// Raised by ValidatePools: a free block outside its pool's slabs was found
// (the process stops right after), and the free blocks walked so far.
bool CorruptionFound();
uint64_t ValidatedFreeBlocks();

// Raised by one each frame by the frame loop (main thread).
extern uint64_t AllocatorFrameNumber;

}  // namespace MemoryManager

#define QV_ALLOC(size) MemoryManager::Alloc((size), __FILE__, __LINE__, false)
#define QV_CALLOC(size) MemoryManager::Alloc((size), __FILE__, __LINE__, true)
#define QV_FREE(p) MemoryManager::Free((p))
