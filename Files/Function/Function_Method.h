#pragma once
// Method values and weak references as builtins: `method` (declared in
// Function_Core.h as F_Method), `weak_ref_create`, and the shared method
// prototype (GetMethodPrototype, declared in FunctionObject.h).
#include <cstdint>

#include "Platform/CHashMap.h"

struct RValue;
class CInstance;
class FunctionObject;

// Unbound methods made from a function id, by id, so that asking twice gives
// the same object. Each cached object is a collector root.
extern CHashMap<int32_t, int64_t> UnboundMethodCache;
// Drops the cache and its roots (game change: the cached records go).
void UnboundMethodCache_Clear();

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
