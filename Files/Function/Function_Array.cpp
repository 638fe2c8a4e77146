/*
 * Gives scripts their array builtins, from length and element access to growth, shrinking and
 * copying. An argument is first resolved to an array, then indexes are read, clamped or checked,
 * and elements go through GetVariableArrayElement and SetArrayElement; shift, insert and delete
 * move runs of values as raw bytes and clear what is left behind. Two globals carry state between
 * the calls: ArrayIndexError is cleared before an access and reported after it, and
 * g_CurrentArrayOwner is swapped for the array's own owner around some writes and then put back.
 * ArrayWalkOf and ArrayRangeArgs hold the offset and length rules, which the ordering builtins
 * follow as well.
 */
#include "Files/Function/Function_Array.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Files/Code/Code_Args.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Variable.h"
#include "Files/Code/RValue.h"
#include "Files/Code/ScriptArray.h"
#include "Files/ScriptObject/MethodCall.h"

namespace {

inline QVObjectBase* AsObject(CInstance* instance) { return reinterpret_cast<QVObjectBase*>(instance); }

// The variable a builtin's array argument names: the value itself, or the
// slot an interpreter-made element reference points to. Any other pointer
// (one from ptr() or a copy) names nothing: a script must not reach memory
// through it.
RValue* ArrayVariable(RValue* arg) {
  if (GetRValueKind(arg) != VALUE_PTR) return arg;
  return VM_IsSlotReference(arg) ? static_cast<RValue*>(arg->ptr) : nullptr;
}

// Null for a null variable, for a value of another kind and for an array value whose pArray is
// null, so callers need one test for the three cases.
inline ScriptArray* ArrayOf(const RValue* v) {
  return v != nullptr && GetRValueKind(v) == VALUE_ARRAY ? v->pArray : nullptr;
}

// A flag left over from an earlier access would be reported against the next one, so the accessors
// call this right before the access they check.
inline void ClearIndexError() { ArrayIndexError.flag = 0; }

// A read of element index into out; a raised index error is left for the
// caller to report.
void ReadElement(RValue* out, RValue* variable, CInstance* self, int32_t index) {
  if (index == ARRAY_INDEX_NONE) {
    // Not the whole-variable marker here: an index like any other negative.
    ArrayIndexError = {1, index, ArrayOf(variable) != nullptr ? ArrayOf(variable)->length : 0};
    // The failed read still yields a number, 0, and the old content of out is released before it
    // is overwritten.
    FreeRValue(out);
    SetRValueReal(out, 0.0);
    return;
  }
  GetVariableArrayElement(out, variable, AsObject(self), index, false, false);
}

// format must take two integers, the index and then the length. True means an error was raised,
// and callers use it to skip what must not follow a failed access.
bool ReportIndexError(const char* format) {
  if (ArrayIndexError.flag == 0) return false;
  QVError(format, ArrayIndexError.index, ArrayIndexError.length);
  return true;
}

// The array that a growing or shrinking builtin may change: an array,
// mutable; reported otherwise.
ScriptArray* MutableArray(RValue* args, int index) { return QVGArray(args, index, true); }

// Writes value at index with the array's own owner current, so the array
// itself is written and never a copy.
void WriteOwned(RValue* variable, RValue* value, CInstance* self, int32_t index) {
  const int64_t saved = g_CurrentArrayOwner;
  g_CurrentArrayOwner = variable->pArray->owner;
  SetVariableArrayElement(variable, value, AsObject(self), index);
  g_CurrentArrayOwner = saved;
}

// The two-dimensional accessors' texts.
struct Texts2D {
  const char* takes;
  const char* notArray;
  const char* notRow;
  // The one text here used as a format: ReportIndexError fills in the index and the length. The
  // other three are printed through "%s".
  const char* range;
};

// What the builtin returns. With an element 5 overwritten by 6, kPre gives 6 and kPost gives 5;
// kPlain leaves result as it was.
enum class Set2DMode { kPlain, kPre, kPost };

// Shared body of the three two-dimensional setters. It fetches a reference to row i inside the
// outer array, then writes element j through that reference, so the row in place is changed and
// not a temporary value.
void Set2D(RValue* result, CInstance* self, int32_t argc, RValue* args, const Texts2D& texts, Set2DMode mode) {
  if (argc != 4) {
    QVError("%s", texts.takes);
    return;
  }
  const int32_t j = QVGI32(args, 2);
  const int32_t i = QVGI32(args, 1);
  RValue* variable = ArrayVariable(&args[0]);
  if (variable == nullptr || GetRValueKind(variable) != VALUE_ARRAY) {
    QVError("%s", texts.notArray);
    return;
  }
  // An array value with no array behind it is skipped without a report; the owner read below would
  // dereference null.
  if (variable->pArray == nullptr) return;
  const int64_t saved = g_CurrentArrayOwner;
  // The outer array's owner is current for both the row fetch and the element write, and goes back
  // once the row reference is released.
  g_CurrentArrayOwner = variable->pArray->owner;
  ClearIndexError();
  RValue rowRef;
  SetRValueUndefined(&rowRef);
  // The marker would mean the whole variable to the getter, so it is turned into an index error by
  // hand. rowRef then stays undefined, row is null and nothing is written.
  if (i == ARRAY_INDEX_NONE) ArrayIndexError = {1, i, variable->pArray->length};
  else GetVariableArrayElement(&rowRef, variable, AsObject(self), i, true, true);
  // Only a slot reference is followed; any other value in rowRef counts as no row.
  RValue* row = VM_IsSlotReference(&rowRef) ? static_cast<RValue*>(rowRef.ptr) : nullptr;
  if (row != nullptr && GetRValueKind(row) == VALUE_ARRAY) {
    // The old value has to be taken before the write below replaces it.
    if (mode == Set2DMode::kPost) ReadElement(result, row, self, j);
    SetArrayElement(row, &args[3], AsObject(self), j);
    if (mode == Set2DMode::kPre && ArrayIndexError.flag == 0) AssignRValue(result, &args[3]);
  } else {
    QVError("%s", texts.notRow);
  }
  FreeRValue(&rowRef);
  // Put back before the range report, because a report may leave the call and would otherwise
  // leave the borrowed owner current.
  g_CurrentArrayOwner = saved;
  ReportIndexError(texts.range);
}

}  // namespace

