// The "@@" language builtins.
#include "Files/ScriptObject/KRL_Builtins.h"

#include <cstring>

#include "Files/Base/Console.h"
#include "Files/Code/Code_Args.h"
#include "Files/Code/Code_Convert.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Exception.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_Main.h"
#include "Files/Code/Code_VariableNames.h"
#include "Files/Code/RValue.h"
#include "Files/Code/RefString.h"
#include "Files/Code/ScriptArray.h"
#include "Files/Code/VM_Exec.h"
#include "Files/Code/VM_Frame.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Object/Object_Lists.h"
#include "Files/Script/Script_Class.h"
#include "Files/Script/Script_Main.h"
#include "Files/ScriptObject/FunctionObject.h"
#include "Files/ScriptObject/GC_Barrier.h"
#include "Files/ScriptObject/KRL_Property.h"
#include "Files/ScriptObject/MethodCall.h"
#include "Files/ScriptObject/ObjectMembers.h"
#include "Files/ScriptObject/PropertyAccessor.h"
#include "Files/ScriptObject/QVObjectBase.h"

namespace {

inline void SetStruct(RValue* v, QVObjectBase* object) {
  v->v64 = 0;
  v->pObj = object;
  v->flags = 0;
  v->kind = VALUE_OBJECT;
}

inline QVObjectBase* AsObject(CInstance* instance) { return reinterpret_cast<QVObjectBase*>(instance); }
inline CInstance* AsInstance(QVObjectBase* object) { return reinterpret_cast<CInstance*>(object); }

inline bool IsFunctionValue(const RValue* v) {
  return GetRValueKind(v) == VALUE_OBJECT && v->pObj != nullptr && v->pObj->m_kind == OBJECT_KIND_FUNCTION;
}

const RValue kUnset = {{0.0}, 0, VALUE_UNSET};

// Argument i, or an unset value past the count.
const RValue* Arg(int32_t argc, RValue* args, int32_t i) { return (args != nullptr && i < argc) ? &args[i] : &kUnset; }

// A script's name as scripts see it: without the compiler's prefix.
const char* ShownScriptName(const CScript* script) {
  const char* name = script->name != nullptr ? script->name : "";
  if (std::strncmp(name, kScriptNamePrefix, kScriptNamePrefixLength) == 0) name += kScriptNamePrefixLength;
  return name;
}

CScript* ScriptOfId(int32_t id) {
  if (id < FUNCTION_ID_SCRIPT_BASE) return nullptr;
  const int32_t index = id - FUNCTION_ID_SCRIPT_BASE;
  if (index >= ScriptTable.count || ScriptTable.items == nullptr) return nullptr;
  return ScriptTable.items[index];
}

// The constructor a script id names: the global object's member of the
// script's name, made (a method value) when the global has none.
bool ConstructorForScript(CScript* script, CInstance* self, CInstance* other, RValue* out) {
  const char* name = ShownScriptName(script);
  const int32_t id = Variable_GetId(name);
  if (GlobalObject != nullptr && id >= 0 && GlobalObject->m_members != nullptr) {
    if (RValue* member = GlobalObject->m_members->Find(id); member != nullptr && member->kind != VALUE_UNSET) {
      *out = *member;
      return true;
    }
  }
  int32_t index = 0;
  for (; index < ScriptTable.count && ScriptTable.items[index] != script; ++index) {}
  RValue methodArgs[2];
  SetRValueUndefined(&methodArgs[0]);
  methodArgs[1].val = static_cast<double>(FUNCTION_ID_SCRIPT_BASE + index);
  methodArgs[1].flags = 0;
  methodArgs[1].kind = VALUE_REAL;
  RValue method;
  SetRValueUndefined(&method);
  BindMethod(&method, self, other, methodArgs);
  if (GlobalObject != nullptr) QVObjectBase::AddRValue(GlobalObject, name, &method, ERV_Default);
  *out = method;
  return true;
}

// The running function's static struct, made when it has none (named after
// the function and kept by its script-table entry too).
QVObjectBase* RunningStatics() {
  VMExecContext* ctx = g_pCurrentExec;
  CCode* code = ctx != nullptr ? VM_RunningCode(ctx) : nullptr;
  if (code == nullptr) return nullptr;
  if (code->staticStruct != nullptr) return code->staticStruct;
  QVObjectBase* statics = Code_GetStaticStruct(code);
  if (statics == nullptr) return nullptr;
  if (code->name != nullptr) statics->m_class = code->name;
  if (CScript* script = Script_FindByCodeIndex(code->index)) script->staticStruct = statics;
  return statics;
}

}  // namespace

