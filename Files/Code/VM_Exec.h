#pragma once
// The interpreter: pooled VM stacks, the execution context of one run, and the
// two loops (plain dispatch from the pre-decoded handler array, and the
// debugging loop that dispatches from the words).
#include <atomic>
#include <cstdint>
#include <mutex>

#include "Files/Code/RValue.h"
#include "Files/Code/VM_Decode.h"
#include "Files/Code/VM_State.h"

struct CCode;
class CInstance;
struct VMFrame;

// One running VM_Execute. Lives on the native stack for the length of the run;
// nested runs form a chain through prev/next, the innermost one is published in
// g_pCurrentExec.
struct VMExecContext {
  VMExecContext* next;  // run started from inside this one
  VMExecContext* prev;  // enclosing run
  uint8_t* stackBase;  // the stack grows down from stackBase + stackSize
  // From pc to locals: the running function's state. A call keeps in the
  // callee's frame what its return needs (VM_Frame.h): the position, frame
  // and body, and self and other only where the call changes them; the
  // locals are the running frame's own, kept here as its fast copy. What
  // only the running function's frame needs (its code record, name,
  // argument count and whether it made its locals) is kept there alone,
  // and the arguments lie right above it (VM_Frame.h has the readers).
  int32_t pc;  // byte offset of the next instruction
  int32_t nextIndex;  // number of the next instruction
  VMFrame* frame;  // the running function's frame
  CInstance* self;  // instance or struct
  CInstance* other;
  VMCodeBlock* body;  // the running body: its words and byte length are the ones run
  QVObjectBase* locals;  // the running function's "Locals" object, or null: its frame's, copied
  int32_t stackSize;
  int32_t depth;  // script frames pushed above the entry frame
  int32_t currentPc;  // byte offset of the instruction being executed
  void* extra;  // passed on by the caller of VM_Execute (the arguments object of a method call)
};

// The 32 KB stack chunks, carved 31 at a time from larger pool blocks so that
// nested runs do not allocate. Each thread keeps the last chunk it gave back
// as its spare, which the next run on that thread takes without the lock;
// the counts include the spares, so they move outside the lock too.
struct VMStackPool {
  void* blocks;  // carved pool blocks; each begins with the link
  void* freeList;  // free chunks; each begins with the link
  std::atomic<int32_t> inUse;
  std::atomic<int32_t> freeCount;  // the list's and the threads' spares
  int32_t blockCount;
  std::mutex lock;
};

constexpr int32_t VM_STACK_CHUNK_SIZE = 32768;
constexpr int32_t VM_STACK_CHUNKS_PER_BLOCK = 31;
constexpr uint64_t VM_STACK_POOL_BLOCK_SIZE = 1081360;
constexpr int32_t VM_STACK_LOW_WATER = 1024;
constexpr int32_t VM_STACK_GROW_STEP = 16384;
// No game needs more: beyond it the run reports "stack overflow".
constexpr int64_t VM_STACK_MAX_SIZE = 64 * 1024 * 1024;

extern VMStackPool g_VMStackPool;

void VM_Execute(CCode* code, CInstance* self, CInstance* other, RValue* result, QVObjectBase* locals,
                int32_t argumentCount, RValue* arguments, void* extra = nullptr);

// Whether a code record that only calls a builtin may call it directly: no
// run is current (so no handler, call stack or enclosing try could see the
// difference), no debugger is attached and scripts are not traced.
bool VM_MayCallAlone();
// Calls builtin id (valid, taking no arguments) as a code record's sole
// call.i would, with the state the builtin sees set as the interpreter
// sets it; the result is dropped.
void VM_CallBuiltinAlone(int32_t id, CInstance* self, CInstance* other);

// Grows the stack by at least extra bytes (doubling its size while that stays
// under VM_STACK_MAX_SIZE) when sp has come within the low-water mark of the
// base; every value keeps its distance from the top. Growth past the maximum
// reports "stack overflow" and abandons the run.
uint8_t* VM_GrowStack(uint8_t* sp, VMExecContext* ctx, int32_t extra);

void* VM_StackPoolTake();
// For the length of a pass that runs code many times over (an event on every
// instance): the first chunk a run gives back stays with the thread, counted
// in use, and the next run takes it again without the pool's counts or lock.
// Holds nest; the outermost gives the chunk back.
class VMStackHold {
 public:
  VMStackHold();
  ~VMStackHold();
  VMStackHold(const VMStackHold&) = delete;
  VMStackHold& operator=(const VMStackHold&) = delete;
};
// Any stack memory: a pool chunk goes back to the list, anything else is freed.
void VM_StackPoolGiveBack(void* chunk);
// The stack memory of a run when done: a chunk (one of VM_STACK_CHUNK_SIZE
// bytes, as every stack starts) becomes the thread's spare where it has none.
void VM_StackPoolGiveBack(void* stack, int32_t size);

// Jumps to a byte offset of the running body (branches, returns, catches).
// A target outside the body or inside an operand is an interpreter fault.
void VM_SetPC(VMExecContext* ctx, int32_t target);
// The same, inline for the call path: a valid target costs a bounds test
// and the index-map read; the fault goes through VM_SetPC.
inline void VM_SetPCInline(VMExecContext* ctx, int32_t target) {
  int32_t index = -1;
  if (target >= 0 && target <= ctx->body->length && (target & 3) == 0) index = ctx->body->indexMap[target >> 2];
  if (index < 0) {
    VM_SetPC(ctx, target);
    return;
  }
  ctx->pc = target;
  ctx->nextIndex = index;
}

// The block's handlers, decoding it first when it is not yet decoded.
inline VMHandler* VM_DecodedHandlers(VMCodeBlock* body) {
  return body->handlers != nullptr ? body->handlers : VM_DecodeCodeBlock(body);
}

// The loops; VM_Execute picks one.
void VM_Loop(VMExecContext* ctx, RValue* result);
// Where VM_Loop runs each inline form, by form number (VM_FORM_COUNT
// entries): the decoder gives every instruction its form's, so that the
// loop moves on with one load.
const void* const* VM_FormEntryPoints();
// Where the loop runs the given variant of a run form (VM_RunVariantAt),
// null where it has none.
const void* VM_RunVariantEntryPoint(uint8_t form, int variant);
// Where VM_Loop enters a body whose instructions name laid-out locals, at
// any instruction: the frame's own are made before that instruction runs.
const void* VM_EnterLocalsEntryPoint();
void VM_DebugLoop(VMExecContext* ctx, RValue* result, bool release);

// Runs one word through the generic table (breakpoints, the debugging loop).
uint8_t* VM_ExecuteInstruction(uint32_t word, uint8_t* sp, VMExecContext* ctx);
// The source position of the running function at its current instruction
// (-1 without a line table), and the depth of the whole chain of runs: what
// a step starts from and is measured against.
int32_t VM_CurrentLine(const VMExecContext* ctx);
int32_t VM_CallDepth(const VMExecContext* ctx);

// The top of the running stack memory (frames and arguments are kept as distances from it).
inline uint8_t* VM_StackTop(const VMExecContext* ctx) { return ctx->stackBase + ctx->stackSize; }
// The distance of p below the top, which stays when the stack grows.
inline int32_t VM_OffsetFromTop(const VMExecContext* ctx, const void* p) {
  return static_cast<int32_t>(VM_StackTop(ctx) - static_cast<const uint8_t*>(p));
}

// Makes a "Locals" activation object of the given capacity (null for 0).
QVObjectBase* VM_MakeLocals(int32_t count);
// Releases a locals object this interpreter made.
void VM_ReleaseLocals(QVObjectBase* locals);
