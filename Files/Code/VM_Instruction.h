#pragma once
// The bytecode instruction format: one 32-bit little-endian word per
// instruction, optionally followed by one operand whose size depends on the
// first type field. Everything here is a constant or an inline decode helper so
// the interpreter pays nothing for using it.
//
//   bits 24-31 opcode (handler = opcode & 31; bit 30 = operand follows)
//   bits 20-23 type 2, bits 16-19 type 1
//   bits  0-15 signed immediate; bits 0-22 signed branch offset in words
#include <cstdint>

// ---------------------------------------------------------------------------
// Opcodes

enum VMOpcode : uint8_t {
  VMOP_POPV = 0x05,
  VMOP_CONV = 0x07,
  VMOP_MUL = 0x08,
  VMOP_DIV = 0x09,
  VMOP_REM = 0x0A,
  VMOP_MOD = 0x0B,
  VMOP_ADD = 0x0C,
  VMOP_SUB = 0x0D,
  VMOP_AND = 0x0E,
  VMOP_OR = 0x0F,
  VMOP_XOR = 0x10,
  VMOP_NEG = 0x11,
  VMOP_NOT = 0x12,
  VMOP_SHL = 0x13,
  VMOP_SHR = 0x14,
  VMOP_SET = 0x15,
  VMOP_POP = 0x45,
  VMOP_PUSHV = 0x80,
  VMOP_PUSHI = 0x84,
  VMOP_DUP = 0x86,
  VMOP_CALLV = 0x99,
  VMOP_RET = 0x9C,
  VMOP_EXIT = 0x9D,
  VMOP_POPZ = 0x9E,
  VMOP_B = 0xB6,
  VMOP_BT = 0xB7,
  VMOP_BF = 0xB8,
  VMOP_PUSHENV = 0xBA,
  VMOP_POPENV = 0xBB,
  VMOP_PUSH = 0xC0,
  VMOP_PUSHLOC = 0xC1,
  VMOP_PUSHGLB = 0xC2,
  VMOP_PUSHBLTN = 0xC3,
  VMOP_CALL = 0xD9,
  VMOP_BREAK = 0xFF,
};

// Handler slots (opcode & 31). Several opcodes share a slot: push/pushv (0),
// pop/popv (5), both calls (25). Slot 31 (break) is served by the popz
// handler, which hands opcode 0xFF on to the extended operations.
enum VMHandlerSlot : int {
  VMH_PUSH = 0,
  VMH_PUSHLOC = 1,
  VMH_PUSHGLB = 2,
  VMH_PUSHBLTN = 3,
  VMH_PUSHI = 4,
  VMH_POP = 5,
  VMH_DUP = 6,
  VMH_CONV = 7,
  VMH_MUL = 8,
  VMH_DIV = 9,
  VMH_REM = 10,
  VMH_MOD = 11,
  VMH_ADD = 12,
  VMH_SUB = 13,
  VMH_AND = 14,
  VMH_OR = 15,
  VMH_XOR = 16,
  VMH_NEG = 17,
  VMH_NOT = 18,
  VMH_SHL = 19,
  VMH_SHR = 20,
  VMH_SET = 21,
  VMH_B = 22,
  VMH_BT = 23,
  VMH_BF = 24,
  VMH_CALL = 25,
  VMH_PUSHENV = 26,
  VMH_POPENV = 27,
  VMH_RET = 28,
  VMH_EXIT = 29,
  VMH_POPZ = 30,
  VMH_BREAK = 31,
  VMH_COUNT = 32,
};

// ---------------------------------------------------------------------------
// Data types (4-bit codes of the type fields)

enum VMType : uint8_t {
  VMT_DOUBLE = 0,  // ".d"
  VMT_FLOAT = 1,  // ".f"
  VMT_INT = 2,  // ".i"
  VMT_LONG = 3,  // ".l"
  VMT_BOOL = 4,  // ".b"
  VMT_VAR = 5,  // ".v": operand a variable reference, on the stack an RValue
  VMT_STRING = 6,  // ".s": operand a string-table index, on the stack a string pointer
  VMT_DSTRING = 7,  // ".ds": the same against the debugger's string table
  VMT_DELETE = 8,  // ".~": pop type 2 only
  VMT_NONE = 9,  // ".u": pop type 2 only
  VMT_SHORT = 15,  // ".e": the word's own immediate, 4 bytes on the stack
};

