/*
 * Declares handlers with one shared signature, the shape that script builtins take: the answer
 * leaves through result, the arguments arrive as an array of argc values in args, and self and
 * other are the instances the call runs for. The functions return nothing, so a caller reads the
 * outcome from result after the call.
 */
#pragma once
// The type tests of script values (is_real, is_struct, is_nan ...). Each
// takes one argument and answers a bool.
#include <cstdint>

// Forward declarations are enough here because the handlers take both types by pointer; code that
// looks inside a value needs the full RValue.
struct RValue;
class CInstance;

void F_IsBool(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_IsReal(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_IsNumeric(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_IsString(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_IsArray(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_IsUndefined(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_IsInt32(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_IsInt64(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_IsPtr(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_IsStruct(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_IsCallable(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_IsHandle(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_IsMethod(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_IsNan(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_IsInfinity(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