// Turns script numbers into a range clamped to the array. n must be 1 or more: with n = 0 an
// offset of 0 would give start -1. With n = 5, offset -2 and length 10 give start 3, count 2, step
// 1; offset 3 and length -10 give start 3, count 4, step -1, which visits 3, 2, 1, 0.
ArrayWalk ArrayWalkOf(double offset, double length, int32_t n) {
  if (std::isnan(offset)) offset = 0.0;
  if (std::isnan(length)) length = 0.0;
  // Clamped while still a double, since converting an infinite or huge value to int32_t is
  // undefined. The conversion cuts off fractions, so offset 2.9 starts at 2.
  const double start = offset >= 0.0 ? std::min(offset, double(n - 1)) : std::max(double(n) + offset, 0.0);
  const int32_t s = static_cast<int32_t>(start);
  // Walking back from s leaves s + 1 elements, s itself included; walking forward leaves n - s.
  if (length < 0.0) return {s, static_cast<int32_t>(std::min(-length, double(s) + 1.0)), -1};
  return {s, static_cast<int32_t>(std::min(length, double(n - s))), 1};
}

bool ArrayRangeArgs(int32_t n, int32_t argc, RValue* args, int offsetArg, const char* name, ArrayWalk* walk) {
  const double offset = argc > offsetArg ? QVGR(args, offsetArg) : 0.0;
  const double length = argc > offsetArg + 1 ? QVGR(args, offsetArg + 1) : double(n);
  // An empty array accepts offset 0 and gives an empty walk, but refuses offset 1. walk is not
  // written when the answer is false, so a caller must return without reading it. A NaN offset
  // passes this test and becomes 0 in ArrayWalkOf.
  if (offset >= n && offset > 0) {
    ErrorConsolePrintf("%s :: index is not within the array bounds.\n", name);
    return false;
  }
  *walk = n == 0 ? ArrayWalk{0, 0, 1} : ArrayWalkOf(offset, length, n);
  if (walk->count < 0) walk->count = 0;
  return true;
}

