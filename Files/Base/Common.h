#pragma once
// Small value and number routines shared by the interpreter, the built-in
// variables and the drawing code.
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <string>

struct RValue;
struct RefCountedString;

// Wraps an animation frame index into [0, n); n <= 0 leaves it as it is.
float WrapFloat(float value, float n);

// The largest length of the first three columns' x, y, z parts of a 4x4
// matrix given as rows of four.
float Matrix_MaxAxisScale(const float m[4][4]);

// Makes v a string with a record of its own holding a copy of the stored
// record's text; releases what v held first (the Create form does not).
void SetRValueStringFromRecord(RValue* v, const RefCountedString* record);
void CreateRValueStringFromRecord(RValue* v, const RefCountedString* record);

// v becomes a new plain struct (no prototype, class or hooks).
void CreateRValueStruct(RValue* v);

// a followed by b in a new engine-allocator text; a copy of the other when
// one is null; null when both are.
char* ConcatStrings(const char* a, const char* b);

// The first value's text followed by the second's, in a new record that
// replaces the first value's.
void RValueStringAppend(RValue* v, const RValue* second);

// The offset of the first zero byte among the first n bytes, else n.
size_t BoundedStringLength(const char* bytes, size_t n);

// The text printf would write for `format` and `args` (used up) into `out`;
// false, `out` unchanged, where the format fails.
bool FormatText(std::string* out, const char* format, va_list args) __attribute__((format(printf, 2, 0)));
