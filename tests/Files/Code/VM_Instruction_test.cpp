/*
 * Checks how 32-bit instruction words, and the reference words that follow some of them, are taken
 * apart, by comparing decoder results with tables of literal values. Length comes first, as it
 * fixes where the next instruction starts, then branch targets, bit fields, the opcode set and the
 * names of the break opcode's operations. The variable reference tests hand the decoder a small
 * stack and check both the decoded access and how far the stack pointer moved. The tests share no
 * mutable state, so they can run in any order.
 */
#include "Files/Code/VM_Instruction.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

namespace {

// The flag is bit 30 of the word, 0x40 in the opcode byte: push (0xC0) has it and pushv (0x80)
// does not. The expected lengths include the 4-byte instruction word itself, so type 0 gives 4 + 8
// = 12.
TEST(VMInstructionLength, OperandSizeFollowsTypeOneOnlyWhenFlagged) {
  // Operand bytes by type 1: 8, 4, 4, 8, 4, 4, 4, 4, then nothing.
  const int32_t withOperand[16] = {12, 8, 8, 12, 8, 8, 8, 8, 4, 4, 4, 4, 4, 4, 4, 4};
  for (int t = 0; t < 16; ++t) {
    SCOPED_TRACE("type " + std::to_string(t));
    EXPECT_EQ(VM_InstructionLength(VM_MakeWord(VMOP_PUSH, t, 0, 0)), withOperand[t]);
    EXPECT_EQ(VM_InstructionLength(VM_MakeWord(VMOP_PUSHV, t, 0, 0)), 4);  // flag clear
    // Type 2 and the immediate never change the length.
    EXPECT_EQ(VM_InstructionLength(VM_MakeWord(VMOP_POP, t, 15 - t, 0xFFFF)), withOperand[t]);
  }
}

// Having the flag is not enough for a longer instruction: 0xC00F0005 has it, but type 15 keeps its
// value in the immediate, so the length stays 4.
TEST(VMInstructionLength, RealWords) {
  struct Case {
    uint32_t word;
    int32_t length;
  } cases[] = {
      {0xC0000000u, 12},  // push.d
      {0xC00F0005u, 4},  // push.e 5: flag set, no operand bytes
      {0x0C000000u, 4},  // add.d.d has no operand flag
      {0x45550000u, 8},  // pop.v.v
      {0xD9020002u, 8},  // call.i with its function id
      {0x99050001u, 4},  // call.v
      {0xFF02FFF5u, 8},  // pushref carries a word
      {0xFFFF0000u, 4},  // breakpoint
      {0xFF0F0000u, 4},  // pause word
      {0xB6000000u, 4},  // b
  };
  for (const auto& c : cases) EXPECT_EQ(VM_InstructionLength(c.word), c.length) << std::hex << c.word;
}

// The offset is bits 0-22, sign-extended and counted in 4-byte words. For 0xB77FFFFF those bits
// are all ones, so the offset is -1 and the target from 8 is 8 - 4 = 4.
TEST(VMInstructionBranch, TargetIsOwnOffsetPlusSignedWords) {
  struct Case {
    uint32_t word;
    int32_t pc;
    int32_t target;
  } cases[] = {
      {0xB6000000u, 40, 40},  // offset 0 loops on itself
      {0xB6000001u, 8, 12},  // counted from the branch word, not the next one
      {0xB77FFFFFu, 8, 4},  // -1
      {0xB8000003u, 0, 12},
      {0xB6400000u, 16777216, 0},  // most negative: -2^22 words
      {0xB63FFFFFu, 0, (1 << 22) * 4 - 4},  // most positive
      {0xBA800001u, 4, 8},  // pushenv: bit 23 is the struct flag, not the sign
      {0xBBF00000u, 100, 100 - 0x100000 * 4},  // popenv exit form still decodes bits 0-22
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.word));
    EXPECT_EQ(VM_BranchTarget(c.pc, c.word), c.target);
  }
}

