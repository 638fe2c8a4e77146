// Native property accessors: values whose reads and writes call native code.
#include "Files/ScriptObject/PropertyAccessor.h"

#include "Files/Code/Code_Error.h"
#include "Files/Code/RefString.h"
#include "Files/Code/ScriptArray.h"
#include "Files/ScriptObject/GC_Barrier.h"
#include "Files/ScriptObject/QVObjectBase.h"
#include "Files/ScriptObject/FunctionObject.h"
#include "Files/ScriptObject/GCRootSet.h"
#include "Files/ScriptObject/KRL_Property.h"
#include "Files/ScriptObject/GC_State.h"
#include "Files/ScriptObject/ObjectMembers.h"

// Reads one of the accessor's raw pointers. A missing member, one that is not a ptr value and a
// stored null all come back as null, so callers need a single test for "no getter" or "no bound
// self".
static void* AccessorMember(QVObjectBase* accessor, int32_t id) {
  if (accessor->m_members == nullptr) return nullptr;
  RValue* slot = accessor->m_members->Find(id);
  if (slot == nullptr || GetRValueKind(slot) != VALUE_PTR) return nullptr;
  return slot->ptr;
}

// The self a bound or dynamically bound accessor is called with; null after
// the report when there is none.
static QVObjectBase* AccessorSelf(QVObjectBase* accessor, QVObjectBase* self) {
  QVObjectBase* bound = static_cast<QVObjectBase*>(AccessorMember(accessor, PROPERTY_MEMBER_SELF));
  QVObjectBase* callSelf = bound != nullptr ? bound : self;
  if (callSelf == nullptr) QVError("Dynamically bound property called with NULL self");
  return callSelf;
}

// Reals are cut toward zero, so 2.9 gives 2 and -0.5 gives 0. A missing argument and a non-number
// are kept apart, so a native getter can treat a read of the whole variable differently from a bad
// index.
int64_t PropertyArgumentIndex(const RValue* arg, int64_t notNumber) {
  if (arg == nullptr) return ARRAY_INDEX_NONE;
  switch (GetRValueKind(arg)) {
    case VALUE_INT64: return arg->v64;
    case VALUE_INT32: return arg->v32;
    case VALUE_REAL:
    case VALUE_BOOL: return static_cast<int64_t>(arg->val);
    default: return notNumber;
  }
}

// Copies a plain value, or calls the accessor's getter with out as its result. On the early
// returns out is left as it was, so the caller must pass in a valid value.
void GetAccessorProperty(RValue* out, RValue* value, QVObjectBase* self, int32_t index) {
  if (!IsPropertyAccessorValue(value)) {
    AssignRValue(out, value);
    return;
  }
  QVObjectBase* accessor = value->pObj;
  auto getter = reinterpret_cast<NativeMethodFn>(AccessorMember(accessor, PROPERTY_MEMBER_GETTER));
  if (getter == nullptr) {
    QVError("Unable to get property");
    return;
  }
  QVObjectBase* callSelf = AccessorSelf(accessor, self);
  if (callSelf == nullptr) return;
  // Prototypes of native structs hold the accessors but no fields to read.
  if (callSelf->m_kind == OBJECT_KIND_NATIVE_PROTOTYPE) return;
  // The index travels as an int64 argument, the form PropertyArgumentIndex returns unchanged.
  RValue arg;
  arg.v64 = static_cast<int64_t>(index);
  arg.flags = 0;
  arg.kind = VALUE_INT64;
  RValue* args[1] = {&arg};
  getter(callSelf, callSelf, out, 1, args);
  // The getter wrote to out directly, so the collector is told here about an object, or an array's
  // holder, that the result now refers to.
  QVObjectBase* stored = RValueReferencedObject(out);
  if (stored != nullptr) GC_WriteBarrier(GetContextStackTop(), stored);
}

// The write side of GetAccessorProperty: a plain dest is overwritten, while an accessor stays in
// place and its setter receives the value.
void SetAccessorProperty(RValue* dest, RValue* value, QVObjectBase* self, int32_t index) {
  if (!IsPropertyAccessorValue(dest)) {
    // Assigning a value to itself is skipped.
    if (dest != value) AssignRValue(dest, value);
    return;
  }
  QVObjectBase* accessor = dest->pObj;
  auto setter = reinterpret_cast<NativeMethodFn>(AccessorMember(accessor, PROPERTY_MEMBER_SETTER));
  if (setter == nullptr) {
    QVError("Unable to set property");
    return;
  }
  QVObjectBase* callSelf = AccessorSelf(accessor, self);
  if (callSelf == nullptr) return;
  // The setter needs somewhere to put a result that nobody reads. It starts as a valid real 0 and
  // is freed after the call, so a string or array left there by the setter is released.
  RValue result;
  result.v64 = 0;
  result.flags = 0;
  result.kind = VALUE_REAL;
  RValue indexValue;
  indexValue.v64 = static_cast<int64_t>(index);
  indexValue.flags = 0;
  indexValue.kind = VALUE_INT64;
  // The index rides one past the counted arguments.
  RValue* args[2] = {value, &indexValue};
  setter(callSelf, callSelf, &result, 1, args);
  FreeRValue(&result);
}

