// call.i and call.v: builtins, scripts and extension functions by id, and
// whatever callable value is on the stack. Also the calls native code makes
// of script values, and the registration of every value instruction.
#include <cstring>
#include <optional>
#include "Files/Code/RValue.h"

#include "Files/Code/Code_ArgumentBlock.h"
#include "Files/Code/Code_Args.h"
#include "Files/Code/Code_Convert.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_Main.h"
#include "Files/Code/Code_Variable.h"
#include "Files/Code/VM_Decode.h"
#include "Files/Code/VM_Exec.h"
#include "Files/Code/VM_Frame.h"
#include "Files/Code/VM_FrameInline.h"
#include "Files/Code/VM_Instruction.h"
#include "Files/Code/VM_Ops.h"
#include "Files/Code/Code_Profile.h"
#include "Files/Code/VM_OpsShared.h"
#include "Files/Extension/Extension_Main.h"
#include "Files/Code/Code_Exception.h"
#include "Files/Code/Code_VariableNames.h"
#include "Files/Script/Script_Main.h"
#include "Files/ScriptObject/KRL_Convert.h"
#include "Files/ScriptObject/KRL_Property.h"
#include "Files/ScriptObject/MethodCall.h"
#include "Files/ScriptObject/PropertyAccessor.h"
#include "Files/Object/Object_Lists.h"
#include "Files/Script/Script_Class.h"
#include "Files/ScriptObject/FunctionObject.h"
#include "Files/ScriptObject/GC_State.h"
#include "Platform/MemoryManager.h"

using vmops::LoadValue;
using vmops::StoreValue;

