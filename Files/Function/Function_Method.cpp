// Method values, the shared method prototype and weak references.
#include "Files/Function/Function_Method.h"

#include <cstring>

#include "Files/Code/Code_Args.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_Main.h"
#include "Files/Code/RValue.h"
#include "Files/Function/Function_Core.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Object/Object_Lists.h"
#include "Files/Script/Script_Class.h"
#include "Files/Script/Script_Main.h"
#include "Files/ScriptObject/FunctionObject.h"
#include "Files/ScriptObject/GCRootSet.h"
#include "Files/ScriptObject/GC_Barrier.h"
#include "Files/ScriptObject/KRL_Property.h"
#include "Files/ScriptObject/MethodCall.h"
#include "Files/ScriptObject/ObjectMembers.h"
#include "Files/ScriptObject/WeakRef.h"

namespace {


bool IsNumberLike(uint32_t kind) {
  return kind == VALUE_REAL || kind == VALUE_INT32 || kind == VALUE_INT64 || kind == VALUE_BOOL;
}

// The object a self argument names: a struct's object, or the instance a
// number names (reported when none). ok is false when the argument names
// nothing usable.
QVObjectBase* BoundObject(RValue* args, int index, bool* ok) {
  *ok = true;
  const uint32_t kind = GetRValueKind(&args[index]);
  if (kind == VALUE_UNDEFINED || kind == VALUE_UNSET) return nullptr;
  if (kind == VALUE_OBJECT) return args[index].pObj;
  if (IsNumberLike(kind) || kind == VALUE_REF) {
    const int32_t id = QVGI32(args, index);
    CInstance* instance = Instance_FindById(id);
    if (instance == nullptr) {
      QVError("Unable to find instance for id %d", id);
      *ok = false;
    }
    return reinterpret_cast<QVObjectBase*>(instance);
  }
  *ok = false;
  return nullptr;
}

}  // namespace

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

void F_Method(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  SetRValueUndefined(result);
  if (argc < 2 || args == nullptr) {
    QVError("method: expected 2 arguments, got %d", argc);
    return;
  }
  bool ok = true;
  QVObjectBase* bound = BoundObject(args, 0, &ok);
  if (!ok) {
    const uint32_t kind = GetRValueKind(&args[0]);
    if (!IsNumberLike(kind) && kind != VALUE_REF) QVError("method: the first argument must be an instance, a struct or undefined");
    return;
  }
  RValue* source = &args[1];
  FunctionObject* from = nullptr;
  CScript* script = nullptr;
  TRoutine builtin = nullptr;
  if (GetRValueKind(source) == VALUE_OBJECT && source->pObj != nullptr &&
      source->pObj->m_kind == OBJECT_KIND_FUNCTION) {
    from = static_cast<FunctionObject*>(source->pObj);
  } else if (IsNumberLike(GetRValueKind(source)) || GetRValueKind(source) == VALUE_REF) {
    const int32_t id = QVGI32(args, 1);
    if (id >= FUNCTION_ID_SCRIPT_BASE) script = Script_Get(id - FUNCTION_ID_SCRIPT_BASE);
    else if (id >= 0 && id < g_BuiltinCount) builtin = g_BuiltinTable[id].handler;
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
  }
  if (bound != nullptr) {
    function->m_boundSelf.pObj = bound;
    function->m_boundSelf.flags = 0;
    function->m_boundSelf.kind = VALUE_OBJECT;
    GC_WriteBarrier(function, bound);
  }
  PopContextStack();
}

void F_WeakRefCreate(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  SetRValueUndefined(result);
  if (argc != 1 || args == nullptr) {
    QVError("incorrect number of arguments to weak_ref_create");
    return;
  }
  QVObjectBase* target = nullptr;
  const uint32_t kind = GetRValueKind(&args[0]);
  if (kind == VALUE_OBJECT) {
    target = args[0].pObj;
  } else if (IsNumberLike(kind)) {
    target = reinterpret_cast<QVObjectBase*>(Instance_FindById(QVGI32(args, 0)));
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

void Function_Method_RegisterFunctions() {
  Function_Add("method", F_Method, 2);
  Function_Add("weak_ref_create", F_WeakRefCreate, 1);
}
