/*
 * Keeps the game's script records and names, finds scripts by id, name, code index or native
 * function, and calls them. Script_Init drops an earlier load, Script_LoadChunk fills the table
 * from the package, Script_Prepare gives the records their code and runs the global init code, and
 * Script_Free releases them. A script called before Script_Prepare has no code to run. An index
 * counts table entries, while an id is the index plus FUNCTION_ID_SCRIPT_BASE. Names are borrowed
 * from the package image, which has to outlive their use here.
 */
#include "Files/Script/Script_Main.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include "Files/Base/Console.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_Main.h"
#include "Files/Code/RValue.h"
#include "Files/Code/RefString.h"
#include "Files/Code/VM_Decode.h"
#include "Files/Code/VM_Exec.h"
#include "Files/Code/Code_DebugHooks.h"
#include "Files/Base/PackageView.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Code/Code_Runner.h"
#include "Files/ScriptObject/FunctionObject.h"
#include "Files/ScriptObject/MethodCall.h"
#include "Files/ScriptObject/QVObjectBase.h"
#include "Platform/CHashMap.h"
#include "Platform/MemoryManager.h"

ScriptTableRecord ScriptTable;
// Runs parallel to ScriptTable, index for index, with an entry for null records too. Only the
// array is owned, not the texts.
ScriptNameList ScriptNames;
const uint32_t* g_GlobalInitIndices = nullptr;
int32_t g_GlobalInitCount = 0;
CCode** g_GlobalInitCode = nullptr;
QVObjectBase* g_pFunctionPrototype = nullptr;

namespace {

constexpr const char* kMissingName = "Missing Func";
constexpr const char* kUndefinedName = "<undefined>";
constexpr size_t kErrorTextLimit = 1024;

// Name to script index; keys point at the names in the package image.
CHashMap<const char*, int32_t> g_NameMap(8);

// Lookup caches, made on first use. Each keeps its answer for a key, null
// answers included.
CHashMap<int32_t, int64_t>* g_CodeIndexCache = nullptr;
PtrHashMap* g_FunctionCache = nullptr;
CHashMap<int32_t, int64_t>* g_StaticStructCache = nullptr;

// The memory comes from MemoryManager, so the map is built in place and DestroyCache calls its
// destructor by hand before freeing. Null means the cache could not be made; the lookups then scan
// on each call.
template <typename Map>
Map* MakeCache() {
  void* memory = MemoryManager::CheckedAlloc(sizeof(Map), __FILE__, __LINE__, true);
  if (memory == nullptr) return nullptr;
  Map* map = new (memory) Map();
  map->Init(8);
  return map;
}

template <typename Map>
void DestroyCache(Map*& map) {
  if (map == nullptr) return;
  map->~Map();
  MemoryManager::Free(map);
  map = nullptr;
}

// The caches answer for the records of one loaded game: a record freed with
// the table must never be answered again.
void ForgetCaches() {
  DestroyCache(g_CodeIndexCache);
  DestroyCache(g_FunctionCache);
  DestroyCache(g_StaticStructCache);
}

// Capacity goes 8, 16, 32 and so on. On failure the count stays behind, which the mismatch check
// for the next record in Script_LoadChunk reports.
bool AppendName(const char* name) {
  if (ScriptNames.count >= ScriptNames.capacity) {
    int32_t capacity = ScriptNames.capacity < 8 ? 8 : ScriptNames.capacity * 2;
    void* grown = MemoryManager::Realloc(ScriptNames.names, static_cast<uint64_t>(capacity) * sizeof(const char*),
                                         __FILE__, __LINE__, false);
    if (grown == nullptr) return false;
    ScriptNames.names = static_cast<const char**>(grown);
    ScriptNames.capacity = capacity;
  }
  ScriptNames.names[ScriptNames.count++] = name;
  return true;
}

void FreeNames() {
  MemoryManager::Free(ScriptNames.names);
  ScriptNames = ScriptNameList{};
}

const char* PackageText(const PackageView& image, uint32_t offset) {
  const char* text = image.TextAt(offset);
  return text != nullptr ? text : "";
}

// Id or plain index to a table index with a record, -1 when there is none.
int32_t IndexOf(int32_t id) {
  // With base B, both 3 and B + 3 mean entry 3. A null record gives -1 just like an index out of
  // range.
  int32_t index = id >= FUNCTION_ID_SCRIPT_BASE ? id - FUNCTION_ID_SCRIPT_BASE : id;
  if (index < 0 || index >= ScriptTable.count || ScriptTable.items == nullptr) return -1;
  return ScriptTable.items[index] != nullptr ? index : -1;
}

const char* NameOf(int32_t index) {
  if (index < 0 || index >= ScriptTable.count || ScriptTable.items == nullptr || ScriptTable.items[index] == nullptr)
    return kUndefinedName;
  if (index >= ScriptNames.count) return kUndefinedName;
  return ScriptNames.names[index];
}

// The code list is as long as the package's list of indices.
void FreeGlobalInitCode() {
  if (g_GlobalInitCode != nullptr) {
    for (int32_t i = 0; i < g_GlobalInitCount; ++i) {
      delete g_GlobalInitCode[i];
      g_GlobalInitCode[i] = nullptr;
    }
  }
  MemoryManager::Free(g_GlobalInitCode);
  g_GlobalInitCode = nullptr;
}

}  // namespace

