/*
 * Reads, writes, deletes, saves and loads the game's global variables, which are slots of one
 * global object, and keeps an array of declared marks beside them. The plain functions work on
 * GlobalObject, while the scope functions walk GlobalScopeChain through the prototypes. Stores run
 * with the owning object pushed on the context stack and keep the attributes a slot already has. A
 * save holds three sections in a fixed order: the values of the numbered globals, the declared
 * marks, and every member of the global object with its id. Loading reads all three into a
 * temporary holder first and changes the live state only when the whole read succeeded.
 */
#include "Files/Code/Code_Global.h"
#include "Files/Code/RValue.h"

#include <cstring>

#include "Files/Base/Console.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/Code/Code_Args.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/RValue_Save.h"
#include "Files/Code/ScriptArray.h"
#include "Files/Code/Code_Exception.h"
#include "Files/Code/Code_VariableNames.h"
#include "Files/Script/Script_Main.h"
#include "Files/ScriptObject/KRL_Convert.h"
#include "Files/ScriptObject/KRL_Property.h"
#include "Files/ScriptObject/MethodCall.h"
#include "Files/ScriptObject/PropertyAccessor.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Script/Script_Main.h"
#include "Files/ScriptObject/FunctionObject.h"
#include "Files/ScriptObject/GC_Barrier.h"
#include "Files/ScriptObject/GC_State.h"
#include "Files/ScriptObject/PropertyAccessor.h"
#include "Files/ScriptObject/QVObjectBase.h"
#include "Platform/MemoryManager.h"

// One byte per id from 100000 up: entry 7 belongs to id 100007. Null whenever the count is 0.
uint8_t* g_GlobalDeclaredFlags = nullptr;
int32_t g_GlobalDeclaredFlagCount = 0;
int32_t g_GlobalVariableCount = 0;

namespace {

constexpr int32_t kGameVariableBase = 100000;
// Passed as the array index where a value is meant as a whole and not one element of it.
constexpr int32_t kWholeVariable = INT32_MIN;

// Checked before each FindOrAllocSlot call here, so that function is not asked for a slot on a
// null object or one without slot storage.
inline bool HasSlots(const QVObjectBase* obj) { return obj != nullptr && obj->m_slotCapacity != 0; }

// Reallocates the flag array to length entries; new entries are zero. False
// when memory ran out (the array is then unchanged).
bool ResizeFlags(int32_t length) {
  if (length <= 0) {
    Variable_Global_FlagsFree();
    return true;
  }
  void* p = MemoryManager::Realloc(g_GlobalDeclaredFlags, static_cast<uint64_t>(length), __FILE__, __LINE__, false);
  // The global pointer is still the old array at this point, so a failed growth loses no marks.
  if (p == nullptr) return false;
  auto* flags = static_cast<uint8_t*>(p);
  if (length > g_GlobalDeclaredFlagCount) {
    // Only the new tail is cleared; marks below the old length keep their values.
    memset(flags + g_GlobalDeclaredFlagCount, 0, static_cast<size_t>(length - g_GlobalDeclaredFlagCount));
  }
  g_GlobalDeclaredFlags = flags;
  g_GlobalDeclaredFlagCount = length;
  return true;
}

// The function value an unset global stands for when its name is a builtin
// or a script; false when the name names neither.
bool FunctionValueForName(int32_t id, RValue* out) {
  const char* name = Variable_GetName(id);
  int32_t functionId = -1;
  // The lookup marks a builtin as found, so merely reading an unset global with a builtin's name
  // shows up in Function_FoundByName.
  if (name == nullptr || !Function_Find(name, &functionId) || functionId < 0) return false;
  FunctionObject* function = nullptr;
  // The id range picks the case: 42 is a builtin, 100005 is script 5, and ids from 500000 up are
  // extensions, which get no function value here.
  if (functionId < FUNCTION_ID_SCRIPT_BASE) {
    if (functionId >= g_BuiltinCount) return false;
    CreateRValueFunctionObject(out);
    function = static_cast<FunctionObject*>(out->pObj);
    if (function != nullptr) {
      // Handler and least argument count are copied from the record now, so the value does not
      // depend on the table staying in place.
      function->m_builtin = reinterpret_cast<void*>(g_BuiltinTable[functionId].handler);
      function->m_builtinLeast = Function_LeastArguments(functionId);
    }
  } else if (functionId < FUNCTION_ID_EXTENSION_BASE) {
    CreateRValueFunctionObject(out);
    function = static_cast<FunctionObject*>(out->pObj);
    if (function != nullptr) function->m_script = Script_Get(functionId - FUNCTION_ID_SCRIPT_BASE);
  } else {
    return false;
  }
  if (function == nullptr) {
    // Creation may have changed out although no object came of it; the caller must see a plain
    // unset value.
    SetRValueUnset(out);
    return false;
  }
  return true;
}

// Stores value into slot keeping the slot's attributes; a slot written for
// the first time gets the default ones. container is the context of the store.
void StoreKeepingAttributes(QVObjectBase* container, RValue* slot, RValue* value, int32_t arrayIndex) {
  // Attributes and unset state are read before the store, which may overwrite both. Afterwards the
  // other flag bits are those the store left, and only the ERV_Default bits are put back or, on a
  // first write, all set.
  const uint32_t attributes = slot->flags & ERV_Default;
  const bool wasUnset = slot->kind == VALUE_UNSET;
  SetVariableArrayElement(slot, value, container, arrayIndex);
  slot->flags = (slot->flags & ~ERV_Default) | (wasUnset ? ERV_Default : attributes);
}

}  // namespace

