#include "Files/Code/VM_Exec.h"

#include "Platform/FrameClock.h"
#include "Files/Code/RValue.h"

#include <chrono>
#include <cstring>

#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Exception.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_Main.h"
#include "Files/Code/RefString.h"
#include "Files/Code/VM_FastForms.h"
#include "Files/Code/VM_Frame.h"
#include "Files/Code/VM_FrameInline.h"
#include "Files/Code/VM_Instruction.h"
#include "Files/Code/VM_Ops.h"
#include "Files/Code/VM_Ops_With.h"
#include "Files/Code/Code_DebugHooks.h"
#include "Host/Crash/StackGuard.h"
#include "Platform/MemoryManager.h"
#include "Files/Base/Console.h"
#include "Files/Code/ScriptArray.h"
#include "Platform/MemoryStats.h"
#include "Files/Code/Code_Runner.h"
#include "Files/Code/Code_ScriptTable.h"
#include "Files/ScriptObject/GC_State.h"
#include "Files/ScriptObject/LocalsPool.h"
#include "Files/ScriptObject/QVObjectBase.h"
#include "Platform/FrameClock.h"

VMStackPool g_VMStackPool;

namespace {

constexpr uint32_t kPoolCarvedRange = 1048576;
constexpr uint32_t kPoolHeader = 16;

void ReportAllocFailure(uint64_t bytes) {
  QVError("Memory allocation failed: Attempting to allocate %llu bytes\n", static_cast<unsigned long long>(bytes));
}

// Moves a pointer of the old stack memory to the same distance from the top of
// the new one.
template <typename T>
T* Relocate(T* p, uintptr_t oldBase, uintptr_t oldTop, uintptr_t newTop) {
  uintptr_t a = reinterpret_cast<uintptr_t>(p);
  if (p == nullptr || a < oldBase || a > oldTop) return p;
  return reinterpret_cast<T*>(newTop - (oldTop - a));
}

// A run is abandoned (after a suppressed interpreter fault, or a failed
// allocation) by moving to the end of its code with no frames counted.
void Abandon(VMExecContext* ctx) {
  ctx->pc = ctx->body->length;
  ctx->depth = 0;
}

}  // namespace

// ---- stack pool ---------------------------------------------------------

namespace {

void PublishFreeCount(int32_t freeCount) { g_VMStackChunkFreeCount.store(freeCount, std::memory_order_relaxed); }

// Pushes a chunk onto the free list; the caller holds the lock.
void PushFreeLocked(VMStackPool& pool, void* chunk) {
  *static_cast<void**>(chunk) = pool.freeList;
  pool.freeList = chunk;
}

// The thread's spare chunk, counted free; a thread that ends gives it back
// to the list. Under a VMStackHold (which ends before its thread does) also
// the held chunk, counted in use whether a run has it (heldTaken) or not.
struct SpareChunk {
  void* chunk = nullptr;
  void* held = nullptr;
  bool heldTaken = false;
  int32_t holds = 0;
  ~SpareChunk() {
    if (chunk == nullptr) return;
    std::lock_guard<std::mutex> guard(g_VMStackPool.lock);
    PushFreeLocked(g_VMStackPool, chunk);
    chunk = nullptr;
  }
};
thread_local SpareChunk t_spare;

}  // namespace

VMStackHold::VMStackHold() { ++t_spare.holds; }

VMStackHold::~VMStackHold() {
  SpareChunk& t = t_spare;
  if (--t.holds > 0 || t.held == nullptr) return;
  void* held = t.held;
  const bool taken = t.heldTaken;
  t.held = nullptr;
  t.heldTaken = false;
  // One a run still has goes back with that run.
  if (!taken) VM_StackPoolGiveBack(held, VM_STACK_CHUNK_SIZE);
}

void* VM_StackPoolTake() {
  VMStackPool& pool = g_VMStackPool;
  SpareChunk& t = t_spare;
  if (t.held != nullptr && !t.heldTaken) {
    t.heldTaken = true;
    return t.held;
  }
  if (void* spare = t.chunk; spare != nullptr) [[likely]] {
    t.chunk = nullptr;
    pool.inUse.fetch_add(1, std::memory_order_relaxed);
    PublishFreeCount(pool.freeCount.fetch_sub(1, std::memory_order_relaxed) - 1);
    return spare;
  }
  std::unique_lock<std::mutex> guard(pool.lock);
  if (pool.freeList == nullptr) {
    auto* block = static_cast<uint8_t*>(MemoryManager::Alloc(VM_STACK_POOL_BLOCK_SIZE, __FILE__, __LINE__, false));
    if (block == nullptr) {
      guard.unlock();
      ReportAllocFailure(VM_STACK_POOL_BLOCK_SIZE);
      return nullptr;
    }
    memset(block + kPoolHeader, 0x78, VM_STACK_POOL_BLOCK_SIZE - kPoolHeader);
    *reinterpret_cast<void**>(block) = pool.blocks;
    pool.blocks = block;
    ++pool.blockCount;
    uintptr_t first = (reinterpret_cast<uintptr_t>(block) + 32784) & ~static_cast<uintptr_t>(VM_STACK_CHUNK_SIZE - 1);
    // Pushed last to first so the lowest chunk is taken first.
    for (int i = VM_STACK_CHUNKS_PER_BLOCK - 1; i >= 0; --i) {
      PushFreeLocked(pool, reinterpret_cast<void*>(first + static_cast<uintptr_t>(i) * VM_STACK_CHUNK_SIZE));
    }
    pool.freeCount.fetch_add(VM_STACK_CHUNKS_PER_BLOCK, std::memory_order_relaxed);
  }
  void* chunk = pool.freeList;
  pool.freeList = *static_cast<void**>(chunk);
  pool.inUse.fetch_add(1, std::memory_order_relaxed);
  PublishFreeCount(pool.freeCount.fetch_sub(1, std::memory_order_relaxed) - 1);
  return chunk;
}

void VM_StackPoolGiveBack(void* chunk) {
  if (chunk == nullptr) return;
  // The held chunk a run leaves when its stack grows waits for the next run.
  if (chunk == t_spare.held) {
    t_spare.heldTaken = false;
    return;
  }
  VMStackPool& pool = g_VMStackPool;
  std::unique_lock<std::mutex> guard(pool.lock);
  uintptr_t a = reinterpret_cast<uintptr_t>(chunk);
  for (void* block = pool.blocks; block != nullptr; block = *static_cast<void**>(block)) {
    uintptr_t start = reinterpret_cast<uintptr_t>(block) + kPoolHeader;
    if (a >= start && a < start + kPoolCarvedRange) {
      PushFreeLocked(pool, chunk);
      pool.inUse.fetch_sub(1, std::memory_order_relaxed);
      PublishFreeCount(pool.freeCount.fetch_add(1, std::memory_order_relaxed) + 1);
      return;
    }
  }
  guard.unlock();
  MemoryManager::Free(chunk);
}

void VM_StackPoolGiveBack(void* stack, int32_t size) {
  SpareChunk& t = t_spare;
  // Every stack starts as a chunk and only grows into other memory.
  if (stack != nullptr && size == VM_STACK_CHUNK_SIZE && t.holds > 0) {
    if (stack == t.held) {
      t.heldTaken = false;
      return;
    }
    // Kept as it is, counted in use, for the next run of the pass.
    if (t.held == nullptr) {
      t.held = stack;
      t.heldTaken = false;
      return;
    }
  }
  if (stack == nullptr || size != VM_STACK_CHUNK_SIZE || t.chunk != nullptr) {
    VM_StackPoolGiveBack(stack);
    return;
  }
  VMStackPool& pool = g_VMStackPool;
  t.chunk = stack;
  pool.inUse.fetch_sub(1, std::memory_order_relaxed);
  PublishFreeCount(pool.freeCount.fetch_add(1, std::memory_order_relaxed) + 1);
}

// ---- stack growth -------------------------------------------------------

uint8_t* VM_GrowStack(uint8_t* sp, VMExecContext* ctx, int32_t extra) {
  if (sp >= ctx->stackBase + VM_STACK_LOW_WATER) return sp;
  const uint64_t size = static_cast<uint64_t>(ctx->stackSize);
  uint64_t newSize = size + static_cast<uint64_t>(extra);
  if (newSize > static_cast<uint64_t>(VM_STACK_MAX_SIZE)) {
    // Runaway recursion: stop it here rather than after gigabytes of copies.
    VMError(ctx, "stack overflow");
    Abandon(ctx);
    return sp;
  }
  // Doubling keeps the copying of a deep recursion linear in its depth.
  if (newSize < 2 * size) newSize = 2 * size < static_cast<uint64_t>(VM_STACK_MAX_SIZE) ? 2 * size : VM_STACK_MAX_SIZE;
  extra = static_cast<int32_t>(newSize - size);
  auto* grown = static_cast<uint8_t*>(MemoryManager::Alloc(newSize, __FILE__, __LINE__, false));
  if (grown == nullptr) {
    ReportAllocFailure(newSize);
    Abandon(ctx);
    return sp;
  }
  uint8_t* oldBase = ctx->stackBase;
  memcpy(grown + extra, oldBase, static_cast<size_t>(ctx->stackSize));
  uintptr_t ob = reinterpret_cast<uintptr_t>(oldBase);
  uintptr_t ot = ob + static_cast<uintptr_t>(ctx->stackSize);
  uintptr_t nt = reinterpret_cast<uintptr_t>(grown) + newSize;
  sp = Relocate(sp, ob, ot, nt);
  ctx->frame = Relocate(ctx->frame, ob, ot, nt);
  // The frames' links to their callers, in the new memory; a frame without
  // its mark ends the walk (the run stops at it anyway).
  for (VMFrame* f = ctx->frame; f != nullptr && VM_FrameMarked(f->mark); f = f->callerFrame) {
    f->callerFrame = Relocate(f->callerFrame, ob, ot, nt);
  }
  g_Arguments = Relocate(g_Arguments, ob, ot, nt);
  if (g_CatchState.context == ctx) g_CatchState.stackPosition = Relocate(g_CatchState.stackPosition, ob, ot, nt);
  ctx->stackBase = grown;
  ctx->stackSize = static_cast<int32_t>(newSize);
  VM_StackPoolGiveBack(oldBase);
  return sp;
}

