#pragma once
// Value conversion builtins of the Math group: real, bool, int64, ptr,
// handle_parse, string, @@string@@, string_ext and string_format, with the
// placeholder filler that other groups share.
#include <cstdint>

struct RValue;
struct StringBuilder;
class CInstance;

// Appends format to out with each "{k}" (k below count) replaced by
// texts[k]; with unescape, "{{" and "}}" become single braces. An
// argument's own text is never scanned again.
void FormatPlaceholders(StringBuilder& out, const char* format, const char* const* texts, int32_t count, bool unescape);
// Whether the thing a reference of that type and index names exists.
bool RefIsValid(uint32_t type, int32_t index);
// string (unescape) and @@string@@ (no unescaping).
void MakeStringFromArgs(RValue* result, int32_t argc, RValue* args, bool unescape);

#define KOVRA_CONVERSION_BUILTIN(name) \
  void name(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args)
KOVRA_CONVERSION_BUILTIN(F_Real);
KOVRA_CONVERSION_BUILTIN(F_Bool);
KOVRA_CONVERSION_BUILTIN(F_Int64);
KOVRA_CONVERSION_BUILTIN(F_Ptr);
KOVRA_CONVERSION_BUILTIN(F_HandleParse);
KOVRA_CONVERSION_BUILTIN(F_String);
KOVRA_CONVERSION_BUILTIN(F_StringRaw);
KOVRA_CONVERSION_BUILTIN(F_StringExt);
KOVRA_CONVERSION_BUILTIN(F_StringFormat);
#undef KOVRA_CONVERSION_BUILTIN
