/*
 * Answers the script builtins that test the type of a value, and those for NaN and infinity. The
 * type tests come from one macro and look only at the kind word or the object behind it; the two
 * numeric tests may convert the argument, with error reports suppressed.
 */
#include "Files/Function/Function_Type.h"

#include <cmath>

#include "Files/Code/Code_Args.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_Parse.h"
#include "Files/Code/RValue.h"
#include "Files/Code/RefString.h"
#include "Files/Code/VM_Ops.h"
#include "Files/ScriptObject/QVObjectBase.h"

namespace {

// The whole kind word, flag bits above the kind included.
inline uint32_t KindWord(const RValue* v) { return v->kind; }

// The argument as QVGR reads it, with no report and no trace of one.
double QuietReal(RValue* args) {
  // Lives until the return, so it covers the whole conversion.
  ErrorSuppressScope quiet;
  return QVGR(args, 0);
}

}  // namespace

// The test expression is pasted into the handler and refers to the argument by the local name v.
#define KOVRA_KIND_TEST(name, test) \
  BUILTIN_HANDLER(name) {           \
    const RValue* v = &args[0];     \
    SetRValueBool(result, test);    \
  }
// Comparing the whole word means a value with flag bits set fails these tests.
KOVRA_KIND_TEST(F_IsBool, KindWord(v) == VALUE_BOOL)
KOVRA_KIND_TEST(F_IsReal, KindWord(v) == VALUE_REAL)
KOVRA_KIND_TEST(F_IsString, KindWord(v) == VALUE_STRING)
KOVRA_KIND_TEST(F_IsArray, KindWord(v) == VALUE_ARRAY)
KOVRA_KIND_TEST(F_IsUndefined, KindWord(v) == VALUE_UNDEFINED)
KOVRA_KIND_TEST(F_IsInt32, KindWord(v) == VALUE_INT32)
KOVRA_KIND_TEST(F_IsInt64, KindWord(v) == VALUE_INT64)
KOVRA_KIND_TEST(F_IsPtr, KindWord(v) == VALUE_PTR)
KOVRA_KIND_TEST(F_IsHandle, GetRValueKind(v) == VALUE_REF)
KOVRA_KIND_TEST(F_IsNumeric, GetRValueKind(v) == VALUE_REAL || GetRValueKind(v) == VALUE_INT32 ||
                                 GetRValueKind(v) == VALUE_INT64 || GetRValueKind(v) == VALUE_BOOL ||
                                 GetRValueKind(v) == VALUE_REF)
KOVRA_KIND_TEST(F_IsStruct,
                KindWord(v) == VALUE_OBJECT && v->pObj != nullptr && v->pObj->m_kind != OBJECT_KIND_INSTANCE)
KOVRA_KIND_TEST(F_IsMethod,
                KindWord(v) == VALUE_OBJECT && v->pObj != nullptr && v->pObj->m_kind == OBJECT_KIND_FUNCTION)
KOVRA_KIND_TEST(F_IsCallable, IsCallableValue(v))
#undef KOVRA_KIND_TEST

void F_IsNan(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  const RValue* v = &args[0];
  switch (KindWord(v)) {
    case VALUE_STRING: {
      double parsed;
      const char* text = v->pRefString != nullptr ? v->pRefString->text : nullptr;
      // A string counts as NaN when it is null or does not parse as a number, so "12" gives false.
      SetRValueBool(result, text == nullptr || !TryParseReal(text, &parsed));
      return;
    }
    case VALUE_ARRAY:
    case VALUE_UNDEFINED:
    // Answered without trying a conversion.
    case VALUE_OBJECT: SetRValueBool(result, true); return;
    default: SetRValueBool(result, std::isnan(QuietReal(args)));
  }
}

void F_IsInfinity(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  // True for both positive and negative infinity.
  SetRValueBool(result, std::isinf(QuietReal(args)));
}
