#pragma once
// The instruction forms the plain loop runs inline. The decoder marks an
// instruction with a form only when its handler is the standard one, so a
// handler replaced before decoding is always called. Each inline form covers
// only its common case (plain values, a valid target); anything else answers
// false and the loop calls the handler, which does the full work.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "Files/Code/Code_Variable.h"
#include "Files/Code/RValue.h"
#include "Files/Code/ScriptArray.h"
#include "Files/Code/VM_Decode.h"
#include "Files/Code/VM_Instruction.h"
#include "Files/Code/VM_OpsShared.h"
#include "Files/ScriptObject/GC_Barrier.h"
#include "Files/ScriptObject/FunctionObject.h"
#include "Files/ScriptObject/GC_State.h"
#include "Files/ScriptObject/LocalsPool.h"
#include "Files/ScriptObject/PropertyAccessor.h"
#include "Files/ScriptObject/QVObjectBase.h"

enum VMFastForm : uint8_t {
  VM_FORM_CALL,  // no inline form: call the handler
  VM_FORM_PUSH_LOCAL,  // push.l.v
  VM_FORM_POP_LOCAL,  // pop.v.v to a local, nothing else on the stack
  VM_FORM_PUSH_IMMEDIATE,  // push.e, push.i.e
  VM_FORM_PUSH_8,  // push.d, push.l
  VM_FORM_CONV_INT_TO_VAR,  // conv.i.v
  VM_FORM_ADD,
  VM_FORM_SUB,
  VM_FORM_MUL,
  VM_FORM_DIV,
  VM_FORM_SET,
  VM_FORM_B,
  VM_FORM_BT,
  VM_FORM_BF,
  VM_FORM_SET_BRANCH,  // set followed by bt or bf: the branch runs without a dispatch
  VM_FORM_END,  // the place after the last instruction: the block ends there
  VM_FORM_RET,  // ret.v
  VM_FORM_PUSH_ARGUMENT,  // push.v argument.argumentN, no index
  VM_FORM_PUSH_LOCAL_ELEMENT,  // push.v local.a[] with the index on the stack
  VM_FORM_PUSH_SELF,  // push.v self.x of a game variable, no index
  VM_FORM_PUSH_STACKTOP,  // push.v stacktop.m, no index
  VM_FORM_LOGIC,  // and, or, xor of two plain numbers
  // conv between int, double and value (conv.i.v has its own form above)
  VM_FORM_CONV_V_I,
  VM_FORM_CONV_V_D,
  VM_FORM_CONV_V_B,
  VM_FORM_CONV_D_V,
  VM_FORM_CONV_D_I,
  VM_FORM_CONV_I_D,
  VM_FORM_CONV_ELEMENT,  // conv.v.i followed by push.v local.a[]: the index read runs without a dispatch
  VM_FORM_POP_SELF,  // pop.v.v self.x of a game variable, no index
  VM_FORM_CALL_VALUE,  // call.v
  VM_FORM_PUSH_LOCAL_MEMBER,  // push.l.v s followed by push.v stacktop.m: the member read runs without a dispatch
  VM_FORM_CALL_SCRIPT,  // call.i of a script id
  // add, sub, mul or div over a value followed by pop.v.v to a local: the
  // store runs without a dispatch
  VM_FORM_ARITH_POP,
  // conv.v.i, push.v local.a[], then add, sub, mul or div over the value
  // below the index and the element: the read and the arithmetic run
  // without a dispatch; the second form also pops the result into a local
  VM_FORM_ELEMENT_ARITH,
  VM_FORM_ELEMENT_ARITH_POP,
  VM_FORM_POPZ,  // popz.v of a value that owns nothing
  // push.l.v a followed by push.l.v b that starts no run of its own: both
  // pushes run without a dispatch between them
  VM_FORM_PUSH_LOCAL_PAIR,
  // push.l.v s, push.l.v s, push.v stacktop.m, call.v: s.m(...) of a local
  // struct s entered without a dispatch and without the pushes the call
  // takes off again
  VM_FORM_CALL_LOCAL_METHOD,
  // Runs of plain-number work (VM_FuseForms): the first instruction takes the
  // run's form, the others keep theirs. Each run has four form numbers, the
  // low two bits naming the kind of b (VMRunOperand).
  VM_FORM_LOCAL_ARITH = 40,  // push.l.v a, push b, arithmetic
  VM_FORM_LOCAL_ARITH_POP = VM_FORM_LOCAL_ARITH + 4,  // the same, then pop.v.v to a local
  VM_FORM_LOCAL_SET_BRANCH = VM_FORM_LOCAL_ARITH_POP + 4,  // push.l.v a, push b, set, bt or bf
  VM_FORM_CONST_ARITH = VM_FORM_LOCAL_SET_BRANCH + 4,  // push b, arithmetic over the value below
  VM_FORM_CONST_ARITH_POP = VM_FORM_CONST_ARITH + 4,  // the same, then pop.v.v to a local
  VM_FORM_CONST_SET_BRANCH = VM_FORM_CONST_ARITH_POP + 4,  // push b, set over the value below, bt or bf
  VM_FORM_LOCAL_LOGIC = VM_FORM_CONST_SET_BRANCH + 4,  // push.l.v a, push b, and, or or xor
  VM_FORM_CONST_LOGIC = VM_FORM_LOCAL_LOGIC + 4,  // push b, and, or or xor over the value below
  // push.v argument.argumentN a, push.e or push.d b, arithmetic (its pop left on its own)
  VM_FORM_ARGUMENT_ARITH = VM_FORM_CONST_LOGIC + 4,
  VM_FORM_ARGUMENT_SET_BRANCH = VM_FORM_ARGUMENT_ARITH + 4,  // the same with set, bt or bf
  VM_FORM_COUNT = VM_FORM_ARGUMENT_SET_BRANCH + 4,
};

