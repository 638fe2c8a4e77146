#include "Files/Code/Code_Exception.h"
#include "Files/Code/RValue.h"

#include <cstring>

#include "Files/Code/Code_Args.h"
#include "Files/Code/Code_Convert.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_Variable.h"
#include "Files/Code/RefString.h"
#include "Files/Code/ScriptArray.h"
#include "Files/Code/VM_CallStack.h"
#include "Files/Code/VM_Exec.h"
#include "Files/Code/VM_Frame.h"
#include "Files/Code/VM_Ops.h"
#include "Files/Code/Code_Exception.h"
#include "Files/Code/Code_VariableNames.h"
#include "Files/Script/Script_Main.h"
#include "Files/ScriptObject/KRL_Convert.h"
#include "Files/ScriptObject/KRL_Property.h"
#include "Files/ScriptObject/MethodCall.h"
#include "Files/ScriptObject/PropertyAccessor.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Code/Code_Runner.h"
#include "Files/Script/Script_Main.h"
#include "Files/ScriptObject/FunctionObject.h"
#include "Files/ScriptObject/GCRootSet.h"
#include "Files/ScriptObject/GC_Barrier.h"
#include "Files/ScriptObject/GC_State.h"
#include "Files/ScriptObject/ObjectMembers.h"
#include "Files/ScriptObject/KRL_Convert.h"
#include "Files/ScriptObject/KRL_Property.h"
#include "Host/Process/Exit.h"
#include "Platform/MemoryManager.h"