void Variable_Global_Init() {
  // Freed first because resizing alone would carry old marks over into the new game state.
  Variable_Global_FlagsFree();
  ResizeFlags(GLOBAL_DECLARED_INITIAL);
}

void Variable_Global_MarkDeclared(int32_t id) {
  if (id < kGameVariableBase) return;
  const int64_t entry = static_cast<int64_t>(id) - kGameVariableBase;
  if (entry >= g_GlobalDeclaredFlagCount) {
    // The length is computed in 64 bits, so stepping past a very large id cannot overflow before
    // the INT32_MAX test. If growing fails the id simply stays unmarked.
    int64_t length = g_GlobalDeclaredFlagCount;
    while (length <= entry) length += GLOBAL_DECLARED_GROW;
    if (length > INT32_MAX || !ResizeFlags(static_cast<int32_t>(length))) return;
  }
  g_GlobalDeclaredFlags[entry] = 1;
}

uint8_t Variable_Global_IsDeclared(int32_t id) {
  if (id < kGameVariableBase) return 0;
  const int64_t entry = static_cast<int64_t>(id) - kGameVariableBase;
  // An id past the end counts as undeclared; asking does not grow the array.
  if (entry >= g_GlobalDeclaredFlagCount || g_GlobalDeclaredFlags == nullptr) return 0;
  return g_GlobalDeclaredFlags[entry];
}

void Variable_Global_FlagsResize(int32_t length) { ResizeFlags(length); }

void Variable_Global_FlagsFree() {
  if (g_GlobalDeclaredFlags != nullptr) MemoryManager::Free(g_GlobalDeclaredFlags);
  g_GlobalDeclaredFlags = nullptr;
  g_GlobalDeclaredFlagCount = 0;
}