CInstance* KRL_FirstInstance(int32_t target, CInstance* self, CInstance* other) {
  WithIterator it;
  WithIterator_Init(&it, target, self, other, 0);
  return WithIterator_Next(&it);
}

CInstance* KRL_FirstInstanceTakingPart(int32_t target, CInstance* self, CInstance* other) {
  WithIterator it;
  WithIterator_Init(&it, target, self, other, 0);
  return WithIterator_NextTakingPart(&it);
}

void KRL_Construct(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args) {
  FreeRValue(result);
  JS_NewStruct(result);
  if (argc <= 0 || args == nullptr || GetRValueKind(result) != VALUE_OBJECT) return;
  QVObjectBase* object = result->pObj;
  RValue constructor = args[0];
  if (GetRValueKind(&args[0]) != VALUE_OBJECT) {
    if (GetRValueKind(&args[0]) == VALUE_UNSET) {
      ThrowReferenceError("Trying to find a constructor which does not exist");
      return;
    }
    if (CScript* script = ScriptOfId(QVGI32(args, 0))) ConstructorForScript(script, self, other, &constructor);
  }
  if (!IsFunctionValue(&constructor)) {
    QVError("Trying to construct something that isn't a function");
    return;
  }
  auto* function = static_cast<FunctionObject*>(constructor.pObj);
  if ((function->m_flags & OBJFLAG_CONSTRUCTOR) == 0) QVError("target function for 'new' must be a constructor");
  SetPrototype(object, function->m_instancePrototype);
  if (function->m_instancePrototype != nullptr) GC_WriteBarrier(object, function->m_instancePrototype);
  PushContextStack(object);
  QVObjectBase* callOther = AsObject(self);
  if (GetRValueKind(&function->m_boundSelf) == VALUE_OBJECT && function->m_boundSelf.pObj != nullptr)
    callOther = function->m_boundSelf.pObj;
  if (function->m_script != nullptr) {
    const char* name = ShownScriptName(function->m_script);
    object->m_class = name;
    if (object->m_prototype != nullptr) object->m_prototype->m_class = name;
  }
  const int32_t savedPermission = g_ConstructorPermission;
  g_ConstructorPermission = 1;
  const int32_t count = argc - 1;
  RValue scratch;
  SetRValueUndefined(&scratch);
  if (function->m_nativeMethod != nullptr) {
    RValue** pointers =
        count > 0 ? static_cast<RValue**>(QVAlloc(sizeof(RValue*) * static_cast<size_t>(count))) : nullptr;
    for (int32_t i = 0; pointers != nullptr && i < count; ++i) pointers[i] = &args[i + 1];
    if (count <= 0 || pointers != nullptr)
      reinterpret_cast<NativeMethodFn>(function->m_nativeMethod)(object, callOther, &scratch, count, pointers);
    QVFree(pointers);
  } else {
    RValue* copies = count > 0 ? static_cast<RValue*>(QVAlloc(sizeof(RValue) * static_cast<size_t>(count))) : nullptr;
    for (int32_t i = 0; copies != nullptr && i < count; ++i) {
      copies[i] = args[i + 1];
      CopyRValue(&copies[i], &args[i + 1]);
    }
    if (count <= 0 || copies != nullptr) CallMethod(object, callOther, &scratch, function, count, copies);
    for (int32_t i = 0; copies != nullptr && i < count; ++i) FreeRValue(&copies[i]);
    QVFree(copies);
  }
  FreeRValue(&scratch);
  PopContextStack();
  g_ConstructorPermission = savedPermission;
}

