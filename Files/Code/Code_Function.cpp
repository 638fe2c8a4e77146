/*
 * Keeps every native function in one growable array whose index is the function's id, with a hash
 * map beside it that turns a name into that index. Registration appends a record and then enters
 * its name, so ids follow the order of the calls. A lookup by name asks the scripts first, then
 * the extension hook, then the map, and adds a different base for the first two. Growing the array
 * moves the records, so an id stays valid where a pointer into the array does not. Calls that need
 * a minimum of arguments run on a padded block whose leading slots are copied back.
 */
#include "Files/Code/Code_Function.h"

#include <cstdint>
#include <cstring>

#include "Files/Code/Code_ArgumentBlock.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/RValue.h"
#include "Files/Code/Code_Exception.h"
#include "Files/Code/Code_VariableNames.h"
#include "Files/Script/Script_Main.h"
#include "Files/ScriptObject/KRL_Convert.h"
#include "Files/ScriptObject/KRL_Property.h"
#include "Files/ScriptObject/MethodCall.h"
#include "Files/ScriptObject/PropertyAccessor.h"
#include "Platform/MemoryManager.h"

BuiltinFunction* g_BuiltinTable = nullptr;
int32_t g_BuiltinCount = 0;
int32_t g_BuiltinCapacity = 0;

namespace {

bool (*s_FindExtensionFunction)(const char* name, int32_t* outId) = nullptr;

// Name -> table index. Open addressing with linear probing over FNV-1a; keys
// are copies of the names. Built once at start-up, read on every lookup.
struct NameEntry {
  // Null marks a free slot. Names are never removed one at a time, so a probe may stop at the
  // first null.
  char* key;
  uint64_t hash;
  int32_t index;
  bool found;  // handed out by Function_Find or marked so
};

NameEntry* g_NameSlots = nullptr;
uint32_t g_NameCapacity = 0;  // power of two
uint32_t g_NameCount = 0;

uint64_t Fnv1a(const char* s) {
  uint64_t h = 0xcbf29ce484222325ull;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(s); *p; ++p) {
    h ^= *p;
    h *= 0x100000001b3ull;
  }
  return h;
}

// Returns the name's entry or the free slot where it belongs. The mask needs a power-of-two
// capacity, and the loop ends only because the table is never full. With capacity 1024 a probe at
// slot 1023 goes on at 0.
NameEntry* FindSlot(NameEntry* slots, uint32_t capacity, const char* name, uint64_t hash) {
  uint32_t mask = capacity - 1;
  for (uint32_t i = static_cast<uint32_t>(hash) & mask;; i = (i + 1) & mask) {
    NameEntry* e = &slots[i];
    if (e->key == nullptr || (e->hash == hash && std::strcmp(e->key, name) == 0)) return e;
  }
}

void GrowNames() {
  uint32_t newCapacity = g_NameCapacity ? g_NameCapacity * 2 : 1024;
  auto* slots =
      static_cast<NameEntry*>(MemoryManager::Alloc(sizeof(NameEntry) * newCapacity, __FILE__, __LINE__, true));
  for (uint32_t i = 0; i < g_NameCapacity; ++i) {
    NameEntry& old = g_NameSlots[i];
    // The whole entry moves, key pointer and found mark included, so only the old array is freed
    // afterwards.
    if (old.key) *FindSlot(slots, newCapacity, old.key, old.hash) = old;
  }
  MemoryManager::Free(g_NameSlots);
  g_NameSlots = slots;
  g_NameCapacity = newCapacity;
}

NameEntry* LookupName(const char* name) {
  // Before the first name there is no slot array, and a capacity of 0 would turn the mask into all
  // ones.
  if (g_NameCount == 0) return nullptr;
  NameEntry* e = FindSlot(g_NameSlots, g_NameCapacity, name, Fnv1a(name));
  return e->key ? e : nullptr;
}