// A read can change the global. The slot is created if it is missing, and nonzero flags ask for an
// array, so a slot of another kind loses its value to a new empty one.
bool Variable_Global_GetValue(int32_t id, int32_t arrayIndex, RValue* out, uint8_t flags, int32_t extra) {
  QVObjectBase* global = GlobalObject;
  if (!HasSlots(global)) return false;
  RValue* slot = global->FindOrAllocSlot(id);
  if (slot == nullptr) return false;
  if (flags != 0 && GetRValueKind(slot) != VALUE_ARRAY) {
    FreeRValue(slot);
    ScriptArray* array = AllocScriptArray();
    slot->pArray = array;
    slot->kind = VALUE_ARRAY;
    // The slot was filled directly and not through SetVariableArrayElement, so the collector has
    // to be told here that the global object now refers to the array's holder.
    if (array != nullptr) GC_WriteBarrier(global, array->holder);
  }
  g_VariableOwner = global;
  bool result = GetVariableArrayElement(out, slot, global, arrayIndex, flags != 0, extra != 0);
  g_VariableOwner = nullptr;
  // Makes names of builtins and scripts readable as values. Only out receives the function; the
  // slot stays unset, so a later assignment still counts as its first write, and the read succeeds
  // even when the element lookup did not.
  if (out->kind == VALUE_UNSET && FunctionValueForName(id, out)) return true;
  return result;
}

bool Variable_Global_SetValue(int32_t id, int32_t arrayIndex, RValue* value) {
  QVObjectBase* global = GlobalObject;
  bool stored = false;
  // Pushed before the slot test so that the single pop below matches on every path.
  PushContextStack(global);
  if (HasSlots(global)) {
    RValue* slot = global->FindOrAllocSlot(id);
    if (slot != nullptr) {
      StoreKeepingAttributes(global, slot, value, arrayIndex);
      stored = true;
    }
  }
  PopContextStack();
  return stored;
}

// Assigns to the nearest scope in which the id is set; when none has it, the head of the chain
// gets it.
void GlobalScope_SetVariable(int32_t id, int32_t arrayIndex, RValue* value) {
  QVObjectBase* head = GlobalScopeChain;
  if (head == nullptr) return;
  QVObjectBase* target = nullptr;
  RValue* targetSlot = nullptr;
  // Bounded so a scope cycle cannot hang the walk.
  int32_t guard = g_GCObjectTable.capacity + 1;
  for (QVObjectBase* scope = head; scope != nullptr && guard-- > 0; scope = scope->m_prototype) {
    if (!HasSlots(scope)) continue;
    RValue* slot = scope->FindOrAllocSlot(id);
    // A slot pointer proves nothing, since FindOrAllocSlot may just have made the slot. Only a
    // kind other than unset means that the variable exists in this scope.
    if (slot != nullptr && slot->kind != VALUE_UNSET) {
      target = scope;
      targetSlot = slot;
      break;
    }
  }
  if (target == nullptr) {
    if (!HasSlots(head)) return;
    target = head;
    targetSlot = head->FindOrAllocSlot(id);
    if (targetSlot == nullptr) return;
  }
  // An accessor pair must survive the assignment: its setter receives the value, where a plain
  // store would replace the pair itself.
  if (GetRValueKind(targetSlot) == VALUE_OBJECT && targetSlot->pObj != nullptr &&
      targetSlot->pObj->m_kind == OBJECT_KIND_ACCESSOR_PAIR) {
    JS_CallSetter(target, value, targetSlot);
    return;
  }
  PushContextStack(target);
  StoreKeepingAttributes(target, targetSlot, value, arrayIndex);
  PopContextStack();
}

