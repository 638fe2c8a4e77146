#include "Files/Code/VM_Frame.h"
#include "Files/Code/VM_FrameInline.h"
#include "Files/Code/RValue.h"

#include <cstdio>
#include <cstring>

#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Main.h"
#include "Files/Code/VM_Decode.h"
#include "Files/Code/VM_Instruction.h"
#include "Host/Process/Exit.h"
#include "Platform/MemoryManager.h"
#include "Files/Base/Console.h"
#include "Files/Code/ScriptArray.h"
#include "Files/Code/Code_Runner.h"

namespace {

void FreeTryRecordPlain(void* record) { MemoryManager::Free(record); }

// A call that cannot go on consumes its arguments and leaves undefined as its
// value, where the caller's code expects the call's result.
uint8_t* FailCall(int32_t argumentCount, uint8_t* sp) {
  auto* args = reinterpret_cast<RValue*>(sp);
  for (int32_t i = 0; i < argumentCount; ++i) FreeRValue(&args[i]);
  uint8_t* slot = sp + 16 * static_cast<int64_t>(argumentCount) - 16;
  SetRValueUndefined(reinterpret_cast<RValue*>(slot));
  return slot;
}

}  // namespace

[[gnu::cold]] uint8_t* VM_CallMissingScript(int32_t argumentCount, uint8_t* sp, VMExecContext* ctx) {
  VMError(ctx, "call to non-existent script\n");
  return FailCall(argumentCount, sp);
}

uint8_t* VM_EnterScript(CScript* script, int32_t argumentCount, uint8_t* sp, VMExecContext* ctx, QVObjectBase* locals) {
  if (script == nullptr) [[unlikely]]
    return VM_CallMissingScript(argumentCount, sp, ctx);
  return VM_EnterCode(script->code, script->name, argumentCount, sp, ctx, locals);
}

void (*g_VMFreeTryRecord)(void* record) = FreeTryRecordPlain;

namespace {

// VM_MakeOwnLocals where no record waits laid out for the body.
[[gnu::noinline]] QVObjectBase* MakeOwnLocalsAnew(const CCode* code) {
  const uint64_t key = code->body != nullptr ? code->body->localsKey : 0;
  QVObjectBase* locals = VM_MakeLocalsInline(code->localsCount);
  if (locals == nullptr) return nullptr;
  if (key != 0 && (locals->m_flags & OBJFLAG_FRAME_LOCALS) != 0) {
    GC_LayOutLocals(locals, key, code->body->localIds, code->body->localIdCount);
  } else if (locals->m_members != nullptr && locals->m_members->count != 0) {
    // Laid out for another body: these start with no member.
    locals->FreeSlots(true, nullptr);
  }
  return locals;
}

// Laid out by the body's numbering, so its local forms reach each local by
// number; the last return (or run) of the same body left them so, and they
// are taken as they are, calling nothing. Null where none waits so.
inline QVObjectBase* TakeOwnLocalsLaidOut(const CCode* code) {
  const VMCodeBlock* body = code->body;
  if (body == nullptr || body->localsKey == 0 || code->localsCount <= 0) return nullptr;
  QVObjectBase* locals = GC_TakeLocalsLaidOutFor(body->localsKey, static_cast<uint32_t>(code->localsCount));
  if (locals != nullptr) locals->m_class = "Locals";
  return locals;
}

[[gnu::noinline]] QVObjectBase* MakeDueLocalsAnew(VMExecContext* ctx, const CCode* code) {
  QVObjectBase* locals = MakeOwnLocalsAnew(code);
  ctx->frame->locals = locals;
  ctx->locals = locals;
  return locals;
}

}  // namespace

QVObjectBase* VM_MakeOwnLocals(const CCode* code) {
  if (QVObjectBase* locals = TakeOwnLocalsLaidOut(code)) return locals;
  return MakeOwnLocalsAnew(code);
}

QVObjectBase* VM_MakeDueLocals(VMExecContext* ctx) {
  VMFrame* frame = ctx->frame;
  if (ctx->locals != nullptr || frame == nullptr || frame->localsSupplied != 0 || frame->code == nullptr)
    return ctx->locals;
  const CCode* code = frame->code;
  if ((static_cast<uint32_t>(code->codeFlags) & CODE_FLAG_NO_LOCALS) != 0 || code->localsCount <= 0) return nullptr;
  // The anew path stores its record itself, so this one saves no register.
  QVObjectBase* locals = TakeOwnLocalsLaidOut(code);
  if (locals == nullptr) [[unlikely]]
    return MakeDueLocalsAnew(ctx, code);
  frame->locals = locals;
  ctx->locals = locals;
  return locals;
}

