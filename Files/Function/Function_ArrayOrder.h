/*
 * Gives script-callable array operations one handler signature: the answer goes to result, the
 * calling instances come as self and other, and the script's arguments as args with their count.
 * The callback walks ask a script function about each element in turn, while the value searches
 * compare within an epsilon. Script-driven sorting also needs SortContextStack, because its
 * comparators receive two elements and nothing else.
 */
#pragma once
// Array builtins that search, test, sort, shuffle, reverse, filter, map and
// reduce an array or a range of it, and that build arrays from several
// arrays (concatenation, union, intersection).
#include <cstdint>
#include <vector>

#include "Files/Code/RValue.h"

class CInstance;

void F_ArraySort(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_ArrayShuffle(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_ArrayShuffleExt(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
// Result is -1 before the arguments are read, so refused arguments and an unmatched search answer
// alike.
void F_ArrayFindIndex(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_ArrayGetIndex(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_ArrayContains(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_ArrayContainsExt(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_ArrayAny(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
// Looks for the first false answer, so an empty range gives true, where F_ArrayAny gives false.
void F_ArrayAll(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_ArrayForeach(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
// Without an initial value the first element becomes the accumulator and gets no call; an empty
// range is then an error.
void F_ArrayReduce(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_ArrayFilter(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
// Packs kept elements toward the range's start and answers their number without shortening the
// array: keeping values above 4 in [2, 5, 8] leaves [5, 8, 8] and answers 2.
void F_ArrayFilterExt(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_ArrayMap(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_ArrayMapExt(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_ArrayCopyWhile(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_ArrayUnique(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_ArrayUniqueExt(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_ArrayReverse(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_ArrayReverseExt(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_ArrayConcat(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_ArrayUnion(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_ArrayIntersection(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);

// One running array_sort with a script comparator: nested sorts stack.
struct SortContext {
  // Borrowed pointer: the callable must outlive the entry.
  const RValue* callable;
  CInstance* self;
  CInstance* other;
};
extern std::vector<SortContext> SortContextStack;

// Three-way comparators of the sorts (negative: a before b).
int SortCompareAscending(const void* a, const void* b);
int SortCompareDescending(const void* a, const void* b);
int SortCompareScript(const void* a, const void* b);
