#pragma once
// Built-in variables: engine-defined names (x, speed, room, mouse_x ...) that
// have no storage in the object model but a getter and an optional setter,
// entered once at start-up into a fixed table. A variable's id is its table
// index: the instance variables come first, then the global ones. Ids up to
// 9,999 count as built-in; the game's own variables start at 100,000.
#include <cstdint>

#include "Files/Code/Code_Variable.h"
#include "Files/Code/RValue.h"

class CInstance;
struct QVObjectBase;

using BuiltinVariableGetter = bool (*)(CInstance* self, int32_t arrayIndex, RValue* out);
using BuiltinVariableSetter = bool (*)(CInstance* self, int32_t arrayIndex, RValue* value);

// What a getter ends with: the value made, and the getter's success.
namespace getter {
inline bool Real(RValue* out, double d) {
  SetRValueReal(out, d);
  return true;
}
inline bool Ref(RValue* out, RefKind type, int32_t index) {
  SetRValueRef(out, type, index);
  return true;
}
inline bool Undefined(RValue* out) {
  SetRValueUndefined(out);
  return true;
}
}  // namespace getter

struct BuiltinVariable {
  char* name;  // engine-allocator copy of the registered name
  BuiltinVariableGetter getter;
  BuiltinVariableSetter setter;  // null for read-only variables
  uint8_t settable;
};

constexpr int32_t BUILTIN_VARIABLE_CAPACITY = 500;
// Every id up to this one (taken unsigned) counts as built-in.
constexpr int32_t BUILTIN_VARIABLE_ID_LIMIT = 9999;
constexpr int32_t VARIABLE_ID_GAME_BASE = 100000;

extern BuiltinVariable g_BuiltinVariables[BUILTIN_VARIABLE_CAPACITY];
extern int32_t g_BuiltinVariableCount;

inline bool BuiltinVariable_IsBuiltinId(int32_t id) {
  return static_cast<uint32_t>(id) <= static_cast<uint32_t>(BUILTIN_VARIABLE_ID_LIMIT);
}

// Creates the name map, clears the table, then registers the instance
// variables and after them the global variables.
void BuiltinVariable_Init();
// The two registration passes that Init runs, in this order.
void BuiltinVariable_RegisterInstanceVariables();
void BuiltinVariable_RegisterGlobals();

// Registers one variable. `name` must stay valid for the run (the name map
// keys on it); the table keeps its own copy. The 501st is refused with a
// message box.
void BuiltinVariable_Add(const char* name, BuiltinVariableGetter getter, BuiltinVariableSetter setter);
// Table index of a name, -1 when it is no built-in variable.
int32_t BuiltinVariable_Find(const char* name);
// Out is unset first; false for ids above the built-in range.
bool BuiltinVariable_Get(CInstance* self, int32_t id, int32_t arrayIndex, RValue* out);
// False for ids above the built-in range and for read-only variables.
bool BuiltinVariable_Set(CInstance* self, int32_t id, int32_t arrayIndex, RValue* value);
// Frees the names and empties the table (and the declared-global flags).
void BuiltinVariable_Free();
// Writes "vnames.txt": one name a line, read-only ones marked with "*".
void BuiltinVariable_DumpNames();

// Reads variable `id` of an instance or struct: a built-in instance variable
// through its getter, otherwise the object's own slot or one of its
// prototypes'. Flags bit 0 makes a missing variable an empty array (the
// write path of indexed assignment); flags and extra go on to the element
// reader. A missing variable gives unset and false.
bool Variable_GetValue(QVObjectBase* object, int32_t id, int32_t arrayIndex, RValue* out, int32_t flags, int32_t extra);
// Writes variable `id` of an instance or struct (built-in setters, the
// managed-object guard, else the object's own slot). arrayIndex
// ARRAY_INDEX_NONE writes the whole variable.
bool Variable_SetValue(QVObjectBase* object, int32_t id, int32_t arrayIndex, RValue* value);