// What b of a fused run is: push.l.v, push.e or push.d (a constant run has
// no local b). Each has its one length, which the fuser checks.
enum VMRunOperand : uint8_t { VM_RUN_LOCAL, VM_RUN_IMMEDIATE, VM_RUN_DOUBLE };
// 8, 4 and 12 bytes, one nibble each.
constexpr int32_t VM_RunOperandLength(int operand) { return (0xC48 >> (operand * 4)) & 0xF; }
static_assert(VM_RunOperandLength(VM_RUN_LOCAL) == 8 && VM_RunOperandLength(VM_RUN_IMMEDIATE) == 4 &&
              VM_RunOperandLength(VM_RUN_DOUBLE) == 12);
constexpr uint8_t VM_RunForm(int shape, int operand) { return static_cast<uint8_t>(shape + operand); }
constexpr int VM_RunShape(int form) { return form & ~3; }
constexpr int VM_RunOperand(int form) { return form & 3; }
static_assert(VM_FORM_CALL_LOCAL_METHOD < VM_FORM_LOCAL_ARITH, "the runs' form numbers come after the single forms");

// The byte length of an instruction a single form runs: each form is given
// only to instructions of its one length, so the loop steps over it by a
// constant. Forms the loop never steps over by length count 0.
constexpr int32_t VM_FormLength(int form) {
  switch (form) {
    case VM_FORM_PUSH_LOCAL:
    case VM_FORM_POP_LOCAL:
    case VM_FORM_PUSH_ARGUMENT:
    case VM_FORM_PUSH_LOCAL_ELEMENT:
    case VM_FORM_PUSH_SELF:
    case VM_FORM_POP_SELF:
    case VM_FORM_CALL_SCRIPT:
    case VM_FORM_PUSH_STACKTOP: return 8;
    case VM_FORM_PUSH_8: return 12;
    case VM_FORM_PUSH_IMMEDIATE:
    case VM_FORM_CONV_INT_TO_VAR:
    case VM_FORM_ADD:
    case VM_FORM_SUB:
    case VM_FORM_MUL:
    case VM_FORM_DIV:
    case VM_FORM_SET:
    case VM_FORM_B:
    case VM_FORM_BT:
    case VM_FORM_BF:
    case VM_FORM_SET_BRANCH:
    case VM_FORM_RET:
    case VM_FORM_LOGIC:
    case VM_FORM_CONV_V_I:
    case VM_FORM_CONV_V_D:
    case VM_FORM_CONV_V_B:
    case VM_FORM_CONV_D_V:
    case VM_FORM_CONV_D_I:
    case VM_FORM_CONV_I_D:
    case VM_FORM_CALL_VALUE:
    case VM_FORM_POPZ: return 4;
    default: return 0;
  }
}

// The form of an instruction whose decoded handler is `handler`: a form
// only where the instruction has the form's length.
VMFastForm VM_FastFormOf(VMHandler handler, uint32_t word, const uint32_t* operand);

// Runs the loop has entries of its own for, one per operator (arithmetic)
// or per comparison and branch sense (set with bt or bf), so the run does not
// choose either at run time. A variant of an arithmetic run is its operator:
// add, sub, mul, div, plus 4 where its pop stores into a; of a logic run, its
// operator: and, or, xor; of a set run, the comparison's number less one,
// times two, plus one for bt. The arithmetic with its pop and the element
// reads with their arithmetic (with or without the pop) have a variant per
// operator too, as an arithmetic run without a pop into a.
constexpr int VM_RUN_VARIANTS = 12;
// The variant of the run (or of the form with variants) starting at
// instruction n of fused forms (at[n] its address, as for VM_FuseForms), -1
// where none starts there.
int VM_RunVariantAt(const uint8_t* forms, const uint32_t* const* at, int32_t n);
// What a variant fixes, as the run's template takes it: -1 for none (the run
// reads the words), the handler slot of the operator (plus VM_RUN_POP_INTO_A
// for an arithmetic run's pop into a) for an arithmetic or logic run, the
// comparison plus 16 for bt for a set run.
constexpr int VM_RUN_POP_INTO_A = 64;
constexpr int VM_RunArithOp(int variant) {
  constexpr int kOps[] = {VMH_ADD, VMH_SUB, VMH_MUL, VMH_DIV};
  return kOps[variant & 3] | ((variant & 4) != 0 ? VM_RUN_POP_INTO_A : 0);
}
constexpr int VM_RunLogicOp(int variant) {
  constexpr int kOps[] = {VMH_AND, VMH_OR, VMH_XOR};
  return kOps[variant];
}
constexpr int VM_RunBranchOp(int variant) { return (variant / 2 + 1) | (variant & 1) << 4; }

// Fuses runs of forms over the count instructions of a block, at[n] being the
// address of instruction n: the
// first of a fused run takes the run's form, the others keep their own (a
// jump onto one runs it alone). Runs are fused only where the operand types
// of each instruction are the ones the pushes before it leave, so the fused
// form can tell the kind of b from the arithmetic's type. The bytecode is
// not touched.
void VM_FuseForms(uint8_t* forms, int32_t count, const uint32_t* const* at);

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
// The miss is out of line: the hash lookup inlined at every use crowds the
// loop's registers.
RValue* FindSlotMiss(const VarSlotMap* map, int32_t id, VMLocalSlotCache& cache);
// A cache holds a stamp only with the slot found under it, and no map ever
// has stamp 0: a hit is never null, so the callers' tests of what they find
// cost nothing on a hit.
[[gnu::always_inline]] inline RValue* CachedSlot(const VMLocalSlotCache& cache) {
  RValue* slot = cache.slot;
  if (slot == nullptr) __builtin_unreachable();
  return slot;
}
inline RValue* FindInMap(const VarSlotMap* map, int32_t id, VMLocalSlotCache& cache) {
  if (map == nullptr) return nullptr;
  if (cache.stamp == map->stamp) [[likely]]
    return CachedSlot(cache);
  return FindSlotMiss(map, id, cache);
}
inline RValue* FindLocal(const QVObjectBase* locals, int32_t id, VMLocalSlotCache& cache) {
  return FindInMap(locals->m_members, id, cache);
}
// The same for the variable an instruction's operand names: the operand is
// read only on a miss, so that a hit costs neither its address nor its load.
inline RValue* FindInMap(const VarSlotMap* map, const uint32_t* operand, VMLocalSlotCache& cache) {
  if (map == nullptr) return nullptr;
  if (cache.stamp == map->stamp) [[likely]]
    return CachedSlot(cache);
  return FindSlotMiss(map, VM_VarId(*operand), cache);
}
inline RValue* FindLocal(const QVObjectBase* locals, const uint32_t* operand, VMLocalSlotCache& cache) {
  return FindInMap(locals->m_members, operand, cache);
}

