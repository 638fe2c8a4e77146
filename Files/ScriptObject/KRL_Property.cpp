// The language layer's property protocol.
#include "Files/ScriptObject/KRL_Property.h"

#include <cstring>

#include "Files/Code/Code_Args.h"
#include "Files/Code/Code_Convert.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Text.h"
#include "Files/Code/Code_VariableNames.h"
#include "Files/Code/RValue.h"
#include "Files/Code/RefString.h"
#include "Files/Code/Code_Exception.h"
#include "Files/Code/Code_VariableNames.h"
#include "Files/ScriptObject/KRL_Convert.h"
#include "Files/ScriptObject/KRL_Property.h"
#include "Files/ScriptObject/MethodCall.h"
#include "Files/ScriptObject/PropertyAccessor.h"
#include "Files/ScriptObject/MethodCall.h"
#include "Files/Object/Object_Instance.h"
#include "Files/ScriptObject/FunctionObject.h"
#include "Files/ScriptObject/GCRootSet.h"
#include "Files/ScriptObject/GC_Barrier.h"
#include "Files/ScriptObject/GC_State.h"
#include "Files/ScriptObject/KRL_Convert.h"
#include "Files/ScriptObject/MethodCall.h"
#include "Files/ScriptObject/ObjectMembers.h"
#include "Files/ScriptObject/QVObjectBase.h"

// Shared prototype of plain structs, built on first use. Get it through GetStructPrototype, which
// checks that the object is still registered before handing it out.
QVObjectBase* g_pStructPrototype = nullptr;

