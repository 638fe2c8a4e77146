/*
 * Holds the table of engine-defined variables and routes reads and writes of an object's
 * variables. Registration fills the table in order, and the position becomes the id, so instance
 * variables must be registered before global ones. Variable_GetValue and Variable_SetValue send an
 * instance's built-in ids to the table's getter or setter and everything else to member slots,
 * with prototypes as fallback. While they work on slots they change shared state, the variable
 * owner or the context stack, and put it back before returning.
 */
#include "Files/Variable/Variable_BuiltIn.h"
#include "Files/Code/RValue.h"

#include <cstdio>
#include <cstring>

#include "Files/Base/Console.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Global.h"
#include "Files/Code/Code_Main.h"
#include "Files/Code/RefString.h"
#include "Files/Code/ScriptArray.h"
#include "Files/Code/VM_Exec.h"
#include "Files/Code/VM_Frame.h"
#include "Files/Code/Code_Exception.h"
#include "Files/Code/Code_VariableNames.h"
#include "Files/Script/Script_Main.h"
#include "Files/ScriptObject/KRL_Convert.h"
#include "Files/ScriptObject/KRL_Property.h"
#include "Files/ScriptObject/MethodCall.h"
#include "Files/ScriptObject/PropertyAccessor.h"
#include "Files/Code/Code_RollbackSwitches.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Object/Object_Lists.h"
#include "Files/ScriptObject/GC_Barrier.h"
#include "Files/ScriptObject/GC_State.h"
#include "Files/ScriptObject/PropertyAccessor.h"
#include "Files/ScriptObject/QVObjectBase.h"
#include "Platform/MemoryManager.h"

BuiltinVariable g_BuiltinVariables[BUILTIN_VARIABLE_CAPACITY];
int32_t g_BuiltinVariableCount = 0;
// Ids below this are instance variables. While it is 0, no id is sent to a getter or setter by
// Variable_GetValue or Variable_SetValue.
int32_t g_BuiltinVariableFirstGlobal = 0;

namespace {

// Keys are the registration's own name pointers (static text).
CHashMap<const char*, int32_t>* g_NameMap = nullptr;

constexpr int32_t kNameMapStart = 8;

// Made on first use in engine-allocator memory, which is why FreeNameMap runs the destructor by
// hand and then frees the block. If the allocation fails the result is null, and variables are
// registered without a name lookup.
CHashMap<const char*, int32_t>* NameMap() {
  if (g_NameMap == nullptr) {
    void* mem = MemoryManager::CheckedAlloc(sizeof(CHashMap<const char*, int32_t>), __FILE__, __LINE__, true);
    if (mem == nullptr) return nullptr;
    g_NameMap = new (mem) CHashMap<const char*, int32_t>(kNameMapStart);
    g_NameMap->Init();
  }
  return g_NameMap;
}

void FreeNameMap() {
  NextNameMapGeneration();
  if (g_NameMap == nullptr) return;
  g_NameMap->~CHashMap();
  MemoryManager::Free(g_NameMap);
  g_NameMap = nullptr;
}

// Uses the type cached on the instance and falls back to a lookup by object index when that is
// null.
const char* ObjectTypeName(const CInstance* instance) {
  const CObjectType* type = instance->i_objectType;
  if (type == nullptr) type = Object_FindByIndex(instance->i_objindex);
  return type != nullptr && type->m_name != nullptr ? type->m_name : "<undefined>";
}

// An instance whose type cannot be found counts as unmanaged, so its writes are not held back.
bool IsManagedType(const CInstance* instance) {
  const CObjectType* type = instance->i_objectType;
  if (type == nullptr) type = Object_FindByIndex(instance->i_objindex);
  return type != nullptr && (type->m_flags & OBJECT_TYPE_MANAGED) != 0;
}

// The rollback session's refusal of a write into a managed instance; true
// when the write must not happen (the refusal has been reported).
bool ManagedWriteRefused(CInstance* instance, int32_t id, const RValue* value) {
  // While the guard count is above zero every write is refused, whatever the value. Otherwise only
  // a reference to an existing unmanaged instance is refused; a reference whose id finds no
  // instance passes.
  if (ManagedObjectGuard > 0) {
    QVError("Writing to variable '%s' in managed object '%s' which is read-only. %s", Variable_GetName(id),
            ObjectTypeName(instance), ManagedObjectGuardMessage);
    return true;
  }
  if (GetRValueKind(value) == VALUE_REF) {
    CInstance* target = Instance_FindById(value->v32);
    if (target != nullptr && (target->i_flags & INSTANCE_MANAGED) == 0) {
      QVError("Writing reference to unmanaged object '%s' to variable '%s' in managed object '%s'.",
              ObjectTypeName(target), Variable_GetName(id), ObjectTypeName(instance));
      return true;
    }
  }
  return false;
}

}  // namespace

