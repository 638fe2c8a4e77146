#pragma once
// Opcode 0xFF: the extended operations chosen by the immediate (element
// references for nested array writes, the static-struct guard, the array
// owner, nullish tests, asset references, the index check) and, with
// immediate 0, the debugger's breakpoint.
#include <cstdint>
#include "Files/Code/VM_State.h"

struct VMExecContext;
class ArrayObject;

// Registers the extended operations with the decoder. VM_InitHandlers calls it.
void VM_RegisterExtHandlers();

// The handler of opcode 0xFF. The popz handler shares its slot and passes
// this opcode on here.
uint8_t* DoBreak(uint32_t word, uint8_t* sp, const uint32_t* operand, VMExecContext* ctx);

// Writes the breakpoint word over every used breakpoint's instruction, unless
// breakpoints are suspended. Decodings over a changed word are brought up to
// date (VM_RedecodeWord), so the plain loop sees the breakpoint.
void VM_InsertBreakpoints();
// Puts every used breakpoint's saved instruction back, and the decodings.
void VM_RemoveBreakpoints();
// The instruction word at `at` as the code has it: the saved word when a
// breakpoint word is written there.
uint32_t VM_WordUnderBreakpoint(const uint32_t* at);
// Whether breakpoint words are written over instructions now: the fused runs
// of the plain loop read no word after their first while none are.
extern bool g_VMBreakpointsInserted;

// The member of a function's static struct that marks it initialised.
constexpr int32_t VM_STATIC_INITIALISED_ID = 99999;
// That mark is the runtime's bookkeeping, no member of the struct: no walk
// over members shows it.
inline bool VM_IsStaticMark(int32_t id) { return id == VM_STATIC_INITIALISED_ID; }
