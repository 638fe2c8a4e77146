// Conversion and comparison rules of the script language.
#include "Files/ScriptObject/KRL_Convert.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "Files/Code/Code_Convert.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/RValue.h"
#include "Files/Code/RefString.h"
#include "Files/Code/Code_Exception.h"
#include "Files/Code/Code_VariableNames.h"
#include "Files/ScriptObject/KRL_Convert.h"
#include "Files/ScriptObject/KRL_Property.h"
#include "Files/ScriptObject/MethodCall.h"
#include "Files/ScriptObject/PropertyAccessor.h"
#include "Files/ScriptObject/FunctionObject.h"
#include "Files/ScriptObject/KRL_Property.h"
#include "Files/ScriptObject/QVObjectBase.h"
#include "Files/ScriptObject/UnicodeCategory.h"

namespace {

// Failed string-to-number conversions give this NaN; every other NaN made
// here is the quiet one.
const double kStringNaN = std::bit_cast<double>(0x7FFFFFFFFFFFFFFFull);
const double kQuietNaN = std::bit_cast<double>(0x7FF8000000000000ull);

inline bool IsNumericKind(uint32_t kind) {
  return kind == VALUE_REAL || kind == VALUE_INT32 || kind == VALUE_INT64 || kind == VALUE_REF;
}

// Decides both what F_JS_ToPrimitive copies unchanged and which answers TryConversionMethod
// accepts. Arrays, pointers, vectors, accessors and iterators are left out, so a valueOf that
// returns an array counts as having no primitive.
bool IsPrimitiveKind(uint32_t kind) {
  switch (kind) {
    case VALUE_REAL:
    case VALUE_STRING:
    case VALUE_UNDEFINED:
    case VALUE_INT32:
    case VALUE_INT64:
    case VALUE_NULL:
    case VALUE_BOOL:
    case VALUE_REF: return true;
    default: return false;
  }
}

// The numeric value of number, int32, int64, reference and bool values.
double NumericValue(const RValue* v) {
  // Reals and bools share the val field, so true reads as 1.0. An int64 beyond 2^53 is rounded to
  // the nearest double.
  switch (GetRValueKind(v)) {
    case VALUE_REAL:
    case VALUE_BOOL: return v->val;
    case VALUE_INT32:
    case VALUE_REF: return static_cast<double>(v->v32);
    case VALUE_INT64: return static_cast<double>(v->v64);
    default: return RValueToReal(v);
  }
}

// One code point by the length its lead byte announces; a NUL inside a
// sequence ends it early so no text is read past its terminator.
uint32_t DecodeCodePoint(const char** cursor) {
  // Read as unsigned bytes: the lead-byte ranges below lie above 0x7F and would not match a signed
  // char.
  const auto* p = reinterpret_cast<const unsigned char*>(*cursor);
  uint32_t c = p[0];
  int extra = 0;
  // Example, the bytes E2 82 AC: E2 & 0x0F gives 2 with two bytes to follow, then (2 << 6) | 0x02
  // = 130, then (130 << 6) | 0x2C = 8364, which is U+20AC. ASCII, stray continuation bytes and F8
  // upwards match no range and come back as they are, one byte long.
  if (c >= 0xF0 && c <= 0xF7) {
    c &= 0x07;
    extra = 3;
  } else if (c >= 0xE0 && c <= 0xEF) {
    c &= 0x0F;
    extra = 2;
  } else if (c >= 0xC0 && c <= 0xDF) {
    c &= 0x1F;
    extra = 1;
  }
  // Starts at 1, so the cursor moves on at each call. On the terminator itself it would step past
  // the end of the text, so callers test for NUL first.
  int used = 1;
  for (int i = 1; i <= extra; ++i) {
    if (p[i] == 0) break;
    c = (c << 6) | (p[i] & 0x3F);
    ++used;
  }
  // A sequence cut short by the terminator yields its raw lead byte, while the cursor still skips
  // the bytes that were read.
  if (used != extra + 1) c = p[0];
  *cursor += used;
  return c;
}

// Decodes through a copy of the pointer, so p stays on the first character that is not white
// space. Blank text leaves it at the terminator.
const char* SkipWhiteSpace(const char* p) {
  while (*p != '\0') {
    const char* next = p;
    if (!JS_IsWhiteSpace(DecodeCodePoint(&next))) break;
    p = next;
  }
  return p;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Writes a real, or an int64 for some hexadecimal texts. Null, empty and blank text give 0. White
// space is allowed on both sides, but anything else after the number makes the whole text NaN: "
// 12 " is 12 and "12px" is NaN.
void StringToNumber(RValue* result, const char* text, uint8_t preferInt64) {
  if (text == nullptr) {
    SetRValueReal(result, 0.0);
    return;
  }
  const char* p = SkipWhiteSpace(text);
  if (*p == '\0') {
    SetRValueReal(result, 0.0);
    return;
  }
  double d = kStringNaN;
  if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
    p += 2;
    // At least one digit must follow the prefix, so "0x" alone is NaN and not 0.
    if (HexDigit(*p) < 0) {
      SetRValueReal(result, kStringNaN);
      return;
    }
    // Unsigned arithmetic wraps, so with more than sixteen digits just the last sixteen count.
    uint64_t bits = 0;
    for (int digit; (digit = HexDigit(*p)) >= 0; ++p) bits = bits * 16 + static_cast<uint64_t>(digit);
    if (*SkipWhiteSpace(p) != '\0') {
      SetRValueReal(result, kStringNaN);
      return;
    }
    const auto v = static_cast<int64_t>(bits);
    // "0xFF" becomes the real 255. "0xFFFFFFFF" is 4294967295, above INT32_MAX, and stays an
    // int64. Callers therefore have to look at the result's kind before reading val.
    if (preferInt64 == 0 && v >= INT32_MIN && v <= INT32_MAX) {
      SetRValueReal(result, static_cast<double>(v));
    } else {
      result->v64 = v;
      result->flags = 0;
      result->kind = VALUE_INT64;
    }
    return;
  }
  if (std::strncmp(p, "Infinity", 8) == 0) {
    p += 8;
    d = HUGE_VAL;
  } else if (std::strncmp(p, "-Infinity", 9) == 0) {
    p += 9;
    d = -HUGE_VAL;
  } else if (std::strncmp(p, "+Infinity", 9) == 0) {
    p += 9;
    // The test of the first character keeps words such as "inf" and "nan", which strtod would
    // accept, out of this branch. They leave d at its starting NaN.
    d = HUGE_VAL;
  } else if ((*p >= '0' && *p <= '9') || *p == '.' || *p == '+' || *p == '-') {
    char* end = nullptr;
    d = std::strtod(p, &end);
    p = end;
  }
  // One check of the rest of the text serves the decimal and the Infinity branches. For "." strtod
  // reads nothing and leaves p on the dot, so the answer is NaN and not the 0 that strtod
  // returned.
  SetRValueReal(result, *SkipWhiteSpace(p) == '\0' ? d : kStringNaN);
}

// The numeric value JS_ToNumber gives for a numeric kind, as a double.
double NumberOf(const RValue* v) {
  // Set to 0 first because JS_ToNumber leaves its result alone for kinds that have no number, such
  // as arrays. Those therefore count as 0 here.
  RValue n;
  SetRValueReal(&n, 0.0);
  JS_ToNumber(&n, v, 0);
  // The int64 case comes from hexadecimal text that does not fit 32 bits.
  return n.kind == VALUE_INT64 ? static_cast<double>(n.v64) : n.val;
}

// The named method of the object called with self = other = the object:
// 0 a primitive came back (in result), 1 not callable or no primitive,
// 2 a script exception is pending.
int TryConversionMethod(QVObjectBase* object, const char* name, RValue* result) {
  // Starts unset and is freed on the single way out, whether or not the lookup found something
  // callable.
  RValue method;
  SetRValueUnset(&method);
  JS_Get(object, &method, name);
  int status = JS_FAILED;
  if (JS_IsCallable(&method)) {
    auto* function = static_cast<FunctionObject*>(method.pObj);
    QVObjectBase* self = object;
    // A method bound to a struct runs with that struct as self. The object being converted is
    // still passed as other.
    if (GetRValueKind(&function->m_boundSelf) == VALUE_OBJECT && function->m_boundSelf.pObj != nullptr)
      self = function->m_boundSelf.pObj;
    RValue answer;
    SetRValueUndefined(&answer);
    PushContextStack(object);
    int call = CallMethod(self, object, &answer, function, 0, nullptr);
    // Popped straight after the call and before its outcome is examined, so the stack is level on
    // each of the three paths below.
    PopContextStack();
    if (call == JS_EXCEPTION) {
      FreeRValue(&answer);
      status = JS_EXCEPTION;
    } else if (IsPrimitiveKind(GetRValueKind(&answer))) {
      *result = answer;
      // The answer now belongs to result, which is why this branch does not free it.
      status = JS_DONE;
    } else {
      // An answer that is not primitive is dropped and status stays JS_FAILED, which lets
      // JS_Object_DefaultValue go on to its next step.
      FreeRValue(&answer);
    }
  }
  FreeRValue(&method);
  return status;
}

}  // namespace