// Clears the id in the nearest scope that has it. The answer is false only when that variable is
// not configurable; an id found nowhere counts as deleted. Outer scopes are left alone, so a
// variable of the same id further out becomes visible again.
bool GlobalScope_DeleteVariable(int32_t id, int32_t arrayIndex) {
  int32_t guard = g_GCObjectTable.capacity + 1;
  for (QVObjectBase* scope = GlobalScopeChain; scope != nullptr && guard-- > 0; scope = scope->m_prototype) {
    if (!HasSlots(scope)) continue;
    RValue* slot = scope->FindOrAllocSlot(id);
    if (slot == nullptr) continue;
    RValue current;
    SetRValueUnset(&current);
    // Reads a copy so that presence is judged for the element asked for. The attributes come from
    // that copy too and are taken before it is freed.
    GetVariableArrayElement(&current, slot, scope, arrayIndex, false, false);
    const bool present = current.kind != VALUE_UNSET;
    const uint32_t attributes = current.flags;
    FreeRValue(&current);
    if (!present) continue;
    if ((attributes & ERV_Configurable) == 0) return false;
    RValue unset;
    SetRValueUnset(&unset);
    PushContextStack(scope);
    // Deleting is a store of an unset value, made in the context of the owning scope like other
    // stores.
    SetVariableArrayElement(slot, &unset, scope, arrayIndex);
    PopContextStack();
    return true;
  }
  return true;
}

namespace {

// A global's value as a read sees it, for saving: an accessor gives its
// current value, an unset name of a callable its function value, anything
// else a counted copy. The slot itself is left as it is.
void ReadForSave(QVObjectBase* global, int32_t id, const RValue* slot, RValue* value) {
  // Set first, so a global without a slot is saved as unset.
  SetRValueUnset(value);
  if (slot == nullptr) return;
  // This can run a getter, and with it code that adds globals during a save.
  if (IsPropertyAccessorValue(slot)) {
    GetAccessorProperty(value, const_cast<RValue*>(slot), global, kWholeVariable);
  } else if (slot->kind == VALUE_UNSET) {
    FunctionValueForName(id, value);
  } else {
    value->kind = slot->kind;
    value->flags = slot->flags;
    value->v64 = slot->v64;
    CopyRValue(value, slot);
  }
}

// Uses the member map's Find instead of FindOrAllocSlot, so that saving does not create slots for
// globals that were never touched.
RValue* FindSlot(QVObjectBase* obj, int32_t id) {
  return obj != nullptr && obj->m_members != nullptr ? obj->m_members->Find(id) : nullptr;
}

bool ReadInt32(IBuffer* buffer, int32_t* out) {
  // Wrapping buffers are let through, as their remaining bytes do not limit a read.
  if (static_cast<int64_t>(buffer->size) - buffer->position < 4 && buffer->type != BUFFER_WRAP) return false;
  RValue field;
  SetRValueUnset(&field);
  bool ok = buffer->Read(BUFFER_S32, &field) == BUFFER_OK && GetRValueKind(&field) == VALUE_INT32;
  *out = ok ? field.v32 : 0;
  FreeRValue(&field);
  return ok;
}

// Everything a saved game holds for the globals, read in full before any of
// it is applied, so bad data leaves the running game as it was.
struct LoadedGlobals {
  RValue* values = nullptr;
  // Counts the values that have been initialised, not the size of the array, so the destructor
  // frees just those after a read that stopped halfway.
  int32_t valueCount = 0;
  uint8_t* flags = nullptr;
  int32_t flagCount = 0;
  int32_t* entryIds = nullptr;
  RValue* entryValues = nullptr;
  int32_t entryCount = 0;
  // Differs from entryCount while reading: entryCount is the allocated length, this is how many
  // entry values the destructor may free.
  int32_t entryCountRead = 0;

