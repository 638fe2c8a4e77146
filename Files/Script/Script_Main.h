#pragma once
// The script table: every script asset of the game, by script index, with a
// parallel list of names and a name map. Script ids seen by the language are
// 100000 + index. Also the global initialisation code that preparation runs,
// the lookups by id, name, code index and native function, and Script_Perform,
// the one way native code calls a builtin or a script by id.
// Main thread only.
#include <cstdint>
#include <vector>

#include "Files/Script/Script_Class.h"

struct RValue;
struct QVObjectBase;
struct CCode;
struct PackageView;
class CInstance;

// Compiled script names carry this prefix; names shown to scripts drop it.
constexpr const char* kScriptNamePrefix = "krl_Script_";
constexpr int kScriptNamePrefixLength = 11;

// The table (ScriptTable, Script_Get) is in the core's Code_ScriptTable.h.
// Name of each slot, parallel to the table ("Missing Func" for a null slot);
// the texts point into the package image or are constants.
struct ScriptNameList {
  const char** names = nullptr;
  int32_t capacity = 0;
  int32_t count = 0;
};
extern ScriptNameList ScriptNames;

// The global initialisation code of the package: code indices in package
// order, and the code records made for them while preparing.
extern const uint32_t* g_GlobalInitIndices;
extern int32_t g_GlobalInitCount;
extern CCode** g_GlobalInitCode;

// The prototype of every function object (class "[[Method]]"): the cache
// of GetMethodPrototype, which Script_Prepare fills at the latest.
extern QVObjectBase* g_pFunctionPrototype;

// Package loading.
void Script_Init();
// The "SCPT" body; the records and their names are in the image.
bool Script_LoadChunk(const uint8_t* body, const PackageView& image);
// Makes every script's code, the function prototype, waits for a debugger
// when asked to and runs the global initialisation code.
bool Script_Prepare();
void Script_Free();

// Lookups. Ids of 100000 and up name script id - 100000; where noted a plain
// index below 100000 is taken as the index itself.
bool Script_Exists(int32_t id);  // id or plain index
const char* Script_GetName(int32_t id);  // id or plain index; "<undefined>" when none
int32_t Script_Find(const char* name);  // index from the name map, -1 when absent
int32_t Script_FindIdByName(const char* name);  // id, with or without the prefix; -1 when absent
void Script_ListIds(std::vector<int32_t>* ids);
CScript* Script_FindByCodeIndex(int32_t codeIndex);
CScript* Script_FindByFunction(void* function);
QVObjectBase* Script_GetStaticStruct(int32_t functionId);

// Calls builtin id (below 100000) or script id - 100000 with self, other and
// the arguments. A script run consumes its arguments (each is left
// undefined); a failing script leaves "ERROR" in result and prefixes the last
// error text with "In script <name>:\n". False for unknown ids and failed runs.
bool Script_Perform(int32_t id, CInstance* self, CInstance* other, int32_t argc, RValue* result, RValue* args);