bool JS_IsWhiteSpace(uint32_t c) {
  // Code points up to 0xA0 are settled without the category table: tab to carriage return, space
  // and no-break space. The other control codes in this range, such as 0x85, are not white space.
  if (c <= 0xA0) return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0xA0;
  // Wider than the separator categories alone. U+3000 passes as a space separator and U+FEFF as a
  // format character, so a byte order mark before a number is skipped.
  switch (Unicode_GetCategory(c)) {
    case UNICODE_MC:
    case UNICODE_ZS:
    case UNICODE_ZL:
    case UNICODE_ZP:
    case UNICODE_CC:
    case UNICODE_CF:
    case UNICODE_CS:
    case UNICODE_CO: return true;
    default: return false;
  }
}

// Text is judged by length, not content: "0" and "false" are both true, and just null or empty
// text is false. Unlike JS_ToNumber this runs no script, so there is no exception to pass on.
bool JS_ToBoolean(const RValue* value) {
  const uint32_t kind = GetRValueKind(value);
  switch (kind) {
    // NaN needs its own test because it compares unequal to 0.0 and would otherwise count as true.
    case VALUE_REAL: return !(value->val == 0.0 || std::isnan(value->val));
    case VALUE_INT32:
    case VALUE_REF: return value->v32 != 0;
    case VALUE_INT64: return value->v64 != 0;
    case VALUE_STRING: {
      const char* text = RValueStringText(value);
      return text != nullptr && text[0] != '\0';
    }
    case VALUE_UNDEFINED:
    case VALUE_NULL: return false;
    // A struct value is true without a look at pObj, so one that holds no object is true as well.
    case VALUE_OBJECT: return true;
    case VALUE_BOOL: return value->val != 0.0;
    default: QVError("unhandled type (%d) for JS_ToBoolean", static_cast<int>(kind)); return false;
  }
}

