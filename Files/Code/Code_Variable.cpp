/*
 * Reads and writes variables through a target, which may be an object value, an instance id, an
 * object index or a special negative number. Numbers from INSTANCE_ID_BASE up are instance ids,
 * and lower non-negative ones are object indices. Reads take the first usable match, while writes
 * go to every match. An access starts by clearing the shared failure flags, the lookup sets them,
 * and the reporting code picks its message from them. Slot writes bypass Variable_SetValue for
 * numeric targets. The last functions name targets and check pointer values.
 */
#include "Files/Code/Code_Variable.h"
#include "Files/Code/RValue.h"

#include <cstring>

#include "Files/Code/Code_Convert.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/ScriptArray.h"
#include "Files/Code/VM_Exec.h"
#include "Files/Code/Code_Exception.h"
#include "Files/Code/Code_VariableNames.h"
#include "Files/ScriptObject/KRL_Convert.h"
#include "Files/ScriptObject/KRL_Property.h"
#include "Files/ScriptObject/MethodCall.h"
#include "Files/ScriptObject/PropertyAccessor.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Object/Object_Lists.h"
#include "Files/Room/Room_Main.h"
#include "Files/ScriptObject/QVObjectBase.h"
#include "Files/Variable/Variable_BuiltIn.h"

namespace {

// The test for instances met while walking lists; it checks the whole mask, where a lookup by id
// uses the narrower test below.
bool Usable(const CInstance* instance) {
  return instance != nullptr && (instance->i_flags & INSTANCE_UNUSABLE_FLAGS) == 0;
}

// An instance id names a usable instance unless destroyed or excluded;
// deactivation does not hide it.
bool UsableById(const CInstance* instance) {
  return instance != nullptr && (instance->i_flags & (INSTANCE_DESTROYED | INSTANCE_EXCLUDED)) == 0;
}

// A true result is what allows callers to treat the object as a CInstance and read its id or
// object index.
bool IsInstanceObject(const QVObjectBase* object) {
  return object != nullptr && object->m_kind == OBJECT_KIND_INSTANCE;
}

CInstance* FirstUsableInRoom() {
  CRoom* room = Room_GetCurrent();
  if (room == nullptr) return nullptr;
  for (CInstance* instance = room->activeInstances; instance != nullptr; instance = instance->i_nextInRoom)
    if (Usable(instance)) return instance;
  return nullptr;
}

// A changed instance that now matches the object and is not yet listed
// under it (its lists follow at the next list update).
bool ChangedInto(const CInstance* instance, int32_t objectIndex) {
  // The second test prevents double visits: an instance already filed under the object is met
  // through the object's lists, and must not be met again through ChangedInstances.
  return Instance_IsOfObject(instance, objectIndex) && !Instance_ListedUnder(instance, objectIndex);
}

// A just-activated instance of the set that the two walks before did not
// meet: still filed in the inactive list, or listed elsewhere.
bool ActivatedInto(const CInstance* instance, int32_t objectIndex) {
  // Instances with a pending object change are left to the ChangedInstances walk, so the two walks
  // do not both take one instance.
  return (instance->i_flags & INSTANCE_OBJECT_CHANGE_PENDING) == 0 && ChangedInto(instance, objectIndex);
}

// The first usable instance of an object or its descendants: the object's
// own list, its with-descendants list (its descendants' instances), the
// instances changed into it in this step, then the activation set.
CInstance* FirstUsableOfObject(int32_t objectIndex) {
  const CObjectType* type = Object_FindByIndex(objectIndex);
  // An unknown object index skips only its own lists; the two walks below still run.
  if (type != nullptr) {
    for (const CObjectInstanceNode* node = type->m_instances; node != nullptr && node->instance != nullptr;
         node = node->next)
      if (Usable(node->instance)) return node->instance;
    for (const CObjectInstanceNode* node = type->m_allInstances; node != nullptr && node->instance != nullptr;
         node = node->next)
      if (Usable(node->instance)) return node->instance;
  }
  for (int32_t i = 0; i < ChangedInstances.count; ++i) {
    CInstance* instance = ChangedInstances.items[i];
    if (Usable(instance) && ChangedInto(instance, objectIndex)) return instance;
  }
  if (ActivationSet.head != nullptr) {
    const ActivationNode* node = ActivationSet.head;
    // The set is a ring, so the head is visited before the comparison with it can end the walk.
    do {
      if (Usable(node->instance) && ActivatedInto(node->instance, objectIndex)) return node->instance;
      node = node->next;
    } while (node != ActivationSet.head);
  }
  return nullptr;
}

// A number in the instance id range is not looked up as an object, so its messages show "(null)".
const char* TypeNameOrNull(int32_t objectIndex) {
  const CObjectType* type = objectIndex < INSTANCE_ID_BASE ? Object_FindByIndex(objectIndex) : nullptr;
  return type != nullptr && type->m_name != nullptr ? type->m_name : "(null)";
}

// Clears what an earlier access left behind; otherwise ReportGetFailure could blame this access
// for an old index error.
void StartAccess() {
  g_InstanceNotFound = false;
  ArrayIndexError.flag = 0;
}

// The three messages of a failed read, the first that applies.
void ReportGetFailure(int32_t target, int32_t id, int32_t arrayIndex) {
  if (ArrayIndexError.flag) {
    // Cleared before the report, because QVError may unwind and the flag would then survive into a
    // later access.
    ArrayIndexError.flag = 0;
    QVError("Variable Index [%d] out of range [%d] - %d.%d(%d,%d)", ArrayIndexError.index, ArrayIndexError.length,
            target, id, id, arrayIndex);
    return;
  }
  if (g_InstanceNotFound) {
    QVError("Unable to find any instance for object index '%d' name '%s'", target, Object_GetName(target));
    return;
  }
  // Replaces the special number with the running instance's real id, so the message names
  // something the reader can look up.
  if (target == TARGET_SELF && g_pCurrentExec != nullptr && IsInstanceObject(g_pCurrentExec->self))
    target = g_pCurrentExec->self->i_id;
  QVError("Variable Get %d (%d, %d)", target, id, arrayIndex);
}

// The kinds a target value may be turned into a number from.
bool IsNumberLike(uint32_t kind) {
  return kind == VALUE_REAL || kind == VALUE_INT32 || kind == VALUE_INT64 || kind == VALUE_BOOL || kind == VALUE_REF;
}

// Writes every match once: the object's with-descendants list (its own and
// its descendants' instances), the instances changed into it in this step
// and (for setters) the just-activated ones of the activation set. Next
// links are read before each write, since a setter may run code that
// changes the lists.
template <typename Write>
int32_t WriteObjectInstances(int32_t objectIndex, bool withActivationSet, bool* last, Write write) {
  // Counts the instances written to, not the writes that succeeded; *last keeps the result of the
  // final write alone. Callers take a count of 0 to mean that no instance matched.
  int32_t written = 0;
  const CObjectType* type = Object_FindByIndex(objectIndex);
  if (type != nullptr) {
    const CObjectInstanceNode* node = type->m_allInstances;
    while (node != nullptr && node->instance != nullptr) {
      const CObjectInstanceNode* next = node->next;
      if (Usable(node->instance)) {
        *last = write(node->instance);
        ++written;
      }
      node = next;
    }
  }
  // Count and items are read afresh on each round, since a setter may add to this list while it is
  // walked.
  for (int32_t i = 0; i < ChangedInstances.count; ++i) {
    CInstance* instance = ChangedInstances.items[i];
    if (Usable(instance) && ChangedInto(instance, objectIndex)) {
      *last = write(instance);
      ++written;
    }
  }
  if (withActivationSet && ActivationSet.head != nullptr) {
    // The ring is walked by count, so a setter that changes it cannot make
    // the walk run forever.
    const ActivationNode* node = ActivationSet.head;
    for (int32_t n = ActivationSet.count; n > 0 && node != nullptr; --n) {
      const ActivationNode* next = node->next;
      CInstance* instance = node->instance;
      if (Usable(instance) && ActivatedInto(instance, objectIndex)) {
        *last = write(instance);
        ++written;
      }
      node = next;
    }
  }
  return written;
}

// Follows the same contract as WriteObjectInstances: the count is of instances reached, *last is
// the final result, and the next link is read before the write. Without a current room it returns
// 0.
template <typename Write>
int32_t WriteRoomInstances(bool* last, Write write) {
  int32_t written = 0;
  CRoom* room = Room_GetCurrent();
  CInstance* instance = room != nullptr ? room->activeInstances : nullptr;
  while (instance != nullptr) {
    CInstance* next = instance->i_nextInRoom;
    if (Usable(instance)) {
      *last = write(instance);
      ++written;
    }
    instance = next;
  }
  return written;
}

bool WriteSlot(CInstance* instance, int32_t id, int32_t arrayIndex, RValue* value) {
  // The instance is on the context stack while its slot is found and written; the push and the pop
  // must stay paired.
  PushContextStack(instance);
  RValue* slot = instance->FindOrAllocSlot(id);
  if (slot != nullptr) SetVariableArrayElement(slot, value, instance, arrayIndex);
  PopContextStack();
  // The result is fixed so that this fits the write callbacks; it does not tell whether a slot was
  // obtained.
  return true;
}

}  // namespace

