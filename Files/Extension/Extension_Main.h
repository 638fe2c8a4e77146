#pragma once
// The extension tables the call instruction and the builtin registry read,
// and the interface table handed to native extensions.
#include <cstdint>

struct RValue;
class CInstance;

// Per extension function index (function id - 500,000): its kind and its
// library function index.
enum : int32_t { EXTENSION_KIND_LIBRARY = 0, EXTENSION_KIND_FUNCTION = 2 };
struct ExtensionFunctionTable {
  int32_t count;
  int32_t* kinds;
  int32_t* libraryIndex;
};
extern ExtensionFunctionTable g_ExtensionFunctionTable;

struct ExtensionFunction {
  const char* name;
  int32_t id;
};
struct ExtensionFile {
  ExtensionFunction* functions;
  int32_t functionCount;
};
// An option's stored value is text; its kind says how it reads.
enum ExtensionOptionKind : int32_t {
  EXTENSION_OPTION_BOOL = 0,
  EXTENSION_OPTION_NUMBER = 1,
  EXTENSION_OPTION_STRING = 2
};
struct ExtensionOption {
  const char* name;
  const char* value;
  int32_t kind;
};
struct Extension {
  const char* name;
  ExtensionFile* files;
  int32_t fileCount;
  const char* version;
  ExtensionOption* options;
  int32_t optionCount;
};
// The loaded extensions in load order; owned by the extension loader.
struct ExtensionList {
  Extension* items;
  int32_t count;
};
extern ExtensionList g_ExtensionList;

// Searches extensions, their files and their functions in order; exact,
// case-sensitive names. Writes the first match's function id.
bool Extension_FindFunction(const char* name, int32_t* outId);

void Extension_Call(CInstance* self, CInstance* other, int32_t libraryIndex, int32_t argc, RValue* args,
                    RValue* result);
void Extension_CallFunction(CInstance* self, CInstance* other, int32_t functionId, int32_t argc, RValue* args,
                            RValue* result);

// The table handed to extensions. Positions are fixed: extensions index it.
constexpr int RUNNER_INTERFACE_SIZE = 100;
struct QVRunnerInterface {
  void* entries[RUNNER_INTERFACE_SIZE];
};
enum RunnerInterfaceSlot : int {
  RI_ErrorConsolePrintf = 0,
  RI_QVError = 3,
  RI_QVAlloc = 4,
  RI_QVRealloc = 5,
  RI_QVFree = 6,
  RI_DuplicateString = 7,
  RI_QVGB = 8,
  RI_QVGF = 9,
  RI_QVGR = 10,
  RI_QVGI32 = 11,
  RI_QVGU32 = 12,
  RI_QVGI64 = 13,
  RI_QVGPtr = 14,
  RI_QVGPtrOrInt = 15,
  RI_QVGS = 16,
  RI_RValueToBool = 17,
  RI_RValueToReal = 18,
  RI_RValueToPtr = 19,
  RI_RValueToInt64 = 20,
  RI_RValueToInt32 = 21,
  RI_RValueToHashAny = 22,
  RI_SetVariableArrayElement = 23,
  RI_GetVariableArrayElement = 24,
  RI_AssignRValue = 25,
  RI_GetRValueKind = 26,
  RI_SetRValueString = 28,
  RI_Script_FindIdByName = 30,
  RI_Script_Perform = 31,
  RI_Function_Find = 32,
  RI_PostAsyncEvent = 45,
  RI_PostAsyncEventWithBuffer = 46,
  RI_CreateDsMap = 47,
  RI_DsMapAddDouble = 48,
  RI_DsMapAddString = 49,
  RI_Buffer_Create = 53,
  RI_DsListCreate = 56,
  RI_DsMapAddList = 57,
  RI_DsListAddMap = 58,
  RI_DsMapClear = 59,
  RI_DsListClear = 60,
  RI_FileExistsInReadArea = 61,
  RI_DsListAddInt64 = 66,
  RI_GetRValueKindName = 71,
};

// Fills the positions of the operations the runtime has; the others stay null
// until their subsystems set them.
void InitRunnerInterface(QVRunnerInterface* table);