namespace {

// Last known place of the prototype in the collector's object table. It is just a hint that saves
// a search, and KRL_ObjectStillRegistered corrects it.
int32_t g_StructPrototypeSlot = -1;

// Prototype chains are walked at most this far, so a cycle cannot hang a lookup.
constexpr int32_t kChainLimit = 10000;

// The three bits of RValue flags that describe a property. Code that changes attributes masks with
// this so other flag bits do not mix in.
constexpr uint32_t kAttributeMask = ERV_Enumerable | ERV_Configurable | ERV_Writable;

// The element store is member 1 of an element-store object.
constexpr int32_t kElementStoreMember = 1;

// Here a stored undefined counts as missing. The chain walk and JS_HasProperty test for unset
// instead, so to them the same member is present.
inline bool IsAbsent(const RValue* v) {
  const uint32_t kind = GetRValueKind(v);
  return kind == VALUE_UNSET || kind == VALUE_UNDEFINED;
}

bool HasClass(const QVObjectBase* object, const char* name) {
  return object->m_class != nullptr && std::strcmp(object->m_class, name) == 0;
}

// Objects of these two classes keep indexed elements in a separate store object and not among
// their named members.
bool IsElementStoreObject(const QVObjectBase* object) {
  return HasClass(object, "Arguments") || HasClass(object, "Array");
}

// The first hook on the chain from object up.
GetOwnPropertyHook InheritedGetOwn(QVObjectBase* object) {
  // An object without a hook uses the one of its nearest prototype that has it. The hook is still
  // called with the object itself, so it reads that object's members.
  int32_t guard = kChainLimit;
  for (QVObjectBase* o = object; o != nullptr && guard-- > 0; o = o->m_prototype) {
    if (o->m_getOwnProperty != nullptr) return o->m_getOwnProperty;
  }
  return nullptr;
}

DefineOwnPropertyHook InheritedDefine(QVObjectBase* object) {
  int32_t guard = kChainLimit;
  for (QVObjectBase* o = object; o != nullptr && guard-- > 0; o = o->m_prototype) {
    if (o->m_defineOwnProperty != nullptr) return o->m_defineOwnProperty;
  }
  // Unlike the lookup hook this has a fallback, so callers can call the answer without a null
  // test.
  return JS_DefineOwnProperty;
}

void GetOwn(QVObjectBase* object, RValue* result, const char* name) {
  GetOwnPropertyHook hook = InheritedGetOwn(object);
  if (hook != nullptr) {
    hook(object, result, name);
  } else {
    SetRValueUnset(result);
  }
}

// Own member, else the prototype chain's.
void LookUp(QVObjectBase* object, RValue* result, const char* name) {
  GetOwn(object, result, name);
  // Only unset sends the search up the chain. An own member that holds undefined hides the
  // prototype's.
  if (GetRValueKind(result) == VALUE_UNSET && object->m_prototype != nullptr)
    JS_GetProperty(object->m_prototype, result, name);
}

// Null means that the object has no element store; most callers then treat an index name like any
// other name.
QVObjectBase* ElementStore(QVObjectBase* object) {
  if (object->m_members == nullptr) return nullptr;
  RValue* slot = object->m_members->Find(kElementStoreMember);
  if (slot == nullptr || GetRValueKind(slot) != VALUE_OBJECT) return nullptr;
  return slot->pObj;
}

// Stores a copy of value as element index of the store.
void StoreElement(QVObjectBase* store, uint32_t index, const RValue* value) {
  PushContextStack(store);
  RValue* slot = store->FindOrAllocSlot(static_cast<int32_t>(index));
  if (slot != nullptr) {
    AssignRValue(slot, value);
    // Elements get the default attributes whatever flags value came with. The slot's other flag
    // bits are kept.
    slot->flags = (slot->flags & ~kAttributeMask) | ERV_Default;
  }
  // The store's m_slotCapacity serves as the array length. Writing index 5 to an array of length 3
  // raises it to 6, and the slots in between read as undefined.
  if (index >= store->m_slotCapacity) store->m_slotCapacity = index + 1;
  PopContextStack();
}

void StoreWithBarrier(QVObjectBase* container, RValue* slot, const RValue* value, uint32_t flags) {
  PushContextStack(container);
  AssignRValue(slot, value);
  PopContextStack();
  // Written last, so these flags replace whatever the assignment left in the slot.
  slot->flags = flags;
}

// Member 0 of a pair is the getter and member 1 the setter. Null covers a missing half as well as
// a value that is not a function object, so the cast below is reached only for functions.
FunctionObject* AccessorHalf(QVObjectBase* pair, int32_t member) {
  if (pair->m_members == nullptr) return nullptr;
  RValue* slot = pair->m_members->Find(member);
  if (slot == nullptr) return nullptr;
  const uint32_t kind = GetRValueKind(slot);
  if ((kind != VALUE_ACCESSOR && kind != VALUE_OBJECT) || slot->pObj == nullptr) return nullptr;
  if (slot->pObj->m_kind != OBJECT_KIND_FUNCTION) return nullptr;
  return static_cast<FunctionObject*>(slot->pObj);
}

void SetAccessorHalf(QVObjectBase* pair, int32_t member, FunctionObject* function) {
  // A null half leaves the slot as allocated, holding undefined, which AccessorHalf reads as
  // missing.
  if (function == nullptr) return;
  RValue* slot = pair->FindOrAllocSlot(member);
  if (slot == nullptr) return;
  FreeRValue(slot);
  slot->pObj = function;
  slot->flags = 0;
  slot->kind = VALUE_ACCESSOR;
  // The pointer was stored by hand and not through AssignRValue, so the collector has to be told
  // about the new reference here.
  GC_WriteBarrier(pair, function);
}

using CallCppBuiltinFn = void (*)(QVObjectBase* self, int32_t unused, RValue* result);

// Runs a getter or setter with self = other = the object.
void RunAccessor(QVObjectBase* self, FunctionObject* function, RValue* result, int32_t argc, RValue* args) {
  PushContextStack(self);
  // Tries a script body first, then a native handler, then a C++ pointer kept in a member. The
  // last form is passed no arguments. If none is present, result stays as the caller prepared it.
  if (function->m_script != nullptr) {
    CallAccessorMethod(self, self, result, function, argc, args);
  } else if (function->m_builtin != nullptr) {
    // Native handlers take CInstance pointers, but self may be any object. A handler used as an
    // accessor must not assume a real instance.
    auto* instance = reinterpret_cast<CInstance*>(self);
    reinterpret_cast<TRoutine>(function->m_builtin)(result, instance, instance, argc, args);
  } else if (RValue* cpp = QVObjectBase::FindMember(function, "[[Call_Cpp_Builtin]]");
             cpp != nullptr && GetRValueKind(cpp) == VALUE_PTR && cpp->ptr != nullptr) {
    reinterpret_cast<CallCppBuiltinFn>(cpp->ptr)(self, 0, result);
  }
  PopContextStack();
}

// Answer codes of the define functions: 1 done, 0 refused quietly, 2 refused where the caller
// asked for a throw. Nothing is thrown here.
uint32_t Refuse(bool throwFlag) { return throwFlag ? 2u : 0u; }

}  // namespace

// With these set, the search for a hook stops at the object itself and no longer takes one from
// its prototypes.
void JS_SetPropertyHooks(QVObjectBase* object) {
  object->m_getOwnProperty = JS_GetOwnProperty;
  object->m_deleteProperty = JS_DeleteProperty;
  object->m_defineOwnProperty = JS_DefineOwnProperty;
}

bool JS_IsAccessorPair(const RValue* value) {
  return GetRValueKind(value) == VALUE_OBJECT && value->pObj != nullptr &&
         value->pObj->m_kind == OBJECT_KIND_ACCESSOR_PAIR;
}

// Undefined counts as data; only unset and accessor pairs do not.
bool JS_IsDataDescriptor(const RValue* value) {
  return GetRValueKind(value) != VALUE_UNSET && !JS_IsAccessorPair(value);
}

bool JS_IsElementIndexName(const char* name, uint32_t* index) {
  if (name == nullptr || name[0] == '\0') return false;
  uint64_t v = 0;
  for (const char* p = name; *p != '\0'; ++p) {
    if (*p < '0' || *p > '9') return false;
    v = v * 10 + static_cast<uint64_t>(*p - '0');
    // Holding the value at the 32-bit maximum keeps a long run of digits from overflowing 64 bits:
    // "99999999999" gives 4294967295. Leading zeros are accepted, so "007" is 7.
    if (v > 0xFFFFFFFFull) v = 0xFFFFFFFFull;
  }
  // Written on success only, so a caller's starting value survives a name that is not an index.
  if (index != nullptr) *index = static_cast<uint32_t>(v);
  return true;
}