bool CallArrayCallback(CInstance* self, CInstance* other, const RValue* callback, int32_t argc, RValue* args,
                       RValue* result) {
  SetRValueUndefined(result);
  // An answer of 2 stands for the pending exception; other answers let the caller's loop go on.
  return CallBoundMethod(AsObject(self), AsObject(other), result, callback, argc, args) != 2;
}

// A value that is not an array has length 0 and raises no error.
void F_ArrayLength(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  ScriptArray* array = args[0].kind == VALUE_ARRAY ? args[0].pArray : nullptr;
  SetRValueReal(result, array != nullptr ? array->length : 0);
}

void F_ArrayLength2D(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  // Set first, so a bad outer value, a row index out of range or an entry that is not an array
  // gives 0 without an error.
  SetRValueReal(result, 0.0);
  ScriptArray* array = ArrayOf(&args[0]);
  const int32_t i = QVGI32(args, 1);
  if (array == nullptr || i < 0 || i >= array->length) return;
  const RValue* row = &array->items[i];
  if (row->kind == VALUE_ARRAY && row->pArray != nullptr) SetRValueReal(result, row->pArray->length);
}

// The number of rows is the outer array's length; an argument count other than 1 gives 0.
void F_ArrayHeight2D(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  ScriptArray* array = argc == 1 ? ArrayOf(&args[0]) : nullptr;
  SetRValueReal(result, array != nullptr ? array->length : 0);
}

void F_ArrayGet(RValue* result, CInstance* self, CInstance*, int32_t, RValue* args) {
  if (GetRValueKind(&args[0]) != VALUE_ARRAY) {
    QVError("array_get :: argument 0 is not an array %d(%08x)", args[0].kind, args[0].kind);
    return;
  }
  if (args[0].pArray == nullptr) {
    QVError("array_get :: takes 2 arguments");
    return;
  }
  // Clearing the sign bit turns a negative index into a very large one, -1 into 2147483647, so it
  // does not count from the end and cannot equal the negative whole-variable marker.
  const int32_t index = QVGI32(args, 1) & 0x7FFFFFFF;
  ClearIndexError();
  ReadElement(result, &args[0], self, index);
  ReportIndexError("array_get :: Index [%d] out of range [%d]");
}

// Works like F_ArrayGet, but also accepts a slot reference as argument 0 and takes an optional
// third argument that selects another form of the read.
void F_ArrayGetInternal(RValue* result, CInstance* self, CInstance*, int32_t argc, RValue* args) {
  RValue* variable = ArrayVariable(&args[0]);
  // The kind shown in the message is that of the referenced variable where there is one, not that
  // of the reference.
  const uint32_t kind = variable != nullptr ? variable->kind : args[0].kind;
  if (variable == nullptr || GetRValueKind(variable) != VALUE_ARRAY) {
    QVError("array_get :: argument 0 is not an array %d(%08x)", kind, kind);
    return;
  }
  if (variable->pArray == nullptr) {
    QVError("array_get :: takes 2 arguments");
    return;
  }
  const int32_t index = QVGI32(args, 1) & 0x7FFFFFFF;
  ClearIndexError();
  // The getter is called directly, with the flag Set2D also sets when it needs a slot reference.
  // ReadElement's marker test is not needed here, because the masked index is not negative.
  if (argc >= 3 && QVGB(args, 2)) GetVariableArrayElement(result, variable, AsObject(self), index, true, false);
  else ReadElement(result, variable, self, index);
  ReportIndexError("array_get :: Index [%d] out of range [%d]");
}

void F_ArraySet(RValue*, CInstance* self, CInstance*, int32_t argc, RValue* args) {
  RValue* variable = ArrayVariable(&args[0]);
  if (argc == 3 && ArrayOf(variable) != nullptr) {
    ClearIndexError();
    // The write goes through the resolved variable, so a slot reference in argument 0 changes the
    // array it points to. An index past the end can grow the array.
    SetArrayElement(variable, &args[2], AsObject(self), QVGI32(args, 1));
    ReportIndexError("array_set :: variable Index [%d] out of range [%d]");
    return;
  }
  QVError(GetRValueKind(&args[0]) != VALUE_ARRAY ? "array_set :: argument 0 is not an array"
                                                 : "array_set :: takes 3 arguments");
}

