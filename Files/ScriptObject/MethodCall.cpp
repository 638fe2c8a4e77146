// Calling function objects from native code; method objects.
#include "Files/Debug/Profiler.h"
#include "Files/ScriptObject/MethodCall.h"
#include "Files/Code/RValue.h"

#include <cstring>

#include "Files/Code/Code_Convert.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_Main.h"
#include "Files/Code/Code_VariableNames.h"
#include "Files/Code/RefString.h"
#include "Files/Code/VM_Exec.h"
#include "Files/Script/Script_Class.h"
#include "Files/Script/Script_Main.h"
#include "Files/ScriptObject/FunctionObject.h"
#include "Files/ScriptObject/GCRootSet.h"
#include "Files/ScriptObject/KRL_Property.h"
#include "Files/ScriptObject/GC_Barrier.h"
#include "Files/ScriptObject/GC_State.h"
#include "Files/ScriptObject/ObjectMembers.h"
#include "Files/ScriptObject/PropertyAccessor.h"
#include "Platform/MemoryManager.h"

uint32_t g_LocalVariableSlotCount = 0;

namespace {

using BuiltinEntry = void (*)(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
using NativeEntry = void (*)(QVObjectBase* self, QVObjectBase* other, RValue* result, int32_t argc, RValue** args);

// Never pops below depth 0, whatever the callee did to the stack.
void PopContextTo(int32_t depth) {
  while (g_ContextStack.count > depth && g_ContextStack.count > 0) PopContextStack();
}

}  // namespace

MemberIdCache g_DeclaredLengthId;

// The full walk; it records the chain when it is short and no slot on the
// way is present but unset (a write could set such a slot unseen), and
// watches the member maps it read.
[[gnu::noinline]] int32_t DeclaredLengthWalk(FunctionObject* fn, int32_t id) {
  DeclaredLengthCache& c = fn->m_lengthCache;
  c.changes = 0;
  bool keep = true;
  int32_t level = 0;
  int32_t guard = 10000;
  uint32_t withoutMap = 0;
  QVObjectBase* o = fn;
  RValue* found = nullptr;
  for (; o != nullptr && guard-- > 0; o = o->m_prototype) {
    if (level < DeclaredLengthCache::kLevels) {
      c.objects[level] = o;
      if (o->m_members == nullptr) withoutMap |= 1u << level;
    } else {
      keep = false;
    }
    ++level;
    RValue* v = o->m_members != nullptr ? o->m_members->Find(id) : nullptr;
    if (v == nullptr) continue;
    if (v->kind == VALUE_UNSET) {
      keep = false;
      continue;
    }
    found = v;
    break;
  }
  if (keep && (found != nullptr || o == nullptr)) {
    for (int32_t i = 0; i < level; ++i) {
      if (c.objects[i]->m_members != nullptr) c.objects[i]->m_members->watched = true;
    }
    c.levels = level;
    c.withoutMap = withoutMap;
    c.slot = found;
    c.id = id;
    c.changes = hashmap_detail::g_WatchedMapChanges;
  }
  return found != nullptr ? DeclaredLengthNumber(found) : -1;
}

namespace {

uint32_t CodeFlags(const CCode* code) {
  return static_cast<uint32_t>(code->codeFlags) | static_cast<uint32_t>(code->argumentFlags);
}

// A "Locals" activation linked to the function's scope struct; null when the
// game has no locals slots (then there is nothing to link the scope into).
QVObjectBase* MakeLocals(FunctionObject* fn) {
  QVObjectBase* locals = AllocLocalsObject(static_cast<int32_t>(g_LocalVariableSlotCount));
  if (locals != nullptr && GetRValueKind(&fn->m_scope) == VALUE_OBJECT) locals->m_prototype = fn->m_scope.pObj;
  return locals;
}

int RunScript(QVObjectBase* self, QVObjectBase* other, RValue* result, FunctionObject* fn, int32_t argc, RValue* args,
              bool accessor) {
  CCode* code = fn->m_script->code;
  if (code == nullptr) return g_ExceptionPending ? 2 : 0;
  const uint32_t flags = CodeFlags(code);
  QVObjectBase* locals = MakeLocals(fn);
  if (argc < 0) argc = 0;
  RValue* filled = nullptr;
  if (!accessor) {
    const int32_t declared = DeclaredLength(fn);
    if (declared > argc) {
      filled = static_cast<RValue*>(
          MemoryManager::CheckedAlloc(sizeof(RValue) * static_cast<uint64_t>(declared), __FILE__, __LINE__, false));
      if (filled != nullptr) {
        // Raw copies: the caller still owns the given values.
        if (argc > 0) std::memcpy(static_cast<void*>(filled), args, sizeof(RValue) * static_cast<size_t>(argc));
        for (int32_t i = argc; i < declared; ++i) SetRValueUndefined(&filled[i]);
        args = filled;
        argc = declared;
      }
    }
  }
  RValue arguments;
  SetRValueUndefined(&arguments);
  const bool wantsArguments = !accessor && (flags & CODE_FLAG_ARGUMENTS_OBJECT) != 0;
  if (wantsArguments) JS_CreateArgumentsObject(&arguments, fn, argc, args);
  {
    ProfilerScope section(PROFILE_CODE, static_cast<uint32_t>(code->index));
    VM_Execute(code, reinterpret_cast<CInstance*>(self), reinterpret_cast<CInstance*>(other), result, locals, argc,
               args, GetRValueKind(&arguments) == VALUE_OBJECT ? static_cast<void*>(arguments.pObj) : nullptr);
  }
  if (filled != nullptr) MemoryManager::Free(filled);
  const bool keep = accessor ? (flags & CODE_FLAG_KEEP_LOCALS) != 0
                             : (flags & (CODE_FLAG_ARGUMENTS_OBJECT | CODE_FLAG_KEEP_LOCALS)) != 0;
  if (!keep) VM_ReleaseLocals(locals);
  return g_ExceptionPending ? 2 : 0;
}

int CallEntries(QVObjectBase* self, QVObjectBase* other, RValue* result, FunctionObject* fn, int32_t argc, RValue* args,
                bool accessor) {
  if (fn == nullptr) return 0;
  if (fn->m_script != nullptr) return RunScript(self, other, result, fn, argc, args, accessor);
  if (argc < 0) argc = 0;
  const int32_t depth = g_ContextStack.count;
  if (fn->m_builtin != nullptr) {
    PushContextStack(self);
    Function_CallWithAtLeast(reinterpret_cast<BuiltinEntry>(fn->m_builtin), fn->m_builtinLeast, result,
                             reinterpret_cast<CInstance*>(self), reinterpret_cast<CInstance*>(other), argc, args);
    PopContextTo(depth);
  } else if (fn->m_nativeMethod != nullptr) {
    PushContextStack(self);
    RValue* small[8];
    RValue** pointers = small;
    if (argc > 8) {
      pointers = static_cast<RValue**>(
          MemoryManager::CheckedAlloc(sizeof(RValue*) * static_cast<uint64_t>(argc), __FILE__, __LINE__, false));
    }
    if (pointers != nullptr) {
      for (int32_t i = 0; i < argc; ++i) pointers[i] = &args[i];
      reinterpret_cast<NativeEntry>(fn->m_nativeMethod)(self, other, result, argc, pointers);
      if (pointers != small) MemoryManager::Free(pointers);
    }
    PopContextTo(depth);
  }
  return g_ExceptionPending ? 2 : 0;
}

}  // namespace

int CallMethod(QVObjectBase* self, QVObjectBase* other, RValue* result, FunctionObject* function, int32_t argc,
               RValue* args) {
  return CallEntries(self, other, result, function, argc, args, false);
}

int CallAccessorMethod(QVObjectBase* self, QVObjectBase* other, RValue* result, FunctionObject* function, int32_t argc,
                       RValue* args) {
  return CallEntries(self, other, result, function, argc, args, true);
}

int CallBoundMethod(QVObjectBase* self, QVObjectBase* other, RValue* result, const RValue* method, int32_t argc,
                    RValue* args) {
  if (method == nullptr || GetRValueKind(method) != VALUE_OBJECT || method->pObj == nullptr ||
      method->pObj->m_kind != OBJECT_KIND_FUNCTION)
    return 1;
  auto* fn = static_cast<FunctionObject*>(method->pObj);
  if (GetRValueKind(&fn->m_boundSelf) == VALUE_OBJECT && fn->m_boundSelf.pObj != nullptr)
    return CallMethod(fn->m_boundSelf.pObj, self, result, fn, argc, args);
  return CallMethod(self, other, result, fn, argc, args);
}

void JS_CreateArgumentsObject(RValue* result, FunctionObject* function, int32_t argc, RValue* args) {
  JS_NewStruct(result);
  if (GetRValueKind(result) != VALUE_OBJECT || result->pObj == nullptr) return;
  QVObjectBase* obj = result->pObj;
  if (argc < 0) argc = 0;
  PushContextStack(obj);
  obj->m_flags |= OBJFLAG_EXTENSIBLE;
  obj->m_class = "Arguments";
  obj->m_getOwnProperty = &JS_ArgumentsGetOwnProperty;
  QVObjectBase::AddIntById(obj, ResolveMemberId("length"), argc, ERV_BuiltinMember);
  int32_t declared = function != nullptr ? DeclaredLength(function) : -1;
  const int32_t size = declared > argc ? declared : argc;
  QVObjectBase* store =
      QVObjectBase::Alloc(static_cast<uint32_t>(size > 0 ? size : 1), VALUE_UNDEFINED, OBJECT_KIND_STRUCT);
  if (store != nullptr) {
    QVObjectBase::AddObjectById(obj, 1, store, 0);
    for (int32_t i = argc; i-- > 0;) {
      RValue* slot = store->FindOrAllocSlot(i);
      if (slot == nullptr) continue;
      PushContextStack(store);
      FreeRValue(slot);
      SetRValueUndefined(slot);
      AssignRValue(slot, &args[i]);
      PopContextStack();
      slot->flags = ERV_Default;
    }
  }
  if (function != nullptr) {
    RValue callee;
    callee.v64 = 0;
    callee.pObj = function;
    callee.flags = ERV_BuiltinMember;
    callee.kind = VALUE_OBJECT;
    if (obj->m_defineOwnProperty != nullptr) obj->m_defineOwnProperty(obj, "callee", &callee, false);
  }
  PopContextStack();
}

void JS_InitFunctionObject(FunctionObject* function) {
  if (function == nullptr) return;
  QVObjectBase* proto = GetMethodPrototype();
  function->m_prototype = proto;
  if (proto != nullptr) GC_WriteBarrier(function, proto);
  function->m_flags |= OBJFLAG_EXTENSIBLE;
  function->m_class = "Function";
  JS_SetPropertyHooks(function);
}

QVObjectBase* AllocMethodObject() {
  QVObjectBase* proto = GetStructPrototype();
  QVObjectBase* obj = QVObjectBase::Alloc(g_DefaultSlotCapacity, DEFAULT_KIND_UNSET, OBJECT_KIND_STRUCT);
  if (obj == nullptr) return nullptr;
  obj->m_prototype = proto;
  if (proto != nullptr) GC_WriteBarrier(obj, proto);
  obj->m_class = "[[Method]]";
  obj->m_flags |= OBJFLAG_EXTENSIBLE;
  obj->m_getOwnProperty = &JS_GetOwnProperty;
  GC_AddRoot(obj);
  return obj;
}

QVObjectBase* AllocLocalsObject(int32_t count) {
  if (count <= 0) return nullptr;
  QVObjectBase* locals = QVObjectBase::Alloc(static_cast<uint32_t>(count), DEFAULT_KIND_UNSET, OBJECT_KIND_STRUCT);
  if (locals == nullptr) return nullptr;
  locals->m_class = "Locals";
  locals->m_prototype = nullptr;
  return locals;
}

QVObjectBase* Code_GetStaticStruct(CCode* code) {
  if (code == nullptr) return nullptr;
  if (code->staticStruct == nullptr) code->staticStruct = AllocMethodObject();
  return code->staticStruct;
}

void FunctionToString(RValue* result, CInstance* self, CInstance*, int32_t, RValue*) {
  const char* name = nullptr;
  auto* obj = reinterpret_cast<QVObjectBase*>(self);
  if (obj != nullptr && obj->m_kind == OBJECT_KIND_FUNCTION) {
    auto* fn = static_cast<FunctionObject*>(obj);
    if (fn->m_script != nullptr) name = fn->m_script->name;
  }
  if (name != nullptr && std::strncmp(name, kScriptNamePrefix, kScriptNamePrefixLength) == 0)
    name += kScriptNamePrefixLength;
  if (name == nullptr || *name == '\0') {
    SetRValueString(result, "function");
    return;
  }
  StringBuilder text;
  text.Append("function ");
  text.Append(name);
  SetRValueString(result, text.Text());
}

bool AssetRefByName(const char* name, RValue* out) {
  out->val = -1.0;
  out->flags = 0;
  out->kind = VALUE_REAL;
  int32_t typeCode = 0;
  const int32_t index = name != nullptr ? Audio_Find(name, &typeCode) : -1;
  if (index < 0) return false;
  const uint64_t type = static_cast<uint64_t>(AssetRefKind(typeCode));
  out->v64 = static_cast<int64_t>((type << 32) | static_cast<uint32_t>(index));
  out->kind = VALUE_REF;
  return true;
}
