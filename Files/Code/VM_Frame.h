#pragma once
// Script-to-script calls inside one run: a frame below the callee's arguments
// on the same VM stack, undone by ret, exit or the end of the callee's code.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "Files/Code/RValue.h"
#include "Files/Code/VM_Exec.h"
#include "Files/Code/VM_State.h"

struct CCode;
class CInstance;
struct CScript;
struct VMCodeBlock;

// A frame's mark: VM_FRAME_MARK where the frame runs with its caller's self
// and other and saved none of them, VM_FRAME_MARK_SELF where callerSelf and
// callerOther hold them, for the return to put back. A call that changes
// them (a method call, a chosen or bound self) saves them, and so does a
// with block of the function the first time it moves self. Either way one
// store at the call, and a return tells a plain frame with one compare.
constexpr uint32_t VM_FRAME_MARK = 0xAABBCCDD;
constexpr uint32_t VM_FRAME_MARK_SELF = VM_FRAME_MARK & ~1u;
// Whether the frame carries either mark: one compare with the low bit set.
inline bool VM_FrameMarked(uint32_t mark) { return (mark | 1u) == VM_FRAME_MARK; }
static_assert((VM_FRAME_MARK & 1u) != 0 && VM_FRAME_MARK_SELF != VM_FRAME_MARK);