namespace {

inline bool AlignedForValues(const uint8_t* p) { return (reinterpret_cast<uintptr_t>(p) & (alignof(RValue) - 1)) == 0; }

// Calls a builtin-shaped routine with the argument slots as its array. When
// an aligned copy is needed and memory runs out, nothing is called and the
// result stays as it is.
[[gnu::noinline]] void CallRoutineWithCopy(TRoutine routine, RValue* result, CInstance* self, CInstance* other,
                                           int32_t argc, uint8_t* slots) {
  // Slots 4 bytes off an 8-byte boundary (a raw bool, int32 or float lies
  // below them) are handed over as an aligned copy.
  ArgumentBlock copy(slots, argc, argc);
  if (copy.values() != nullptr) routine(result, self, other, argc, copy.values());
}
inline void CallRoutine(TRoutine routine, RValue* result, CInstance* self, CInstance* other, int32_t argc,
                        uint8_t* slots) {
  if (AlignedForValues(slots)) [[likely]] {
    routine(result, self, other, argc, reinterpret_cast<RValue*>(slots));
  } else {
    CallRoutineWithCopy(routine, result, self, other, argc, slots);
  }
}

// The arguments are released and replaced by the one result value, in the
// slot of the last argument (a new slot just below sp when there are none).
inline uint8_t* ReplaceArguments(uint8_t* sp, int32_t argc, const RValue& result) {
  for (int32_t i = 0; i < argc; ++i) {
    RValue arg = LoadValue(sp + 16 * static_cast<int64_t>(i));
    FreeRValueIfHeld(&arg);
  }
  uint8_t* slot = sp + 16 * static_cast<int64_t>(argc) - 16;
  StoreValue(slot, result);
  return slot;
}

inline uint8_t* FailArguments(uint8_t* sp, int32_t argc) {
  RValue undefined;
  SetRValueUndefined(&undefined);
  return ReplaceArguments(sp, argc, undefined);
}

uint8_t* PadArguments(uint8_t* args, int32_t argc, int32_t wanted, VMExecContext* ctx);

// call.i of a builtin, by registry index.
inline uint8_t* CallBuiltin(int32_t id, int32_t argc, uint8_t* sp, VMExecContext* ctx, bool fast) {
  if (id < 0 || id >= g_BuiltinCount || g_BuiltinTable[id].handler == nullptr) {
    // An id the registry does not have would index past the table.
    uint8_t* r = FailArguments(sp, argc);
    VMError(ctx, "DoCall :: Execution Engine - no builtin function with id %d", id);
    return r;
  }
  BuiltinFunction* entry = &g_BuiltinTable[id];
  // The handler is told the count of the call; the stack may hold more.
  const int32_t passed = argc;
  if (entry->argc > argc) [[unlikely]] {
    // Compiled code passes a fixed-count builtin all its arguments; a
    // hand-made package may not: the missing ones read as undefined, never
    // as the frame above.
    uint8_t* padded = PadArguments(sp, argc, entry->argc, ctx);
    if (padded == nullptr) {
      uint8_t* r = FailArguments(sp, argc);
      QVError("Memory allocation failed: Attempting to allocate %llu bytes\n",
              static_cast<unsigned long long>(16 * static_cast<uint64_t>(entry->argc)));
      return r;
    }
    sp = padded;
    argc = entry->argc;
  }
  RValue result;
  SetRValueUndefined(&result);
  BuiltinFunction* saved = g_pCurrentBuiltin;
  g_pCurrentBuiltin = entry;
  {
    ProfilerScope section(PROFILE_BUILTIN, static_cast<uint32_t>(id));
    if (fast) PushEmptyContext();
    CallRoutine(entry->handler, &result, ctx->self, ctx->other, passed, sp);
    if (fast) PopEmptyContext();
  }
  g_pCurrentExec = ctx;
  g_pCurrentBuiltin = saved;
  if (g_ExceptionPending) {
    // The catch resets the stack; the result is nobody's.
    FreeRValue(&result);
    return sp;
  }
  return ReplaceArguments(sp, argc, result);
}

inline uint8_t* CallScript(int32_t id, int32_t argc, uint8_t* sp, VMExecContext* ctx) {
  CScript* script = Script_Get(id - FUNCTION_ID_SCRIPT_BASE);
  if (script == nullptr) [[unlikely]]
    return VM_CallMissingScript(argc, sp, ctx);
  return VM_EnterCodeInline(script->code, script->name, argc, sp, ctx, nullptr);
}

uint8_t* CallExtension(int32_t id, int32_t argc, uint8_t* sp, VMExecContext* ctx) {
  RValue result;
  SetRValueUndefined(&result);
  int32_t n = id - FUNCTION_ID_EXTENSION_BASE;
  if (const ExtensionBinding* binding = g_ExtensionFunctionTable.Find(n)) {
    std::optional<ArgumentBlock> copy;
    if (!AlignedForValues(sp)) copy.emplace(sp, argc, argc);
    RValue* args = copy ? copy->values() : reinterpret_cast<RValue*>(sp);
    if (args == nullptr) {
      // No memory for the copy: nothing is called.
    } else if (binding->kind == EXTENSION_KIND_LIBRARY) {
      Extension_Call(ctx->self, ctx->other, binding->libraryIndex, argc, args, &result);
    } else if (binding->kind == EXTENSION_KIND_FUNCTION) {
      Extension_CallFunction(ctx->self, ctx->other, id - 1000000, argc, args, &result);
    }
  }
  g_pCurrentExec = ctx;
  return ReplaceArguments(sp, argc, result);
}

uint8_t* CallById(int32_t id, int32_t argc, uint8_t* sp, VMExecContext* ctx) {
  if (id < FUNCTION_ID_SCRIPT_BASE) return CallBuiltin(id, argc, sp, ctx, false);
  if (id > FUNCTION_ID_EXTENSION_BASE) return CallExtension(id, argc, sp, ctx);
  if (id == FUNCTION_ID_CALL_BY_VALUE) {
    if (argc < 1) return VM_EnterScript(nullptr, 0, sp, ctx, nullptr);
    RValue first = LoadValue(sp);
    int32_t real = QVGI32(&first, 0);
    FreeRValue(&first);
    return CallScript(real, argc - 1, sp + 16, ctx);
  }
  return CallScript(id, argc, sp, ctx);
}

// ---- call.v ---------------------------------------------------------------

bool IsNumberKind(uint32_t kind) { return kind == VALUE_REAL || kind == VALUE_INT32 || kind == VALUE_INT64; }

// A value naming a function by number: a number, int32, int64, bool or a
// script reference.
bool NamesFunctionByNumber(const RValue* v) {
  switch (GetRValueKind(v)) {
    case VALUE_REAL:
    case VALUE_INT32:
    case VALUE_INT64:
    case VALUE_BOOL: return true;
    case VALUE_REF: return RefTypeOf(v) == RefKind::Script;
    default: return false;
  }
}

bool IsFunctionId(int32_t id) {
  if (id < 0) return false;
  return id < g_BuiltinCount || (id >= FUNCTION_ID_SCRIPT_BASE && Script_Exists(id));
}

// A method value for a function id, bound to nothing.
void MakeMethodFromId(int32_t id, CInstance* self, CInstance* other, RValue* method) {
  RValue args[2];
  SetRValueUndefined(&args[0]);
  args[1].val = static_cast<double>(id);
  args[1].flags = 0;
  args[1].kind = VALUE_REAL;
  SetRValueUndefined(method);
  BindMethod(method, self, other, args);
}

FunctionObject* AsFunction(const RValue* v) {
  if (GetRValueKind(v) != VALUE_OBJECT || v->pObj == nullptr || v->pObj->m_kind != OBJECT_KIND_FUNCTION) return nullptr;
  return static_cast<FunctionObject*>(v->pObj);
}

CInstance* AsInstance(QVObjectBase* obj) { return reinterpret_cast<CInstance*>(obj); }

// The first instance a target number names, or null.
CInstance* FirstInstance(int32_t id, CInstance* self, CInstance* other) {
  WithIterator it;
  WithIterator_Init(&it, id, self, other, 0);
  return WithIterator_Next(&it);
}

// The object a struct or pointer self value stands for. A pointer is taken
// only when it is a live object; anything else is refused, never read.
CInstance* ObjectOf(const RValue* v, VMExecContext* ctx) {
  if (GetRValueKind(v) == VALUE_OBJECT) return reinterpret_cast<CInstance*>(v->pObj);
  return reinterpret_cast<CInstance*>(VM_PointerTargetObject(ctx, v, "DoCall", nullptr));
}

// Self and other of a called function value.
[[gnu::noinline]] void ChooseSelfOther(const FunctionObject* fn, bool script, const RValue* selfValue, bool fromNumber,
                                       VMExecContext* ctx, CInstance** self, CInstance** other) {
  const uint32_t kind = GetRValueKind(selfValue);
  const bool structOrPointer = kind == VALUE_OBJECT || kind == VALUE_PTR;
  const bool bound = GetRValueKind(&fn->m_boundSelf) == VALUE_OBJECT;
  const bool optionOther = MethodOtherOption != 0 && !fromNumber;
  CInstance* callerSelf = ctx->self;
  CInstance* callerOther = ctx->other;
  if (script) {
    if (bound) {
      *self = AsInstance(fn->m_boundSelf.pObj);
      if (!optionOther) {
        *other = callerOther;
      } else if (structOrPointer) {
        *other = ObjectOf(selfValue, ctx);
      } else if (IsNumberKind(kind)) {
        *other = callerSelf;
      } else if (kind == VALUE_REF) {
        CInstance* first = FirstInstance(RefIndexOf(selfValue), callerSelf, callerOther);
        *other = first != nullptr ? first : callerSelf;
      } else {
        *other = callerOther;
      }
      return;
    }
    if (structOrPointer) {
      *self = ObjectOf(selfValue, ctx);
    } else if (IsNumberKind(kind)) {
      *self = callerSelf;
    } else if (kind == VALUE_REF) {
      CInstance* first = FirstInstance(RefIndexOf(selfValue), callerSelf, callerOther);
      *self = first != nullptr ? first : callerSelf;
    } else {
      *self = nullptr;
    }
    *other = optionOther ? callerSelf : callerOther;
    return;
  }
  if (bound) {
    *self = AsInstance(fn->m_boundSelf.pObj);
    *other = callerSelf;
  } else if (structOrPointer) {
    *self = ObjectOf(selfValue, ctx);
    *other = callerSelf;
  } else if (IsNumberKind(kind)) {
    *self = callerSelf;
    *other = callerSelf;
  } else if (kind == VALUE_REF) {
    int32_t index = RefIndexOf(selfValue);
    *self = FirstInstance(index, callerSelf, callerOther);
    if (*self == nullptr) QVError("Unable to get object for index %d\n", index);
    *other = callerSelf;
  } else {
    *self = callerSelf;
    *other = callerOther;
  }
}

// The common calls first: an unbound function called on a struct value or
// on a number (the caller's self).
inline void PickSelfOther(const FunctionObject* fn, bool script, const RValue* selfValue, bool fromNumber,
                          VMExecContext* ctx, CInstance** self, CInstance** other) {
  const uint32_t kind = GetRValueKind(selfValue);
  if (GetRValueKind(&fn->m_boundSelf) != VALUE_OBJECT) [[likely]] {
    const bool callerSelfAsOther = !script || (MethodOtherOption != 0 && !fromNumber);
    if (kind == VALUE_OBJECT) [[likely]] {
      *self = AsInstance(selfValue->pObj);
      *other = callerSelfAsOther ? ctx->self : ctx->other;
      return;
    }
    if (IsNumberKind(kind)) {
      *self = ctx->self;
      *other = callerSelfAsOther ? ctx->self : ctx->other;
      return;
    }
  }
  ChooseSelfOther(fn, script, selfValue, fromNumber, ctx, self, other);
}

// Struct values are the collector's and numbers hold nothing: only the
// other kinds have anything for FreeRValue to release.
inline void ReleaseValue(RValue* v) {
  const uint32_t kind = GetRValueKind(v);
  if (!IsPlainKind(kind) && kind != VALUE_OBJECT) FreeRValue(v);
}

// A call.v that cannot call anything consumes the callee, the self value and
// the arguments and leaves undefined as its value, so the code after it
// finds the stack as it expects.
uint8_t* FailValueCall(uint8_t* sp, int32_t argc) {
  RValue callee = LoadValue(sp);
  FreeRValue(&callee);
  return FailArguments(sp + 16, argc + 1);
}

// Moves the arguments down so that `wanted` of them end where the given ones
// ended, the new ones undefined. Returns the new address of argument 0, or
// null when the stack cannot hold them.
uint8_t* PadArguments(uint8_t* args, int32_t argc, int32_t wanted, VMExecContext* ctx) {
  int64_t extra = 16 * static_cast<int64_t>(wanted - argc);
  if (args - extra < ctx->stackBase + VM_STACK_LOW_WATER) {
    int64_t grow = VM_STACK_GROW_STEP;
    while (grow < extra + VM_STACK_LOW_WATER) grow += VM_STACK_GROW_STEP;
    if (grow > 0x7FFFFFFF - static_cast<int64_t>(ctx->stackSize)) return nullptr;
    int64_t fromTop = VM_StackTop(ctx) - args;
    int32_t oldSize = ctx->stackSize;
    VM_GrowStack(ctx->stackBase, ctx, static_cast<int32_t>(grow));
    if (ctx->stackSize == oldSize) return nullptr;
    args = VM_StackTop(ctx) - fromTop;
  }
  uint8_t* lower = args - extra;
  memmove(lower, args, 16 * static_cast<size_t>(argc));
  RValue undefined;
  SetRValueUndefined(&undefined);
  for (int32_t i = argc; i < wanted; ++i) StoreValue(lower + 16 * static_cast<int64_t>(i), undefined);
  return lower;
}

uint8_t* CallValue(uint32_t word, uint8_t* sp, VMExecContext* ctx) {
  const int32_t argc = VM_CallArgCount(word);
  RValue calleeValue = LoadValue(sp);
  RValue selfCopy = LoadValue(sp + 16);
  RValue* callee = &calleeValue;
  RValue* selfValue = &selfCopy;
  uint8_t* args = sp + 32;

  bool fromNumber = false;
  RValue method;
  const RValue* target = callee;
  // A function value first: it is what compiled method calls push.
  FunctionObject* fn = AsFunction(target);
  if (fn == nullptr && NamesFunctionByNumber(callee)) {
    int32_t id = RValueToInt32(callee);
    if (IsFunctionId(id)) {
      MakeMethodFromId(id, ctx->self, ctx->other, &method);
      target = &method;
      fromNumber = true;
      fn = AsFunction(target);
    } else {
      QVError("attempting to call invalid function with script index %d", id);
    }
  }
  if (fn == nullptr) {
    if (GetRValueKind(target) == VALUE_UNSET) {
      uint8_t* r = FailValueCall(sp, argc);
      ThrowReferenceError("Invalid callv target");
      return r;
    }
    QVError("Invalid callv target #2");
    return FailValueCall(sp, argc);
  }

  CInstance* self = nullptr;
  CInstance* other = nullptr;
  if (fn->m_script != nullptr) {
    PickSelfOther(fn, true, selfValue, fromNumber, ctx, &self, &other);
    CScript* script = fn->m_script;
    CCode* code = script->code;
    ReleaseValue(callee);
    ReleaseValue(selfValue);

    QVObjectBase* activation = nullptr;
    const uint32_t flags =
        code != nullptr ? static_cast<uint32_t>(code->codeFlags) | static_cast<uint32_t>(code->argumentFlags) : 0;
    if (code != nullptr && (flags & CODE_FLAG_NO_LOCALS) == 0) {
      activation = code->localsCount > 0 ? VM_MakeLocals(code->localsCount) : nullptr;
      // With no locals slots there is no activation to link a scope into.
      if (activation != nullptr && GetRValueKind(&fn->m_scope) == VALUE_OBJECT) {
        SetPrototype(activation, fn->m_scope.pObj);
      } else if (activation != nullptr && (flags & CODE_FLAG_KEEP_LOCALS) == 0 && code->body != nullptr &&
                 code->body->localsKey != 0) {
        // The frame takes these as its own below: laid out as the locals it makes.
        GC_LayOutLocals(activation, code->body->localsKey, code->body->localIds, code->body->localIdCount);
      }
    }
    int32_t count = argc;
    int32_t declared = DeclaredLength(fn);
    if (declared > argc) {
      uint8_t* padded = PadArguments(args, argc, declared, ctx);
      if (padded == nullptr) {
        VM_ReleaseLocals(activation);
        QVError("Memory allocation failed: Attempting to allocate %llu bytes\n",
                static_cast<unsigned long long>(16 * static_cast<uint64_t>(declared)));
        return FailArguments(args, argc);
      }
      args = padded;
      count = declared;
    }
    const int32_t depth = ctx->depth;
    uint8_t* r = VM_EnterCodeInline(code, script->name, count, args, ctx, activation);
    if (ctx->depth == depth) {
      // Nothing was entered; the activation is nobody's.
      VM_ReleaseLocals(activation);
      return r;
    }
    if (activation != nullptr && ctx->locals == activation && (flags & CODE_FLAG_KEEP_LOCALS) == 0) {
      ctx->frame->localsSupplied = 0;
    }
    // The entry left the caller's self and other in place.
    VM_SaveCallerSelf(ctx->frame, ctx);
    ctx->self = self;
    ctx->other = other;
    return r;
  }
  if (fn->m_builtin != nullptr) {
    PickSelfOther(fn, false, selfValue, fromNumber, ctx, &self, &other);
    ReleaseValue(callee);
    ReleaseValue(selfValue);
    int32_t count = argc;
    if (fn->m_builtinLeast > argc) {
      // Missing arguments read as undefined, never as the stack above.
      uint8_t* padded = PadArguments(args, argc, fn->m_builtinLeast, ctx);
      if (padded == nullptr) {
        QVError("Memory allocation failed: Attempting to allocate %llu bytes\n",
                static_cast<unsigned long long>(16 * static_cast<uint64_t>(fn->m_builtinLeast)));
        return FailArguments(args, argc);
      }
      args = padded;
      count = fn->m_builtinLeast;
    }
    RValue result;
    SetRValueUndefined(&result);
    PushEmptyContext();
    CallRoutine(reinterpret_cast<TRoutine>(fn->m_builtin), &result, self, other, argc, args);
    PopEmptyContext();
    g_pCurrentExec = ctx;
    if (g_ExceptionPending) {
      FreeRValue(&result);
      return sp;
    }
    return ReplaceArguments(args, count, result);
  }
  QVError("Invalid callv target #1");
  return FailValueCall(sp, argc);
}

}  // namespace

