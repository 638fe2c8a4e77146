#pragma once
// Array builtins that search, test, sort, shuffle, reverse, filter, map and
// reduce an array or a range of it, and that build arrays from several
// arrays (concatenation, union, intersection).
#include <cstdint>
#include <vector>

#include "Files/Code/RValue.h"

class CInstance;

#define KOVRA_ARRAY_ORDER_BUILTINS(X)                                                                          \
  X(F_ArraySort) X(F_ArrayShuffle) X(F_ArrayShuffleExt) X(F_ArrayFindIndex) X(F_ArrayGetIndex)                \
  X(F_ArrayContains) X(F_ArrayContainsExt) X(F_ArrayAny) X(F_ArrayAll) X(F_ArrayForeach) X(F_ArrayReduce)      \
  X(F_ArrayFilter) X(F_ArrayFilterExt) X(F_ArrayMap) X(F_ArrayMapExt) X(F_ArrayCopyWhile) X(F_ArrayUnique)     \
  X(F_ArrayUniqueExt) X(F_ArrayReverse) X(F_ArrayReverseExt) X(F_ArrayConcat) X(F_ArrayUnion)                  \
  X(F_ArrayIntersection)

#define KOVRA_DECLARE_BUILTIN(name) \
  void name(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
KOVRA_ARRAY_ORDER_BUILTINS(KOVRA_DECLARE_BUILTIN)
#undef KOVRA_DECLARE_BUILTIN

// One running array_sort with a script comparator: nested sorts stack.
struct SortContext {
  const RValue* callable;
  CInstance* self;
  CInstance* other;
};
extern std::vector<SortContext> SortContextStack;

// Three-way comparators of the sorts (negative: a before b).
int SortCompareAscending(const void* a, const void* b);
int SortCompareDescending(const void* a, const void* b);
int SortCompareScript(const void* a, const void* b);