// The caller's frame points into the stack memory; a growing stack moves
// to a larger block and VM_GrowStack moves the links along, walking the
// frames (growth is rare, calls are not). A frame's arguments lie right
// above it, in every frame, the entry frame's too.
struct VMFrame {
  uint32_t mark;  // VM_FRAME_MARK or VM_FRAME_MARK_SELF
  int32_t padding;  // a whole number of 16-byte slots
  void* tryRecord;  // innermost try handler of this function, owned by the frame
  // What the return needs of the caller: where it goes on (one word), its
  // frame and its body.
  int32_t returnPc;
  int32_t returnIndex;  // the instruction number at returnPc
  VMFrame* callerFrame;  // null when there is none
  VMCodeBlock* callerBody;  // null marks the entry frame
  // The function's own "Locals" (or null, until made where they are made
  // when first asked for): ctx->locals is the running function's copy, and
  // a return takes the caller's back from the caller's frame.
  QVObjectBase* locals;
  CInstance* callerSelf;  // written only under VM_FRAME_MARK_SELF
  CInstance* callerOther;
  // The function's own state, which no return gives back.
  CCode* code;  // the function's code record
  const char* name;
  int32_t argumentCount;
  int32_t localsSupplied;  // 1: locals given by the caller (or none kept); 0: made here, released here
  int64_t spare;
};
static_assert(sizeof(VMFrame) % 16 == 0, "frames keep the 16-byte slots above them aligned");
// A return moves the position and the frame link as one 16-byte piece, and
// self and other as another.
#define KOVRA_FOLLOWS(type, field, before, size) \
  static_assert(offsetof(type, field) == offsetof(type, before) + (size), #field " follows " #before);
KOVRA_FOLLOWS(VMFrame, returnIndex, returnPc, 4)
KOVRA_FOLLOWS(VMFrame, callerFrame, returnPc, 8)
KOVRA_FOLLOWS(VMExecContext, nextIndex, pc, 4)
KOVRA_FOLLOWS(VMExecContext, frame, pc, 8)
KOVRA_FOLLOWS(VMFrame, callerOther, callerSelf, 8)
KOVRA_FOLLOWS(VMExecContext, other, self, 8)
#undef KOVRA_FOLLOWS

// The arguments of a frame: right above it.
inline RValue* VM_FrameArguments(const VMFrame* frame) {
  return reinterpret_cast<RValue*>(reinterpret_cast<uintptr_t>(frame) + sizeof(VMFrame));
}
// The running function's own state, from its frame (null, 0 or 1 before a
// run has its entry frame and after it gave its stack back).
inline CCode* VM_RunningCode(const VMExecContext* ctx) { return ctx->frame != nullptr ? ctx->frame->code : nullptr; }
inline const char* VM_RunningName(const VMExecContext* ctx) {
  return ctx->frame != nullptr ? ctx->frame->name : nullptr;
}
inline int32_t VM_RunningArgumentCount(const VMExecContext* ctx) {
  return ctx->frame != nullptr ? ctx->frame->argumentCount : 0;
}
inline RValue* VM_RunningArguments(const VMExecContext* ctx) {
  return ctx->frame != nullptr ? VM_FrameArguments(ctx->frame) : nullptr;
}
inline int32_t VM_RunningLocalsSupplied(const VMExecContext* ctx) {
  return ctx->frame != nullptr ? ctx->frame->localsSupplied : 1;
}
// A script call makes its "Locals" only when something first asks for them
// (a local read or written by a handler, a watch): until then ctx->locals is
// null. Makes them for the running function when they are due (its frame
// makes its own, and its code declares some), in its frame and the context,
// and answers them; null for a function that has none.
QVObjectBase* VM_MakeDueLocals(VMExecContext* ctx);
// The locals object a run or a frame makes for the code itself (null when
// it declares none): laid out by its body's numbering of them, when it has
// one.
QVObjectBase* VM_MakeOwnLocals(const CCode* code);
inline QVObjectBase* VM_RunningLocals(VMExecContext* ctx) {
  return ctx->locals != nullptr ? ctx->locals : VM_MakeDueLocals(ctx);
}

// The arguments the running code reads by number and counts: inside a run
// the running function's (its frame's), unless a call from native code gave
// its own (g_ArgumentsGiven); outside any run, g_Arguments and
// g_ArgumentCount.
inline bool VM_ArgumentsFromFrame() {
  return !g_ArgumentsGiven && g_pCurrentExec != nullptr && g_pCurrentExec->frame != nullptr;
}
inline int32_t VM_CurrentArgumentCount() {
  return VM_ArgumentsFromFrame() ? g_pCurrentExec->frame->argumentCount : g_ArgumentCount;
}
inline RValue* VM_CurrentArguments() {
  return VM_ArgumentsFromFrame() ? VM_FrameArguments(g_pCurrentExec->frame) : g_Arguments;
}

// The caller's own state, from the caller's frame (a frame a call pushed
// always has one).
inline CCode* VM_FrameCallerCode(const VMFrame* frame) {
  return frame->callerFrame != nullptr ? frame->callerFrame->code : nullptr;
}
inline const char* VM_FrameCallerName(const VMFrame* frame) {
  return frame->callerFrame != nullptr ? frame->callerFrame->name : nullptr;
}
inline int32_t VM_FrameCallerArgumentCount(const VMFrame* frame) {
  return frame->callerFrame != nullptr ? frame->callerFrame->argumentCount : 0;
}
inline RValue* VM_FrameCallerArguments(const VMFrame* frame) {
  return frame->callerFrame != nullptr ? VM_FrameArguments(frame->callerFrame) : nullptr;
}

// Saves the caller's self and other (the context's, as they are) in the
// frame of a call that changes them, which the return then puts back.
inline void VM_SaveCallerSelf(VMFrame* frame, const VMExecContext* ctx) {
  memcpy(static_cast<void*>(&frame->callerSelf), &ctx->self, 2 * sizeof(CInstance*));
  frame->mark = VM_FRAME_MARK_SELF;
}
inline void VM_RestoreCallerSelf(VMExecContext* ctx, const VMFrame* frame) {
  memcpy(static_cast<void*>(&ctx->self), &frame->callerSelf, 2 * sizeof(CInstance*));
}
// Before the running function moves its own self or other (a with block):
// the frame saves those it runs with, which are its caller's where it has
// not saved any yet.
inline void VM_KeepCallerSelf(VMExecContext* ctx) {
  VMFrame* frame = ctx->frame;
  if (frame != nullptr && frame->mark == VM_FRAME_MARK) VM_SaveCallerSelf(frame, ctx);
}
// The self and other the caller of a frame runs with, given those the frame's
// own function runs with: how a walk outward from the running function finds
// each level's.
inline void VM_FrameCallerSelf(const VMFrame* frame, CInstance** self, CInstance** other) {
  if (frame->mark == VM_FRAME_MARK_SELF) {
    *self = frame->callerSelf;
    *other = frame->callerOther;
  }
}
// The caller's "Locals", from the caller's frame (null where there is none).
inline QVObjectBase* VM_FrameCallerLocals(const VMFrame* frame) {
  return frame->callerFrame != nullptr ? frame->callerFrame->locals : nullptr;
}

// The position table and source text of the running function and of a
// frame's caller: those of its code record, which no call writes anywhere.
VMCodeBlock* VM_RunningLineTable(const VMExecContext* ctx);
const char* VM_RunningSource(const VMExecContext* ctx);
VMCodeBlock* VM_FrameCallerLineTable(const VMFrame* frame);
const char* VM_FrameCallerSource(const VMFrame* frame);

// Stops the process when the frame does not carry the mark.
void VM_CheckFrame(const VMFrame* frame);

// The entry for a code record reached without a script record.
uint8_t* VM_EnterCode(CCode* code, const char* name, int32_t argumentCount, uint8_t* sp, VMExecContext* ctx,
                      QVObjectBase* locals);
// A call of no script: reported, its arguments give way to undefined.
uint8_t* VM_CallMissingScript(int32_t argumentCount, uint8_t* sp, VMExecContext* ctx);

uint8_t* VM_EnterScript(CScript* script, int32_t argumentCount, uint8_t* sp, VMExecContext* ctx, QVObjectBase* locals);
uint8_t* VM_LeaveFrame(uint8_t* sp, VMExecContext* ctx);
// Releases the count arguments a return leaves, each slot left undefined.
void VM_FreeArguments(RValue* args, int32_t count);

// Frees a try record left in a frame (the try builtins set the releaser).
extern void (*g_VMFreeTryRecord)(void* record);

uint8_t* DoRet(uint32_t word, uint8_t* sp, const uint32_t* operand, VMExecContext* ctx);
uint8_t* DoExit(uint32_t word, uint8_t* sp, const uint32_t* operand, VMExecContext* ctx);
