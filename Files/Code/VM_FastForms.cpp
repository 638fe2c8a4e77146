#include "Files/Code/VM_FastForms.h"

#include "Files/Code/VM_Ops.h"
#include "Files/Code/VM_OpsVar.h"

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

void VM_FuseForms(uint8_t* forms, int32_t count) {
  for (int32_t n = 0; n + 1 < count; ++n) {
    if (forms[n] == VM_FORM_SET && (forms[n + 1] == VM_FORM_BT || forms[n + 1] == VM_FORM_BF)) {
      forms[n] = VM_FORM_SET_BRANCH;
    }
  }
}