// ---------------------------------------------------------------------------
// Reads

bool Variable_GetValueForTarget(int32_t target, int32_t id, int32_t arrayIndex, RValue* out, int32_t flags,
                                int32_t extra) {
  // This variant reports no missing target itself: it leaves the flags set and returns false, and
  // a caller such as Variable_GetValueForTargetSelfOther passes them on to ReportGetFailure.
  StartAccess();
  if (target == TARGET_ALL) {
    CInstance* instance = FirstUsableInRoom();
    if (instance == nullptr) {
      g_InstanceNotFound = true;
      return false;
    }
    return Variable_GetValue(instance, id, arrayIndex, out, flags, extra);
  }
  // Self and other cannot be resolved here, where neither instance is known; callers must turn
  // them into ids first.
  if (target < 0) {
    g_InstanceNotFound = true;
    return false;
  }
  if (target >= INSTANCE_ID_BASE) {
    CInstance* instance = Instance_FindById(target);
    if (!UsableById(instance)) {
      g_InstanceNotFound = true;
      return false;
    }
    return Variable_GetValue(instance, id, arrayIndex, out, flags, extra);
  }
  // From here the target is an object index, and the read uses the first usable instance of the
  // object or its descendants.
  CInstance* instance = FirstUsableOfObject(target);
  if (instance == nullptr) {
    g_InstanceNotFound = true;
    return false;
  }
  return Variable_GetValue(instance, id, arrayIndex, out, flags, extra);
}

