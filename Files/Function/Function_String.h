#pragma once
// String builtins of the Math group: characters and codes, positions,
// searching and editing (Function_String.cpp); trimming, splitting, joining
// and per-character calls (Function_String_Split.cpp). Positions are 1-based
// code points; searches compare bytes at character boundaries.
#include <cstddef>
#include <cstdint>

struct RValue;
struct StringBuilder;
class CInstance;

// Shared by the two files: count characters forward from p (stopping at
// the terminator), the number actually skipped in *skipped.
const char* StringSkipChars(const char* p, int32_t count, int32_t* skipped = nullptr);
// Appends n bytes of text (no terminator needed in them).
void StringAppendBytes(StringBuilder& builder, const char* text, size_t n);
// result becomes a new string of the n bytes at text.
void StringSetResult(RValue* result, const char* text, size_t n);

#define KOVRA_STRING_BUILTIN(name) \
  void name(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args)

KOVRA_STRING_BUILTIN(F_Chr);
KOVRA_STRING_BUILTIN(F_AnsiChar);
KOVRA_STRING_BUILTIN(F_Ord);
KOVRA_STRING_BUILTIN(F_StringLength);
KOVRA_STRING_BUILTIN(F_StringByteLength);
KOVRA_STRING_BUILTIN(F_StringCharAt);
KOVRA_STRING_BUILTIN(F_StringOrdAt);
KOVRA_STRING_BUILTIN(F_StringByteAt);
KOVRA_STRING_BUILTIN(F_StringCopy);
KOVRA_STRING_BUILTIN(F_StringPos);
KOVRA_STRING_BUILTIN(F_StringPosExt);
KOVRA_STRING_BUILTIN(F_StringLastPos);
KOVRA_STRING_BUILTIN(F_StringLastPosExt);
KOVRA_STRING_BUILTIN(F_StringCount);
KOVRA_STRING_BUILTIN(F_StringStartsWith);
KOVRA_STRING_BUILTIN(F_StringEndsWith);
KOVRA_STRING_BUILTIN(F_StringSetByteAt);
KOVRA_STRING_BUILTIN(F_StringDelete);
KOVRA_STRING_BUILTIN(F_StringInsert);
KOVRA_STRING_BUILTIN(F_StringReplace);
KOVRA_STRING_BUILTIN(F_StringReplaceAll);
KOVRA_STRING_BUILTIN(F_StringRepeat);
KOVRA_STRING_BUILTIN(F_StringLower);
KOVRA_STRING_BUILTIN(F_StringUpper);
KOVRA_STRING_BUILTIN(F_StringLetters);
KOVRA_STRING_BUILTIN(F_StringDigits);
KOVRA_STRING_BUILTIN(F_StringLettersDigits);
KOVRA_STRING_BUILTIN(F_StringHashToNewline);

KOVRA_STRING_BUILTIN(F_StringTrimStart);
KOVRA_STRING_BUILTIN(F_StringTrimEnd);
KOVRA_STRING_BUILTIN(F_StringTrim);
KOVRA_STRING_BUILTIN(F_StringSplit);
KOVRA_STRING_BUILTIN(F_StringSplitExt);
KOVRA_STRING_BUILTIN(F_StringJoin);
KOVRA_STRING_BUILTIN(F_StringJoinExt);
KOVRA_STRING_BUILTIN(F_StringConcat);
KOVRA_STRING_BUILTIN(F_StringConcatExt);
KOVRA_STRING_BUILTIN(F_StringForeach);

#undef KOVRA_STRING_BUILTIN