// Bytes of the operand that follows the word, by type 1 (when bit 30 is set).
inline constexpr uint8_t VM_OperandSize[16] = {8, 4, 4, 8, 4, 4, 4, 4, 0, 0, 0, 0, 0, 0, 0, 0};
// Bytes a value of each type occupies on the VM stack.
inline constexpr uint8_t VM_StackSize[16] = {8, 4, 4, 8, 4, 16, 8, 8, 0, 0, 0, 0, 0, 0, 0, 4};

// ---------------------------------------------------------------------------
// Word fields

constexpr uint32_t VM_OPERAND_FLAG = 1u << 30;

constexpr uint8_t VM_Opcode(uint32_t word) { return static_cast<uint8_t>(word >> 24); }
constexpr int VM_HandlerIndex(uint32_t word) { return static_cast<int>((word >> 24) & 31); }
constexpr bool VM_HasOperand(uint32_t word) { return (word & VM_OPERAND_FLAG) != 0; }
constexpr int VM_Type1(uint32_t word) { return static_cast<int>((word >> 16) & 0xF); }
constexpr int VM_Type2(uint32_t word) { return static_cast<int>((word >> 20) & 0xF); }
// Both type fields as one byte (type 2 high nibble), e.g. 0x52 for conv.i.v.
constexpr int VM_TypeByte(uint32_t word) { return static_cast<int>((word >> 16) & 0xFF); }
constexpr int32_t VM_Immediate(uint32_t word) { return static_cast<int16_t>(word & 0xFFFF); }
constexpr uint32_t VM_ImmediateU(uint32_t word) { return word & 0xFFFF; }

// Bytes from this word to the next instruction. Branch-free: the interpreter
// calls this once per instruction.
constexpr int32_t VM_InstructionLength(uint32_t word) {
  return 4 + (VM_OperandSize[(word >> 16) & 0xF] & -static_cast<int32_t>((word >> 30) & 1));
}

// Signed word count of branch, pushenv and popenv (bits 0-22).
constexpr int32_t VM_BranchWords(uint32_t word) { return static_cast<int32_t>(word << 9) >> 9; }
// Byte offset reached from the branch word at byte offset pc.
constexpr int32_t VM_BranchTarget(int32_t pc, uint32_t word) { return pc + VM_BranchWords(word) * 4; }
constexpr uint32_t VM_BRANCH_MASK = 0x007FFFFF;
constexpr int32_t VM_BRANCH_MIN_WORDS = -(1 << 22);
constexpr int32_t VM_BRANCH_MAX_WORDS = (1 << 22) - 1;

// How many type fields an opcode uses (and so how many suffixes its mnemonic
// carries): none with bit 5, one with bit 7, else two. neg and not fall in the
// two-type pattern but use only type 1.
constexpr int VM_TypeCount(uint8_t opcode) {
  if (opcode == VMOP_NEG || opcode == VMOP_NOT) return 1;
  return (opcode & 0x20) ? 0 : ((opcode & 0x80) ? 1 : 2);
}

// Builds a word; used by tools and tests, never on a hot path.
constexpr uint32_t VM_MakeWord(uint8_t opcode, int type1, int type2, uint32_t low16) {
  return (static_cast<uint32_t>(opcode) << 24) | (static_cast<uint32_t>(type2 & 0xF) << 20) |
         (static_cast<uint32_t>(type1 & 0xF) << 16) | (low16 & 0xFFFF);
}

// ---------------------------------------------------------------------------
// Per-instruction uses of the immediate

// set: comparison kind in bits 8-11. Any other code gives false.
enum VMComparison : int {
  VMCMP_LT = 1,
  VMCMP_LE = 2,
  VMCMP_EQ = 3,
  VMCMP_NE = 4,
  VMCMP_GE = 5,
  VMCMP_GT = 6,
};
constexpr int VM_Comparison(uint32_t word) { return static_cast<int>((word >> 8) & 0xF); }

// call: argument count in the low 16 bits.
constexpr int32_t VM_CallArgCount(uint32_t word) { return static_cast<int32_t>(word & 0xFFFF); }

// shr: bit 15 clears the sign bit of the result.
constexpr uint32_t VM_SHR_CLEAR_SIGN = 0x8000;

// dup: bit 15 selects swap mode.
constexpr uint32_t VM_DUP_SWAP = 0x8000;
constexpr bool VM_DupIsSwap(uint32_t word) { return (word & VM_DUP_SWAP) != 0; }
// Duplicate mode: this many top items are repeated.
constexpr int32_t VM_DupCount(uint32_t word) { return static_cast<int32_t>(word & 0x7FFF) + 1; }
// Swap mode: the top items moved below the next items.
constexpr int32_t VM_DupSwapTop(uint32_t word) { return static_cast<int32_t>(word & 0x7FF); }
constexpr int32_t VM_DupSwapBelow(uint32_t word) { return static_cast<int32_t>((word >> 11) & 0xF); }