RValue* ReadPropertyIntoScratch(RValue* accessorValue, QVObjectBase* self) {
  // Scratch text has no alignment; a value needs 8 bytes.
  void* raw = AllocTempString(sizeof(RValue) + alignof(RValue) - 1);
  if (raw == nullptr) return nullptr;
  // Rounds up to the next multiple of the alignment. With 8, an address ending in 5 becomes (5 +
  // 7) & ~7 = 8; the 7 extra bytes asked for above leave room for that shift.
  const uintptr_t aligned = (reinterpret_cast<uintptr_t>(raw) + alignof(RValue) - 1) & ~uintptr_t(alignof(RValue) - 1);
  RValue* scratch = reinterpret_cast<RValue*>(aligned);
  // Makes the raw bytes a valid value before the read, so a getter that is missing or writes
  // nothing leaves undefined.
  SetRValueUndefined(scratch);
  GetVariableArrayElement(scratch, accessorValue, self, ARRAY_INDEX_NONE, false, false);
  return scratch;
}

// ---- making accessors and struct prototypes -------------------------------

QVObjectBase* g_pStructObjectPrototype = nullptr;

// Stores a raw pointer as a member. The old value is freed first, and all 64 bits are cleared
// before ptr is set, so no old bits remain where pointers are 32 bits wide.
static void SetPtrMember(QVObjectBase* obj, int32_t id, void* p) {
  RValue* slot = obj->FindOrAllocSlot(id);
  if (slot == nullptr) return;
  FreeRValue(slot);
  slot->v64 = 0;
  slot->ptr = p;
  slot->flags = 0;
  slot->kind = VALUE_PTR;
}

static void SetLanguageHooks(QVObjectBase* obj) {
  obj->m_getOwnProperty = &JS_GetOwnProperty;
  obj->m_deleteProperty = &JS_DeleteProperty;
  obj->m_defineOwnProperty = &JS_DefineOwnProperty;
}

// The three slots are for self, getter and setter. Alloc may return a recycled record whose hooks
// are from its earlier use, so class, flags and hooks are all set again. A null boundSelf is
// allowed: the accessor then works on whatever self each read or write passes in.
QVObjectBase* AllocPropertyObject(QVObjectBase* boundSelf, NativeMethodFn getter, NativeMethodFn setter) {
  QVObjectBase* accessor = QVObjectBase::Alloc(3, DEFAULT_KIND_UNSET, OBJECT_KIND_PROPERTY);
  if (accessor == nullptr) return nullptr;
  accessor->m_class = "Property";
  accessor->m_flags |= OBJFLAG_EXTENSIBLE;
  SetPrototype(accessor, nullptr);
  SetLanguageHooks(accessor);
  SetPtrMember(accessor, PROPERTY_MEMBER_SELF, boundSelf);
  SetPtrMember(accessor, PROPERTY_MEMBER_GETTER, reinterpret_cast<void*>(getter));
  SetPtrMember(accessor, PROPERTY_MEMBER_SETTER, reinterpret_cast<void*>(setter));
  return accessor;
}

void AllocPropertyValue(RValue* out, QVObjectBase* boundSelf, NativeMethodFn getter, NativeMethodFn setter) {
  QVObjectBase* accessor = AllocPropertyObject(boundSelf, getter, setter);
  SetRValueUndefined(out);
  if (accessor == nullptr) return;
  out->pObj = accessor;
  out->kind = VALUE_OBJECT;
}

// Sets the prototype and tells the collector about the new reference; a null prototype needs no
// barrier.
static void LinkPrototype(QVObjectBase* obj, QVObjectBase* prototype) {
  SetPrototype(obj, prototype);
  if (prototype != nullptr) GC_WriteBarrier(obj, prototype);
}

// Builds the prototype that plain structs share, with toString as its built-in method. When that
// method can't be made the prototype is still returned, only without it.
static QVObjectBase* MakeStructObjectPrototype() {
  QVObjectBase* proto = QVObjectBase::Alloc(g_DefaultSlotCapacity, DEFAULT_KIND_UNSET, OBJECT_KIND_STRUCT);
  if (proto == nullptr) return nullptr;
  SetPrototype(proto, nullptr);
  proto->m_class = "___struct___";
  proto->m_flags |= OBJFLAG_EXTENSIBLE;
  // The kind is changed after Alloc, so the record may come from the struct free list. With this
  // kind, accessors are not run on the prototype itself, and releasing its table slot clears the
  // pointers that cache it.
  proto->m_kind = OBJECT_KIND_NATIVE_PROTOTYPE;
  proto->m_getOwnProperty = &JS_GetOwnProperty;
  // Published before the function object is made: it may ask for structs.
  g_pStructObjectPrototype = proto;
  const int32_t id = ResolveMemberId("toString");
  if (id >= 0) {
    RValue fn;
    CreateRValueFunctionObject(&fn);
    if (GetRValueKind(&fn) == VALUE_OBJECT && fn.pObj != nullptr) {
      static_cast<FunctionObject*>(fn.pObj)->m_builtin = reinterpret_cast<void*>(&JS_Struct_toString);
      if (RValue* slot = proto->FindOrAllocSlot(id)) {
        FreeRValue(slot);
        slot->pObj = fn.pObj;
        slot->flags = ERV_BuiltinMember;
        slot->kind = VALUE_OBJECT;
        GC_WriteBarrier(proto, fn.pObj);
      }
    }
  }
  // The global pointer alone is not a root; this entry keeps the prototype alive while no struct
  // uses it.
  GC_AddRoot(proto);
  return proto;
}