void F_NewKRLObject(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args) {
  KRL_Construct(result, self, other, argc, args);
}

void F_NewKRLArray(RValue* result, CInstance* self, CInstance*, int32_t argc, RValue* args) {
  FreeRValue(result);
  ScriptArray* array = AllocScriptArray();
  if (array == nullptr) {
    SetRValueUndefined(result);
    return;
  }
  result->v64 = 0;
  result->pArray = array;
  result->flags = 0;
  result->kind = VALUE_ARRAY;
  const int64_t savedOwner = g_CurrentArrayOwner;
  g_CurrentArrayOwner = 0;
  PushContextStack(AsObject(self));
  for (int32_t i = argc - 1; i >= 0 && args != nullptr; --i) SetArrayElement(result, &args[i], AsObject(self), i);
  PopContextStack();
  g_CurrentArrayOwner = savedOwner;
}

void F_This(RValue* result, CInstance* self, CInstance*, int32_t, RValue*) {
  FreeRValue(result);
  SetStruct(result, AsObject(self));
}

void F_Global(RValue* result, CInstance*, CInstance*, int32_t, RValue*) {
  FreeRValue(result);
  SetStruct(result, GlobalObject);
}

void F_Other(RValue* result, CInstance*, CInstance* other, int32_t, RValue*) {
  FreeRValue(result);
  SetStruct(result, AsObject(other));
}

void F_GlobalScope(RValue* result, CInstance*, CInstance*, int32_t, RValue*) {
  FreeRValue(result);
  SetStruct(result, GlobalScopeChain);
}

void F_Null(RValue* result, CInstance*, CInstance*, int32_t, RValue*) {
  FreeRValue(result);
  result->v64 = 0;
  result->flags = 0;
  result->kind = VALUE_NULL;
}

void F_NullObject(RValue* result, CInstance*, CInstance*, int32_t, RValue*) {
  FreeRValue(result);
  SetStruct(result, nullptr);
}

void F_Print(RValue*, CInstance*, CInstance*, int32_t argc, RValue* args) {
  const char* text = argc > 0 ? QVGS(args, 0) : "";
  ErrorConsole->Output("%s", text != nullptr ? text : "");
}

void F_Fail(RValue*, CInstance*, CInstance*, int32_t argc, RValue* args) {
  const char* text = argc > 0 ? QVGS(args, 0) : "";
  QVError("%s", text != nullptr ? text : "");
}

void F_TypeOf(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  const RValue* v = Arg(argc, args, 0);
  const char* name = "[[unknown]]";
  switch (GetRValueKind(v)) {
    case VALUE_REAL:
    case VALUE_INT32:
    case VALUE_INT64:
    case VALUE_REF: name = "number"; break;
    case VALUE_STRING: name = "string"; break;
    case VALUE_BOOL: name = "boolean"; break;
    case VALUE_UNDEFINED:
    case VALUE_UNSET: name = "undefined"; break;
    case VALUE_OBJECT: name = IsFunctionValue(v) ? "function" : "object"; break;
    case VALUE_NULL: name = "object"; break;
    default: break;
  }
  SetRValueString(result, name);
}

void F_New(RValue* result, CInstance*, CInstance* other, int32_t argc, RValue* args) {
  const RValue* callee = Arg(argc, args, 0);
  if (argc >= 1 && GetRValueKind(callee) == VALUE_OBJECT) {
    if (!IsFunctionValue(callee)) {
      QVError("Trying to construct something that isn't a function");
      return;
    }
    auto* function = static_cast<FunctionObject*>(callee->pObj);
    if (function->m_construct == nullptr) {
      QVError("Trying to construct something that does not have a constructor");
      return;
    }
    PushContextStack(function);
    reinterpret_cast<TRoutine>(function->m_construct)(result, AsInstance(function), other, argc - 1, args + 1);
    PopContextStack();
    return;
  }
  if (GetRValueKind(callee) == VALUE_UNSET) {
    ThrowReferenceError("Trying to find a constructor which does not exist");
  } else {
    QVError("Trying to construct something which isn't an object");
  }
}

