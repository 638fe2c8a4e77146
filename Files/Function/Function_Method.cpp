// Method values, the shared method prototype and weak references.
#include "Files/Function/Function_Method.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "Files/Code/Code_Args.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_Convert.h"
#include "Files/Code/Code_Main.h"
#include "Files/Code/RValue.h"
#include "Files/Code/ScriptArray.h"
#include "Files/Code/VM_Ops.h"
#include "Files/Function/Function_Core.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Object/Object_Lists.h"
#include "Files/Script/Script_Class.h"
#include "Files/Script/Script_Main.h"
#include "Files/ScriptObject/FunctionObject.h"
#include "Files/ScriptObject/KRL_Convert.h"
#include "Files/ScriptObject/GCRootSet.h"
#include "Files/ScriptObject/GC_Barrier.h"
#include "Files/ScriptObject/KRL_Property.h"
#include "Files/ScriptObject/MethodCall.h"
#include "Files/ScriptObject/ObjectMembers.h"
#include "Files/ScriptObject/WeakRef.h"

CHashMap<int32_t, int64_t> UnboundMethodCache;

namespace {

constexpr int32_t kNoSelf = -16;

bool IsNumberLike(uint32_t kind) {
  return kind == VALUE_REAL || kind == VALUE_INT32 || kind == VALUE_INT64 || kind == VALUE_BOOL;
}

// The object a self argument names: a struct's object, or the first
// instance a target number names (self, other, all, global, an instance id
// or an object index; reported when none). ok is false when the argument
// names nothing usable.
QVObjectBase* BoundObject(RValue* args, int index, CInstance* self, CInstance* other, bool* ok) {
  *ok = true;
  const uint32_t kind = GetRValueKind(&args[index]);
  if (kind == VALUE_UNDEFINED || kind == VALUE_UNSET) return nullptr;
  if (kind == VALUE_OBJECT) return args[index].pObj;
  if (IsNumberLike(kind) || kind == VALUE_REF) {
    const int32_t id = QVGI32(args, index);
    // -16 asks for a method bound to nothing.
    if (id == kNoSelf) return nullptr;
    WithIterator it;
    WithIterator_Init(&it, id, self, other, 0);
    CInstance* instance = WithIterator_NextTakingPart(&it);
    if (instance == nullptr) {
      QVError("Unable to find instance for id %d", id);
      *ok = false;
    }
    return reinterpret_cast<QVObjectBase*>(instance);
  }
  *ok = false;
  return nullptr;
}

// A hit of the unbound-method cache becomes the result.
bool CachedMethod(int32_t id, RValue* result) {
  if (UnboundMethodCache.slots == nullptr) UnboundMethodCache.Init();
  auto* slot = UnboundMethodCache.Find(id);
  if (slot == nullptr) return false;
  result->pObj = reinterpret_cast<QVObjectBase*>(slot->value);
  result->flags = 0;
  result->kind = VALUE_OBJECT;
  return true;
}

// The shared dispatch of method_get_index and method_get_self: the method
// object, or null (reported for kinds that cannot be asked).
FunctionObject* MethodArgument(const RValue* v) {
  switch (JS_CallableKind(v)) {
    case CallableKind::Method: return static_cast<FunctionObject*>(v->pObj);
    case CallableKind::Unhandled:
      QVError("unhandled type for JS_IsCallable %d", static_cast<int>(GetRValueKind(v)));
      return nullptr;
    default: return nullptr;
  }
}

void SetReference(RValue* result, uint32_t refType, int32_t index) {
  result->v64 = static_cast<int64_t>((static_cast<uint64_t>(refType) << 32) | static_cast<uint32_t>(index));
  result->flags = 0;
  result->kind = VALUE_REF;
}

}  // namespace

void UnboundMethodCache_Clear() {
  UnboundMethodCache.ForEach([](int32_t, int64_t object) { GC_RemoveRoot(reinterpret_cast<QVObjectBase*>(object)); });
  UnboundMethodCache.Clear(false, true);
}

int32_t GetMethodFunctionId(const FunctionObject* function) {
  if (function->m_script == nullptr && function->m_nativeMethod == nullptr) {
    for (int32_t i = g_BuiltinCount - 1; i >= 0; --i)
      if (reinterpret_cast<void*>(g_BuiltinTable[i].handler) == function->m_builtin) return i;
    return -1;
  }
  for (int32_t i = ScriptTable.count - 1; i >= 0; --i) {
    CScript* script = ScriptTable.items[i];
    if (script == nullptr) continue;
    const bool match = script->code != nullptr
                           ? script == function->m_script
                           : script->nativeEntry != nullptr && script->nativeEntry == function->m_nativeMethod;
    if (match) return FUNCTION_ID_SCRIPT_BASE + i;
  }
  return -1;
}