// Reports a missing target itself and also accepts TARGET_GLOBAL and TARGET_NOONE. A true result
// does not prove that *out was written: the id of a destroyed or unknown instance returns true and
// leaves it alone.
bool Variable_GetValueForTargetReport(int32_t target, int32_t id, int32_t arrayIndex, RValue* out, int32_t flags,
                                      int32_t extra) {
  StartAccess();
  bool result = false;
  if (target >= INSTANCE_ID_BASE) {
    CInstance* instance = Instance_FindById(target);
    // A dead instance's id reads nothing and is no error.
    if (!UsableById(instance)) return true;
    // Returns directly, so a read that fails on a found instance does not reach ReportGetFailure;
    // the same holds for TARGET_ALL below.
    return Variable_GetValue(instance, id, arrayIndex, out, flags, extra);
  }
  if (target >= 0) {
    CInstance* instance = FirstUsableOfObject(target);
    if (instance != nullptr) result = Variable_GetValue(instance, id, arrayIndex, out, flags, extra);
    else g_InstanceNotFound = true;
  } else if (target == TARGET_GLOBAL) {
    // A null GlobalObject counts as a failed read and is reported at the end.
    result = GlobalObject != nullptr && Variable_GetValue(GlobalObject, id, arrayIndex, out, flags, extra);
  } else if (target == TARGET_NOONE) {
    // Reading from no one succeeds with undefined rather than raising an error.
    SetRValueUndefined(out);
    return true;
  } else if (target == TARGET_ALL) {
    // With no current room the read fails without a report.
    if (Room_GetCurrent() == nullptr) return false;
    CInstance* instance = FirstUsableInRoom();
    if (instance != nullptr) return Variable_GetValue(instance, id, arrayIndex, out, flags, extra);
    g_InstanceNotFound = true;
  }
  if (!result) ReportGetFailure(target, id, arrayIndex);
  return result;
}

