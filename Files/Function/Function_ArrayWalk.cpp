// The array builtins that walk a range: searches, and the ones that call a
// function for each element. A callback may resize the array, so the block
// and the length are read again at every step and the walk ends at the
// first position the array no longer has.
#include <vector>

#include "Files/Code/Code_Args.h"
#include "Files/Code/Code_Convert.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/ScriptArray.h"
#include "Files/Code/VM_Exec.h"
#include "Files/Code/VM_Ops.h"
#include "Files/Function/Function_Array.h"
#include "Files/Function/Function_ArrayOrder.h"
#include "Files/Support/Support_Data_Structures_Compare.h"

namespace {

inline QVObjectBase* AsObject(CInstance* instance) { return reinterpret_cast<QVObjectBase*>(instance); }

// What a walking builtin reads first: the array (checked, mutable for the
// in-place builtins), the function (read even when the array is refused, so
// a bad one is reported too) and the range.
struct WalkArgs {
  ScriptArray* array = nullptr;
  RValue* function = nullptr;
  ArrayWalk walk{0, 0, 1};
};

bool ReadWalk(int32_t argc, RValue* args, CInstance* self, CInstance* other, bool inPlace, int offsetArg,
              const char* name, WalkArgs* out) {
  if (!ArgsAtLeast(argc, 2, name)) return false;
  out->array = QVGArray(args, 0, inPlace);
  out->function = argc >= 2 ? QVGCallable(args, 1, self, other) : nullptr;
  if (out->array == nullptr || out->function == nullptr) return false;
  return ArrayRangeArgs(out->array->length, argc, args, offsetArg, name, &out->walk);
}

// Visits the walk's elements in order, handing each one's copy and index to
// visit, until visit answers false, a script exception is pending or the
// array has lost the position.
template <typename Visit>
void Walk(const WalkArgs& w, Visit visit) {
  for (int32_t k = 0; k < w.walk.count; ++k) {
    const int32_t index = w.walk.start + k * w.walk.step;
    if (index < 0 || index >= w.array->length) return;
    RValue element;
    SetRValueUndefined(&element);
    AssignRValue(&element, &w.array->items[index]);
    const bool goOn = visit(&element, index);
    FreeRValue(&element);
    if (!goOn || g_ExceptionPending) return;
  }
}

// The callback's answer for (element, index); false when an exception is
// pending.
bool CallWithIndex(CInstance* self, CInstance* other, const RValue* function, RValue* element, int32_t index,
                   RValue* returned) {
  // The call owns its arguments: a script may assign to them.
  RValue callArgs[2];
  SetRValueUndefined(&callArgs[0]);
  AssignRValue(&callArgs[0], element);
  SetRValueReal(&callArgs[1], index);
  const bool ok = CallArrayCallback(self, other, function, 2, callArgs, returned);
  for (RValue& v : callArgs) FreeRValue(&v);
  return ok;
}

// A predicate's answer for (element, index): 1 or 0, -1 when a script
// exception is pending.
int Ask(CInstance* self, CInstance* other, const RValue* function, RValue* element, int32_t index) {
  RValue returned;
  const bool ok = CallWithIndex(self, other, function, element, index, &returned);
  const bool answer = RValueToBool(&returned);
  FreeRValue(&returned);
  return ok ? (answer ? 1 : 0) : -1;
}

// The shared body of the predicate searches: the index of the first
// element whose answer equals wanted, or -1.
int32_t FindAnswer(CInstance* self, CInstance* other, const WalkArgs& w, bool wanted) {
  int32_t found = -1;
  Walk(w, [&](RValue* element, int32_t index) {
    const int answer = Ask(self, other, w.function, element, index);
    if (answer == (wanted ? 1 : 0)) {
      found = index;
      return false;
    }
    return answer >= 0;
  });
  return found;
}

// The index of the first element equal to value within the maths epsilon.
int32_t FindValue(int32_t argc, RValue* args, const char* name) {
  if (!ArgsAtLeast(argc, 2, name)) return -1;
  ScriptArray* array = QVGArray(args, 0);
  ArrayWalk walk;
  if (array == nullptr || argc < 2 || !ArrayRangeArgs(array->length, argc, args, 2, name, &walk)) return -1;
  for (int32_t k = 0; k < walk.count; ++k) {
    const int32_t index = walk.start + k * walk.step;
    if (RValueCompare(&array->items[index], &args[1], g_CompareEpsilon) == 0) return index;
  }
  return -1;
}

// array_filter and array_copy_while: kept elements into a new array.
void FilterInto(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args, const char* name,
                bool stopAtFirstFalse) {
  NewResultArray(result);
  WalkArgs w;
  if (!ReadWalk(argc, args, self, other, false, 2, name, &w)) return;
  ResizeRValueArray(result->pArray, w.walk.count);
  int32_t kept = 0;
  Walk(w, [&](RValue* element, int32_t index) {
    const int keep = Ask(self, other, w.function, element, index);
    if (keep < 0) return false;
    if (keep == 1) SetArrayElement(result, element, AsObject(self), kept++);
    return keep == 1 || !stopAtFirstFalse;
  });
  ResizeRValueArray(result->pArray, kept);
}

}  // namespace

void F_ArrayFindIndex(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args) {
  SetRValueReal(result, -1.0);
  WalkArgs w;
  if (ReadWalk(argc, args, self, other, false, 2, "array_find_index", &w))
    SetRValueReal(result, FindAnswer(self, other, w, true));
}

void F_ArrayAny(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args) {
  SetRValueBool(result, false);
  WalkArgs w;
  if (ReadWalk(argc, args, self, other, false, 2, "array_any", &w))
    SetRValueBool(result, FindAnswer(self, other, w, true) >= 0);
}

