#pragma once
// The script language's own conversion and comparison rules on values: to
// boolean, number, primitive and text, and the equality and ordering tests
// built on them. Fallible routines answer 0 (done), 1 (failed, already
// reported or no primitive form) or 2 (a script exception is pending: return
// at once and pass 2 on). Main thread only.
#include <cstdint>

struct RValue;
struct QVObjectBase;

constexpr int JS_DONE = 0;
constexpr int JS_FAILED = 1;
constexpr int JS_EXCEPTION = 2;

// Unicode white space as the language sees it (code point).
bool JS_IsWhiteSpace(uint32_t codePoint);

bool JS_ToBoolean(const RValue* value);
// What the callable test makes of a value: a method (a function object);
// plainly not callable (numbers, strings, undefined, null, booleans,
// references, unset, other structs); a kind it has no answer for (arrays,
// pointers, vectors, accessors, iterators); a kind no value should carry.
// The last two are what "unhandled type for JS_IsCallable %d" reports.
enum class CallableKind : uint8_t { Method, NotCallable, Unhandled, Unknown };
CallableKind JS_CallableKind(const RValue* value);
bool JS_IsCallable(const RValue* value);
// preferInt64 keeps hexadecimal texts as int64 even when they fit 32 bits.
int JS_ToNumber(RValue* result, const RValue* value, uint8_t preferInt64);
double JS_ToInteger(const RValue* value);
int JS_ToInt32(RValue* result, const RValue* value);
int JS_ToUint32(RValue* result, const RValue* value);
// hint is a value kind: 0, 7 and 10 ask for a number, 1 for a string, any
// other for a string on "Date" objects and a number otherwise.
int F_JS_ToPrimitive(RValue* result, const RValue* value, int32_t hint);
int JS_Object_DefaultValue(QVObjectBase* object, RValue* result, int32_t hint);
// result is made unset first, then a new string.
int JS_ToString(RValue* result, const RValue* value);
// The text of a double: shortest digits that read back as the same value.
// buffer must hold at least 32 bytes; returns buffer.
char* JS_NumberToText(double value, char* buffer);

bool JS_SameValue(const RValue* a, const RValue* b);
bool JS_StrictEquals(const RValue* a, const RValue* b);
// result: 1.0 equal, 0.0 not.
int JS_AbstractEquals(double* result, const RValue* a, const RValue* b);
// x < y: number 1.0 or 0.0, or undefined when either side is NaN.
int JS_Compare(RValue* result, const RValue* x, const RValue* y, bool leftFirst);