void Script_Init() {
  if (ScriptTable.items != nullptr) {
    ReleaseConsole->Output("Script_Init called with Script_Main_number %d\n", ScriptTable.count);
    FreeNames();
    // Nothing else owns the records of an earlier load: left in place they
    // would leak.
    for (int32_t i = 0; i < ScriptTable.count; ++i) delete ScriptTable.items[i];
    MemoryManager::Free(ScriptTable.items);
    ScriptTable = ScriptTableRecord{};
    g_NameMap.Clear(false, false);
  }
}

// The body is a count followed by one 32-bit offset per script, so the offset for entry 2 sits at
// body + 12. It leads from the image base to a record of two words, the name's offset and the code
// word. An offset of 0 leaves a null record in the table.
bool Script_LoadChunk(const uint8_t* body, const PackageView& image) {
  int32_t count = ReadLEI32(body);
  if (count < 0) count = 0;
  // A second read over a filled table replaces its records.
  for (int32_t i = 0; i < ScriptTable.count; ++i) {
    delete ScriptTable.items[i];
    ScriptTable.items[i] = nullptr;
  }
  void* table = nullptr;
  if (count > 0) {
    table = MemoryManager::Realloc(ScriptTable.items, static_cast<uint64_t>(count) * sizeof(CScript*), __FILE__,
                                   __LINE__, false);
    if (table == nullptr) return true;
  } else {
    MemoryManager::Free(ScriptTable.items);
  }
  ScriptTable.items = static_cast<CScript**>(table);
  ScriptTable.capacity = count;
  ScriptTable.count = count;
  // A report that unwinds out of the loop below leaves a table that frees cleanly.
  for (int32_t i = 0; i < count; ++i) ScriptTable.items[i] = nullptr;
  for (int32_t i = 0; i < count; ++i) {
    uint32_t recordOffset = ReadLE32(body + 4 + 4 * static_cast<size_t>(i));
    CScript* script = nullptr;
    if (recordOffset != 0) {
      script = new CScript();
      const uint8_t* record = image.base + recordOffset;
      script->name = PackageText(image, ReadLE32(record));
      uint32_t code = ReadLE32(record + 4);
      // The second word has two meanings: with a code chunk it is the code index that
      // Script_Prepare hands to CCode, without one the offset of the script's text, which is
      // copied and so owned by the record.
      if (g_CodeChunkPresent) {
        script->codeWord = code;
      } else {
        script->codeText = DuplicateString(PackageText(image, code));
        script->ownsText = true;
      }
    }
    ScriptTable.items[i] = script;
    // Names and records share one index, so the name list has to be empty when this loop starts.
    if (ScriptNames.count != i) QVError("Script_Main_names mismatch");
    const char* name = script != nullptr ? script->name : kMissingName;
    AppendName(name);
    if (script != nullptr) g_NameMap.Insert(name, i);
  }
  return true;
}