void BuiltinVariable_Init() {
  // Emptying first makes a repeated initialisation start again at id 0 instead of appending to the
  // old entries.
  BuiltinVariable_Free();
  NameMap();
  BuiltinVariable_RegisterInstanceVariables();
  BuiltinVariable_RegisterGlobals();
}

// The id is the count before the call, so the first variable gets 0 and the last possible one 499.
// Moving a registration changes the ids of all that follow it.
void BuiltinVariable_Add(const char* name, BuiltinVariableGetter getter, BuiltinVariableSetter setter) {
  if (g_BuiltinVariableCount >= BUILTIN_VARIABLE_CAPACITY) {
    ShowMessage("INTERNAL ERROR: Adding too many variables");
    return;
  }
  BuiltinVariable& entry = g_BuiltinVariables[g_BuiltinVariableCount];
  if (entry.name != nullptr) MemoryManager::Free(entry.name);
  entry.name = DuplicateString(name);
  entry.getter = getter;
  entry.setter = setter;
  entry.settable = setter != nullptr ? 1 : 0;
  // A repeated name points the map at the newer entry; the older one stays.
  CHashMap<const char*, int32_t>* map = NameMap();
  if (map != nullptr) map->Insert(name, g_BuiltinVariableCount);
  NextNameMapGeneration();
  g_BuiltinVariableCount += 1;
}

int32_t BuiltinVariable_Find(const char* name) {
  // Does not create the map, so before initialisation every name gives -1.
  if (g_NameMap == nullptr || name == nullptr) return -1;
  auto* slot = g_NameMap->Find(name);
  return slot != nullptr ? slot->value : -1;
}

bool BuiltinVariable_Get(CInstance* self, int32_t id, int32_t arrayIndex, RValue* out) {
  SetRValueUnset(out);
  // Both tests are needed. A negative id fails the first, being compared unsigned; id 700 passes
  // it but fails the second, since the count cannot exceed 500.
  if (!BuiltinVariable_IsBuiltinId(id) || id >= g_BuiltinVariableCount) return false;
  const BuiltinVariable& entry = g_BuiltinVariables[id];
  if (entry.getter == nullptr) return false;
  return entry.getter(self, arrayIndex, out);
}

bool BuiltinVariable_Set(CInstance* self, int32_t id, int32_t arrayIndex, RValue* value) {
  if (!BuiltinVariable_IsBuiltinId(id) || id >= g_BuiltinVariableCount) return false;
  const BuiltinVariable& entry = g_BuiltinVariables[id];
  // A read-only variable ends here with false and no message; Variable_SetValue is the one that
  // reports an error.
  if (entry.setter == nullptr) return false;
  return entry.setter(self, arrayIndex, value);
}

void BuiltinVariable_Free() {
  // Walks the whole capacity, not just the count; unused entries have a null name and are skipped.
  // The memset below clears the freed pointers, so calling this again does no harm.
  for (int32_t i = 0; i < BUILTIN_VARIABLE_CAPACITY; ++i) {
    if (g_BuiltinVariables[i].name != nullptr) MemoryManager::Free(g_BuiltinVariables[i].name);
  }
  memset(static_cast<void*>(g_BuiltinVariables), 0, sizeof(g_BuiltinVariables));
  g_BuiltinVariableCount = 0;
  g_BuiltinVariableFirstGlobal = 0;
  FreeNameMap();
  Variable_Global_FlagsFree();
}

void BuiltinVariable_DumpNames() {
  // Text mode and binary mode are the same here.
  FILE* file = std::fopen("vnames.txt", "w");
  if (file == nullptr) return;
  for (int32_t i = 0; i < g_BuiltinVariableCount; ++i) {
    const BuiltinVariable& entry = g_BuiltinVariables[i];
    const char* name = entry.name != nullptr ? entry.name : "";
    std::fprintf(file, entry.settable ? "%s\n" : "%s*\n", name);
  }
  std::fclose(file);
}

