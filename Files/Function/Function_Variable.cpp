/*
 * Lets scripts find, read, write, list and remove variables by a name or id chosen at run time. A
 * handler usually resolves its target to an object with ResolveTarget and its name to an id with
 * ReadSideId or WriteSideId, then reads through ReadInto or stores through Variable_SetValue; the
 * existence tests walk several instances instead. The from-hash handlers take the id directly and
 * skip the name step. A negative id means no such variable throughout. Registration at the end
 * ties several script names to the same handler, so a change to one handler reaches the instance
 * and the struct builtins alike.
 */
#include "Files/Function/Function_Variable.h"

#include <cstring>

#include "Files/Code/Code_Args.h"
#include "Files/Code/Code_Clone.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_VariableNames.h"
#include "Files/Code/RValue.h"
#include "Files/Code/RefString.h"
#include "Files/Code/ScriptArray.h"
#include "Files/Code/VM_Ops_Ext.h"
#include "Files/Function/Function_GC.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Object/Object_Lists.h"
#include "Files/Script/Script_Main.h"
#include "Files/ScriptObject/FunctionObject.h"
#include "Files/ScriptObject/GC_Barrier.h"
#include "Files/ScriptObject/MethodCall.h"
#include "Files/ScriptObject/QVObjectBase.h"
#include "Files/ScriptObject/SlotPool.h"
#include "Files/Variable/Variable_BuiltIn.h"