TEST(VMInstructionFields, ImmediateAndTypesDecode) {
  // Type 1 lands in bits 16-19 and type 2 in bits 20-23, so the type byte reads 0x52 although the
  // int type is passed first. The low 16 bits are the immediate, read as -2 signed or 0xFFFE
  // unsigned.
  const uint32_t w = VM_MakeWord(VMOP_CONV, VMT_INT, VMT_VAR, 0xFFFE);
  EXPECT_EQ(w, 0x0752FFFEu);
  EXPECT_EQ(VM_Opcode(w), VMOP_CONV);
  EXPECT_EQ(VM_Type1(w), VMT_INT);
  EXPECT_EQ(VM_Type2(w), VMT_VAR);
  EXPECT_EQ(VM_TypeByte(w), 0x52);
  EXPECT_EQ(VM_Immediate(w), -2);
  EXPECT_EQ(VM_ImmediateU(w), 0xFFFEu);
  EXPECT_FALSE(VM_HasOperand(w));
  EXPECT_TRUE(VM_HasOperand(0x45000000u));

  // Per-instruction uses of the immediate.
  EXPECT_EQ(VM_Comparison(0x15000300u), VMCMP_EQ);
  EXPECT_EQ(VM_CallArgCount(0xD902FFFFu), 65535);
  // The immediate here is 0x8801, with bits 15, 11 and 0 set. A plain dup such as 0x86050001 holds
  // the count less one, so its immediate of 1 repeats two items.
  EXPECT_TRUE(VM_DupIsSwap(0x86028801u));
  EXPECT_EQ(VM_DupSwapTop(0x86028801u), 1);
  EXPECT_EQ(VM_DupSwapBelow(0x86028801u), 1);
  EXPECT_EQ(VM_DupCount(0x86050001u), 2);
  // Distance is the low byte of the immediate and adjustment the high byte, both signed and
  // counted in 4-byte units: 4 gives 16, 0xFC gives -16 and 0xFF gives -4.
  EXPECT_EQ(VM_PopEDistance(0x455F0004u), 16);
  EXPECT_EQ(VM_PopEAdjust(0x455FFC04u), -16);
  EXPECT_EQ(VM_PopEDistance(0x455F00FFu), -4);
  EXPECT_TRUE(VM_PopEnvIsExit(VM_POPENV_EXIT_WORD));
  EXPECT_FALSE(VM_PopEnvIsExit(0xBB7FFFFEu));
  EXPECT_EQ(VM_PushRefType(0x05000123u), 5);
  EXPECT_EQ(VM_PushRefIndex(0x05FFFFFFu), 0xFFFFFF);
  // Both words yield the same operation, so telling a pause from a breakpoint takes the whole
  // word.
  EXPECT_EQ(VM_BreakOp(VM_BREAKPOINT_WORD), VMBRK_BREAKPOINT);
  EXPECT_EQ(VM_BreakOp(VM_PAUSE_WORD), VMBRK_BREAKPOINT);
}

