// Variable-name tables: the game's own variable names and their ids.
#include "Files/Code/Code_VariableNames.h"

#include <cstring>
#include <new>

#include "Files/Code/RefString.h"
#include "Files/Variable/Variable_BuiltIn.h"
#include "Platform/MemoryManager.h"

VariableNameTable g_GlobalVariableNames;
VariableNameTable g_InstanceVariableNames;
VariableNameTable g_RuntimeVariableNames;
VariableNameMap* g_VariableNameMap = nullptr;
bool g_PackageSuppliesVariableNames = true;

uint64_t g_NameMapGeneration = 1;

namespace {

constexpr int32_t kNameMapCapacity = 8;

void FreeTable(VariableNameTable* table) {
  if (table->names != nullptr) {
    for (int32_t i = 0; i < table->count; ++i) MemoryManager::Free(table->names[i]);
    MemoryManager::Free(table->names);
  }
  table->names = nullptr;
  table->capacity = 0;
  table->count = 0;
}

void AllocTable(VariableNameTable* table, int32_t capacity) {
  if (capacity <= 0) return;
  table->names = static_cast<char**>(
      MemoryManager::CheckedAlloc(sizeof(char*) * static_cast<uint64_t>(capacity), __FILE__, __LINE__, true));
  if (table->names != nullptr) table->capacity = capacity;
}

// Appends a copy of name; the index, or -1 when memory runs out.
int32_t AppendCopy(VariableNameTable* table, const char* name) {
  if (table->count >= table->capacity) {
    const int64_t grown = static_cast<int64_t>(table->capacity) * 3 / 2 + 1;
    if (grown > (1 << 28)) return -1;
    void* fresh =
        MemoryManager::Realloc(table->names, sizeof(char*) * static_cast<uint64_t>(grown), __FILE__, __LINE__, false);
    if (fresh == nullptr) return -1;
    table->names = static_cast<char**>(fresh);
    table->capacity = static_cast<int32_t>(grown);
  }
  char* copy = DuplicateString(name);
  if (copy == nullptr) return -1;
  table->names[table->count] = copy;
  return table->count++;
}

void FreeNameMap() {
  NextNameMapGeneration();
  if (g_VariableNameMap == nullptr) return;
  g_VariableNameMap->ForEach([](const char* key, int32_t) { MemoryManager::Free(const_cast<char*>(key)); });
  g_VariableNameMap->~VariableNameMap();
  MemoryManager::Free(g_VariableNameMap);
  g_VariableNameMap = nullptr;
}

VariableNameMap* NameMap() {
  if (g_VariableNameMap == nullptr) {
    void* mem = MemoryManager::CheckedAlloc(sizeof(VariableNameMap), __FILE__, __LINE__, true);
    if (mem == nullptr) return nullptr;
    g_VariableNameMap = new (mem) VariableNameMap(kNameMapCapacity);
    g_VariableNameMap->Init();
  }
  return g_VariableNameMap;
}

// Enters name -> id, keeping a copy of the name as the key; an existing
// entry keeps its key and takes the id.
void MapName(const char* name, int32_t id) {
  VariableNameMap* map = NameMap();
  if (map == nullptr || name == nullptr) return;
  NextNameMapGeneration();
  if (VariableNameSlot* slot = map->FindSlot(name)) {
    slot->value = id;
    return;
  }
  char* copy = DuplicateString(name);
  if (copy == nullptr) return;
  if (!map->Insert(copy, id)) MemoryManager::Free(copy);
}

// The id of the instance-table index, or -1 when the index is none.
int32_t IdOfIndex(int32_t index) { return index < 0 ? -1 : VARIABLE_ID_GAME_BASE + index; }

}  // namespace

void Variable_InitNameTables(int32_t globalCount, int32_t instanceCount) {
  FreeTable(&g_GlobalVariableNames);
  FreeTable(&g_InstanceVariableNames);
  AllocTable(&g_GlobalVariableNames, globalCount);
  AllocTable(&g_InstanceVariableNames, instanceCount);
  FreeNameMap();
  NameMap();
}

void Variable_FreeNameTables() {
  FreeTable(&g_GlobalVariableNames);
  FreeTable(&g_InstanceVariableNames);
  FreeTable(&g_RuntimeVariableNames);
  FreeNameMap();
}

VariableNameSlot* Variable_FindName(const char* name) {
  if (name == nullptr || g_VariableNameMap == nullptr) return nullptr;
  return g_VariableNameMap->FindSlot(name);
}

int32_t StringMap_FindIndex(const VariableNameMap* map, const char* name) {
  if (map == nullptr || name == nullptr) return -1;
  return map->FindIndex(name);
}

int32_t Variable_FindGlobalIndex(const char* name) {
  if (name == nullptr) return -1;
  for (int32_t i = 0; i < g_GlobalVariableNames.count; ++i)
    if (std::strcmp(g_GlobalVariableNames.names[i], name) == 0) return i;
  return -1;
}