void JS_GetOwnProperty(QVObjectBase* object, RValue* result, const char* name) {
  SetRValueUnset(result);
  if (object == nullptr || object->m_members == nullptr) return;
  const int32_t id = ResolveMemberId(name);
  if (id < 0) return;
  RValue* slot = object->m_members->Find(id);
  // Handed out as a raw copy without CopyRValue. The value is borrowed from the slot: do not free
  // it, and do not keep it across a change to the member. JS_Get is the routine that makes a
  // proper copy.
  if (slot != nullptr) *result = *slot;
}

// The result is borrowed from whichever object holds the member, and an accessor pair comes back
// as the pair without running its getter.
void JS_GetProperty(QVObjectBase* object, RValue* result, const char* name) {
  SetRValueUnset(result);
  int32_t guard = kChainLimit;
  for (QVObjectBase* o = object; o != nullptr && guard-- > 0; o = o->m_prototype) {
    GetOwnPropertyHook hook = InheritedGetOwn(o);
    if (hook == nullptr) continue;
    hook(o, result, name);
    // A member holding undefined ends the walk, just like any other value.
    if (GetRValueKind(result) != VALUE_UNSET) return;
  }
  SetRValueUnset(result);
}

// The full read: searches the chain, runs a getter if there is one, and gives the caller a value
// of its own to free. A missing property leaves result unset.
void JS_Get(QVObjectBase* object, RValue* result, const char* name) {
  RValue found;
  JS_GetProperty(object, &found, name);
  if (IsAbsent(&found)) {
    *result = found;
    return;
  }
  if (JS_IsAccessorPair(&found)) {
    // The getter runs with the object that was asked, not with the prototype on which the pair was
    // found.
    JS_CallGetter(object, result, &found);
    return;
  }
  *result = found;
  CopyRValue(result, &found);
}

// Runs no getter, and counts a property whose value is undefined as present.
bool JS_HasProperty(QVObjectBase* object, const char* name) {
  if (object == nullptr) return false;
  RValue found;
  GetOwn(object, &found, name);
  if (GetRValueKind(&found) != VALUE_UNSET) return true;
  if (object->m_prototype == nullptr) return false;
  JS_GetProperty(object->m_prototype, &found, name);
  return GetRValueKind(&found) != VALUE_UNSET;
}

void JS_CallGetter(QVObjectBase* self, RValue* result, RValue* accessor) {
  if (!JS_IsAccessorPair(accessor)) return;
  FunctionObject* getter = AccessorHalf(accessor->pObj, 0);
  // Set before the call, so a pair without a getter reads as undefined. For a value that is not a
  // pair, result is left alone.
  SetRValueUndefined(result);
  if (getter != nullptr) RunAccessor(self, getter, result, 0, nullptr);
}

void JS_CallSetter(QVObjectBase* self, RValue* value, RValue* accessor) {
  if (!JS_IsAccessorPair(accessor)) return;
  // Without a setter the property is read-only: the write is dropped and the
  // accessor stays as it is.
  FunctionObject* setter = AccessorHalf(accessor->pObj, 1);
  if (setter == nullptr) return;
  // Takes whatever the setter returns, so that it can be freed and does not reach the caller.
  RValue scratch;
  SetRValueUndefined(&scratch);
  RunAccessor(self, setter, &scratch, 1, value);
  FreeRValue(&scratch);
}

// Either half may be null, which makes a read-only or write-only property. The pair is an object
// of two slots, and its own kind is what tells it from ordinary structs.
void JS_MakeAccessorPair(RValue* result, FunctionObject* getter, FunctionObject* setter) {
  QVObjectBase* pair = QVObjectBase::Alloc(2, VALUE_UNDEFINED, OBJECT_KIND_ACCESSOR_PAIR);
  if (pair == nullptr) {
    SetRValueUndefined(result);
    return;
  }
  SetAccessorHalf(pair, 0, getter);
  SetAccessorHalf(pair, 1, setter);
  result->pObj = pair;
  result->flags = 0;
  result->kind = VALUE_OBJECT;
}

void JS_MakeNativeAccessorPair(RValue* result, TRoutine getter, TRoutine setter) {
  JS_MakeAccessorPair(result, getter != nullptr ? CreateFunctionObject(getter, 0) : nullptr,
                      setter != nullptr ? CreateFunctionObject(setter, 0) : nullptr);
}