bool VM_OpenCodeEntry(CCode* code) {
  const uint32_t flags = static_cast<uint32_t>(code->codeFlags) | static_cast<uint32_t>(code->argumentFlags);
  if (code->body == nullptr || code->body->handlers == nullptr || (flags & CODE_FLAG_CONSTRUCTOR) != 0) return false;
  code->entryOpen = true;
  const bool noLocals = (static_cast<uint32_t>(code->codeFlags) & CODE_FLAG_NO_LOCALS) != 0;
  // Locals are made when first asked for (VM_MakeDueLocals): the entry
  // makes none.
  if (code->entryOffset == 0) {
    code->plainEntryLeast = code->argumentCount;
    code->plainEntryLocalsSupplied = noLocals ? 1 : 0;
  }
  return true;
}

bool VM_CheckFunctionEntry(FunctionObject* fn) {
  FunctionEntryCache& entry = fn->m_entryCache;
  entry.epoch = 0;
  CScript* script = fn->m_script;
  if (script == nullptr || script->code == nullptr || GetRValueKind(&fn->m_boundSelf) == VALUE_OBJECT) return false;
  CCode* code = script->code;
  const uint32_t codeFlags = static_cast<uint32_t>(code->codeFlags);
  const uint32_t flags = codeFlags | static_cast<uint32_t>(code->argumentFlags);
  if ((codeFlags & CODE_FLAG_NO_LOCALS) == 0 && code->localsCount > 0) {
    // The activation the call handler makes is the frame's own locals, given
    // back at the return: made when first asked for, as a script call's,
    // unless it links the function's scope struct or outlives the call.
    if ((flags & (CODE_FLAG_NO_LOCALS | CODE_FLAG_KEEP_LOCALS)) != 0 || GetRValueKind(&fn->m_scope) == VALUE_OBJECT)
      return false;
  }
  if ((flags & CODE_FLAG_CONSTRUCTOR) != 0) return false;
  const VMCodeBlock* body = code->body;
  if (body == nullptr || body->handlers == nullptr) return false;
  // The entry's instruction number, as the frame push finds it.
  const int32_t offset = code->entryOffset;
  int32_t index = 0;
  if (offset != 0) {
    index = offset > 0 && offset <= body->length && (offset & 3) == 0 ? body->indexMap[offset >> 2] : -1;
    if (index < 0) return false;
  }
  entry.code = code;
  entry.name = script->name;
  entry.body = code->body;
  entry.entryPc = offset;
  entry.leastArguments = code->argumentCount;
  // A chain without "length", as the walk keeps it, declares nothing more
  // until a watched map or the names change, which the entry is checked
  // against; any other chain has its number read at each call.
  DeclaredLength(fn);
  const DeclaredLengthCache& length = fn->m_lengthCache;
  entry.readsLength = !(length.changes == hashmap_detail::g_WatchedMapChanges &&
                        length.names == g_NameMapGeneration && length.slot == nullptr);
  entry.entryIndex = index;
  // A code without locals records them as supplied; any other has them
  // made by its frame when first asked for (VM_MakeDueLocals).
  entry.localsSupplied = (codeFlags & CODE_FLAG_NO_LOCALS) != 0 ? 1 : 0;
  entry.epoch = VM_FunctionEntryStamp();
  return true;
}

VMCodeBlock* VM_RunningLineTable(const VMExecContext* ctx) {
  const CCode* code = VM_RunningCode(ctx);
  return code != nullptr ? code->lineTable : nullptr;
}

const char* VM_RunningSource(const VMExecContext* ctx) {
  const CCode* code = VM_RunningCode(ctx);
  return code != nullptr ? code->text : nullptr;
}

VMCodeBlock* VM_FrameCallerLineTable(const VMFrame* frame) {
  const CCode* code = VM_FrameCallerCode(frame);
  return code != nullptr ? code->lineTable : nullptr;
}

const char* VM_FrameCallerSource(const VMFrame* frame) {
  const CCode* code = VM_FrameCallerCode(frame);
  return code != nullptr ? code->text : nullptr;
}

void VM_CheckFrame(const VMFrame* frame) {
  if (frame == nullptr || VM_FrameMarked(frame->mark)) return;
  // A corrupted VM stack cannot be recovered from.
  static const char kText[] = "VM stack corrupted: frame mark missing\n";
  fputs(kText, stderr);
  host::ExitProcessAfterError(-1);
}

