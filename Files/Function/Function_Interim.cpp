// Weak stand-ins for routines of subsystems not yet in the tree; see
// Function_Interim.h. Each one is replaced by a strong definition when its
// subsystem lands.
#include "Files/Function/Function_Interim.h"

#include <bit>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "Files/Code/Code_Convert.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/RValue.h"
#include "Files/Function/Function_Core.h"
#include "Files/Object/Object_Instance.h"
#include "Files/ScriptObject/QVObjectBase.h"

#define KOVRA_INTERIM __attribute__((weak))

// No script table yet: no script has a name.
KOVRA_INTERIM int32_t Script_Find(const char*) { return -1; }
KOVRA_INTERIM bool Script_Exists(int32_t) { return false; }

// No variable-name tables yet.
KOVRA_INTERIM int32_t Variable_GetId(const char*) { return -1; }
KOVRA_INTERIM const char* Variable_GetName(int32_t id) {
  return id < 100000 ? "<unknown built-in variable>" : "<unknown variable>";
}

// No asset tables yet: no asset has a name.
KOVRA_INTERIM const char* GetAssetName(int32_t, int32_t) { return nullptr; }

// Language layer number conversion, as far as it holds without objects'
// default-value calls: a struct that is no instance does not convert.
KOVRA_INTERIM int JS_ToNumber(RValue* result, const RValue* value, uint8_t preferInt64) {
  auto setReal = [result](double d) {
    result->val = d;
    result->flags = 0;
    result->kind = VALUE_REAL;
  };
  switch (value->kind) {
    case VALUE_REAL:
    case VALUE_BOOL:
      setReal(value->val);
      return 0;
    case VALUE_INT32:
    case VALUE_REF:
      setReal(value->v32);
      return 0;
    case VALUE_INT64:
      setReal(static_cast<double>(value->v64));
      return 0;
    case VALUE_NULL:
      setReal(0.0);
      return 0;
    case VALUE_UNDEFINED:
      result->v64 = 0;
      result->flags = 0;
      result->kind = 0;
      return 0;
    case VALUE_OBJECT:
      if (RValueIsInstance(value)) {
        setReal(RValueInstanceId(value));
        return 0;
      }
      return 1;
    case VALUE_STRING:
      break;
    default:
      return 0;
  }
  const double kStringNaN = std::bit_cast<double>(0x7FFFFFFFFFFFFFFFull);
  const char* p = RValueStringText(value);
  auto isSpace = [](const char* s, int* len) {
    unsigned char c = static_cast<unsigned char>(*s);
    *len = 1;
    if ((c >= 0x09 && c <= 0x0D) || c == 0x20) return true;
    if (c == 0xC2 && static_cast<unsigned char>(s[1]) == 0xA0) return *len = 2, true;
    if (c == 0xE2 && static_cast<unsigned char>(s[1]) == 0x80 && static_cast<unsigned char>(s[2]) == 0xA8)
      return *len = 3, true;
    return false;
  };
  int len = 0;
  if (p == nullptr) {
    setReal(0.0);
    return 0;
  }
  while (*p && isSpace(p, &len)) p += len;
  if (*p == '\0') {
    setReal(0.0);
    return 0;
  }
  double d = kStringNaN;
  if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
    p += 2;
    if (!std::isxdigit(static_cast<unsigned char>(*p))) {
      setReal(kStringNaN);
      return 0;
    }
    uint64_t bits = 0;
    for (; std::isxdigit(static_cast<unsigned char>(*p)); ++p) {
      char c = *p;
      bits = bits * 16 + static_cast<uint64_t>(c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10);
    }
    while (*p && isSpace(p, &len)) p += len;
    if (*p != '\0') {
      setReal(kStringNaN);
      return 0;
    }
    int64_t v = static_cast<int64_t>(bits);
    if (preferInt64 == 0 && v >= INT32_MIN && v <= INT32_MAX) {
      setReal(static_cast<double>(v));
    } else {
      result->v64 = v;
      result->flags = 0;
      result->kind = VALUE_INT64;
    }
    return 0;
  } else if (std::strncmp(p, "Infinity", 8) == 0 || std::strncmp(p, "+Infinity", 9) == 0) {
    p += (*p == '+') ? 9 : 8;
    d = HUGE_VAL;
  } else if (std::strncmp(p, "-Infinity", 9) == 0) {
    p += 9;
    d = -HUGE_VAL;
  } else if ((*p >= '0' && *p <= '9') || *p == '.' || *p == '+' || *p == '-') {
    char* end = nullptr;
    d = std::strtod(p, &end);
    p = end;
  }
  while (*p && isSpace(p, &len)) p += len;
  setReal(*p == '\0' ? d : kStringNaN);
  return 0;
}

KOVRA_INTERIM bool JS_IsCallable(const RValue* value) {
  uint32_t kind = value->kind;
  switch (kind) {
    case VALUE_OBJECT:
      return value->pObj != nullptr && value->pObj->m_kind == OBJECT_KIND_FUNCTION;
    case VALUE_REAL:
    case VALUE_STRING:
    case VALUE_UNDEFINED:
    case VALUE_INT32:
    case VALUE_INT64:
    case VALUE_NULL:
    case VALUE_BOOL:
    case VALUE_REF:
    case VALUE_UNSET:
      return false;
    default:
      QVError("unhandled type for JS_IsCallable %d", static_cast<int>(kind));
      return false;
  }
}

// No function objects can be made yet, so no method can be called.
KOVRA_INTERIM int CallBoundMethod(QVObjectBase*, QVObjectBase*, RValue*, const RValue*, int32_t, RValue*) { return 1; }

KOVRA_INTERIM bool IsCallableValue(const RValue* value) {
  switch (GetRValueKind(value)) {
    case VALUE_OBJECT:
      return value->pObj != nullptr && value->pObj->m_kind == OBJECT_KIND_FUNCTION;
    case VALUE_REF:
      if (RefTypeOf(value) != REFID_SCRIPT) return false;
      [[fallthrough]];
    case VALUE_REAL:
    case VALUE_INT32:
    case VALUE_INT64:
    case VALUE_BOOL: {
      int32_t id = RValueToInt32(value);
      if (id < 0) return false;
      return id < g_BuiltinCount || (id >= FUNCTION_ID_SCRIPT_BASE && Script_Exists(id));
    }
    default:
      return false;
  }
}

// Without variable-name tables no member can be named.
KOVRA_INTERIM bool Variable_GetValue(QVObjectBase*, int32_t, int32_t, RValue* out, int32_t, int32_t) {
  out->v64 = 0;
  out->flags = 0;
  out->kind = VALUE_UNSET;
  return false;
}

// No instance tables yet: nothing is found; the miss is reported as it will be.
KOVRA_INTERIM CInstance* ResolveInstanceId(int32_t target) {
  CObjectType* type = target < 100000 ? Object_FindByIndex(target) : nullptr;
  const char* name = (type != nullptr && type->m_name != nullptr) ? type->m_name : "(null)";
  QVError("Unable to find any instance for object index '%d' name '%s'", target, name);
  return nullptr;
}

// Method values need function objects, which do not exist yet: the result
// stays undefined.
KOVRA_INTERIM void F_Method(RValue* result, CInstance*, CInstance*, int32_t, RValue*) {
  result->v64 = 0;
  result->flags = 0;
  result->kind = VALUE_UNDEFINED;
}