// ---- the loop's own entries ------------------------------------------------

uint8_t* VM_CallValueBuiltin(uint32_t word, uint8_t* sp, VMExecContext* ctx) {
  uint32_t kind;
  memcpy(&kind, sp + offsetof(RValue, kind), 4);
  if ((kind & KIND_MASK) != VALUE_OBJECT) return nullptr;
  QVObjectBase* object;
  memcpy(&object, sp, sizeof object);
  if (object == nullptr || object->m_kind != OBJECT_KIND_FUNCTION) return nullptr;
  auto* fn = static_cast<FunctionObject*>(object);
  if (fn->m_script != nullptr || fn->m_builtin == nullptr || GetRValueKind(&fn->m_boundSelf) == VALUE_OBJECT)
    return nullptr;
  const int32_t argc = VM_CallArgCount(word);
  uint8_t* const args = sp + 32;
  if (fn->m_builtinLeast > argc || !AlignedForValues(args)) return nullptr;
  uint32_t selfKind;
  memcpy(&selfKind, sp + 16 + offsetof(RValue, kind), 4);
  selfKind &= KIND_MASK;
  // A builtin value's other is the caller's self, whatever its self is.
  CInstance* self;
  if (selfKind == VALUE_OBJECT) {
    memcpy(&self, sp + 16, sizeof self);
  } else if (IsNumberKind(selfKind)) {
    self = ctx->self;
  } else {
    return nullptr;
  }
  // Neither the function nor the self value owns anything to release.
  RValue result;
  SetRValueUndefined(&result);
  PushEmptyContext();
  reinterpret_cast<TRoutine>(fn->m_builtin)(&result, self, ctx->self, argc, reinterpret_cast<RValue*>(args));
  PopEmptyContext();
  g_pCurrentExec = ctx;
  if (g_ExceptionPending) {
    FreeRValue(&result);
    return sp;
  }
  return ReplaceArguments(args, argc, result);
}