// The member map the inline forms find locals in: null without locals, and
// for locals that hold no slots, whose variables only the handlers reach.
inline const VarSlotMap* LocalsMap(const QVObjectBase* locals) {
  return locals != nullptr && locals->m_slotCapacity != 0 ? locals->m_members : nullptr;
}
// The structure stamp of that map, read where the locals are taken (only
// handlers give them a map or change its structure): without a map, one no
// cache ever holds, so that a hit costs one compare either way.
constexpr uint64_t kNoLocalsStamp = ~uint64_t{0};
inline uint64_t LocalsStamp(const QVObjectBase* locals) {
  const VarSlotMap* map = LocalsMap(locals);
  return map != nullptr ? map->stamp : kNoLocalsStamp;
}
// The locals as the inline forms take them: that stamp, and where the
// locals object is found, which only a miss reads.
struct LocalsView {
  uint64_t stamp;
  QVObjectBase* const* locals;
};
inline LocalsView LocalMembers(QVObjectBase* const* locals) { return LocalsView{LocalsStamp(*locals), locals}; }
// The miss of a view, out of line: the loop's registers stay as they are
// for the hits. Laid-out locals give the slot by the local's number with no
// hashing; any other goes to the member map. Either caches the slot under
// the map's stamp.
RValue* FindLocalMiss(const QVObjectBase* locals, const VarSlotMap* map, int32_t id, VMLocalSlotCache& cache);
inline RValue* FindInMap(LocalsView view, int32_t id, VMLocalSlotCache& cache) {
  if (cache.stamp == view.stamp) [[likely]]
    return CachedSlot(cache);
  const VarSlotMap* map = LocalsMap(*view.locals);
  if (map == nullptr) return nullptr;
  return FindLocalMiss(*view.locals, map, id, cache);
}
inline RValue* FindInMap(LocalsView view, const uint32_t* operand, VMLocalSlotCache& cache) {
  if (cache.stamp == view.stamp) [[likely]]
    return CachedSlot(cache);
  const VarSlotMap* map = LocalsMap(*view.locals);
  if (map == nullptr) return nullptr;
  return FindLocalMiss(*view.locals, map, VM_VarId(*operand), cache);
}

// push.l.v of a local that is set (the handler reports one that is not),
// members the locals' member map (null without locals). mainThread: whether
// the run is on the main thread, for the write barrier.
inline bool PushLocal(uint8_t*& sp, const uint32_t* operand, LocalsView members, VMLocalSlotCache& cache,
                      bool mainThread) {
  const RValue* found = FindInMap(members, operand, cache);
  if (found == nullptr) return false;
  const uint32_t kind = GetRValueKind(found);
  // A real in one test; unset is no kind below 32: one more finds the other
  // plain values.
  if (__builtin_expect(kind == VALUE_REAL, 1) || (kind < 32 && ((kPlainKindBits >> kind) & 1u) != 0)) [[likely]] {
    sp -= 16;
    StoreFields(sp, found->v64, found->flags & ~ERV_Uncopied, found->kind);
    return true;
  }
  if (kind == VALUE_UNSET) return false;
  sp -= 16;
  if (kind == VALUE_OBJECT) {
    // The copy CopyRValue makes, without its call: the stack is no container.
    StoreFields(sp, found->v64, found->flags & ~ERV_Uncopied, found->kind);
    if (found->pObj != nullptr) GC_WriteBarrierOnThread(mainThread, GetContextStackTop(), found->pObj);
    return true;
  }
  RValue copy;
  CopyPlainRValue(&copy, found);
  CopyRValue(&copy, found);
  vmops::StoreValue(sp, copy);
  return true;
}

// push.v stacktop.m of a struct's (or instance's) own plain or struct-valued
// member: the popped reference is replaced by the member's value. Arrays,
// accessors, unset and inherited members go to the handler.
inline bool PushStacktop(uint8_t* sp, const uint32_t* operand, VMLocalSlotCache& cache, bool mainThread) {
  uint32_t heldKind;
  memcpy(&heldKind, sp + offsetof(RValue, kind), 4);
  if ((heldKind & KIND_MASK) != VALUE_OBJECT) return false;
  QVObjectBase* object;
  memcpy(&object, sp, sizeof object);
  if (object == nullptr) return false;
  // The form is only given to game variable ids: none names a built-in
  // variable of an instance.
  const RValue* slot = FindLocal(object, operand, cache);
  if (slot == nullptr) return false;
  const uint32_t kind = GetRValueKind(slot);
  if (kind == VALUE_UNSET || IsPropertyAccessorValue(slot)) return false;
  const bool plain = IsPlainKind(kind);
  if (!plain) {
    // The general read charges the copy to an empty context entry it pushes:
    // the barrier sees no container, unless that push would be lost.
    const GCContextStack& context = g_ContextStack;
    if (kind != VALUE_OBJECT || context.lostPushes != 0 || context.count >= context.capacity) return false;
  }
  g_InstanceNotFound = false;
  ArrayIndexError.flag = 0;
  StoreFields(sp, slot->v64, slot->flags & ~ERV_Uncopied, slot->kind);
  if (!plain && slot->pObj != nullptr) GC_WriteBarrierOnThread(mainThread, nullptr, slot->pObj);
  return true;
}

