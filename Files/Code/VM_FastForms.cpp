#include "Files/Code/VM_FastForms.h"

#include "Files/Code/VM_Ops.h"
#include "Files/Code/VM_OpsVar.h"

#include <vector>

VMFastForm VM_FastFormOf(VMHandler handler, uint32_t word, const uint32_t* operand) {
  if (handler == DoPushLocal) return VM_FORM_PUSH_LOCAL;
  if (handler == DoPopLocalFast) {
    // The inline store takes no index and no target from the stack.
    return VM_VarIndexOnStack(*operand) || VM_VarTargetOnStack(*operand) ? VM_FORM_CALL : VM_FORM_POP_LOCAL;
  }
  if (handler == DoPushImmediate) return VM_FORM_PUSH_IMMEDIATE;
  if (handler == Push) {
    switch (VM_Type1(word)) {
      case VMT_SHORT: return VM_FORM_PUSH_IMMEDIATE;
      case VMT_DOUBLE:
      case VMT_LONG: return VM_FORM_PUSH_8;
      default: return VM_FORM_CALL;
    }
  }
  if (handler == DoConvIntToVar) return VM_FORM_CONV_INT_TO_VAR;
  if (handler == DoAdd) return VM_FORM_ADD;
  if (handler == DoSub) return VM_FORM_SUB;
  if (handler == DoMul) return VM_FORM_MUL;
  if (handler == DoDiv) return VM_FORM_DIV;
  if (handler == DoSet) return VM_FORM_SET;
  if (handler == DoBranch) return VM_FORM_B;
  if (handler == DoBranchTrue) return VM_FORM_BT;
  if (handler == DoBranchFalse) return VM_FORM_BF;
  return VM_FORM_CALL;
}

namespace {

bool IsArith(uint8_t form) {
  return form == VM_FORM_ADD || form == VM_FORM_SUB || form == VM_FORM_MUL || form == VM_FORM_DIV;
}

// The operand type under which an operand reads what the push of the given
// form and word leaves, or -1 for a push no fused run takes.
int PushedType(uint8_t form, uint32_t word) {
  switch (form) {
    case VM_FORM_PUSH_LOCAL: return VMT_VAR;
    case VM_FORM_PUSH_IMMEDIATE: return VMT_INT;
    case VM_FORM_PUSH_8: return VM_Type1(word) == VMT_DOUBLE ? VMT_DOUBLE : -1;
    default: return -1;
  }
}

// The form of a run starting at n, or its own form when none starts there.
uint8_t RunAt(const uint8_t* forms, const uint32_t* const* at, int32_t n, int32_t count) {
  const uint8_t own = forms[n];
  auto form = [&](int32_t k) { return n + k < count ? forms[n + k] : static_cast<uint8_t>(VM_FORM_CALL); };
  if (own == VM_FORM_PUSH_LOCAL) {
    const int typeB = PushedType(form(1), n + 1 < count ? *at[n + 1] : 0);
    if (typeB < 0) return own;
    const uint8_t op = form(2);
    if (!IsArith(op) && op != VM_FORM_SET) return own;
    const uint32_t opWord = *at[n + 2];
    if (VM_Type2(opWord) != VMT_VAR || VM_Type1(opWord) != typeB) return own;
    const uint8_t last = form(3);
    if (op == VM_FORM_SET) return last == VM_FORM_BT || last == VM_FORM_BF ? static_cast<uint8_t>(VM_FORM_LOCAL_SET_BRANCH) : own;
    return last == VM_FORM_POP_LOCAL ? VM_FORM_LOCAL_ARITH_POP : VM_FORM_LOCAL_ARITH;
  }
  const int typeB = PushedType(own, *at[n]);
  if (typeB == VMT_INT || typeB == VMT_DOUBLE) {
    if (!IsArith(form(1))) return own;
    const uint32_t opWord = *at[n + 1];
    if (VM_Type2(opWord) != VMT_VAR || VM_Type1(opWord) != typeB) return own;
    return form(2) == VM_FORM_POP_LOCAL ? VM_FORM_CONST_ARITH_POP : VM_FORM_CONST_ARITH;
  }
  if (own == VM_FORM_SET && (form(1) == VM_FORM_BT || form(1) == VM_FORM_BF)) return VM_FORM_SET_BRANCH;
  return own;
}

}  // namespace

void VM_FuseForms(uint8_t* forms, int32_t count, const uint32_t* words) {
  // Runs are found over the forms as decoded, so a fused run never hides
  // the form of an instruction another run is made of.
  std::vector<uint8_t> own(forms, forms + count);
  std::vector<const uint32_t*> at(static_cast<size_t>(count));
  const uint32_t* p = words;
  for (int32_t n = 0; n < count; ++n) {
    at[static_cast<size_t>(n)] = p;
    p += VM_InstructionLength(*p) / 4;
  }
  for (int32_t n = 0; n < count; ++n) forms[n] = RunAt(own.data(), at.data(), n, count);
}
