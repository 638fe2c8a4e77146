#pragma once
// Entering and leaving a script frame, inline for the call handlers and the
// interpreter's return; VM_EnterCode and VM_LeaveFrame are the same out of
// line, with every rarer case.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_Main.h"
#include "Files/Code/Code_Runner.h"
#include "Files/Code/RValue.h"
#include "Files/Code/VM_Exec.h"
#include "Files/Code/Code_ScriptTable.h"
#include "Files/Code/VM_Frame.h"
#include "Files/Code/VM_Instruction.h"
#include "Files/ScriptObject/FunctionObject.h"
#include "Files/ScriptObject/LocalsPool.h"
#include "Files/ScriptObject/MethodCall.h"

// VM_MakeLocals and VM_ReleaseLocals with the pool's common cases inline: a
// function's first local takes the record the last return pooled, and a
// record no one gave a member goes back as it is.
inline QVObjectBase* VM_MakeLocalsInline(int32_t count) {
  if (count <= 0) return nullptr;
  QVObjectBase* locals = GC_TakePooledLocalsInline(static_cast<uint32_t>(count));
  if (locals == nullptr) return VM_MakeLocals(count);
  locals->m_class = "Locals";
  return locals;
}

inline void VM_ReleaseLocalsInline(QVObjectBase* locals) {
  if (locals != nullptr && !GC_PoolUntouchedLocals(locals)) VM_ReleaseLocals(locals);
}

// Writes the frame below the count arguments at sp, the caller going on at
// returnPc (instruction returnIndex) of callerBody (the running body, which
// the loop has at hand), and makes the callee's decoded body the running
// one with the given locals. kSavesSelf: the call changes self and other
// (its caller sets them right after), and the frame saves the caller's for
// the return; any other call saves nothing of them. The context keeps no
// copy of the body's words, length, handlers or index map.
template <bool kSavesSelf = false>
inline VMFrame* VM_SwitchToCallee(CCode* code, const char* name, VMCodeBlock* body, int32_t count, uint8_t* sp,
                                  VMExecContext* ctx, VMCodeBlock* callerBody, int32_t returnPc, int32_t returnIndex,
                                  QVObjectBase* locals, int32_t localsSupplied) {
  auto* frame = reinterpret_cast<VMFrame*>(sp - sizeof(VMFrame));
  frame->mark = kSavesSelf ? VM_FRAME_MARK_SELF : VM_FRAME_MARK;
  frame->tryRecord = nullptr;
  // What the return needs: the place the caller goes on at as values (the
  // call has just worked them out), the caller's frame and body.
  frame->returnPc = returnPc;
  frame->returnIndex = returnIndex;
  frame->callerFrame = ctx->frame;
  frame->callerBody = callerBody;
  if constexpr (kSavesSelf) memcpy(static_cast<void*>(&frame->callerSelf), &ctx->self, 2 * sizeof(CInstance*));
  // The callee's own state, which only its frame keeps.
  frame->locals = locals;
  frame->code = code;
  frame->name = name;
  frame->argumentCount = count;
  frame->localsSupplied = localsSupplied;
  g_CurrentArrayOwner = static_cast<int64_t>(reinterpret_cast<uintptr_t>(ctx->self));

  // The context's fields last: the loop reads them back at once, and no
  // store of another kind comes between.
  ctx->body = body;
  ctx->frame = frame;
  ctx->locals = locals;
  ++ctx->depth;
  return frame;
}