namespace {

inline void SetObject(RValue* v, QVObjectBase* obj) {
  v->pObj = obj;
  v->flags = 0;
  v->kind = VALUE_OBJECT;
}

bool IsStructOfClass(const RValue* v, const char* className) {
  return GetRValueKind(v) == VALUE_OBJECT && v->pObj != nullptr && v->pObj->m_class != nullptr &&
         std::strcmp(v->pObj->m_class, className) == 0;
}

VMTryRecord* TryRecordOf(const VMFrame* frame) {
  return frame != nullptr ? static_cast<VMTryRecord*>(frame->tryRecord) : nullptr;
}

bool HasTarget(const VMTryRecord* t) { return t != nullptr && (t->catchTarget != -1 || t->finallyTarget != -1); }

VMFrame* CallerFrame(const VMExecContext*, const VMFrame* frame) { return frame->callerFrame; }

// The frame of a run that would take the exception: the first frame from the
// running one that has a try record, or the frame reached when the frames run
// out. Reads only.
VMFrame* HandlerFrameOf(const VMExecContext* ctx) {
  VMFrame* frame = ctx->frame;
  for (int32_t depth = ctx->depth; depth > 0 && frame != nullptr; --depth) {
    VM_CheckFrame(frame);
    if (frame->tryRecord != nullptr) break;
    frame = CallerFrame(ctx, frame);
  }
  if (frame != nullptr) VM_CheckFrame(frame);
  return frame;
}

void FreeTryChain(void* record) {
  auto* t = static_cast<VMTryRecord*>(record);
  while (t != nullptr) {
    VMTryRecord* next = t->next;
    MemoryManager::Free(t);
    t = next;
  }
}

// Replaces the exception value (its old content released) and marks it in flight.
void SetExceptionValue(const RValue* value) {
  AssignRValue(&g_ExceptionValue, value);
  g_ExceptionInFlight = true;
}

// ---- structs ----------------------------------------------------------------

// Members set as literals would: a copy with all three attributes.
void AddMember(QVObjectBase* obj, const char* name, const RValue* value) {
  QVObjectBase::AddRValue(obj, name, value, ERV_Default);
}

void AddStringMember(QVObjectBase* obj, const char* name, const char* text) {
  RValue v;
  SetRValueUndefined(&v);
  SetRValueString(&v, text != nullptr ? text : "");
  AddMember(obj, name, &v);
  FreeRValue(&v);
}

// A plain struct as the language layer makes one: extensible, its hooks and
// the root struct prototype.
QVObjectBase* NewStruct() {
  RValue v;
  SetRValueUndefined(&v);
  JS_NewStruct(&v);
  return GetRValueKind(&v) == VALUE_OBJECT ? v.pObj : nullptr;
}

// The prototype each exception struct gets: a "toString" of its own.
QVObjectBase* NewExceptionPrototype() {
  QVObjectBase* proto = QVObjectBase::Alloc(g_DefaultSlotCapacity, DEFAULT_KIND_UNSET, OBJECT_KIND_NATIVE_PROTOTYPE);
  if (proto == nullptr) return nullptr;
  proto->m_class = "[[QVKRLException]]";
  proto->m_flags |= OBJFLAG_EXTENSIBLE;
  SetPrototype(proto, nullptr);
  proto->m_getOwnProperty = &JS_GetOwnProperty;
  if (FunctionObject* fn = CreateFunctionObject(&JS_Struct_toString, 0)) {
    const int32_t id = ResolveMemberId("toString");
    if (RValue* slot = id >= 0 ? proto->FindOrAllocSlot(id) : nullptr) {
      FreeRValue(slot);
      slot->pObj = fn;
      slot->flags = ERV_BuiltinMember;
      slot->kind = VALUE_OBJECT;
      GC_WriteBarrier(proto, fn);
    }
  }
  return proto;
}

// The shape of the language layer's errors. They take the root struct
// prototype so that an uncaught one has a text to report.
void BuildErrorStruct(RValue* result, const char* name, const char* message) {
  SetRValueUndefined(result);
  QVObjectBase* error = NewStruct();
  if (error == nullptr) return;
  error->m_class = "Error";
  SetObject(result, error);
  AddStringMember(error, "message", message);
  AddStringMember(error, "name", name);
  char* callstack = BuildCallStackText();
  AddStringMember(error, "callstack", callstack);
  MemoryManager::Free(callstack);

  QVObjectBase* constructorHolder = NewStruct();
  if (constructorHolder == nullptr) return;
  RValue self;
  SetObject(&self, error);
  QVObjectBase::AddRValue(constructorHolder, "constructor", &self, ERV_Default);
  if (RValue* slot = error->FindOrAllocSlot(0)) {
    FreeRValue(slot);
    slot->pObj = constructorHolder;
    slot->flags = ERV_BuiltinMember;
    slot->kind = VALUE_OBJECT;
    GC_WriteBarrier(error, constructorHolder);
  }
}

void ThrowError(const char* name, const char* message) {
  RValue error;
  BuildErrorStruct(&error, name, message);
  SetExceptionValue(&error);
  FreeRValue(&error);
  VM_DispatchException();
}

// The member's string text, or the empty text.
const char* MemberText(QVObjectBase* obj, const char* name) {
  RValue* v = QVObjectBase::FindMember(obj, name);
  if (v == nullptr || GetRValueKind(v) != VALUE_STRING || v->pRefString == nullptr) return "";
  return v->pRefString->Text();
}

// The runtime-error thrower of the error reporter.
void ThrowRuntimeError(RuntimeErrorThrowInfo& info) {
  RValue exception;
  CreateKRLException(&exception, info.self, info.other, info.message, info.report, info.codeName, info.line,
                     info.stackLines, info.stackCount);
  QVKRLException native(exception);
  FreeRValue(&exception);
  throw native;
}

}  // namespace

QVKRLException::QVKRLException(const RValue& thrown) {
  value.v64 = 0;
  value.kind = thrown.kind;
  value.flags = thrown.flags & ~ERV_SlotReference;
  switch (GetRValueKind(&thrown)) {
    case VALUE_STRING:
    case VALUE_ARRAY:
    case VALUE_OBJECT: CopyRValue(&value, &thrown); break;
    default: value.v64 = thrown.v64; break;
  }
}