void F_ArraySetPre(RValue* result, CInstance* self, CInstance*, int32_t argc, RValue* args) {
  RValue* variable = ArrayVariable(&args[0]);
  if (argc == 3 && ArrayOf(variable) != nullptr) {
    ClearIndexError();
    SetArrayElement(variable, &args[2], AsObject(self), QVGI32(args, 1));
    // The new value is returned only if the write raised no index error; otherwise result keeps
    // what it held.
    if (!ReportIndexError("array_set_pre :: variable Index [%d] out of range [%d]")) AssignRValue(result, &args[2]);
    return;
  }
  QVError(variable == nullptr || GetRValueKind(variable) != VALUE_ARRAY ? "array_set_pre :: argument 0 is not an array"
                                                                        : "array_set_pre :: takes 3 arguments");
}

// Returns the element as it was before the write, so the steps run in the reverse order of
// F_ArraySetPre.
void F_ArraySetPost(RValue* result, CInstance* self, CInstance*, int32_t argc, RValue* args) {
  RValue* variable = ArrayVariable(&args[0]);
  if (ArrayOf(variable) == nullptr) {
    QVError("array_set_post :: argument 0 is not an array");
    return;
  }
  if (argc != 3) {
    QVError("array_set_post :: takes 3 arguments");
    return;
  }
  const int32_t index = QVGI32(args, 1);
  ClearIndexError();
  ReadElement(result, variable, self, index);
  // A failed read ends the call before the write, so an index the read refuses leaves the array
  // unchanged, where array_set might have grown it.
  if (ReportIndexError("array_set_post :: variable Index [%d] out of range [%d]")) return;
  SetArrayElement(variable, &args[2], AsObject(self), index);
}

void F_ArrayGet2D(RValue* result, CInstance* self, CInstance*, int32_t argc, RValue* args) {
  RValue* variable = ArrayVariable(&args[0]);
  if (ArrayOf(variable) == nullptr) {
    QVError("array_get_2D :: argument 0 is not an array");
    return;
  }
  if (argc != 3) {
    QVError("array_get_2D :: takes 3 arguments");
    return;
  }
  const int64_t saved = g_CurrentArrayOwner;
  g_CurrentArrayOwner = variable->pArray->owner;
  ClearIndexError();
  RValue row;
  SetRValueUndefined(&row);
  // The row is fetched as a value into a local that this call must release. That is enough for
  // reading; Set2D needs a reference because it writes.
  ReadElement(&row, variable, self, QVGI32(args, 1));
  if (ArrayOf(&row) != nullptr) ReadElement(result, &row, self, QVGI32(args, 2));
  else QVError("array_get_2D :: first referenced entry is not an array");
  // Released after the element has been copied to result, since the row may hold the last
  // reference to its array.
  FreeRValue(&row);
  g_CurrentArrayOwner = saved;
  ReportIndexError("array_get_2d :: variable Index [%d] out of range [%d]");
}

// Ignores the mode's return value: result is passed on but kPlain does not touch it.
void F_ArraySet2D(RValue* result, CInstance* self, CInstance*, int32_t argc, RValue* args) {
  static const Texts2D kTexts = {"array_set_2d :: takes 4 arguments", "array_set_2d :: argument 0 is not an array",
                                 "array_set_2D :: first referenced entry is not an array",
                                 "array_set_2d :: variable Index [%d] out of range [%d]"};
  Set2D(result, self, argc, args, kTexts, Set2DMode::kPlain);
}

void F_ArraySet2DPre(RValue* result, CInstance* self, CInstance*, int32_t argc, RValue* args) {
  static const Texts2D kTexts = {"array_set_2d_pre :: takes 4 arguments",
                                 "array_set_2d_pre :: argument 0 is not an array",
                                 "array_set_2D_pre :: first referenced entry is not an array",
                                 "array_set_2d_pre :: variable Index [%d] out of range [%d]"};
  Set2D(result, self, argc, args, kTexts, Set2DMode::kPre);
}

void F_ArraySet2DPost(RValue* result, CInstance* self, CInstance*, int32_t argc, RValue* args) {
  static const Texts2D kTexts = {"array_set_2d_post :: takes 4 arguments",
                                 "array_set_2d_post :: argument 0 is not an array",
                                 "array_set_2D_post :: first referenced entry is not an array",
                                 "array_set_2d_post :: variable Index [%d] out of range [%d]"};
  Set2D(result, self, argc, args, kTexts, Set2DMode::kPost);
}

