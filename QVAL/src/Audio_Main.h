#pragma once
// The audio library's public calls: the host's five service tables, start,
// stop and the per-frame updates, result codes and the last-error text.
// Every call comes from the host's main thread.
#include <cstddef>
#include <cstdint>

// Result codes of every public call.
constexpr int32_t QVAL_OK = 0;
constexpr int32_t QVAL_ERROR_FAILED = 1;
constexpr int32_t QVAL_ERROR_NOT_INITIALISED = 2;
constexpr int32_t QVAL_ERROR_INVALID_ARGUMENT = 3;  // a null pointer or a missing table entry
constexpr int32_t QVAL_ERROR_REFUSED = 4;
constexpr int32_t QVAL_ERROR_BAD_INDEX = 5;
constexpr int32_t QVAL_ERROR_BAD_INSTANCE = 6;
constexpr int32_t QVAL_ERROR_BAD_VALUE = 7;
constexpr int32_t QVAL_NO_EVENT = 8;

// Id ranges: assets from 0, buffer sounds, play queues and streams by the
// hundred thousand, voices from the base up.
constexpr int32_t QVAL_BUFFER_SOUND_BASE = 100000;
constexpr int32_t QVAL_QUEUE_BASE = 200000;
constexpr int32_t QVAL_STREAM_BASE = 300000;
constexpr int32_t QVAL_VOICE_BASE = 400000;

using QVAL_FileHandle = void*;
using QVAL_MutexHandle = void*;
using QVAL_ThreadHandle = void*;
using QVAL_ThreadFn = int (*)(void* arg);

// Sample memory. Only the size reaches alloc; alignedAlloc must be given but
// the library never calls it.
struct QVAL_AllocatorFunctions {
  void* (*alloc)(uint64_t size);
  void* (*alignedAlloc)(uint64_t alignment, uint64_t size);
  void (*free)(void* block);
};

// open calls on_open with the opened file, or on_fail, and returns what the
// continuation returned. Offsets and positions are 32-bit.
struct QVAL_FilesystemFunctions {
  int64_t (*open)(const char* path, void* context, int64_t (*on_open)(QVAL_FileHandle file, void* context),
                  int64_t (*on_fail)(void* context));
  int (*close)(QVAL_FileHandle file);
  size_t (*read)(void* destination, size_t elementSize, size_t elementCount, QVAL_FileHandle file);
  int (*seek)(QVAL_FileHandle file, int32_t offset, int origin);
  int32_t (*tell)(QVAL_FileHandle file);
};

// Levels: 1 notices, 2 errors, 3 warnings, 4 notes, 5 trace. The text holds
// at most 1,023 characters.
struct QVAL_LoggingFunctions {
  void (*log)(int32_t level, const char* text);
};

// Mutexes are recursive for their owning thread.
struct QVAL_MutexFunctions {
  QVAL_MutexHandle (*create)();
  void (*destroy)(QVAL_MutexHandle mutex);
  void (*lock)(QVAL_MutexHandle mutex);
  void (*unlock)(QVAL_MutexHandle mutex);
};

// join asks the thread to stop (stopRequested then answers true), waits for
// it to end and releases the handle.
struct QVAL_ThreadFunctions {
  void (*create)(QVAL_ThreadHandle* out, QVAL_ThreadFn fn, void* arg);
  void (*join)(QVAL_ThreadHandle thread);
  void (*sleep)(uint32_t milliseconds);
  bool (*stopRequested)(QVAL_ThreadHandle thread);
};

// Null installs the built-in set. A table with a null entry is refused with
// code 3 and the table in force stays.
int32_t QVAL_SetAllocatorFunctions(const QVAL_AllocatorFunctions* functions);
int32_t QVAL_SetFilesystemFunctions(const QVAL_FilesystemFunctions* functions);
int32_t QVAL_SetLoggingFunction(const QVAL_LoggingFunctions* functions);
int32_t QVAL_SetMutexFunctions(const QVAL_MutexFunctions* functions);
int32_t QVAL_SetThreadFunctions(const QVAL_ThreadFunctions* functions);
// The file table in force.
const QVAL_FilesystemFunctions* QVAL_GetFilesystemFunctions();

// Start, stop and the updates always answer 0; their problems go to the log.
int32_t QVAL_Init();
int32_t QVAL_Quit();
int32_t QVAL_Tick();
int32_t QVAL_SubTick();
int32_t QVAL_Suspend();
int32_t QVAL_Unsuspend();
int32_t QVAL_DevicePause();
int32_t QVAL_DeviceResume();

// The 1,024-byte text of the latest failure; successes leave it alone.
const char* QVAL_GetLastErrorText();

// A change of the output device: the next QVAL_Tick reopens it. Safe from
// any thread.
void QVAL_RequestDeviceReset();