namespace {

// A mask of bits 0, 1 and 20; TargetHasVariable passes over an instance that has any of them set.
constexpr uint32_t kUnusableInstance = 0x100003;

// reinterpret_cast adjusts no pointer, so this holds only while the QVObjectBase part lies at the
// very start of a CInstance. Null stays null.
QVObjectBase* AsObject(CInstance* i) { return reinterpret_cast<QVObjectBase*>(i); }

// The object a target argument names: a struct's object, else the first
// instance of the with-iterator walk.
QVObjectBase* ResolveTarget(RValue* args, CInstance* self, CInstance* other) {
  if (GetRValueKind(&args[0]) == VALUE_OBJECT) return args[0].pObj;
  const int32_t target = QVGI32(args, 0);
  WithIterator it;
  WithIterator_Init(&it, target, self, other, 0);
  // Taking a single step means that a read or store reaches one instance even when the target
  // matches many. Null comes back when the walk finds none, so callers must test for it.
  return AsObject(WithIterator_NextTakingPart(&it));
}

// Looks a name up without adding it, so asking for an unknown name gives -1 and does not grow the
// name table. Built-in variables win over names in the table.
int32_t ReadSideId(const char* name) {
  if (name == nullptr) return -1;
  const int32_t builtin = BuiltinVariable_Find(name);
  if (builtin >= 0) return builtin;
  VariableNameSlot* slot = Variable_FindName(name);
  return slot != nullptr ? slot->value : -1;
}

// Unlike ReadSideId, this gives an unknown name a new id, because a store may be what creates the
// variable.
int32_t WriteSideId(const char* name) {
  if (name == nullptr) return -1;
  const int32_t builtin = BuiltinVariable_Find(name);
  if (builtin >= 0) return builtin;
  return Variable_GetOrAddId(name);
}

bool IsSet(const RValue* v) { return GetRValueKind(v) != VALUE_UNSET; }

// Whether one object has a set variable of that id.
bool ObjectHasVariable(QVObjectBase* obj, int32_t id) {
  if (obj == nullptr || id < 0) return false;
  // Instances are asked through Variable_GetValue into a temporary that has to be freed. Other
  // objects have their members searched in place along the prototype chain, with no copy made.
  if (obj->m_kind == OBJECT_KIND_INSTANCE) {
    RValue v;
    v.v64 = 0;
    v.flags = 0;
    // Starting as unset makes a read that leaves the value untouched count as no variable.
    v.kind = VALUE_UNSET;
    const bool ok = Variable_GetValue(obj, id, ARRAY_INDEX_NONE, &v, 0, 0);
    const bool set = ok && IsSet(&v);
    FreeRValue(&v);
    return set;
  }
  int32_t guard = 10000;  // a damaged chain must not spin forever
  for (QVObjectBase* o = obj; o != nullptr && guard-- > 0; o = o->m_prototype) {
    if (o->m_members == nullptr) continue;
    // The nearest slot with this id decides. If a struct has an unset slot, the answer is false
    // even when a prototype further up holds a set value.
    if (RValue* slot = o->m_members->Find(id)) return IsSet(slot);
  }
  return false;
}

bool TargetHasVariable(RValue* args, CInstance* self, CInstance* other, int32_t id) {
  if (GetRValueKind(&args[0]) == VALUE_OBJECT) return ObjectHasVariable(args[0].pObj, id);
  const int32_t target = QVGI32(args, 0);
  WithIterator it;
  WithIterator_Init(&it, target, self, other, 0);
  // A numeric target may stand for many instances, and one that has the variable is enough. This
  // differs from ResolveTarget, which looks at the first instance alone.
  for (CInstance* inst = WithIterator_NextTakingPart(&it); inst != nullptr; inst = WithIterator_NextTakingPart(&it)) {
    WithIterator_Skip(&it);
    QVObjectBase* obj = AsObject(inst);
    if (obj->m_kind == OBJECT_KIND_INSTANCE && (inst->m_flags & kUnusableInstance) != 0) continue;
    if (ObjectHasVariable(obj, id)) return true;
  }
  return false;
}

// Reads a variable into result; unset or failed reads give undefined.
void ReadInto(RValue* result, QVObjectBase* obj, int32_t id) {
  // Clears result first, which covers the early return below and also releases the old content
  // before the plain assignment further down overwrites it.
  ReplaceRValueUndefined(result);
  if (obj == nullptr || id < 0) return;
  RValue v;
  v.v64 = 0;
  v.flags = 0;
  v.kind = VALUE_UNSET;
  if (Variable_GetValue(obj, id, ARRAY_INDEX_NONE, &v, 0, 0) && IsSet(&v)) {
    *result = v;  // the copy moves into the result
    // Returning here skips the FreeRValue below on purpose: result now holds what v held, and
    // freeing v would release it under the script.
    return;
  }
  FreeRValue(&v);
}

// Shared by the count and the name list so that the two agree. Unset slots, ids without a name and
// names beginning with "<u" are left out.
bool NameCounts(int32_t id, const RValue* slot) {
  if (slot == nullptr || !IsSet(slot)) return false;
  const char* name = Variable_GetName(id);
  return name != nullptr && !(name[0] == '<' && name[1] == 'u');
}

// Reports bad names of the set family; the store goes ahead anyway.
void CheckSetName(const char* name, const char* emptyMessage) {
  // A null name passes silently; WriteSideId turns it into -1 and the store is then skipped.
  if (name == nullptr) return;
  if (name[0] == '\0') QVError("%s", emptyMessage);
  else if (name[0] == '@' && name[1] == '@') QVError("illegal to use internal names (names that start with @@)");
}

void RemoveMember(QVObjectBase* obj, int32_t id, const char* name) {
  if (obj == nullptr || obj->m_members == nullptr) return;
  RValue* slot = id >= 0 ? obj->m_members->Find(id) : nullptr;
  // The id from ReadSideId may be that of a built-in variable with the same name, or -1. If no
  // member has it, the name is looked up again with Variable_GetId before giving up.
  if (slot == nullptr && name != nullptr) {
    id = Variable_GetId(name);
    slot = id >= 0 ? obj->m_members->Find(id) : nullptr;
  }
  if (slot == nullptr) return;
  // The order matters: the value is released while the slot still belongs to the map, then the map
  // forgets the id, and the slot goes back to the pool last. The pointer must be fetched before
  // Delete, as Find could not give it afterwards. Prototypes are not touched.
  ReplaceRValueUndefined(slot);
  obj->m_members->Delete(id);
  ReleaseValueSlot(slot);
}

// ---------------------------------------------------------------------------
// Globals

void F_VariableGlobalExists(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  const int32_t id = ReadSideId(QVGS(args, 0));
  bool exists = false;
  if (id >= 0 && GlobalObject != nullptr) {
    RValue v;
    v.v64 = 0;
    v.flags = 0;
    v.kind = VALUE_UNSET;
    exists = Variable_GetValue(GlobalObject, id, ARRAY_INDEX_NONE, &v, 0, 0) && IsSet(&v);
    FreeRValue(&v);
  }
  ReplaceRValueBool(result, exists);
}

void F_VariableGlobalGet(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  const int32_t id = ReadSideId(QVGS(args, 0));
  // Ids below g_BuiltinVariableFirstGlobal belong to instances. If that limit were 50, id 49 would
  // give undefined here and id 50 would be read. An unknown name (-1) falls through, and ReadInto
  // answers undefined for it.
  if (id >= 0 && id < g_BuiltinVariableFirstGlobal) {
    ReplaceRValueUndefined(result);  // instance variables have no global form
    return;
  }
  ReadInto(result, GlobalObject, id);
}

// Built-in globals are stored through Variable_SetValue, other names directly into a slot of the
// global object. The name of a built-in instance variable is ignored without a message.
BUILTIN_HANDLER(F_VariableGlobalSet) {
  const char* name = QVGS(args, 0);
  if (name == nullptr || GlobalObject == nullptr) return;
  const int32_t builtin = BuiltinVariable_Find(name);
  if (builtin >= 0) {
    if (builtin < g_BuiltinVariableFirstGlobal) return;
    Variable_SetValue(GlobalObject, builtin, ARRAY_INDEX_NONE, &args[1]);
    return;
  }
  const int32_t id = Variable_GetOrAddId(name);
  if (id < 0) return;
  // This must be asked before FindOrAllocSlot, which creates the slot; afterwards new and old
  // slots could not be told apart.
  const bool existed = GlobalObject->m_members != nullptr && GlobalObject->m_members->Find(id) != nullptr;
  RValue* slot = GlobalObject->FindOrAllocSlot(id);
  if (slot == nullptr) return;
  // A slot that already existed keeps its flags.
  if (!existed) slot->flags = ERV_Default;
  // The global object is the context while the value is stored. The early returns lie above this
  // line so that push and pop stay paired.
  PushContextStack(GlobalObject);
  SetVariableArrayElement(slot, &args[1], GlobalObject, ARRAY_INDEX_NONE);
  PopContextStack();
}

// ---------------------------------------------------------------------------
// Instances and structs

void F_VariableExists(RValue* result, CInstance* self, CInstance* other, int32_t, RValue* args) {
  const int32_t id = ReadSideId(QVGS(args, 1));
  // The id is tested first, so an unknown name answers false without walking any instances.
  ReplaceRValueBool(result, id >= 0 && TargetHasVariable(args, self, other, id));
}

void F_StructExistsFromHash(RValue* result, CInstance* self, CInstance* other, int32_t, RValue* args) {
  const int32_t id = QVGI32(args, 1);
  ReplaceRValueBool(result, id >= 0 && TargetHasVariable(args, self, other, id));
}

void F_VariableGet(RValue* result, CInstance* self, CInstance* other, int32_t, RValue* args) {
  QVObjectBase* obj = ResolveTarget(args, self, other);
  const int32_t id = ReadSideId(QVGS(args, 1));
  ReadInto(result, obj, id);
}

void F_StructGetFromHash(RValue* result, CInstance* self, CInstance* other, int32_t, RValue* args) {
  QVObjectBase* obj = ResolveTarget(args, self, other);
  // ReadInto covers a missing target and a negative id, so both give undefined.
  ReadInto(result, obj, QVGI32(args, 1));
}

void F_VariableSet(RValue*, CInstance* self, CInstance* other, int32_t, RValue* args) {
  QVObjectBase* obj = ResolveTarget(args, self, other);
  const char* name = QVGS(args, 1);
  CheckSetName(name, "variable_struct_set: illegal to use empty names");
  // The id is made before the target is tested: a new name enters the name table even if there is
  // no object to store into.
  const int32_t id = WriteSideId(name);
  if (obj != nullptr && id >= 0) Variable_SetValue(obj, id, ARRAY_INDEX_NONE, &args[2]);
}

void F_StructSetFromHash(RValue* result, CInstance* self, CInstance* other, int32_t, RValue* args) {
  QVObjectBase* obj = ResolveTarget(args, self, other);
  const int32_t id = QVGI32(args, 1);
  if (obj != nullptr && id >= 0) Variable_SetValue(obj, id, ARRAY_INDEX_NONE, &args[2]);
  // The result is set after the store and is undefined whether or not anything was stored.
  ReplaceRValueUndefined(result);
}

// Pre (store, then give the new value) or post (give the old value, then store).
void SetPrePost(RValue* result, CInstance* self, CInstance* other, RValue* args, bool pre) {
  QVObjectBase* obj = ResolveTarget(args, self, other);
  const char* name = QVGS(args, 1);
  CheckSetName(name, pre ? "illegal to use empty names" : "variable_struct_set: illegal to use empty names");
  const int32_t id = WriteSideId(name);
  if (obj == nullptr || id < 0) return;
  if (obj != GlobalObject && id > g_BuiltinVariableFirstGlobal) {
    PushContextStack(obj);
    // One slot lookup serves both the store and the answer.
    RValue* slot = obj->FindOrAllocSlot(id);
    if (slot != nullptr) {
      // The old value has to be copied out before the store below overwrites the slot.
      if (!pre) AssignRValue(result, slot);
      SetVariableArrayElement(slot, &args[2], obj, ARRAY_INDEX_NONE);
      if (pre) AssignRValue(result, slot);
    }
    PopContextStack();
    return;
  }
  // The global object and built-in variables take the general read and store functions; the order
  // of the two calls is again what separates pre from post.
  if (pre) {
    Variable_SetValue(obj, id, ARRAY_INDEX_NONE, &args[2]);
    ReadInto(result, obj, id);
  } else {
    ReadInto(result, obj, id);
    Variable_SetValue(obj, id, ARRAY_INDEX_NONE, &args[2]);
  }
}

void F_VariableStructSetPre(RValue* result, CInstance* self, CInstance* other, int32_t, RValue* args) {
  SetPrePost(result, self, other, args, true);
}

void F_VariableStructSetPost(RValue* result, CInstance* self, CInstance* other, int32_t, RValue* args) {
  SetPrePost(result, self, other, args, false);
}

void F_VariableNamesCount(RValue* result, CInstance* self, CInstance* other, int32_t, RValue* args) {
  QVObjectBase* obj = ResolveTarget(args, self, other);
  if (obj == nullptr) {
    // -1 tells a missing target from an object without variables, which counts 0.
    ReplaceRValueReal(result, -1.0);
    return;
  }
  int32_t count = 0;
  if (obj->m_members != nullptr)
    obj->m_members->ForEach([&](int32_t id, RValue* slot) { count += NameCounts(id, slot) ? 1 : 0; });
  ReplaceRValueReal(result, count);
}

void F_VariableGetNames(RValue* result, CInstance* self, CInstance* other, int32_t, RValue* args) {
  QVObjectBase* obj = ResolveTarget(args, self, other);
  ReplaceRValueUndefined(result);
  ScriptArray* array = AllocScriptArray();
  if (array == nullptr) return;
  // The array is put into result before anything can return, so a missing target or one without
  // members yields an empty array, not undefined.
  result->pArray = array;
  result->kind = VALUE_ARRAY;
  if (obj == nullptr || obj->m_members == nullptr) return;
  int32_t index = 0;
  obj->m_members->ForEach([&](int32_t id, RValue* slot) {
    if (!NameCounts(id, slot)) return;
    RValue name;
    SetRValueUndefined(&name);
    SetRValueString(&name, Variable_GetName(id));
    // The index moves on only for names that count, so skipped members leave no holes in the
    // array.
    SetArrayElement(result, &name, nullptr, index++);
    FreeRValue(&name);
  });
}

void F_VariableStructRemove(RValue*, CInstance* self, CInstance* other, int32_t, RValue* args) {
  QVObjectBase* obj = ResolveTarget(args, self, other);
  const char* name = QVGS(args, 1);
  // The name goes along with the id so that RemoveMember can try its second lookup; the from-hash
  // handler below passes null and relies on the id alone.
  RemoveMember(obj, ReadSideId(name), name);
}

void F_StructRemoveFromHash(RValue*, CInstance* self, CInstance* other, int32_t, RValue* args) {
  QVObjectBase* obj = ResolveTarget(args, self, other);
  const int32_t id = QVGI32(args, 1);
  if (id >= 0) RemoveMember(obj, id, nullptr);
}

void F_StructForeach(RValue* result, CInstance* self, CInstance* other, int32_t, RValue* args) {
  ReplaceRValueUndefined(result);
  if (args[0].kind != VALUE_OBJECT || args[0].pObj == nullptr) {
    QVError("struct_foreach :: argument 0 should be of type struct");
    return;
  }
  RValue* callable = QVGCallable(args, 1, self, other);
  if (callable == nullptr || GetRValueKind(callable) != VALUE_OBJECT || callable->pObj == nullptr ||
      callable->pObj->m_kind != OBJECT_KIND_FUNCTION)
    return;
  RValue method;
  CopyRValue(&method, callable);  // keeps the function alive while members run
  auto* function = static_cast<FunctionObject*>(method.pObj);
  QVObjectBase* callSelf = AsObject(self);
  QVObjectBase* callOther = AsObject(other);
  // A method bound to an object runs with that object as self, and the caller of the builtin
  // becomes its other. An unbound one runs with the caller's own self and other.
  if (GetRValueKind(&function->m_boundSelf) == VALUE_OBJECT && function->m_boundSelf.pObj != nullptr) {
    callSelf = function->m_boundSelf.pObj;
    callOther = AsObject(self);
  }
  QVObjectBase* obj = args[0].pObj;
  RValue callArgs[2];
  for (RValue& a : callArgs) {
    SetRValueUndefined(&a);
  }
  // Ids first: a callee may add or remove members while the walk runs.
  int32_t count = obj->m_members != nullptr ? obj->m_members->count : 0;
  // No memory is taken for an empty struct; ids stays null, n stays 0 and the loop does not run.
  int32_t* ids = count > 0
                     ? static_cast<int32_t*>(MemoryManager::Alloc(sizeof(int32_t) * count, __FILE__, __LINE__, false))
                     : nullptr;
  int32_t n = 0;
  if (ids != nullptr)
    obj->m_members->ForEach([&](int32_t id, RValue*) {
      // The n < count test keeps the writes inside the array. Ids that VM_IsStaticMark accepts are
      // not handed to the callee.
      if (n < count && !VM_IsStaticMark(id)) ids[n++] = id;
    });
  for (int32_t i = 0; i < n; ++i) {
    // The slot is looked up again in each round, since a pointer kept from before a call could be
    // stale. With members a, b and c, a callee that removes b and adds d during a is next called
    // for c; d is not visited.
    RValue* slot = obj->m_members != nullptr ? obj->m_members->Find(ids[i]) : nullptr;
    if (slot == nullptr) continue;
    // Releases the name string of the previous round before a new one is stored in the same
    // argument.
    FreeRValue(&callArgs[0]);
    SetRValueString(&callArgs[0], Variable_GetName(ids[i]));
    // The callee may remove or replace the member while it runs: a counted
    // copy keeps the value alive; the argument is a raw copy of it, which
    // the callee does not own.
    RValue held = *slot;
    CopyRValue(&held, slot);
    callArgs[1] = held;
    RValue scratch;
    SetRValueUndefined(&scratch);
    const int status = CallMethod(callSelf, callOther, &scratch, function, 2, callArgs);
    // The callee's return value is thrown away, so it cannot end the walk.
    FreeRValue(&scratch);
    FreeRValue(&held);
    // held has just been released and this argument was a raw copy of it, so it is blanked to
    // leave no stale pointer behind.
    callArgs[1].v64 = 0;
    callArgs[1].kind = VALUE_UNDEFINED;
    // Leaves the loop, not the function, so that the name argument, the id array and the held
    // method are still released below.
    if (status == 2) break;  // an exception is on its way out
  }
  FreeRValue(&callArgs[0]);
  if (ids != nullptr) MemoryManager::Free(ids);
  FreeRValue(&method);
}

void F_VariableClone(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args) {
  int32_t depth = 128;
  if (argc > 1) {
    depth = QVGI32(args, 1);
    // The depth is 128 when none is given, and values below 1 become 0: an argument of -3 is
    // passed on as 0.
    if (depth < 1) depth = 0;
  }
  if (argc < 1) return;
  VariableClone(result, self, other, &args[0], depth);
}

}  // namespace

