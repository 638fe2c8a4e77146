#include "Files/Code/Code_Args.h"

#include <cstring>

#include "Files/Code/Code_Convert.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_Text.h"
#include "Files/Code/RValue.h"
#include "Files/Code/RefString.h"
#include "Files/Code/ScriptArray.h"
#include "Files/Code/VM_Ops.h"
#include "Files/Code/Code_Exception.h"
#include "Files/Code/Code_VariableNames.h"
#include "Files/ScriptObject/KRL_Convert.h"
#include "Files/ScriptObject/KRL_Property.h"
#include "Files/ScriptObject/MethodCall.h"
#include "Files/ScriptObject/PropertyAccessor.h"
#include "Files/Code/Code_Variable.h"
#include "Files/Object/Object_Instance.h"
#include "Files/ScriptObject/QVObjectBase.h"
#include "Platform/MemoryManager.h"

namespace {

const char* Name() { return Function_CurrentName(); }

void ReportType(const RValue* args, int index, const char* expecting) {
  QVError("%s argument %d incorrect type (%s) expecting a %s", Name(), index + 1, GetRValueKindName(&args[index]),
          expecting);
}

// A string the numeric getters read as a number: its text starts with a
// digit, or (for QVGF) with '-' and a digit.
bool IsNumericString(const RValue* v, bool allowMinus) {
  if (GetRValueKind(v) != VALUE_STRING) return false;
  const char* t = RValueStringText(v);
  if (t == nullptr) return false;
  if (t[0] >= '0' && t[0] <= '9') return true;
  return allowMinus && t[0] == '-' && t[1] >= '0' && t[1] <= '9';
}

// The string read as a number into a fresh value, which the caller's getter
// then reads as its argument 0.
RValue StringAsNumber(const RValue* v, bool preferInt64) {
  RValue tmp;
  tmp.v64 = 0;
  tmp.flags = 0;
  tmp.kind = VALUE_REAL;
  JS_ToNumber(&tmp, v, preferInt64 ? 1 : 0);
  return tmp;
}

bool IsInstanceStruct(const RValue* v) { return RValueIsInstance(v); }

}  // namespace

double QVGR(RValue* args, int index) {
  const RValue* a = &args[index];
  switch (GetRValueKind(a)) {
    case VALUE_REAL:
    case VALUE_BOOL: return a->val;
    case VALUE_INT32:
    case VALUE_REF: return a->v32;
    case VALUE_INT64: return static_cast<double>(a->v64);
    case VALUE_STRING:
      if (IsNumericString(a, false)) {
        RValue tmp = StringAsNumber(a, false);
        double d = QVGR(&tmp, 0);
        FreeRValue(&tmp);
        return d;
      }
      break;
    default: break;
  }
  QVError("%s argument %d incorrect type (%s) expecting a Number (QVGR)", Name(), index + 1, GetRValueKindName(a));
  return 0.0;
}

float QVGF(RValue* args, int index) {
  const RValue* a = &args[index];
  switch (GetRValueKind(a)) {
    case VALUE_REAL:
    case VALUE_BOOL: return static_cast<float>(a->val);
    case VALUE_INT32:
    case VALUE_REF: return static_cast<float>(a->v32);
    case VALUE_INT64: return static_cast<float>(a->v64);
    case VALUE_OBJECT:
      if (IsInstanceStruct(a)) return static_cast<float>(RValueInstanceId(a));
      break;
    case VALUE_STRING:
      if (IsNumericString(a, true)) {
        RValue tmp = StringAsNumber(a, false);
        float f = QVGF(&tmp, 0);
        FreeRValue(&tmp);
        return f;
      }
      break;
    default: break;
  }
  QVError("%s argument %d incorrect type (%s) expecting a Number (QVGF)", Name(), index + 1, GetRValueKindName(a));
  return 0.0f;
}

int32_t QVGI32(RValue* args, int index) {
  const RValue* a = &args[index];
  switch (GetRValueKind(a)) {
    case VALUE_REAL:
    case VALUE_BOOL:
      // Through 64 bits, so values past the 32-bit range wrap rather than saturate.
      return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(DoubleToInt64Sat(a->val))));
    case VALUE_INT32:
    case VALUE_REF:
    case VALUE_INT64: return a->v32;
    case VALUE_OBJECT:
      if (IsInstanceStruct(a)) return RValueInstanceId(a);
      break;
    case VALUE_STRING:
      if (IsNumericString(a, false)) {
        RValue tmp = StringAsNumber(a, false);
        int32_t r = QVGI32(&tmp, 0);
        FreeRValue(&tmp);
        return r;
      }
      break;
    default: break;
  }
  QVError("%s argument %d incorrect type (%s) expecting a Number (QVGI32)", Name(), index + 1, GetRValueKindName(a));
  return 0;
}