void F_ArrayEquals(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  // False is the answer for the early exits below, whether they report an error or not.
  SetRValueBool(result, false);
  if (argc != 2) {
    QVError("array_equals :: takes 2 arguments");
    // With too many arguments the comparison still runs on the first two if the report returns;
    // with fewer than two there is nothing to read.
    if (argc < 2) return;
  }
  ScriptArray* a = QVGArray(args, 0);
  ScriptArray* b = QVGArray(args, 1);
  if (a == nullptr || b == nullptr) return;
  // Raised when nesting stops the comparison, in which case its answer means nothing and must not
  // be turned into a bool.
  bool tooDeep = false;
  const bool equal = ArrayCompare(a, b, &tooDeep) == 0;
  if (tooDeep) {
    QVError("array_equals :: arrays nest too deeply");
    return;
  }
  SetRValueBool(result, equal);
}

void F_ArrayCreate(RValue* result, CInstance* self, CInstance*, int32_t argc, RValue* args) {
  // The size is read and judged before the array is made: a report may leave
  // the call, and then no new array is left behind.
  const int32_t size = argc >= 1 ? QVGSize(args, 0) : 0;
  if (size > kScriptArrayMaxLength) ReportArrayTooLong(size);
  // The array is made before size is tested, so a size of 0 or below gives an empty array and not
  // an unset result.
  if (NewResultArray(result) == nullptr || size <= 0 || size > kScriptArrayMaxLength) return;
  if (argc == 1) {
    RValue zero;
    SetRValueReal(&zero, 0.0);
    // One write at the last index brings the length to size; the slots below it keep what growing
    // put there.
    SetArrayElement(result, &zero, AsObject(self), size - 1);
    return;
  }
  // The first write grows the block once; when memory ran out, stop there.
  SetArrayElement(result, &args[1], AsObject(self), size - 1);
  if (result->pArray->length != size) return;
  // Starts at size - 2 because the last slot is already written: with size 4 the order is 3, then
  // 2, 1, 0.
  for (int32_t i = size - 2; i >= 0; --i) SetArrayElement(result, &args[1], AsObject(self), i);
}

void F_ArrayCreateExt(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args) {
  if (argc < 2) {
    NewResultArray(result);
    return;
  }
  const int32_t size = QVGSize(args, 0);
  // Resolved before the result array is made, for the same reason as the size: a report may leave
  // the call.
  RValue* function = QVGCallable(args, 1, self, other);
  if (size > kScriptArrayMaxLength) ReportArrayTooLong(size);
  if (NewResultArray(result) == nullptr || function == nullptr || size <= 0 || size > kScriptArrayMaxLength) return;
  RValue unset;
  SetRValueUnset(&unset);
  // Reserves the full length before the first callback. Slots the loop does not reach, after an
  // exception, stay unset.
  SetArrayElement(result, &unset, AsObject(self), size - 1);
  if (result->pArray->length != size) return;
  for (int32_t i = 0; i < size; ++i) {
    RValue index;
    SetRValueReal(&index, i);
    RValue returned;
    const bool goOn = CallArrayCallback(self, other, function, 1, &index, &returned);
    // Stored and released before goOn is looked at, so a callback that stops the loop leaves
    // nothing behind.
    SetArrayElement(result, &returned, AsObject(self), i);
    FreeRValue(&returned);
    FreeRValue(&index);
    if (!goOn) return;
  }
}

