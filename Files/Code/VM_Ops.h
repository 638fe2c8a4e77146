#pragma once
// The value instructions of the interpreter: calls, arithmetic, conversion,
// bitwise and shift operations and comparison. Each group lives in its own
// VM_Ops_*.cpp and registers its handlers into the decoder's tables.
#include <cstdint>

#include "Files/Code/RValue.h"
#include "Files/Code/VM_State.h"

struct VMExecContext;
class CInstance;
class FunctionObject;

// Fills the handler slots and the specialised forms of these groups.
// VM_InitHandlers calls it; tests that replace slots may call it again.
void VM_RegisterOpsHandlers();

// Handlers (the shape of VMHandler).
uint8_t* DoCall(uint32_t word, uint8_t* sp, const uint32_t* operand, VMExecContext* ctx);
uint8_t* DoCallBuiltinFast(uint32_t word, uint8_t* sp, const uint32_t* operand, VMExecContext* ctx);
uint8_t* DoCallScriptFast(uint32_t word, uint8_t* sp, const uint32_t* operand, VMExecContext* ctx);
// call.v of an unbound builtin function value on a struct or a number, for
// the loop with the context up to date, as DoCall makes it; null with nothing
// changed where DoCall must do more.
uint8_t* VM_CallValueBuiltin(uint32_t word, uint8_t* sp, VMExecContext* ctx);

uint8_t* DoAdd(uint32_t word, uint8_t* sp, const uint32_t* operand, VMExecContext* ctx);
uint8_t* DoSub(uint32_t word, uint8_t* sp, const uint32_t* operand, VMExecContext* ctx);
uint8_t* DoMul(uint32_t word, uint8_t* sp, const uint32_t* operand, VMExecContext* ctx);
uint8_t* DoDiv(uint32_t word, uint8_t* sp, const uint32_t* operand, VMExecContext* ctx);
uint8_t* DoRem(uint32_t word, uint8_t* sp, const uint32_t* operand, VMExecContext* ctx);
uint8_t* DoMod(uint32_t word, uint8_t* sp, const uint32_t* operand, VMExecContext* ctx);

uint8_t* DoAnd(uint32_t word, uint8_t* sp, const uint32_t* operand, VMExecContext* ctx);
uint8_t* DoOr(uint32_t word, uint8_t* sp, const uint32_t* operand, VMExecContext* ctx);
uint8_t* DoXor(uint32_t word, uint8_t* sp, const uint32_t* operand, VMExecContext* ctx);
uint8_t* DoShl(uint32_t word, uint8_t* sp, const uint32_t* operand, VMExecContext* ctx);
uint8_t* DoShr(uint32_t word, uint8_t* sp, const uint32_t* operand, VMExecContext* ctx);
uint8_t* DoNeg(uint32_t word, uint8_t* sp, const uint32_t* operand, VMExecContext* ctx);
uint8_t* DoNot(uint32_t word, uint8_t* sp, const uint32_t* operand, VMExecContext* ctx);

uint8_t* DoConv(uint32_t word, uint8_t* sp, const uint32_t* operand, VMExecContext* ctx);
uint8_t* DoConvIntToVar(uint32_t word, uint8_t* sp, const uint32_t* operand, VMExecContext* ctx);

uint8_t* DoSet(uint32_t word, uint8_t* sp, const uint32_t* operand, VMExecContext* ctx);

// The call.i id that calls the function whose id is its first argument.
constexpr int32_t FUNCTION_ID_CALL_BY_VALUE = 499999;

// Native method entry of a function object: arguments by pointer.
using NativeMethodEntry = void (*)(CInstance* self, CInstance* other, RValue* result, int32_t argc, RValue** args);

// A function object, or a number (or script reference) naming a builtin or
// an existing script.
bool IsCallableValue(const RValue* value);

// Calls a callable value from native code with argument pointers. result
// starts undefined; a bound self replaces self.
void CallMethodOrFunction(CInstance* self, CInstance* other, RValue* result, int32_t argc, const RValue* callee,
                          RValue** args);

// Calls builtin `id` with argument pointers (the values are copied bitwise
// for the call). Returns false when id names no builtin.
bool VM_CallBuiltinById(int32_t id, CInstance* self, CInstance* other, RValue* result, int32_t argc, RValue** args);

// Calls a script's native entry by script id (100000 + index, or the plain
// index). result starts as the number 0. False when the script has none.
bool VM_CallScriptNative(int32_t id, CInstance* self, CInstance* other, RValue* result, int32_t argc, RValue* args);
