#pragma once
// Script exceptions. Inside the interpreter a throw is dispatched to the
// nearest try record of the running call frames; a thrown value that no
// script catches, and every runtime error once the game's variable names
// exist, travels as a native QVKRLException carrying one script value. Every
// native entry into script code catches it and, with no caller to pass it to,
// hands the value to ReportUnhandledException. Script exceptions never cross
// a C callback, a signal handler or a thread boundary. Main thread only.
#include <cstdint>

#include "Files/Code/Code_Error.h"
#include "Files/Code/RValue.h"
#include "Files/Code/VM_State.h"

class CInstance;

// The native exception: one script value, holding one reference taken when
// it was made. The code that catches it owns that reference: it hands the
// value on (VM_CatchException copies what it keeps) and releases it with
// FreeRValue, or rethrows the same object.
class QVKRLException {
 public:
  explicit QVKRLException(const RValue& thrown);
  RValue value;
};

// One active try block of a function, kept in a chain from its call frame.
// Stack positions are distances from the top of the stack memory, which a
// growing stack keeps.
struct VMTryRecord {
  VMTryRecord* next;
  CInstance* self;
  CInstance* other;
  int32_t stackPosition;  // just past the hook's two arguments
  int32_t catchTarget;  // byte offset, -1 for none
  int32_t finallyTarget;  // byte offset, -1 for none
  uint32_t argumentCount;
  int32_t argumentsPosition;
  int32_t contextDepth;
};
static_assert(sizeof(VMTryRecord) == 48, "try records are 48 bytes");

// Builds the struct of class "QVKRLException" that runtime errors are thrown
// as, into result. The entries are taken: each is freed and its slot nulled.
RValue* CreateKRLException(RValue* result, CInstance* self, CInstance* other, const char* message,
                           const char* longMessage, const char* scriptName, int32_t line, char** entries,
                           int32_t count);

// True when any frame of any active run has a try record with a target.
bool VM_HasCatchFrame();
// Finds the nearest try handler for g_ExceptionValue and sets the catch state,
// or, when there is none, throws or reports the exception.
void VM_DispatchException();
// A native QVKRLException reached the interpreter loop: value is copied.
void VM_CatchException(const RValue* value);

// Error structs thrown by the language layer.
void ThrowReferenceError(const char* message);
void ThrowSyntaxError(const char* message);
void ThrowRangeError();
// An error struct of the given name into result ("message" empty for null).
void JS_MakeError(RValue* result, const char* name, const char* message);

// Ends the process: through the game's handler (its result is the exit
// code; 1 when it gives none), or after showing the report (exit code 1).
[[noreturn]] void ReportUnhandledException(const RValue* value);

// Runtime errors become script exceptions: installed once the game's
// variable-name table exists, removed with it.
void Exception_InstallThrower();
void Exception_RemoveThrower();

// Builtins.
void F_TryHook(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_TryUnhook(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_Throw(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_FinishCatch(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_FinishFinally(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_ExceptionUnhandledHandler(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);

// Installs the error reporter's position hook and the try-record releaser.
void Exception_Init();
// Registers debug_get_callstack (the builtins above are entries of the
// language group's table).
void Exception_RegisterFunctions();
// Releases the exception state (shutdown, tests).
void Exception_Reset();