// ---- handlers -------------------------------------------------------------

uint8_t* DoCall(uint32_t word, uint8_t* sp, const uint32_t* operand, VMExecContext* ctx) {
  switch (VM_Type1(word)) {
    case VMT_INT: return CallById(static_cast<int32_t>(*operand), VM_CallArgCount(word), sp, ctx);
    case VMT_VAR: return CallValue(word, sp, ctx);
    default: VMError(ctx, "DoCall :: Execution Engine type error"); return sp;
  }
}

uint8_t* DoCallBuiltinFast(uint32_t word, uint8_t* sp, const uint32_t* operand, VMExecContext* ctx) {
  return CallBuiltin(static_cast<int32_t>(*operand), VM_CallArgCount(word), sp, ctx, true);
}

uint8_t* DoCallScriptFast(uint32_t word, uint8_t* sp, const uint32_t* operand, VMExecContext* ctx) {
  return CallScript(static_cast<int32_t>(*operand), VM_CallArgCount(word), sp, ctx);
}

// ---- native callers ---------------------------------------------------------

bool IsCallableValue(const RValue* value) {
  if (GetRValueKind(value) == VALUE_OBJECT) return AsFunction(value) != nullptr;
  if (!NamesFunctionByNumber(value)) return false;
  return IsFunctionId(RValueToInt32(value));
}