int32_t Variable_RegisterName(const char* name) {
  if (name == nullptr) return -1;
  int32_t global = Variable_FindGlobalIndex(name);
  if (global >= 0) return global;
  if (VariableNameSlot* slot = Variable_FindName(name)) return slot->value;
  int32_t builtin = BuiltinVariable_Find(name);
  if (builtin >= 0) return builtin;
  // The chunk sized the table; registration never grows it.
  VariableNameTable& table = g_InstanceVariableNames;
  if (table.count >= table.capacity) return -1;
  char* copy = DuplicateString(name);
  if (copy == nullptr) return -1;
  table.names[table.count] = copy;
  const int32_t id = VARIABLE_ID_GAME_BASE + table.count++;
  MapName(name, id);
  return id;
}

void Variable_MapName(const char* name, int32_t id) { MapName(name, id); }

int32_t Variable_LookupId(const char* name) {
  VariableNameSlot* slot = Variable_FindName(name);
  return slot != nullptr ? slot->value : -1;
}

int32_t Variable_GetId(const char* name) {
  if (name == nullptr) return -1;
  VariableNameSlot* slot = Variable_FindName(name);
  if (slot != nullptr && slot->value >= 0) return slot->value;
  return BuiltinVariable_Find(name);
}

int32_t Variable_AddName(const char* name) { return AppendCopy(&g_InstanceVariableNames, name); }

int32_t Variable_GetOrAddId(const char* name) {
  int32_t id = Variable_GetId(name);
  if (id >= 0 || name == nullptr) return id;
  id = IdOfIndex(Variable_AddName(name));
  if (id >= 0) MapName(name, id);
  return id;
}

const char* Variable_GetName(int32_t id) {
  if (id < VARIABLE_ID_GAME_BASE) {
    if (id >= 0 && id < g_BuiltinVariableCount) return g_BuiltinVariables[id].name;
    return "<unknown built-in variable>";
  }
  const int32_t n = id - VARIABLE_ID_GAME_BASE;
  if (!g_PackageSuppliesVariableNames) {
    return n < g_RuntimeVariableNames.count ? g_RuntimeVariableNames.names[n] : "<unknown variable>";
  }
  if (n < g_InstanceVariableNames.count) return g_InstanceVariableNames.names[n];
  if (n < g_InstanceVariableNames.capacity) return nullptr;
  // Names mapped after the package was read: the first entry in slot order
  // that carries the id.
  if (g_VariableNameMap != nullptr && g_VariableNameMap->slots != nullptr) {
    for (int32_t i = 0; i < g_VariableNameMap->capacity; ++i) {
      const VariableNameSlot& slot = g_VariableNameMap->slots[i];
      if (slot.hash != 0 && slot.value == id) return slot.key;
    }
  }
  return "<unknown variable>";
}

int32_t Variable_FindRuntimeName(const char* name) {
  if (name == nullptr) return -1;
  for (int32_t i = 0; i < g_RuntimeVariableNames.count; ++i)
    if (std::strcmp(g_RuntimeVariableNames.names[i], name) == 0) return VARIABLE_ID_GAME_BASE + i;
  return -1;
}

int32_t Variable_AddRuntimeName(const char* name) {
  int32_t id = Variable_FindRuntimeName(name);
  if (id >= 0 || name == nullptr) return id;
  return IdOfIndex(AppendCopy(&g_RuntimeVariableNames, name));
}

int32_t Variable_GetOrAddRuntimeId(const char* name) {
  if (name == nullptr) return -1;
  int32_t builtin = BuiltinVariable_Find(name);
  return builtin >= 0 ? builtin : Variable_AddRuntimeName(name);
}

int32_t Variable_LookupByKind(const char* name, int32_t kind) {
  if (name == nullptr) return -1;
  int32_t builtin = BuiltinVariable_Find(name);
  if (builtin >= 0) return builtin;
  if (kind == 0 || kind == 1 || kind == 2 || kind == 4) return Variable_LookupId(name);
  return -1;
}

int32_t FindMemberId(const char* name) {
  if (name == nullptr) return -1;
  VariableNameSlot* slot = Variable_FindName(name);
  if (slot != nullptr && slot->value >= 0) return slot->value;
  return BuiltinVariable_Find(name);
}

int32_t FindMemberIdUncached(const char* name, MemberIdCache* cache) {
  VariableNameSlot* slot = Variable_FindName(name);
  const int32_t id = slot != nullptr && slot->value >= 0 ? slot->value : BuiltinVariable_Find(name);
  // A miss is kept too: the built-in table moves the generation as well.
  cache->generation = g_NameMapGeneration;
  cache->id = id;
  return id;
}

int32_t ResolveMemberId(const char* name) {
  int32_t id = FindMemberId(name);
  if (id >= 0 || name == nullptr) return id;
  id = IdOfIndex(Variable_AddName(name));
  if (id >= 0) MapName(name, id);
  return id;
}

void PointerList_Init(PointerList* list) {
  list->items = static_cast<void**>(MemoryManager::CheckedAlloc(sizeof(void*) * 8, __FILE__, __LINE__, true));
  list->capacity = list->items != nullptr ? 8 : 0;
  list->count = 0;
}

void PointerList_Free(PointerList* list) {
  if (list->items != nullptr) MemoryManager::Free(list->items);
  list->items = nullptr;
  list->capacity = 0;
  list->count = 0;
}
