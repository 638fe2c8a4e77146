/*
 * Sorts, shuffles, reverses and removes duplicates from arrays, and combines several arrays into
 * one. The plain forms build a new result array, while sorting and the Ext forms change the
 * argument's own array; ranges come from ArrayRangeArgs. Sorting runs MergeSort with a comparator
 * that receives two element pointers, so a script comparator finds its callable and instances on
 * SortContextStack, where F_ArraySort puts them for the length of the sort. The duplicate and set
 * builtins tell elements apart by RValueToHash, so two elements with one hash count as the same.
 */
#include "Files/Function/Function_ArrayOrder.h"

#include <cstring>
#include <unordered_map>
#include <unordered_set>

#include "Files/Code/Code_Args.h"
#include "Files/Code/Code_Convert.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/ScopedRValue.h"
#include "Files/Code/ScriptArray.h"
#include "Files/Code/VM_Exec.h"
#include "Files/Code/VM_Ops.h"
#include "Files/Function/Function_Array.h"
#include "Files/Support/Support_Data_Structures_Compare.h"
#include "Platform/Random.h"

// A stack and not a single record, because a comparator may itself sort an array; the innermost
// sort is on top.
std::vector<SortContext> SortContextStack;

namespace {

inline QVObjectBase* AsObject(CInstance* instance) { return reinterpret_cast<QVObjectBase*>(instance); }

// Pops the sort's record however the sort ends, a script exception
// unwinding through it included.
class SortContextScope {
 public:
  explicit SortContextScope(const SortContext& context) { SortContextStack.push_back(context); }
  ~SortContextScope() { SortContextStack.pop_back(); }
  // A copied scope would pop a second record when it is destroyed.
  SortContextScope(const SortContextScope&) = delete;
  SortContextScope& operator=(const SortContextScope&) = delete;
};

using Compare = int (*)(const void*, const void*);

// Bottom-up merge sort of raw values. It reads and writes only inside the
// two blocks whatever the comparator answers, so an inconsistent comparator
// gives some order, never a stray access. stop() ends it early.
template <typename Stop>
void MergeSort(RValue* items, int32_t n, Compare compare, Stop stop) {
  if (n < 2) return;
  // Holds bitwise images that own no references. Ownership stays with the values that end up in
  // items, so scratch is dropped without releasing them.
  std::vector<RValue> scratch(static_cast<size_t>(n));
  RValue* from = items;
  RValue* to = scratch.data();
  // The run length doubles on each pass and the blocks trade roles. For n = 5 the widths are 1, 2
  // and 4.
  for (int32_t width = 1; width < n; width *= 2) {
    for (int32_t lo = 0; lo < n; lo += 2 * width) {
      const int32_t mid = std::min(lo + width, n);
      const int32_t hi = std::min(lo + 2 * width, n);
      int32_t i = lo, j = mid, k = lo;
      while (i < mid && j < hi) {
        if (stop()) {
          // Whatever order was reached, every value is kept once.
          while (i < mid) to[k++] = from[i++];
          while (j < hi) to[k++] = from[j++];
          break;
        }
        // The right value goes first only when it is strictly smaller, so equal elements keep
        // their order.
        to[k++] = compare(&from[j], &from[i]) < 0 ? from[j++] : from[i++];
      }
      while (i < mid) to[k++] = from[i++];
      while (j < hi) to[k++] = from[j++];
    }
    std::swap(from, to);
  }
  // After an odd number of passes the result lies in scratch: with n = 5, three passes end there
  // and it is copied back.
  if (from != items) std::memcpy(static_cast<void*>(items), from, sizeof(RValue) * size_t(n));
}

// Fills the result array with copies of values, last first (one growth).
void FillResult(RValue* result, CInstance* self, const std::vector<const RValue*>& values) {
  // The pointers look into the argument arrays. Only the result grows here, so they stay valid
  // through the loop.
  for (size_t k = values.size(); k-- > 0;)
    SetArrayElement(result, const_cast<RValue*>(values[k]), AsObject(self), static_cast<int32_t>(k));
}

// Exchanges raw bytes, so both values keep their single reference and no counts change.
void Swap(RValue* a, RValue* b) {
  RValue t = *a;
  *a = *b;
  *b = t;
}

// count x 8 exchanges of raw values from the shared generator.
void Shuffle(RValue* items, int32_t count) {
  if (count <= 0) return;
  // Counted in 64 bits, since count x 8 leaves int32_t from 268435456 elements on.
  for (int64_t e = 0; e < int64_t(count) * 8; ++e) {
    // Both indexes may be equal, which makes the exchange do nothing. Two draws are used per
    // exchange, so another number of draws would shift what later users of the generator get.
    const uint32_t i = Random_NextInt(count);
    const uint32_t j = Random_NextInt(count);
    Swap(&items[i], &items[j]);
  }
}

// The first element and count of a walk taken in array order.
inline int32_t LowestOf(const ArrayWalk& walk) { return walk.step < 0 ? walk.start - walk.count + 1 : walk.start; }

}  // namespace