// An object value is read directly, with its own set of messages; other kinds become a number and
// go through the reporting read above.
bool Variable_GetValueForTargetValue(const RValue* target, int32_t id, int32_t arrayIndex, RValue* out, int32_t flags,
                                     int32_t extra) {
  const uint32_t kind = GetRValueKind(target);
  if (kind == VALUE_OBJECT) {
    StartAccess();
    QVObjectBase* object = target->pObj;
    // A null object skips the read and falls through to the messages.
    if (object != nullptr && Variable_GetValue(object, id, arrayIndex, out, flags, extra)) return true;
    // Structs and null have no object index, so their messages carry -1.
    const int32_t objectIndex = IsInstanceObject(object) ? reinterpret_cast<CInstance*>(object)->i_objindex : -1;
    if (ArrayIndexError.flag) {
      ArrayIndexError.flag = 0;
      QVError("Variable Index [%d] out of range [%d] - %d.%d(%d,%d)", ArrayIndexError.index, ArrayIndexError.length,
              objectIndex, id, id, arrayIndex);
    } else if (!g_InstanceNotFound) {
      QVError("Unable to get variable %s from object %p\n", Variable_GetName(id), static_cast<void*>(object));
    } else {
      QVError("Unable to find any instance for object index '%d' name '%s'", objectIndex, Object_GetName(objectIndex));
    }
    return false;
  }
  int32_t number;
  // Integers and references already hold the number in v32, so they skip the general conversion.
  if (kind == VALUE_INT32 || kind == VALUE_REF) number = target->v32;
  else if (kind == VALUE_REAL) number = DoubleToInt32Sat(target->val);
  else number = RValueToInt32(target);
  return Variable_GetValueForTargetReport(number, id, arrayIndex, out, flags, extra);
}

// Nothing is returned, so *out keeps the caller's value when the read fails. A failed read on an
// object value, or a target of another non-numeric kind, ends without a report from here.
void Variable_GetValueForTargetSelfOther(const RValue* target, int32_t id, int32_t arrayIndex, RValue* out,
                                         CInstance* self, CInstance* other) {
  const uint32_t kind = GetRValueKind(target);
  if (kind == VALUE_OBJECT) {
    if (target->pObj != nullptr) Variable_GetValue(target->pObj, id, arrayIndex, out, 0, 0);
    return;
  }
  if (!IsNumberLike(kind)) return;
  int32_t number = RValueToInt32(target);
  // Self and other become instance ids because Variable_GetValueForTarget rejects them. If the
  // matching object is not an instance, the special number stays, and the read ends in a report.
  if (number == TARGET_OTHER && IsInstanceObject(other)) number = other->i_id;
  else if (number == TARGET_SELF && IsInstanceObject(self)) number = self->i_id;
  if (!Variable_GetValueForTarget(number, id, arrayIndex, out, 0, 0)) ReportGetFailure(number, id, arrayIndex);
}

// ---------------------------------------------------------------------------
// Writes