RValue* CreateKRLException(RValue* result, CInstance*, CInstance*, const char* message, const char* longMessage,
                           const char* scriptName, int32_t line, char** entries, int32_t count) {
  SetRValueUndefined(result);
  QVObjectBase* obj = NewStruct();
  if (obj == nullptr) return result;
  if (QVObjectBase* proto = NewExceptionPrototype()) {
    SetPrototype(obj, proto);
    GC_WriteBarrier(obj, proto);
  }
  obj->m_class = "QVKRLException";
  SetObject(result, obj);

  AddStringMember(obj, "message", message);
  AddStringMember(obj, "longMessage", longMessage);
  AddStringMember(obj, "script", scriptName);
  RValue number;
  SetRValueReal(&number, static_cast<double>(line));
  AddMember(obj, "line", &number);

  RValue stack;
  SetRValueReal(&stack, 0.0);
  for (int32_t i = count - 1; i >= 0; --i) {
    RValue entry;
    SetRValueUndefined(&entry);
    SetRValueString(&entry, entries != nullptr && entries[i] != nullptr ? entries[i] : "");
    SetVariableArrayElement(&stack, &entry, obj, i);
    if (entries != nullptr) {
      MemoryManager::Free(entries[i]);
      entries[i] = nullptr;
    }
    FreeRValue(&entry);
  }
  AddMember(obj, "stacktrace", &stack);
  FreeRValue(&stack);
  return result;
}

// ---- dispatch -----------------------------------------------------------------

bool VM_HasCatchFrame() {
  for (VMExecContext* ctx = g_pCurrentExec; ctx != nullptr; ctx = ctx->prev) {
    if (HasTarget(TryRecordOf(HandlerFrameOf(ctx)))) return true;
  }
  return false;
}

void VM_DispatchException() {
  // Find the handler before touching anything, so that a throw nobody catches
  // leaves every run exactly as it was (its frames are still owned by it).
  VMExecContext* catching = nullptr;
  VMFrame* handlerFrame = nullptr;
  for (VMExecContext* ctx = g_pCurrentExec; ctx != nullptr; ctx = ctx->prev) {
    VMFrame* frame = HandlerFrameOf(ctx);
    if (HasTarget(TryRecordOf(frame))) {
      catching = ctx;
      handlerFrame = frame;
      break;
    }
  }

  if (catching != nullptr) {
    // The handler takes the error: the run that raised it has not failed,
    // so its callers find no error flag to report.
    g_ErrorFlag = false;
    // Leave the frames on the way; the runs inside the catching one end when
    // their loops see the pending flag.
    for (VMExecContext* ctx = g_pCurrentExec;; ctx = ctx->prev) {
      while (ctx->depth > 0 && ctx->frame != nullptr && ctx->frame != handlerFrame &&
             ctx->frame->tryRecord == nullptr) {
        VM_LeaveFrame(nullptr, ctx);
      }
      g_ExceptionPending = true;
      if (ctx == catching) break;
    }
    VMTryRecord* t = TryRecordOf(catching->frame);
    const int32_t target = t->catchTarget != -1 ? t->catchTarget : t->finallyTarget;
    VM_SetPC(catching, target);
    g_CatchState.context = catching;
    g_CatchState.stackPosition = VM_StackTop(catching) - t->stackPosition;
    g_CatchState.argumentCount = static_cast<int32_t>(t->argumentCount);
    g_CatchState.arguments =
        t->argumentsPosition < 0 ? nullptr : reinterpret_cast<RValue*>(VM_StackTop(catching) - t->argumentsPosition);
    g_CatchState.contextDepth = t->contextDepth;
    return;
  }

  // Nobody catches: the exception leaves the interpreter.
  g_ExceptionPending = false;
  g_ExceptionInFlight = false;
  RValue value = g_ExceptionValue;
  SetRValueUndefined(&g_ExceptionValue);
  if (IsStructOfClass(&value, "QVKRLException")) {
    QVKRLException native(value);
    FreeRValue(&value);
    throw native;
  }
  RValue text;
  SetRValueUndefined(&text);
  int status = JS_ToString(&text, &value);
  if (status == 0 && GetRValueKind(&text) == VALUE_STRING && text.pRefString != nullptr) {
    // Copies, so that the report may throw without leaking these two.
    char* message = DuplicateString(text.pRefString->Text());
    char* callstack = nullptr;
    if (GetRValueKind(&value) == VALUE_OBJECT && value.pObj != nullptr) {
      if (RValue* member = QVObjectBase::FindMember(value.pObj, "callstack")) {
        RValue memberText;
        SetRValueUndefined(&memberText);
        if (JS_ToString(&memberText, member) == 0 && GetRValueKind(&memberText) == VALUE_STRING &&
            memberText.pRefString != nullptr)
          callstack = DuplicateString(memberText.pRefString->Text());
        FreeRValue(&memberText);
      }
    }
    FreeRValue(&text);
    FreeRValue(&value);
    struct Holder {
      char* a;
      char* b;
      ~Holder() {
        MemoryManager::Free(a);
        MemoryManager::Free(b);
      }
    } holder{message, callstack};
    if (callstack != nullptr)
      QVError("Unable to find a handler for exception %s\n%s\n", message != nullptr ? message : "", callstack);
    else QVError("Unable to find a handler for exception %s\n", message != nullptr ? message : "");
    return;
  }
  FreeRValue(&text);
  FreeRValue(&value);
}