// VM_SwitchToCallee with the locals the code asks for (made when first
// asked for), the callee starting at its entry.
inline uint8_t* VM_PushFrameInline(CCode* code, const char* name, VMCodeBlock* body, int32_t count, uint8_t* sp,
                                   VMExecContext* ctx, QVObjectBase* locals, int32_t returnPc, int32_t returnIndex) {
  uint32_t codeFlags = static_cast<uint32_t>(code->codeFlags);
  int32_t localsSupplied = 1;
  if ((codeFlags & CODE_FLAG_NO_LOCALS) != 0) {
    locals = nullptr;
  } else if (locals == nullptr) {
    // Made here when first asked for (VM_MakeDueLocals), released by the return.
    localsSupplied = 0;
  }
  VMFrame* frame =
      VM_SwitchToCallee(code, name, body, count, sp, ctx, ctx->body, returnPc, returnIndex, locals, localsSupplied);
  // Most functions start their body, where the first instruction (or the
  // end of an empty body) is number 0; others find theirs in the map.
  if (code->entryOffset == 0) {
    ctx->pc = 0;
    ctx->nextIndex = 0;
  } else {
    VM_SetPCInline(ctx, code->entryOffset);
  }
  return reinterpret_cast<uint8_t*>(frame);
}

// The common entry: decoded code given every argument it declares, with room
// for the frame above lowWater (the stack's low-water mark, which the loop
// keeps at hand), no trace and no constructor; the caller goes on at returnPc
// (instruction returnIndex). Null, with nothing changed, where VM_EnterCode
// must do more.
// Whether the code's body is decoded and the code no constructor; notes it
// in the record when so.
bool VM_OpenCodeEntry(CCode* code);

inline uint8_t* VM_TryEnterCodeInline(CCode* code, const char* name, int32_t argumentCount, uint8_t* sp,
                                      VMExecContext* ctx, QVObjectBase* locals, int32_t returnPc, int32_t returnIndex,
                                      const uint8_t* lowWater) {
  if (code == nullptr || g_TraceScripts) return nullptr;
  // Most callees: given all they declare, no locals to make, entered at the
  // body's start; the one test stands for those of the general entry.
  if (locals == nullptr && argumentCount >= code->plainEntryLeast) [[likely]] {
    if (sp - static_cast<int64_t>(sizeof(VMFrame)) < lowWater) return nullptr;
    VMFrame* frame = VM_SwitchToCallee(code, name, code->body, argumentCount, sp, ctx, ctx->body, returnPc, returnIndex,
                                       nullptr, code->plainEntryLocalsSupplied);
    ctx->pc = 0;
    ctx->nextIndex = 0;
    return reinterpret_cast<uint8_t*>(frame);
  }
  if (!code->entryOpen && !VM_OpenCodeEntry(code)) [[unlikely]]
    return nullptr;
  if (argumentCount < 0 || code->argumentCount > argumentCount) return nullptr;
  if (sp - static_cast<int64_t>(sizeof(VMFrame)) < lowWater) return nullptr;
  return VM_PushFrameInline(code, name, code->body, argumentCount, sp, ctx, locals, returnPc, returnIndex);
}

// VM_EnterCode with its common case inline, for a call made at ctx->pc.
inline uint8_t* VM_EnterCodeInline(CCode* code, const char* name, int32_t argumentCount, uint8_t* sp,
                                   VMExecContext* ctx, QVObjectBase* locals) {
  if (uint8_t* entered = VM_TryEnterCodeInline(code, name, argumentCount, sp, ctx, locals, ctx->pc, ctx->nextIndex,
                                               ctx->stackBase + VM_STACK_LOW_WATER))
    return entered;
  return VM_EnterCode(code, name, argumentCount, sp, ctx, locals);
}

// Whether calls through the function can take the interpreter's own entry,
// whatever the call: an unbound script function whose code is decoded and
// is no constructor, whose activation (if it has one) is locals its frame
// can make when first asked for: no scope struct to link, none kept past
// the call. Fills the function's entry cache when they can, clears it when
// not.
bool VM_CheckFunctionEntry(FunctionObject* function);

// What a kept function entry is checked against: the sum of the counters
// whose moves may change it (a code record going away or a new generation
// of the names, under which "length" may get another id, which both move
// the entry epoch, and a watched map's change, which may give a chain its
// "length"). Neither ever goes back, so the sum holds exactly while both
// do, in one compare.
inline uint64_t VM_FunctionEntryStamp() { return g_FunctionEntryEpoch + hashmap_detail::g_WatchedMapChanges; }

