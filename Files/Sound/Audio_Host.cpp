/*
 * Supplies the audio library with memory, files, logging, mutexes and threads through the function
 * tables returned at the end. The handles the library holds are plain pointers to host objects: a
 * FILE, a slot that leads to a critical section, or a CThread. Each must go back to the matching
 * close, destroy or join function, which releases what the create function allocated.
 */
#include "Files/Sound/Audio_Host.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "Files/Base/Console.h"
#include "Host/Clock/Clock.h"
#include "Host/Sync/Sync.h"
#include "Platform/CThread.h"
#include "Platform/MemoryManager.h"

void* Audio_HostAlloc(uint64_t size) {
  if (size == 0) return nullptr;
  return MemoryManager::CheckedAlloc(size, __FILE__, __LINE__, true);
}

// Rounds the start up and records the shift just below the returned address. For a start of 0x1008
// and alignment 16 the result is 0x1010, and the marker and 0x80000008 fill the eight bytes from
// 0x1008. A start that is already aligned gets no pair.
void* Audio_AlignBlock(void* raw, uint64_t alignment) {
  const uintptr_t start = reinterpret_cast<uintptr_t>(raw);
  const uintptr_t aligned = (start + alignment - 1) & ~static_cast<uintptr_t>(alignment - 1);
  if (aligned != start) {
    const uint32_t words[2] = {kAudioAlignedMarker, static_cast<uint32_t>(aligned - start) | 0x80000000u};
    memcpy(reinterpret_cast<void*>(aligned - 8), words, sizeof words);
  }
  return reinterpret_cast<void*>(aligned);
}

// Asks for alignment - 1 spare bytes, so the rounded-up block still fits: 100 bytes at alignment
// 16 request 115.
void* Audio_HostAllocAligned(uint64_t alignment, uint64_t size) {
  if (size == 0) return nullptr;
  // A rounding mask only works for a power of two; anything else would hand
  // out a misaligned block.
  if (alignment == 0 || (alignment & (alignment - 1)) != 0) {
    ErrorConsole->Output("Audio_HostAllocAligned: alignment %llu is not a power of two\n",
                         static_cast<unsigned long long>(alignment));
    return nullptr;
  }
  // The allocator's blocks are 8-byte aligned: a smaller alignment never
  // moves the start, and a larger one always leaves room for the marker pair.
  void* raw = MemoryManager::CheckedAlloc(size + alignment - 1, __FILE__, __LINE__, false);
  return raw != nullptr ? Audio_AlignBlock(raw, alignment) : nullptr;
}

void Audio_HostFree(void* block) { MemoryManager::Free(block); }

// Exactly one callback runs, before this returns, and its result is passed back. An opened file is
// left open for the callback's side to close; a null path counts as a failed open.
int64_t Audio_HostFileOpen(const char* path, void* context, int64_t (*onOpened)(QVAL_FileHandle, void*),
                           int64_t (*onFailed)(void*)) {
  // Paths are UTF-8 throughout on this platform: no wide conversion.
  FILE* file = path != nullptr ? fopen(path, "rb") : nullptr;
  return file != nullptr ? onOpened(file, context) : onFailed(context);
}
int Audio_HostFileClose(QVAL_FileHandle file) { return fclose(static_cast<FILE*>(file)); }
size_t Audio_HostFileRead(void* buffer, size_t size, size_t count, QVAL_FileHandle file) {
  return fread(buffer, size, count, static_cast<FILE*>(file));
}
int Audio_HostFileSeek(QVAL_FileHandle file, int32_t offset, int origin) {
  return fseek(static_cast<FILE*>(file), offset, origin);
}
int32_t Audio_HostFileTell(QVAL_FileHandle file) { return static_cast<int32_t>(ftell(static_cast<FILE*>(file))); }

// The text is passed as an argument and not as the format, so percent signs in it are printed as
// they are.
void Audio_HostLog(int32_t, const char* text) { ErrorConsole->Output("%s", text); }

namespace {
// The platform's spin count for the library's sections; the low bits are the
// spins, the flag bit has no meaning on this platform's recursive mutex.
constexpr uint32_t kMutexSpinCount = 0x80000400u;
}  // namespace

// The handle is a small allocated slot that points to the section, so there are two blocks to
// release. If the second allocation fails, the first is freed and the caller gets null.
QVAL_MutexHandle Audio_HostMutexCreate() {
  auto** handle = static_cast<host::CriticalSection**>(Audio_HostAlloc(sizeof(host::CriticalSection*)));
  if (handle == nullptr) return nullptr;
  void* raw = MemoryManager::CheckedAlloc(sizeof(host::CriticalSection), __FILE__, __LINE__, true);
  if (raw == nullptr) {
    MemoryManager::Free(handle);
    return nullptr;
  }
  *handle = new (raw) host::CriticalSection(kMutexSpinCount);
  return handle;
}