void F_ArrayAll(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args) {
  SetRValueBool(result, true);
  WalkArgs w;
  if (ReadWalk(argc, args, self, other, false, 2, "array_all", &w))
    SetRValueBool(result, FindAnswer(self, other, w, false) < 0);
}

void F_ArrayForeach(RValue*, CInstance* self, CInstance* other, int32_t argc, RValue* args) {
  WalkArgs w;
  if (!ReadWalk(argc, args, self, other, false, 2, "array_for_each", &w)) return;
  Walk(w, [&](RValue* element, int32_t index) {
    RValue returned;
    const bool ok = CallWithIndex(self, other, w.function, element, index, &returned);
    FreeRValue(&returned);
    return ok;
  });
}

void F_ArrayGetIndex(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  SetRValueReal(result, FindValue(argc, args, "array_get_index"));
}

void F_ArrayContains(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  SetRValueBool(result, FindValue(argc, args, "array_contains") >= 0);
}

void F_ArrayContainsExt(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  SetRValueBool(result, false);
  if (!ArgsAtLeast(argc, 2, "array_contains_ext")) return;
  ScriptArray* array = QVGArray(args, 0);
  ScriptArray* values = QVGArray(args, 1);
  if (array == nullptr || values == nullptr) return;
  if (values->length == 0) {
    SetRValueBool(result, true);
    return;
  }
  const bool requireAll = argc >= 3 && QVGB(args, 2);
  ArrayWalk walk;
  if (!ArrayRangeArgs(array->length, argc, args, 3, "array_contains_ext", &walk)) return;
  int32_t matched = 0;
  for (int32_t k = 0; k < walk.count; ++k) {
    const RValue* element = &array->items[walk.start + k * walk.step];
    for (int32_t v = 0; v < values->length; ++v) {
      if (RValueCompare(element, &values->items[v], g_CompareEpsilon) != 0) continue;
      if (!requireAll) {
        SetRValueBool(result, true);
        return;
      }
      matched += 1;
      break;
    }
  }
  if (requireAll) SetRValueBool(result, matched == values->length);
}

void F_ArrayReduce(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args) {
  WalkArgs w;
  if (!ReadWalk(argc, args, self, other, false, 3, "array_reduce", &w)) return;
  RValue accumulator;
  SetRValueUndefined(&accumulator);
  bool skipFirst = false;
  if (argc < 3) {
    if (w.walk.count == 0) {
      QVError("array_reduce :: called with both empty array and no initial value");
      return;
    }
    AssignRValue(&accumulator, &w.array->items[w.walk.start]);
    skipFirst = true;
  } else {
    AssignRValue(&accumulator, &args[2]);
  }
  Walk(w, [&](RValue* element, int32_t index) {
    if (skipFirst) {
      skipFirst = false;
      return true;
    }
    RValue callArgs[3];
    SetRValueUndefined(&callArgs[0]);
    SetRValueUndefined(&callArgs[1]);
    AssignRValue(&callArgs[0], &accumulator);
    AssignRValue(&callArgs[1], element);
    SetRValueReal(&callArgs[2], index);
    RValue returned;
    const bool ok = CallArrayCallback(self, other, w.function, 3, callArgs, &returned);
    for (RValue& v : callArgs) FreeRValue(&v);
    FreeRValue(&accumulator);
    accumulator = returned;
    return ok;
  });
  FreeRValue(result);
  *result = accumulator;
}

void F_ArrayFilter(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args) {
  FilterInto(result, self, other, argc, args, "array_filter", false);
}

void F_ArrayCopyWhile(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args) {
  FilterInto(result, self, other, argc, args, "array_copy_while", true);
}

void F_ArrayFilterExt(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args) {
  SetRValueReal(result, 0.0);
  WalkArgs w;
  if (!ReadWalk(argc, args, self, other, true, 2, "array_filter_ext", &w)) return;
  int32_t write = w.walk.start;
  int32_t kept = 0;
  Walk(w, [&](RValue* element, int32_t index) {
    const int keep = Ask(self, other, w.function, element, index);
    if (keep < 0) return false;
    if (keep == 0) return true;
    if (write < 0 || write >= w.array->length) return false;
    SetArrayElement(&args[0], element, AsObject(self), write);
    write += w.walk.step;
    kept += 1;
    return true;
  });
  SetRValueReal(result, kept);
}

void F_ArrayMap(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args) {
  if (argc < 2) {
    QVError("array_map : requires at least 2 arguments");
    return;
  }
  NewResultArray(result);
  WalkArgs w;
  if (!ReadWalk(argc, args, self, other, false, 2, "array_map", &w)) return;
  ScriptArray* mapped = result->pArray;
  ResizeRValueArray(mapped, w.walk.count);
  int32_t k = 0;
  Walk(w, [&](RValue* element, int32_t index) {
    RValue returned;
    const bool ok = CallWithIndex(self, other, w.function, element, index, &returned);
    SetArrayElement(result, &returned, AsObject(self), k++);
    FreeRValue(&returned);
    return ok;
  });
  // A walk cut short by the callback leaves no unvisited zeros behind.
  ResizeRValueArray(mapped, k);
}

void F_ArrayMapExt(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args) {
  SetRValueReal(result, 0.0);
  WalkArgs w;
  if (!ReadWalk(argc, args, self, other, true, 2, "array_map_ext", &w)) return;
  int32_t visited = 0;
  Walk(w, [&](RValue* element, int32_t index) {
    RValue returned;
    const bool ok = CallWithIndex(self, other, w.function, element, index, &returned);
    // A callback that threw gave nothing to write: its element stays.
    if (ok && index < w.array->length) SetArrayElement(&args[0], &returned, AsObject(self), index);
    FreeRValue(&returned);
    visited += 1;
    return ok;
  });
  SetRValueReal(result, visited);
}
