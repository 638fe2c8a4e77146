#pragma once
// Conversions of single values for native code. Their errors are short texts
// naming the target type ("REAL argument is unset"); after reporting they give
// 0, 0.0 or false. Also the two hashes of values and the reference types.
#include <cstdint>

#include "Files/Base/RefKind.h"
#include "Files/Code/RValue.h"

// "unknown" for a kind without a name; RefKind::Unknown for a name without a kind.
const char* GetRefTypeName(RefKind id);
RefKind GetRefTypeId(const char* name);

inline RefKind RefTypeOf(const RValue* v) { return static_cast<RefKind>(static_cast<uint64_t>(v->v64) >> 32); }
inline int32_t RefIndexOf(const RValue* v) { return v->v32; }

double RValueToReal(const RValue* v);
int64_t RValueToPtr(const RValue* v);
int64_t RValueToInt64(const RValue* v);
int32_t RValueToInt32(const RValue* v);
bool RValueToBool(const RValue* v);
// The extension table's real getter (slot 18): a real's payload bit for bit,
// any other kind through RValueToReal.
double QVRunnerInterface_GetReal(const RValue* v);

uint64_t RValueToHash(const RValue* v);
uint32_t RValueToHashAny(const RValue* v);

// Round toward zero with saturation; NaN gives 0.
int64_t DoubleToInt64Sat(double d);
int32_t DoubleToInt32Sat(double d);
uint32_t DoubleToUInt32Sat(double d);

// The text of a string value, or null for a null record or text.
const char* RValueStringText(const RValue* v);
// The text of a string value itself, or a new copy of any other value's
// text form; *owned tells whether the caller must free it (QVFree).
const char* ValueToNewText(const RValue* value, bool* owned);

// An instance struct: whole kind word 6 and an object of object kind 1.
bool RValueIsInstance(const RValue* v);
// The instance id of an instance struct.
int32_t RValueInstanceId(const RValue* v);
