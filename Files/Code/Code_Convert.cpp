/*
 * Converts tagged script values to native numbers, booleans, pointers, text and hash keys. Each
 * converter switches on the kind and reads the matching field of the value: reals going to
 * integers pass through the saturating helpers, strings are parsed, and instance structs give
 * their id where a number is wanted. A kind that has no conversion is reported through QVError,
 * and a fallback value is returned if that call comes back. The code keeps no state between calls.
 */
#include "Files/Code/Code_Convert.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Parse.h"
#include "Files/Code/RefString.h"
#include "Files/Code/ScriptArray.h"
#include "Files/Object/Object_Instance.h"
#include "Files/ScriptObject/QVObjectBase.h"
#include "Platform/Hash.h"
#include "Platform/MemoryManager.h"

const char* GetRefTypeName(RefKind id) {
  for (const RefType& t : g_RefTypes)
    if (t.id == id) return t.name;
  return "unknown";
}

// The comparison is exact, including case, and a null name counts as unknown.
RefKind GetRefTypeId(const char* name) {
  if (name == nullptr) return RefKind::Unknown;
  for (const RefType& t : g_RefTypes)
    if (std::strcmp(t.name, name) == 0) return t.id;
  return RefKind::Unknown;
}

// The limits are tested before the cast because casting an out-of-range double is undefined in
// C++. The upper bound is 2^63, which a double holds exactly while INT64_MAX cannot be held, hence
// the >= test. So 1e19 gives INT64_MAX and -2.7 gives -2.
int64_t DoubleToInt64Sat(double d) {
  if (std::isnan(d)) return 0;
  if (d >= 9223372036854775808.0) return INT64_MAX;
  if (d <= -9223372036854775808.0) return INT64_MIN;
  return static_cast<int64_t>(d);
}