int32_t QVGSize(RValue* args, int index) {
  const RValue* a = &args[index];
  switch (GetRValueKind(a)) {
    case VALUE_REAL:
    case VALUE_BOOL: return DoubleToInt32Sat(a->val);
    case VALUE_INT64: return a->v64 > INT32_MAX ? INT32_MAX : a->v64 < INT32_MIN ? INT32_MIN : int32_t(a->v64);
    default: return QVGI32(args, index);
  }
}

uint32_t QVGU32(RValue* args, int index) {
  const RValue* a = &args[index];
  switch (GetRValueKind(a)) {
    case VALUE_REAL:
    case VALUE_BOOL:
      if (a->val < 0.0) return static_cast<uint32_t>(DoubleToInt32Sat(a->val));
      return DoubleToUInt32Sat(a->val);
    case VALUE_INT32:
    case VALUE_REF:
    case VALUE_INT64: return static_cast<uint32_t>(a->v32);
    case VALUE_OBJECT:
      if (IsInstanceStruct(a)) return static_cast<uint32_t>(RValueInstanceId(a));
      break;
    case VALUE_STRING:
      if (IsNumericString(a, false)) {
        RValue tmp = StringAsNumber(a, false);
        uint32_t r = QVGU32(&tmp, 0);
        FreeRValue(&tmp);
        return r;
      }
      break;
    default: break;
  }
  QVError("%s argument %d incorrect type (%s) expecting a Number (QVGU32)", Name(), index + 1, GetRValueKindName(a));
  return 0;
}

int64_t QVGI64(RValue* args, int index) {
  const RValue* a = &args[index];
  switch (GetRValueKind(a)) {
    case VALUE_REAL:
    case VALUE_BOOL: return DoubleToInt64Sat(a->val);
    case VALUE_INT32:
    case VALUE_REF: return a->v32;
    case VALUE_INT64: return a->v64;
    case VALUE_OBJECT:
      if (IsInstanceStruct(a)) return RValueInstanceId(a);
      break;
    case VALUE_STRING:
      if (IsNumericString(a, false)) {
        RValue tmp = StringAsNumber(a, true);
        int64_t r = QVGI64(&tmp, 0);
        FreeRValue(&tmp);
        return r;
      }
      break;
    default: break;
  }
  ReportType(args, index, "Number");
  return 0;
}

bool QVGB(RValue* args, int index) {
  const RValue* a = &args[index];
  switch (GetRValueKind(a)) {
    case VALUE_REAL: return a->val > 0.5;
    case VALUE_BOOL: return a->val != 0.0;
    case VALUE_PTR:
    case VALUE_OBJECT: return a->ptr != nullptr;
    case VALUE_UNDEFINED: return false;
    case VALUE_INT32:
    case VALUE_REF: return a->v32 > 0;
    case VALUE_INT64: return a->v64 > 0;
    default: break;
  }
  QVError("%s argument %d incorrect type (%s) expecting a Boolean (QVGB)", Name(), index + 1, GetRValueKindName(a));
  return false;
}

void* QVGPtr(RValue* args, int index) {
  const RValue* a = &args[index];
  if (GetRValueKind(a) == VALUE_PTR) return a->ptr;
  ReportType(args, index, "Pointer");
  return nullptr;
}

int64_t QVGPtrOrInt(RValue* args, int index) {
  const RValue* a = &args[index];
  switch (GetRValueKind(a)) {
    case VALUE_REAL: return DoubleToInt64Sat(a->val);
    case VALUE_PTR:
    case VALUE_INT64: return a->v64;
    case VALUE_INT32:
    case VALUE_REF: return a->v32;
    default: break;
  }
  ReportType(args, index, "Number or Pointer");
  return -1;
}

const char* QVGS(RValue* args, int index) {
  const RValue* a = &args[index];
  switch (GetRValueKind(a)) {
    case VALUE_STRING: {
      const char* t = RValueStringText(a);
      return t ? t : "";
    }
    case VALUE_REAL:
    case VALUE_ARRAY:
    case VALUE_PTR:
    case VALUE_UNDEFINED:
    case VALUE_OBJECT:
    case VALUE_INT32:
    case VALUE_INT64:
    case VALUE_BOOL:
    case VALUE_REF: {
      TextBlock text(16);
      if (!text.Append(a)) return "";
      const size_t n = text.Length();
      char* scratch = AllocTempString(n + 1);
      if (scratch != nullptr) std::memcpy(scratch, text.Text(), n + 1);
      return scratch ? scratch : "";
    }
    default: break;
  }
  QVError("%s argument %d incorrect type (%s) expecting a String (QVGS)", Name(), index + 1, GetRValueKindName(a));
  return "";
}

QVObjectBase* QVGStruct(RValue* args, int index) {
  const RValue* a = &args[index];
  if (a->kind == VALUE_OBJECT && a->pObj != nullptr) {
    if (a->pObj->m_kind != OBJECT_KIND_INSTANCE) return a->pObj;
    QVError("%s argument %d cannot be an instance", Name(), index + 1);
    return nullptr;
  }
  QVError("%s argument %d incorrect type (%s) needs to be a struct", Name(), index + 1, GetRValueKindName(a));
  return nullptr;
}