// The descriptor is one value that holds the new content, or an accessor pair, with the wanted
// attributes in its flags. Refusals depend on the attributes the property already has.
uint32_t JS_DefineOwnProperty(QVObjectBase* object, const char* name, RValue* descriptor, bool throwFlag) {
  if (object == nullptr || name == nullptr) return Refuse(throwFlag);
  // Each path below leaves the do block with a break and not a return, so the matching pop at the
  // end is reached.
  PushContextStack(object);
  uint32_t answer = 1;
  const uint32_t wanted = descriptor->flags & kAttributeMask;
  RValue current;
  GetOwn(object, &current, name);
  do {
    if (IsAbsent(&current)) {
      // A new member needs an extensible object. A member that currently holds undefined comes
      // this way too and is then written with the wanted attributes.
      if ((object->m_flags & OBJFLAG_EXTENSIBLE) == 0) {
        answer = Refuse(throwFlag);
        break;
      }
      const int32_t id = ResolveMemberId(name);
      RValue* slot = id >= 0 ? object->FindOrAllocSlot(id) : nullptr;
      if (slot == nullptr) {
        answer = Refuse(throwFlag);
        break;
      }
      StoreWithBarrier(object, slot, descriptor, wanted);
      break;
    }
    // An unset descriptor asks for no change to an existing property, and the answer is still 1.
    if (GetRValueKind(descriptor) == VALUE_UNSET) break;
    const uint32_t have = current.flags & kAttributeMask;
    const uint32_t kind = GetRValueKind(descriptor);
    // Redefining a property with the same value and attributes succeeds without a write, even when
    // it is locked.
    if (kind == GetRValueKind(&current) && kind < 16 && JS_SameValue(descriptor, &current) && wanted == have) break;
    const bool configurable = (have & ERV_Configurable) != 0;
    if (!configurable) {
      // A property that is not configurable cannot be made configurable again, nor enumerable if
      // it was not. With just writable set, asking for writable and enumerable is refused.
      if ((wanted & ERV_Configurable) != 0 || ((wanted & ERV_Enumerable) != 0 && (have & ERV_Enumerable) == 0)) {
        answer = Refuse(throwFlag);
        break;
      }
    }
    uint32_t flags = wanted;
    const bool currentAccessor = JS_IsAccessorPair(&current);
    const bool wantedAccessor = JS_IsAccessorPair(descriptor);
    if (!currentAccessor && JS_IsDataDescriptor(descriptor)) {
      // Once a data property is neither configurable nor writable, its value and its read-only
      // state are fixed. Giving it the value it already has still passes.
      if (!configurable && (have & ERV_Writable) == 0 &&
          ((wanted & ERV_Writable) != 0 || !JS_SameValue(descriptor, &current))) {
        answer = Refuse(throwFlag);
        break;
      }
    } else if (currentAccessor && wantedAccessor) {
      QVError("these are both accessors i guess??");
    } else {
      // The remaining case switches between data and accessor, which only a configurable property
      // allows.
      if (!configurable) {
        answer = Refuse(throwFlag);
        break;
      }
      // A switch of kind cannot add enumerable or configurable. If the property was configurable
      // and writable and all three bits are wanted, enumerable is dropped and the other two stay.
      flags &= have | ~(ERV_Enumerable | ERV_Configurable);
    }
    const int32_t id = FindMemberId(name);
    if (id < 0) {
      QVObjectBase::AddRValue(object, name, descriptor, flags);
      break;
    }
    RValue* slot = object->FindOrAllocSlot(id);
    if (slot != nullptr) StoreWithBarrier(object, slot, descriptor, flags);
  } while (false);
  PopContextStack();
  return answer;
}

void JS_DeleteProperty(QVObjectBase* object, RValue* result, const char* name, bool strict) {
  // Deleting something that does not exist counts as success; only the refusals below turn this
  // into false.
  SetRValueBool(result, true);
  if (object == nullptr) return;
  uint32_t index = 0;
  // Deleting an element leaves undefined in its slot and does not shorten the array: removing
  // index 1 of three elements keeps the length at 3. An index past the end answers false.
  if (IsElementStoreObject(object) && JS_IsElementIndexName(name, &index)) {
    QVObjectBase* store = ElementStore(object);
    if (store == nullptr || index >= store->m_slotCapacity) {
      SetRValueBool(result, false);
      return;
    }
    RValue* slot = store->FindOrAllocSlot(static_cast<int32_t>(index));
    if (slot != nullptr) {
      FreeRValue(slot);
      SetRValueUndefined(slot);
    }
    return;
  }
  const int32_t id = FindMemberId(name);
  if (id < 0 || object->m_members == nullptr) return;
  RValue* slot = object->m_members->Find(id);
  if (slot == nullptr || GetRValueKind(slot) == VALUE_UNSET) return;
  // Members made with flags 0, such as the "length" of function objects, are refused here.
  if ((slot->flags & ERV_Configurable) == 0) {
    if (strict) QVError("Trying to delete a non-configurable variable in a strict mode script.");
    SetRValueBool(result, false);
    return;
  }
  FreeRValue(slot);
  // The slot stays but becomes unset, and not undefined, so later lookups go on to the prototype
  // chain.
  SetRValueUnset(slot);
}