// Classifies without reporting anything, so it can be asked about a value of any kind.
// JS_IsCallable adds the error for the last two groups.
CallableKind JS_CallableKind(const RValue* value) {
  switch (GetRValueKind(value)) {
    case VALUE_OBJECT:
      return value->pObj != nullptr && value->pObj->m_kind == OBJECT_KIND_FUNCTION ? CallableKind::Method
                                                                                   : CallableKind::NotCallable;
    case VALUE_REAL:
    case VALUE_STRING:
    case VALUE_UNDEFINED:
    case VALUE_INT32:
    case VALUE_INT64:
    case VALUE_NULL:
    case VALUE_BOOL:
    case VALUE_REF:
    case VALUE_UNSET: return CallableKind::NotCallable;
    case VALUE_ARRAY:
    case VALUE_PTR:
    case VALUE_VEC3:
    case VALUE_VEC4:
    case VALUE_VEC44:
    case VALUE_ACCESSOR:
    case VALUE_ITERATOR: return CallableKind::Unhandled;
    default: return CallableKind::Unknown;
  }
}

bool JS_IsCallable(const RValue* value) {
  switch (JS_CallableKind(value)) {
    case CallableKind::Method: return true;
    case CallableKind::NotCallable: return false;
    case CallableKind::Unhandled:
    case CallableKind::Unknown: break;
  }
  QVError("unhandled type for JS_IsCallable %d", static_cast<int>(GetRValueKind(value)));
  return false;
}