// Whether a call of the script function with argc arguments at args can
// take the interpreter's own entry: the entry kept with the function when
// it can (its code declares no more arguments than it is given, nor does
// the function, and there is room for the frame above the stack's low-water
// mark), null with nothing changed.
[[gnu::always_inline]] inline const FunctionEntryCache* VM_FunctionEntryFor(FunctionObject* fn, int32_t argc,
                                                                            const uint8_t* args,
                                                                            const uint8_t* lowWater) {
  // A kept entry stands for a script: any write of m_script forgets it.
  // Native functions keep none and have their own call.
  const FunctionEntryCache& entry = fn->m_entryCache;
  if (entry.epoch != VM_FunctionEntryStamp()) [[unlikely]] {
    if (fn->m_script == nullptr || !VM_CheckFunctionEntry(fn)) return nullptr;
  }
  if (entry.leastArguments > argc || g_TraceScripts) return nullptr;
  if (entry.readsLength && DeclaredLength(fn) > argc) [[unlikely]]
    return nullptr;
  if (args - static_cast<int64_t>(sizeof(VMFrame)) < lowWater) return nullptr;
  return &entry;
}

// Enters the code by the function's kept entry with the given self, and
// other as the call handler picks it; the caller goes on at returnPc
// (instruction returnIndex) of callerBody, the running one. The interpreter
// loop, the only caller, keeps the callee's pc (its code's entry offset) and
// instruction number (the entry's) in its registers: the context's are
// written when it leaves them.
[[gnu::always_inline]] inline uint8_t* VM_EnterFunction(const FunctionEntryCache& entry, CInstance* self, int32_t argc,
                                                        uint8_t* args, VMExecContext* ctx, VMCodeBlock* callerBody,
                                                        int32_t returnPc, int32_t returnIndex) {
  CInstance* other = MethodOtherOption != 0 ? ctx->self : ctx->other;
  VMFrame* frame = VM_SwitchToCallee<true>(entry.code, entry.name, entry.body, argc, args, ctx, callerBody, returnPc,
                                           returnIndex, nullptr, entry.localsSupplied);
  ctx->self = self;
  ctx->other = other;
  return reinterpret_cast<uint8_t*>(frame);
}
// The same for a call on the caller's own self where other stays too (the
// option that makes the caller's self the callee's other is off): the frame
// saves nothing of them.
[[gnu::always_inline]] inline uint8_t* VM_EnterFunctionOnOwnSelf(const FunctionEntryCache& entry, int32_t argc,
                                                                 uint8_t* args, VMExecContext* ctx,
                                                                 VMCodeBlock* callerBody, int32_t returnPc,
                                                                 int32_t returnIndex) {
  return reinterpret_cast<uint8_t*>(VM_SwitchToCallee(entry.code, entry.name, entry.body, argc, args, ctx, callerBody,
                                                      returnPc, returnIndex, nullptr, entry.localsSupplied));
}

// The call the interpreter loop enters without its handler: call.v of an
// unbound script function value on a struct or a number (the caller's self)
// whose activation, if any, its frame makes (VM_CheckFunctionEntry) and
// whose code declares no more arguments than it is given (VM_FunctionEntryFor). It enters with self and other as
// the call handler picks them, or answers null with nothing changed where
// the handler must do more; *entered is the entry taken. Always inline: out
// of line, the loop around it spills its registers at every call.
[[gnu::always_inline]] inline uint8_t* VM_TryCallValue(uint32_t word, uint8_t* sp, VMExecContext* ctx,
                                                       VMCodeBlock* callerBody, int32_t returnPc, int32_t returnIndex,
                                                       const uint8_t* lowWater, const FunctionEntryCache** entered) {
  uint32_t kind;
  memcpy(&kind, sp + offsetof(RValue, kind), 4);
  if ((kind & KIND_MASK) != VALUE_OBJECT) return nullptr;
  QVObjectBase* object;
  memcpy(&object, sp, sizeof object);
  if (object == nullptr || object->m_kind != OBJECT_KIND_FUNCTION) return nullptr;
  auto* fn = static_cast<FunctionObject*>(object);
  if (fn->m_script == nullptr) return nullptr;
  uint32_t selfKind;
  memcpy(&selfKind, sp + 16 + offsetof(RValue, kind), 4);
  selfKind &= KIND_MASK;
  const bool onStruct = selfKind == VALUE_OBJECT;
  if (!onStruct && selfKind != VALUE_REAL && selfKind != VALUE_INT32 && selfKind != VALUE_INT64) return nullptr;
  const int32_t argc = VM_CallArgCount(word);
  uint8_t* const args = sp + 32;
  const FunctionEntryCache* entry = VM_FunctionEntryFor(fn, argc, args, lowWater);
  if (entry == nullptr) return nullptr;
  *entered = entry;
  if (onStruct) {
    CInstance* self;
    memcpy(&self, sp + 16, sizeof self);
    return VM_EnterFunction(*entry, self, argc, args, ctx, callerBody, returnPc, returnIndex);
  }
  // On a number: the caller's self.
  if (MethodOtherOption == 0)
    return VM_EnterFunctionOnOwnSelf(*entry, argc, args, ctx, callerBody, returnPc, returnIndex);
  return VM_EnterFunction(*entry, ctx->self, argc, args, ctx, callerBody, returnPc, returnIndex);
}