// The instruction set: opcode, name, handler slot and how many type suffixes.
struct OpcodeCase {
  uint8_t opcode;
  const char* name;
  // Opcodes that differ only in the operand flag share a slot: 0x05 and 0x45 use 5, 0x80 and 0xC0
  // use 0, 0x99 and 0xD9 use 25.
  int handler;
  int types;
};
constexpr OpcodeCase kOpcodes[] = {
    {0x05, "popv", 5, 2},    {0x07, "conv", 7, 2},  {0x08, "mul", 8, 2},    {0x09, "div", 9, 2},
    {0x0A, "rem", 10, 2},    {0x0B, "mod", 11, 2},  {0x0C, "add", 12, 2},   {0x0D, "sub", 13, 2},
    {0x0E, "and", 14, 2},    {0x0F, "or", 15, 2},   {0x10, "xor", 16, 2},   {0x11, "neg", 17, 1},
    {0x12, "not", 18, 1},    {0x13, "shl", 19, 2},  {0x14, "shr", 20, 2},   {0x15, "set", 21, 2},
    {0x45, "pop", 5, 2},     {0x80, "pushv", 0, 1}, {0x84, "push.i", 4, 1}, {0x86, "dup", 6, 1},
    {0x99, "call", 25, 1},   {0x9C, "ret", 28, 1},  {0x9D, "exit", 29, 1},  {0x9E, "popz", 30, 1},
    {0xB6, "b", 22, 0},      {0xB7, "bt", 23, 0},   {0xB8, "bf", 24, 0},    {0xBA, "pushenv", 26, 0},
    {0xBB, "popenv", 27, 0}, {0xC0, "push", 0, 1},  {0xC1, "push.l", 1, 1}, {0xC2, "push.g", 2, 1},
    {0xC3, "push.b", 3, 1},  {0xD9, "call", 25, 1}, {0xFF, "break", 31, 0},
};

TEST(VMInstructionOpcodes, NamesHandlersAndTypeCounts) {
  // Filled from the table and then used to skip those bytes in the sweep below, so an opcode the
  // decoder knows but the table lacks makes the test fail.
  std::set<int> known;
  for (const auto& c : kOpcodes) {
    SCOPED_TRACE(c.name);
    known.insert(c.opcode);
    EXPECT_STREQ(VM_OpcodeName(c.opcode), c.name);
    EXPECT_TRUE(VM_IsKnownOpcode(c.opcode));
    // The handler lookup takes a whole instruction word, unlike the other lookups here, so the
    // opcode is shifted into the top byte.
    EXPECT_EQ(VM_HandlerIndex(static_cast<uint32_t>(c.opcode) << 24), c.handler);
    EXPECT_EQ(VM_TypeCount(c.opcode), c.types);
  }
  // Every other byte is no instruction of the set.
  for (int op = 0; op < 256; ++op) {
    if (known.count(op)) continue;
    EXPECT_STREQ(VM_OpcodeName(static_cast<uint8_t>(op)), "unknown") << op;
    EXPECT_FALSE(VM_IsKnownOpcode(static_cast<uint8_t>(op))) << op;
  }
}

TEST(VMInstructionOpcodes, TypeSuffixesAndSizes) {
  const char* suffixes[16] = {".d", ".f", ".i", ".l", ".b", ".v", ".s", ".ds", ".~", ".u", "", "", "", "", "", ".e"};
  // Stack size differs from operand size: a variant has a 4-byte operand but fills 16 bytes on the
  // stack, and type 15 has no operand yet pushes 4.
  const int stack[16] = {8, 4, 4, 8, 4, 16, 8, 8, 0, 0, 0, 0, 0, 0, 0, 4};
  for (int t = 0; t < 16; ++t) {
    EXPECT_STREQ(VM_TypeSuffix(t), suffixes[t]) << t;
    EXPECT_EQ(VM_StackSize[t], stack[t]) << t;
  }
}

TEST(VMInstructionOpcodes, ExtendedOperationNames) {
  // Names exist for 0xFFF5 to 0xFFFF. 0xFFF4, just below that range, falls back to the plain name
  // like the other values outside it.
  struct Case {
    uint16_t sub;
    const char* name;
  } cases[] = {
      {0xFFF5, "pushref"},   {0xFFF6, "isnullish"},  {0xFFF7, "restorearef"}, {0xFFF8, "savearef"},
      {0xFFF9, "setstatic"}, {0xFFFA, "isstaticok"}, {0xFFFB, "setowner"},    {0xFFFC, "pushac"},
      {0xFFFD, "popaf"},     {0xFFFE, "pushaf"},     {0xFFFF, "chkindex"},    {0x0000, "break"},
      {0xFFF4, "break"},     {0x1234, "break"},
  };
  for (const auto& c : cases) EXPECT_STREQ(VM_BreakOpName(c.sub), c.name) << std::hex << c.sub;
}

