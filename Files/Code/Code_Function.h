#pragma once
// The builtin registry: one table of every native script function, indexed
// densely in registration order. Compiled code calls builtins by that index.
#include <cstdint>
#include "Files/Code/VM_State.h"

struct RValue;
class CInstance;

// The one shape of every builtin handler.
using TRoutine = void (*)(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
// Declares or defines a handler of that shape. Most handlers read only some
// of the five parameters, so none of them warns when unread.
#define BUILTIN_HANDLER(name)                                                                                     \
  void name([[maybe_unused]] RValue* result, [[maybe_unused]] CInstance* self, [[maybe_unused]] CInstance* other, \
            [[maybe_unused]] int32_t argc, [[maybe_unused]] RValue* args)

struct BuiltinFunction {
  const char* name;  // program constant; never copied or freed by the registry
  TRoutine handler;
  int32_t argc;  // -1: any number; stored, not checked
};

// Function id ranges shared by the loader, the interpreter and extensions.
constexpr int32_t FUNCTION_ID_SCRIPT_BASE = 100000;

// A function value called through call.v sees the caller's self as its
// other. Set from the options chunk (Option_Main.cpp).
extern uint8_t MethodOtherOption;
constexpr int32_t FUNCTION_ID_EXTENSION_BASE = 500000;
constexpr int32_t BUILTIN_TABLE_GROW = 500;

// The table; readers index g_BuiltinTable directly below g_BuiltinCount.
extern BuiltinFunction* g_BuiltinTable;
extern int32_t g_BuiltinCount;
extern int32_t g_BuiltinCapacity;

void Function_Add(const char* name, TRoutine handler, int32_t argc);

// One row of a group's registration table.
struct FunctionEntry {
  const char* name;
  TRoutine handler;
  int32_t argc;
};
// Registers a group's table in its order (the order fixes the ids).
void Function_AddTable(const FunctionEntry* table, int32_t count);
template <int32_t N>
inline void Function_AddTable(const FunctionEntry (&table)[N]) {
  Function_AddTable(table, N);
}
void Function_Replace(const char* name, TRoutine handler);
bool Function_Find(const char* name, int32_t* outId);
// Whether the builtin of this name has been handed out by name: by
// Function_Find (the package's code at load; a global read, a sequence
// moment or the debugger at run time) or by another lookup that marked it
// with Function_FindBuiltin. The lookup itself marks nothing.
bool Function_FoundByName(const char* name);
// The builtin of this name, handed out (and marked so) as Function_Find
// would hand it out, but past the scripts and extensions; -1 for none.
int32_t Function_FindBuiltin(const char* name);
// Marks no builtin as handed out, for a package about to be read.
void Function_ForgetFound();
// Moves whenever a builtin is first marked handed out or the marks are
// forgotten: while it stands, what Function_FoundByName answers stands too.
uint64_t Function_FoundMarks();
// The extensions sit above the function table: Function_Find asks this after
// the scripts (Files/Extension/Extension_Main.cpp installs it before main).
void Function_SetExtensionFinder(bool (*find)(const char* name, int32_t* outId));
void Function_FreeTable();

// The arguments the builtin with this id reads at the least: its registered
// count, 0 for one that takes any number (it checks its own count).
int32_t Function_LeastArguments(int32_t id);

// Calls a handler entered other than by compiled code (a method, a call by
// id) with at least `least` arguments: when fewer are given it gets a copy
// of them followed by undefined values, and its argument count says
// `least`. What it leaves in the given slots is written back, also when it
// throws.
void Function_CallWithAtLeast(TRoutine handler, int32_t least, RValue* result, CInstance* self, CInstance* other,
                              int32_t argc, RValue* args);

// Name of the running builtin for messages ("Unknown Function" when none).
const char* Function_CurrentName();

// Test support: drops the table and the name map so a test starts empty.
void Function_ResetRegistry();
