#include "Files/Code/VM_FastForms.h"

#include "Files/Code/VM_Frame.h"
#include "Files/Code/VM_Ops.h"
#include "Files/Code/VM_OpsVar.h"

#include <vector>

RValue* vmfast::FindSlotMiss(const VarSlotMap* map, int32_t id, VMLocalSlotCache& cache) {
  RValue* found = map->Find(id);
  if (found != nullptr) {
    cache.stamp = map->stamp;
    cache.slot = found;
  }
  return found;
}

RValue* vmfast::FindLocalMiss(const QVObjectBase* locals, const VarSlotMap* map, int32_t id, VMLocalSlotCache& cache) {
  // Laid-out locals: the local's number from the record's short table of
  // ids, its slot from the layout, no hashing. Each call of a body takes
  // back the record the last one left, whose map keeps its stamp: the slot
  // cached here hits from the next call on; calls of the same body in
  // flight at once (recursion) hold other records and come back here.
  if (const LocalsLayout* layout = ValidLocalsLayout(locals); layout != nullptr) {
    const int32_t* ids = LocalsLayoutIds(layout);
    for (int32_t k = 0, n = layout->count; k < n; ++k) {
      if (ids[k] != id) continue;
      RValue* found = LocalsLayoutSlots(layout)[k];
      cache.stamp = map->stamp;
      cache.slot = found;
      return found;
    }
  }
  return FindSlotMiss(map, id, cache);
}

namespace {

VMFastForm FormOf(VMHandler handler, uint32_t word, const uint32_t* operand) {
  if (handler == DoPushLocal) return VM_FORM_PUSH_LOCAL;
  if (handler == DoPopLocalFast) {
    // The inline store takes no index and no target from the stack.
    return VM_VarIndexOnStack(*operand) || VM_VarTargetOnStack(*operand) ? VM_FORM_CALL : VM_FORM_POP_LOCAL;
  }
  if (handler == Pop) {
    // pop.v.v self.x: the value below a reference with no index and no target on the stack.
    if (VM_Type1(word) != VMT_VAR || VM_Type2(word) != VMT_VAR || !VM_HasOperand(word)) return VM_FORM_CALL;
    const uint32_t ref = *operand;
    const bool plainRef = !VM_VarIndexOnStack(ref) && !VM_VarTargetOnStack(ref) &&
                          (ref & VM_VARREF_INSTANCE_RELATIVE) == 0 && VM_VarId(ref) >= VM_GAME_VARIABLE_BASE;
    return plainRef && VM_Immediate(word) == VM_TARGET_SELF ? VM_FORM_POP_SELF : VM_FORM_CALL;
  }
  if (handler == DoPushImmediate) return VM_FORM_PUSH_IMMEDIATE;
  if (handler == Push) {
    switch (VM_Type1(word)) {
      case VMT_SHORT: return VM_FORM_PUSH_IMMEDIATE;
      case VMT_DOUBLE:
      case VMT_LONG: return VM_FORM_PUSH_8;
      case VMT_VAR: {
        if (!VM_HasOperand(word)) return VM_FORM_CALL;
        const uint32_t ref = *operand;
        const bool plainRef = !VM_VarIndexOnStack(ref) && !VM_VarGrow(ref) && !VM_VarTargetOnStack(ref) &&
                              (ref & VM_VARREF_INSTANCE_RELATIVE) == 0;
        if (plainRef && VM_Immediate(word) == VM_TARGET_ARGUMENT) return VM_FORM_PUSH_ARGUMENT;
        // Below the game's ids, a variable may be a built-in one.
        const bool gameVariable = VM_VarId(ref) >= VM_GAME_VARIABLE_BASE;
        if (plainRef && gameVariable && !VM_VarWrite(ref) && VM_Immediate(word) == VM_TARGET_STACKTOP)
          return VM_FORM_PUSH_STACKTOP;
        const bool elementRef = VM_VarIndexOnStack(ref) && !VM_VarWrite(ref) && !VM_VarTargetOnStack(ref) &&
                                (ref & VM_VARREF_INSTANCE_RELATIVE) == 0;
        if (elementRef && VM_Immediate(word) == VM_TARGET_LOCAL) return VM_FORM_PUSH_LOCAL_ELEMENT;
        return plainRef && gameVariable && VM_Immediate(word) == VM_TARGET_SELF ? VM_FORM_PUSH_SELF : VM_FORM_CALL;
      }
      default: return VM_FORM_CALL;
    }
  }
  if (handler == DoConvIntToVar) return VM_FORM_CONV_INT_TO_VAR;
  if (handler == DoAnd || handler == DoOr || handler == DoXor) return VM_FORM_LOGIC;
  if (handler == DoConv) {
    const int from = VM_Type1(word), to = VM_Type2(word);
    if (from == VMT_VAR) {
      return to == VMT_INT      ? VM_FORM_CONV_V_I
             : to == VMT_DOUBLE ? VM_FORM_CONV_V_D
             : to == VMT_BOOL   ? VM_FORM_CONV_V_B
                                : VM_FORM_CALL;
    }
    if (from == VMT_DOUBLE) return to == VMT_VAR ? VM_FORM_CONV_D_V : to == VMT_INT ? VM_FORM_CONV_D_I : VM_FORM_CALL;
    if (from == VMT_INT && to == VMT_DOUBLE) return VM_FORM_CONV_I_D;
    return VM_FORM_CALL;
  }
  if (handler == DoAdd) return VM_FORM_ADD;
  if (handler == DoSub) return VM_FORM_SUB;
  if (handler == DoMul) return VM_FORM_MUL;
  if (handler == DoDiv) return VM_FORM_DIV;
  if (handler == DoSet) return VM_FORM_SET;
  if (handler == DoBranch) return VM_FORM_B;
  if (handler == DoBranchTrue) return VM_FORM_BT;
  if (handler == DoBranchFalse) return VM_FORM_BF;
  if (handler == DoRet && VM_Type1(word) == VMT_VAR) return VM_FORM_RET;
  if (handler == DoCall && VM_Type1(word) == VMT_VAR) return VM_FORM_CALL_VALUE;
  if (handler == DoCallScriptFast) return VM_FORM_CALL_SCRIPT;
  // The break handler is the same routine, but a break word over a value
  // type is longer than the form.
  if (handler == DoPopNull && VM_Type1(word) == VMT_VAR) return VM_FORM_POPZ;
  return VM_FORM_CALL;
}

}  // namespace