  // Releases whatever Variable_Global_Load has not taken over. What it takes is set to unset or
  // null there, so nothing is freed twice.
  ~LoadedGlobals() {
    for (int32_t i = 0; i < valueCount; ++i) FreeRValue(&values[i]);
    for (int32_t i = 0; i < entryCountRead; ++i) FreeRValue(&entryValues[i]);
    MemoryManager::Free(values);
    MemoryManager::Free(flags);
    MemoryManager::Free(entryIds);
    MemoryManager::Free(entryValues);
  }
};

template <typename T>
T* AllocItems(int32_t count) {
  // Null also stands for an empty list, so callers treat it as a failure only when count is above
  // 0.
  if (count <= 0) return nullptr;
  return static_cast<T*>(MemoryManager::Alloc(sizeof(T) * static_cast<uint64_t>(count), __FILE__, __LINE__, true));
}

int64_t BytesLeft(const IBuffer* buffer) {
  // Reading may continue at the start of a wrapping buffer, so its whole size is the bound.
  if (buffer->type == BUFFER_WRAP) return buffer->size;
  int64_t left = static_cast<int64_t>(buffer->size) - buffer->position;
  return left > 0 ? left : 0;
}

bool ReadSavedGlobals(IBuffer* buffer, int32_t count, LoadedGlobals* out) {
  // Each value takes at least 4 bytes for its kind, so 100 bytes left allow at most 25 values.
  // This rejects an impossible count before memory is allocated for it.
  if (count > BytesLeft(buffer) / 4) return false;
  out->values = AllocItems<RValue>(count);
  if (count > 0 && out->values == nullptr) return false;
  for (int32_t i = 0; i < count; ++i) {
    SetRValueUnset(&out->values[i]);
    // Raised before the load so that a value left half read by a failure is still released.
    out->valueCount = i + 1;
    if (!LoadRValue(&out->values[i], buffer)) return false;
  }
  int32_t flagCount = 0;
  // A mark takes 4 bytes in the save but one byte in memory, hence the division by 4.
  if (!ReadInt32(buffer, &flagCount) || flagCount < 0 || flagCount > BytesLeft(buffer) / 4) return false;
  out->flags = AllocItems<uint8_t>(flagCount);
  if (flagCount > 0 && out->flags == nullptr) return false;
  out->flagCount = flagCount;
  for (int32_t i = 0; i < flagCount; ++i) {
    RValue field;
    SetRValueUnset(&field);
    if (buffer->Read(BUFFER_S32, &field) != BUFFER_OK) return false;
    out->flags[i] = QVGB(&field, 0) ? 1 : 0;
    FreeRValue(&field);
  }
  int32_t entries = 0;
  // Each entry takes an id and at least a kind.
  if (!ReadInt32(buffer, &entries) || entries < 0 || entries > BytesLeft(buffer) / 8) return false;
  out->entryIds = AllocItems<int32_t>(entries);
  out->entryValues = AllocItems<RValue>(entries);
  if (entries > 0 && (out->entryIds == nullptr || out->entryValues == nullptr)) return false;
  out->entryCount = entries;
  for (int32_t i = 0; i < entries; ++i) {
    if (!ReadInt32(buffer, &out->entryIds[i])) return false;
    SetRValueUnset(&out->entryValues[i]);
    // As with the values above, counted once the slot is initialised and before its load can fail.
    out->entryCountRead = i + 1;
    if (!LoadRValue(&out->entryValues[i], buffer)) return false;
  }
  return true;
}

}  // namespace

// Writes the sections in the order ReadSavedGlobals expects; a change to either side must be made
// in both. Ids below g_GlobalVariableCount that have a slot are written twice, once by position
// and once as an entry with its id.
void Variable_Global_Save(IBuffer* buffer) {
  if (buffer == nullptr) return;
  QVObjectBase* global = GlobalObject;
  const int32_t count = g_GlobalVariableCount;
  Buffer_WriteInt32(buffer, count);
  for (int32_t i = 0; i < count; ++i) {
    RValue value;
    ReadForSave(global, i, FindSlot(global, i), &value);
    SaveRValue(&value, buffer);
    FreeRValue(&value);
  }

  Buffer_WriteInt32(buffer, g_GlobalDeclaredFlagCount);
  for (int32_t i = 0; i < g_GlobalDeclaredFlagCount; ++i) Buffer_WriteBoolInt32(buffer, g_GlobalDeclaredFlags[i] != 0);

  // Taken only after the first section, because getters run there may have added members.
  VarSlotMap* map = global != nullptr ? global->m_members : nullptr;
  const int32_t entries = map != nullptr ? map->count : 0;
  Buffer_WriteInt32(buffer, entries);
  if (entries == 0) return;
  // A native getter may add globals while the values are written; the walk
  // goes over a snapshot so a rehash cannot pull the slots from under it.
  struct Entry {
    int32_t id;
    RValue* slot;
  };
  auto* snapshot = AllocItems<Entry>(entries);
  if (snapshot == nullptr) return;
  int32_t n = 0;
  map->ForEach([&](int32_t id, RValue* slot) {
    // The bound keeps the walk inside the snapshot, which was sized from the count already written
    // to the buffer.
    if (n < entries) snapshot[n++] = Entry{id, slot};
  });
  for (int32_t i = 0; i < n; ++i) {
    RValue value;
    ReadForSave(global, snapshot[i].id, snapshot[i].slot, &value);
    Buffer_WriteInt32(buffer, snapshot[i].id);
    SaveRValue(&value, buffer);
    FreeRValue(&value);
  }
  MemoryManager::Free(snapshot);
}

