#pragma once
// The saved form of script values in a binary buffer (saved games, saved
// instances, the global variables): the kind as a 32-bit field, then the
// payload by kind, arrays element by element. No header; values follow one
// another in the buffer's own typed little-endian fields.
#include <cstdint>

struct RValue;
class IBuffer;

void SaveRValue(RValue* value, IBuffer* buffer);

// Reads one saved value into value, releasing what it held first. Saved
// pointers mean nothing in another run and load as undefined; a saved
// struct loads as a new empty struct. Counts are
// checked against the bytes left; on bad or short data the value is left
// undefined and the result is false.
bool LoadRValue(RValue* value, IBuffer* buffer);

// Nesting beyond this is refused when loading and written as an empty array
// when saving; so is an array met again inside itself.
constexpr int32_t SAVED_VALUE_MAX_DEPTH = 1024;