// ---- program counter ----------------------------------------------------

void VM_SetPC(VMExecContext* ctx, int32_t target) {
  int32_t index = -1;
  if (target >= 0 && target <= ctx->body->length && (target & 3) == 0) index = ctx->body->indexMap[target >> 2];
  if (index < 0) {
    VMError(ctx, "Execution Error - jump to invalid code offset %d", target);
    Abandon(ctx);
    ctx->nextIndex = ctx->body->indexMap[ctx->body->length >> 2];
    return;
  }
  ctx->pc = target;
  ctx->nextIndex = index;
}

// ---- locals -------------------------------------------------------------

QVObjectBase* VM_MakeLocals(int32_t count) {
  if (count <= 0) return nullptr;
  QVObjectBase* locals = GC_TakePooledLocals(static_cast<uint32_t>(count));
  // One left laid out for a body waits with its unset members: these
  // locals start with none.
  if (locals != nullptr && locals->m_members != nullptr && locals->m_members->count != 0)
    locals->FreeSlots(true, nullptr);
  if (locals == nullptr) {
    locals = QVObjectBase::Alloc(static_cast<uint32_t>(count), VALUE_UNSET, 0);
    if (locals == nullptr) return nullptr;
    locals->m_flags |= OBJFLAG_FRAME_LOCALS;
  }
  locals->m_class = "Locals";
  return locals;
}

namespace {

[[gnu::noinline]] void ReleaseLocalsNotLaidOut(QVObjectBase* locals) {
  if (GC_PoolLocals(locals)) return;
  // Out of the collector's generation sets first, so no set keeps a pointer
  // to a freed object.
  for (int32_t g = 0; g <= locals->m_generation && g < GC_GENERATION_COUNT; ++g) {
    g_GCGenerations[g].objects.Remove(locals);
  }
  GC_FreeObjectSlot(locals, true);
}

}  // namespace

void VM_ReleaseLocals(QVObjectBase* locals) {
  if (locals == nullptr) return;
  // A frame's own locals wait, registered and empty, for the next call.
  // Most returns give back a record still laid out: that path calls
  // nothing, so it saves no register.
  if (GC_PoolLaidOutLocals(locals)) return;
  ReleaseLocalsNotLaidOut(locals);
}

// ---- frames left behind -------------------------------------------------

namespace {

// Leaves every frame above the entry frame, releasing what they own. Normally
// ret and the exception dispatcher have done that; after an abandoned run or a
// native exception crossing the loop the frames are still there.
uint8_t* UnwindToEntry(VMExecContext* ctx, uint8_t* sp, int32_t entryFrameOffset) {
  while (ctx->frame != nullptr && reinterpret_cast<uint8_t*>(ctx->frame) != VM_StackTop(ctx) - entryFrameOffset) {
    // A broken frame cannot be walked; its memory goes back with the stack.
    if (ctx->frame->callerBody == nullptr || !VM_FrameMarked(ctx->frame->mark)) break;
    sp = VM_LeaveFrame(sp, ctx);
  }
  // Try blocks the run's own code left without unhooking them.
  if (ctx->frame != nullptr && VM_FrameMarked(ctx->frame->mark) && ctx->frame->tryRecord != nullptr) {
    void* record = ctx->frame->tryRecord;
    ctx->frame->tryRecord = nullptr;
    if (g_VMFreeTryRecord != nullptr) g_VMFreeTryRecord(record);
  }
  ctx->depth = 0;
  return sp;
}

// The end of both loops: the value on top becomes the result, the stack goes
// back to the pool.
void FinishLoop(VMExecContext* ctx, uint8_t* sp, RValue* result, int32_t savedArgumentCount, int32_t entryFrameOffset) {
  // Most runs end in their entry frame with no try block left open: nothing
  // to unwind.
  const VMFrame* entry = ctx->frame;
  if (entry == nullptr || reinterpret_cast<const uint8_t*>(entry) != VM_StackTop(ctx) - entryFrameOffset ||
      entry->tryRecord != nullptr) [[unlikely]]
    sp = UnwindToEntry(ctx, sp, entryFrameOffset);
  else
    ctx->depth = 0;
  g_ArgumentCount = savedArgumentCount;
  uint8_t* frame = reinterpret_cast<uint8_t*>(ctx->frame);
  if (result != nullptr && frame != nullptr && frame - sp >= static_cast<ptrdiff_t>(sizeof(RValue))) {
    memcpy(static_cast<void*>(result), sp, sizeof(RValue));
  }
  VM_StackPoolGiveBack(ctx->stackBase, ctx->stackSize);
  ctx->stackBase = nullptr;
  ctx->frame = nullptr;
}

// After each instruction, both loops: a pending exception that this run
// catches resumes it at the handler, with the thrown value pushed on the
// handler's stack; one caught further out ends this run.
enum class PendingOutcome { None, Resume, Leave };

PendingOutcome TakePendingException(VMExecContext* ctx, uint8_t*& sp) {
  if (!g_ExceptionPending) return PendingOutcome::None;
  if (g_CatchState.context != ctx) return PendingOutcome::Leave;
  g_ExceptionPending = false;
  sp = g_CatchState.stackPosition - sizeof(RValue);
  // The slot keeps its own reference: the dispatcher still holds its copy.
  memcpy(sp, static_cast<const void*>(&g_ExceptionValue), sizeof(RValue));
  CopyRValue(reinterpret_cast<RValue*>(sp), &g_ExceptionValue);
  g_ArgumentCount = g_CatchState.argumentCount;
  g_Arguments = g_CatchState.arguments;
  if (g_CatchState.contextDepth >= 0 && g_CatchState.contextDepth <= g_ContextStack.count) {
    g_ContextStack.count = g_CatchState.contextDepth;
  }
  return PendingOutcome::Resume;
}

// What a native exception skips on its way out of a builtin.
struct LoopEntryState {
  BuiltinFunction* builtin;
};

// A script exception thrown natively inside this run, while some run has a
// try handler: the dispatcher picks the handler, then the pending exception
// is taken as after a throw builtin.
PendingOutcome CatchNativeException(VMExecContext* ctx, uint8_t*& sp, QVKRLException& ex, const LoopEntryState& entry) {
  g_pCurrentExec = ctx;
  g_pCurrentBuiltin = entry.builtin;
  VM_CatchException(&ex.value);
  FreeRValue(&ex.value);
  return TakePendingException(ctx, sp);
}

// The running block as the hot loop keeps it: the context's fields in
// locals. Inline forms change only pc and the instruction number, which are
// written back before every handler call; handlers may change any field, so
// all are read again after the call.
struct LoopRegisters {
  // Both pointer-wide, so that indexing by them takes no sign extension.
  intptr_t pc;
  intptr_t index;  // number of the instruction at pc
  const uint32_t* words;
  // Its length, forms, slot caches and branch targets are read through it
  // where they are used: a switch of blocks (each call and return of a
  // method) then loads no more than the body, and the loads in its place
  // cost what the reloads of those fields from the native stack cost.
  const VMCodeBlock* body;
  // The stamp of the locals' member map (vmfast::LocalsStamp): only
  // handlers add the map, change its structure or the locals.
  uint64_t localsStamp;
  uint8_t* lowWater;
  // Whether the run is on the main thread, for the write barriers of the
  // inline pushes. A run stays on its thread, and the main thread is marked
  // at start-up, before any script runs: asked once per entry to the loop.
  bool mainThread;

  // The context's body (which the loop reads only): what a call's frame
  // keeps for the return, with no load.
  VMCodeBlock* RunningBody() const { return const_cast<VMCodeBlock*>(body); }
  // The running function's locals as the inline forms take them.
  vmfast::LocalsView Locals(VMExecContext* ctx) const { return vmfast::LocalsView{localsStamp, &ctx->locals}; }

  // The word at a byte offset of the block: pc is a whole number of words,
  // and the byte address takes no shift.
  const uint32_t* At(intptr_t offset) const {
    return reinterpret_cast<const uint32_t*>(reinterpret_cast<const uint8_t*>(words) + offset);
  }

  void Load(const VMExecContext* ctx, int32_t instruction) {
    LoadBlock(ctx, instruction);
    lowWater = ctx->stackBase + VM_STACK_LOW_WATER;
  }
  // Where the stack memory stayed where it was: an inline call or return.
  void LoadBlock(const VMExecContext* ctx, int32_t instruction) {
    pc = ctx->pc;
    index = instruction;
    words = ctx->body->words;
    body = ctx->body;
    localsStamp = vmfast::LocalsStamp(ctx->locals);
  }

