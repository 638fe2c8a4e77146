#pragma once
// Code-point level helpers for the runner's NUL-terminated UTF-8 texts. A
// sequence's length comes from its first byte alone and the following bytes
// are taken without any check of their form; a sequence cut short by the
// terminator ends there, so nothing here reads past a text's 0 byte.
#include <cstdint>

// Bytes of the sequence the first byte starts: 1 below 0x80, 4 for
// 0xF0-0xF7, 3 for any other byte with bit 5 set, else 2.
inline int Utf8SequenceLength(uint8_t lead) {
  if (lead < 0x80) return 1;
  if ((lead & 0xF8) == 0xF0) return 4;
  return (lead & 0x20) != 0 ? 3 : 2;
}

// Decodes the code point at *p and moves *p past it (at the terminator: 0,
// moving one byte; a cut sequence stops at the terminator).
uint32_t Utf8GetChar(const char** p);
// Writes cp in 1 to 4 bytes at *p and moves *p past them; no terminator.
void Utf8PutChar(char** p, uint32_t cp);
// *p moved to the next code point, never past the terminator.
const char* Utf8Advance(const char* p);
// The start of the code point before p, no further back than text.
const char* Utf8Back(const char* text, const char* p);

// Number of code points: bytes before the terminator minus continuation
// bytes among them. 0 for null.
int32_t Utf8Length(const char* text);

// Compares at most n code points (always at least one); the difference of
// the last pair compared, 0 when equal over that length.
int32_t Utf8CompareN(const char* a, const char* b, int32_t n);
// As Utf8CompareN over the whole texts, each code point of the Basic
// Multilingual Plane folded to lower case first.
int32_t Utf8CompareNoCase(const char* a, const char* b);
// The first position of haystack where needle starts, or null (also for an
// empty needle or haystack).
const char* Utf8FindString(const char* haystack, const char* needle);
// The last code point equal to c1 or c2, or null.
const char* Utf8FindLastOf(const char* text, uint32_t c1, uint32_t c2);
// The code point at p is white space (the Unicode separators and the format
// characters that act as such).
bool Utf8IsWhitespace(const char* p);

// UTF-16 code units the text needs (code points above 0xFFFF take two).
int32_t Utf8Utf16Length(const char* text);