bool Variable_SetValueForTarget(int32_t target, int32_t id, int32_t arrayIndex, RValue* value) {
  g_InstanceNotFound = false;
  // With several matches the function returns only the last write's result, so true does not mean
  // that each one succeeded.
  bool last = false;
  auto write = [&](CInstance* instance) { return Variable_SetValue(instance, id, arrayIndex, value); };
  if (target == TARGET_ALL) {
    if (Room_GetCurrent() == nullptr) return false;
    if (WriteRoomInstances(&last, write) == 0) {
      g_InstanceNotFound = true;
      QVError("Unable to find any instance for object index '%d'", target);
    }
    return last;
  }
  if (target < 0) return false;
  if (target >= INSTANCE_ID_BASE) {
    CInstance* instance = Instance_FindById(target);
    // An id that names nothing is an error, while a destroyed or excluded instance below just
    // returns false.
    if (instance == nullptr) {
      g_InstanceNotFound = true;
      QVError("Unable to find any instance for object index '%d'", target);
      return false;
    }
    if (!UsableById(instance)) return false;
    return Variable_SetValue(instance, id, arrayIndex, value);
  }
  // Just-activated instances are included here, in contrast to the slot writes further down.
  if (WriteObjectInstances(target, true, &last, write) == 0) {
    g_InstanceNotFound = true;
    QVError("Unable to find any instance for object index '%d' name '%s'", target, TypeNameOrNull(target));
  }
  return last;
}

// Object values are written directly, with no report from here when the pointer is null; kinds
// that cannot act as a number return false.
bool Variable_SetValueForTargetValue(const RValue* target, int32_t id, int32_t arrayIndex, RValue* value) {
  const uint32_t kind = GetRValueKind(target);
  if (kind == VALUE_OBJECT) return target->pObj != nullptr && Variable_SetValue(target->pObj, id, arrayIndex, value);
  if (!IsNumberLike(kind)) return false;
  return Variable_SetValueForTarget(RValueToInt32(target), id, arrayIndex, value);
}

// Writes straight into each instance's variable slot without calling Variable_SetValue. For
// TARGET_ALL and non-negative targets the result is true even when no instance was found, so it
// says only that the target's form was accepted.
bool Variable_SetSlotForTarget(int32_t target, int32_t id, int32_t arrayIndex, RValue* value) {
  bool last = false;
  auto write = [&](CInstance* instance) { return WriteSlot(instance, id, arrayIndex, value); };
  if (target == TARGET_ALL) {
    WriteRoomInstances(&last, write);
    return true;
  }
  if (target < 0) return false;
  if (target >= INSTANCE_ID_BASE) {
    CInstance* instance = Instance_FindById(target);
    if (UsableById(instance)) WriteSlot(instance, id, arrayIndex, value);
    return true;
  }
  // The activation set is left out, so an instance that only that walk would meet is not written.
  WriteObjectInstances(target, false, &last, write);
  return true;
}

bool Variable_SetSlotForTargetValue(const RValue* target, int32_t id, int32_t arrayIndex, RValue* value) {
  const uint32_t kind = GetRValueKind(target);
  // An object value still goes through Variable_SetValue; only numeric targets get the direct slot
  // write.
  if (kind == VALUE_OBJECT) return target->pObj != nullptr && Variable_SetValue(target->pObj, id, arrayIndex, value);
  if (!IsNumberLike(kind)) return false;
  return Variable_SetSlotForTarget(RValueToInt32(target), id, arrayIndex, value);
}

// ---------------------------------------------------------------------------
// Naming targets

CInstance* ResolveInstanceId(int32_t target) {
  // An object index names its first usable instance, as a read through it
  // finds it.
  if (target < INSTANCE_ID_BASE && Object_FindByIndex(target) != nullptr)
    if (CInstance* first = FirstUsableOfObject(target)) return first;
  // Reached for instance ids, and for an object index with no usable instance, which is then tried
  // as an id. The flags are not tested here, so a destroyed instance that the lookup still finds
  // is returned.
  if (target >= 0) {
    CInstance* instance = Instance_FindById(target);
    if (instance != nullptr) return instance;
  }
  QVError("Unable to find any instance for object index '%d' name '%s'", target, TypeNameOrNull(target));
  return nullptr;
}