void VM_CatchException(const RValue* value) {
  SetExceptionValue(value);
  ArrayIndexError.flag = 0;
  g_InstanceNotFound = false;
  VM_DispatchException();
}

// ---- error structs -------------------------------------------------------------

void ThrowReferenceError(const char* message) { ThrowError("ReferenceError", message); }
void ThrowSyntaxError(const char* message) { ThrowError("SyntaxError", message); }
void ThrowRangeError() { ThrowError("RangeError", "Unable to resize array"); }

void JS_MakeError(RValue* result, const char* name, const char* message) {
  FreeRValue(result);
  BuildErrorStruct(result, name, message != nullptr ? message : "");
}

// ---- unhandled exceptions --------------------------------------------------

void ReportUnhandledException(const RValue* value) {
  // The handler is asked once: an error it raises, thrown out of it or
  // reported by a native entry inside it, gets the plain report.
  static bool s_HandlerRunning = false;
  if (!s_HandlerRunning && JS_IsCallable(&g_UnhandledExceptionHandler)) {
    s_HandlerRunning = true;
    // Cleared on the way out, for an exit that a test turns into a throw.
    struct Running {
      ~Running() { s_HandlerRunning = false; }
    } running;
    RValue result;
    SetRValueReal(&result, 1.0);
    RValue argument = *value;
    RValue* args[1] = {&argument};
    // The global object stands in as self and other, as it does for any
    // instance-less call.
    auto* global = reinterpret_cast<CInstance*>(GlobalObject);
    try {
      CallMethodOrFunction(global, global, &result, 1, &g_UnhandledExceptionHandler, args);
    } catch (const QVKRLException& e) {
      FreeRValue(&result);
      ReportUnhandledException(&e.value);
    }
    g_ErrorSuppressed = true;
    // A handler that gives no number must not read as success.
    const uint32_t kind = GetRValueKind(&result);
    int32_t code = 1;
    if (kind != VALUE_UNDEFINED && kind != VALUE_UNSET) code = RValueToInt32(&result);
    FreeRValue(&result);
    RunnerExitCode = code;
    host::ExitProcessAfterError(code);
  }

  ReportTextBuilder text;
  if (IsStructOfClass(value, "QVKRLException")) {
    char banner[94];
    std::memset(banner, '#', 92);
    banner[92] = '\n';
    banner[93] = '\0';
    QVObjectBase* obj = value->pObj;
    text.Printf("%s", banner);
    text.Printf("%s", MemberText(obj, "longMessage"));
    text.Printf("%s", banner);
    RValue* stack = QVObjectBase::FindMember(obj, "stacktrace");
    if (stack != nullptr && GetRValueKind(stack) == VALUE_ARRAY && stack->pArray != nullptr) {
      ScriptArray* array = stack->pArray;
      for (int32_t i = 0; i < array->length; ++i) {
        const RValue* e = &array->items[i];
        const bool isString = GetRValueKind(e) == VALUE_STRING && e->pRefString != nullptr;
        text.Printf("%s\n", isString ? e->pRefString->Text() : "");
      }
    }
  } else {
    RValue s;
    SetRValueUndefined(&s);
    JS_ToString(&s, value);
    const bool isString = GetRValueKind(&s) == VALUE_STRING && s.pRefString != nullptr;
    text.Printf("%s\n", isString ? s.pRefString->Text() : "");
    FreeRValue(&s);
  }
  ShowRuntimeError(text.Text());
  RunnerExitCode = 1;
  host::ExitProcessAfterError(1);
}

