#pragma once
// Value conversion builtins of the Math group: real, bool, int64, ptr,
// handle_parse, string, @@string@@, string_ext and string_format, with the
// placeholder filler that other groups share.
#include <cstdint>

#include "Files/Base/RefKind.h"
#include "Files/Code/Code_Function.h"

struct RValue;
struct StringBuilder;
class CInstance;

// Appends format to out with each "{k}" (k below count) replaced by
// texts[k]; with unescape, "{{" and "}}" become single braces. An
// argument's own text is never scanned again.
void FormatPlaceholders(StringBuilder& out, const char* format, const char* const* texts, int32_t count, bool unescape);
// Whether the thing a reference of that type and index names exists.
bool RefIsValid(RefKind type, int32_t index);
// string (unescape) and @@string@@ (no unescaping).
void MakeStringFromArgs(RValue* result, int32_t argc, RValue* args, bool unescape);

BUILTIN_HANDLER(F_Real);
BUILTIN_HANDLER(F_Bool);
BUILTIN_HANDLER(F_Int64);
BUILTIN_HANDLER(F_Ptr);
BUILTIN_HANDLER(F_HandleParse);
BUILTIN_HANDLER(F_String);
BUILTIN_HANDLER(F_StringRaw);
BUILTIN_HANDLER(F_StringExt);
BUILTIN_HANDLER(F_StringFormat);