void F_MethodGetIndex(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  FunctionObject* function = MethodArgument(&args[0]);
  if (function != nullptr) SetReference(result, REFID_SCRIPT, GetMethodFunctionId(function));
}

void F_MethodGetSelf(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  FunctionObject* function = MethodArgument(&args[0]);
  if (function == nullptr || GetRValueKind(&function->m_boundSelf) != VALUE_OBJECT) return;
  QVObjectBase* bound = function->m_boundSelf.pObj;
  if (bound == nullptr) return;
  if (bound->m_kind == OBJECT_KIND_INSTANCE) {
    SetReference(result, REFID_INSTANCE, reinterpret_cast<CInstance*>(bound)->i_id);
    return;
  }
  result->pObj = bound;
  result->flags = 0;
  result->kind = VALUE_OBJECT;
}

void F_MethodCall(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args) {
  if (argc < 1) {
    QVError("method_call : wrong number of arguments");
    return;
  }
  ScriptArray* array = nullptr;
  if (argc >= 2) {
    if (args[1].kind == VALUE_ARRAY) array = args[1].pArray;
    else QVError("method_call : argument 1 must be an array");
  }
  const int32_t n = array != nullptr ? array->length : 0;
  const int32_t offset = argc >= 3 ? QVGI32(args, 2) : 0;
  const int32_t count = argc >= 4 ? QVGI32(args, 3) : n;
  int64_t start = offset < 0 ? int64_t(offset) + n : offset;
  start = start < 0 ? 0 : (start > n ? n : start);
  std::vector<RValue*> selected;
  if (count >= 0) {
    const int64_t take = std::min<int64_t>(count, n - start);
    for (int64_t k = 0; k < take; ++k) selected.push_back(&array->items[start + k]);
  } else if (n > 0) {
    if (start > n - 1) start = n - 1;
    const int64_t take = std::min<int64_t>(-int64_t(count), start + 1);
    for (int64_t k = 0; k < take; ++k) selected.push_back(&array->items[start - k]);
  }
  CallMethodOrFunction(self, other, result, static_cast<int32_t>(selected.size()), &args[0], selected.data());
}

// Where the method prototype was last seen in the global object table.
static int32_t g_FunctionPrototypeSlot = -1;

QVObjectBase* GetMethodPrototype() {
  // A registered object is alive, so its class may be read: a recycled record
  // now serving as another prototype does not pass.
  if (g_pFunctionPrototype != nullptr && KRL_ObjectStillRegistered(g_pFunctionPrototype, &g_FunctionPrototypeSlot) &&
      g_pFunctionPrototype->m_class != nullptr && std::strcmp(g_pFunctionPrototype->m_class, "[[Method]]") == 0)
    return g_pFunctionPrototype;
  QVObjectBase* prototype =
      QVObjectBase::Alloc(g_DefaultSlotCapacity, DEFAULT_KIND_UNSET, OBJECT_KIND_NATIVE_PROTOTYPE);
  if (prototype == nullptr) return nullptr;
  prototype->m_class = "[[Method]]";
  prototype->m_prototype = nullptr;
  prototype->m_flags |= OBJFLAG_EXTENSIBLE;
  prototype->m_getOwnProperty = JS_GetOwnProperty;
  // Published before its toString exists: that function object takes this
  // prototype as its own.
  g_pFunctionPrototype = prototype;
  g_FunctionPrototypeSlot = prototype->m_slot;
  GC_AddRoot(prototype);
  auto* toString = new FunctionObject();
  if (toString != nullptr) {
    toString->m_builtin = reinterpret_cast<void*>(&FunctionToString);
    QVObjectBase::AddObject(prototype, "toString", toString, ERV_BuiltinMember);
  }
  return prototype;
}