void F_Delete(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  if (argc > 0 && args != nullptr) {
    FreeRValue(&args[0]);
    SetRValueUndefined(&args[0]);
  }
  FreeRValue(result);
  SetRValueUndefined(result);
}

void F_InstanceOf(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  const RValue* f = Arg(argc, args, 0);
  const RValue* v = Arg(argc, args, 1);
  if (GetRValueKind(v) == VALUE_UNSET) {
    ThrowReferenceError("lhs of instanceof does not exist");
    return;
  }
  if (GetRValueKind(f) == VALUE_UNSET) {
    ThrowReferenceError("rhs of instanceof does not exist");
    return;
  }
  FreeRValue(result);
  result->val = 0.0;
  result->flags = 0;
  result->kind = VALUE_BOOL;
  if (GetRValueKind(f) != VALUE_OBJECT) {
    QVError("Trying to look for instances of something which isn't an object");
    return;
  }
  if (f->pObj == nullptr) return;
  if (f->pObj->m_kind != OBJECT_KIND_FUNCTION) {
    QVError("Trying to find instances of something which isn't a function (2)");
    return;
  }
  auto* function = static_cast<FunctionObject*>(f->pObj);
  if (function->m_hasInstance == nullptr) {
    QVError("Trying to find instances of something which isn't a function (1)");
    return;
  }
  const int answer = reinterpret_cast<HasInstanceFn>(function->m_hasInstance)(function, v);
  if (answer == 2) {
    QVError("Left-hand side of instanceof is not an object");
    return;
  }
  result->val = answer == 1 ? 1.0 : 0.0;
}

void F_GetInstance(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args) {
  const int32_t target = argc > 0 ? QVGI32(args, 0) : TARGET_NOONE;
  CInstance* first = KRL_FirstInstance(target, self, other);
  FreeRValue(result);
  SetStruct(result, AsObject(first));
}

void F_NewObject(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  FreeRValue(result);
  JS_NewStruct(result);
  if (GetRValueKind(result) != VALUE_OBJECT) return;
  QVObjectBase* object = result->pObj;
  PushContextStack(object);
  const int32_t pairs = (argc + 1) / 2;
  for (int32_t i = 0; i < pairs && args != nullptr; ++i) {
    const RValue* nameValue = &args[2 * i];
    const char* name = GetRValueKind(nameValue) == VALUE_STRING ? RValueStringText(nameValue) : nullptr;
    if (name == nullptr) {
      QVError("@@NewObject@@ :: member name %d is not a string", i);
      continue;
    }
    const int32_t id = ResolveMemberId(name);
    RValue* slot = id >= 0 ? object->FindOrAllocSlot(id) : nullptr;
    if (slot == nullptr) continue;
    // An odd count leaves the last name without a value: it reads undefined.
    if (2 * i + 1 < argc) {
      AssignRValue(slot, &args[2 * i + 1]);
    } else {
      FreeRValue(slot);
      SetRValueUndefined(slot);
    }
    slot->flags = ERV_Default;
  }
  PopContextStack();
}

void F_NewProperty(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  const RValue* setter = Arg(argc, args, 0);
  const RValue* getter = Arg(argc, args, 1);
  FreeRValue(result);
  // Only function objects are kept: any other payload would be taken for a
  // function pointer when the property is used.
  JS_MakeAccessorPair(result, IsFunctionValue(getter) ? static_cast<FunctionObject*>(getter->pObj) : nullptr,
                      IsFunctionValue(setter) ? static_cast<FunctionObject*>(setter->pObj) : nullptr);
}

void F_SetStatic(RValue*, CInstance* self, CInstance*, int32_t, RValue*) {
  QVObjectBase* statics = RunningStatics();
  if (self != nullptr && statics != nullptr) SetPrototype(AsObject(self), statics);
}