ScriptArray* QVGArray(RValue* args, int index, bool mustBeMutable) {
  const RValue* a = &args[index];
  if (GetRValueKind(a) != VALUE_ARRAY) {
    QVError("%s :: argument %d is not an array", Name(), index);
    return nullptr;
  }
  ScriptArray* array = a->pArray;
  if (mustBeMutable && array != nullptr && (array->flags & ARRAY_FLAG_IMMUTABLE) != 0) {
    QVError("%s :: argument %d cannot be an immutable array", Name(), index);
    return nullptr;
  }
  return array;
}

int32_t QVGRef(RValue* args, int index, RefKind refType, bool quiet) {
  const RValue* a = &args[index];
  switch (GetRValueKind(a)) {
    case VALUE_REF:
      if (RefTypeOf(a) == refType) return RefIndexOf(a);
      if (!quiet)
        QVError("%s argument %d incorrect type (%s) expecting a %s", Name(), index + 1, GetRefTypeName(RefTypeOf(a)),
                GetRefTypeName(refType));
      return -1;
    case VALUE_UNDEFINED:
    case VALUE_OBJECT:
      if (!quiet)
        QVError("%s argument %d incorrect type (%s) expecting a %s", Name(), index + 1, GetRValueKindName(a),
                GetRefTypeName(refType));
      return -1;
    default: return QVGI32(args, index);
  }
}

int32_t QVGRefChecked(RValue* args, int index, RefKind refType, int32_t count, void* const* liveTable, bool skipCheck,
                      bool quiet) {
  int32_t r = QVGRef(args, index, refType, quiet);
  if (skipCheck) return r;
  bool valid = r >= 0 && r < count && (liveTable == nullptr || liveTable[r] != nullptr);
  if (!valid && !quiet)
    QVError("%s argument %d invalid reference to (%s) - requested %d max is %d", Name(), index + 1,
            GetRefTypeName(refType), r, count);
  return r;
}

int32_t QVGRefValidated(RValue* args, int index, RefKind refType, RefValidator validator, bool skipCheck, bool quiet) {
  int32_t r = QVGRef(args, index, refType, quiet);
  if (skipCheck || validator == nullptr) return r;
  if (!validator(r) && !quiet)
    QVError("%s argument %d invalid reference to (%s) - requested %d", Name(), index + 1, GetRefTypeName(refType), r);
  return r;
}

RValue* QVGCallable(RValue* args, int index, CInstance* self, CInstance* other) {
  RValue* a = &args[index];
  if (IsCallableValue(a)) {
    switch (GetRValueKind(a)) {
      case VALUE_OBJECT: return a;
      case VALUE_REF:
        if (RefTypeOf(a) != RefKind::Script) break;
        [[fallthrough]];
      case VALUE_REAL:
      case VALUE_INT32:
      case VALUE_INT64:
      case VALUE_BOOL: {
        // Scratch blocks carry no alignment promise: align the value by hand.
        char* raw = AllocTempString(sizeof(RValue) + alignof(RValue) - 1);
        if (raw == nullptr) return nullptr;
        uintptr_t at = (reinterpret_cast<uintptr_t>(raw) + alignof(RValue) - 1) & ~(uintptr_t{alignof(RValue)} - 1);
        auto* result = reinterpret_cast<RValue*>(at);
        SetRValueUndefined(result);
        RValue methodArgs[2];
        SetRValueUndefined(&methodArgs[0]);
        methodArgs[1].val = RValueToInt32(a);
        methodArgs[1].flags = 0;
        methodArgs[1].kind = VALUE_REAL;
        BindMethod(result, self, other, methodArgs);
        return result;
      }
      default: break;
    }
  }
  QVError("%s :: argument %d is neither a method or a function", Name(), index);
  return nullptr;
}

void QVGInstanceContext(CInstance* self) {
  if (self == nullptr || static_cast<QVObjectBase*>(self)->m_kind != OBJECT_KIND_INSTANCE)
    QVError("%s() must be called in an instance context", Name());
}

CInstance* GetInstanceFromValue(const RValue* value) {
  switch (value->kind) {  // the whole word: flagged kinds are not read
    case VALUE_REAL:
    case VALUE_INT32:
    case VALUE_INT64:
    case VALUE_BOOL: return ResolveInstanceId(static_cast<int32_t>(RValueToInt64(value)));
    case VALUE_OBJECT: return reinterpret_cast<CInstance*>(value->pObj);
    case VALUE_REF:
      if (RefTypeOf(value) == RefKind::Object || RefTypeOf(value) == RefKind::Instance)
        return ResolveInstanceId(RefIndexOf(value));
      return nullptr;
    default: return nullptr;
  }
}

bool ArgsAtLeast(int32_t argc, int32_t least, const char* name) {
  if (argc >= least) return true;
  QVError("%s :: needs at least %d argument%s to operate on", name, least, least == 1 ? "" : "s");
  return false;
}
