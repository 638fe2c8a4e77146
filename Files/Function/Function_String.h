#pragma once
// String builtins of the Math group: characters and codes, positions,
// searching and editing (Function_String.cpp); trimming, splitting, joining
// and per-character calls (Function_String_Split.cpp). Positions are 1-based
// code points; searches compare bytes at character boundaries.
#include <cstddef>
#include <cstdint>

#include "Files/Code/Code_Function.h"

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

BUILTIN_HANDLER(F_Chr);
BUILTIN_HANDLER(F_AnsiChar);
BUILTIN_HANDLER(F_Ord);
BUILTIN_HANDLER(F_StringLength);
BUILTIN_HANDLER(F_StringByteLength);
BUILTIN_HANDLER(F_StringCharAt);
BUILTIN_HANDLER(F_StringOrdAt);
BUILTIN_HANDLER(F_StringByteAt);
BUILTIN_HANDLER(F_StringCopy);
BUILTIN_HANDLER(F_StringPos);
BUILTIN_HANDLER(F_StringPosExt);
BUILTIN_HANDLER(F_StringLastPos);
BUILTIN_HANDLER(F_StringLastPosExt);
BUILTIN_HANDLER(F_StringCount);
BUILTIN_HANDLER(F_StringStartsWith);
BUILTIN_HANDLER(F_StringEndsWith);
BUILTIN_HANDLER(F_StringSetByteAt);
BUILTIN_HANDLER(F_StringDelete);
BUILTIN_HANDLER(F_StringInsert);
BUILTIN_HANDLER(F_StringReplace);
BUILTIN_HANDLER(F_StringReplaceAll);
BUILTIN_HANDLER(F_StringRepeat);
BUILTIN_HANDLER(F_StringLower);
BUILTIN_HANDLER(F_StringUpper);
BUILTIN_HANDLER(F_StringLetters);
BUILTIN_HANDLER(F_StringDigits);
BUILTIN_HANDLER(F_StringLettersDigits);
BUILTIN_HANDLER(F_StringHashToNewline);

BUILTIN_HANDLER(F_StringTrimStart);
BUILTIN_HANDLER(F_StringTrimEnd);
BUILTIN_HANDLER(F_StringTrim);
BUILTIN_HANDLER(F_StringSplit);
BUILTIN_HANDLER(F_StringSplitExt);
BUILTIN_HANDLER(F_StringJoin);
BUILTIN_HANDLER(F_StringJoinExt);
BUILTIN_HANDLER(F_StringConcat);
BUILTIN_HANDLER(F_StringConcatExt);
BUILTIN_HANDLER(F_StringForeach);