void F_Method(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args) {
  SetRValueUndefined(result);
  if (argc < 2 || args == nullptr) {
    QVError("method: expected 2 arguments, got %d", argc);
    return;
  }
  bool ok = true;
  QVObjectBase* bound = BoundObject(args, 0, self, other, &ok);
  if (!ok) {
    const uint32_t kind = GetRValueKind(&args[0]);
    if (!IsNumberLike(kind) && kind != VALUE_REF)
      QVError("method: the first argument must be an instance, a struct or undefined");
    return;
  }
  RValue* source = &args[1];
  FunctionObject* from = nullptr;
  CScript* script = nullptr;
  TRoutine builtin = nullptr;
  int32_t builtinLeast = 0;
  int32_t builtinId = -1;
  int32_t cacheId = -1;
  if (GetRValueKind(source) == VALUE_OBJECT && source->pObj != nullptr &&
      source->pObj->m_kind == OBJECT_KIND_FUNCTION) {
    from = static_cast<FunctionObject*>(source->pObj);
  } else if (IsNumberLike(GetRValueKind(source)) || GetRValueKind(source) == VALUE_REF) {
    const int32_t id = QVGI32(args, 1);
    if (bound == nullptr) {
      if (CachedMethod(id, result)) return;
      cacheId = id;
    }
    if (id >= FUNCTION_ID_SCRIPT_BASE) script = Script_Get(id - FUNCTION_ID_SCRIPT_BASE);
    else if (id >= 0 && id < g_BuiltinCount) {
      builtin = g_BuiltinTable[id].handler;
      builtinId = id;
      builtinLeast = Function_LeastArguments(id);
    }
    if (script == nullptr && builtin == nullptr) {
      QVError("method: %d is not a function", id);
      return;
    }
  } else {
    QVError("method: the second argument must be a function");
    return;
  }
  CreateRValueFunctionObject(result);
  if (GetRValueKind(result) != VALUE_OBJECT) return;
  auto* function = static_cast<FunctionObject*>(result->pObj);
  JS_InitFunctionObject(function);
  function->m_hasInstance = reinterpret_cast<void*>(static_cast<HasInstanceFn>(JS_HasInstance));
  PushContextStack(function);
  if (from != nullptr) {
    function->m_script = from->m_script;
    function->m_builtin = from->m_builtin;
    function->m_builtinLeast = from->m_builtinLeast;
    function->m_nativeMethod = from->m_nativeMethod;
    function->m_construct = from->m_construct;
    function->m_instancePrototype = from->m_instancePrototype;
    if (from->m_instancePrototype != nullptr) GC_WriteBarrier(function, from->m_instancePrototype);
    AssignRValue(&function->m_scope, &from->m_scope);
    function->m_flags |= from->m_flags & OBJFLAG_CONSTRUCTOR;
    if (RValue* length = QVObjectBase::FindMember(from, "length"))
      QVObjectBase::AddRValue(function, "length", length, 0);
    if (from->m_members != nullptr) {
      if (RValue* prototype = from->m_members->Find(0)) QVObjectBase::AddRValueById(function, 0, prototype);
    }
  } else if (script != nullptr) {
    function->m_script = script;
    if (CCode* code = script->code) {
      const uint32_t flags = static_cast<uint32_t>(code->codeFlags) | static_cast<uint32_t>(code->argumentFlags);
      if ((flags & CODE_FLAG_CONSTRUCTOR) != 0) function->m_flags |= OBJFLAG_CONSTRUCTOR;
      RValue length;
      length.val = static_cast<double>(code->argumentCount);
      length.flags = 0;
      length.kind = VALUE_REAL;
      QVObjectBase::AddRValue(function, "length", &length, 0);
    }
  } else {
    function->m_builtin = reinterpret_cast<void*>(builtin);
    function->m_builtinLeast = builtinLeast;
    // A builtin's length is the count it was registered with.
    RValue length;
    SetRValueReal(&length, g_BuiltinTable[builtinId].argc);
    QVObjectBase::AddRValue(function, "length", &length, 0);
  }
  if (bound != nullptr) {
    function->m_boundSelf.pObj = bound;
    function->m_boundSelf.flags = 0;
    function->m_boundSelf.kind = VALUE_OBJECT;
    GC_WriteBarrier(function, bound);
  }
  PopContextStack();
  if (cacheId != -1 && UnboundMethodCache.Insert(cacheId, reinterpret_cast<int64_t>(function))) GC_AddRoot(function);
}

void F_WeakRefCreate(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args) {
  SetRValueUndefined(result);
  if (argc != 1 || args == nullptr) {
    QVError("incorrect number of arguments to weak_ref_create");
    return;
  }
  QVObjectBase* target = nullptr;
  const uint32_t kind = GetRValueKind(&args[0]);
  if (kind == VALUE_OBJECT) {
    target = args[0].pObj;
  } else {
    // self, other, an instance id or the first instance of an object.
    WithIterator it;
    WithIterator_Init(&it, QVGI32(args, 0), self, other, 0);
    target = reinterpret_cast<QVObjectBase*>(WithIterator_NextTakingPart(&it));
  }
  if (target == nullptr) {
    QVError("invalid argument passed to weak_ref_create");
    return;
  }
  auto* ref = new WeakRef();
  if (ref == nullptr) return;
  ref->m_target = target;
  AddWeakRef(target, ref);
  result->pObj = ref;
  result->flags = 0;
  result->kind = VALUE_OBJECT;
}
