#pragma once
// Pre-decoding of code blocks: each instruction of a block gets its handler
// entry point once, so the plain loop dispatches through an array instead of
// decoding words. Blocks over the same words share one decoding.
#include <cstdint>

struct VMExecContext;
struct RValue;

// A local's slot as one instruction last found it, valid while the member
// map of the locals object shows the same structure stamp (Platform/CHashMap.h).
struct VMLocalSlotCache {
  uint64_t stamp;  // 0: nothing cached
  RValue* slot;
};

// Every opcode handler has this shape: the instruction word, the stack pointer,
// the address of the word after the instruction word, the running context; it
// returns the new stack pointer.
using VMHandler = uint8_t* (*)(uint32_t word, uint8_t* sp, const uint32_t* operand, VMExecContext* ctx);

struct VMDecoding;

// Where a branch with an inline form goes: the number of the instruction it
// jumps to (-1 for a target that is none) and that instruction's byte offset.
struct VMBranchTarget {
  int32_t index;
  int32_t pc;
};

struct VMCodeBlock {
  VMCodeBlock(uint32_t* words, int32_t length, int32_t localsCount, int32_t argumentCount);
  virtual ~VMCodeBlock();
  VMCodeBlock(const VMCodeBlock&) = delete;
  VMCodeBlock& operator=(const VMCodeBlock&) = delete;

  int32_t length;  // bytes, a multiple of 4
  int32_t localsCount;
  int32_t argumentCount;
  uint32_t* words;  // not owned
  VMHandler* handlers;  // instruction count + 1 entries; null until decoded
  int32_t* indexMap;  // length/4 + 1 entries: instruction number per word, -1 for operand words
  uint8_t* forms;  // instruction count + 1 entries: the inline form of each (VM_FastForms.h)
  const void** formEntries;  // instruction count + 1 entries: where the loop runs each one's form
  // instruction count + 1 entries: where a call the loop enters itself
  // starts at each instruction. formEntries itself for a body that names no
  // laid-out locals; for one that does, the entry that makes them first.
  const void* const* callEntries;
  VMLocalSlotCache* localSlots;  // instruction count + 1 entries, for the local forms
  // instruction count + 1 entries: for a branch with an inline form, where
  // it goes; made with the forms, from the words as they are then
  VMBranchTarget* branchTargets;
  // The local variable ids the body's local instructions name, numbered in
  // the order first seen: the layout of the locals its frames make. The key
  // is a structure stamp no map ever shows, one per decoding.
  const int32_t* localIds;
  int32_t localIdCount;
  uint64_t localsKey;
  VMDecoding* decoding;  // the shared arrays behind handlers and indexMap
};

// Returns the block's handlers, decoding first when needed.
VMHandler* VM_DecodeCodeBlock(VMCodeBlock* block);

// Brings every decoding over the word at `address` up to date after the word
// was changed in place (a breakpoint written or taken back): its handler and
// inline form, and the runs fused around it. The layout of instructions stays
// that of the words under any breakpoint.
void VM_RedecodeWord(const uint32_t* address);

// The cache of decodings by words address.
VMCodeBlock** VMCodeCache_Find(const uint32_t* words);
void VMCodeCache_Insert(const uint32_t* words, VMCodeBlock* block);
void VMCodeCache_Remove(const uint32_t* words);

// The generic handler table, by opcode & 31, and the specialised forms the
// decoder picks for frequent instructions. Handler files fill them through
// VM_SetHandler/VM_SetSpecialHandler from a register function that
// VM_InitHandlers calls; a slot nobody filled reports the instruction as
// unhandled.
enum VMSpecialHandler : int {
  VM_SPECIAL_POP_LOCAL_FAST,  // pop.v.v to a local
  VM_SPECIAL_CONV_INT_TO_VAR,  // conv.i.v
  VM_SPECIAL_CALL_BUILTIN_FAST,  // call.i of a builtin id
  VM_SPECIAL_CALL_SCRIPT_FAST,  // call.i of a script id
  VM_SPECIAL_COUNT
};

extern VMHandler g_VMHandlerTable[32];
extern VMHandler g_VMSpecialHandlers[VM_SPECIAL_COUNT];

void VM_SetHandler(int slot, VMHandler handler);
void VM_SetSpecialHandler(VMSpecialHandler which, VMHandler handler);
// Fills the tables once; later calls do nothing.
void VM_InitHandlers();

// What a slot holds until a handler is registered for it.
uint8_t* VM_UnhandledInstruction(uint32_t word, uint8_t* sp, const uint32_t* operand, VMExecContext* ctx);
