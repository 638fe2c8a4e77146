#pragma once
// The five service tables the engine hands the audio library: allocation
// through MemoryManager, files, the error console, critical sections and
// CThreads. The library calls them from its device, decoding and capture
// threads as well as from the main thread, so each is safe to call
// concurrently and touches no script value.
#include <cstddef>
#include <cstdint>

#include "QVAL/src/Audio_Main.h"

// The marker pair written before a block that alignment moved; the engine
// allocator's free recognises it and frees the real block.
constexpr uint32_t kAudioAlignedMarker = 0x1234ABCDu;

void* Audio_HostAlloc(uint64_t size);
void* Audio_HostAllocAligned(uint64_t alignment, uint64_t size);
void Audio_HostFree(void* block);
// The start inside raw, an unaligned block of size + alignment - 1 bytes,
// rounded up to the alignment (a power of two), with the marker pair before
// it when it moved.
void* Audio_AlignBlock(void* raw, uint64_t alignment);

int64_t Audio_HostFileOpen(const char* path, void* context, int64_t (*onOpened)(QVAL_FileHandle, void*),
                           int64_t (*onFailed)(void*));
int Audio_HostFileClose(QVAL_FileHandle file);
size_t Audio_HostFileRead(void* buffer, size_t size, size_t count, QVAL_FileHandle file);
int Audio_HostFileSeek(QVAL_FileHandle file, int32_t offset, int origin);
int32_t Audio_HostFileTell(QVAL_FileHandle file);

void Audio_HostLog(int32_t level, const char* text);

QVAL_MutexHandle Audio_HostMutexCreate();
void Audio_HostMutexDestroy(QVAL_MutexHandle handle);
void Audio_HostMutexLock(QVAL_MutexHandle handle);
void Audio_HostMutexUnlock(QVAL_MutexHandle handle);

void Audio_HostThreadCreate(QVAL_ThreadHandle* out, QVAL_ThreadFn function, void* argument);
void Audio_HostThreadJoin(QVAL_ThreadHandle thread);
void Audio_HostSleep(uint32_t milliseconds);
bool Audio_HostThreadStopRequested(QVAL_ThreadHandle thread);
uint32_t Audio_HostThreadEntry(void* startRecord);

const QVAL_AllocatorFunctions& Audio_HostAllocatorTable();
const QVAL_FilesystemFunctions& Audio_HostFileTable();
const QVAL_LoggingFunctions& Audio_HostLoggingTable();
const QVAL_MutexFunctions& Audio_HostMutexTable();
const QVAL_ThreadFunctions& Audio_HostThreadTable();