bool JS_CanPut(QVObjectBase* object, const char* name) {
  if (object == nullptr) return false;
  const bool extensible = (object->m_flags & OBJFLAG_EXTENSIBLE) != 0;
  RValue own;
  GetOwn(object, &own, name);
  if (!IsAbsent(&own)) {
    if (JS_IsAccessorPair(&own)) {
      FunctionObject* setter = AccessorHalf(own.pObj, 1);
      // For an accessor the presence of a setter decides; the writable bit is not looked at.
      return setter != nullptr;
    }
    return (own.flags & ERV_Writable) != 0;
  }
  if (object->m_prototype == nullptr) return extensible;
  RValue inherited;
  // Asks the object itself again before its prototypes. An own member holding undefined was passed
  // over above but is found here, and its writable bit then decides.
  LookUp(object, &inherited, name);
  // An inherited accessor or no property at all depends on whether the object is extensible. An
  // inherited read-only data property blocks the write, although the object has no such member
  // itself.
  if (GetRValueKind(&inherited) == VALUE_UNSET || JS_IsAccessorPair(&inherited)) return extensible;
  return (inherited.flags & ERV_Writable) != 0;
}

void JS_Put(QVObjectBase* object, RValue* value, const char* name, bool throwFlag) {
  (void)throwFlag;
  // A write that is not allowed is dropped without a report.
  if (!JS_CanPut(object, name)) return;
  RValue own;
  GetOwn(object, &own, name);
  if (!IsAbsent(&own) && !JS_IsAccessorPair(&own)) {
    // Works on a copy, so the caller's value keeps its flags while the property keeps the
    // attributes it had.
    RValue descriptor = *value;
    descriptor.flags = own.flags & kAttributeMask;
    uint32_t index = 0;
    if (HasClass(object, "Arguments")) {
      JS_ElementPutByName(object, &descriptor, name);
    } else if (HasClass(object, "Array") && JS_IsElementIndexName(name, &index)) {
      // The key is built as a real number because JS_ElementPut goes to the element store only for
      // that kind.
      RValue key;
      key.val = static_cast<double>(index);
      key.flags = 0;
      key.kind = VALUE_REAL;
      RValue self;
      self.pObj = object;
      self.flags = 0;
      self.kind = VALUE_OBJECT;
      JS_ElementPut(&self, &key, &descriptor);
    } else {
      InheritedDefine(object)(object, name, &descriptor, false);
    }
    return;
  }
  RValue found;
  // Reached when the name is absent or is an own accessor. A setter, own or inherited, runs with
  // this object as self; otherwise a new own member is made, which hides an inherited one.
  LookUp(object, &found, name);
  if (JS_IsAccessorPair(&found)) {
    JS_CallSetter(object, value, &found);
    return;
  }
  RValue descriptor = *value;
  descriptor.flags = ERV_Default;
  InheritedDefine(object)(object, name, &descriptor, false);
}

void JS_ArgumentsGetOwnProperty(QVObjectBase* object, RValue* result, const char* name) {
  uint32_t index = 0;
  PushContextStack(object);
  QVObjectBase* store = ElementStore(object);
  if (store != nullptr && JS_IsElementIndexName(name, &index) && index < store->m_slotCapacity) {
    // A hole within the length reads as undefined and not unset, so a lookup stops here and does
    // not search the prototypes for that index.
    SetRValueUndefined(result);
    if (store->m_members != nullptr) {
      RValue* slot = store->m_members->Find(static_cast<int32_t>(index));
      if (slot != nullptr && GetRValueKind(slot) != VALUE_UNSET) *result = *slot;
    }
  } else {
    // Covers names that are not indexes as well as indexes past the end, which are looked up as
    // ordinary members.
    JS_GetOwnProperty(object, result, name);
  }
  PopContextStack();
}

// True means that result was set. An array always answers, with undefined for a hole or an index
// out of range. On other objects a missing member gives false and leaves result alone, and an
// accessor pair is handed back without running its getter.
bool JS_ElementGet(const RValue* objectValue, const RValue* key, RValue* result) {
  if (GetRValueKind(objectValue) != VALUE_OBJECT || objectValue->pObj == nullptr) return false;
  QVObjectBase* object = objectValue->pObj;
  if (HasClass(object, "Array")) {
    SetRValueUndefined(result);
    if (GetRValueKind(key) == VALUE_UNDEFINED) return true;
    const int32_t index = RValueToInt32(key);
    QVObjectBase* store = ElementStore(object);
    if (store == nullptr || index < 0 || static_cast<uint32_t>(index) >= store->m_slotCapacity) return true;
    RValue* slot = store->m_members != nullptr ? store->m_members->Find(index) : nullptr;
    if (slot != nullptr && GetRValueKind(slot) != VALUE_UNSET) {
      *result = *slot;
      CopyRValue(result, slot);
    }
    return true;
  }
  RValue text;
  // Must be unset before the call, because JS_ToString frees what its result held.
  SetRValueUnset(&text);
  JS_ToString(&text, key);
  RValue* member = QVObjectBase::FindMember(object, RValueStringText(&text));
  FreeRValue(&text);
  if (member == nullptr || GetRValueKind(member) == VALUE_UNSET) return false;
  *result = *member;
  CopyRValue(result, member);
  return true;
}

