#pragma once
// Code-point level helpers for the runner's UTF-8 texts. Malformed bytes are
// taken one at a time as code points of their own, so no text makes these
// read past its terminator.
#include <cstdint>

// Decodes the code point at *p and moves *p past it; 0 at the terminator
// (without moving).
uint32_t Utf8Next(const char** p);

// Number of code points; 0 for null.
int32_t Utf8Length(const char* text);

// 0 when the first n code points of a and b are equal (a text that ends
// before n code points equals only a text that ends at the same place).
int32_t Utf8CompareN(const char* a, const char* b, int32_t n);

// The last code point equal to c1 or c2, or null.
const char* Utf8FindLastOf(const char* text, uint32_t c1, uint32_t c2);

// UTF-16 code units the text needs (code points above 0xFFFF take two).
int32_t Utf8Utf16Length(const char* text);