void F_CopyStatic(RValue*, CInstance*, CInstance*, int32_t argc, RValue* args) {
  QVObjectBase* statics = RunningStatics();
  if (argc <= 0 || args == nullptr) return;
  int32_t index = QVGI32(args, 0);
  if (index >= FUNCTION_ID_SCRIPT_BASE) index -= FUNCTION_ID_SCRIPT_BASE;
  if (index < 0 || index >= ScriptTable.count || ScriptTable.items == nullptr) return;
  CScript* script = ScriptTable.items[index];
  QVObjectBase* parent = script != nullptr && script->code != nullptr ? script->code->staticStruct : nullptr;
  if (statics == nullptr || parent == nullptr || parent == statics) return;
  SetPrototype(statics, parent);
  GC_WriteBarrier(statics, parent);
}

void KRL_ConstructWithScript(RValue* result, FunctionObject* function, CInstance* self) {
  JS_NewStruct(result);
  if (GetRValueKind(result) != VALUE_OBJECT || function == nullptr) return;
  QVObjectBase* object = result->pObj;
  RValue* prototype = function->m_members != nullptr ? function->m_members->Find(0) : nullptr;
  object->m_prototype = prototype != nullptr && GetRValueKind(prototype) == VALUE_OBJECT ? prototype->pObj : nullptr;
  if (object->m_prototype != nullptr) GC_WriteBarrier(object, object->m_prototype);
  if (function->m_script == nullptr) return;
  QVObjectBase* callSelf = object;
  QVObjectBase* callOther = AsObject(self);
  if (GetRValueKind(&function->m_boundSelf) == VALUE_OBJECT && function->m_boundSelf.pObj != nullptr) {
    callSelf = function->m_boundSelf.pObj;
    callOther = object;
  }
  RValue answer;
  SetRValueUndefined(&answer);
  PushContextStack(object);
  CallMethod(callSelf, callOther, &answer, function, 0, nullptr);
  PopContextStack();
  FreeRValue(&answer);
}

void KRL_RegisterLanguageBuiltins() {
  Function_Add("@@NewKRLObject@@", F_NewKRLObject, 0);
  Function_Add("@@NewKRLArray@@", F_NewKRLArray, 0);
  Function_Add("@@This@@", F_This, 0);
  Function_Add("@@Global@@", F_Global, 0);
  Function_Add("@@try_hook@@", F_TryHook, 2);
  Function_Add("@@try_unhook@@", F_TryUnhook, 0);
  Function_Add("@@throw@@", F_Throw, 1);
  Function_Add("@@finish_catch@@", F_FinishCatch, 0);
  Function_Add("@@finish_finally@@", F_FinishFinally, 0);
  Function_Add("$PRINT", F_Print, 1);
  Function_Add("$FAIL", F_Fail, 1);
  Function_Add("$ERROR", F_Fail, 1);
  Function_Add("ERROR", F_Fail, 1);
  Function_Add("testFailed", F_Fail, 1);
  Function_Add("@@typeof@@", F_TypeOf, 1);
  Function_Add("@@new@@", F_New, 1);
  Function_Add("@@delete@@", F_Delete, 1);
  Function_Add("exception_unhandled_handler", F_ExceptionUnhandledHandler, 1);
  Function_Add("@@instanceof@@", F_InstanceOf, 2);
  Function_Add("@@Null@@", F_Null, 0);
  Function_Add("@@NullObject@@", F_NullObject, 0);
  Function_Add("@@Other@@", F_Other, 0);
  Function_Add("@@GetInstance@@", F_GetInstance, 1);
  Function_Add("@@GlobalScope@@", F_GlobalScope, 0);
  Function_Add("@@NewObject@@", F_NewObject, 0);
  Function_Add("@@NewProperty@@", F_NewProperty, 0);
  Function_Add("@@CopyStatic@@", F_CopyStatic, 1);
  Function_Add("@@SetStatic@@", F_SetStatic, 1);
}