// True means that the value went into an array's element store. The named path answers false even
// when it has stored the value, so false does not mean that nothing was written.
bool JS_ElementPut(const RValue* objectValue, const RValue* key, const RValue* value) {
  if (GetRValueKind(objectValue) != VALUE_OBJECT || objectValue->pObj == nullptr) return false;
  QVObjectBase* object = objectValue->pObj;
  // Only a whole, non-negative real below 2^31 is an element index. A key of 2.0 goes to element
  // 2, while 2.5, -1 or a key of another kind becomes a member name by way of its text.
  if (HasClass(object, "Array") && GetRValueKind(key) == VALUE_REAL && key->val >= 0.0 &&
      key->val == static_cast<double>(static_cast<int64_t>(key->val)) && key->val < 2147483648.0) {
    QVObjectBase* store = ElementStore(object);
    if (store == nullptr) return false;
    StoreElement(store, static_cast<uint32_t>(key->val), value);
    return true;
  }
  // On this path an object that is not extensible takes no write, not even to a member it already
  // has.
  if ((object->m_flags & OBJFLAG_EXTENSIBLE) == 0) return false;
  RValue text;
  SetRValueUnset(&text);
  JS_ToString(&text, key);
  RValue* member = QVObjectBase::FindOrAllocMember(object, RValueStringText(&text));
  FreeRValue(&text);
  if (member != nullptr) StoreWithBarrier(object, member, value, ERV_Default);
  return false;
}

void JS_ElementPutByName(QVObjectBase* object, const RValue* value, const char* name) {
  uint32_t index = 0;
  QVObjectBase* store = ElementStore(object);
  if (store != nullptr && JS_IsElementIndexName(name, &index)) {
    StoreElement(store, index, value);
    return;
  }
  // Copied because the define hook takes a descriptor it may change, while value is const.
  RValue descriptor = *value;
  InheritedDefine(object)(object, name, &descriptor, false);
}

bool JS_IsArrayObject(const RValue* value) {
  return GetRValueKind(value) == VALUE_OBJECT && value->pObj != nullptr && HasClass(value->pObj, "Array");
}

void JS_ArrayLengthGet(QVObjectBase* object, RValue* result) {
  QVObjectBase* store = ElementStore(object);
  result->val = store != nullptr ? static_cast<double>(store->m_slotCapacity) : 0.0;
  result->flags = 0;
  result->kind = VALUE_REAL;
}

void JS_ArrayLengthSet(QVObjectBase* object, RValue* length) {
  QVObjectBase* store = ElementStore(object);
  if (store == nullptr) return;
  const uint32_t wanted = QVGU32(length, 0);
  // Shrinking frees the elements from the new length up. Going from 5 to 2 clears slots 2, 3 and
  // 4; the length itself is lowered only afterwards, because it bounds the loop.
  if (wanted < store->m_slotCapacity) {
    for (uint32_t i = wanted; i < store->m_slotCapacity; ++i) {
      RValue* slot = store->m_members != nullptr ? store->m_members->Find(static_cast<int32_t>(i)) : nullptr;
      if (slot == nullptr) continue;
      FreeRValue(slot);
      SetRValueUnset(slot);
    }
    store->m_slotCapacity = wanted;
    return;
  }
  for (uint32_t i = store->m_largestCapacity; i < wanted; ++i) {
    RValue* slot = store->FindOrAllocSlot(static_cast<int32_t>(i));
    if (slot != nullptr) {
      FreeRValue(slot);
      SetRValueUndefined(slot);
    }
  }
}

void JS_ArrayGetOwnProperty(QVObjectBase* object, RValue* result, const char* name) {
  JS_ArgumentsGetOwnProperty(object, result, name);
}

uint32_t JS_ArrayDefineOwnProperty(QVObjectBase* object, const char* name, RValue* descriptor, bool throwFlag) {
  uint32_t index = 0;
  QVObjectBase* store = ElementStore(object);
  if (store != nullptr && JS_IsElementIndexName(name, &index)) {
    // Elements do not keep attributes of their own: StoreElement gives them the defaults whatever
    // the descriptor asks for, and the answer is always 1.
    StoreElement(store, index, descriptor);
    return 1;
  }
  return JS_DefineOwnProperty(object, name, descriptor, throwFlag);
}

void JS_ArrayPut(QVObjectBase* object, RValue* value, const char* name, bool throwFlag) {
  uint32_t index = 0;
  QVObjectBase* store = ElementStore(object);
  if (store != nullptr && JS_IsElementIndexName(name, &index)) {
    // Index writes go straight to the store, without the JS_CanPut test and without looking for
    // setters. Other names take the usual route through JS_Put.
    StoreElement(store, index, value);
    return;
  }
  JS_Put(object, value, name, throwFlag);
}