void Audio_HostMutexDestroy(QVAL_MutexHandle handle) {
  if (handle == nullptr) return;
  auto** slot = static_cast<host::CriticalSection**>(handle);
  // The section was built in place in a raw block, so its destructor is called by hand before the
  // memory is freed; the slot goes last because it is still read until then.
  if (*slot != nullptr) {
    (*slot)->~CriticalSection();
    MemoryManager::Free(*slot);
  }
  MemoryManager::Free(slot);
}

void Audio_HostMutexLock(QVAL_MutexHandle handle) { (*static_cast<host::CriticalSection**>(handle))->Enter(); }
void Audio_HostMutexUnlock(QVAL_MutexHandle handle) { (*static_cast<host::CriticalSection**>(handle))->Leave(); }

namespace {
// Packs the function and its argument into the single pointer a thread entry receives.
struct ThreadStart {
  QVAL_ThreadFn function;
  void* argument;
};
}  // namespace

uint32_t Audio_HostThreadEntry(void* startRecord) {
  auto* start = static_cast<ThreadStart*>(startRecord);
  const QVAL_ThreadFn function = start->function;
  void* argument = start->argument;
  // Freed before the function runs, since that call may last as long as the thread; both fields
  // are therefore copied out first.
  MemoryManager::Free(start);
  return static_cast<uint32_t>(function(argument));
}

void Audio_HostThreadCreate(QVAL_ThreadHandle* out, QVAL_ThreadFn function, void* argument) {
  auto* start = static_cast<ThreadStart*>(Audio_HostAlloc(sizeof(ThreadStart)));
  if (start == nullptr) return;
  start->function = function;
  start->argument = argument;
  auto* thread = new CThread();
  *out = thread;
  thread->m_PassSelf = 0;
  // When the start fails the entry never runs to free the record, so it is freed here. The thread
  // object stays in *out, and Audio_HostThreadJoin disposes of it.
  if (!thread->Start(&Audio_HostThreadEntry, start)) MemoryManager::Free(start);
}

void Audio_HostThreadJoin(QVAL_ThreadHandle handle) {
  auto* thread = static_cast<CThread*>(handle);
  if (thread == nullptr) return;
  // A thread that never started has no handle to wait on: only its record
  // is left to free.
  if (thread->m_hThread == nullptr) {
    thread->Destroy();
    return;
  }
  // The request must precede the wait: a thread that loops until Audio_HostThreadStopRequested
  // answers true would otherwise never end. The object is destroyed only once the thread has
  // finished with it.
  thread->RequestStop();
  thread->WaitForEnd();
  thread->Destroy();
}

// Milliseconds to nanoseconds, widened first: in 32 bits the product would already wrap above 4294
// ms.
void Audio_HostSleep(uint32_t milliseconds) { host::clock::SleepFor(static_cast<int64_t>(milliseconds) * 1000000); }

bool Audio_HostThreadStopRequested(QVAL_ThreadHandle handle) {
  return static_cast<CThread*>(handle)->IsStopRequested();
}

// Built on the first call and kept until the program ends, so the library may hold on to the
// reference. The entries are matched by position and must follow the struct's field order.
const QVAL_AllocatorFunctions& Audio_HostAllocatorTable() {
  static const QVAL_AllocatorFunctions table{Audio_HostAlloc, Audio_HostAllocAligned, Audio_HostFree};
  return table;
}
const QVAL_FilesystemFunctions& Audio_HostFileTable() {
  static const QVAL_FilesystemFunctions table{Audio_HostFileOpen, Audio_HostFileClose, Audio_HostFileRead,
                                              Audio_HostFileSeek, Audio_HostFileTell};
  return table;
}
const QVAL_LoggingFunctions& Audio_HostLoggingTable() {
  static const QVAL_LoggingFunctions table{Audio_HostLog};
  return table;
}
const QVAL_MutexFunctions& Audio_HostMutexTable() {
  // Destroy, lock and unlock have the same signature, so the compiler would not notice if two of
  // them were swapped.
  static const QVAL_MutexFunctions table{Audio_HostMutexCreate, Audio_HostMutexDestroy, Audio_HostMutexLock,
                                         Audio_HostMutexUnlock};
  return table;
}
const QVAL_ThreadFunctions& Audio_HostThreadTable() {
  static const QVAL_ThreadFunctions table{Audio_HostThreadCreate, Audio_HostThreadJoin, Audio_HostSleep,
                                          Audio_HostThreadStopRequested};
  return table;
}