// Does nothing unless value holds an object. If the shared prototype can't be made, the struct is
// left with a null prototype.
void JS_InitStructObject(RValue* value) {
  if (value == nullptr || GetRValueKind(value) != VALUE_OBJECT || value->pObj == nullptr) return;
  QVObjectBase* obj = value->pObj;
  obj->m_flags |= OBJFLAG_EXTENSIBLE;
  obj->m_class = "Object";
  SetLanguageHooks(obj);
  QVObjectBase* proto = g_pStructObjectPrototype != nullptr ? g_pStructObjectPrototype : MakeStructObjectPrototype();
  // An object linked to itself would make the prototype chain a loop.
  if (proto != obj) LinkPrototype(obj, proto);
}

QVObjectBase* JS_NewEmptyStruct(RValue* value) {
  SetRValueUndefined(value);
  QVObjectBase* object = QVObjectBase::Alloc(0, DEFAULT_KIND_UNSET, OBJECT_KIND_STRUCT);
  if (object == nullptr) return nullptr;
  value->pObj = object;
  value->flags = 0;
  value->kind = VALUE_OBJECT;
  JS_InitStructObject(value);
  return object;
}

namespace {
// Every cache a prototype was made for, so a fresh object layer can forget them.
QVObjectBase** s_NativePrototypeCaches[64];
int32_t s_NativePrototypeCacheCount = 0;
}  // namespace

// Only the cache pointers are cleared; the prototypes themselves are not freed here. Each cache is
// filled again by the next InitNativeStruct call that uses it.
void QVObjectBase::ForgetNativePrototypes() {
  for (int32_t i = 0; i < s_NativePrototypeCacheCount; ++i) *s_NativePrototypeCaches[i] = nullptr;
  s_NativePrototypeCacheCount = 0;
}

// Clears each registered cache that points to this prototype, and the shared struct prototype if
// it is the one.
void QVObjectBase::ForgetNativePrototype(const QVObjectBase* prototype) {
  if (prototype == g_pStructObjectPrototype) g_pStructObjectPrototype = nullptr;
  for (int32_t i = 0; i < s_NativePrototypeCacheCount;) {
    if (*s_NativePrototypeCaches[i] != prototype) {
      ++i;
      continue;
    }
    // The cache registers again when it is next filled.
    *s_NativePrototypeCaches[i] = nullptr;
    // The last entry moves into the gap and i stays put, so the moved entry is tested too. With 5
    // caches and a match at 1, entry 4 moves to 1, the count becomes 4 and index 1 is looked at
    // again.
    s_NativePrototypeCaches[i] = s_NativePrototypeCaches[--s_NativePrototypeCacheCount];
  }
}

// Turns obj into a native struct. The first call for a cache builds the prototype with one
// accessor per table row; later calls only link to it, so the table is not read again. A null
// cache means hooks and class name but no prototype.
void QVObjectBase::InitNativeStruct(QVObjectBase* obj, QVObjectBase** cache, const char* className,
                                    const char* prototypeClassName, const NativeProperty* table, int32_t count) {
  if (obj == nullptr) return;
  obj->m_flags |= OBJFLAG_EXTENSIBLE;
  obj->m_class = className;
  SetLanguageHooks(obj);
  if (cache == nullptr) return;
  if (*cache == nullptr) {
    QVObjectBase* proto = QVObjectBase::Alloc(g_DefaultSlotCapacity, DEFAULT_KIND_UNSET, OBJECT_KIND_STRUCT);
    // The cache stays null here, so the next object of this type tries again.
    if (proto == nullptr) return;
    // Native prototypes inherit from the shared struct prototype, which is how these structs find
    // toString.
    LinkPrototype(proto, GetStructPrototype());
    proto->m_class = prototypeClassName;
    proto->m_flags |= OBJFLAG_EXTENSIBLE;
    proto->m_kind = OBJECT_KIND_NATIVE_PROTOTYPE;
    proto->m_getOwnProperty = &JS_GetOwnProperty;
    for (int32_t i = 0; table != nullptr && i < count; ++i) {
      // These accessors have no bound self, so one prototype serves many objects: each read or
      // write passes the object it was made on.
      AddAccessor(proto, table[i].name, reinterpret_cast<NativeMethodFn>(table[i].getter),
                  reinterpret_cast<NativeMethodFn>(table[i].setter));
    }
    GC_AddRoot(proto);
    *cache = proto;
    if (s_NativePrototypeCacheCount < 64) s_NativePrototypeCaches[s_NativePrototypeCacheCount++] = cache;
  }
  LinkPrototype(obj, *cache);
}
