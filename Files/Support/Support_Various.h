#pragma once
// Small platform services around files and time: the run's temporary and
// cache folders, folder trees, renames, file-name extensions, the current
// directory and environment as UTF-8, and the microsecond clock with the
// frame-pacing sleep. Texts handed back are new engine-allocator blocks that
// the caller frees. Messages go to the error console. The clock itself
// (Timing_GetTime) lives with the frame clock in the foundation.
#include <cstdint>

#include "Platform/FrameClock.h"

// Both texts hold at most 260 bytes with their terminator.
constexpr int kFolderTextSize = 260;
extern char g_TempDirectory[kFolderTextSize];
extern bool g_TempDirectoryMade;
extern char g_CacheDirectory[kFolderTextSize];
extern bool g_CacheDirectoryMade;

// Makes the run's temporary folder "<temp><name>.<seconds>/" (name: the
// project name, or "Kovra"), counting the number up while the folder exists,
// and opens it to the file sandbox for reading and writing.
void CreateTempDirectory();
// The per-game cache folder "<temp><project name>/", made and opened to the
// sandbox on first use; null while the project name is empty or when the
// folder cannot be made.
const char* GetCacheDirectory();

bool DirectoryExists(const char* path);
// Non-zero when the system created the folder.
int32_t CreateDirectoryUTF8(const char* path);
// Creates the folder and every missing parent; true when it exists afterwards.
bool CreateDirectoryTree(const char* path);
// Creates every missing folder up to the path's last separator.
void CreateDirectoriesForPath(const char* path);
// Deletes the folder and everything in it (read-only files included).
void DestroyDirectory(const char* path);
// Non-zero on success.
int32_t DeleteDirectoryTreeW(const char* path);
// 0 on success, -1 on failure; fails when the new name already exists.
int32_t RenameFile(const char* oldPath, const char* newPath);
// From the last "." to the end, or "".
char* GetFileExtension(const char* name);
char* GetCurrentDirectoryUTF8();
// Null when the variable is not set.
char* GetEnvironmentVariableUTF8(const char* name);

// Forgets the temporary and cache folders (the folders themselves stay).
void ResetRunFolders();

// Waits that long, at most 3 seconds. A precise sleep waits on the thread's
// timer for all but the sleep margin and spins the rest.
void Timing_Sleep(int64_t microseconds, bool precise);