// Only the object case can fail or raise a script exception, since it may call valueOf. Kinds
// without a number answer JS_DONE and leave result alone, so callers give result a value
// beforehand.
int JS_ToNumber(RValue* result, const RValue* value, uint8_t preferInt64) {
  switch (GetRValueKind(value)) {
    case VALUE_REAL:
    case VALUE_BOOL: SetRValueReal(result, value->val); return JS_DONE;
    case VALUE_INT32:
    case VALUE_REF: SetRValueReal(result, static_cast<double>(value->v32)); return JS_DONE;
    case VALUE_INT64: SetRValueReal(result, static_cast<double>(value->v64)); return JS_DONE;
    case VALUE_NULL: SetRValueReal(result, 0.0); return JS_DONE;
    case VALUE_UNDEFINED:
      // Undefined becomes zero bits under kind 0, the number kind, so it reads back as 0.0 and not
      // as NaN.
      result->v64 = 0;
      result->flags = 0;
      result->kind = 0;
      return JS_DONE;
    case VALUE_STRING: StringToNumber(result, RValueStringText(value), preferInt64); return JS_DONE;
    case VALUE_OBJECT: {
      // An instance stands for its id. The test comes before the primitive conversion, so valueOf
      // is not called on instances.
      if (RValueIsInstance(value)) {
        SetRValueReal(result, static_cast<double>(RValueInstanceId(value)));
        return JS_DONE;
      }
      RValue primitive;
      SetRValueUnset(&primitive);
      int status = F_JS_ToPrimitive(&primitive, value, VALUE_REAL);
      // The recursion ends after one step, because JS_DONE from F_JS_ToPrimitive means that
      // primitive has a primitive kind.
      if (status == JS_DONE) status = JS_ToNumber(result, &primitive, preferInt64);
      FreeRValue(&primitive);
      return status;
    }
    default:
      // Arrays, pointers, vectors, accessors, iterators and unset values have
      // no number: the result stays as it was.
      return JS_DONE;
  }
}

double JS_ToInteger(const RValue* value) {
  const double x = NumberOf(value);
  if (std::isnan(x)) return 0.0;
  if (std::isinf(x) || x == 0.0) return x;
  // Rounds toward zero by working on the magnitude and putting the sign back: -3.7 becomes 3.7,
  // then 3, then -3. A plain floor would give -4.
  return std::copysign(std::floor(std::fabs(x)), x);
}

int JS_ToUint32(RValue* result, const RValue* value) {
  RValue n;
  SetRValueReal(&n, 0.0);
  const int status = JS_ToNumber(&n, value, 0);
  // On failure result has not been touched, since the conversion went into n.
  if (status != JS_DONE) return status;
  const double x = n.kind == VALUE_INT64 ? static_cast<double>(n.v64) : n.val;
  uint32_t bits = 0;
  // The fraction is cut off and the low 32 bits are kept: -1 gives 4294967295 and 4294967298 gives
  // 2. The step through int64 is needed because C++ leaves a direct cast of a negative double to
  // an unsigned type undefined.
  if (!std::isnan(x) && !std::isinf(x) && x != 0.0) bits = static_cast<uint32_t>(DoubleToInt64Sat(std::trunc(x)));
  SetRValueReal(result, static_cast<double>(bits));
  return JS_DONE;
}

