#pragma once
// Native libraries loaded by name and the functions declared in them, called
// through libffi. Call types 0 and 1 are plain C functions taking doubles
// and texts; type 2 has the builtin shape (result, self, other, count,
// arguments).
#include <cstdint>

struct RValue;
class CInstance;

constexpr int32_t EXTERNAL_MAX_ARGS = 16;
constexpr int32_t EXTERNAL_CALL_BUILTIN = 2;
constexpr int32_t EXTERNAL_KIND_REAL = 0;
constexpr int32_t EXTERNAL_KIND_STRING = 1;

// Finds a loaded library by name or loads it from the game's files (the
// resolved path goes into pathBuffer, 1,024 bytes); null, with the reason on
// the error console, when it cannot be loaded.
void* ExternalLibrary_Load(const char* name, char* pathBuffer);
// Unloads the library; its declarations stay but call nothing (they give 0).
void ExternalLibrary_Free(const char* name);
// The index of the declaration (reused for the same library and function
// name), or -1 when the symbol is missing or a limit is broken.
int32_t ExternalFunction_Define(void* library, const char* libraryName, const char* functionName, int32_t callType,
                                int32_t argc, const int32_t* kinds, bool resultIsString);
// Unloads every library and forgets every declaration (shutdown).
void ExternalLibrary_FreeAll();