void Exception_InstallThrower() { Error_SetThrower(&ThrowRuntimeError); }
void Exception_RemoveThrower() { Error_SetThrower(nullptr); }

// ---- builtins ------------------------------------------------------------------

BUILTIN_HANDLER(F_TryHook) {
  VMExecContext* ctx = g_pCurrentExec;
  if (ctx == nullptr || ctx->frame == nullptr) return;
  VM_CheckFrame(ctx->frame);
  auto* t = static_cast<VMTryRecord*>(MemoryManager::CheckedAlloc(sizeof(VMTryRecord), __FILE__, __LINE__, true));
  if (t == nullptr) return;
  t->next = TryRecordOf(ctx->frame);
  t->self = self;
  t->other = other;
  t->stackPosition = VM_OffsetFromTop(ctx, args + 2);
  t->catchTarget = argc > 0 ? QVGI32(args, 0) : -1;
  t->finallyTarget = argc > 1 ? QVGI32(args, 1) : -1;
  t->argumentCount = static_cast<uint32_t>(ctx->frame->argumentCount);
  t->argumentsPosition = VM_OffsetFromTop(ctx, VM_FrameArguments(ctx->frame));
  t->contextDepth = g_ContextStack.count - 1;
  ctx->frame->tryRecord = t;
}

void F_TryUnhook(RValue*, CInstance*, CInstance*, int32_t, RValue*) {
  VMExecContext* ctx = g_pCurrentExec;
  if (ctx == nullptr || ctx->frame == nullptr) return;
  VM_CheckFrame(ctx->frame);
  VMTryRecord* t = TryRecordOf(ctx->frame);
  if (t == nullptr) return;
  // It moves self, as a with block does: the frame keeps its caller's first.
  VM_KeepCallerSelf(ctx);
  ctx->self = t->self;
  ctx->other = t->other;
  ctx->frame->tryRecord = t->next;
  MemoryManager::Free(t);
}

void F_Throw(RValue*, CInstance*, CInstance*, int32_t argc, RValue* args) {
  // The argument's reference moves into the exception value: a caught throw
  // leaves its argument slot to the catch, which overwrites it unreleased.
  FreeRValue(&g_ExceptionValue);
  SetRValueUndefined(&g_ExceptionValue);
  if (argc > 0) {
    g_ExceptionValue = args[0];
    SetRValueUndefined(&args[0]);
  }
  g_ExceptionInFlight = true;
  VM_DispatchException();
}

void F_FinishCatch(RValue*, CInstance*, CInstance*, int32_t, RValue*) {
  g_ExceptionInFlight = false;
  g_CatchState.context = nullptr;
}

BUILTIN_HANDLER(F_FinishFinally) {
  // The result stays undefined: the interpreter releases the result of a call
  // that left an exception pending, so it must hold no reference of the
  // exception value (the catch copies its own from there).
  if (g_ExceptionInFlight) VM_DispatchException();
}