int SortCompareAscending(const void* a, const void* b) {
  return RValueCompare(static_cast<const RValue*>(a), static_cast<const RValue*>(b), g_CompareEpsilon);
}

// Negating leaves a tie at 0, so equal elements keep their order in this direction too.
int SortCompareDescending(const void* a, const void* b) { return -SortCompareAscending(a, b); }

int SortCompareScript(const void* a, const void* b) {
  if (SortContextStack.empty()) return 0;
  // Not to be used after the call below: a nested sort pushes onto the vector and may move its
  // records.
  const SortContext& context = SortContextStack.back();
  // Released also when an error unwinds through the comparator.
  ScopedRValue first, second, result;
  // The script gets copies with their own references, so nothing it does can release the elements
  // being sorted.
  AssignRValue(&first.v, static_cast<const RValue*>(a));
  AssignRValue(&second.v, static_cast<const RValue*>(b));
  RValue* pair[2] = {&first.v, &second.v};
  CallMethodOrFunction(context.self, context.other, &result.v, 2, context.callable, pair);
  // A comparator that threw gave no answer: converting its missing one
  // would raise an error in place of the exception on its way out.
  return g_ExceptionPending ? 0 : RValueToInt32(&result.v);
}

void F_ArraySort(RValue*, CInstance* self, CInstance* other, int32_t argc, RValue* args) {
  ScriptArray* array = QVGArray(args, 0, true);
  if (array == nullptr || argc < 2) return;
  // True sorts ascending, false descending. Any other kind of argument has to be a callable.
  if (args[1].kind == VALUE_BOOL) {
    // No script runs: the block itself is sorted.
    MergeSort(array->items, array->length, QVGB(args, 1) ? SortCompareAscending : SortCompareDescending,
              [] { return false; });
    return;
  }
  RValue* callable = QVGCallable(args, 1, self, other);
  if (callable == nullptr) return;
  // The comparator may resize or rewrite the array: sort a snapshot that
  // holds its own references, then write back what still fits.
  std::vector<RValue> snapshot(static_cast<size_t>(array->length));
  for (size_t i = 0; i < snapshot.size(); ++i) {
    SetRValueUndefined(&snapshot[i]);
    AssignRValue(&snapshot[i], &array->items[i]);
  }
  {
    // The inner block ends the record's life before the write-back starts.
    SortContextScope scope({callable, self, other});
    MergeSort(snapshot.data(), static_cast<int32_t>(snapshot.size()), SortCompareScript,
              [] { return g_ExceptionPending; });
  }
  // After an exception the array is not written, so it keeps the order the script last left it in.
  if (!g_ExceptionPending) {
    // If the comparator shrank the array from 5 to 3, the first 3 sorted values are written and
    // the length stays 3; elements it appended are left alone.
    const int32_t n = std::min(array->length, static_cast<int32_t>(snapshot.size()));
    for (int32_t i = 0; i < n; ++i) SetArrayElement(&args[0], &snapshot[static_cast<size_t>(i)], AsObject(self), i);
  }
  // Runs after an exception as well, to drop the references the snapshot took.
  for (RValue& v : snapshot) FreeRValue(&v);
}