// Gives the id that the from-hash builtins take. Here the name table is asked before the built-in
// variables, the reverse of ReadSideId, and an unknown name gets a new id, so a script can fetch
// the hash before the member exists. A null name and "@@Dispose@@" give -1, which those builtins
// refuse.
void F_VariableGetHash(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  const char* name = QVGS(args, 0);
  int32_t id = -1;
  if (name != nullptr && strcmp(name, "@@Dispose@@") != 0) {
    VariableNameSlot* slot = Variable_FindName(name);
    if (slot != nullptr) id = slot->value;
    else if ((id = BuiltinVariable_Find(name)) < 0) id = Variable_GetOrAddId(name);
  }
  ReplaceRValueReal(result, id);
}

void F_StaticGet(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  QVObjectBase* found = nullptr;
  if (GetRValueKind(&args[0]) == VALUE_OBJECT && args[0].pObj != nullptr &&
      args[0].pObj->m_kind != OBJECT_KIND_INSTANCE) {
    QVObjectBase* obj = args[0].pObj;
    // Both the class name and the kind must match before the cast to FunctionObject. A method
    // answers the prototype meant for its instances, other objects their own prototype.
    if (obj->m_class != nullptr && strcmp(obj->m_class, "method") == 0 && obj->m_kind == OBJECT_KIND_FUNCTION)
      found = static_cast<FunctionObject*>(obj)->m_instancePrototype;
    else found = obj->m_prototype;
  } else {
    // Instance values come here too, along with plain numbers: the argument is read as an id and
    // the static struct of that script is looked up.
    found = Script_GetStaticStruct(QVGI32(args, 0));
  }
  ReplaceRValueUndefined(result);
  if (found == nullptr) return;
  result->pObj = found;
  result->kind = VALUE_OBJECT;
}