// Names the first object that a with-loop over the target would visit. The string belongs to the
// type or object, or is a literal, so callers must not free it.
const char* Variable_TargetName(CInstance* self, CInstance* other, int32_t target) {
  WithIterator it;
  WithIterator_Init(&it, target, self, other, 0);
  QVObjectBase* object = WithIterator_NextTakingPart(&it);
  const char* name = nullptr;
  if (object != nullptr) {
    switch (object->m_kind) {
      case OBJECT_KIND_INSTANCE: {
        CInstance* instance = reinterpret_cast<CInstance*>(object);
        // The type pointer is preferred; the index lookup serves an instance whose pointer is not
        // set.
        const CObjectType* type =
            instance->i_objectType != nullptr ? instance->i_objectType : Object_FindByIndex(instance->i_objindex);
        name = type != nullptr ? type->m_name : nullptr;
        break;
      }
      case OBJECT_KIND_ACCESSOR_PAIR: name = "accessor"; break;
      case OBJECT_KIND_FUNCTION: name = "function"; break;
      default:
        name = object->m_class;
        // "krl_Script_Enemy" becomes "Enemy". The length test keeps the skip of 11 inside the
        // string, since the comparison covers only 10 characters and "krl_Script" alone passes it.
        if (name != nullptr && strncmp(name, "krl_Script_", 10) == 0 && strlen(name) >= 11) name += 11;
        // Comes after the prefix is cut, so "krl_Script____struct___5" is reduced to
        // "___struct___5" and then shown as "struct".
        if (name != nullptr && strncmp(name, "___struct___", 12) == 0) name = "struct";
        break;
    }
  }
  // Also covers objects and types that carry no name, so the caller never gets null.
  if (name == nullptr) {
    g_InstanceNotFound = true;
    return "<unknown_object>";
  }
  return name;
}

// ---------------------------------------------------------------------------
// Pointer-kind values

void VM_MakeSlotReference(RValue* out, RValue* slot) {
  // Stores the slot's address, not a copy of its value, so the reference holds only while the slot
  // stays in place. The flag tells it apart from other pointer values.
  out->ptr = slot;
  out->flags = ERV_SlotReference;
  out->kind = VALUE_PTR;
}

// Decides by comparing the address with the table's entries and never reads through p, so a stale
// pointer can be asked about. The cost grows with the table's capacity.
bool VM_IsLiveObject(const void* p) {
  // A misaligned address cannot be an object, which avoids the scan; ruling out null also means
  // that empty entries cannot match.
  if (p == nullptr || (reinterpret_cast<uintptr_t>(p) & (alignof(QVObjectBase) - 1)) != 0) return false;
  const GCObjectTable& t = g_GCObjectTable;
  for (int32_t i = 0; i < t.capacity; ++i)
    if (t.objects[i] == p) return true;
  return false;
}

// Null comes back in two cases, and *valid separates them: a null pointer value leaves it true,
// while an address that is no live object sets it to false and raises VMError.
QVObjectBase* VM_PointerTargetObject(VMExecContext* ctx, const RValue* value, const char* handler, bool* valid) {
  if (valid != nullptr) *valid = true;
  void* p = value->ptr;
  if (p == nullptr) return nullptr;
  if (VM_IsLiveObject(p)) return static_cast<QVObjectBase*>(p);
  // Set before the error is raised, which may not return here.
  if (valid != nullptr) *valid = false;
  VMError(ctx, "%s :: invalid pointer target %p", handler != nullptr ? handler : "VM", p);
  return nullptr;
}

// Returns the slot itself, so the caller reads or writes the variable in place; other pointer
// values raise VMError and give null.
RValue* VM_PointerSlot(VMExecContext* ctx, const RValue* value, const char* handler) {
  if (VM_IsSlotReference(value)) return static_cast<RValue*>(value->ptr);
  VMError(ctx, "%s :: invalid pointer value %p", handler != nullptr ? handler : "VM", value->ptr);
  return nullptr;
}
