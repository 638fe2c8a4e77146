#pragma once
// The one allocator of the runner: eight block pools once start-up enables
// them, C runtime heap blocks with a marked 32-byte header otherwise. Callers
// pass their source file and line; they are accepted and not recorded.
#include <cstddef>
#include <cstdint>

class CBucketBase;

namespace MemoryManager {

void* Alloc(uint64_t size, const char* file, int line, bool clear);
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

}  // namespace MemoryManager

#define QV_ALLOC(size) MemoryManager::Alloc((size), __FILE__, __LINE__, false)
#define QV_CALLOC(size) MemoryManager::Alloc((size), __FILE__, __LINE__, true)
#define QV_FREE(p) MemoryManager::Free((p))