void F_ArrayCopy(RValue*, CInstance* self, CInstance*, int32_t argc, RValue* args) {
  if (argc != 5) {
    QVError("array_copy :: takes 5 arguments");
    return;
  }
  // The arguments are dest, dest index, source, source index and length; the order in which they
  // are read decides which bad one is reported first.
  ScriptArray* dest = MutableArray(args, 0);
  ScriptArray* src = QVGArray(args, 2);
  if (dest == nullptr || src == nullptr) return;
  const double srcIndex = QVGR(args, 3);
  const double length = QVGR(args, 4);
  double destIndex = QVGR(args, 1);
  if (std::isnan(destIndex)) destIndex = 0.0;
  const int32_t n = src->length;
  if (n == 0) return;
  // A source offset past the end is clamped to the last element here, not refused as
  // ArrayRangeArgs does: with n = 3, offset 10 starts at 2.
  const ArrayWalk walk = ArrayWalkOf(srcIndex, length, n);
  if (destIndex < 0.0) destIndex = std::max(double(dest->length) + destIndex, 0.0);
  // Tested as doubles, so that the last target index fits an int32_t before it is converted below.
  if (walk.count <= 0 || double(walk.count) + destIndex - 1.0 >= double(INT32_MAX)) return;
  // Written last first, so dest grows once; a source inside dest is read
  // from its current block each time.
  int32_t from = walk.start + (walk.count - 1) * walk.step;
  // The last target index: 3 elements placed from index 4 end at 6. For a backward walk over four
  // elements with source index 3, length -2 and dest index 0, source 2 goes to 1 and then source 3
  // goes to 0.
  int32_t to = static_cast<int32_t>(double(walk.count) + destIndex - 1.0);
  for (int32_t k = 0; k < walk.count; ++k, from -= walk.step, --to) {
    if (from < 0 || from >= src->length || to < 0) break;
    // A copy with its own reference, because when dest and source are one array the write may grow
    // it and move the block a plain pointer would look into.
    RValue element;
    SetRValueUndefined(&element);
    AssignRValue(&element, &src->items[from]);
    SetArrayElement(&args[0], &element, AsObject(self), to);
    FreeRValue(&element);
  }
}

void F_ArrayResize(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
  ScriptArray* array = MutableArray(args, 0);
  if (array != nullptr) ResizeRValueArray(array, QVGSize(args, 1));
}

void F_ArrayPush(RValue*, CInstance* self, CInstance*, int32_t argc, RValue* args) {
  if (!ArgsAtLeast(argc, 1, "array_push")) return;
  ScriptArray* array = MutableArray(args, 0);
  if (array == nullptr) return;
  // The flag stays on the array after the call, and is set even when there are no values to push.
  array->flags |= ARRAY_FLAG_GROW_BY_HALF;
  const int32_t n = array->length;
  // Written last first, so the array grows once. With length 3 and two values, the second goes to
  // index 4 and then the first to 3.
  for (int32_t i = argc - 1; i >= 1; --i) WriteOwned(&args[0], &args[i], self, n - 1 + i);
}

void F_ArrayPop(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  ScriptArray* array = MutableArray(args, 0);
  // An empty array leaves result as it was.
  if (array == nullptr || array->length == 0) return;
  RValue* last = &array->items[array->length - 1];
  // Copied to result before the slot is released, since the slot may hold the last reference.
  AssignRValue(result, last);
  FreeRValue(last);
  SetRValueUndefined(last);
  // The length shrinks but the block keeps its size, so the emptied slot must not still hold a
  // live value.
  array->length -= 1;
}

void F_ArrayShift(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  ScriptArray* array = MutableArray(args, 0);
  if (array == nullptr || array->length == 0) return;
  // An array without an owner takes the current one before it is changed.
  if (array->owner == 0) array->owner = g_CurrentArrayOwner;
  AssignRValue(result, &array->items[0]);
  FreeRValue(&array->items[0]);
  const int32_t n = array->length;
  // The values move as raw bytes, with no reference counts touched: [a, b, c] becomes [b, c, c].
  // The last slot is then a second image of c, so it is overwritten below and not released, or c
  // would be released while still in use.
  std::memmove(static_cast<void*>(array->items), array->items + 1, sizeof(RValue) * size_t(n - 1));
  array->items[n - 1].v64 = 0;
  array->items[n - 1].flags = 0;
  array->items[n - 1].kind = VALUE_UNSET;
  array->length = n - 1;
}

