#pragma once
// Builtins that reach variables by name or id at run time: globals, instance
// variables and struct members, the static struct of a function, deep copy
// and the collector's switches.
#include <cstdint>

struct RValue;
class CInstance;

// Registers the variable, struct, clone and collector builtins.
void Function_Variable_RegisterFunctions();

void F_VariableGetHash(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_StaticSet(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_StaticGet(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