uint8_t* VM_EnterCode(CCode* code, const char* name, int32_t argumentCount, uint8_t* sp, VMExecContext* ctx,
                      QVObjectBase* locals) {
  if (argumentCount < 0) argumentCount = 0;
  if (code == nullptr || code->body == nullptr) return FailCall(argumentCount, sp);
  if (g_TraceScripts) DebugConsole->Output("script call = %s\n", name != nullptr ? name : "");

  uint32_t flags = static_cast<uint32_t>(code->codeFlags) | static_cast<uint32_t>(code->argumentFlags);
  if ((flags & CODE_FLAG_CONSTRUCTOR) != 0) {
    int32_t left = --g_ConstructorPermission;
    ++g_ConstructorPermission;
    if (left < 0) QVError("calling a constructor directly - constructors should only be called using new");
  }

  VMCodeBlock* body = code->body;
  VMHandler* handlers = VM_DecodedHandlers(body);
  if (handlers == nullptr) return FailCall(argumentCount, sp);

  // Room for the missing arguments and the frame, beyond the low-water mark.
  int32_t declared = code->argumentCount;
  int64_t missing = declared > argumentCount ? declared - argumentCount : 0;
  int64_t room = 16 * missing + static_cast<int64_t>(sizeof(VMFrame));
  if (sp - room < ctx->stackBase + VM_STACK_LOW_WATER) {
    int64_t grow = VM_STACK_GROW_STEP;
    while (grow < room + VM_STACK_LOW_WATER) grow += VM_STACK_GROW_STEP;
    if (grow > 0x7FFFFFFF - static_cast<int64_t>(ctx->stackSize)) {
      QVError("Memory allocation failed: Attempting to allocate %llu bytes\n",
              static_cast<unsigned long long>(grow + ctx->stackSize));
      return FailCall(argumentCount, sp);
    }
    // Growing only happens below the low-water mark, so ask for it from there.
    int64_t spFromTop = VM_StackTop(ctx) - sp;
    int32_t oldSize = ctx->stackSize;
    VM_GrowStack(ctx->stackBase, ctx, static_cast<int32_t>(grow));
    if (ctx->stackSize == oldSize) return FailCall(argumentCount, sp);
    sp = VM_StackTop(ctx) - spFromTop;
  }

  int32_t count = argumentCount;
  if (missing > 0) {
    uint8_t* lower = sp - 16 * missing;
    memmove(lower, sp, 16 * static_cast<size_t>(argumentCount));
    sp = lower;
    auto* args = reinterpret_cast<RValue*>(sp);
    for (int32_t i = argumentCount; i < declared; ++i) SetRValueUndefined(&args[i]);
    count = declared;
  }
  return VM_PushFrameInline(code, name, body, count, sp, ctx, locals, ctx->pc, ctx->nextIndex);
}

uint8_t* VM_LeaveFrame(uint8_t* sp, VMExecContext* ctx) { return VM_LeaveFrameInline(sp, ctx); }

void VM_FreeArguments(RValue* args, int32_t count) {
  for (int32_t i = 0; i < count; ++i) {
    FreeRValueIfHeld(&args[i]);
    SetRValueUndefined(&args[i]);
  }
}

namespace {

// Turns the typed value on top into a script value in place (the call's
// result is always a whole value). Returns the new stack pointer.
uint8_t* WidenTop(int type, uint8_t* sp) {
  RValue v;
  v.flags = 0;
  switch (type) {
    case VMT_DOUBLE:
      memcpy(&v.val, sp, 8);
      v.kind = VALUE_REAL;
      sp += 8;
      break;
    case VMT_LONG:
      memcpy(&v.v64, sp, 8);
      v.kind = VALUE_INT64;
      sp += 8;
      break;
    case VMT_STRING:
      v.v64 = 0;
      memcpy(&v.ptr, sp, 8);
      v.kind = VALUE_STRING;
      sp += 8;
      break;
    case VMT_FLOAT: {
      float f;
      memcpy(&f, sp, 4);
      v.val = f;
      v.kind = VALUE_REAL;
      sp += 4;
      break;
    }
    case VMT_INT: {
      int32_t i;
      memcpy(&i, sp, 4);
      v.val = i;
      v.kind = VALUE_REAL;
      sp += 4;
      break;
    }
    case VMT_BOOL: {
      int32_t b;
      memcpy(&b, sp, 4);
      v.val = b != 0 ? 1.0 : 0.0;
      v.kind = VALUE_BOOL;
      sp += 4;
      break;
    }
    case VMT_VAR: return sp;
    default: SetRValueUndefined(&v); break;
  }
  sp -= 16;
  memcpy(static_cast<void*>(sp), &v, 16);
  return sp;
}

}  // namespace

uint8_t* DoRet(uint32_t word, uint8_t* sp, const uint32_t*, VMExecContext* ctx) {
  sp = WidenTop(VM_Type1(word), sp);
  if (ctx->depth <= 0) {
    // The end of the run picks the value up as its result.
    VM_SetPCInline(ctx, ctx->body->length);
    return sp;
  }
  RValue value;
  memcpy(static_cast<void*>(&value), sp, 16);
  // A slot reference never outlives its frame: the slot may be the callee's.
  value.flags &= ~ERV_SlotReference;
  uint8_t* slot = VM_LeaveFrame(sp, ctx) - 16;
  memcpy(slot, &value, 16);
  return slot;
}

uint8_t* DoExit(uint32_t, uint8_t* sp, const uint32_t*, VMExecContext* ctx) {
  if (ctx->depth <= 0) {
    // Every event's code ends here.
    VM_SetPCInline(ctx, ctx->body->length);
    return sp;
  }
  uint8_t* slot = VM_LeaveFrame(sp, ctx) - 16;
  SetRValueUndefined(reinterpret_cast<RValue*>(slot));
  return slot;
}