void F_ArrayInsert(RValue*, CInstance* self, CInstance*, int32_t argc, RValue* args) {
  if (argc < 3) {
    QVError("array_insert :: takes at least 3 arguments.");
    return;
  }
  ScriptArray* array = MutableArray(args, 0);
  if (array == nullptr) return;
  const int32_t k = argc - 2;
  const int32_t n = array->length;
  int32_t index = QVGI32(args, 1);
  // Counts from the end and stops at 0: with length 4, index -1 inserts before the last element.
  if (index < 0) index = std::max(index + n, 0);
  // An index past the end grows the array to index + k: a length past the
  // ceiling is refused here, before the array changes at all.
  const int64_t length = int64_t(std::max(index, n)) + k;
  if (length > kScriptArrayMaxLength) {
    ReportArrayTooLong(length);
    return;
  }
  // Growing may move the block, so array->items is read again below. If growing fails, the array
  // keeps its length and elements.
  if (n + k > array->capacity && !ResizeRValueArray(array, n + k)) return;
  array->length = n + k;
  if (index < n) {
    // Opens a gap of k slots. With n = 4, index 1 and k = 2, elements 1 to 3 move to 3 to 5, slots
    // 1 and 2 are zeroed, and the two values land there. Without the zeroing, the writes would
    // release values that now live k slots higher.
    std::memmove(static_cast<void*>(array->items + index + k), array->items + index,
                 sizeof(RValue) * size_t(n - index));
    std::memset(static_cast<void*>(array->items + index), 0, sizeof(RValue) * size_t(k));
  }
  for (int32_t i = k - 1; i >= 0; --i) WriteOwned(&args[0], &args[2 + i], self, index + i);
}

void F_ArrayDelete(RValue*, CInstance*, CInstance*, int32_t argc, RValue* args) {
  ScriptArray* array = MutableArray(args, 0);
  if (array == nullptr) return;
  if (argc < 3) {
    QVError("array_delete :: takes 3 arguments.");
    return;
  }
  // NaN reads as 0: it must not reach an integer conversion.
  double index = QVGR(args, 1);
  double number = QVGR(args, 2);
  if (std::isnan(index)) index = 0.0;
  if (std::isnan(number)) number = 0.0;
  const int32_t n = array->length;
  // Printed on the error console, not raised as a script error, and the array is unchanged. Index
  // 0 on an empty array passes silently.
  if (index >= n && index > 0) {
    ErrorConsolePrintf("array_delete :: index is not within the array bounds.\n");
    return;
  }
  if (n == 0) return;
  // Cut to a whole number before the sign test, so -0.5 means index 0 and not the last element.
  double start = std::trunc(index);
  start = start < 0.0 ? std::max(double(n) + start, 0.0) : std::min(start, double(n - 1));
  int32_t first = static_cast<int32_t>(start);
  int32_t count;
  // A negative number deletes backward from start, start included. With n = 6, index 4 and number
  // -3, count is 3 and first is 2, so elements 2, 3 and 4 go; element 5 then moves to 2 and the
  // length becomes 3.
  if (number < 0.0) {
    count = static_cast<int32_t>(std::min(-number, start + 1.0));
    first = first - count + 1;
  } else {
    count = static_cast<int32_t>(std::min(number, double(n) - start));
  }
  if (count <= 0) return;
  // Released one by one before the raw move, which would overwrite them without dropping their
  // references.
  for (int32_t i = first; i < first + count; ++i) {
    FreeRValue(&array->items[i]);
    SetRValueUndefined(&array->items[i]);
  }
  const int32_t after = n - (first + count);
  if (after > 0) {
    std::memmove(static_cast<void*>(array->items + first), array->items + first + count,
                 sizeof(RValue) * size_t(after));
    // The last count slots may still hold images of values that moved down, so they are blanked
    // without a release.
    std::memset(static_cast<void*>(array->items + n - count), 0, sizeof(RValue) * size_t(count));
  }
  array->length = n - count;
}

void F_ArrayFirst(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  // An empty array leaves result as it was, with no error.
  ScriptArray* array = QVGArray(args, 0);
  if (array != nullptr && array->length > 0) AssignRValue(result, &array->items[0]);
}

void F_ArrayLast(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  ScriptArray* array = QVGArray(args, 0);
  if (array != nullptr && array->length > 0) AssignRValue(result, &array->items[array->length - 1]);
}

// Sets the owner that later array writes see; it stays current until another call changes it, and
// builtins that borrow the global restore this value.
void F_ArraySetOwner(RValue*, CInstance*, CInstance*, int32_t, RValue* args) { g_CurrentArrayOwner = QVGI64(args, 0); }