void CallMethodOrFunction(CInstance* self, CInstance* other, RValue* result, int32_t argc, const RValue* callee,
                          RValue** args) {
  bool fromNumber = false;
  RValue method;
  const RValue* target = callee;
  if (NamesFunctionByNumber(callee)) {
    int32_t id = RValueToInt32(callee);
    if (IsFunctionId(id)) {
      MakeMethodFromId(id, self, other, &method);
      target = &method;
      fromNumber = true;
    } else {
      QVError("attempting to call invalid function with script index %d", id);
      return;
    }
  }
  FunctionObject* fn = AsFunction(target);
  if (fn == nullptr) {
    QVError("argument is not a method, unable to call");
    return;
  }
  SetRValueUndefined(result);
  if (GetRValueKind(&fn->m_boundSelf) == VALUE_OBJECT) {
    if (!fromNumber && MethodOtherOption != 0) other = self;
    self = AsInstance(fn->m_boundSelf.pObj);
  }
  if (fn->m_nativeMethod != nullptr) {
    reinterpret_cast<NativeMethodEntry>(fn->m_nativeMethod)(self, other, result, argc, args);
    return;
  }
  if (argc < 0) argc = 0;
  RValue* temp = nullptr;
  if (argc > 0) {
    temp = static_cast<RValue*>(
        MemoryManager::Alloc(sizeof(RValue) * static_cast<uint64_t>(argc), __FILE__, __LINE__, false));
    if (temp == nullptr) {
      QVError("Memory allocation failed: Attempting to allocate %llu bytes\n",
              static_cast<unsigned long long>(sizeof(RValue) * static_cast<uint64_t>(argc)));
      return;
    }
    for (int32_t i = 0; i < argc; ++i) {
      SetRValueUndefined(&temp[i]);
      if (args != nullptr && args[i] != nullptr) AssignRValue(&temp[i], args[i]);
    }
  }
  CallMethod(self, other, result, fn, argc, temp);
  for (int32_t i = 0; i < argc; ++i) FreeRValue(&temp[i]);
  MemoryManager::Free(temp);
}