void F_ArrayShuffle(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  if (!ArgsAtLeast(argc, 1, "array_shuffle")) return;
  ScriptArray* array = QVGArray(args, 0);
  if (array == nullptr) return;
  ArrayWalk walk;
  if (!ArrayRangeArgs(array->length, argc, args, 1, "array_shuffle", &walk)) return;
  // Direction does not matter to a shuffle, so a backward walk is copied from its lowest index
  // upward.
  ScriptArray* copy = CopyScriptArray(array, 0, LowestOf(walk), walk.count);
  if (copy == nullptr) return;
  // Released after the copy succeeded, so a failed copy leaves result intact.
  FreeRValue(result);
  result->pArray = copy;
  result->flags = 0;
  result->kind = VALUE_ARRAY;
  Shuffle(copy->items, copy->length);
}

void F_ArrayShuffleExt(RValue*, CInstance*, CInstance*, int32_t argc, RValue* args) {
  if (!ArgsAtLeast(argc, 1, "array_shuffle_ext")) return;
  ScriptArray* array = QVGArray(args, 0, true);
  if (array == nullptr) return;
  ArrayWalk walk;
  if (!ArrayRangeArgs(array->length, argc, args, 1, "array_shuffle_ext", &walk)) return;
  // Elements outside the range keep their places.
  Shuffle(array->items + LowestOf(walk), walk.count);
}

void F_ArrayReverse(RValue* result, CInstance* self, CInstance*, int32_t argc, RValue* args) {
  // Made first, so a refused argument or range gives an empty array.
  NewResultArray(result);
  if (!ArgsAtLeast(argc, 1, "array_reverse")) return;
  ScriptArray* array = QVGArray(args, 0);
  ArrayWalk walk;
  if (array == nullptr || !ArrayRangeArgs(array->length, argc, args, 1, "array_reverse", &walk)) return;
  // The highest target index is written first, for one growth. On [a, b, c, d], offset 1 and
  // length 3 give [d, c, b], while offset 3 and length -3 give [b, c, d].
  for (int32_t k = 0; k < walk.count; ++k)
    SetArrayElement(result, &array->items[walk.start + k * walk.step], AsObject(self), walk.count - 1 - k);
}

void F_ArrayReverseExt(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  SetRValueReal(result, 0.0);
  if (!ArgsAtLeast(argc, 1, "array_reverse_ext")) return;
  ScriptArray* array = QVGArray(args, 0, true);
  ArrayWalk walk;
  if (array == nullptr || !ArrayRangeArgs(array->length, argc, args, 1, "array_reverse_ext", &walk)) return;
  // Swaps from both ends toward the middle: 5 elements need 2 swaps and the middle one stays.
  for (int32_t k = 0; k < walk.count / 2; ++k)
    Swap(&array->items[walk.start + k * walk.step], &array->items[walk.start + (walk.count - 1 - k) * walk.step]);
  // Returns the size of the range, not the number of swaps; 0 when nothing was done.
  SetRValueReal(result, walk.count);
}

void F_ArrayUnique(RValue* result, CInstance* self, CInstance*, int32_t argc, RValue* args) {
  NewResultArray(result);
  if (!ArgsAtLeast(argc, 1, "array_unique")) return;
  ScriptArray* array = QVGArray(args, 0);
  ArrayWalk walk;
  if (array == nullptr || !ArrayRangeArgs(array->length, argc, args, 1, "array_unique", &walk)) return;
  std::unordered_set<uint64_t> seen;
  int32_t kept = 0;
  for (int32_t k = 0; k < walk.count; ++k) {
    RValue* element = &array->items[walk.start + k * walk.step];
    // Keeps the first occurrence in walk order: [1, 2, 1, 3] gives [1, 2, 3] walked forward and
    // [3, 1, 2] walked back from the end.
    if (seen.insert(RValueToHash(element)).second) SetArrayElement(result, element, AsObject(self), kept++);
  }
}

