#pragma once
// Read-only lookups of the package's extensions: by exact name, their
// version and their options, for scripts and for native extensions.
#include <cstdint>

struct RValue;

// The first extension with exactly that name (case-sensitive); -1 when none.
int32_t Extension_FindIndex(const char* name);
// An option's value: a bool (whether the text is exactly "True"), a number
// or a string by its kind; undefined for index -1 or out of range, a missing
// option or an unknown kind.
void Extension_GetOptionValue(int32_t index, const char* option, RValue* result);

// The routines handed to native extensions.
void Extension_GetOptionValueByName(RValue* result, const char* extension, const char* option);
// The option as text; the text is valid until the next call.
const char* Extension_GetOptionString(const char* extension, const char* option);
// A bool or number option's value; 0 for a string or a missing option.
double Extension_GetOptionNumber(const char* extension, const char* option);
// The version text; the text undefined gives for an unknown extension.
const char* Extension_GetVersionString(const char* extension);
void Extension_GetVersion(RValue* result, const char* extension);