// The member m of the struct (or instance) in local s that push.l.v s then
// push.v stacktop.m (memberOperand the read's) read inline, the struct at
// *object: an own member that is set, no accessor, and a plain value or a
// struct the read can charge to a context entry. Null where either needs more.
// With kFunction, only a member holding a function object is taken: the
// method call needs no more, and a function is neither unset nor an accessor.
template <bool kFunction = false>
[[gnu::always_inline]] inline const RValue* LocalMember(const uint32_t* operand, LocalsView members,
                                                        VMLocalSlotCache& localCache, const uint32_t* memberOperand,
                                                        VMLocalSlotCache& memberCache, QVObjectBase** object) {
  const RValue* found = FindInMap(members, operand, localCache);
  if (found == nullptr || GetRValueKind(found) != VALUE_OBJECT || found->pObj == nullptr) return nullptr;
  *object = found->pObj;
  const RValue* slot = FindLocal(found->pObj, memberOperand, memberCache);
  if (slot == nullptr) return nullptr;
  const uint32_t kind = GetRValueKind(slot);
  if constexpr (kFunction) {
    // The call takes the function from the member itself and pushes no copy
    // of it, so no context entry is charged: the read's room test is not due.
    if (kind != VALUE_OBJECT || slot->pObj == nullptr || slot->pObj->m_kind != OBJECT_KIND_FUNCTION) return nullptr;
    return slot;
  } else {
    if (kind == VALUE_UNSET || IsPropertyAccessorValue(slot)) return nullptr;
    if (IsPlainKind(kind)) return slot;
  }
  const GCContextStack& context = g_ContextStack;
  if (kind != VALUE_OBJECT || context.lostPushes != 0 || context.count >= context.capacity) return nullptr;
  return slot;
}

// push.l.v s of a struct (or instance) value, then push.v stacktop.m, as the
// two leave the stack: the local's push passes its write barrier, then the
// member is read as PushStacktop reads it. False, with nothing changed,
// where either needs more.
inline bool PushLocalMember(uint8_t*& sp, const uint32_t* operand, LocalsView members,
                            VMLocalSlotCache& localCache, const uint32_t* memberOperand, VMLocalSlotCache& memberCache,
                            bool mainThread) {
  QVObjectBase* object;
  const RValue* slot = LocalMember(operand, members, localCache, memberOperand, memberCache, &object);
  if (slot == nullptr) return false;
  const bool plain = IsPlainKind(GetRValueKind(slot));
  GC_WriteBarrierOnThread(mainThread, GetContextStackTop(), object);
  g_InstanceNotFound = false;
  ArrayIndexError.flag = 0;
  sp -= 16;
  StoreFields(sp, slot->v64, slot->flags & ~ERV_Uncopied, slot->kind);
  if (!plain && slot->pObj != nullptr) GC_WriteBarrierOnThread(mainThread, nullptr, slot->pObj);
  return true;
}

// push.v argument.argumentN without an index: a plain argument is copied, one
// past the running function's count reads as undefined. The argument array,
// arrays, objects and unset values go to the handler. The running function's
// count is never negative, so one unsigned compare finds a number in range;
// a run always has its argument slots (the entry frame's when it is given
// none), so arguments is never null.
inline bool PushArgument(uint8_t*& sp, const uint32_t* operand, const uint8_t* arguments, int32_t argumentCount) {
  const int32_t number = VM_VarId(*operand) - (g_BuiltinVariableFirstGlobal + 2);
  if (static_cast<uint32_t>(number) < static_cast<uint32_t>(argumentCount)) [[likely]] {
    // The read's own error flags start clear, as every variable read leaves them.
    g_InstanceNotFound = false;
    ArrayIndexError.flag = 0;
    // The arguments may sit 4 bytes off an 8-byte boundary. The flags and
    // the kind move as one word, losing the flags a copy does not keep: one
    // store each half.
    const uint8_t* slot = arguments + 16 * static_cast<uint64_t>(static_cast<uint32_t>(number));
    uint32_t kind;
    memcpy(&kind, slot + offsetof(RValue, kind), 4);
    if (!IsSetPlainKind(kind)) return false;
    static_assert(offsetof(RValue, kind) == offsetof(RValue, flags) + 4, "the kind sits above the flags");
    uint64_t bits, tag;
    memcpy(&bits, slot, 8);
    memcpy(&tag, slot + offsetof(RValue, flags), 8);
    tag &= ~static_cast<uint64_t>(ERV_Uncopied);
    sp -= 16;
    memcpy(sp, &bits, 8);
    memcpy(sp + offsetof(RValue, flags), &tag, 8);
    return true;
  }
  if (number < 0) return false;
  g_InstanceNotFound = false;
  ArrayIndexError.flag = 0;
  sp -= 16;
  StoreFields(sp, 0, 0, VALUE_UNDEFINED);
  return true;
}

// The element at index of local array a[] (operand the push's, members
// the locals' as LocalMembers gives them), when it is there and holds a
// plain value (with kReal, a real or a bool); null otherwise.
template <bool kReal = false>
inline const RValue* LocalElement(LocalsView members, const uint32_t* operand, VMLocalSlotCache& cache,
                                  int32_t index, ScriptArray** array) {
  const RValue* slot = FindInMap(members, operand, cache);
  if (slot == nullptr || GetRValueKind(slot) != VALUE_ARRAY || slot->pArray == nullptr) return nullptr;
  *array = slot->pArray;
  if (index < 0 || index >= (*array)->length) return nullptr;
  const RValue* element = &(*array)->items[index];
  const uint32_t kind = GetRValueKind(element);
  if constexpr (kReal) {
    if (kind != VALUE_REAL && kind != VALUE_BOOL) return nullptr;
  } else {
    if (kind == VALUE_UNSET || !IsPlainKind(kind)) return nullptr;
  }
  return element;
}

