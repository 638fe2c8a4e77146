// dup (repeat or rotate groups of stack items) and the branches.
#include <cstring>

#include "Files/Code/Code_Error.h"
#include "Files/Code/RefString.h"
#include "Files/Code/VM_Decode.h"
#include "Files/Code/VM_Exec.h"
#include "Files/Code/VM_Instruction.h"
#include "Files/Code/VM_OpsVar.h"
#include "Files/Code/Code_Runner.h"
#include "Platform/MemoryManager.h"

namespace {

// Bytes of one item of a type, 0 for types dup does not move.
int32_t ItemSize(int type) {
  switch (type) {
    case VMT_DOUBLE:
    case VMT_LONG:
    case VMT_STRING: return 8;
    case VMT_FLOAT:
    case VMT_INT:
    case VMT_BOOL: return 4;
    case VMT_VAR: return 16;
    default: return 0;
  }
}

// The items a dup reads must lie on this run's stack.
bool OnStack(VMExecContext* ctx, uint8_t* sp, int64_t bytes) { return bytes <= VM_StackTop(ctx) - sp; }

// Makes room for bytes more below sp, growing the stack as the loop does
// when the copies would reach into the low-water room; the (possibly moved)
// stack pointer, or null when the stack cannot grow.
uint8_t* RoomBelow(VMExecContext* ctx, uint8_t* sp, int64_t bytes) {
  if (sp - bytes >= ctx->stackBase + VM_STACK_LOW_WATER) return sp;
  const int64_t fromTop = VM_StackTop(ctx) - sp;
  const int64_t extra = bytes + VM_STACK_GROW_STEP;
  if (extra > 0x7FFFFFFF - static_cast<int64_t>(ctx->stackSize)) return nullptr;
  const int32_t oldSize = ctx->stackSize;
  VM_GrowStack(ctx->stackBase, ctx, static_cast<int32_t>(extra));
  if (ctx->stackSize == oldSize) return nullptr;
  return VM_StackTop(ctx) - fromTop;
}

uint8_t* Duplicate(uint32_t word, uint8_t* sp, VMExecContext* ctx) {
  const int type = VM_Type1(word);
  const int32_t size = ItemSize(type);
  if (size == 0) return sp;
  const int32_t n = VM_DupCount(word);
  const int64_t bytes = static_cast<int64_t>(n) * size;
  if (!OnStack(ctx, sp, bytes)) {
    VMError(ctx, "DoDup :: Execution Error - %d items are not on the stack", n);
    return sp;
  }
  uint8_t* moved = RoomBelow(ctx, sp, bytes);
  if (moved == nullptr) return sp;  // the allocator has reported
  sp = moved;
  uint8_t* copy = sp - bytes;
  memcpy(copy, sp, static_cast<size_t>(bytes));
  if (type == VMT_VAR) {
    auto* values = reinterpret_cast<RValue*>(copy);
    for (int32_t i = 0; i < n; ++i) CopyRValue(&values[i], &values[i]);
  } else if (type == VMT_STRING) {
    for (int32_t i = 0; i < n; ++i) {
      RefCountedString* original;
      memcpy(&original, copy + 8 * i, 8);
      RefCountedString* fresh = nullptr;
      if (original != nullptr) {
        RValue v;
        v.v64 = 0;
        v.flags = 0;
        v.kind = VALUE_UNSET;
        CreateRValueString(&v, original->Text());
        fresh = v.pRefString;
      }
      memcpy(copy + 8 * i, &fresh, 8);
    }
  }
  return copy;
}

uint8_t* Swap(uint32_t word, uint8_t* sp, VMExecContext* ctx) {
  const int type = VM_Type1(word);
  if (type != VMT_INT && type != VMT_VAR) {
    QVError("Argument type %d currently unhandled by DoDup swap mode", type);
    return sp;
  }
  const int32_t size = type == VMT_INT ? 4 : 16;
  const int64_t topBytes = static_cast<int64_t>(VM_DupSwapTop(word)) * size;
  const int64_t belowBytes = static_cast<int64_t>(VM_DupSwapBelow(word)) * size;
  if (topBytes == 0 || belowBytes == 0) return sp;
  if (!OnStack(ctx, sp, topBytes + belowBytes)) {
    VMError(ctx, "DoDup :: Execution Error - %d items are not on the stack",
            VM_DupSwapTop(word) + VM_DupSwapBelow(word));
    return sp;
  }
  uint8_t local[256];
  uint8_t* saved =
      topBytes <= static_cast<int64_t>(sizeof local)
          ? local
          : static_cast<uint8_t*>(MemoryManager::Alloc(static_cast<uint64_t>(topBytes), __FILE__, __LINE__, false));
  if (saved == nullptr) return sp;
  memcpy(saved, sp, static_cast<size_t>(topBytes));
  memmove(sp, sp + topBytes, static_cast<size_t>(belowBytes));
  memcpy(sp + belowBytes, saved, static_cast<size_t>(topBytes));
  if (saved != local) MemoryManager::Free(saved);
  return sp;
}

uint8_t* Jump(uint32_t word, uint8_t* sp, VMExecContext* ctx) {
  // Loops close with a branch, so counting branches keeps the window alive
  // during long-running code without a per-instruction check.
  if ((++g_BranchCount & 0xFFF) == 0) PumpWindowMessages();
  VM_SetPC(ctx, VM_BranchTarget(ctx->currentPc, word));
  return sp;
}

}  // namespace

uint8_t* DoDup(uint32_t word, uint8_t* sp, const uint32_t*, VMExecContext* ctx) {
  return VM_DupIsSwap(word) ? Swap(word, sp, ctx) : Duplicate(word, sp, ctx);
}

uint8_t* DoBranch(uint32_t word, uint8_t* sp, const uint32_t*, VMExecContext* ctx) { return Jump(word, sp, ctx); }

uint8_t* DoBranchTrue(uint32_t word, uint8_t* sp, const uint32_t*, VMExecContext* ctx) {
  int32_t flag;
  memcpy(&flag, sp, 4);
  sp += 4;
  return flag != 0 ? Jump(word, sp, ctx) : sp;
}

uint8_t* DoBranchFalse(uint32_t word, uint8_t* sp, const uint32_t*, VMExecContext* ctx) {
  int32_t flag;
  memcpy(&flag, sp, 4);
  sp += 4;
  return flag == 0 ? Jump(word, sp, ctx) : sp;
}

void VM_RegisterStackHandlers() {
  VM_SetHandler(VMH_DUP, DoDup);
  VM_SetHandler(VMH_B, DoBranch);
  VM_SetHandler(VMH_BT, DoBranchTrue);
  VM_SetHandler(VMH_BF, DoBranchFalse);
}