// The return from a frame a script call pushed (not the entry frame):
// what VM_LeaveFrameInline does once it has checked the frame and put back
// the self and other the frame saved, if any.
inline uint8_t* VM_LeaveScriptFrameInline(VMFrame* frame, VMExecContext* ctx) {
  --ctx->depth;
  auto* args = VM_FrameArguments(frame);
  const int32_t count = frame->argumentCount;
  // Most callees made no locals, or were given them: one test.
  if (QVObjectBase* locals = ctx->locals; locals != nullptr && frame->localsSupplied == 0)
    VM_ReleaseLocalsInline(locals);

  // The caller's position (with its instruction number: the debugging loop
  // keeps only the pc, and reads nothing else) and frame in one piece, its
  // body and its own locals.
  memcpy(&ctx->pc, &frame->returnPc, 16);
  ctx->body = frame->callerBody;
  ctx->locals = frame->callerFrame->locals;

  if (void* tryRecord = frame->tryRecord; tryRecord != nullptr) [[unlikely]] {
    frame->tryRecord = nullptr;
    if (g_VMFreeTryRecord != nullptr) g_VMFreeTryRecord(tryRecord);
  }

  // Plain arguments own nothing: their slots are simply left behind. From
  // the first that may own something (or is unset), VM_FreeArguments sees to
  // them. Most calls pass one argument: its test alone, with no loop.
  RValue* const end = args + count;
  if (count == 1) [[likely]] {
    uint32_t kind;
    memcpy(&kind, reinterpret_cast<const uint8_t*>(args) + offsetof(RValue, kind), 4);
    if (!IsSetPlainKind(kind)) [[unlikely]]
      VM_FreeArguments(args, 1);
  } else {
    for (RValue* arg = args; arg < end; ++arg) {
      uint32_t kind;
      memcpy(&kind, reinterpret_cast<const uint8_t*>(arg) + offsetof(RValue, kind), 4);
      if (!IsSetPlainKind(kind)) [[unlikely]] {
        VM_FreeArguments(arg, static_cast<int32_t>(end - arg));
        break;
      }
    }
  }
  g_CurrentArrayOwner = static_cast<int64_t>(reinterpret_cast<uintptr_t>(ctx->self));
  return reinterpret_cast<uint8_t*>(end);
}

inline uint8_t* VM_LeaveFrameInline(uint8_t* sp, VMExecContext* ctx) {
  (void)sp;
  VMFrame* frame = ctx->frame;
  const uint32_t mark = frame->mark;
  if (!VM_FrameMarked(mark)) VM_CheckFrame(frame);
  if (frame->callerBody == nullptr) {
    --ctx->depth;
    return reinterpret_cast<uint8_t*>(frame) + sizeof(VMFrame);
  }
  if (mark == VM_FRAME_MARK_SELF) VM_RestoreCallerSelf(ctx, frame);
  return VM_LeaveScriptFrameInline(frame, ctx);
}