// Variable references: what is popped, in which order, and what comes out.
TEST(VMInstructionVarRef, DecodeTable) {
  // In these rows a set bit 31 of the reference means no index, bit 30 adds 100000 to the target
  // and bit 28 marks a write. Bits 31 and 28 together on a push are the grow form, which does pop
  // an index; the same bits on a pop do not.
  struct Case {
    const char* what;
    uint32_t word;
    uint32_t ref;
    bool forPush;
    int32_t id, target, index;
    int32_t popped;  // bytes
    bool write, grow;
  } cases[] = {
      {"immediate target, no index", 0xC005FFFFu, 0xA0000007u, true, 7, -1, VM_NO_ARRAY_INDEX, 0, false, false},
      {"index then target from the stack", 0xC0050000u, 0x00000009u, true, 9, 22, 11, 8, false, false},
      {"index from the stack, immediate target", 0x4555FFFBu, 0x20000010u, false, 16, -5, 11, 4, false, false},
      {"relative instance id", 0x45550005u, 0xE0000001u, false, 1, 100005, VM_NO_ARRAY_INDEX, 0, false, false},
      {"relative stack target", 0xC0050000u, 0xC0000001u, true, 1, 100011, VM_NO_ARRAY_INDEX, 4, false, false},
      {"push grow form pops an index", 0xC005FFF9u, 0xB0000003u, true, 3, -7, 11, 4, true, true},
      {"same bits on pop do not pop", 0x4555FFF9u, 0xB0000003u, false, 3, -7, VM_NO_ARRAY_INDEX, 0, true, false},
      {"write with an index is not growth", 0xC005FFFFu, 0x30000003u, true, 3, -1, 11, 4, true, false},
      {"bit 27 is not part of the id", 0xC005FFFFu, 0xA8000002u, true, 2, -1, VM_NO_ARRAY_INDEX, 0, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    alignas(8) uint8_t stack[16];
    // Distinct values show which slot was read. The index is popped before the target, so a row
    // that takes both gets index 11 and target 22 and moves the pointer by 8 bytes.
    const int32_t values[4] = {11, 22, 33, 44};
    std::memcpy(stack, values, sizeof values);
    VMVarAccess a = VM_DecodeVarRef(c.word, c.ref, stack, c.forPush);
    EXPECT_EQ(a.id, c.id);
    EXPECT_EQ(a.target, c.target);
    EXPECT_EQ(a.index, c.index);
    EXPECT_EQ(a.sp - stack, c.popped);
    EXPECT_EQ(a.write, c.write);
    EXPECT_EQ(a.grow, c.grow);
  }
}

TEST(VMInstructionVarRef, OperandlessFormsKeepTheirImmediateTarget) {
  alignas(8) uint8_t stack[8] = {};
  // With no reference word to read, the id comes back as the whole id mask. The stack pointer must
  // not move, because the key and container are still to be taken by the handler.
  VMVarAccess a = VM_DecodeAbsentVarRef(0x0555FFF6u, stack);  // popv.v.v, keyed
  EXPECT_EQ(a.id, static_cast<int32_t>(VM_VARREF_ID_MASK));
  EXPECT_EQ(a.target, VM_TARGET_KEYED);  // no relative-instance offset
  EXPECT_EQ(a.index, VM_NO_ARRAY_INDEX);
  EXPECT_EQ(a.sp, stack);
}

TEST(VMInstructionTargets, EnclosingArgumentFields) {
  // The low byte is the argument index and the byte above it the number of levels.
  EXPECT_EQ(VM_EnclosingArgIndex(0x0203), 3);
  EXPECT_EQ(VM_EnclosingArgLevels(0x0203), 2);
}

}  // namespace
