#pragma once
// The file functions the audio library reads sound files through, handed
// over by the engine.
#include <cstddef>
#include <cstdint>

struct QVAL_FilesystemFunctions {
  void* (*open)(const char* path, void* context, void* (*onOpened)(void* file, void* context),
                void* (*onFailed)(void* context));
  void (*close)(void* file);
  size_t (*read)(void* buffer, size_t elementSize, size_t elementCount, void* file);
  int (*seek)(void* file, int32_t offset, int origin);
  long (*tell)(void* file);
};

// The library's log; null restores standard error.
void QVAL_SetLoggingFunction(void (*log)(const char* text));

// Installs the table for all file access; refuses (false, with a message on
// the library's log) a table with any entry missing.
bool QVAL_SetFilesystemFunctions(const QVAL_FilesystemFunctions* functions);
// The installed table, or null.
const QVAL_FilesystemFunctions* QVAL_GetFilesystemFunctions();