int JS_ToInt32(RValue* result, const RValue* value) {
  const int status = JS_ToUint32(result, value);
  if (status != JS_DONE) return status;
  // The upper half of the unsigned range stands for negative numbers: 4294967295 - 4294967296 =
  // -1, while 2147483647 stays as it is.
  if (result->val >= 2147483648.0) result->val -= 4294967296.0;
  return JS_DONE;
}

int F_JS_ToPrimitive(RValue* result, const RValue* value, int32_t hint) {
  const uint32_t kind = GetRValueKind(value);
  if (IsPrimitiveKind(kind)) {
    // When result is the value itself it already holds the answer, and the copy onto itself is
    // skipped. The hint plays no part for values that are already primitive.
    if (result != value) {
      *result = *value;
      CopyRValue(result, value);
    }
    return JS_DONE;
  }
  if (kind == VALUE_OBJECT) {
    // A struct value holding no object has no primitive form.
    if (value->pObj == nullptr) return JS_FAILED;
    return JS_Object_DefaultValue(value->pObj, result, hint);
  }
  // Arrays, pointers and the other remaining kinds are reported here, whereas a struct value
  // without an object fails silently above.
  QVError("unhandled type for F_JS_ToPrimitive (%d)", static_cast<int>(kind));
  return JS_FAILED;
}

int JS_Object_DefaultValue(QVObjectBase* object, RValue* result, int32_t hint) {
  if (object == nullptr) return JS_FAILED;
  bool wantString;
  if (hint == VALUE_REAL || hint == VALUE_INT32 || hint == VALUE_INT64) {
    wantString = false;
  } else if (hint == VALUE_STRING) {
    wantString = true;
  } else {
    wantString = object->m_class != nullptr && std::strcmp(object->m_class, "Date") == 0;
  }
  if (wantString) {
    const int status = TryConversionMethod(object, "toString", result);
    // Returns on an exception as well as on success, so valueOf is not called while an exception
    // is pending.
    if (status != JS_FAILED) return status;
    return TryConversionMethod(object, "valueOf", result);
  }
  // The number order asks valueOf alone and never falls back to toString. An object without a
  // usable valueOf becomes NaN and still answers JS_DONE, so it equals no number and JS_Compare
  // gives undefined for it.
  const int status = TryConversionMethod(object, "valueOf", result);
  if (status != JS_FAILED) return status;
  SetRValueReal(result, kQuietNaN);
  return JS_DONE;
}

char* JS_NumberToText(double value, char* buffer) {
  if (std::isnan(value)) return std::strcpy(buffer, "NaN");
  if (std::isinf(value)) return std::strcpy(buffer, value > 0 ? "Infinity" : "-Infinity");
  // Catches negative zero too, which is written without a sign.
  if (value == 0.0) return std::strcpy(buffer, "0");
  // Shortest round-trip digits in scientific layout: d[.ddd]e(+|-)xx.
  char sci[40];
  // Works on the magnitude, as the sign is written separately below. The last byte of sci is held
  // back because to_chars does not add a terminator.
  const auto conv = std::to_chars(sci, sci + sizeof(sci) - 1, std::fabs(value), std::chars_format::scientific);
  *conv.ptr = '\0';
  char digits[24];
  int n = 0;
  const char* p = sci;
  // Collects the digits without the point. 1234.5 arrives as "1.2345e+03", which gives the digits
  // 12345, n = 5 and e = 3 + 1 = 4.
  for (; *p != 'e' && *p != '\0'; ++p) {
    if (*p != '.' && n < 23) digits[n++] = *p;
  }
  digits[n] = '\0';
  const int e = (*p == 'e' ? std::atoi(p + 1) : 0) + 1;  // value = 0.d1d2...dn x 10^e
  char* out = buffer;
  if (value < 0) *out++ = '-';
  // Plain notation. With digits 12345 and e = 4 the point goes in before index 4, giving "1234.5".
  // For 1e20, n = 1 and e = 21, which still fits the limit of 21 and prints in full; 1e21 has e =
  // 22 and prints as "1e+21".
  if (e > 0 && e <= n + 20) {
    for (int i = 0; i < n; ++i) {
      if (i == e) *out++ = '.';
      *out++ = digits[i];
    }
    for (int i = n; i < e; ++i) *out++ = '0';
  } else if (e <= 0 && e >= -5) {
    *out++ = '0';
    *out++ = '.';
    // Small values get their leading zeros here. 0.001 has e = -2 and becomes "0." + "00" + "1".
    // The limit of -5 makes 0.000001 the last power of ten written this way, and 0.0000001 prints
    // as "1e-7".
    for (int i = 0; i < -e; ++i) *out++ = '0';
    for (int i = 0; i < n; ++i) *out++ = digits[i];
  } else {
    *out++ = digits[0];
    if (n > 1) {
      *out++ = '.';
      for (int i = 1; i < n; ++i) *out++ = digits[i];
    }
    // Undoes the + 1 in e to get back the scientific exponent. The sign is written by hand, so the
    // number after it has to be positive.
    out += std::snprintf(out, 8, "e%c%d", e - 1 >= 0 ? '+' : '-', std::abs(e - 1));
  }
  *out = '\0';
  return buffer;
}

