#pragma once
// Read-only lookups of the package's extensions: by exact name, their
// version and their options, for scripts and for native extensions.
#include <cstdint>

struct RValue;

// The first extension with exactly that name (case-sensitive); -1 when none.
int32_t Extension_FindByName(const char* name);
// An option's value, its base64 text decoded on every read: a bool (whether
// the text is exactly "True"), a single-precision number or a string by its
// kind; undefined for no extension at index, a missing option or an
// unknown kind.
void Extension_GetOptionValue(int32_t index, const char* option, RValue* result);
// A new struct of every option's value (a repeated name keeps the first's).
void Extension_GetOptions(int32_t index, RValue* result);
// A new array of the option names in order.
void Extension_GetOptionNames(int32_t index, RValue* result);

// The routines handed to native extensions.
void Extension_GetOptionValueByName(RValue* result, const char* extension, const char* option);
// The option as text; the text is valid until the next call.
const char* Extension_GetOptionString(const char* extension, const char* option);
// A bool or number option's value; 0 for a string or a missing option.
double Extension_GetOptionNumber(const char* extension, const char* option);
// The version text; the text undefined gives for an unknown extension.
const char* Extension_GetVersionString(const char* extension);
void Extension_GetVersion(RValue* result, const char* extension);