namespace {

// The object a handler keeps alive: a struct's object, or the instance a
// number or an instance/object reference names.
QVObjectBase* HandlerObject(const RValue* f) {
  switch (GetRValueKind(f)) {
    case VALUE_OBJECT: return f->pObj;
    case VALUE_REAL:
    case VALUE_INT32:
    case VALUE_INT64:
    case VALUE_BOOL: return ResolveInstanceId(RValueToInt32(f));
    case VALUE_REF: {
      const RefKind type = RefTypeOf(f);
      if (type == RefKind::Object || type == RefKind::Instance) return ResolveInstanceId(static_cast<int32_t>(f->v64));
      return nullptr;
    }
    default: return nullptr;
  }
}

}  // namespace

void F_ExceptionUnhandledHandler(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args) {
  RValue f;
  SetRValueUndefined(&f);
  if (argc > 0) f = args[0];
  // Reports come before the copy is taken: a report may be thrown.
  RValue handler;
  SetRValueUndefined(&handler);
  bool useAsGiven = true;
  switch (GetRValueKind(&f)) {
    case VALUE_REAL:
    case VALUE_INT32:
    case VALUE_INT64:
    case VALUE_BOOL:
    case VALUE_REF: {
      const int32_t index = RValueToInt32(&f);
      const bool valid =
          (index >= 0 && index < g_BuiltinCount) ||
          (index >= FUNCTION_ID_SCRIPT_BASE && index - FUNCTION_ID_SCRIPT_BASE < ScriptTable.count &&
           ScriptTable.items != nullptr && ScriptTable.items[index - FUNCTION_ID_SCRIPT_BASE] != nullptr);
      if (valid) {
        RValue methodArgs[2];
        SetRValueUndefined(&methodArgs[0]);
        SetRValueReal(&methodArgs[1], static_cast<double>(index));
        BindMethod(&handler, self, other, methodArgs);
        useAsGiven = false;
      } else {
        QVError("attempting to call invalid function with script index %d", index);
      }
      break;
    }
    case VALUE_UNDEFINED: break;
    default:
      if (!JS_IsCallable(&f)) QVError("argument needs to be callable");
      break;
  }
  if (useAsGiven) {
    handler.kind = f.kind;
    handler.flags = f.flags;
    handler.v64 = f.v64;
    CopyRValue(&handler, &f);
  }

  if (GetRValueKind(&g_UnhandledExceptionHandler) == VALUE_OBJECT && g_UnhandledExceptionHandler.pObj != nullptr)
    GC_RemoveRoot(g_UnhandledExceptionHandler.pObj);
  if (QVObjectBase* keep = HandlerObject(&handler)) {
    GC_AddRoot(keep);
    if (GlobalObject != nullptr) GC_WriteBarrier(GlobalObject, keep);
  }
  FreeRValue(result);
  *result = g_UnhandledExceptionHandler;  // the reference moves to the result
  g_UnhandledExceptionHandler = handler;
}

// ---- set-up --------------------------------------------------------------------

void Exception_Init() {
  Error_SetPositionHook(&VM_ErrorPosition);
  g_VMFreeTryRecord = &FreeTryChain;
}

// The try/throw builtins and exception_unhandled_handler are entries of the
// language group; debug_get_callstack belongs to the "Misc" group.
void Exception_RegisterFunctions() { Function_Add("debug_get_callstack", F_DebugGetCallstack, 0); }

void Exception_Reset() {
  FreeRValue(&g_ExceptionValue);
  SetRValueUndefined(&g_ExceptionValue);
  if (GetRValueKind(&g_UnhandledExceptionHandler) == VALUE_OBJECT && g_UnhandledExceptionHandler.pObj != nullptr)
    GC_RemoveRoot(g_UnhandledExceptionHandler.pObj);
  FreeRValue(&g_UnhandledExceptionHandler);
  SetRValueUndefined(&g_UnhandledExceptionHandler);
  g_ExceptionInFlight = false;
  g_ExceptionPending = false;
  g_CatchState = {};
}