int JS_ToString(RValue* result, const RValue* value) {
  // Built aside first: result may be the value itself.
  RValue out;
  SetRValueUnset(&out);
  int status = JS_DONE;
  const uint32_t kind = GetRValueKind(value);
  switch (kind) {
    case VALUE_STRING:
      out = *value;
      CopyRValue(&out, value);
      break;
    case VALUE_UNDEFINED: CreateRValueString(&out, "undefined"); break;
    case VALUE_NULL: CreateRValueString(&out, "null"); break;
    case VALUE_BOOL: CreateRValueString(&out, value->val == 0.0 ? "false" : "true"); break;
    case VALUE_REAL:
    case VALUE_INT32:
    case VALUE_INT64:
    case VALUE_REF: {
      char text[40];
      CreateRValueString(&out, JS_NumberToText(NumberOf(value), text));
      break;
    }
    case VALUE_OBJECT: {
      RValue primitive;
      SetRValueUnset(&primitive);
      status = F_JS_ToPrimitive(&primitive, value, VALUE_STRING);
      if (status == JS_DONE) {
        // primitive cannot be an object at this point, so the recursion goes one level deep.
        status = JS_ToString(&out, &primitive);
      } else if (status != JS_EXCEPTION) {
        status = JS_FAILED;
      }
      FreeRValue(&primitive);
      break;
    }
    // Arrays and the other kinds without a text form get this placeholder and still count as done.
    default: CreateRValueString(&out, "[[unknown]]"); break;
  }
  // The old content of result is freed, so result has to hold a valid value on entry; callers with
  // a fresh RValue make it unset first. On failure out is still unset and result ends up unset.
  FreeRValue(result);
  *result = out;
  return status;
}

bool JS_SameValue(const RValue* a, const RValue* b) {
  const uint32_t kind = GetRValueKind(a);
  // The kinds must match exactly: an int32 5 and a real 5 are not the same value here, though
  // JS_StrictEquals calls them equal.
  if (kind != GetRValueKind(b) || kind >= 16) return false;
  switch (kind) {
    case VALUE_REAL:
    case VALUE_INT32:
    case VALUE_INT64:
    case VALUE_REF: return NumericValue(a) == NumericValue(b);
    case VALUE_STRING: {
      const char* x = RValueStringText(a);
      const char* y = RValueStringText(b);
      // A string value without text counts as empty.
      return std::strcmp(x != nullptr ? x : "", y != nullptr ? y : "") == 0;
    }
    case VALUE_UNDEFINED:
    case VALUE_NULL: return true;
    case VALUE_OBJECT: return a->pObj == b->pObj;
    default: return false;
  }
}

