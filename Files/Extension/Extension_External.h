#pragma once
// Native libraries loaded by name and the functions defined in them, called
// through libffi with a call description prepared at definition. Call types
// 0 (plain name) and 1 ("_%s@%d") are C functions taking doubles and texts;
// type 2 (the script-style export) has the builtin shape (result, self,
// other, count, arguments).
#include <cstdint>
#include <string>

struct RValue;
class CInstance;

constexpr int32_t EXTERNAL_MAX_ARGS = 16;
constexpr int32_t EXTERNAL_PATH_SIZE = 1024;
constexpr uint32_t EXTERNAL_CALL_PLAIN = 0;
constexpr uint32_t EXTERNAL_CALL_DECORATED = 1;
constexpr uint32_t EXTERNAL_CALL_BUILTIN = 2;
constexpr uint32_t EXTERNAL_KIND_REAL = 0;
constexpr uint32_t EXTERNAL_KIND_STRING = 1;

struct ExternalCallDescription;
struct CExternalFunction {
  char* library;  // the text the definition was made under
  void* handle;  // null after External_Free: calls give 0
  char* functionName;
  void* address;
  uint32_t callType;
  int32_t argumentCount;
  uint32_t argumentKinds[EXTERNAL_MAX_ARGS];
  uint32_t resultKind;
  // Up to 4 arguments: units digit 1 (number result) or 2 (string), the
  // digit of 10^(i+1) the same for argument i. 5 to 16 numbers: the count
  // times 1,000,000 plus the result digit.
  int32_t signature;
  ExternalCallDescription* description;  // types 0 and 1
};

// The entry of an external function index; null outside the table.
const CExternalFunction* External_Get(int32_t index);
int32_t External_Count();

// One attempt for one file name: the path resolved (save area, read area,
// the name as written) goes to out; a loaded entry under that path gives its
// handle again.
void* External_LoadLibraryFile(const char* name, char* out, int32_t outSize);
// The name, then its alternative names; the failure, with the file's
// diagnosis, goes to the release console. The path buffer (1,024 bytes)
// holds the path resolved for the name as written.
void* External_LoadLibrary(const char* name, char* pathBuffer);
// Releases the library name resolves to: its entries lose their handles.
void External_Free(const char* name);
// The index of the definition (an earlier one of the same name and library
// is reused), or -1 after the message.
int32_t External_Define(void* handle, const char* library, const char* name, int32_t argc, const uint32_t* kinds,
                        uint32_t resultKind);
// Releases every library and entry (shutdown, tests).
void External_FreeAll();

// The runner's own view of why a library file does not load; "" when the
// file looks loadable (the system's text then explains).
std::string DiagnoseLibraryFile(const char* path);
const char* MachineTypeName(uint32_t machine);
// The number of file examinations made (tests: the failure cache).
int32_t External_DiagnosisCount();

// The options file's "PreGraphicsInitFile" list ('|'-separated): the first
// present file is loaded and its "PreGraphicsInitialisation" called with
// the argument text.
void Extension_RunPreGraphicsLibrary(const char* list, const char* argument);