VMFastForm VM_FastFormOf(VMHandler handler, uint32_t word, const uint32_t* operand) {
  const VMFastForm form = FormOf(handler, word, operand);
  return VM_FormLength(form) == VM_InstructionLength(word) ? form : VM_FORM_CALL;
}

namespace {

bool IsArith(uint8_t form) {
  return form == VM_FORM_ADD || form == VM_FORM_SUB || form == VM_FORM_MUL || form == VM_FORM_DIV;
}

// What b is when the push of the given form and word leaves it, and the
// operand type under which the next instruction must read it; -1 for a push
// no run takes.
int RunOperandOf(uint8_t form, uint32_t word, int* type) {
  switch (form) {
    case VM_FORM_PUSH_LOCAL: *type = VMT_VAR; return VM_RUN_LOCAL;
    case VM_FORM_PUSH_IMMEDIATE: *type = VMT_INT; return VM_RUN_IMMEDIATE;
    case VM_FORM_PUSH_8: *type = VMT_DOUBLE; return VM_Type1(word) == VMT_DOUBLE ? VM_RUN_DOUBLE : -1;
    default: return -1;
  }
}

// The form of a run starting at n, or its own form when none starts there.
// Every instruction of a run has the length the fused form counts on.
uint8_t RunAt(const uint8_t* forms, const uint32_t* const* at, int32_t n, int32_t count) {
  const uint8_t own = forms[n];
  auto form = [&](int32_t k) { return n + k < count ? forms[n + k] : static_cast<uint8_t>(VM_FORM_CALL); };
  auto length = [&](int32_t k, int32_t expected) { return VM_InstructionLength(*at[n + k]) == expected; };
  int typeB = -1;
  // A method call on a local struct: the local pushed as self, then again
  // for its member, the function the call takes.
  if (own == VM_FORM_PUSH_LOCAL && form(1) == VM_FORM_PUSH_LOCAL && form(2) == VM_FORM_PUSH_STACKTOP &&
      form(3) == VM_FORM_CALL_VALUE && at[n][0] == at[n + 1][0] && at[n][1] == at[n + 1][1])
    return VM_FORM_CALL_LOCAL_METHOD;
  // A member read of a local struct: no run starts with it.
  if (own == VM_FORM_PUSH_LOCAL && form(1) == VM_FORM_PUSH_STACKTOP) return VM_FORM_PUSH_LOCAL_MEMBER;
  if (own == VM_FORM_PUSH_LOCAL) {
    const int operand = n + 1 < count ? RunOperandOf(form(1), *at[n + 1], &typeB) : -1;
    if (operand < 0 || !length(0, 8) || !length(1, VM_RunOperandLength(operand))) return own;
    const uint8_t op = form(2);
    if ((!IsArith(op) && op != VM_FORM_SET && op != VM_FORM_LOGIC) || !length(2, 4)) return own;
    const uint32_t opWord = *at[n + 2];
    if (VM_Type2(opWord) != VMT_VAR || VM_Type1(opWord) != typeB) return own;
    // A bitwise result has its own run, its pop left on its own.
    if (op == VM_FORM_LOGIC) return VM_RunForm(VM_FORM_LOCAL_LOGIC, operand);
    const uint8_t last = form(3);
    if (op == VM_FORM_SET) {
      return (last == VM_FORM_BT || last == VM_FORM_BF) && length(3, 4) ? VM_RunForm(VM_FORM_LOCAL_SET_BRANCH, operand)
                                                                        : own;
    }
    return VM_RunForm(last == VM_FORM_POP_LOCAL && length(3, 8) ? VM_FORM_LOCAL_ARITH_POP : VM_FORM_LOCAL_ARITH,
                      operand);
  }
  if (own == VM_FORM_PUSH_ARGUMENT) {
    const int operand = n + 1 < count ? RunOperandOf(form(1), *at[n + 1], &typeB) : -1;
    if ((operand != VM_RUN_IMMEDIATE && operand != VM_RUN_DOUBLE) || !length(0, 8) ||
        !length(1, VM_RunOperandLength(operand)))
      return own;
    const uint8_t op = form(2);
    if ((!IsArith(op) && op != VM_FORM_SET) || !length(2, 4)) return own;
    const uint32_t opWord = *at[n + 2];
    if (VM_Type2(opWord) != VMT_VAR || VM_Type1(opWord) != typeB) return own;
    if (op != VM_FORM_SET) return VM_RunForm(VM_FORM_ARGUMENT_ARITH, operand);
    const uint8_t last = form(3);
    return (last == VM_FORM_BT || last == VM_FORM_BF) && length(3, 4) ? VM_RunForm(VM_FORM_ARGUMENT_SET_BRANCH, operand)
                                                                      : own;
  }
  const int operand = RunOperandOf(own, *at[n], &typeB);
  if (operand == VM_RUN_IMMEDIATE || operand == VM_RUN_DOUBLE) {
    const uint8_t op = form(1);
    if (!length(0, VM_RunOperandLength(operand)) || (!IsArith(op) && op != VM_FORM_SET && op != VM_FORM_LOGIC) ||
        !length(1, 4))
      return own;
    const uint32_t opWord = *at[n + 1];
    if (VM_Type2(opWord) != VMT_VAR || VM_Type1(opWord) != typeB) return own;
    if (op == VM_FORM_LOGIC) return VM_RunForm(VM_FORM_CONST_LOGIC, operand);
    const uint8_t last = form(2);
    if (op == VM_FORM_SET) {
      return (last == VM_FORM_BT || last == VM_FORM_BF) && length(2, 4) ? VM_RunForm(VM_FORM_CONST_SET_BRANCH, operand)
                                                                        : own;
    }
    return VM_RunForm(last == VM_FORM_POP_LOCAL && length(2, 8) ? VM_FORM_CONST_ARITH_POP : VM_FORM_CONST_ARITH,
                      operand);
  }
  if (own == VM_FORM_SET && (form(1) == VM_FORM_BT || form(1) == VM_FORM_BF)) return VM_FORM_SET_BRANCH;
  if (own == VM_FORM_CONV_V_I && form(1) == VM_FORM_PUSH_LOCAL_ELEMENT) {
    // Arithmetic over two values: the element and the value below the index.
    if (!IsArith(form(2)) || VM_Type1(*at[n + 2]) != VMT_VAR || VM_Type2(*at[n + 2]) != VMT_VAR)
      return VM_FORM_CONV_ELEMENT;
    return form(3) == VM_FORM_POP_LOCAL ? VM_FORM_ELEMENT_ARITH_POP : VM_FORM_ELEMENT_ARITH;
  }
  // Only a result over a value is one the pop takes from the stack.
  if (IsArith(own) && form(1) == VM_FORM_POP_LOCAL && length(1, 8) &&
      (VM_Type1(*at[n]) == VMT_VAR || VM_Type2(*at[n]) == VMT_VAR))
    return VM_FORM_ARITH_POP;
  return own;
}

// The variant of add, sub, mul or div by its word, -1 for another operator.
int ArithVariant(uint32_t word) {
  switch (VM_HandlerIndex(word)) {
    case VMH_ADD: return 0;
    case VMH_SUB: return 1;
    case VMH_MUL: return 2;
    case VMH_DIV: return 3;
    default: return -1;
  }
}

}  // namespace

