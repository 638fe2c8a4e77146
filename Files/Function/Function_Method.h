#pragma once
// Method values and weak references as builtins: `method` (declared in
// Function_Core.h as F_Method, over BindMethod and the unbound-method cache
// of MethodCall.h), `weak_ref_create`, and the shared method prototype
// (GetMethodPrototype, declared in FunctionObject.h).
#include <cstdint>

#include "Files/ScriptObject/MethodCall.h"

struct RValue;
class CInstance;
class FunctionObject;

// The function id a method object calls: a builtin index, 100000 + a script
// index, or -1.
int32_t GetMethodFunctionId(const FunctionObject* function);

// method_get_index(method): a "script" reference to the function id.
void F_MethodGetIndex(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
// method_get_self(method): the bound instance (as a reference) or struct.
void F_MethodGetSelf(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
// method_call(method [, array [, offset [, count]]]).
void F_MethodCall(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);

// weak_ref_create(struct or instance id): a new weak reference to it.
void F_WeakRefCreate(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
