#pragma once
// The one three-way comparison of script values used by every search, sort,
// minimum and equality test of the data structures (and some array
// builtins): 0 equal, -1 a before b, 1 a after b or different without an
// order, -2 not comparable. Numbers compare within an epsilon.
#include <cstdint>

#include "Files/Code/RValue.h"

constexpr int32_t RVALUE_NOT_COMPARABLE = -2;

int32_t RValueCompare(const RValue* a, const RValue* b, double epsilon);

// The text of a string value; the shared empty text otherwise.
const char* RValueStringOrEmpty(const RValue* v);