// The search order is built-in getter, own slot, then prototypes from nearest to furthest. The
// early returns come before g_VariableOwner is changed; any return added after that point must
// restore it.
bool Variable_GetValue(QVObjectBase* object, int32_t id, int32_t arrayIndex, RValue* out, int32_t flags,
                       int32_t extra) {
  if (object == nullptr) {
    SetRValueUnset(out);
    return false;
  }
  // Built-in instance variables exist on instances only; a struct's member
  // with the same id is an ordinary property.
  if (BuiltinVariable_IsBuiltinId(id) && id < g_BuiltinVariableFirstGlobal && object->m_kind == OBJECT_KIND_INSTANCE) {
    // An id can lie below the boundary and still have no getter; it then reads as unset.
    BuiltinVariableGetter getter = id < g_BuiltinVariableCount ? g_BuiltinVariables[id].getter : nullptr;
    if (getter == nullptr) {
      SetRValueUnset(out);
      return false;
    }
    return getter(reinterpret_cast<CInstance*>(object), arrayIndex, out);
  }

  QVObjectBase* const savedOwner = g_VariableOwner;
  g_VariableOwner = object;
  RValue* slot = object->m_members != nullptr ? object->m_members->Find(id) : nullptr;
  if (slot == nullptr) {
    QVObjectBase* proto = object->m_prototype;
    // An object without a prototype falls back to the static struct of the code now running, so
    // that code's statics can be found through it.
    if (proto == nullptr && g_pCurrentExec != nullptr && VM_RunningCode(g_pCurrentExec) != nullptr)
      proto = VM_RunningCode(g_pCurrentExec)->staticStruct;
    // Bounded by the table size so a prototype cycle cannot hang the read.
    for (int32_t guard = g_GCObjectTable.capacity + 1; proto != nullptr && guard > 0; --guard) {
      if (proto->m_members != nullptr) {
        slot = proto->m_members->Find(id);
        if (slot != nullptr) {
          // The owner is whichever object really holds the slot, here the prototype and not the
          // object that was asked for.
          g_VariableOwner = proto;
          break;
        }
      }
      proto = proto->m_prototype;
    }
  }
  // Reached only when neither the object nor its prototypes have the variable. The slot is made on
  // the object itself, and g_VariableOwner still names that object, so the barrier below records
  // the right holder for the new array.
  if (slot == nullptr && (flags & 1) != 0) {
    slot = object->FindOrAllocSlot(id);
    if (slot != nullptr) {
      ScriptArray* array = AllocScriptArray();
      if (array != nullptr) {
        slot->pArray = array;
        slot->kind = VALUE_ARRAY;
        GC_WriteBarrier(g_VariableOwner, array->holder);
      }
    }
  }
  bool result = false;
  if (slot != nullptr) {
    result = GetVariableArrayElement(out, slot, object, arrayIndex, (flags & 1) != 0, extra != 0);
  } else {
    SetRValueUnset(out);
  }
  g_VariableOwner = savedOwner;
  return result;
}

bool Variable_SetValue(QVObjectBase* object, int32_t id, int32_t arrayIndex, RValue* value) {
  if (object == nullptr) return false;
  const bool isInstance = object->m_kind == OBJECT_KIND_INSTANCE;
  // Applies only to instances of a managed type during a rollback session. A refused write returns
  // true although nothing was stored, because the error has already been raised.
  if (RollbackActive && isInstance) {
    CInstance* instance = reinterpret_cast<CInstance*>(object);
    if (IsManagedType(instance) && ManagedWriteRefused(instance, id, value)) return true;
  }

  // For a struct the lower bound equals the upper one, so the range is empty and its members with
  // built-in ids are stored as ordinary ones. With a boundary of 100, an instance sends ids 0 to
  // 99 to the setters and a struct sends none.
  const int32_t lower = isInstance ? 0 : g_BuiltinVariableFirstGlobal;
  if (BuiltinVariable_IsBuiltinId(id) && id >= lower && id < g_BuiltinVariableFirstGlobal) {
    const BuiltinVariable* entry = id < g_BuiltinVariableCount ? &g_BuiltinVariables[id] : nullptr;
    if (entry != nullptr && entry->settable && entry->setter != nullptr)
      return entry->setter(reinterpret_cast<CInstance*>(object), arrayIndex, value);
    // Covers read-only variables as well as ids with no table entry, which are shown as
    // "<unknown>".
    QVError("unable to set built in variable %s\n",
            entry != nullptr && entry->name != nullptr ? entry->name : "<unknown>");
    return false;
  }

  // Must be matched by the pop below, so nothing in between may return early.
  PushContextStack(object);
  RValue* slot = object->m_members != nullptr ? object->m_members->Find(id) : nullptr;
  if (slot == nullptr) {
    // A native accessor on the direct prototype takes the write instead.
    QVObjectBase* proto = object->m_prototype;
    RValue* protoSlot = proto != nullptr && proto->m_members != nullptr ? proto->m_members->Find(id) : nullptr;
    // Unlike a read, a write looks no further than the direct prototype. An ordinary value found
    // there is left alone: the object gets a slot of its own, which later reads find first.
    if (protoSlot != nullptr && IsPropertyAccessorValue(protoSlot)) slot = protoSlot;
    else slot = object->FindOrAllocSlot(id);
  }
  if (slot != nullptr) SetVariableArrayElement(slot, value, object, arrayIndex);
  PopContextStack();
  return true;
}
