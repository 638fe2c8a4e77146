#pragma once
// Array builtins that measure, read, write, create, grow, shrink and copy
// arrays in place, the element-access builtins compiled code uses, and the
// legacy two-dimensional accessors.
#include <cstdint>

struct RValue;
struct ScriptArray;
class CInstance;

#define KOVRA_ARRAY_ACCESS_BUILTINS(X)                                                                      \
  X(F_ArrayLength) X(F_ArrayLength2D) X(F_ArrayHeight2D) X(F_ArrayGetInternal) X(F_ArrayGet) X(F_ArraySet) \
  X(F_ArraySetPre) X(F_ArraySetPost) X(F_ArrayGet2D) X(F_ArraySet2D) X(F_ArraySet2DPre) X(F_ArraySet2DPost) \
  X(F_ArrayEquals) X(F_ArrayCreate) X(F_ArrayCopy) X(F_ArrayResize) X(F_ArrayPush) X(F_ArrayPop)           \
  X(F_ArrayShift) X(F_ArrayInsert) X(F_ArrayDelete) X(F_ArrayFirst) X(F_ArrayLast) X(F_ArrayCreateExt)     \
  X(F_ArraySetOwner)

#define KOVRA_DECLARE_BUILTIN(name) \
  void name(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
KOVRA_ARRAY_ACCESS_BUILTINS(KOVRA_DECLARE_BUILTIN)
#undef KOVRA_DECLARE_BUILTIN

// result becomes a new empty array owned by the current array owner.
ScriptArray* NewResultArray(RValue* result);
// Calls a callback by the array builtins' rule: only a method value is
// called, with its bound self (the builtin's self as other) or the
// builtin's self and other. result starts undefined. False when a script
// exception is pending.
bool CallArrayCallback(CInstance* self, CInstance* other, const RValue* callback, int32_t argc, RValue* args,
                       RValue* result);