// pop.e: bytes moved (d, signed low byte x 4) and stack pointer change (e, signed bits 8-15 x 4).
constexpr int32_t VM_PopEDistance(uint32_t word) { return static_cast<int8_t>(word & 0xFF) * 4; }
constexpr int32_t VM_PopEAdjust(uint32_t word) { return static_cast<int8_t>((word >> 8) & 0xFF) * 4; }

// pushenv: bit 23 says the with target is a struct value on the stack.
constexpr uint32_t VM_PUSHENV_STRUCT = 1u << 23;
// popenv: bits 16-23 of 0xF0 mark the exit form (break out of the with block).
constexpr uint32_t VM_POPENV_EXIT_BITS = 0xF0;
constexpr bool VM_PopEnvIsExit(uint32_t word) { return ((word >> 16) & 0xFF) == VM_POPENV_EXIT_BITS; }
constexpr uint32_t VM_POPENV_EXIT_WORD = 0xBBF00000u;

// ---------------------------------------------------------------------------
// Extended operations (opcode 0xFF, sub-operation = the unsigned immediate)

enum VMBreakOp : uint16_t {
  VMBRK_BREAKPOINT = 0x0000,
  VMBRK_PUSHREF = 0xFFF5,
  VMBRK_ISNULLISH = 0xFFF6,
  VMBRK_RESTOREAREF = 0xFFF7,
  VMBRK_SAVEAREF = 0xFFF8,
  VMBRK_SETSTATIC = 0xFFF9,
  VMBRK_ISSTATICOK = 0xFFFA,
  VMBRK_SETOWNER = 0xFFFB,
  VMBRK_PUSHAC = 0xFFFC,
  VMBRK_POPAF = 0xFFFD,
  VMBRK_PUSHAF = 0xFFFE,
  VMBRK_CHKINDEX = 0xFFFF,
};
constexpr uint16_t VM_BreakOp(uint32_t word) { return static_cast<uint16_t>(word & 0xFFFF); }

// The word the debugger writes over an instruction.
constexpr uint32_t VM_BREAKPOINT_WORD = 0xFFFF0000u;
// The word the debugging loop runs in place of the next instruction to pause.
constexpr uint32_t VM_PAUSE_WORD = 0xFF0F0000u;

// pushref operand: asset type in the top byte, index in the low 24 bits.
constexpr int32_t VM_PushRefType(uint32_t operand) { return static_cast<int32_t>(operand >> 24); }
constexpr int32_t VM_PushRefIndex(uint32_t operand) { return static_cast<int32_t>(operand & 0xFFFFFF); }

// chkindex accepts 0 to this bound minus 1.
constexpr int32_t VM_CHKINDEX_LIMIT = 32000;

// ---------------------------------------------------------------------------
// Variable references (operand of push/pop with a ".v" type, push.l, push.g, push.b)

constexpr uint32_t VM_VARREF_ID_MASK = 0x07FFFFFF;
// push: element for writing (arrays made, a reference pushed); pop: value loses "configurable".
constexpr uint32_t VM_VARREF_WRITE = 1u << 28;
// Set: the target is the word's immediate; clear: an int32 popped from the stack.
constexpr uint32_t VM_VARREF_TARGET_IMMEDIATE = 1u << 29;
// Set: 100000 is added to the target.
constexpr uint32_t VM_VARREF_INSTANCE_RELATIVE = 1u << 30;
// Set: no index; clear: an int32 index is popped from the stack.
constexpr uint32_t VM_VARREF_NO_INDEX = 1u << 31;
// The reference of operand-less pushv and popv. Only its id (all ones) is
// meant: their target is the word's immediate as it stands (keyed, normally),
// so decode them with VM_DecodeAbsentVarRef, not VM_DecodeVarRef.
constexpr uint32_t VM_VARREF_ABSENT = 0xFFFFFFFFu;

// The index value meaning the whole variable.
constexpr int32_t VM_NO_ARRAY_INDEX = INT32_MIN;

// Variable id ranges.
constexpr int32_t VM_BUILTIN_VARIABLE_LIMIT = 10000;  // below: built-in variables
constexpr int32_t VM_GAME_VARIABLE_BASE = 100000;  // from here: the game's own variables