void FreeNames() {
  for (uint32_t i = 0; i < g_NameCapacity; ++i) MemoryManager::Free(g_NameSlots[i].key);
  MemoryManager::Free(g_NameSlots);
  g_NameSlots = nullptr;
  g_NameCapacity = 0;
  g_NameCount = 0;
}

}  // namespace

void Function_Add(const char* name, TRoutine handler, int32_t argc) {
  if (g_BuiltinCount >= g_BuiltinCapacity) {
    int32_t capacity = g_BuiltinCapacity + BUILTIN_TABLE_GROW;
    void* table = g_BuiltinTable;
    MemoryManager::ReallocPtr(table, sizeof(BuiltinFunction) * static_cast<uint64_t>(capacity), __FILE__, __LINE__);
    if (table == nullptr) return;  // the allocator has reported it
    g_BuiltinTable = static_cast<BuiltinFunction*>(table);
    g_BuiltinCapacity = capacity;
  }
  int32_t index = g_BuiltinCount++;
  g_BuiltinTable[index] = BuiltinFunction{name, handler, argc};
  if (name == nullptr) return;  // cannot be found by name; keeps its index

  NameEntry* e = LookupName(name);
  if (e != nullptr) {
    QVError("Function_Add being called twice for the same function name %s", name);
    // The earlier record stays in the table under its own id. If a name was registered as 7 and
    // again as 12, the name now gives 12 while id 7 still reaches the first handler.
    e->index = index;  // the later record wins the name
    return;
  }
  // Keep the load at or below one half so probes stay short.
  if ((g_NameCount + 1) * 2 > g_NameCapacity) GrowNames();
  uint64_t hash = Fnv1a(name);
  // Searched only after the possible growth, which replaces the slot array. The 513th name
  // triggers it at capacity 1024, as 513 * 2 exceeds 1024.
  NameEntry* slot = FindSlot(g_NameSlots, g_NameCapacity, name, hash);
  slot->key = MemoryManager::StrDup(name);
  slot->hash = hash;
  slot->index = index;
  slot->found = false;
  ++g_NameCount;
}

void Function_AddTable(const FunctionEntry* table, int32_t count) {
  for (int32_t i = 0; i < count; ++i) Function_Add(table[i].name, table[i].handler, table[i].argc);
}

// Swaps the handler only; id, name and argument count stay. Function values made earlier hold
// their own copy of the old handler.
void Function_Replace(const char* name, TRoutine handler) {
  if (name == nullptr) return;
  NameEntry* e = LookupName(name);
  if (e != nullptr && e->index < g_BuiltinCount) g_BuiltinTable[e->index].handler = handler;
}

void Function_SetExtensionFinder(bool (*find)(const char* name, int32_t* outId)) { s_FindExtensionFunction = find; }

// Script 3 gives 100003, extension 3 gives 500003 and builtin 3 gives 3. A script or extension
// hides a builtin of the same name, which is then not marked found either.
bool Function_Find(const char* name, int32_t* outId) {
  *outId = -1;
  if (name == nullptr || *name == '\0') return false;
  int32_t script = Script_Find(name);
  if (script >= 0) {
    *outId = FUNCTION_ID_SCRIPT_BASE + script;
    return true;
  }
  int32_t extensionId = 0;
  // An id whose callable id no int holds is no callable.
  if (s_FindExtensionFunction != nullptr && s_FindExtensionFunction(name, &extensionId) &&
      extensionId <= INT32_MAX - FUNCTION_ID_EXTENSION_BASE) {
    *outId = FUNCTION_ID_EXTENSION_BASE + extensionId;
    return true;
  }
  *outId = Function_FindBuiltin(name);
  return *outId >= 0;
}

// Moves whenever a name is first marked found or the marks are forgotten.
namespace {
uint64_t s_FoundMarks = 0;
}  // namespace

