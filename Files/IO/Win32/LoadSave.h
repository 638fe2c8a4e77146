#pragma once
// Where script file names lead. Every name a script hands to the runner is
// resolved here, once for reading and once for writing, and the file sandbox
// is kept: by default a game reads only from its own folder and writes only
// into its save area, plus the places opened to it explicitly (the run's
// temporary and cache folders, files picked in file dialogs, extension
// requests). Paths are UTF-8.
#include <cstdint>
#include <cstdio>
#include <string>

// Size of the caller's buffer for a resolved path, terminator included.
constexpr int kLoadSavePathSize = 2048;

// One allowed place: exactly one path, or (isPrefix) every path that begins
// with it. New entries go to the head; none is removed during a run.
struct AllowedPath {
  AllowedPath* next;
  char* path;
  uint8_t isPrefix;
};
extern AllowedPath* g_AllowedReadPaths;
extern AllowedPath* g_AllowedWritePaths;

// Inside the game folder and the save area, both resolutions spell a missing
// path's parts as an existing entry that differs only in case spells them.
// 0, or -1 for a null name or a path that does not fit the buffer. The output
// is the path to read, empty when the name is refused.
int LoadSave_ResolveReadPath(char* out, const char* name);
// 0, or -1 for a null or empty name, a refused one or one that does not fit.
// The output is the path to write, empty when refused.
int LoadSave_ResolveSavePath(char* out, const char* name);

// The path is the save area or the game folder itself, or holds one of them.
bool LoadSave_IsAreaRoot(const char* path);

bool LoadSave_IsPathAllowed(const AllowedPath* list, const char* path);
// Pushes an entry; returns the entry's own copy of the path.
const char* AddAllowedPath(AllowedPath*& list, const char* path, uint8_t isPrefix);
// Empties both lists (shutdown; tests).
void LoadSave_FreeAllowedPaths();

// The file can be opened for binary reading.
bool LoadSave_FileExists(const char* path);
bool FileExistsInReadArea(const char* name);
// The saved file of that name, else the included one; "" when neither exists.
std::string LoadSave_FindFile(const char* name);
// The whole file plus a terminating zero byte in a new engine block; null
// when it cannot be opened (or is too large for a 32-bit size).
uint8_t* LoadSave_ReadFile(const char* path, int32_t* size);
// Writes a whole file into the save area, making its folders first.
bool LoadSave_WriteFile(const char* name, const void* data, int32_t size);
bool LoadSave_DeleteFile(const char* name);

// Called on a job thread with the file's bytes (null and 0 when missing);
// the data is freed after the call, so keep a copy.
using LoadSaveReadCallback = void (*)(void* data, int32_t size, void* userData);
bool LoadSave_ReadFileAsync(const char* name, LoadSaveReadCallback callback, void* userData);

FILE* FOpenUTF8(const char* path, const char* mode);

// The sandbox is on unless the package switched it off; always on in
// live-wallpaper mode.
bool LoadSave_SandboxEnabled();
