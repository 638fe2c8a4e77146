#pragma once
// The variable and stack instructions of the interpreter: push and its short
// forms, pop and popz, dup, and the branches. Each group lives in its own
// VM_Ops_*.cpp and registers its handlers into the decoder's tables.
#include <cstdint>

#include "Files/Code/RValue.h"
#include "Files/Code/VM_State.h"

struct VMExecContext;

void VM_RegisterPushHandlers();
void VM_RegisterPopHandlers();
void VM_RegisterStackHandlers();

// Handlers (the shape of VMHandler).
uint8_t* Push(uint32_t word, uint8_t* sp, const uint32_t* operand, VMExecContext* ctx);
uint8_t* DoPushLocal(uint32_t word, uint8_t* sp, const uint32_t* operand, VMExecContext* ctx);
uint8_t* DoPushGlobal(uint32_t word, uint8_t* sp, const uint32_t* operand, VMExecContext* ctx);
uint8_t* DoPushBuiltin(uint32_t word, uint8_t* sp, const uint32_t* operand, VMExecContext* ctx);
uint8_t* DoPushImmediate(uint32_t word, uint8_t* sp, const uint32_t* operand, VMExecContext* ctx);
uint8_t* Pop(uint32_t word, uint8_t* sp, const uint32_t* operand, VMExecContext* ctx);
uint8_t* DoPopLocalFast(uint32_t word, uint8_t* sp, const uint32_t* operand, VMExecContext* ctx);
uint8_t* DoPopNull(uint32_t word, uint8_t* sp, const uint32_t* operand, VMExecContext* ctx);
uint8_t* DoDup(uint32_t word, uint8_t* sp, const uint32_t* operand, VMExecContext* ctx);
uint8_t* DoBranch(uint32_t word, uint8_t* sp, const uint32_t* operand, VMExecContext* ctx);
uint8_t* DoBranchTrue(uint32_t word, uint8_t* sp, const uint32_t* operand, VMExecContext* ctx);
uint8_t* DoBranchFalse(uint32_t word, uint8_t* sp, const uint32_t* operand, VMExecContext* ctx);
// The extended operations (opcode 0xFF), which popz hands on.
uint8_t* DoBreak(uint32_t word, uint8_t* sp, const uint32_t* operand, VMExecContext* ctx);

// A checked target read for native code: reports through the runtime error
// reporter when the read fails.
bool VM_ReadTargetVariable(int32_t target, int32_t id, int32_t arrayIndex, RValue* out);

// The string tables push.s and push.ds copy from. The game's table holds
// package offsets (the text follows a 4-byte length); 0 means no string.
extern const uint32_t* GameStringTable;
extern int32_t GameStringCount;
extern const char* const* DebugStringTable;
extern int32_t DebugStringCount;