// Turns a script struct into the form JS_DefineOwnProperty takes: {value: 5, writable: true}
// becomes 5 with only the writable bit set. Attributes that are not named are off. Returns 0, or 1
// with result undefined when the struct is refused.
int JS_ToPropertyDescriptor(RValue* result, const RValue* descriptor) {
  SetRValueUndefined(result);
  if (GetRValueKind(descriptor) != VALUE_OBJECT || descriptor->pObj == nullptr) return 1;
  QVObjectBase* object = descriptor->pObj;
  bool data = false;
  RValue found;
  if (JS_HasProperty(object, "value")) {
    LookUp(object, &found, "value");
    *result = found;
    CopyRValue(result, &found);
    result->flags = 0;
    data = true;
  }
  static const struct {
    const char* name;
    uint32_t bit;
  } kFlags[] = {{"enumerable", ERV_Enumerable}, {"configurable", ERV_Configurable}, {"writable", ERV_Writable}};
  uint32_t flags = 0;
  for (const auto& f : kFlags) {
    if (!JS_HasProperty(object, f.name)) continue;
    LookUp(object, &found, f.name);
    if (JS_ToBoolean(&found)) flags |= f.bit;
    // Naming writable makes this a data descriptor even when its value is false, so together with
    // get or set it is refused below.
    if (f.bit == ERV_Writable) data = true;
  }
  FunctionObject* halves[2] = {nullptr, nullptr};
  bool accessor = false;
  const char* const kHalves[2] = {"get", "set"};
  for (int i = 0; i < 2; ++i) {
    if (!JS_HasProperty(object, kHalves[i])) continue;
    LookUp(object, &found, kHalves[i]);
    // An explicit undefined is allowed and means that this half is missing. Any other value that
    // cannot be called refuses the descriptor.
    if (GetRValueKind(&found) != VALUE_UNDEFINED && !JS_IsCallable(&found)) {
      FreeRValue(result);
      SetRValueUndefined(result);
      return 1;
    }
    if (data) {
      FreeRValue(result);
      SetRValueUndefined(result);
      return 1;
    }
    accessor = true;
    if (GetRValueKind(&found) == VALUE_OBJECT) halves[i] = static_cast<FunctionObject*>(found.pObj);
  }
  // An accessor descriptor had no "value" field, as that was refused above, so result still holds
  // undefined and nothing is lost by overwriting it.
  if (accessor) JS_MakeAccessorPair(result, halves[0], halves[1]);
  // Set last because JS_MakeAccessorPair clears the flags of its result.
  result->flags = flags;
  return 0;
}

void JS_FromPropertyDescriptor(RValue* result, const RValue* property) {
  if (GetRValueKind(property) == VALUE_UNSET) {
    SetRValueUndefined(result);
    return;
  }
  // result is overwritten before property is read, so the two must be different values.
  JS_NewStruct(result);
  QVObjectBase* out = result->pObj;
  if (out == nullptr) return;
  PushContextStack(out);
  RValue v;
  auto define = [out](const char* name, RValue* value) {
    // The fields of the new struct are ordinary members with default attributes. This also
    // overwrites the flags that came along with the described value.
    value->flags = ERV_Default;
    JS_DefineOwnProperty(out, name, value, false);
  };
  if (JS_IsAccessorPair(property)) {
    const char* const kHalves[2] = {"get", "set"};
    for (int32_t i = 0; i < 2; ++i) {
      FunctionObject* half = AccessorHalf(property->pObj, i);
      if (half != nullptr) {
        v.pObj = half;
        v.kind = VALUE_OBJECT;
      } else {
        SetRValueUndefined(&v);
      }
      define(kHalves[i], &v);
    }
  } else {
    v = *property;
    define("value", &v);
    // The bits are read from property and not from v, whose flags define has just replaced.
    SetRValueBool(&v, (property->flags & ERV_Writable) != 0);
    define("writable", &v);
  }
  SetRValueBool(&v, (property->flags & ERV_Enumerable) != 0);
  define("enumerable", &v);
  SetRValueBool(&v, (property->flags & ERV_Configurable) != 0);
  define("configurable", &v);
  PopContextStack();
}

// Answers 1 for yes, 0 for no and 2 when the function has no prototype struct in its member 0. A
// value that is not a struct gives 0 before the function is looked at.
int JS_HasInstance(QVObjectBase* function, const RValue* value) {
  if (GetRValueKind(value) != VALUE_OBJECT || value->pObj == nullptr) return 0;
  RValue* prototype = function != nullptr && function->m_members != nullptr ? function->m_members->Find(0) : nullptr;
  if (prototype == nullptr || GetRValueKind(prototype) != VALUE_OBJECT) return 2;
  int32_t guard = kChainLimit;
  // Starts at the value's prototype and not at the value, so a function's own prototype object is
  // not an instance of it on that account alone.
  for (QVObjectBase* o = value->pObj->m_prototype; o != nullptr && guard-- > 0; o = o->m_prototype) {
    if (o == prototype->pObj) return 1;
  }
  return 0;
}

void JS_Struct_toString(RValue* result, CInstance* self, CInstance*, int32_t, RValue*) {
  StructToTextPlain(result, reinterpret_cast<QVObjectBase*>(self));
}

