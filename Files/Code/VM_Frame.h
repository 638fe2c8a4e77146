#pragma once
// Script-to-script calls inside one run: a frame below the callee's arguments
// on the same VM stack, undone by ret, exit or the end of the callee's code.
#include <cstddef>
#include <cstdint>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "Files/Code/RValue.h"
#include "Files/Code/VM_Exec.h"
#include "Files/Code/VM_State.h"

struct CCode;
class CInstance;
struct CScript;
struct VMCodeBlock;

constexpr uint32_t VM_FRAME_MARK = 0xAABBCCDD;

// The caller's frame points into the stack memory; a growing stack moves
// to a larger block and VM_GrowStack moves the links along, walking the
// frames (growth is rare, calls are not). A frame's arguments lie right
// above it, in every frame, the entry frame's too.
struct VMFrame {
  uint32_t mark;
  int32_t padding;  // a whole number of 16-byte slots
  void* tryRecord;  // innermost try handler of this function, owned by the frame
  // The caller's state: the context's fields from pc to locals, in their
  // order, copied as one block by a call and its return.
  int32_t returnPc;
  int32_t returnIndex;  // the instruction number at returnPc
  VMFrame* callerFrame;  // null when there is none
  CInstance* callerSelf;
  CInstance* callerOther;
  VMCodeBlock* callerBody;  // null marks the entry frame
  QVObjectBase* callerLocals;
  // The function's own state, which no return gives back: its caller's is
  // in the caller's frame.
  CCode* code;  // the function's code record
  const char* name;
  int32_t argumentCount;
  int32_t localsSupplied;  // 1: locals given by the caller (or none kept); 0: made here, released here
  int64_t spare;
};
static_assert(sizeof(VMFrame) % 16 == 0, "frames keep the 16-byte slots above them aligned");

constexpr size_t VM_CALLER_STATE_SIZE =
    offsetof(VMExecContext, locals) + sizeof(QVObjectBase*) - offsetof(VMExecContext, pc);
#define KOVRA_SAME_PLACE(frameField, contextField)                                       \
  static_assert(offsetof(VMFrame, frameField) - offsetof(VMFrame, returnPc) ==           \
                    offsetof(VMExecContext, contextField) - offsetof(VMExecContext, pc), \
                "the frame keeps the caller's state in the context's order");
KOVRA_SAME_PLACE(returnIndex, nextIndex)
KOVRA_SAME_PLACE(callerFrame, frame)
KOVRA_SAME_PLACE(callerSelf, self)
KOVRA_SAME_PLACE(callerOther, other)
KOVRA_SAME_PLACE(callerBody, body)
KOVRA_SAME_PLACE(callerLocals, locals)
#undef KOVRA_SAME_PLACE
static_assert(offsetof(VMFrame, callerLocals) + sizeof(QVObjectBase*) - offsetof(VMFrame, returnPc) ==
              VM_CALLER_STATE_SIZE);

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
// makes its own, and its code declares some), and answers them; null for a
// function that has none.
QVObjectBase* VM_MakeDueLocals(VMExecContext* ctx);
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

// A call's save of the caller's state into its frame, and the return's
// restore of it: 16 bytes a move, which the compiler may otherwise turn into
// a string instruction that costs more than the whole call where registers
// are short.
static_assert(VM_CALLER_STATE_SIZE % 16 == 0, "the caller's state moves in 16-byte pieces");
inline void VM_MoveCallerState(uint8_t* to, const uint8_t* from) {
#if defined(__SSE2__)
  for (size_t at = 0; at < VM_CALLER_STATE_SIZE; at += 16)
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + at), _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + at)));
#else
  memcpy(to, from, VM_CALLER_STATE_SIZE);
#endif
}
// The save takes the place the caller goes on at as values: a call writes
// them just before, and a 16-byte load of fields written apart waits for the
// writes to land. The frame link moves on its own, the rest in 16-byte
// pieces, as the return moves it all.
inline void VM_SaveCallerState(VMFrame* frame, const VMExecContext* ctx, int32_t returnPc, int32_t returnIndex) {
  static_assert(offsetof(VMFrame, callerSelf) - offsetof(VMFrame, returnPc) == 16);
  frame->returnPc = returnPc;
  frame->returnIndex = returnIndex;
  frame->callerFrame = ctx->frame;
  uint8_t* to = reinterpret_cast<uint8_t*>(frame) + offsetof(VMFrame, callerSelf);
  const uint8_t* from = reinterpret_cast<const uint8_t*>(ctx) + offsetof(VMExecContext, self);
#if defined(__SSE2__)
  for (size_t at = 0; at < VM_CALLER_STATE_SIZE - 16; at += 16)
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + at), _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + at)));
#else
  memcpy(to, from, VM_CALLER_STATE_SIZE - 16);
#endif
}
inline void VM_RestoreCallerState(VMExecContext* ctx, const VMFrame* frame) {
  VM_MoveCallerState(reinterpret_cast<uint8_t*>(ctx) + offsetof(VMExecContext, pc),
                     reinterpret_cast<const uint8_t*>(frame) + offsetof(VMFrame, returnPc));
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
