#pragma once
// The instruction forms the plain loop runs inline. The decoder marks an
// instruction with a form only when its handler is the standard one, so a
// handler replaced before decoding is always called. Each inline form covers
// only its common case (plain values, a valid target); anything else answers
// false and the loop calls the handler, which does the full work.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "Files/Code/RValue.h"
#include "Files/Code/ScriptArray.h"
#include "Files/Code/VM_Decode.h"
#include "Files/Code/VM_Instruction.h"
#include "Files/Code/VM_OpsShared.h"
#include "Files/ScriptObject/QVObjectBase.h"

enum VMFastForm : uint8_t {
  VM_FORM_CALL,            // no inline form: call the handler
  VM_FORM_PUSH_LOCAL,      // push.l.v
  VM_FORM_POP_LOCAL,       // pop.v.v to a local, nothing else on the stack
  VM_FORM_PUSH_IMMEDIATE,  // push.e, push.i.e
  VM_FORM_PUSH_8,          // push.d, push.l
  VM_FORM_CONV_INT_TO_VAR, // conv.i.v
  VM_FORM_ADD,
  VM_FORM_SUB,
  VM_FORM_MUL,
  VM_FORM_DIV,
  VM_FORM_SET,
  VM_FORM_B,
  VM_FORM_BT,
  VM_FORM_BF,
  VM_FORM_SET_BRANCH,      // set followed by bt or bf: the branch runs without a dispatch
};

// The form of an instruction whose decoded handler is `handler`.
VMFastForm VM_FastFormOf(VMHandler handler, uint32_t word, const uint32_t* operand);

// Fuses pairs of forms over the count instructions of a block: the first of
// a fused pair takes the pair's form, the second keeps its own (a jump onto
// it runs it alone). The bytecode is not touched.
void VM_FuseForms(uint8_t* forms, int32_t count);

namespace vmfast {

// Stack values are moved field by field: a 16-byte load of a value just
// stored in two halves (or the reverse) stalls the processor's store
// forwarding, which costs more than the whole instruction.
inline void StoreFields(uint8_t* p, int64_t bits, uint32_t flags, uint32_t kind) {
  memcpy(p, &bits, 8);
  memcpy(p + offsetof(RValue, flags), &flags, 4);
  memcpy(p + offsetof(RValue, kind), &kind, 4);
}

// The slot of local id, through the instruction's cache: a hit costs no
// hashing; a miss finds it in the member map and caches it with the map's
// structure stamp, which any added, replaced or removed member changes.
inline RValue* FindLocal(const QVObjectBase* locals, int32_t id, VMLocalSlotCache& cache) {
  const VarSlotMap* map = locals->m_members;
  if (map == nullptr) return nullptr;
  if (cache.stamp == map->stamp) return cache.slot;
  RValue* found = map->Find(id);
  if (found != nullptr) {
    cache.stamp = map->stamp;
    cache.slot = found;
  }
  return found;
}

// push.l.v of a local that is set (the handler reports one that is not).
inline bool PushLocal(uint8_t*& sp, const uint32_t* operand, const QVObjectBase* locals, VMLocalSlotCache& cache) {
  if (locals == nullptr) return false;
  const RValue* found = FindLocal(locals, VM_VarId(*operand), cache);
  if (found == nullptr) return false;
  const uint32_t kind = GetRValueKind(found);
  if (kind == VALUE_UNSET) return false;
  sp -= 16;
  if (IsPlainKind(kind)) {
    StoreFields(sp, found->v64, found->flags & ~ERV_Uncopied, found->kind);
    return true;
  }
  RValue copy;
  CopyPlainRValue(&copy, found);
  CopyRValue(&copy, found);
  vmops::StoreValue(sp, copy);
  return true;
}

// A plain value stored over a local that holds a plain value: nothing to
// release, no write barrier, no accessor to call.
inline bool StorePlainLocal(QVObjectBase* locals, int32_t id, const uint8_t* valueSlot, VMLocalSlotCache& cache) {
  if (locals == nullptr || locals->m_slotCapacity == 0) return false;
  uint32_t kind;
  memcpy(&kind, valueSlot + offsetof(RValue, kind), 4);
  if (!IsPlainKind(kind & KIND_MASK)) return false;
  RValue* existing = FindLocal(locals, id, cache);
  if (existing == nullptr || !IsPlainKind(GetRValueKind(existing))) return false;
  ArrayIndexError.flag = 0;
  uint32_t flags;
  memcpy(&existing->v64, valueSlot, 8);
  memcpy(&flags, valueSlot + offsetof(RValue, flags), 4);
  existing->flags = flags & ~ERV_Uncopied;
  existing->kind = kind;
  return true;
}

inline void PushImmediate(uint8_t*& sp, uint32_t word) {
  const int32_t v = VM_Immediate(word);
  sp -= 4;
  memcpy(sp, &v, 4);
}

inline void Push8(uint8_t*& sp, const uint32_t* operand) {
  sp -= 8;
  memcpy(sp, operand, 8);
}

inline void ConvIntToVar(uint8_t*& sp) {
  int32_t i;
  memcpy(&i, sp, 4);
  sp -= 12;
  const double d = static_cast<double>(i);
  int64_t bits;
  memcpy(&bits, &d, 8);
  StoreFields(sp, bits, 0, VALUE_REAL);
}

template <char Op>
inline bool Arith(uint32_t word, uint8_t*& sp) {
  uint8_t* r = vmops::RealPairArith<Op>(vmops::FrameOf(word, sp));
  if (r == nullptr) return false;
  sp = r;
  return true;
}

inline bool Set(uint32_t word, uint8_t*& sp) {
  uint8_t* r = vmops::RealPairCompare(VM_Comparison(word), vmops::FrameOf(word, sp));
  if (r == nullptr) return false;
  sp = r;
  return true;
}

// The instruction number a branch from pc lands on, or -1 when the target
// is no instruction start (the handler reports it).
inline int32_t BranchIndex(int32_t pc, uint32_t word, int32_t length, const int32_t* indexMap) {
  const int32_t target = VM_BranchTarget(pc, word);
  if (target < 0 || target > length || (target & 3) != 0) return -1;
  return indexMap[target >> 2];
}

}  // namespace vmfast