  // After a handler. A handler that left the running body as it was changed
  // at most the pc, the locals and the stack memory.
  void Reload(const VMExecContext* ctx) {
    if (ctx->body != body) {
      Load(ctx, ctx->nextIndex);
      return;
    }
    pc = ctx->pc;
    index = ctx->nextIndex;
    localsStamp = vmfast::LocalsStamp(ctx->locals);
    lowWater = ctx->stackBase + VM_STACK_LOW_WATER;
  }
  // After an inline call or return, which moves no stack memory; a
  // recursive call stays in the block it was made from.
  void ReloadAfterFrameChange(const VMExecContext* ctx) {
    if (ctx->body != body) {
      LoadBlock(ctx, ctx->nextIndex);
      return;
    }
    pc = ctx->pc;
    index = ctx->nextIndex;
    localsStamp = vmfast::LocalsStamp(ctx->locals);
  }
  // After an entry the loop makes itself, which gives the callee no locals
  // yet: the callee's body, where it starts and that instruction's number.
  // A recursive call stores the body and words it has already: a test for
  // it cost every other call two instructions, and gcc laid the recursive
  // path out far from the entry's.
  void Enter(const VMCodeBlock* calleeBody, intptr_t entryPc, intptr_t entryIndex) {
    body = calleeBody;
    words = calleeBody->words;
    pc = entryPc;
    index = entryIndex;
    localsStamp = vmfast::kNoLocalsStamp;
  }
  // After a return the loop makes itself, from what the frame kept: the
  // same as ReloadAfterFrameChange once the frame's state is back in place.
  void Return(const VMCodeBlock* callerBody, intptr_t returnPc, intptr_t returnIndex, QVObjectBase* callerLocals) {
    if (callerBody != body) {
      body = callerBody;
      words = callerBody->words;
    }
    pc = returnPc;
    index = returnIndex;
    localsStamp = vmfast::LocalsStamp(callerLocals);
  }
};

// call.i of script id as its handler makes it, by the common entry, the
// caller going on at returnPc (instruction returnIndex); null with nothing
// changed where the handler must do more (a missing script, a patched word
// among them).
inline uint8_t* EnterScript(uint32_t word, const uint32_t* operand, uint8_t* sp, VMExecContext* ctx, int32_t returnPc,
                            int32_t returnIndex, const uint8_t* lowWater) {
  if (VM_Opcode(word) == VMOP_BREAK) [[unlikely]]
    return nullptr;
  CScript* script = Script_Get(static_cast<int32_t>(*operand) - FUNCTION_ID_SCRIPT_BASE);
  if (script == nullptr) [[unlikely]]
    return nullptr;
  return VM_TryEnterCodeInline(script->code, script->name, VM_CallArgCount(word), sp, ctx, nullptr, returnPc,
                               returnIndex, lowWater);
}

// push.l.v s, push.l.v s, push.v stacktop.m and call.v (its word at
// operand[5]), the call entered as the four leave it: s a struct (or an
// instance) in a local, m its own member holding a script function the
// loop's entry takes, with self s. Null, with nothing changed, where any of
// the four needs more. The values the pushes would leave are where the
// frame goes; their write barriers are the caller's to pass (LocalMethodBarriers),
// with the struct and the function answered in *self and *callee.
inline uint8_t* EnterLocalMethod(uint8_t* sp, const uint32_t* operand, vmfast::LocalsView members,
                                 VMLocalSlotCache* slots, VMExecContext* ctx, VMCodeBlock* callerBody, int32_t returnPc,
                                 int32_t returnIndex, const uint8_t* lowWater, const FunctionEntryCache** entered,
                                 QVObjectBase** self, QVObjectBase** calleeOut) {
  QVObjectBase* object;
  const RValue* member = vmfast::LocalMember<true>(operand, members, slots[0], operand + 4, slots[2], &object);
  if (member == nullptr) return nullptr;
  QVObjectBase* callee = member->pObj;
  auto* fn = static_cast<FunctionObject*>(callee);
  const int32_t argc = VM_CallArgCount(operand[5]);
  const FunctionEntryCache* entry = VM_FunctionEntryFor(fn, argc, sp, lowWater);
  if (entry == nullptr) return nullptr;
  *entered = entry;
  *self = object;
  *calleeOut = callee;
  return VM_EnterFunction(*entry, reinterpret_cast<CInstance*>(object), argc, sp, ctx, callerBody, returnPc,
                          returnIndex);
}

// The write barriers of the two pushes of the struct and of the member read
// that EnterLocalMethod stands for, and the read's clear error flags. Passed
// once the call is entered, which neither collects nor reads them: fewer
// values live across the barriers' calls.
inline void LocalMethodBarriers(bool mainThread, QVObjectBase* self, QVObjectBase* callee) {
  GC_WriteBarrierOnThread(mainThread, GetContextStackTop(), self);
  GC_WriteBarrierOnThread(mainThread, GetContextStackTop(), self);
  g_InstanceNotFound = false;
  ArrayIndexError.flag = 0;
  GC_WriteBarrierOnThread(mainThread, nullptr, callee);
}

// Runs the instructions of the current block from ctx->pc until the block
// ends or a pending exception stops it. The forms of VM_FastForms.h run
// inline; every other instruction, and every case an inline form leaves,
// goes to its handler with the context up to date. Each form dispatches the
// next instruction itself (computed goto), so that the processor predicts
// the successor of each form separately, from the entry point the decoder
// gave the instruction. Called without a context, it only hands out those
// entry points (the labels are its own: it is never inlined nor cloned).
const void* const* g_FormEntryPoints = nullptr;
const void* const* g_RunVariantEntryPoints = nullptr;
const void* g_EnterLocalsEntryPoint = nullptr;

// The fused runs (VM_FastForms.h), each by the family of its variants
// (VM_RunVariantAt), the macro that makes its label, the label, its shape
// and kind, and the form it falls back to. EACH(variantLabel, n, op, ...)
// is expanded once for each of a run's variants: the label is the run's own
// with _v and the variant's number.
#define KOVRA_VARIANT(EACH, label, n, opOf, ...) EACH(label##_v##n, n, opOf(n), __VA_ARGS__)
#define KOVRA_FOUR_VARIANTS(EACH, label, opOf, a, b, c, d, ...) \
  KOVRA_VARIANT(EACH, label, a, opOf, __VA_ARGS__)              \
  KOVRA_VARIANT(EACH, label, b, opOf, __VA_ARGS__)              \
  KOVRA_VARIANT(EACH, label, c, opOf, __VA_ARGS__)              \
  KOVRA_VARIANT(EACH, label, d, opOf, __VA_ARGS__)
#define KOVRA_ARITH_VARIANTS(EACH, label, ...) KOVRA_FOUR_VARIANTS(EACH, label, VM_RunArithOp, 0, 1, 2, 3, __VA_ARGS__)
#define KOVRA_ARITH_POP_VARIANTS(EACH, label, ...) \
  KOVRA_ARITH_VARIANTS(EACH, label, __VA_ARGS__)   \
  KOVRA_FOUR_VARIANTS(EACH, label, VM_RunArithOp, 4, 5, 6, 7, __VA_ARGS__)
#define KOVRA_LOGIC_VARIANTS(EACH, label, ...)              \
  KOVRA_VARIANT(EACH, label, 0, VM_RunLogicOp, __VA_ARGS__) \
  KOVRA_VARIANT(EACH, label, 1, VM_RunLogicOp, __VA_ARGS__) \
  KOVRA_VARIANT(EACH, label, 2, VM_RunLogicOp, __VA_ARGS__)
#define KOVRA_BRANCH_VARIANTS(EACH, label, ...)                            \
  KOVRA_FOUR_VARIANTS(EACH, label, VM_RunBranchOp, 0, 1, 2, 3, __VA_ARGS__) \
  KOVRA_FOUR_VARIANTS(EACH, label, VM_RunBranchOp, 4, 5, 6, 7, __VA_ARGS__) \
  KOVRA_FOUR_VARIANTS(EACH, label, VM_RunBranchOp, 8, 9, 10, 11, __VA_ARGS__)
#define KOVRA_LOCAL_KINDS(X, family, label, shape)                                \
  X(family, KOVRA_LOCAL_RUN, label##_l, shape, VM_RUN_LOCAL, push_local)          \
  X(family, KOVRA_LOCAL_RUN, label##_i, shape, VM_RUN_IMMEDIATE, push_local)      \
  X(family, KOVRA_LOCAL_RUN, label##_d, shape, VM_RUN_DOUBLE, push_local)
#define KOVRA_CONST_KINDS(X, family, label, shape)                                \
  X(family, KOVRA_CONST_RUN, label##_i, shape, VM_RUN_IMMEDIATE, push_immediate)  \
  X(family, KOVRA_CONST_RUN, label##_d, shape, VM_RUN_DOUBLE, push_8)
#define KOVRA_ARGUMENT_KINDS(X, family, label, shape)                             \
  X(family, KOVRA_ARGUMENT_RUN, label##_i, shape, VM_RUN_IMMEDIATE, push_argument) \
  X(family, KOVRA_ARGUMENT_RUN, label##_d, shape, VM_RUN_DOUBLE, push_argument)
#define KOVRA_RUNS(X)                                                        \
  KOVRA_LOCAL_KINDS(X, ARITH, local_arith, VM_FORM_LOCAL_ARITH)              \
  KOVRA_LOCAL_KINDS(X, ARITH_POP, local_arith_pop, VM_FORM_LOCAL_ARITH_POP)  \
  KOVRA_LOCAL_KINDS(X, BRANCH, local_set_branch, VM_FORM_LOCAL_SET_BRANCH)   \
  KOVRA_LOCAL_KINDS(X, LOGIC, local_logic, VM_FORM_LOCAL_LOGIC)              \
  KOVRA_CONST_KINDS(X, ARITH, const_arith, VM_FORM_CONST_ARITH)              \
  KOVRA_CONST_KINDS(X, ARITH, const_arith_pop, VM_FORM_CONST_ARITH_POP)      \
  KOVRA_CONST_KINDS(X, BRANCH, const_set_branch, VM_FORM_CONST_SET_BRANCH)   \
  KOVRA_CONST_KINDS(X, LOGIC, const_logic, VM_FORM_CONST_LOGIC)              \
  KOVRA_ARGUMENT_KINDS(X, ARITH, argument_arith, VM_FORM_ARGUMENT_ARITH)     \
  KOVRA_ARGUMENT_KINDS(X, BRANCH, argument_set_branch, VM_FORM_ARGUMENT_SET_BRANCH)

// The single forms that also have an entry per operator of their
// arithmetic (VM_RunVariantAt): the macro that makes each label, the form's
// own label, and the form.
#define KOVRA_OPERATOR_FORMS(X)                                \
  X(KOVRA_ARITH_POP, arith_pop, VM_FORM_ARITH_POP)             \
  X(KOVRA_ELEMENT_ARITH, element_arith, VM_FORM_ELEMENT_ARITH) \
  X(KOVRA_ELEMENT_ARITH_POP, element_arith_pop, VM_FORM_ELEMENT_ARITH_POP)

[[gnu::noinline, gnu::noclone]] PendingOutcome RunInstructions(VMExecContext* ctx, uint8_t*& spInOut) {
  // The single forms, in the order of VMFastForm.
  static const void* const kSingleForms[] = {
      &&call,
      &&push_local,
      &&pop_local,
      &&push_immediate,
      &&push_8,
      &&conv_int_to_var,
      &&add,
      &&sub,
      &&mul,
      &&div,
      &&set,
      &&b,
      &&bt,
      &&bf,
      &&set_branch,
      &&block_end,
      &&ret_var,
      &&push_argument,
      &&push_local_element,
      &&push_self,
      &&push_stacktop,
      &&logic,
      &&conv_v_i,
      &&conv_v_d,
      &&conv_v_b,
      &&conv_d_v,
      &&conv_d_i,
      &&conv_i_d,
      &&conv_element,
      &&pop_self,
      &&call_value,
      &&push_local_member,
      &&call_script,
      &&arith_pop,
      &&element_arith,
      &&element_arith_pop,
      &&popz,
      &&push_local_pair,
      &&call_local_method,
      &&call,
  };
  static_assert(sizeof kSingleForms / sizeof kSingleForms[0] == VM_FORM_LOCAL_ARITH, "one label per single form");
  if (ctx == nullptr) [[unlikely]] {
    // Every form's label; a run form no run has calls the handler.
    static const void* forms[VM_FORM_COUNT];
    for (int form = 0; form < VM_FORM_COUNT; ++form)
      forms[form] = form < VM_FORM_LOCAL_ARITH ? kSingleForms[form] : &&call;
#define KOVRA_FORM_RUN(family, RUN, label, shape, kind, fallback) forms[VM_RunForm(shape, kind)] = &&label;
    KOVRA_RUNS(KOVRA_FORM_RUN)
#undef KOVRA_FORM_RUN
    g_FormEntryPoints = forms;
    // By form, null where a form has no such variant.
    static const void* variants[VM_FORM_COUNT][VM_RUN_VARIANTS] = {};
#define KOVRA_ENTRY_VARIANT(variantLabel, n, op, RUN, shape, kind, fallback) \
  variants[VM_RunForm(shape, kind)][n] = &&variantLabel;
#define KOVRA_ENTRY_RUN(family, RUN, label, shape, kind, fallback) \
  KOVRA_##family##_VARIANTS(KOVRA_ENTRY_VARIANT, label, RUN, shape, kind, fallback)
    KOVRA_RUNS(KOVRA_ENTRY_RUN)
#undef KOVRA_ENTRY_RUN
#undef KOVRA_ENTRY_VARIANT
#define KOVRA_ENTRY_OPERATOR_VARIANT(variantLabel, n, op, BODY, form) variants[form][n] = &&variantLabel;
#define KOVRA_ENTRY_OPERATOR_FORM(BODY, label, form) \
  KOVRA_ARITH_VARIANTS(KOVRA_ENTRY_OPERATOR_VARIANT, label, BODY, form)
    KOVRA_OPERATOR_FORMS(KOVRA_ENTRY_OPERATOR_FORM)
#undef KOVRA_ENTRY_OPERATOR_FORM
#undef KOVRA_ENTRY_OPERATOR_VARIANT
    g_RunVariantEntryPoints = &variants[0][0];
    g_EnterLocalsEntryPoint = &&enter_locals;
    return PendingOutcome::None;
  }
  uint8_t* sp = spInOut;
  LoopRegisters r;
  uint32_t word;
  const uint32_t* operand;
  VMBranchTarget jumpTo;
  // Within a fused run: the instruction that follows, and the operands.
  int32_t nextPc;
  bool compared, taken;
  vmfast::RunStep step;
  r.Load(ctx, ctx->body->indexMap[ctx->pc >> 2]);
  r.mainThread = host::IsMainThread();

// Each form reads its instruction word and operand itself (KOVRA_LOAD_WORD),
// so the place after the last instruction, whose end form reads none, needs
// no test of its own before the jump.
#define KOVRA_LOAD_WORD()     \
  do {                        \
    operand = r.At(r.pc) + 1; \
    word = operand[-1];       \
  } while (0)
#define KOVRA_DISPATCH()                  \
  do {                                    \
    if (r.pc >= r.body->length) goto end; \
    if (sp < r.lowWater) goto grow;       \
    goto* r.body->formEntries[r.index];   \
  } while (0)
// Where the loop itself moved to the next instruction or to a branch
// target, the instruction number is that of pc, and the place after the
// last instruction has the end form: no length check is due. After a fused
// run, which checked the room for its pushes and left the stack no deeper
// than that, not even the stack check (KOVRA_DISPATCH_IN_ROOM).
#define KOVRA_DISPATCH_IN_ROOM() goto* r.body->formEntries[r.index]
#define KOVRA_DISPATCH_IN_BLOCK()   \
  do {                              \
    if (sp < r.lowWater) goto grow; \
    KOVRA_DISPATCH_IN_ROOM();       \
  } while (0)
// After an entry the loop makes itself, which gives the callee no locals
// yet: a body whose instructions name locals has its own made first
// (enter_locals), by the entry the decoder gave it; any other pays nothing.
#define KOVRA_DISPATCH_ENTERED() goto* r.body->callEntries[r.index]
#define KOVRA_NEXT(form)         \
  do {                           \
    r.pc += VM_FormLength(form); \
    ++r.index;                   \
    KOVRA_DISPATCH_IN_BLOCK();   \
  } while (0)

  KOVRA_DISPATCH();

push_local:
  KOVRA_LOAD_WORD();
  if (!vmfast::PushLocal(sp, operand, r.Locals(ctx), r.body->localSlots[r.index], r.mainThread)) goto call;
  KOVRA_NEXT(VM_FORM_PUSH_LOCAL);
// The second push is the next instruction of the block; where it cannot run
// inline, the first has run and the second goes its own way.
push_local_pair:
  KOVRA_LOAD_WORD();
  if (sp - 32 < r.lowWater) [[unlikely]]
    goto push_local;
  if (!vmfast::PushLocal(sp, operand, r.Locals(ctx), r.body->localSlots[r.index], r.mainThread)) [[unlikely]]
    goto call;
  r.pc += VM_FormLength(VM_FORM_PUSH_LOCAL);
  ++r.index;
  if (!vmfast::PushLocal(sp, operand + 2, r.Locals(ctx), r.body->localSlots[r.index], r.mainThread)) [[unlikely]]
    goto push_local;
  r.pc += VM_FormLength(VM_FORM_PUSH_LOCAL);
  ++r.index;
  KOVRA_DISPATCH_IN_ROOM();
// The member read is the next instruction of the block.
push_local_member:
  KOVRA_LOAD_WORD();
  if (!vmfast::PushLocalMember(sp, operand, r.Locals(ctx), r.body->localSlots[r.index], operand + 2,
                               r.body->localSlots[r.index + 1], r.mainThread))
    goto push_local;
  r.pc += VM_FormLength(VM_FORM_PUSH_LOCAL) + VM_FormLength(VM_FORM_PUSH_STACKTOP);
  r.index += 2;
  KOVRA_DISPATCH_IN_BLOCK();
// Anything the fused call cannot take runs from its first push on.
call_local_method : {
  KOVRA_LOAD_WORD();
  const FunctionEntryCache* entry;
  QVObjectBase *methodSelf, *callee;
  uint8_t* entered = EnterLocalMethod(sp, operand, r.Locals(ctx), r.body->localSlots + r.index, ctx, r.RunningBody(),
                                      r.pc + 3 * VM_FormLength(VM_FORM_PUSH_LOCAL) + VM_FormLength(VM_FORM_CALL_VALUE),
                                      r.index + 4, r.lowWater, &entry, &methodSelf, &callee);
  if (entered == nullptr) goto push_local;
  sp = entered;
  // As for the other entries below: the entry's instruction number needs no
  // length check, and a body naming locals has them made first.
  r.Enter(entry->body, entry->entryPc, entry->entryIndex);
  LocalMethodBarriers(r.mainThread, methodSelf, callee);
  KOVRA_DISPATCH_ENTERED();
}
push_argument:
  KOVRA_LOAD_WORD();
  if (!vmfast::PushArgument(sp, operand, reinterpret_cast<const uint8_t*>(VM_FrameArguments(ctx->frame)),
                            ctx->frame->argumentCount))
    goto call;
  KOVRA_NEXT(VM_FORM_PUSH_ARGUMENT);
push_local_element:
  KOVRA_LOAD_WORD();
  if (!vmfast::PushLocalElement(sp, operand, r.Locals(ctx), r.body->localSlots[r.index])) goto call;
  KOVRA_NEXT(VM_FORM_PUSH_LOCAL_ELEMENT);
push_self:
  KOVRA_LOAD_WORD();
  // An instance is an object like any other.
  if (!vmfast::PushSelf(sp, operand, reinterpret_cast<const QVObjectBase*>(ctx->self), r.body->localSlots[r.index]))
    goto call;
  KOVRA_NEXT(VM_FORM_PUSH_SELF);
push_stacktop:
  KOVRA_LOAD_WORD();
  if (!vmfast::PushStacktop(sp, operand, r.body->localSlots[r.index], r.mainThread)) goto call;
  KOVRA_NEXT(VM_FORM_PUSH_STACKTOP);
pop_self:
  KOVRA_LOAD_WORD();
  if (!vmfast::StoreSelf(reinterpret_cast<QVObjectBase*>(ctx->self), *operand, sp, r.body->localSlots[r.index]))
    goto call;
  sp += 16;
  KOVRA_NEXT(VM_FORM_POP_SELF);
pop_local:
  KOVRA_LOAD_WORD();
  if (!vmfast::StorePlainLocal(r.Locals(ctx), VM_VarId(*operand), sp, r.body->localSlots[r.index])) goto call;
  sp += 16;
  KOVRA_NEXT(VM_FORM_POP_LOCAL);
// These two read the word: one a breakpoint has patched goes to the handler.
push_immediate:
  KOVRA_LOAD_WORD();
  if (VM_Opcode(word) == VMOP_BREAK) goto call;
  vmfast::PushImmediate(sp, word);
  KOVRA_NEXT(VM_FORM_PUSH_IMMEDIATE);
push_8:
  KOVRA_LOAD_WORD();
  if (VM_Opcode(word) == VMOP_BREAK) goto call;
  vmfast::Push8(sp, operand);
  KOVRA_NEXT(VM_FORM_PUSH_8);
conv_int_to_var:
  KOVRA_LOAD_WORD();
  vmfast::ConvIntToVar(sp);
  KOVRA_NEXT(VM_FORM_CONV_INT_TO_VAR);
logic:
  KOVRA_LOAD_WORD();
  if (!vmfast::Logic(word, sp)) goto call;
  KOVRA_NEXT(VM_FORM_LOGIC);
#define KOVRA_CONV(label, from, to, form)           \
  label:                                            \
  KOVRA_LOAD_WORD();                                \
  if (!vmfast::ConvNumber<from, to>(sp)) goto call; \
  KOVRA_NEXT(form);
  KOVRA_CONV(conv_v_i, VMT_VAR, VMT_INT, VM_FORM_CONV_V_I)
  KOVRA_CONV(conv_v_d, VMT_VAR, VMT_DOUBLE, VM_FORM_CONV_V_D)
  KOVRA_CONV(conv_v_b, VMT_VAR, VMT_BOOL, VM_FORM_CONV_V_B)
  KOVRA_CONV(conv_d_v, VMT_DOUBLE, VMT_VAR, VM_FORM_CONV_D_V)
  KOVRA_CONV(conv_d_i, VMT_DOUBLE, VMT_INT, VM_FORM_CONV_D_I)
  KOVRA_CONV(conv_i_d, VMT_INT, VMT_DOUBLE, VM_FORM_CONV_I_D)
#undef KOVRA_CONV
// The element push is the next instruction of the block and leaves the
// stack as deep as the conv found it.
conv_element:
  KOVRA_LOAD_WORD();
  if (!vmfast::ConvElement(sp, operand + 1, r.Locals(ctx), r.body->localSlots[r.index + 1])) goto conv_v_i;
  r.pc += 4 + VM_FormLength(VM_FORM_PUSH_LOCAL_ELEMENT);
  r.index += 2;
  KOVRA_DISPATCH_IN_ROOM();
// The element push and the arithmetic (and the pop) are the next
// instructions of the block; the stack ends shallower than the conv found it.
// op: the operator a variant fixes (VM_RunArithOp), or -1 to read the word's.
#define KOVRA_ELEMENT_READ(label, op, pop)                                                                          \
  label : {                                                                                                         \
    KOVRA_LOAD_WORD();                                                                                              \
    double value;                                                                                                   \
    if (!vmfast::ElementArith<op>(sp, operand + 1, operand[2], r.Locals(ctx), r.body->localSlots[r.index + 1], &value)) \
        [[unlikely]]                                                                                                \
      goto conv_element;                                                                                            \
    sp += 16;                                                                                                       \
    r.pc += 4 + VM_FormLength(VM_FORM_PUSH_LOCAL_ELEMENT) + 4;                                                      \
    r.index += 3;                                                                                                   \
    if ((pop) && vmfast::PopReal(value, operand + 3, r.Locals(ctx), r.body->localSlots[r.index])) [[likely]] {          \
      sp += 16;                                                                                                     \
      r.pc += VM_FormLength(VM_FORM_POP_LOCAL);                                                                     \
      ++r.index;                                                                                                    \
      KOVRA_DISPATCH_IN_ROOM();                                                                                     \
    }                                                                                                               \
    /* A pop the inline store cannot make runs on its own. */                                                       \
    vmfast::StoreReal(sp, value);                                                                                   \
    KOVRA_DISPATCH_IN_ROOM();                                                                                       \
  }
#define KOVRA_ELEMENT_ARITH(label, op) KOVRA_ELEMENT_READ(label, op, false)
#define KOVRA_ELEMENT_ARITH_POP(label, op) KOVRA_ELEMENT_READ(label, op, true)
popz:
  KOVRA_LOAD_WORD();
  if (VM_Opcode(word) == VMOP_BREAK || !vmfast::DropPlain(sp)) goto call;
  KOVRA_NEXT(VM_FORM_POPZ);
add:
  KOVRA_LOAD_WORD();
  if (!vmfast::Arith<'+'>(word, sp)) goto call;
  KOVRA_NEXT(VM_FORM_ADD);
sub:
  KOVRA_LOAD_WORD();
  if (!vmfast::Arith<'-'>(word, sp)) goto call;
  KOVRA_NEXT(VM_FORM_SUB);
mul:
  KOVRA_LOAD_WORD();
  if (!vmfast::Arith<'*'>(word, sp)) goto call;
  KOVRA_NEXT(VM_FORM_MUL);
div:
  KOVRA_LOAD_WORD();
  if (!vmfast::Arith<'/'>(word, sp)) goto call;
  KOVRA_NEXT(VM_FORM_DIV);
set:
  KOVRA_LOAD_WORD();
  if (!vmfast::Set(word, sp)) goto call;
  KOVRA_NEXT(VM_FORM_SET);
// The pop is the next instruction of the block and the arithmetic only
// shrank the stack: a pop the inline store cannot make runs on its own.
#define KOVRA_ARITH_POP(label, op)                                                            \
  label : {                                                                                   \
    KOVRA_LOAD_WORD();                                                                        \
    double x, y;                                                                              \
    if (vmops::ReadValueReals(word, sp, &x, &y)) [[likely]] {                                 \
      sp += 32;                                                                               \
    } else {                                                                                  \
      const vmops::BinaryFrame f = vmops::FrameOf(word, sp);                                  \
      if (!vmops::ReadRealPair(f, &x, &y)) goto call;                                         \
      sp = f.end;                                                                             \
    }                                                                                         \
    const double value = vmfast::RunArith<op>(word, x, y);                                    \
    r.pc += 4;                                                                                \
    ++r.index;                                                                                \
    if (vmfast::PopReal(value, operand, r.Locals(ctx), r.body->localSlots[r.index])) [[likely]] { \
      r.pc += 8;                                                                              \
      ++r.index;                                                                              \
      KOVRA_DISPATCH_IN_ROOM();                                                               \
    }                                                                                         \
    sp -= 16;                                                                                 \
    vmfast::StoreReal(sp, value);                                                             \
    KOVRA_DISPATCH_IN_ROOM();                                                                 \
  }
// Each such form's label, which reads the operator from the word, then its
// variants' labels.
#define KOVRA_DEFINE_OPERATOR_VARIANT(variantLabel, n, op, BODY, form) BODY(variantLabel, op)
#define KOVRA_DEFINE_OPERATOR_FORM(BODY, label, form) \
  BODY(label, -1)                                     \
  KOVRA_ARITH_VARIANTS(KOVRA_DEFINE_OPERATOR_VARIANT, label, BODY, form)
  KOVRA_OPERATOR_FORMS(KOVRA_DEFINE_OPERATOR_FORM)
#undef KOVRA_DEFINE_OPERATOR_FORM
#undef KOVRA_DEFINE_OPERATOR_VARIANT
#undef KOVRA_ARITH_POP
#undef KOVRA_ELEMENT_ARITH_POP
#undef KOVRA_ELEMENT_ARITH
#undef KOVRA_ELEMENT_READ
// The branch is the next instruction of the block, so the pc stays inside
// it, and set only shrank the stack: neither check is due before it.
set_branch:
  KOVRA_LOAD_WORD();
  if (!vmfast::Set(word, sp)) goto call;
  r.pc += VM_FormLength(VM_FORM_SET_BRANCH);
  ++r.index;
  goto bt;

// Fused runs (VM_FuseForms). Every check the loop makes between the
// instructions of a run holds for the whole run, or the run goes unfused:
// the run lies inside the block, the stack has room for what it leaves, and
// none of its words is a breakpoint's (writing one or taking it back
// decodes the words again, and the fuser takes no breakpoint word in; the
// same holds for every form that runs more than one instruction).
// A run that leaves the stack as it found it (one that pops, branches or
// works on the value below) needs no room: the value a pop or branch it
// hands on leaves lies within the margin below the mark, and that pop or
// branch takes it off again before the loop next looks at the mark
// (KOVRA_RUN_ROOM). Nothing is changed before the operands are known to be
// a plain real pair; a pop or branch the run cannot finish goes to its
// handler with the stack and pc as the unfused run leaves them.
#define KOVRA_STEP(k) \
  do {                \
    r.pc = nextPc;    \
    r.index += (k);   \
  } while (0)

// One label per run form (VM_FastForms.h): a run that cannot go fused
// falls back to its first instruction's own form before changing anything.
// A variant's run (op not -1) knows its branch sense (VM_RunBranchOp): it
// goes to the branch with the branch taken or not.
#define KOVRA_RUN_END(end, fallback, op)                                 \
  do {                                                                   \
    switch (end) {                                                       \
      case vmfast::RUN_UNFUSED: goto fallback;                           \
      case vmfast::RUN_BRANCH:                                           \
        nextPc = step.nextPc;                                            \
        compared = step.compared;                                        \
        r.index += step.steps;                                           \
        if ((op) < 0) goto run_branch;                                   \
        taken = compared == (((op) & 16) != 0);                          \
        goto run_branch_known;                                           \
      default:                                                           \
        nextPc = step.nextPc;                                            \
        KOVRA_STEP(step.steps);                                          \
        KOVRA_DISPATCH_IN_ROOM();                                        \
    }                                                                    \
  } while (0)
// Whether a run of the shape lacks room for what it leaves, whose pushes
// take the given bytes.
#define KOVRA_RUN_ROOM(shape, pushes) (vmfast::RunDeepens(shape) && sp - (pushes) < r.lowWater)
// A run over the locals' members (LocalRun, or ConstRun, whose push of b is
// its first word: one a breakpoint has patched goes to the handler), its
// pushes taking the given bytes.
#define KOVRA_MEMBERS_RUN(label, shape, kind, fallback, op, Run, pushes, wordCheck)                               \
  label:                                                                                                          \
  KOVRA_LOAD_WORD();                                                                                              \
  wordCheck;                                                                                                      \
  if (KOVRA_RUN_ROOM(shape, pushes)) [[unlikely]]                                                                 \
    goto fallback;                                                                                                \
  KOVRA_RUN_END((vmfast::Run<shape, kind, op>(operand, r.pc, sp, r.Locals(ctx), r.body->localSlots + r.index, step)), \
                fallback, op)
#define KOVRA_LOCAL_RUN(label, shape, kind, fallback, op) \
  KOVRA_MEMBERS_RUN(label, shape, kind, fallback, op, LocalRun, 32, (void)0)
#define KOVRA_CONST_RUN(label, shape, kind, fallback, op) \
  KOVRA_MEMBERS_RUN(label, shape, kind, fallback, op, ConstRun, 16, if (VM_Opcode(word) == VMOP_BREAK) goto call)

#define KOVRA_ARGUMENT_RUN(label, shape, kind, fallback, op)                                                         \
  label:                                                                                                             \
  KOVRA_LOAD_WORD();                                                                                                 \
  if (KOVRA_RUN_ROOM(shape, 32)) [[unlikely]]                                                                        \
    goto fallback;                                                                                                   \
  KOVRA_RUN_END((vmfast::ArgumentRun<shape, kind, op>(                                                               \
                    operand, r.pc, sp, reinterpret_cast<const uint8_t*>(VM_FrameArguments(ctx->frame)),    \
                    ctx->frame->argumentCount, step)),                                                       \
                fallback, op)

// Each run's label, which reads the operator, comparison and branch sense
// from the words, then its variants' labels.
#define KOVRA_DEFINE_VARIANT(variantLabel, n, op, RUN, shape, kind, fallback) \
  RUN(variantLabel, shape, kind, fallback, op);
#define KOVRA_DEFINE_RUN(family, RUN, label, shape, kind, fallback) \
  RUN(label, shape, kind, fallback, -1);                            \
  KOVRA_##family##_VARIANTS(KOVRA_DEFINE_VARIANT, label, RUN, shape, kind, fallback)
  KOVRA_RUNS(KOVRA_DEFINE_RUN)
#undef KOVRA_DEFINE_RUN
#undef KOVRA_DEFINE_VARIANT
#undef KOVRA_ARGUMENT_RUN
#undef KOVRA_CONST_RUN
#undef KOVRA_LOCAL_RUN
#undef KOVRA_MEMBERS_RUN
#undef KOVRA_RUN_ROOM
#undef KOVRA_RUN_END

// The bt or bf at nextPc (instruction r.index) of a run, with the set's
// result in compared and sp as it is once the branch has popped it.
run_branch:
  taken = compared == (r.body->forms[r.index] == VM_FORM_BT);
run_branch_known : {
  // A branch not taken goes on as its handler would, which only pops the
  // bool: neither its target nor the count of branches taken is looked at.
  if (!taken) {
    r.pc = nextPc + 4;
    ++r.index;
    KOVRA_DISPATCH_IN_ROOM();
  }
  const VMBranchTarget branch = r.body->branchTargets[r.index];
  const uint32_t branchesTaken = g_BranchCount + 1;
  if (branch.index < 0 || (branchesTaken & 0xFFF) == 0) [[unlikely]] {
    // The branch's handler takes it, with the set's bool on the stack.
    const int32_t flag = compared ? 1 : 0;
    sp -= 4;
    memcpy(sp, &flag, 4);
    KOVRA_STEP(0);
    goto call;
  }
  g_BranchCount = branchesTaken;
  r.pc = branch.pc;
  r.index = branch.index;
  KOVRA_DISPATCH_IN_ROOM();
}
#undef KOVRA_STEP

// Branches: the handler takes the branch that pumps the window messages, and
// reports a target that is no instruction.
b:
  KOVRA_LOAD_WORD();
  jumpTo = r.body->branchTargets[r.index];
  if (jumpTo.index < 0 || ((g_BranchCount + 1) & 0xFFF) == 0) goto call;
  goto jump;
// One not taken goes on as its handler would, which only pops the bool.
bt:
bf:
  KOVRA_LOAD_WORD();
  {
    int32_t flag;
    memcpy(&flag, sp, 4);
    if ((flag != 0) != (r.body->forms[r.index] == VM_FORM_BT)) {
      sp += 4;
      KOVRA_NEXT(VM_FORM_BT);
    }
  }
  jumpTo = r.body->branchTargets[r.index];
  if (jumpTo.index < 0 || ((g_BranchCount + 1) & 0xFFF) == 0) goto call;
  sp += 4;
jump:
  ++g_BranchCount;
  r.pc = jumpTo.pc;
  r.index = jumpTo.index;
  KOVRA_DISPATCH_IN_BLOCK();

block_end:
  goto end;

// ret.v from a called function, as its handler does it (the run's own
// return goes to the handler): the callee's frame is left and the caller
// goes on after its call.
ret_var : {
  if (ctx->depth <= 0) goto call;
  // The frame gives back the caller's pc and instruction number; what runs
  // while the callee's locals and arguments go reads only the position.
  ctx->currentPc = r.pc;
  // With a frame counted above the entry frame, the running one is a
  // script call's.
  VMFrame* const frame = ctx->frame;
  // One test for a frame that saved nothing of the caller's self and
  // other; a method's frame saved them.
  if (frame->mark != VM_FRAME_MARK) {
    // Read again rather than kept from the test above: both compare with
    // the word in memory, and a plain frame's test loads nothing into a
    // register.
    if (*static_cast<const volatile uint32_t*>(&frame->mark) != VM_FRAME_MARK_SELF) VM_CheckFrame(frame);
    VM_RestoreCallerSelf(ctx, frame);
  }
  // The value stays in the callee's stack while the frame goes: the leave
  // writes nothing below the frame (what it releases is native, and a run it
  // starts takes a stack of its own), then it moves to the caller's top. It
  // is read only then: held in registers across the leave, it would be
  // spilled to the native stack and read back.
  const uint8_t* const value = sp;
  sp = VM_LeaveScriptFrameInline(frame, ctx) - 16;
  uint64_t bits, tag;
  memcpy(&bits, value, 8);
  memcpy(&tag, value + 8, 8);
  // A slot reference never outlives its frame: the slot may be the callee's.
  tag &= ~static_cast<uint64_t>(ERV_SlotReference);
  memcpy(sp, &bits, 8);
  memcpy(sp + 8, &tag, 8);
  // The loop's registers for the caller come from the frame, which the
  // value (in the last argument slot, or over the frame's top 16 bytes
  // where there are none) leaves as it was: read back from the context the
  // leave has just written, each would wait for that write to land. The
  // caller's locals are the context's: from the caller's frame they would
  // take two loads, one waiting for the other.
  static_assert(offsetof(VMFrame, callerBody) + sizeof(VMCodeBlock*) <= sizeof(VMFrame) - sizeof(RValue),
                "the returned value does not cover what the return reads of the frame");
  r.Return(frame->callerBody, frame->returnPc, frame->returnIndex, ctx->locals);
  if (g_ExceptionPending) goto pending;
  // The caller's stack is no deeper than at its call, and the frame gave
  // back the number of its pc, which past its last instruction is that of
  // the end form.
  KOVRA_DISPATCH_IN_ROOM();
}

// call.i of a script and call.v of a script function the loop enters itself,
// as their handlers would; any other call goes to the handler. The frame
// takes the caller's pc and instruction number as they are; the handler
// finds them in the context.
// The entry checked the room for the frame, which is the callee's stack
// top, and nothing before the callee's first handler reads the call's pc.
// A script call may be a recursive one, which keeps the block; a method is
// rarely its own caller. Every entry leaves the instruction number of its pc,
// which for a body entered at its end (or abandoned) is that of the end form:
// no length check is due.
call_script : {
  KOVRA_LOAD_WORD();
  const int32_t returnPc = r.pc + VM_FormLength(VM_FORM_CALL_SCRIPT);
  // The plain entry (VM_TryEnterCodeInline's first case), whose registers
  // the loop knows: the callee's body from its first instruction, with no
  // locals yet. The context's pc and instruction number are written when
  // the loop leaves its registers.
  if (VM_Opcode(word) != VMOP_BREAK) [[likely]] {
    if (CScript* script = Script_Get(static_cast<int32_t>(*operand) - FUNCTION_ID_SCRIPT_BASE); script != nullptr)
        [[likely]] {
      CCode* const code = script->code;
      const int32_t argc = VM_CallArgCount(word);
      if (code != nullptr && !g_TraceScripts && argc >= code->plainEntryLeast &&
          sp - static_cast<int64_t>(sizeof(VMFrame)) >= r.lowWater) [[likely]] {
        VMCodeBlock* const body = code->body;
        sp = reinterpret_cast<uint8_t*>(VM_SwitchToCallee(code, script->name, body, argc, sp, ctx, r.RunningBody(),
                                                          returnPc, r.index + 1, nullptr,
                                                          code->plainEntryLocalsSupplied));
        r.Enter(body, 0, 0);
        KOVRA_DISPATCH_ENTERED();
      }
    }
  }
  uint8_t* const entered = EnterScript(word, operand, sp, ctx, returnPc, r.index + 1, r.lowWater);
  if (entered == nullptr) {
    ctx->currentPc = r.pc;
    ctx->pc = returnPc;
    ctx->nextIndex = r.index + 1;
    goto call_set;
  }
  sp = entered;
  r.ReloadAfterFrameChange(ctx);
  KOVRA_DISPATCH_IN_ROOM();
}

// call.v: a script function is entered as above; an unbound builtin value
// is called without the handler, the context up to date as for the handler.
call_value : {
  KOVRA_LOAD_WORD();
  const int32_t returnPc = r.pc + VM_FormLength(VM_FORM_CALL_VALUE);
  const FunctionEntryCache* entry;
  if (uint8_t* entered = VM_TryCallValue(word, sp, ctx, r.RunningBody(), returnPc, r.index + 1, r.lowWater, &entry)) {
    sp = entered;
    r.Enter(entry->body, entry->entryPc, entry->entryIndex);
    KOVRA_DISPATCH_ENTERED();
  }
  ctx->currentPc = r.pc;
  ctx->pc = returnPc;
  ctx->nextIndex = r.index + 1;
  uint8_t* const called = VM_CallValueBuiltin(word, sp, ctx);
  if (called == nullptr) goto call_set;
  sp = called;
  r.Reload(ctx);
  if (g_ExceptionPending) goto pending;
  KOVRA_DISPATCH();
}

// The entry of a body whose instructions name locals (its callEntries):
// they are made at once, as the handler of the first of them would make them, so that the
// record the last call of the body left laid out is taken before any of
// them runs, and their caches hit inline.
enter_locals:
  ctx->pc = static_cast<int32_t>(r.pc);
  ctx->nextIndex = static_cast<int32_t>(r.index);
  r.localsStamp = vmfast::LocalsStamp(VM_MakeDueLocals(ctx));
  KOVRA_DISPATCH_IN_ROOM();
call:
  KOVRA_LOAD_WORD();
  ctx->currentPc = r.pc;
  ctx->pc = r.pc + VM_InstructionLength(word);
  ctx->nextIndex = r.index + 1;
call_set:
  sp = r.body->handlers[r.index](word, sp, operand, ctx);
  // Handlers that jump, call or return have set pc and the next index.
  r.Reload(ctx);
  if (g_ExceptionPending) goto pending;
  KOVRA_DISPATCH();
pending : {
  const PendingOutcome outcome = TakePendingException(ctx, sp);
  if (outcome != PendingOutcome::None) {
    spInOut = sp;
    return outcome;
  }
  KOVRA_DISPATCH();
}

grow:
  ctx->pc = r.pc;
  ctx->currentPc = r.pc;
  ctx->nextIndex = r.index + 1;
  sp = VM_GrowStack(sp, ctx, VM_STACK_GROW_STEP);
  if (ctx->pc >= ctx->body->length) {
    r.pc = ctx->pc;  // abandoned
    goto end;
  }
  r.lowWater = ctx->stackBase + VM_STACK_LOW_WATER;
  goto* r.body->formEntries[r.index];

#undef KOVRA_NEXT
#undef KOVRA_DISPATCH_IN_ROOM
#undef KOVRA_DISPATCH_ENTERED
#undef KOVRA_DISPATCH_IN_BLOCK
#undef KOVRA_DISPATCH

end:
  ctx->pc = r.pc;
  spInOut = sp;
  return PendingOutcome::None;
}
#undef KOVRA_RUNS
#undef KOVRA_LOCAL_KINDS
#undef KOVRA_CONST_KINDS
#undef KOVRA_ARGUMENT_KINDS
#undef KOVRA_VARIANT
#undef KOVRA_FOUR_VARIANTS
#undef KOVRA_ARITH_VARIANTS
#undef KOVRA_ARITH_POP_VARIANTS
#undef KOVRA_LOGIC_VARIANTS
#undef KOVRA_BRANCH_VARIANTS

}  // namespace

const void* const* VM_FormEntryPoints() {
  static const void* const* const entries = [] {
    uint8_t* sp = nullptr;
    RunInstructions(nullptr, sp);
    return g_FormEntryPoints;
  }();
  return entries;
}

const void* VM_EnterLocalsEntryPoint() {
  VM_FormEntryPoints();
  return g_EnterLocalsEntryPoint;
}

const void* VM_RunVariantEntryPoint(uint8_t form, int variant) {
  if (form >= VM_FORM_COUNT || variant < 0 || variant >= VM_RUN_VARIANTS) return nullptr;
  VM_FormEntryPoints();
  return g_RunVariantEntryPoints[form * VM_RUN_VARIANTS + variant];
}

// ---- plain loop ---------------------------------------------------------

void VM_Loop(VMExecContext* ctx, RValue* result) {
  const LoopEntryState entryState{g_pCurrentBuiltin};
  // The entry frame's, read before its stack goes back.
  const int32_t localsSupplied = ctx->frame->localsSupplied;
  const int32_t savedArgumentCount = g_ArgumentCount;
  const int32_t entryFrameOffset = VM_OffsetFromTop(ctx, ctx->frame);
  uint8_t* sp = reinterpret_cast<uint8_t*>(ctx->frame);
  for (;;) {
    // The instruction number is found through the index map only here: at
    // entry, after a return into a caller and after a caught exception.
    PendingOutcome outcome = PendingOutcome::None;
    try {
      outcome = RunInstructions(ctx, sp);
    } catch (QVKRLException& ex) {
      if (!VM_HasCatchFrame()) throw;
      outcome = CatchNativeException(ctx, sp, ex, entryState);
    }
    if (outcome == PendingOutcome::Resume || (outcome == PendingOutcome::None && ctx->pc < ctx->body->length)) continue;
    if (outcome == PendingOutcome::Leave || ctx->depth <= 0) break;
    // A called function ran off its end: it returns the number 0.
    sp = VM_LeaveFrame(sp, ctx) - sizeof(RValue);
    auto* value = reinterpret_cast<RValue*>(sp);
    value->val = 0.0;
    value->flags = 0;
    value->kind = VALUE_REAL;
  }
  FinishLoop(ctx, sp, result, savedArgumentCount, entryFrameOffset);
  if (localsSupplied == 0 && ctx->locals != nullptr) {
    VM_ReleaseLocals(ctx->locals);
    ctx->locals = nullptr;
  }
}

// ---- debugging loop -----------------------------------------------------

uint8_t* VM_ExecuteInstruction(uint32_t word, uint8_t* sp, VMExecContext* ctx) {
  const uint32_t* operand =
      reinterpret_cast<const uint32_t*>(reinterpret_cast<const uint8_t*>(ctx->body->words) + ctx->pc);
  if (VM_HasOperand(word)) {
    int32_t size = static_cast<int32_t>(VM_OperandSize[VM_Type1(word)]);
    if (ctx->pc + size > ctx->body->length) {
      VMError(ctx, "Instruction %08x at %d runs past the end of the code", word, ctx->currentPc);
      Abandon(ctx);
      return sp;
    }
    ctx->pc += size;
  }
  return g_VMHandlerTable[VM_HandlerIndex(word)](word, sp, operand, ctx);
}

// The source position of the running function at pc: the last line-table
// record at or before it. Records are {bytecode offset, character position};
// the block's length counts 4 bytes per record.
int32_t VM_CurrentLine(const VMExecContext* ctx) {
  const VMCodeBlock* table = VM_RunningLineTable(ctx);
  if (table == nullptr || table->words == nullptr) return -1;
  int32_t records = table->length / 4;
  int32_t line = -1;
  for (int32_t i = 0; i < records; ++i) {
    int32_t offset = static_cast<int32_t>(table->words[2 * i]);
    if (offset > ctx->currentPc) break;
    line = static_cast<int32_t>(table->words[2 * i + 1]);
  }
  return line;
}

int32_t VM_CallDepth(const VMExecContext* ctx) {
  int32_t depth = 0;
  for (const VMExecContext* c = ctx; c != nullptr; c = c->prev) depth += c->depth + 1;
  return depth;
}

namespace {

// The debugger link's own clock, so the two agree on when it was last served.
int64_t NowMicroseconds() { return Timing_GetTime(); }

bool StepWantsBreak(const VMExecContext* ctx) {
  DebuggerStateRecord& dbg = DebuggerState;
  if (dbg.stepMode == DEBUG_STEP_NONE) return false;
  int32_t line = VM_CurrentLine(ctx);
  const CCode* code = VM_RunningCode(ctx);
  if (dbg.stepCode == code && dbg.stepLine == line && dbg.stepSelf == ctx->self) return false;
  if (dbg.stepMode == DEBUG_STEP_INTO) return true;
  if (VM_CallDepth(ctx) > dbg.stepDepth) return false;
  if (dbg.stepMode == DEBUG_STEP_OVER) return true;
  return dbg.stepCode != code || dbg.stepSelf != ctx->self;
}

void ServiceDebugger() {
  if (!MainLoopRunning) return;
  if (++g_DebugInstructionCounter <= 20000) return;
  g_DebugInstructionCounter = 0;
  int64_t now = NowMicroseconds();
  if (now - DebuggerState.lastServiceTime > 500000) {
    TickDebugger();
    DebuggerState.lastServiceTime = now;
  }
}

}  // namespace

void VM_DebugLoop(VMExecContext* ctx, RValue* result, bool release) {
  const LoopEntryState entryState{g_pCurrentBuiltin};
  // The entry frame's, read before its stack goes back.
  const int32_t localsSupplied = ctx->frame->localsSupplied;
  const int32_t savedArgumentCount = g_ArgumentCount;
  const int32_t entryFrameOffset = VM_OffsetFromTop(ctx, ctx->frame);
  uint8_t* sp = reinterpret_cast<uint8_t*>(ctx->frame);
  bool leave = false;
  for (;;) {
    while (ctx->pc < ctx->body->length) {
      if (sp < ctx->stackBase + VM_STACK_LOW_WATER) {
        sp = VM_GrowStack(sp, ctx, VM_STACK_GROW_STEP);
        if (ctx->pc >= ctx->body->length) break;
      }
      ServiceDebugger();
      ctx->currentPc = ctx->pc;
      uint32_t word;
      if (StepWantsBreak(ctx) || DebuggerState.pauseRequest) {
        DebuggerState.pauseRequest = false;
        DebuggerState.stepMode = DEBUG_STEP_NONE;
        word = VM_PAUSE_WORD;
      } else {
        word = ctx->body->words[ctx->pc >> 2];
      }
      ctx->pc += 4;
      g_pCurrentExec = ctx;
      PendingOutcome outcome = PendingOutcome::None;
      try {
        sp = VM_ExecuteInstruction(word, sp, ctx);
        g_pCurrentExec = ctx;
        if (g_ExceptionPending) outcome = TakePendingException(ctx, sp);
      } catch (QVKRLException& ex) {
        if (!VM_HasCatchFrame()) throw;
        outcome = CatchNativeException(ctx, sp, ex, entryState);
      }
      if (outcome == PendingOutcome::Leave) {
        leave = true;
        break;
      }
    }
    if (leave || ctx->depth <= 0) break;
    sp = VM_LeaveFrame(sp, ctx) - sizeof(RValue);
    auto* value = reinterpret_cast<RValue*>(sp);
    value->val = 0.0;
    value->flags = 0;
    value->kind = VALUE_REAL;
  }
  FinishLoop(ctx, sp, result, savedArgumentCount, entryFrameOffset);
  if (release && localsSupplied != 0 && ctx->locals != nullptr) {
    VM_ReleaseLocals(ctx->locals);
    ctx->locals = nullptr;
  }
}

// ---- entry --------------------------------------------------------------

namespace {

// Puts the process-wide state back however the run ends, a native exception
// crossing it included.
struct RunGuard {
  VMExecContext* ctx;
  int32_t savedArgumentCount;
  RValue* savedArguments;
  bool savedArgumentsGiven;
  int64_t savedOwner;
  int32_t entryFrameOffset;
  int32_t localsSupplied;  // the entry frame's, which goes with the stack

  ~RunGuard() {
    if (ctx->stackBase != nullptr) {
      // The loop did not finish: release the frames and give the stack back.
      if (ctx->frame != nullptr) UnwindToEntry(ctx, reinterpret_cast<uint8_t*>(ctx->frame), entryFrameOffset);
      VM_StackPoolGiveBack(ctx->stackBase, ctx->stackSize);
      ctx->stackBase = nullptr;
    }
    // With blocks the run left without their popenv.
    VM_WithReleaseRun(ctx);
    if (ctx->prev != nullptr) ctx->prev->next = nullptr;
    g_pCurrentExec = ctx->prev;
    g_ArgumentCount = savedArgumentCount;
    g_Arguments = savedArguments;
    g_ArgumentsGiven = savedArgumentsGiven;
    // Arrays made after a nested run belong to the caller again.
    g_CurrentArrayOwner = savedOwner;
    if (localsSupplied == 0 && ctx->locals != nullptr) {
      VM_ReleaseLocals(ctx->locals);
      ctx->locals = nullptr;
    }
  }
};

}  // namespace

void VM_Execute(CCode* code, CInstance* self, CInstance* other, RValue* result, QVObjectBase* locals,
                int32_t argumentCount, RValue* arguments, void* extra) {
  VM_InitHandlers();
  host::InstallStackGuard();
  if (code == nullptr || code->body == nullptr) return;
  VMCodeBlock* body = code->body;
  if (g_TraceScripts) DebugConsole->Output("script = %s\n", code->name != nullptr ? code->name : "");

  if (argumentCount < 0 || arguments == nullptr) argumentCount = 0;
  int64_t n = argumentCount > code->argumentCount ? argumentCount : code->argumentCount;

  auto* chunk = static_cast<uint8_t*>(VM_StackPoolTake());
  if (chunk == nullptr) return;

  VMExecContext ctx;
  memset(static_cast<void*>(&ctx), 0, sizeof ctx);
  ctx.stackBase = chunk;
  ctx.stackSize = VM_STACK_CHUNK_SIZE;

  // Room for the argument slots, the entry frame and the low-water mark.
  int64_t slotsFromTop = 16 + 16 * n;
  int64_t needed = slotsFromTop + static_cast<int64_t>(sizeof(VMFrame)) + VM_STACK_LOW_WATER;
  if (needed > VM_STACK_CHUNK_SIZE) {
    int64_t extra = needed - VM_STACK_CHUNK_SIZE;
    if (extra > 0x7FFFFFFF - VM_STACK_CHUNK_SIZE) {
      VM_StackPoolGiveBack(chunk, VM_STACK_CHUNK_SIZE);
      ReportAllocFailure(static_cast<uint64_t>(needed));
      return;
    }
    VM_GrowStack(ctx.stackBase, &ctx, static_cast<int32_t>(extra));
    if (ctx.stackSize < needed) {
      VM_StackPoolGiveBack(ctx.stackBase, ctx.stackSize);
      return;
    }
  }
  uint8_t* top = VM_StackTop(&ctx);
  auto* slots = reinterpret_cast<RValue*>(top - slotsFromTop);
  if (argumentCount > 0)
    memcpy(static_cast<void*>(slots), arguments, sizeof(RValue) * static_cast<size_t>(argumentCount));
  for (int64_t i = argumentCount; i < n; ++i) SetRValueUndefined(&slots[i]);

  RunGuard guard{&ctx, g_ArgumentCount, g_Arguments, g_ArgumentsGiven, g_CurrentArrayOwner, 0, 1};
  // Inside the run the running function's arguments are its frame's
  // (VM_CurrentArguments): calls and returns keep no globals.
  g_ArgumentCount = static_cast<int32_t>(n);
  g_Arguments = slots;
  g_ArgumentsGiven = false;
  g_CurrentArrayOwner = static_cast<int64_t>(reinterpret_cast<uintptr_t>(self));

  auto* frame = reinterpret_cast<VMFrame*>(reinterpret_cast<uint8_t*>(slots) - sizeof(VMFrame));
  memset(static_cast<void*>(frame), 0, sizeof(VMFrame));
  frame->mark = VM_FRAME_MARK;
  frame->callerFrame = nullptr;
  frame->code = code;
  frame->name = code->name;
  frame->argumentCount = static_cast<int32_t>(n);
  frame->localsSupplied = 1;
  guard.entryFrameOffset = static_cast<int32_t>(top - reinterpret_cast<uint8_t*>(frame));

  ctx.frame = frame;
  ctx.depth = 0;
  ctx.body = body;
  ctx.self = self;
  ctx.other = other;
  ctx.extra = extra;

  ctx.prev = g_pCurrentExec;
  if (ctx.prev != nullptr) ctx.prev->next = &ctx;
  ctx.next = nullptr;
  g_pCurrentExec = &ctx;

  if (VM_DecodedHandlers(body) == nullptr) return;

  if (locals != nullptr) {
    ctx.locals = locals;
  } else {
    // A run's own locals are laid out as a called frame's: event code
    // reaches them by number too. Code that has none asks for none.
    ctx.locals = code->localsCount > 0 ? VM_MakeOwnLocals(code) : nullptr;
    frame->localsSupplied = 0;
  }
  frame->locals = ctx.locals;
  guard.localsSupplied = frame->localsSupplied;

  VM_SetPCInline(&ctx, code->entryOffset);
  if (ctx.pc >= ctx.body->length) {
    FinishLoop(&ctx, reinterpret_cast<uint8_t*>(frame), result, g_ArgumentCount, guard.entryFrameOffset);
    return;
  }
  host::StackGuardScope overflowGuard(code->name);
  if (DebuggerState.attached != nullptr) {
    VM_DebugLoop(&ctx, result, false);
  } else {
    VM_Loop(&ctx, result);
  }
}

bool VM_MayCallAlone() { return g_pCurrentExec == nullptr && DebuggerState.attached == nullptr && !g_TraceScripts; }

void VM_CallBuiltinAlone(int32_t id, CInstance* self, CInstance* other) {
  // What the run's guard puts back, a native exception crossing it included.
  struct OwnerGuard {
    int64_t saved = g_CurrentArrayOwner;
    ~OwnerGuard() { g_CurrentArrayOwner = saved; }
  } owner;
  g_CurrentArrayOwner = static_cast<int64_t>(reinterpret_cast<uintptr_t>(self));
  BuiltinFunction* entry = &g_BuiltinTable[id];
  RValue result, none;
  SetRValueUndefined(&result);
  SetRValueUndefined(&none);
  BuiltinFunction* saved = g_pCurrentBuiltin;
  g_pCurrentBuiltin = entry;
  PushEmptyContext();
  entry->handler(&result, self, other, 0, &none);
  PopEmptyContext();
  g_pCurrentBuiltin = saved;
  // A draw event's builtin gives nothing to release.
  FreeRValueIfHeld(&result);
}

// ---- handlers the loop itself needs --------------------------------------
// (push, pop, dup and the branches register from their own files.)

void VM_RegisterCoreHandlers() {
  g_VMHandlerTable[28] = DoRet;
  g_VMHandlerTable[29] = DoExit;
}