bool VM_CallBuiltinById(int32_t id, CInstance* self, CInstance* other, RValue* result, int32_t argc, RValue** args) {
  if (id < 0 || id >= g_BuiltinCount || g_BuiltinTable[id].handler == nullptr) return false;
  if (argc < 0) argc = 0;
  RValue local[8];
  RValue* values = local;
  if (argc > 8) {
    values = static_cast<RValue*>(
        MemoryManager::Alloc(sizeof(RValue) * static_cast<uint64_t>(argc), __FILE__, __LINE__, false));
    if (values == nullptr) {
      QVError("Memory allocation failed: Attempting to allocate %llu bytes\n",
              static_cast<unsigned long long>(sizeof(RValue) * static_cast<uint64_t>(argc)));
      return false;
    }
  }
  for (int32_t i = 0; i < argc; ++i) {
    if (args != nullptr && args[i] != nullptr) {
      memcpy(&values[i], args[i], sizeof(RValue));
    } else {
      SetRValueUndefined(&values[i]);
    }
  }
  SetRValueUndefined(result);
  BuiltinFunction* saved = g_pCurrentBuiltin;
  g_pCurrentBuiltin = &g_BuiltinTable[id];
  g_BuiltinTable[id].handler(result, self, other, argc, values);
  g_pCurrentBuiltin = saved;
  if (values != local) MemoryManager::Free(values);
  return true;
}

