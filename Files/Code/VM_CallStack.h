#pragma once
// Where script execution stands, as text: each active run of the interpreter
// and the call frames inside it, innermost first, as "name:line".
#include <cstdint>

#include "Files/Code/Code_Error.h"

struct RValue;
class CInstance;

// "name:line\n" per entry; "allocated_outside_vm:-1" when no script runs. A
// new text from the engine allocator, owned by the caller.
char* BuildCallStackText();

// debug_get_callstack([maximum = 100]): an array of "name:line" strings (the
// bare name for code without a position table) whose last element is the
// number 0.
void F_DebugGetCallstack(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);

// The error reporter's view of the running code: name, line, source line,
// the call-stack lines and the action number of an object-event frame. At
// most kErrorStackLines entries are listed, innermost first; when there are
// more, one last line "... N more frames" counts them.
constexpr int32_t kErrorStackLines = 100;
void VM_ErrorPosition(VMExecContext* ctx, ErrorScriptPosition* out);