int32_t Function_FindBuiltin(const char* name) {
  NameEntry* e = name != nullptr && *name != '\0' ? LookupName(name) : nullptr;
  // After Function_FreeTable the map still holds the names; an index past the
  // table's end must not be handed to readers that index the table.
  if (e == nullptr || e->index >= g_BuiltinCount) return -1;
  // Counts only the change from unmarked to marked, so repeated lookups do not disturb a reader
  // that compares the counter.
  if (!e->found) ++s_FoundMarks;
  e->found = true;
  return e->index;
}

uint64_t Function_FoundMarks() { return s_FoundMarks; }

bool Function_FoundByName(const char* name) {
  const NameEntry* e = name != nullptr && *name != '\0' ? LookupName(name) : nullptr;
  return e != nullptr && e->found;
}

void Function_ForgetFound() {
  for (uint32_t i = 0; i < g_NameCapacity; ++i) g_NameSlots[i].found = false;
  ++s_FoundMarks;
}

void Function_FreeTable() {
  MemoryManager::Free(g_BuiltinTable);
  g_BuiltinTable = nullptr;
  g_BuiltinCount = 0;
  g_BuiltinCapacity = 0;
}

// Script and extension ids lie past the table and give 0, as does a registered count of -1.
int32_t Function_LeastArguments(int32_t id) {
  if (id < 0 || id >= g_BuiltinCount) return 0;
  return g_BuiltinTable[id].argc > 0 ? g_BuiltinTable[id].argc : 0;
}

ArgumentBlock::ArgumentBlock(void* given, int32_t argc, int32_t least)
    : given_(given), argc_(argc > 0 ? argc : 0), least_(least > argc_ ? least : argc_) {
  if (least_ > kLocalCount) {
    block_ = static_cast<RValue*>(
        MemoryManager::Alloc(sizeof(RValue) * static_cast<uint64_t>(least_), __FILE__, __LINE__, false));
    if (block_ == nullptr) {
      QVError("Memory allocation failed: Attempting to allocate %llu bytes\n",
              static_cast<unsigned long long>(sizeof(RValue) * static_cast<uint64_t>(least_)));
      return;
    }
  }
  // The values are moved as raw bytes without touching reference counts, so until the destructor
  // copies them back the block stands in for the given slots. With argc 2 and least 4, slots 0 and
  // 1 are copied, 2 and 3 become undefined.
  if (argc_ > 0) memcpy(static_cast<void*>(block_), given_, sizeof(RValue) * static_cast<size_t>(argc_));
  for (int32_t i = argc_; i < least_; ++i) SetRValueUndefined(&block_[i]);
}

ArgumentBlock::~ArgumentBlock() {
  if (block_ == nullptr) return;
  // Hands back whatever the handler left, also during unwinding. The padding has no slot at the
  // caller and is released here.
  if (argc_ > 0) memcpy(given_, static_cast<const void*>(block_), sizeof(RValue) * static_cast<size_t>(argc_));
  for (int32_t i = argc_; i < least_; ++i) FreeRValue(&block_[i]);
  if (block_ != local_) MemoryManager::Free(block_);
}

void Function_CallWithAtLeast(TRoutine handler, int32_t least, RValue* result, CInstance* self, CInstance* other,
                              int32_t argc, RValue* args) {
  if (argc < 0 || args == nullptr) argc = 0;
  if (argc >= least) {
    handler(result, self, other, argc, args);
    return;
  }
  ArgumentBlock padded(args, argc, least);
  // When the block could not be allocated the handler is not called and result stays as it was.
  if (padded.values() != nullptr) handler(result, self, other, padded.count(), padded.values());
}

const char* Function_CurrentName() {
  return (g_pCurrentBuiltin && g_pCurrentBuiltin->name) ? g_pCurrentBuiltin->name : "Unknown Function";
}

void Function_ResetRegistry() {
  Function_FreeTable();
  FreeNames();
  g_pCurrentBuiltin = nullptr;
}