bool VM_CallScriptNative(int32_t id, CInstance* self, CInstance* other, RValue* result, int32_t argc, RValue* args) {
  result->val = 0.0;
  result->flags = 0;
  result->kind = VALUE_REAL;
  if (id >= FUNCTION_ID_SCRIPT_BASE) id -= FUNCTION_ID_SCRIPT_BASE;
  CScript* script = Script_Get(id);
  if (script == nullptr || script->nativeEntry == nullptr) return false;
  reinterpret_cast<NativeScriptFunction>(script->nativeEntry)(self, other, result, argc, args);
  return true;
}

// ---- registration -----------------------------------------------------------

void VM_RegisterOpsHandlers() {
  g_VMHandlerTable[VMH_CONV] = DoConv;
  g_VMHandlerTable[VMH_MUL] = DoMul;
  g_VMHandlerTable[VMH_DIV] = DoDiv;
  g_VMHandlerTable[VMH_REM] = DoRem;
  g_VMHandlerTable[VMH_MOD] = DoMod;
  g_VMHandlerTable[VMH_ADD] = DoAdd;
  g_VMHandlerTable[VMH_SUB] = DoSub;
  g_VMHandlerTable[VMH_AND] = DoAnd;
  g_VMHandlerTable[VMH_OR] = DoOr;
  g_VMHandlerTable[VMH_XOR] = DoXor;
  g_VMHandlerTable[VMH_NEG] = DoNeg;
  g_VMHandlerTable[VMH_NOT] = DoNot;
  g_VMHandlerTable[VMH_SHL] = DoShl;
  g_VMHandlerTable[VMH_SHR] = DoShr;
  g_VMHandlerTable[VMH_SET] = DoSet;
  g_VMHandlerTable[VMH_CALL] = DoCall;
  g_VMSpecialHandlers[VM_SPECIAL_CONV_INT_TO_VAR] = DoConvIntToVar;
  g_VMSpecialHandlers[VM_SPECIAL_CALL_BUILTIN_FAST] = DoCallBuiltinFast;
  g_VMSpecialHandlers[VM_SPECIAL_CALL_SCRIPT_FAST] = DoCallScriptFast;
}