// Performs the full read of a load and throws the result away, so the running game is not changed
// and no error is raised. The buffer's position is not restored.
bool Variable_Global_Check(IBuffer* buffer) {
  if (buffer == nullptr) return false;
  int32_t count = 0;
  if (!ReadInt32(buffer, &count) || count != g_GlobalVariableCount) return false;
  LoadedGlobals loaded;
  return ReadSavedGlobals(buffer, count, &loaded);
}

bool Variable_Global_Load(IBuffer* buffer) {
  if (buffer == nullptr) return false;
  int32_t count = 0;
  // The numbered globals are stored by position only, so a save with 12 of them cannot be matched
  // to a game with 11 and is refused before anything changes.
  if (!ReadInt32(buffer, &count) || count != g_GlobalVariableCount) {
    QVError("Save game format has changed");
    return false;
  }
  LoadedGlobals loaded;
  if (!ReadSavedGlobals(buffer, count, &loaded)) {
    QVError("Save game format has changed");
    return false;
  }

  QVObjectBase* global = GlobalObject;
  PushContextStack(global);
  for (int32_t i = 0; i < count; ++i) {
    RValue* slot = HasSlots(global) ? global->FindOrAllocSlot(i) : nullptr;
    // A value without a slot stays in loaded, whose destructor releases it.
    if (slot == nullptr) continue;
    FreeRValue(slot);
    *slot = loaded.values[i];  // the slot takes the loaded value's references
    // Ownership has moved to the slot; without this the destructor would release references the
    // slot now holds.
    SetRValueUnset(&loaded.values[i]);
    // The plain assignment above bypasses the store function, so the reference from the global
    // object is reported here.
    if (QVObjectBase* obj = RValueReferencedObject(slot)) GC_WriteBarrier(global, obj);
  }
  PopContextStack();

  Variable_Global_FlagsFree();
  g_GlobalDeclaredFlags = loaded.flags;
  g_GlobalDeclaredFlagCount = loaded.flagCount;
  // The array now belongs to the global pointer and must outlive loaded.
  loaded.flags = nullptr;

  VarSlotMap* map = global != nullptr ? global->m_members : nullptr;
  // A game that loads before it has set all its globals has fewer entries
  // than its save: a note, never an error that would end the game.
  if (loaded.entryCount != (map != nullptr ? map->count : 0)) ErrorConsole->Output("Save game format has changed\n");
  // Runs after the numbered globals, so for an id in both sections the entry's value is the one
  // that remains. Unlike the first loop, which takes the saved flags along, this store keeps the
  // attributes of the live slot.
  for (int32_t i = 0; i < loaded.entryCount; ++i) {
    PushContextStack(global);
    if (HasSlots(global)) {
      RValue* slot = global->FindOrAllocSlot(loaded.entryIds[i]);
      if (slot != nullptr) StoreKeepingAttributes(global, slot, &loaded.entryValues[i], kWholeVariable);
    }
    PopContextStack();
  }
  return true;
}