bool JS_StrictEquals(const RValue* a, const RValue* b) {
  const uint32_t ka = GetRValueKind(a);
  const uint32_t kb = GetRValueKind(b);
  if (ka != kb) {
    // Numeric kinds and bools are compared by value across kinds, so true strictly equals 1. Text
    // against a number is unequal without any conversion.
    const auto numeric = [](uint32_t k) { return IsNumericKind(k) || k == VALUE_BOOL; };
    if (!numeric(ka) || !numeric(kb)) return false;
    return NumericValue(a) == NumericValue(b);
  }
  switch (ka) {
    case VALUE_UNDEFINED:
    case VALUE_NULL: return true;
    case VALUE_REAL:
    case VALUE_INT32:
    case VALUE_INT64:
    case VALUE_REF: return RValueToReal(a) == RValueToReal(b);
    case VALUE_BOOL: return a->val == b->val;
    case VALUE_STRING: {
      const char* x = RValueStringText(a);
      const char* y = RValueStringText(b);
      return std::strcmp(x != nullptr ? x : "", y != nullptr ? y : "") == 0;
    }
    case VALUE_OBJECT: return a->pObj == b->pObj;
    default: return false;
  }
}

// Works by recursion: each round turns one side into a number or a primitive until both sides suit
// JS_StrictEquals or no rule applies. For "5" == true, the bool becomes 1, then "5" becomes 5, and
// 5 against 1 gives 0.0.
int JS_AbstractEquals(double* result, const RValue* a, const RValue* b) {
  const uint32_t ka = GetRValueKind(a);
  const uint32_t kb = GetRValueKind(b);
  *result = 0.0;
  // Bools are not among the numeric kinds here, so a bool against a number takes the conversion
  // path below.
  if (ka == kb || (IsNumericKind(ka) && IsNumericKind(kb))) {
    *result = JS_StrictEquals(a, b) ? 1.0 : 0.0;
    return JS_DONE;
  }
  // Undefined and null equal each other but not 0: no conversion below applies to them on their
  // own.
  if ((ka == VALUE_UNDEFINED && kb == VALUE_NULL) || (ka == VALUE_NULL && kb == VALUE_UNDEFINED)) {
    *result = 1.0;
    return JS_DONE;
  }
  RValue converted;
  SetRValueUnset(&converted);
  const bool toNumberRight = (IsNumericKind(ka) && kb == VALUE_STRING) || kb == VALUE_BOOL;
  const bool toNumberLeft = (ka == VALUE_STRING && IsNumericKind(kb)) || ka == VALUE_BOOL;
  if (toNumberLeft || toNumberRight) {
    // A bool on the left is converted before one on the right.
    const bool left = ka == VALUE_BOOL || (!toNumberRight && toNumberLeft);
    SetRValueReal(&converted, 0.0);
    const int status = JS_ToNumber(&converted, left ? a : b, 0);
    if (status == JS_EXCEPTION) return status;
    if (status != JS_DONE) {
      QVError(left ? "Failed to convert left-hand-side of == to a number."
                   : "Failed to convert right-hand-side of == to a number.");
      return JS_FAILED;
    }
    // converted holds a plain number here and needs no freeing, unlike the primitive in the object
    // case below, which may be a string.
    return left ? JS_AbstractEquals(result, &converted, b) : JS_AbstractEquals(result, a, &converted);
  }
  const bool primitiveSide = [](uint32_t k) { return IsNumericKind(k) || k == VALUE_STRING; }(ka);
  const bool primitiveOther = IsNumericKind(kb) || kb == VALUE_STRING;
  // The object is converted with the number hint even against text, so its valueOf is used and
  // toString is not.
  if ((primitiveSide && kb == VALUE_OBJECT) || (ka == VALUE_OBJECT && primitiveOther)) {
    const bool left = ka == VALUE_OBJECT;
    const int status = F_JS_ToPrimitive(&converted, left ? a : b, VALUE_REAL);
    if (status == JS_EXCEPTION) return status;
    if (status != JS_DONE) {
      QVError(left ? "Failed to convert left-hand-side of == to a primitive."
                   : "Failed to convert right-hand-side of == to a primitive.");
      return JS_FAILED;
    }
    const int answer = left ? JS_AbstractEquals(result, &converted, b) : JS_AbstractEquals(result, a, &converted);
    FreeRValue(&converted);
    return answer;
  }
  // Remaining pairs, such as a struct against null, keep the 0.0 set at the start.
  return JS_DONE;
}