constexpr int32_t VM_VarId(uint32_t ref) { return static_cast<int32_t>(ref & VM_VARREF_ID_MASK); }
constexpr bool VM_VarIndexOnStack(uint32_t ref) { return (ref & VM_VARREF_NO_INDEX) == 0; }
constexpr bool VM_VarTargetOnStack(uint32_t ref) { return (ref & VM_VARREF_TARGET_IMMEDIATE) == 0; }
constexpr bool VM_VarWrite(uint32_t ref) { return (ref & VM_VARREF_WRITE) != 0; }
// push only: bits 31 and 28 together also pop an index and let the element reader grow the array.
constexpr bool VM_VarGrow(uint32_t ref) {
  return (ref & (VM_VARREF_NO_INDEX | VM_VARREF_WRITE)) == (VM_VARREF_NO_INDEX | VM_VARREF_WRITE);
}

// A variable reference with its stack parts taken off. sp is past what was popped.
struct VMVarAccess {
  int32_t id;
  int32_t target;
  int32_t index;  // VM_NO_ARRAY_INDEX when none
  bool write;  // bit 28
  bool grow;  // push only: bits 31 and 28
  uint8_t* sp;
};

// Pops the index (when present) and then the target (when not immediate), each
// a 4-byte int32. forPush applies the push-only rule that bits 31+28 also pop
// an index.
inline VMVarAccess VM_DecodeVarRef(uint32_t word, uint32_t ref, uint8_t* sp, bool forPush) {
  VMVarAccess a;
  a.id = VM_VarId(ref);
  a.write = VM_VarWrite(ref);
  a.grow = forPush && VM_VarGrow(ref);
  a.index = VM_NO_ARRAY_INDEX;
  if (VM_VarIndexOnStack(ref) || a.grow) {
    a.index = *reinterpret_cast<const int32_t*>(sp);
    sp += 4;
  }
  int32_t target;
  if (VM_VarTargetOnStack(ref)) {
    target = *reinterpret_cast<const int32_t*>(sp);
    sp += 4;
  } else {
    target = VM_Immediate(word);
  }
  if (ref & VM_VARREF_INSTANCE_RELATIVE) target += VM_GAME_VARIABLE_BASE;
  a.target = target;
  a.sp = sp;
  return a;
}

// pushv/popv: nothing is popped for the reference itself (the keyed target's
// container and key are the handler's business).
inline VMVarAccess VM_DecodeAbsentVarRef(uint32_t word, uint8_t* sp) {
  VMVarAccess a;
  a.id = VM_VarId(VM_VARREF_ABSENT);
  a.target = VM_Immediate(word);
  a.index = VM_NO_ARRAY_INDEX;
  a.write = false;
  a.grow = false;
  a.sp = sp;
  return a;
}

// ---------------------------------------------------------------------------
// Instance targets (the immediate, or the popped integer)

enum VMTarget : int32_t {
  VM_TARGET_SELF = -1,
  VM_TARGET_OTHER = -2,
  VM_TARGET_ALL = -3,
  VM_TARGET_NOONE = -4,
  VM_TARGET_GLOBAL = -5,
  VM_TARGET_BUILTIN = -6,
  VM_TARGET_LOCAL = -7,
  VM_TARGET_LOCAL_OR_SELF = -8,
  VM_TARGET_STACKTOP = -9,
  VM_TARGET_KEYED = -10,
  VM_TARGET_RESERVED_11 = -11,
  VM_TARGET_RESERVED_12 = -12,
  VM_TARGET_ENCLOSING_ARG = -13,
  VM_TARGET_UNSET = -14,
  VM_TARGET_ARGUMENT = -15,
  VM_TARGET_STATIC = -16,
};
// Targets from here up are instance ids; from 0 below it object indices.
constexpr int32_t VM_INSTANCE_ID_BASE = 100000;

// Enclosing-argument ids: argument index in the low byte, function levels out in the next.
constexpr int32_t VM_EnclosingArgIndex(int32_t id) { return id & 0xFF; }
constexpr int32_t VM_EnclosingArgLevels(int32_t id) { return (id >> 8) & 0xFF; }

// ---------------------------------------------------------------------------
// Names (the system's mnemonics), for the debugger, traces and messages

// "popv", "conv", ... ; "unknown" for a byte that is no instruction.
const char* VM_OpcodeName(uint8_t opcode);
// ".d", ".f", ... ; "" for codes 10 to 14.
const char* VM_TypeSuffix(int type);
// "pushref", ... "chkindex"; "break" for every other sub-operation.
const char* VM_BreakOpName(uint16_t subop);
// True when the byte is one of the instruction set's opcodes.
bool VM_IsKnownOpcode(uint8_t opcode);
