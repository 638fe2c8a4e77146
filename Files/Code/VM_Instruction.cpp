/*
 * Turns opcode bytes, type codes and break sub-operations into mnemonic text. The name lookup and
 * the known-opcode test read one compile-time table, so they cannot disagree. Every result is a
 * string literal, never null, and callers must not free it.
 */
#include "Files/Code/VM_Instruction.h"

namespace {

// One slot per possible byte, so a uint8_t index needs no range check. A null slot means no
// opcode, so one added to the enum but not here reads as unknown.
struct OpcodeNames {
  const char* names[256];
  constexpr OpcodeNames() : names{} {
    for (auto& n : names) n = nullptr;
    names[VMOP_POPV] = "popv";
    names[VMOP_CONV] = "conv";
    names[VMOP_MUL] = "mul";
    names[VMOP_DIV] = "div";
    names[VMOP_REM] = "rem";
    names[VMOP_MOD] = "mod";
    names[VMOP_ADD] = "add";
    names[VMOP_SUB] = "sub";
    names[VMOP_AND] = "and";
    names[VMOP_OR] = "or";
    names[VMOP_XOR] = "xor";
    names[VMOP_NEG] = "neg";
    names[VMOP_NOT] = "not";
    names[VMOP_SHL] = "shl";
    names[VMOP_SHR] = "shr";
    names[VMOP_SET] = "set";
    names[VMOP_POP] = "pop";
    names[VMOP_PUSHV] = "pushv";
    names[VMOP_PUSHI] = "push.i";
    names[VMOP_DUP] = "dup";
    names[VMOP_CALLV] = "call";
    names[VMOP_RET] = "ret";
    names[VMOP_EXIT] = "exit";
    names[VMOP_POPZ] = "popz";
    names[VMOP_B] = "b";
    names[VMOP_BT] = "bt";
    names[VMOP_BF] = "bf";
    names[VMOP_PUSHENV] = "pushenv";
    names[VMOP_POPENV] = "popenv";
    names[VMOP_PUSH] = "push";
    names[VMOP_PUSHLOC] = "push.l";
    names[VMOP_PUSHGLB] = "push.g";
    names[VMOP_PUSHBLTN] = "push.b";
    // Same text as VMOP_CALLV, so the name alone does not tell 0xD9 from 0x99.
    names[VMOP_CALL] = "call";
    names[VMOP_BREAK] = "break";
  }
};

constexpr OpcodeNames kOpcodeNames;

constexpr const char* kTypeSuffixes[16] = {".d", ".f", ".i", ".l", ".b", ".v", ".s", ".ds",
                                           ".~", ".u", "",   "",   "",   "",   "",   ".e"};

}  // namespace

const char* VM_OpcodeName(uint8_t opcode) {
  const char* n = kOpcodeNames.names[opcode];
  return n ? n : "unknown";
}

bool VM_IsKnownOpcode(uint8_t opcode) { return kOpcodeNames.names[opcode] != nullptr; }

// The mask keeps any int inside the 16 entries: 0x52 gives entry 2, ".i", and -1 gives entry 15,
// ".e".
const char* VM_TypeSuffix(int type) { return kTypeSuffixes[type & 0xF]; }

const char* VM_BreakOpName(uint16_t subop) {
  switch (subop) {
    case VMBRK_PUSHREF: return "pushref";
    case VMBRK_ISNULLISH: return "isnullish";
    case VMBRK_RESTOREAREF: return "restorearef";
    case VMBRK_SAVEAREF: return "savearef";
    case VMBRK_SETSTATIC: return "setstatic";
    case VMBRK_ISSTATICOK: return "isstaticok";
    case VMBRK_SETOWNER: return "setowner";
    case VMBRK_PUSHAC: return "pushac";
    case VMBRK_POPAF: return "popaf";
    case VMBRK_PUSHAF: return "pushaf";
    case VMBRK_CHKINDEX: return "chkindex";
    // The breakpoint and pause words land here too, as their low 16 bits are 0.
    default: return "break";
  }
}
