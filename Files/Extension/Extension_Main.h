#pragma once
// The extension tables the call instruction and the builtin registry read,
// and the interface table handed to native extensions.
#include <cstdint>
#include <unordered_map>

struct RValue;
class CInstance;

// Per extension function index (function id - 500,000): its kind and its
// library function index. Only the ids that functions have are held, so an
// id of any size binds for what its one entry costs.
enum : int32_t { EXTENSION_KIND_LIBRARY = 0, EXTENSION_KIND_FUNCTION = 2 };
struct ExtensionBinding {
  int32_t kind;
  int32_t libraryIndex;
};
struct ExtensionFunctionTable {
  int64_t count = 0;  // the highest id + 1 of the last preparation; 0 before
  std::unordered_map<int32_t, ExtensionBinding> bindings;
  // Null for an id outside 0 .. count - 1 or one that nothing binds.
  const ExtensionBinding* Find(int32_t id) const;
};
extern ExtensionFunctionTable g_ExtensionFunctionTable;

// The package's extensions as the "EXTN" chunk describes them. Texts are
// owned copies (null stays null); arrays own their records.
constexpr int32_t EXTENSION_ARGUMENT_TYPES = 16;
constexpr uint32_t EXTENSION_TYPE_STRING = 1;
constexpr uint32_t EXTENSION_TYPE_NUMBER = 2;

class CExtensionFunction {
 public:
  virtual ~CExtensionFunction();
  char* name = nullptr;
  char* externalName = nullptr;
  uint32_t kind = 0;
  int32_t id = 0;
  int32_t argumentCount = -1;  // as stored, also above 16
  uint32_t argumentTypes[EXTENSION_ARGUMENT_TYPES] = {2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2};
  uint32_t resultType = EXTENSION_TYPE_NUMBER;
};

class CExtensionFile {
 public:
  virtual ~CExtensionFile();
  void ResizeFunctions(int32_t n);
  char* fileName = nullptr;
  uint32_t kind = 0;
  char* initName = nullptr;
  char* finalName = nullptr;
  int32_t functionCount = 0;
  CExtensionFunction** functions = nullptr;
};

// An option's stored value is base64 text; its kind says how it reads.
enum ExtensionOptionKind : int32_t {
  EXTENSION_OPTION_BOOL = 0,
  EXTENSION_OPTION_NUMBER = 1,
  EXTENSION_OPTION_STRING = 2
};
class CExtensionOption {
 public:
  virtual ~CExtensionOption();
  char* name = nullptr;
  char* value = nullptr;  // base64, decoded on every read
  uint32_t kind = 0;
};

class CExtension {
 public:
  CExtension() { Clear(); }
  virtual ~CExtension();
  // Frees everything and takes a fresh "temp%d" internal name: one draw of
  // the game's random sequence.
  void Clear();
  void ResizeFiles(int32_t n);
  void ResizeOptions(int32_t n);
  char* name = nullptr;
  char* version = nullptr;
  char* internalName = nullptr;
  char* extra = nullptr;
  int32_t fileCount = 0;
  CExtensionFile** files = nullptr;
  int32_t optionCount = 0;
  CExtensionOption** options = nullptr;
};

// The extensions in package order; a slot may be null.
struct ExtensionTable {
  int32_t count;
  CExtension** items;
};
extern ExtensionTable g_Extensions;

// Destroys every record and empties the table (a new package, tests).
void Extension_FreeTable();
// The record of a slot; null for an empty slot or an index outside the table.
CExtension* Extension_Get(int32_t index);
// The id of the first function of that exact name (extensions, files,
// functions in order); -1 when none.
int32_t Extension_FindFunctionId(const char* name);

void Extension_Call(CInstance* self, CInstance* other, int32_t libraryIndex, int32_t argc, RValue* args,
                    RValue* result);
// False, with the result untouched, for an id bound to no native function.
bool Extension_CallFunction(CInstance* self, CInstance* other, int32_t functionId, int32_t argc, RValue* args,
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

// Fills all 100 positions; a fresh copy for each initialiser call.
void InitRunnerInterface(QVRunnerInterface* table);
// The save-area prefix entry 88 hands out, from the runner's folders.
void Extension_SetSavePrePend(const char* (*source)());