// The element's copy at out, with the read's effects: the array gets its
// copy-on-write owner when it has none, and no array counts as the one last
// written.
inline void TakeElementEffects(ScriptArray* array) {
  g_InstanceNotFound = false;
  ArrayIndexError.flag = 0;
  if (array->owner == 0) array->owner = g_CurrentArrayOwner;
  g_LastWrittenArray = nullptr;
  g_VariableOwner = nullptr;
}
inline void TakeElement(ScriptArray* array, const RValue* element, uint8_t* out) {
  TakeElementEffects(array);
  StoreFields(out, element->v64, element->flags & ~ERV_Uncopied, element->kind);
}

// push.v local.a[] with the int index on the stack.
inline bool PushLocalElement(uint8_t*& sp, const uint32_t* operand, LocalsView members,
                             VMLocalSlotCache& cache) {
  int32_t index;
  memcpy(&index, sp, 4);
  ScriptArray* array = nullptr;
  const RValue* element = LocalElement(members, operand, cache, index, &array);
  if (element == nullptr) return false;
  sp -= 12;
  TakeElement(array, element, sp);
  return true;
}

// add, sub, mul or div by the handler slot of the word.
[[gnu::always_inline]] inline double ArithOf(uint32_t word, double x, double y) {
  switch (VM_HandlerIndex(word)) {
    case VMH_ADD: return x + y;
    case VMH_SUB: return x - y;
    case VMH_MUL: return x * y;
    default: return x / y;
  }
}

// The arithmetic of a run: the operator Op fixes (VM_RunArithOp), or the word's.
template <int Op>
[[gnu::always_inline]] inline double RunArith(uint32_t word, double x, double y) {
  constexpr int op = Op < 0 ? -1 : Op & 31;
  if constexpr (op == VMH_ADD) return x + y;
  else if constexpr (op == VMH_SUB) return x - y;
  else if constexpr (op == VMH_MUL) return x * y;
  else if constexpr (op == VMH_DIV) return x / y;
  else return ArithOf(word, x, y);
}

// The comparison of a set run: the one Op fixes (VM_RunBranchOp), or the word's.
template <int Op>
[[gnu::always_inline]] inline bool RunCompare(uint32_t word, double x, double y) {
  if constexpr (Op < 0) return vmops::CompareReals(VM_Comparison(word), x, y);
  else return vmops::CompareRealsAs<Op & 15>(x, y);
}

// The index conv.v.i makes of the value at sp: a real or bool truncated,
// an int32 as it is; false for every other kind.
inline bool IndexOf(const uint8_t* sp, int32_t* index) {
  uint32_t kind;
  memcpy(&kind, sp + offsetof(RValue, kind), 4);
  kind &= KIND_MASK;
  if (kind == VALUE_REAL || kind == VALUE_BOOL) {
    double d;
    memcpy(&d, sp, 8);
    *index = vmops::TruncToInt32(d);
    return true;
  }
  if (kind == VALUE_INT32) {
    memcpy(index, sp, 4);
    return true;
  }
  return false;
}

// conv.v.i of a plain number, then push.v local.a[] (operand the push's):
// the element replaces the index value in place. False, with nothing
// changed, where either instruction needs more.
inline bool ConvElement(uint8_t* sp, const uint32_t* operand, LocalsView members, VMLocalSlotCache& cache) {
  int32_t index;
  if (!IndexOf(sp, &index)) return false;
  ScriptArray* array = nullptr;
  const RValue* element = LocalElement(members, operand, cache, index, &array);
  if (element == nullptr) return false;
  TakeElement(array, element, sp);
  return true;
}

// conv.v.i, push.v local.a[] (operand the push's) and the arithmetic of
// word (or the operator Op fixes, as for RunArith) over the value a below
// the index and the element, where a and the element are reals or bools:
// the element read's effects are made and the result answered. False, with
// nothing changed, where any of the three needs more.
template <int Op = -1>
inline bool ElementArith(const uint8_t* sp, const uint32_t* operand, uint32_t word, LocalsView members,
                         VMLocalSlotCache& cache, double* result) {
  int32_t index;
  if (!IndexOf(sp, &index)) return false;
  uint32_t kindA;
  memcpy(&kindA, sp + 16 + offsetof(RValue, kind), 4);
  kindA &= KIND_MASK;
  if (kindA != VALUE_REAL && kindA != VALUE_BOOL) return false;
  ScriptArray* array = nullptr;
  const RValue* element = LocalElement<true>(members, operand, cache, index, &array);
  if (element == nullptr) return false;
  double x;
  memcpy(&x, sp + 16, 8);
  const double y = element->val;
  TakeElementEffects(array);
  *result = RunArith<Op>(word, x, y);
  return true;
}

// push.v self.x of a game variable the instance or struct holds itself, with
// a plain value. The slot is cached like a local's: the stamp tells one map
// from every other.
inline bool PushSelf(uint8_t*& sp, const uint32_t* operand, const QVObjectBase* self, VMLocalSlotCache& cache) {
  if (self == nullptr) return false;
  const RValue* slot = FindLocal(self, operand, cache);
  if (slot == nullptr) return false;
  const uint32_t kind = GetRValueKind(slot);
  if (kind == VALUE_UNSET || !IsPlainKind(kind)) return false;
  g_InstanceNotFound = false;
  ArrayIndexError.flag = 0;
  sp -= 16;
  StoreFields(sp, slot->v64, slot->flags & ~ERV_Uncopied, slot->kind);
  return true;
}

// A plain value stored over a local that holds a plain value: nothing to
// release, no write barrier, no accessor to call. members: the locals' as
// LocalMembers gives them.
inline bool StorePlainLocal(LocalsView members, int32_t id, const uint8_t* valueSlot, VMLocalSlotCache& cache) {
  uint32_t kind;
  memcpy(&kind, valueSlot + offsetof(RValue, kind), 4);
  if (!IsPlainKind(kind & KIND_MASK)) return false;
  RValue* existing = FindInMap(members, id, cache);
  if (existing == nullptr || !IsPlainKind(GetRValueKind(existing))) return false;
  ArrayIndexError.flag = 0;
  uint32_t flags;
  memcpy(&existing->v64, valueSlot, 8);
  memcpy(&flags, valueSlot + offsetof(RValue, flags), 4);
  existing->flags = flags & ~ERV_Uncopied;
  existing->kind = kind;
  return true;
}

