#pragma once
// Method values and weak references as builtins: `method` (declared in
// Function_Core.h as F_Method), `weak_ref_create`, and the shared method
// prototype (GetMethodPrototype, declared in FunctionObject.h).
#include <cstdint>

struct RValue;
class CInstance;

// weak_ref_create(struct or instance id): a new weak reference to it.
void F_WeakRefCreate(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);

// Adds "method" and "weak_ref_create" to the builtin table.
void Function_Method_RegisterFunctions();