int VM_RunVariantAt(const uint8_t* forms, const uint32_t* const* at, int32_t n) {
  const uint8_t form = forms[n];
  // The arithmetic is the form's own instruction, or the third of the element read's.
  if (form == VM_FORM_ARITH_POP) return ArithVariant(*at[n]);
  if (form == VM_FORM_ELEMENT_ARITH || form == VM_FORM_ELEMENT_ARITH_POP) return ArithVariant(*at[n + 2]);
  if (form < VM_FORM_LOCAL_ARITH || form >= VM_FORM_COUNT) return -1;
  const int shape = VM_RunShape(form);
  // A constant run has no push of a before b.
  const bool constant = shape == VM_FORM_CONST_ARITH || shape == VM_FORM_CONST_ARITH_POP ||
                        shape == VM_FORM_CONST_SET_BRANCH || shape == VM_FORM_CONST_LOGIC;
  const int32_t op = n + (constant ? 1 : 2);
  const uint32_t opWord = *at[op];
  switch (shape) {
    case VM_FORM_LOCAL_ARITH:
    case VM_FORM_LOCAL_ARITH_POP:
    case VM_FORM_CONST_ARITH:
    case VM_FORM_CONST_ARITH_POP:
    case VM_FORM_ARGUMENT_ARITH: {
      int variant = ArithVariant(opWord);
      if (variant < 0) return -1;
      // The pop after a local's arithmetic, storing back into that local.
      if (shape == VM_FORM_LOCAL_ARITH_POP && VM_VarId(at[op + 1][1]) == VM_VarId(at[n][1])) variant += 4;
      return variant;
    }
    case VM_FORM_LOCAL_LOGIC:
    case VM_FORM_CONST_LOGIC:
      switch (VM_HandlerIndex(opWord)) {
        case VMH_AND: return 0;
        case VMH_OR: return 1;
        case VMH_XOR: return 2;
        default: return -1;
      }
    case VM_FORM_LOCAL_SET_BRANCH:
    case VM_FORM_CONST_SET_BRANCH:
    case VM_FORM_ARGUMENT_SET_BRANCH: {
      const int cmp = VM_Comparison(opWord);
      if (cmp < 1 || cmp > 6) return -1;
      return (cmp - 1) * 2 + (forms[op + 1] == VM_FORM_BT ? 1 : 0);
    }
    default: return -1;
  }
}

void VM_FuseForms(uint8_t* forms, int32_t count, const uint32_t* const* at) {
  // Runs are found over the forms as decoded, so a fused run never hides
  // the form of an instruction another run is made of. A breakpoint word has
  // its own form and length, so no run takes it in.
  std::vector<uint8_t> own(forms, forms + count);
  // From the end, so that a pair sees the fused form of its second push: a
  // pair never takes in a push that starts a run (a member read, arithmetic).
  for (int32_t n = count - 1; n >= 0; --n) {
    forms[n] = RunAt(own.data(), at, n, count);
    if (forms[n] == VM_FORM_PUSH_LOCAL && n + 1 < count &&
        (forms[n + 1] == VM_FORM_PUSH_LOCAL || forms[n + 1] == VM_FORM_PUSH_LOCAL_PAIR))
      forms[n] = VM_FORM_PUSH_LOCAL_PAIR;
  }
}