// leftFirst sets only the order in which the sides are converted, which scripts can notice because
// valueOf may run. The test itself is x < y either way.
int JS_Compare(RValue* result, const RValue* x, const RValue* y, bool leftFirst) {
  RValue px;
  RValue py;
  SetRValueUnset(&px);
  SetRValueUnset(&py);
  int sx;
  int sy;
  if (leftFirst) {
    sx = F_JS_ToPrimitive(&px, x, VALUE_REAL);
    // After an exception the other side is not converted, so no further script runs while it is
    // pending. JS_DONE merely fills the unused status.
    sy = sx == JS_EXCEPTION ? JS_DONE : F_JS_ToPrimitive(&py, y, VALUE_REAL);
  } else {
    sy = F_JS_ToPrimitive(&py, y, VALUE_REAL);
    sx = sy == JS_EXCEPTION ? JS_DONE : F_JS_ToPrimitive(&px, x, VALUE_REAL);
  }
  int status = JS_DONE;
  if (sx == JS_EXCEPTION || sy == JS_EXCEPTION) {
    status = JS_EXCEPTION;
  } else if (sx != JS_DONE || sy != JS_DONE) {
    QVError("Comparison failed to convert left argument to primitive value.");
    // Text order applies only when both sides are strings. "10" < "9" is then true, while "10"
    // against the number 9 compares 10 with 9 and is false.
    status = JS_FAILED;
  } else if (GetRValueKind(&px) != VALUE_STRING || GetRValueKind(&py) != VALUE_STRING) {
    const double a = NumberOf(&px);
    const double b = NumberOf(&py);
    if (std::isnan(a) || std::isnan(b)) {
      SetRValueUndefined(result);
    } else {
      bool less;
      if (a == b) {
        less = false;
      } else if (a == HUGE_VAL) {
        less = false;
      } else if (b == HUGE_VAL) {
        less = true;
      } else if (b == -HUGE_VAL) {
        less = false;
      } else if (a == -HUGE_VAL) {
        less = true;
      } else {
        less = a < b;
      }
      SetRValueReal(result, less ? 1.0 : 0.0);
    }
  } else {
    const char* a = RValueStringText(&px);
    const char* b = RValueStringText(&py);
    if (a == nullptr) a = "";
    if (b == nullptr) b = "";
    const size_t la = std::strlen(a);
    const size_t lb = std::strlen(b);
    bool less;
    // If y's text begins x's, or equals it, x is not less. The next branch is the reverse: "ab"
    // comes before "abc".
    if (lb <= la && std::memcmp(a, b, lb) == 0) {
      less = false;
    } else if (la < lb && std::memcmp(a, b, la) == 0) {
      less = true;
    } else {
      less = false;
      // Neither text begins the other here, so the first differing code point decides. "B" (66)
      // comes before "a" (97), as case and locale play no part.
      while (*a != '\0' && *b != '\0') {
        const uint32_t ca = DecodeCodePoint(&a);
        const uint32_t cb = DecodeCodePoint(&b);
        if (ca != cb) {
          less = ca < cb;
          break;
        }
      }
    }
    SetRValueReal(result, less ? 1.0 : 0.0);
  }
  // Both were made unset at the start, so freeing them holds for every path, including a side that
  // was not converted.
  FreeRValue(&px);
  FreeRValue(&py);
  return status;
}