bool Script_Prepare() {
  // The shared prototype of function objects: made here at the latest, so
  // no script runs before it exists.
  GetMethodPrototype();
  for (int32_t i = 0; i < ScriptTable.count; ++i) {
    CScript* script = ScriptTable.items[i];
    if (script == nullptr) continue;
    // Script text is not compiled here: without a code chunk the first record found reports an
    // error, and preparation ends before global init code runs.
    if (!g_CodeChunkPresent) {
      const char* last = g_ErrorLast != nullptr ? g_ErrorLast->Text() : "";
      QVError("COMPILATION ERROR in Script: %s\n%s", i < ScriptNames.count ? ScriptNames.names[i] : "", last);
      return false;
    }
    if (script->code == nullptr) script->code = new CCode(static_cast<int32_t>(script->codeWord));
  }
  if (DebuggerState.waitRequest) {
    ReleaseConsole->Output("Waiting for debugger to connect...\n");
    // Until the IDE has logged in and sent its breakpoints; a server that
    // goes meanwhile (the IDE's quit) ends the wait.
    while ((DebuggerState.waitRequest || !DebuggerState.breakpointsReceived) && DebuggerState.attached != nullptr) {
      TickDebugger();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  FreeGlobalInitCode();
  if (g_GlobalInitCount > 0) {
    g_GlobalInitCode = static_cast<CCode**>(MemoryManager::CheckedAlloc(
        static_cast<uint64_t>(g_GlobalInitCount) * sizeof(CCode*), __FILE__, __LINE__, true));
    if (g_GlobalInitCode == nullptr) return true;
  }
  auto* global = reinterpret_cast<CInstance*>(GlobalObject);
  for (int32_t i = 0; i < g_GlobalInitCount; ++i) {
    // Init code may itself end the game; the rest is then skipped, which still counts as success.
    if (PendingRoomChange == kRoomChangeGameEnd) return true;
    CCode* code = new CCode(static_cast<int32_t>(g_GlobalInitIndices[i]));
    g_GlobalInitCode[i] = code;
    RValue result;
    SetRValueUndefined(&result);
    // The code runner answers true whatever happens; a run that failed
    // shows in the error flag it cleared before starting.
    bool ran = Code_Execute(global, global, code, &result);
    FreeRValue(&result);
    // A failed init script is reported and the loop goes on with the next; lowering the flag keeps
    // the failure from being seen by code that runs later.
    if (!ran || g_ErrorFlag) {
      QVError("%s", g_ErrorLast != nullptr ? g_ErrorLast->Text() : "");
      g_ErrorFlag = false;
    }
  }
  return true;
}

void Script_Free() {
  ReleaseConsole->Output("Script_Free called with %d and global %d\n", ScriptTable.count, g_GlobalInitCount);
  for (int32_t i = 0; i < ScriptTable.count; ++i) {
    delete ScriptTable.items[i];
    ScriptTable.items[i] = nullptr;
  }
  MemoryManager::Free(ScriptTable.items);
  ScriptTable = ScriptTableRecord{};
  FreeNames();
  FreeGlobalInitCode();
  g_NameMap.Clear(false, false);
  ForgetCaches();
}

bool Script_Exists(int32_t id) { return IndexOf(id) >= 0; }

// Answers with a pointer into the stored name, past the prefix when there is one, so the caller
// has nothing to free. An id or a plain index will do.
const char* Script_GetName(int32_t id) {
  int32_t index = IndexOf(id);
  if (index < 0) return kUndefinedName;
  const char* name = index < ScriptNames.count ? ScriptNames.names[index] : kUndefinedName;
  if (strncmp(name, kScriptNamePrefix, kScriptNamePrefixLength) == 0) name += kScriptNamePrefixLength;
  return name;
}

// Gives an index, not an id, and needs the name exactly as stored, prefix included. Null records
// are not in the map.
int32_t Script_Find(const char* name) {
  if (name == nullptr) return -1;
  auto* slot = g_NameMap.Find(name);
  return slot != nullptr ? slot->value : -1;
}

// Takes the name with or without the prefix and gives an id: a match at entry 5 answers
// FUNCTION_ID_SCRIPT_BASE + 5. The walk runs backwards, so of two equal names the later entry
// wins.
int32_t Script_FindIdByName(const char* name) {
  if (name == nullptr) return -1;
  char prefixed[1024];
  snprintf(prefixed, sizeof prefixed, "%s%s", kScriptNamePrefix, name);
  for (int32_t i = ScriptNames.count - 1; i >= 0; --i) {
    const char* entry = ScriptNames.names[i];
    if (strcmp(entry, prefixed) == 0 || strcmp(entry, name) == 0) return i + FUNCTION_ID_SCRIPT_BASE;
  }
  return -1;
}

// Appends without clearing the list, and counts null records too, so an id from here can still
// fail Script_Exists.
void Script_ListIds(std::vector<int32_t>* ids) {
  for (int32_t i = 0; i < ScriptTable.count; ++i) ids->push_back(FUNCTION_ID_SCRIPT_BASE + i);
}

// Ask after Script_Prepare: before it no script has code, and the null found then is remembered
// until Script_Free. A cache hit ends the search even when its value is null.
CScript* Script_FindByCodeIndex(int32_t codeIndex) {
  if (g_CodeIndexCache == nullptr) g_CodeIndexCache = MakeCache<CHashMap<int32_t, int64_t>>();
  if (g_CodeIndexCache != nullptr) {
    if (auto* hit = g_CodeIndexCache->Find(codeIndex)) return reinterpret_cast<CScript*>(hit->value);
  }
  CScript* found = nullptr;
  for (int32_t i = 0; i < ScriptTable.count && found == nullptr; ++i) {
    CScript* script = ScriptTable.items[i];
    if (script != nullptr && script->code != nullptr && script->code->index == codeIndex) found = script;
  }
  if (g_CodeIndexCache != nullptr) g_CodeIndexCache->Insert(codeIndex, reinterpret_cast<int64_t>(found));
  return found;
}

CScript* Script_FindByFunction(void* function) {
  if (g_FunctionCache == nullptr) g_FunctionCache = MakeCache<PtrHashMap>();
  if (g_FunctionCache != nullptr) {
    if (auto* hit = g_FunctionCache->Find(function)) return static_cast<CScript*>(hit->value);
  }
  CScript* found = nullptr;
  for (int32_t i = 0; i < ScriptTable.count && found == nullptr; ++i) {
    CScript* script = ScriptTable.items[i];
    if (script != nullptr && script->nativeEntry != nullptr && script->nativeEntry == function) found = script;
  }
  if (g_FunctionCache != nullptr) g_FunctionCache->Insert(function, found);
  return found;
}

// The index is tried as a script first; only when that gives no record is it taken as a code index
// and looked up in the list from g_pFirstCode. The object is made on the first request and stored
// on the script or code, so later requests get the same one.
QVObjectBase* Script_GetStaticStruct(int32_t functionId) {
  if (functionId < FUNCTION_ID_SCRIPT_BASE) return nullptr;
  int32_t index = functionId - FUNCTION_ID_SCRIPT_BASE;
  if (g_StaticStructCache == nullptr) g_StaticStructCache = MakeCache<CHashMap<int32_t, int64_t>>();
  if (g_StaticStructCache != nullptr) {
    if (auto* hit = g_StaticStructCache->Find(index)) return reinterpret_cast<QVObjectBase*>(hit->value);
  }
  QVObjectBase* found = nullptr;
  if (CScript* script = Script_Get(index)) {
    if (script->staticStruct == nullptr) script->staticStruct = AllocMethodObject();
    found = script->staticStruct;
  } else {
    for (CCode* code = g_pFirstCode; code != nullptr; code = code->next) {
      if (code->index != index) continue;
      if (code->staticStruct == nullptr) code->staticStruct = AllocMethodObject();
      found = code->staticStruct;
      break;
    }
  }
  if (g_StaticStructCache != nullptr) g_StaticStructCache->Insert(index, reinterpret_cast<int64_t>(found));
  return found;
}

// Ids below FUNCTION_ID_SCRIPT_BASE index the builtin table, the others the scripts. False means
// that there was nothing to call or that the script failed; in the second case result holds the
// text ERROR.
bool Script_Perform(int32_t id, CInstance* self, CInstance* other, int32_t argc, RValue* result, RValue* args) {
  // The arguments the call gives stand for the running function's while it
  // lasts (VM_CurrentArguments).
  struct Restore {
    RValue* arguments;
    int32_t count;
    bool given;
    // A destructor does the restoring, so the caller's arguments come back on each return below
    // and also when a call unwinds.
    ~Restore() {
      g_Arguments = arguments;
      g_ArgumentCount = count;
      g_ArgumentsGiven = given;
    }
  } restore{g_Arguments, g_ArgumentCount, g_ArgumentsGiven};
  g_Arguments = args;
  g_ArgumentCount = argc;
  g_ArgumentsGiven = true;

  if (id < FUNCTION_ID_SCRIPT_BASE) {
    // A name registered without a handler has nothing to call.
    if (id < 0 || id >= g_BuiltinCount || g_BuiltinTable[id].handler == nullptr) return false;
    struct CurrentBuiltin {
      BuiltinFunction* previous;
      ~CurrentBuiltin() { g_pCurrentBuiltin = previous; }
    } current{g_pCurrentBuiltin};
    g_pCurrentBuiltin = &g_BuiltinTable[id];
    Function_CallWithAtLeast(g_BuiltinTable[id].handler, Function_LeastArguments(id), result, self, other, argc, args);
    return true;
  }
  int32_t index = id - FUNCTION_ID_SCRIPT_BASE;
  CScript* script = Script_Get(index);
  if (script == nullptr) return false;
  CCode* code = script->code;
  // Without code (the scripts are not prepared yet) there is nothing to run.
  if (code == nullptr) return false;
  // Nothing is run in these cases, yet the call counts as a success, with result and args left as
  // the caller set them.
  if (code->nativeEntry != nullptr || (code->body != nullptr && code->body->length == 0)) return true;

  bool ran = Code_Execute(self, other, code, result);
  bool ok = ran && !g_ErrorFlag;
  if (!ok) {
    FreeRValue(result);
    result->v64 = 0;
    result->flags = 0;
    result->kind = VALUE_UNSET;
    CreateRValueString(result, "ERROR");
    // The message is built while g_ErrorLast still holds the old text, and only then is that
    // string released. When an enclosing script fails in turn, its line goes in front: script B,
    // then script A, then the error. Text beyond 1023 characters is cut.
    char text[kErrorTextLimit];
    snprintf(text, sizeof text, "In script %s:\n%s", NameOf(index), g_ErrorLast != nullptr ? g_ErrorLast->Text() : "");
    RValue last;
    CreateRValueString(&last, text);
    ReleaseRefStringSafe(g_ErrorLast);
    // The reference held by last passes to g_ErrorLast, so last must not be freed.
    g_ErrorLast = last.pRefString;
  }
  // Reached after success and failure alike, but only once a script has run; the builtin path and
  // the early returns above do not reset args.
  for (int32_t i = 0; args != nullptr && i < argc; ++i) {
    ReplaceRValueUndefined(&args[i]);
  }
  return ok;
}