// Every int32 value fits a double exactly, so the limits themselves can be compared: 3e9 gives
// INT32_MAX.
int32_t DoubleToInt32Sat(double d) {
  if (std::isnan(d)) return 0;
  if (d >= 2147483647.0) return INT32_MAX;
  if (d <= -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(d);
}

// Negative input becomes 0 and does not wrap: -1.0 gives 0, not 4294967295.
uint32_t DoubleToUInt32Sat(double d) {
  if (std::isnan(d) || d <= 0.0) return 0;
  if (d >= 4294967295.0) return UINT32_MAX;
  return static_cast<uint32_t>(d);
}

// The value must already be known to be a string, since the record pointer is read without a kind
// check.
const char* RValueStringText(const RValue* v) {
  const RefCountedString* s = v->pRefString;
  return s ? s->text : nullptr;
}

const char* ValueToNewText(const RValue* value, bool* owned) {
  *owned = false;
  if (GetRValueKind(value) == VALUE_STRING) {
    const char* text = RValueStringText(value);
    // This text is borrowed from the value's string record, so it is usable only while that record
    // lives.
    return text != nullptr ? text : "";
  }
  StringBuilder text;
  text.Append("");
  text.FromRValue(value);
  char* copy = static_cast<char*>(QVAlloc(text.length + 1));
  // The literal goes out with *owned still false, so the caller does not try to free it.
  if (copy == nullptr) return "";
  memcpy(copy, text.Text(), text.length + 1);
  *owned = true;
  return copy;
}

bool RValueIsInstance(const RValue* v) {
  return GetRValueKind(v) == VALUE_OBJECT && v->pObj != nullptr && v->pObj->m_kind == OBJECT_KIND_INSTANCE;
}

// Call only after RValueIsInstance has returned true; the cast and the pointer are not checked
// here.
int32_t RValueInstanceId(const RValue* v) { return static_cast<CInstance*>(v->pObj)->i_id; }

double RValueToReal(const RValue* v) {
  switch (GetRValueKind(v)) {
    case VALUE_REAL:
    case VALUE_BOOL: return v->val;
    case VALUE_STRING: {
      const char* text = RValueStringText(v);
      if (text == nullptr) return 0.0;
      // Preset so that a defined value is returned after a failed parse has been reported.
      double d = 0.0;
      if (!TryParseReal(text, &d)) QVError("unable to convert string \"%s\" to number", text);
      return d;
    }
    case VALUE_OBJECT:
      // Objects other than instances leave the switch and reach the type error below.
      if (RValueIsInstance(v)) return RValueInstanceId(v);
      break;
    case VALUE_INT32:
    // A reference yields only its index; the type in the upper 32 bits is dropped.
    case VALUE_REF: return v->v32;
    case VALUE_INT64: return static_cast<double>(v->v64);
    case VALUE_UNSET: QVError("REAL argument is unset"); return 0.0;
    default: break;
  }
  QVError("REAL argument incorrect type %s", GetRValueKindName(v));
  return 0.0;
}

double QVRunnerInterface_GetReal(const RValue* v) { return GetRValueKind(v) == VALUE_REAL ? v->val : RValueToReal(v); }

int64_t RValueToInt64(const RValue* v) {
  uint32_t kind = GetRValueKind(v);
  switch (kind) {
    case VALUE_REAL:
    case VALUE_BOOL: return DoubleToInt64Sat(v->val);
    case VALUE_STRING: {
      const char* text = RValueStringText(v);
      if (text == nullptr) return 0;
      int64_t r = 0;
      if (!TryParseInt64(text, &r)) QVError("unable to convert string \"%s\" to int64", text);
      return r;
    }
    case VALUE_ARRAY: QVError("INT64 argument is array"); return 0;
    case VALUE_PTR:
    case VALUE_INT64: return v->v64;
    case VALUE_UNDEFINED: QVError("I64 argument is undefined"); return 0;
    case VALUE_OBJECT:
      if (RValueIsInstance(v)) return RValueInstanceId(v);
      break;
    case VALUE_INT32:
    case VALUE_REF: return v->v32;
    case VALUE_UNSET: QVError("I64 argument is unset"); return 0;
    default: break;
  }
  QVError("I64 argument incorrect type %d", static_cast<int>(kind));
  return 0;
}

int32_t RValueToInt32(const RValue* v) {
  uint32_t kind = GetRValueKind(v);
  switch (kind) {
    case VALUE_REAL:
    case VALUE_BOOL: return DoubleToInt32Sat(v->val);
    case VALUE_STRING: {
      const char* text = RValueStringText(v);
      if (text == nullptr) return 0;
      int32_t r = 0;
      if (!TryParseInt32(text, &r)) QVError("unable to convert string \"%s\" to integer", text);
      return r;
    }
    case VALUE_ARRAY: QVError("I32 argument is array"); return 0;
    case VALUE_PTR:
    case VALUE_INT32:
    case VALUE_REF:
    // Integers and pointers are cut to their low 32 bits while reals saturate: the int64
    // 4294967297 gives 1, but the real 4294967297.0 gives INT32_MAX.
    case VALUE_INT64: return v->v32;
    case VALUE_UNDEFINED: QVError("I32 argument is undefined"); return 0;
    case VALUE_OBJECT:
      if (RValueIsInstance(v)) return RValueInstanceId(v);
      break;
    case VALUE_UNSET: QVError("I32 argument is unset"); return 0;
    default: break;
  }
  QVError("I32 argument incorrect type %d", static_cast<int>(kind));
  return 0;
}

bool RValueToBool(const RValue* v) {
  uint32_t kind = GetRValueKind(v);
  switch (kind) {
    case VALUE_REAL:
    // The threshold is one half and not zero: 0.5 and -1 are false, 0.6 is true.
    case VALUE_BOOL: return v->val > 0.5;
    case VALUE_STRING: {
      const char* text = RValueStringText(v);
      if (text == nullptr) return false;
      bool b = false;
      if (!ParseBoolNoReport(text, &b)) {
        QVError("unable to convert string \"%s\" to bool", text);
        return false;
      }
      return b;
    }
    case VALUE_ARRAY: QVError("bool argument is array"); return false;
    case VALUE_PTR:
    case VALUE_OBJECT: return v->ptr != nullptr;
    // Undefined is quietly false here, whereas the integer conversions report it.
    case VALUE_UNDEFINED: return false;
    case VALUE_INT32:
    // Negative integers are false, in line with the reals.
    case VALUE_REF: return v->v32 > 0;
    case VALUE_INT64: return v->v64 > 0;
    case VALUE_UNSET: QVError("bool argument is unset"); return false;
    default: break;
  }
  QVError("bool argument incorrect type %d", static_cast<int>(kind));
  return false;
}

int64_t RValueToPtr(const RValue* v) {
  uint32_t kind = GetRValueKind(v);
  switch (kind) {
    case VALUE_REAL:
    case VALUE_BOOL: return DoubleToInt64Sat(v->val);
    case VALUE_STRING: {
      const char* text = RValueStringText(v);
      if (text == nullptr) return 0;
      // Strings are read as hexadecimal: "1F" gives 31. Reading stops at the first character that
      // does not fit, and text without digits gives 0 with no error.
      return static_cast<int64_t>(std::strtoull(text, nullptr, 16));
    }
    case VALUE_ARRAY:
    case VALUE_PTR:
    case VALUE_OBJECT:
    // The payload is returned bit for bit, so for arrays and objects this is the address they
    // hold.
    case VALUE_INT64: return v->v64;
    case VALUE_UNDEFINED: QVError("PTR argument is undefined"); return 0;
    case VALUE_INT32:
    case VALUE_REF: return v->v32;
    case VALUE_UNSET: QVError("PTR argument is unset"); return 0;
    default: break;
  }
  QVError("PTR argument incorrect type %d", static_cast<int>(kind));
  return 0;
}

uint32_t RValueToHashAny(const RValue* v) {
  uint32_t kind = GetRValueKind(v);
  switch (kind) {
    // The fraction is dropped, so 1.2 and 1.9 both hash to 1.
    case VALUE_REAL: return static_cast<uint32_t>(DoubleToInt32Sat(v->val));
    case VALUE_STRING: {
      if (v->pRefString == nullptr) return 0;
      const char* text = RValueStringText(v);
      return Crc32String(text ? text : "");
    }
    // The key is the address of the element storage, so two arrays with equal contents normally
    // hash differently.
    case VALUE_ARRAY: return v->pArray ? static_cast<uint32_t>(reinterpret_cast<uintptr_t>(v->pArray->items)) : 0;
    case VALUE_UNDEFINED: return 1;
    case VALUE_UNSET: QVError("HASH argument is unset"); return static_cast<uint32_t>(v->v64);
    default: return static_cast<uint32_t>(v->v64);
  }
}

// Differs from RValueToHashAny in that reals and arrays use their raw 64 bits: the real 1.0 gives
// 0x3FF0000000000000 while the int32 1 gives 1.
uint64_t RValueToHash(const RValue* v) {
  switch (GetRValueKind(v)) {
    case VALUE_STRING: {
      if (v->pRefString == nullptr) return 0;
      const char* text = RValueStringText(v);
      // Null and empty text share one fixed key, while a null string record gives 0.
      if (text == nullptr || *text == '\0') return 0xFFFFFFFFu;
      return Crc32String(text);
    }
    case VALUE_UNDEFINED: return 1;
    // Sign extension makes an int32 hash like the int64 of the same value, also when it is
    // negative.
    case VALUE_INT32: return static_cast<uint64_t>(static_cast<int64_t>(v->v32));
    case VALUE_UNSET: QVError("HASH argument is unset"); return static_cast<uint64_t>(v->v64);
    default: return static_cast<uint64_t>(v->v64);
  }
}