// pop.v.v self.x of a plain value over a game variable the instance or
// struct holds itself with a plain value: no accessor, nothing to release,
// no barrier. A write reference drops the configurable flag as the handler
// does. Managed instances under rollback checks go to the handler. Out of
// line, next to the handler: the rollback switches are the pop's own.
bool StoreSelf(QVObjectBase* self, uint32_t ref, const uint8_t* valueSlot, VMLocalSlotCache& cache);

// popz.v of a value with nothing to release: the slot is simply left. An
// unset value (a read of a missing variable) is reported by the handler.
inline bool DropPlain(uint8_t*& sp) {
  uint32_t kind;
  memcpy(&kind, sp + offsetof(RValue, kind), 4);
  kind &= KIND_MASK;
  if (kind == VALUE_UNSET || !IsPlainKind(kind)) return false;
  sp += 16;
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

// An operand of and, or and xor as the handler resolves a plain number: its
// integer and its rank (0 an int32, 1 a real or bool value, 2 an int64).
// Raw bools, strings and every other kind answer false.
inline bool LogicOperand(int type, const uint8_t* p, int64_t* bits, int* rank) {
  switch (type) {
    case VMT_INT: {
      int32_t i;
      memcpy(&i, p, 4);
      *bits = i;
      *rank = 0;
      return true;
    }
    case VMT_DOUBLE: {
      double d;
      memcpy(&d, p, 8);
      *bits = vmops::TruncToInt64(d);
      *rank = 1;
      return true;
    }
    case VMT_LONG:
      memcpy(bits, p, 8);
      *rank = 2;
      return true;
    case VMT_VAR: {
      uint32_t kind;
      memcpy(&kind, p + offsetof(RValue, kind), 4);
      switch (kind & KIND_MASK) {
        case VALUE_REAL:
        case VALUE_BOOL: {
          double d;
          memcpy(&d, p, 8);
          *bits = vmops::TruncToInt64(d);
          *rank = 1;
          return true;
        }
        case VALUE_INT32: {
          int32_t i;
          memcpy(&i, p, 4);
          *bits = i;
          *rank = 0;
          return true;
        }
        case VALUE_INT64:
          memcpy(bits, p, 8);
          *rank = 2;
          return true;
        default: return false;
      }
    }
    default: return false;
  }
}

// and, or or xor (by the handler slot of the word) of two plain numbers:
// an int64 with anything gives an int64, a real with an int32 a real.
inline bool Logic(uint32_t word, uint8_t*& sp) {
  const vmops::BinaryFrame f = vmops::FrameOf(word, sp);
  int64_t x, y;
  int rankA, rankB;
  if (!LogicOperand(f.typeB, f.pB, &y, &rankB) || !LogicOperand(f.typeA, f.pA, &x, &rankA)) return false;
  const int slot = VM_HandlerIndex(word);
  const int64_t r = slot == VMH_AND ? (x & y) : slot == VMH_OR ? (x | y) : (x ^ y);
  const int rank = rankA > rankB ? rankA : rankB;
  if (rank == 2) sp = vmops::PutInt64(f, r);
  else if (rank == 1) sp = vmops::PutReal(f, static_cast<double>(r));
  else sp = vmops::PutInt32(f, static_cast<int32_t>(r));
  return true;
}

// conv from int, double or a plain number value to int, double, bool or a
// value, as the handler converts: a real truncates to an int32, a bool is
// above 0.5 (above 0 for an int32). Other kinds go to the handler.
template <int From, int To>
inline bool ConvNumber(uint8_t*& sp) {
  double d = 0;
  int32_t i = 0;
  bool real;
  if constexpr (From == VMT_VAR) {
    uint32_t kind;
    memcpy(&kind, sp + offsetof(RValue, kind), 4);
    kind &= KIND_MASK;
    if (kind == VALUE_REAL || kind == VALUE_BOOL) {
      memcpy(&d, sp, 8);
      real = true;
    } else if (kind == VALUE_INT32) {
      memcpy(&i, sp, 4);
      real = false;
    } else {
      return false;
    }
  } else if constexpr (From == VMT_DOUBLE) {
    memcpy(&d, sp, 8);
    real = true;
  } else {
    memcpy(&i, sp, 4);
    real = false;
  }
  uint8_t* out = sp + VM_StackSize[From] - VM_StackSize[To];
  if constexpr (To == VMT_INT) {
    const int32_t v = real ? vmops::TruncToInt32(d) : i;
    memcpy(out, &v, 4);
  } else if constexpr (To == VMT_BOOL) {
    const int32_t v = real ? (d > 0.5 ? 1 : 0) : (i > 0 ? 1 : 0);
    memcpy(out, &v, 4);
  } else {
    const double v = real ? d : static_cast<double>(i);
    if constexpr (To == VMT_DOUBLE) {
      memcpy(out, &v, 8);
    } else {
      int64_t bits;
      memcpy(&bits, &v, 8);
      StoreFields(out, bits, 0, VALUE_REAL);
    }
  }
  sp = out;
  return true;
}

template <char Op>
inline bool Arith(uint32_t word, uint8_t*& sp) {
  double x, y;
  if (vmops::ReadValueReals(word, sp, &x, &y)) [[likely]] {
    sp += 16;
    vmops::StoreReal(sp, VALUE_REAL, vmops::RealArith<Op>(x, y));
    return true;
  }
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

// ---- fused runs ----------------------------------------------------------
// Whether a run of the shape leaves the stack deeper than it found it: the
// arithmetic and logic over two pushes leave their result; the rest pop,
// branch or replace the value below.
constexpr bool RunDeepens(int shape) {
  return shape == VM_FORM_LOCAL_ARITH || shape == VM_FORM_LOCAL_LOGIC || shape == VM_FORM_ARGUMENT_ARITH;
}

// Each reads its operands the way the arithmetic instruction would read
// what the pushes leave, and works only where that is a plain real pair;
// anything else runs unfused.

// A local as the number an arithmetic instruction reads from its copy.
// Answers the local's slot, or null when the local is no such number.
inline RValue* LocalReal(const QVObjectBase* locals, int32_t id, VMLocalSlotCache& cache, double* out, int* reals) {
  if (locals == nullptr) return nullptr;
  RValue* found = FindLocal(locals, id, cache);
  if (found == nullptr) return nullptr;
  const uint32_t kind = GetRValueKind(found);
  if (kind != VALUE_REAL && kind != VALUE_BOOL) return nullptr;
  *out = found->val;
  ++*reals;
  return found;
}
inline bool LocalNumber(const QVObjectBase* locals, int32_t id, VMLocalSlotCache& cache, double* out, int* reals) {
  return LocalReal(locals, id, cache, out, reals) != nullptr;
}

// b of a run, from the push at words: a local, the word's immediate or the
// double that follows the word.
inline bool RunOperandNumber(int operand, const uint32_t* push, const QVObjectBase* locals, VMLocalSlotCache& cache,
                             double* out, int* reals) {
  switch (operand) {
    case VM_RUN_LOCAL: return LocalNumber(locals, VM_VarId(push[1]), cache, out, reals);
    case VM_RUN_IMMEDIATE: *out = static_cast<double>(VM_Immediate(push[0])); return true;
    default:
      memcpy(out, push + 1, 8);
      ++*reals;
      return true;
  }
}

// The stack value a as read by a .v operand.
inline bool StackNumber(const uint8_t* p, double* out, int* reals) {
  return vmops::ReadPlainNumber(VMT_VAR, p, out, reals);
}

// and, or or xor of a real (or an int32) x and an integer b, by the
// operator Op fixes (VM_RunLogicOp) or the word's handler slot: on the
// truncated x, giving a real. RunLogic is the same of two reals.
template <int Op>
[[gnu::always_inline]] inline double RunLogicOn(uint32_t word, double x, int64_t b) {
  const int64_t a = vmops::TruncToInt64(x);
  const int op = Op < 0 ? VM_HandlerIndex(word) : Op;
  return static_cast<double>(op == VMH_AND ? (a & b) : op == VMH_OR ? (a | b) : (a ^ b));
}
template <int Op>
[[gnu::always_inline]] inline double RunLogic(uint32_t word, double x, double y) {
  return RunLogicOn<Op>(word, x, vmops::TruncToInt64(y));
}
// The logic of a run whose b is the immediate of pushB (Kind
// VM_RUN_IMMEDIATE) or y: an immediate is already the integer.
template <int Kind, int Op>
[[gnu::always_inline]] inline double RunLogicB(uint32_t word, double x, double y, const uint32_t* pushB) {
  if constexpr (Kind == VM_RUN_IMMEDIATE) {
    return RunLogicOn<Op>(word, x, VM_Immediate(pushB[0]));
  } else {
    return RunLogic<Op>(word, x, y);
  }
}

inline void StoreReal(uint8_t* p, double d) {
  int64_t bits;
  memcpy(&bits, &d, 8);
  StoreFields(p, bits, 0, VALUE_REAL);
}

// The pop.v.v of a fused run (its words at pop), storing the run's real:
// false when the pop must run on its own (the real is then still to be pushed).
// The same into the local a of the run, whose slot (holding a plain number)
// the run has just read through the locals' members: nothing can have moved it since.
inline void PopRealInto(double value, RValue* slotA) {
  ArrayIndexError.flag = 0;
  StoreReal(reinterpret_cast<uint8_t*>(slotA), value);
}
inline bool PopReal(double value, const uint32_t* pop, LocalsView members, VMLocalSlotCache& cache) {
  uint8_t slot[16];
  StoreReal(slot, value);
  return StorePlainLocal(members, VM_VarId(pop[1]), slot, cache);
}

// ---- fused runs, one body per form -----------------------------------------
// The shape and the kind of b are known per form, so each form's run is
// compiled on its own: no form decoding, no operand-kind switch at run time.
// A run answers how it ends; the loop then falls back to the first
// instruction's own form, takes the branch, or steps to out.nextPc.

enum RunEnd : int { RUN_UNFUSED, RUN_NEXT, RUN_BRANCH };

struct RunStep {
  int32_t nextPc;  // the instruction after the run, or the branch of a set run
  int32_t steps;  // instructions the run covered up to nextPc
  bool compared;  // the set's result, for RUN_BRANCH
};

// A local of the map (the one the operand names) as a number an arithmetic
// instruction reads: its slot, or null (not found, or no real or bool). The
// operand is read only on a miss of the cache.
[[gnu::always_inline]] inline RValue* MapReal(LocalsView map, const uint32_t* operand, VMLocalSlotCache& cache) {
  RValue* found = FindInMap(map, operand, cache);
  if (found == nullptr) return nullptr;
  const uint32_t kind = GetRValueKind(found);
  return kind == VALUE_REAL || kind == VALUE_BOOL ? found : nullptr;
}

// b of a run of kind Kind as a double; for a local, null map or a miss answers false.
template <int Kind>
inline bool RunB(const uint32_t* pushB, LocalsView map, VMLocalSlotCache& cache, double* y) {
  if constexpr (Kind == VM_RUN_LOCAL) {
    const RValue* b = MapReal(map, pushB + 1, cache);
    if (b == nullptr) return false;
    *y = b->val;
  } else if constexpr (Kind == VM_RUN_IMMEDIATE) {
    *y = static_cast<double>(VM_Immediate(pushB[0]));
  } else {
    memcpy(y, pushB + 1, 8);
  }
  return true;
}

// push.l.v a (words at operand - 1), push b, then arithmetic (and pop.v.v),
// or set and bt/bf. slots are the caches of the run's instructions. The
// caller has checked the stack room for two pushes and the breakpoint flag.
// map: the locals' members as LocalMembers gives them.
template <int Shape, int Kind, int Op = -1>
[[gnu::always_inline]] inline RunEnd LocalRun(const uint32_t* operand, int32_t pc, uint8_t*& sp, LocalsView map,
                                              VMLocalSlotCache* slots, RunStep& out) {
  RValue* const slotA = MapReal(map, operand, slots[0]);
  if (slotA == nullptr) [[unlikely]]
    return RUN_UNFUSED;
  const uint32_t* pushB = operand + 1;
  double y;
  if (!RunB<Kind>(pushB, map, slots[1], &y)) [[unlikely]]
    return RUN_UNFUSED;
  const double x = slotA->val;
  const uint32_t* op = pushB + VM_RunOperandLength(Kind) / 4;
  const uint32_t opWord = *op;
  out.nextPc = pc + 12 + VM_RunOperandLength(Kind);
  if constexpr (Shape == VM_FORM_LOCAL_SET_BRANCH) {
    out.compared = RunCompare<Op>(opWord, x, y);
    out.steps = 3;
    return RUN_BRANCH;
  } else {
    const double value =
        Shape == VM_FORM_LOCAL_LOGIC ? RunLogicB<Kind, Op>(opWord, x, y, pushB) : RunArith<Op>(opWord, x, y);
    if constexpr (Shape == VM_FORM_LOCAL_ARITH_POP) {
      const bool intoA = Op < 0 ? VM_VarId(op[2]) == VM_VarId(*operand) : (Op & VM_RUN_POP_INTO_A) != 0;
      if (intoA) PopRealInto(value, slotA);
      if (intoA || PopReal(value, op + 1, map, slots[3])) {
        out.nextPc += 8;
        out.steps = 4;
        return RUN_NEXT;
      }
    }
    // The pop, when there is one, runs on its own.
    sp -= 16;
    StoreReal(sp, value);
    out.steps = 3;
    return RUN_NEXT;
  }
}

// push.v argument.argumentN a (words at operand - 1), push.e or push.d b,
// then arithmetic or set and bt/bf, over the running function's arguments
// (which may sit 4 bytes off an 8-byte boundary). The push's effects on the
// read flags are made. The caller has checked the stack room for two pushes
// and the breakpoint flag.
template <int Shape, int Kind, int Op = -1>
[[gnu::always_inline]] inline RunEnd ArgumentRun(const uint32_t* operand, int32_t pc, uint8_t*& sp,
                                                 const uint8_t* arguments, int32_t argumentCount, RunStep& out) {
  static_assert(Kind != VM_RUN_LOCAL, "b of an argument run is a constant");
  const int32_t number = VM_VarId(*operand) - (g_BuiltinVariableFirstGlobal + 2);
  // A count is never negative: one unsigned compare leaves out the numbers below 0 too.
  if (static_cast<uint32_t>(number) >= static_cast<uint32_t>(argumentCount)) return RUN_UNFUSED;
  const uint8_t* slot = arguments + 16 * static_cast<uint64_t>(static_cast<uint32_t>(number));
  uint32_t kind;
  memcpy(&kind, slot + offsetof(RValue, kind), 4);
  kind &= KIND_MASK;
  // A real first: its test alone stands on the common path (the hint as a
  // builtin, which the compiler keeps where it may fold the attribute's
  // two tests into one).
  if (__builtin_expect(kind != VALUE_REAL, 0)) {
    if (kind != VALUE_BOOL) return RUN_UNFUSED;
  }
  double x, y;
  memcpy(&x, slot, 8);
  const uint32_t* pushB = operand + 1;
  if constexpr (Kind == VM_RUN_IMMEDIATE) {
    y = static_cast<double>(VM_Immediate(pushB[0]));
  } else {
    memcpy(&y, pushB + 1, 8);
  }
  g_InstanceNotFound = false;
  ArrayIndexError.flag = 0;
  const uint32_t opWord = pushB[VM_RunOperandLength(Kind) / 4];
  out.nextPc = pc + 12 + VM_RunOperandLength(Kind);
  out.steps = 3;
  if constexpr (Shape == VM_FORM_ARGUMENT_SET_BRANCH) {
    out.compared = RunCompare<Op>(opWord, x, y);
    return RUN_BRANCH;
  } else {
    sp -= 16;
    StoreReal(sp, RunArith<Op>(opWord, x, y));
    return RUN_NEXT;
  }
}

// push.e or push.d b (its word at operand - 1), then arithmetic over the
// value a below it (and pop.v.v), or set and bt/bf. The caller has checked
// the word, the stack room for the push and the breakpoint flag.
template <int Shape, int Kind, int Op = -1>
[[gnu::always_inline]] inline RunEnd ConstRun(const uint32_t* operand, int32_t pc, uint8_t*& sp,
                                              LocalsView members, VMLocalSlotCache* slots, RunStep& out) {
  double x, y;
  int reals = 0;
  if (!StackNumber(sp, &x, &reals)) return RUN_UNFUSED;
  RunB<Kind>(operand - 1, LocalsView{kNoLocalsStamp, nullptr}, slots[0], &y);
  const uint32_t* op = operand - 1 + VM_RunOperandLength(Kind) / 4;
  const uint32_t opWord = *op;
  out.nextPc = pc + VM_RunOperandLength(Kind) + 4;
  if constexpr (Shape == VM_FORM_CONST_SET_BRANCH) {
    out.compared = RunCompare<Op>(opWord, x, y);
    sp += 16;
    out.steps = 2;
    return RUN_BRANCH;
  } else {
    const double value =
        Shape == VM_FORM_CONST_LOGIC ? RunLogicB<Kind, Op>(opWord, x, y, operand - 1) : RunArith<Op>(opWord, x, y);
    if constexpr (Shape == VM_FORM_CONST_ARITH_POP) {
      if (PopReal(value, op + 1, members, slots[2])) {
        sp += 16;
        out.nextPc += 8;
        out.steps = 3;
        return RUN_NEXT;
      }
    }
    StoreReal(sp, value);
    out.steps = 2;
    return RUN_NEXT;
  }
}

}  // namespace vmfast
