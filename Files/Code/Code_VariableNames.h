#pragma once
// Variable-name tables: names of the game's own variables and members to ids
// (100,000 + n) and back. Ids below 100,000 are built-in variables (the
// built-in table and its name map). Main thread only.
#include <cstdint>

#include "Files/Code/VM_EntryEpoch.h"
#include "Platform/CHashMap.h"

using VariableNameMap = CHashMap<const char*, int32_t>;
using VariableNameSlot = VariableNameMap::Slot;

// A counted array of name pointers.
struct VariableNameTable {
  char** names = nullptr;
  int32_t capacity = 0;
  int32_t count = 0;
};

// Global variable numbers to names; entry n of the instance table names the
// id 100,000 + n. Both own their names.
extern VariableNameTable g_GlobalVariableNames;
extern VariableNameTable g_InstanceVariableNames;
// Names added while running when the package carries no name tables.
extern VariableNameTable g_RuntimeVariableNames;
// Name to id; the keys are copies owned by the map. Null until sized.
extern VariableNameMap* g_VariableNameMap;
// Set while the package carries variable-name tables; picks the name source
// of Variable_GetName. Packages without tables clear it.
extern bool g_PackageSuppliesVariableNames;

// Frees both name arrays and allocates them at the given capacities, with a
// new, empty name map.
void Variable_InitNameTables(int32_t globalCount, int32_t instanceCount);
// Everything the tables hold, for shutdown and tests.
void Variable_FreeNameTables();

// While the variable chunk is read: a global's index, a known id, a built-in
// index, or a new id entered in the instance table and the map.
int32_t Variable_RegisterName(const char* name);
// Name -> id in the map (a copy of the name is kept; an entry is replaced).
void Variable_MapName(const char* name, int32_t id);
// The map, then the built-in names; -1 when unknown.
int32_t Variable_GetId(const char* name);
// As Variable_GetId, adding an unknown name.
int32_t Variable_GetOrAddId(const char* name);
// The map only; -1 when unknown.
int32_t Variable_LookupId(const char* name);
int32_t Variable_FindGlobalIndex(const char* name);
// The map slot of a name (value = id, key, hash), or null.
VariableNameSlot* Variable_FindName(const char* name);
// Slot index of a name in any string-keyed map, -1 when absent.
int32_t StringMap_FindIndex(const VariableNameMap* map, const char* name);
// Never null except for an instance-table index past its capacity.
const char* Variable_GetName(int32_t id);
// Appends a copy of the name to the instance table (growing it to 1.5 x + 1);
// returns its index (the id is 100,000 + index).
int32_t Variable_AddName(const char* name);

int32_t Variable_FindRuntimeName(const char* name);
int32_t Variable_AddRuntimeName(const char* name);
int32_t Variable_GetOrAddRuntimeId(const char* name);
// Built-in names first; kinds 0, 1, 2 and 4 then the map; -1 otherwise.
int32_t Variable_LookupByKind(const char* name, int32_t kind);

// The variable id of a member name, adding the name when new; -1 for null.
int32_t ResolveMemberId(const char* name);
// The same without adding: -1 when neither table knows the name.
int32_t FindMemberId(const char* name);
// FindMemberId of a name asked often (a hot path's fixed name): the id the
// name map or the built-in table gave (or that neither knows it) is kept
// while both are unchanged.
struct MemberIdCache {
  uint64_t generation = 0;  // 0: nothing kept
  int32_t id = -1;
};
// Changes with every entry or id the name map takes, with the map itself and
// with every name the built-in table takes or lets go.
// Never 0.
extern uint64_t g_NameMapGeneration;
// Moves the names to a new generation. The function entries go with it:
// under new names "length" may get another id, and a call checks its kept
// entry against one counter the less.
inline void NextNameMapGeneration() {
  ++g_NameMapGeneration;
  ForgetFunctionEntries();
}
int32_t FindMemberIdUncached(const char* name, MemberIdCache* cache);
// Inline: the kept id is read on every method call.
inline int32_t FindMemberId(const char* name, MemberIdCache* cache) {
  if (cache->generation == g_NameMapGeneration) return cache->id;
  return FindMemberIdUncached(name, cache);
}

// An 8-entry pointer list.
struct PointerList {
  void** items = nullptr;
  int32_t capacity = 0;
  int32_t count = 0;
};
void PointerList_Init(PointerList* list);
void PointerList_Free(PointerList* list);