void F_ArrayUniqueExt(RValue* result, CInstance* self, CInstance*, int32_t argc, RValue* args) {
  SetRValueReal(result, 0.0);
  if (!ArgsAtLeast(argc, 1, "array_unique_ext")) return;
  ScriptArray* array = QVGArray(args, 0, true);
  ArrayWalk walk;
  if (array == nullptr || !ArrayRangeArgs(array->length, argc, args, 1, "array_unique_ext", &walk)) return;
  std::unordered_set<uint64_t> seen;
  std::vector<RValue> kept;
  for (int32_t k = 0; k < walk.count; ++k) {
    RValue* element = &array->items[walk.start + k * walk.step];
    if (!seen.insert(RValueToHash(element)).second) continue;
    // Kept as copies with their own references, because the writes below go into the same array.
    RValue copy;
    SetRValueUndefined(&copy);
    AssignRValue(&copy, element);
    kept.push_back(copy);
  }
  // Packs the kept values at the front of the walk and leaves the array's length alone. [1, 2, 1,
  // 3] becomes [1, 2, 3, 3] and the result is 3, which tells the script how many entries count.
  for (size_t k = 0; k < kept.size(); ++k) {
    SetArrayElement(&args[0], &kept[k], AsObject(self), walk.start + static_cast<int32_t>(k) * walk.step);
    FreeRValue(&kept[k]);
  }
  SetRValueReal(result, static_cast<double>(kept.size()));
}

void F_ArrayConcat(RValue* result, CInstance* self, CInstance*, int32_t argc, RValue* args) {
  if (argc < 2) {
    QVError("array_concat :: needs at least 2 arguments to operate on");
    return;
  }
  NewResultArray(result);
  std::vector<const RValue*> values;
  for (int32_t i = 0; i < argc; ++i) {
    if (args[i].kind != VALUE_ARRAY) {
      // Called for its error report; the result stays an empty array.
      QVGArray(args, i);
      return;
    }
    if (args[i].pArray == nullptr) return;
  }
  for (int32_t i = 0; i < argc; ++i) {
    ScriptArray* array = args[i].pArray;
    for (int32_t k = 0; k < array->length; ++k) values.push_back(&array->items[k]);
  }
  FillResult(result, self, values);
}

// Keeps elements in order of first appearance across the arguments: [1, 2] and [2, 3] give [1, 2,
// 3]. Nothing is written to result until the arguments have been checked, so a bad one leaves it
// empty.
void F_ArrayUnion(RValue* result, CInstance* self, CInstance*, int32_t argc, RValue* args) {
  if (argc < 2) {
    QVError("array_union :: needs at least 2 arguments to operate on");
    return;
  }
  NewResultArray(result);
  std::unordered_set<uint64_t> seen;
  std::vector<const RValue*> values;
  for (int32_t i = 0; i < argc; ++i) {
    if (args[i].kind != VALUE_ARRAY) {
      QVGArray(args, i);
      return;
    }
    ScriptArray* array = args[i].pArray;
    if (array == nullptr) return;
    for (int32_t k = 0; k < array->length; ++k)
      if (seen.insert(RValueToHash(&array->items[k])).second) values.push_back(&array->items[k]);
  }
  FillResult(result, self, values);
}

void F_ArrayIntersection(RValue* result, CInstance* self, CInstance*, int32_t argc, RValue* args) {
  if (argc < 2) {
    QVError("array_intersection :: needs at least 2 arguments to operate on");
    return;
  }
  NewResultArray(result);
  // Maps an element's hash to the last argument up to which it was found without a gap, starting
  // with argument 1.
  std::unordered_map<uint64_t, int32_t> counters;
  for (int32_t i = 1; i < argc; ++i) {
    ScriptArray* array = QVGArray(args, i);
    if (array == nullptr) return;
    for (int32_t k = 0; k < array->length; ++k) {
      const uint64_t key = RValueToHash(&array->items[k]);
      if (i == 1) {
        counters[key] = 1;
      } else {
        auto found = counters.find(key);
        // Moves on only from i - 1, so a repeat within one array does not count twice and an
        // element missing from an earlier array cannot catch up.
        if (found != counters.end() && found->second == i - 1) found->second = i;
      }
    }
  }
  ScriptArray* first = QVGArray(args, 0);
  if (first == nullptr) return;
  int32_t kept = 0;
  // The result follows the first array's order. For [3, 1, 3], [1, 3] and [3], the counter of 3
  // reaches 2, which is argc - 1, and that of 1 stays at 1, so the result is [3].
  for (int32_t k = 0; k < first->length; ++k) {
    auto found = counters.find(RValueToHash(&first->items[k]));
    if (found == counters.end() || found->second != argc - 1) continue;
    // Marks the element as taken, so a repeat in the first array is not added again.
    found->second = -1;
    SetArrayElement(result, &first->items[k], AsObject(self), kept++);
  }
}
