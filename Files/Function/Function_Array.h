#pragma once
// Array builtins that measure, read, write, create, grow, shrink and copy
// arrays in place, the element-access builtins compiled code uses, and the
// legacy two-dimensional accessors.
#include <cstdint>

#include "Files/Code/ScriptArray.h"  // NewResultArray

struct RValue;
struct ScriptArray;
class CInstance;

void F_ArrayLength(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_ArrayLength2D(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_ArrayHeight2D(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_ArrayGetInternal(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_ArrayGet(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_ArraySet(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_ArraySetPre(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_ArraySetPost(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_ArrayGet2D(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_ArraySet2D(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_ArraySet2DPre(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_ArraySet2DPost(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_ArrayEquals(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_ArrayCreate(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_ArrayCopy(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_ArrayResize(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_ArrayPush(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_ArrayPop(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_ArrayShift(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_ArrayInsert(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_ArrayDelete(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_ArrayFirst(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_ArrayLast(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_ArrayCreateExt(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_ArraySetOwner(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);

// A walk over part of an array: count elements from start by step (+1 or
// -1). Offsets below 0 count from the end, a negative length walks back.
struct ArrayWalk {
  int32_t start;
  int32_t count;
  int32_t step;
};
// The walk an offset and a length (read as doubles) give on n elements.
ArrayWalk ArrayWalkOf(double offset, double length, int32_t n);
// The walk of arguments offsetArg and offsetArg + 1 (missing: 0 and n). An
// offset at or past the end prints name's bounds text on the error console
// and gives false.
bool ArrayRangeArgs(int32_t n, int32_t argc, RValue* args, int offsetArg, const char* name, ArrayWalk* walk);

// Calls a callback by the array builtins' rule: only a method value is
// called, with its bound self (the builtin's self as other) or the
// builtin's self and other. result starts undefined. False when a script
// exception is pending.
bool CallArrayCallback(CInstance* self, CInstance* other, const RValue* callback, int32_t argc, RValue* args,
                       RValue* result);