void F_StaticSet(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
  QVObjectBase* a = QVGStruct(args, 0);
  QVObjectBase* b = QVGStruct(args, 1);
  if (a == nullptr) return;
  int32_t guard = 100000;
  // Refuses a prototype whose own chain already leads to a. If b descends from a through c,
  // setting b as a's prototype would close a ring that chain walks could not leave. Passing the
  // same struct twice is caught in the first round.
  for (QVObjectBase* o = b; o != nullptr && guard-- > 0; o = o->m_prototype) {
    if (o == a) {
      QVError("static_set :: infinite loop detected, unable to set");
      return;
    }
  }
  SetPrototype(a, b);
  // Tells the collector about the new reference from a to b. A null b adds no reference, so there
  // is nothing to report.
  if (b != nullptr) GC_WriteBarrier(a, b);
}

// The number after each handler is its argument count; variable_clone is given -1 and checks argc
// itself, as its depth is optional.
void Function_Variable_RegisterFunctions() {
  Function_Add("variable_global_exists", F_VariableGlobalExists, 1);
  Function_Add("variable_global_get", F_VariableGlobalGet, 1);
  Function_Add("variable_global_set", F_VariableGlobalSet, 2);
  Function_Add("variable_instance_exists", F_VariableExists, 2);
  Function_Add("variable_instance_get", F_VariableGet, 2);
  Function_Add("variable_instance_set", F_VariableSet, 3);
  Function_Add("variable_instance_get_names", F_VariableGetNames, 1);
  Function_Add("variable_instance_names_count", F_VariableNamesCount, 1);
  Function_Add("variable_struct_exists", F_VariableExists, 2);
  Function_Add("variable_struct_get", F_VariableGet, 2);
  Function_Add("variable_struct_set", F_VariableSet, 3);
  Function_Add("variable_struct_set_pre", F_VariableStructSetPre, 3);
  Function_Add("variable_struct_set_post", F_VariableStructSetPost, 3);
  Function_Add("variable_struct_get_names", F_VariableGetNames, 1);
  Function_Add("variable_struct_names_count", F_VariableNamesCount, 1);
  Function_Add("variable_struct_remove", F_VariableStructRemove, 2);
  Function_Add("variable_clone", F_VariableClone, -1);
  Function_Add("variable_get_hash", F_VariableGetHash, 1);
  Function_Add("struct_exists", F_VariableExists, 2);
  Function_Add("struct_exists_from_hash", F_StructExistsFromHash, 2);
  Function_Add("struct_get", F_VariableGet, 2);
  Function_Add("struct_get_from_hash", F_StructGetFromHash, 2);
  Function_Add("struct_set", F_VariableSet, 3);
  Function_Add("struct_set_from_hash", F_StructSetFromHash, 3);
  Function_Add("struct_get_names", F_VariableGetNames, 1);
  Function_Add("struct_names_count", F_VariableNamesCount, 1);
  Function_Add("struct_remove", F_VariableStructRemove, 2);
  Function_Add("struct_remove_from_hash", F_StructRemoveFromHash, 2);
  Function_Add("struct_foreach", F_StructForeach, 2);
  Function_Add("static_get", F_StaticGet, 1);
  Function_Add("static_set", F_StaticSet, 2);
  // The collector's builtins are registered from here, so a caller of this function must not
  // register them a second time.
  Function_GC_RegisterFunctions();
}