// Compares addresses and never reads through object, so it may be asked about a pointer whose
// object is already gone.
bool KRL_ObjectStillRegistered(const QVObjectBase* object, int32_t* slot) {
  const GCObjectTable& t = g_GCObjectTable;
  if (object == nullptr || t.objects == nullptr) return false;
  // Tries the remembered place first, with a range check because it may be -1 or beyond the table.
  // Only a miss leads to the full search, which then updates the hint.
  if (*slot >= 0 && *slot < t.capacity && t.objects[*slot] == object) return true;
  for (int32_t i = 0; i < t.capacity; ++i) {
    if (t.objects[i] == object) {
      *slot = i;
      return true;
    }
  }
  return false;
}

QVObjectBase* GetStructPrototype() {
  // A registered object is alive, so its class may be read: a recycled record
  // now serving as another prototype does not pass.
  if (g_pStructPrototype != nullptr && KRL_ObjectStillRegistered(g_pStructPrototype, &g_StructPrototypeSlot) &&
      g_pStructPrototype->m_class != nullptr && std::strcmp(g_pStructPrototype->m_class, "struct") == 0 &&
      g_pStructPrototype->m_kind == OBJECT_KIND_NATIVE_PROTOTYPE)
    return g_pStructPrototype;
  QVObjectBase* prototype =
      QVObjectBase::Alloc(g_DefaultSlotCapacity, DEFAULT_KIND_UNSET, OBJECT_KIND_NATIVE_PROTOTYPE);
  if (prototype == nullptr) return nullptr;
  prototype->m_kind = OBJECT_KIND_NATIVE_PROTOTYPE;
  // Ends the chain here: plain structs inherit from this object and from nothing above it.
  SetPrototype(prototype, nullptr);
  prototype->m_flags |= OBJFLAG_EXTENSIBLE;
  prototype->m_class = "struct";
  JS_SetPropertyHooks(prototype);
  g_pStructPrototype = prototype;
  g_StructPrototypeSlot = prototype->m_slot;
  // Registered as a root so that it does not depend on some struct still referring to it.
  GC_AddRoot(prototype);
  ResolveMemberId("length");
  if (FunctionObject* toString = CreateFunctionObject(JS_Struct_toString, 0)) {
    QVObjectBase::AddObject(prototype, "toString", toString, ERV_BuiltinMember);
  }
  return prototype;
}

FunctionObject* CreateFunctionObject(TRoutine handler, int32_t length) {
  auto* function = new FunctionObject();
  if (function == nullptr) return nullptr;
  QVObjectBase* prototype = GetMethodPrototype();
  SetPrototype(function, prototype);
  // The prototype link is a new reference between collected objects, so the collector is told, as
  // it is in JS_NewStruct.
  if (prototype != nullptr) GC_WriteBarrier(function, prototype);
  function->m_builtin = reinterpret_cast<void*>(handler);
  // A negative length gives a least argument count of 0, while the "length" member below keeps the
  // number as passed: -1 is stored as 0 here and as -1 there.
  function->m_builtinLeast = length > 0 ? length : 0;
  function->m_flags |= OBJFLAG_EXTENSIBLE;
  function->m_class = "Function";
  JS_SetPropertyHooks(function);
  // The inner cast has the compiler check the signature before the type is lost in the void
  // pointer.
  function->m_hasInstance = reinterpret_cast<void*>(static_cast<HasInstanceFn>(JS_HasInstance));
  const int32_t id = ResolveMemberId("length");
  if (RValue* slot = id >= 0 ? function->FindOrAllocSlot(id) : nullptr) {
    FreeRValue(slot);
    slot->val = static_cast<double>(length);
    // No attribute bits, so "length" is read-only, hidden from enumeration and cannot be deleted.
    slot->flags = 0;
    slot->kind = VALUE_REAL;
  }
  return function;
}

// result is overwritten without being freed, so it must not own anything on entry. If the
// allocation fails it becomes undefined.
void JS_NewStruct(RValue* result) {
  QVObjectBase* prototype = GetStructPrototype();
  QVObjectBase* object = QVObjectBase::Alloc(g_DefaultSlotCapacity, DEFAULT_KIND_UNSET, OBJECT_KIND_STRUCT);
  if (object == nullptr) {
    SetRValueUndefined(result);
    return;
  }
  SetPrototype(object, prototype);
  if (prototype != nullptr) GC_WriteBarrier(object, prototype);
  object->m_class = "struct";
  object->m_flags |= OBJFLAG_EXTENSIBLE;
  JS_SetPropertyHooks(object);
  result->pObj = object;
  result->flags = 0;
  result->kind = VALUE_OBJECT;
}

int32_t JS_GetInstanceId(QVObjectBase* object) {
  // The kind is checked before the cast, because i_id exists only on instances. Anything else,
  // null included, is reported and gives -1.
  if (object != nullptr && object->m_kind == OBJECT_KIND_INSTANCE) return static_cast<CInstance*>(object)->i_id;
  QVError("unable to get ID of a non-instance");
  return -1;
}
