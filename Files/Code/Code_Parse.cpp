/*
 * Turns script text into 32-bit, 64-bit, real and boolean values. A prefix picks the base, a
 * grouped reader consumes digits and moves a cursor, and the caller judges success from where that
 * cursor stopped. Reals hand prefixed text to the 64-bit parser, and booleans try the real parser
 * before the two words. The wrappers below add a failure flag and an optional error report, and
 * still return whatever part was read.
 */
#include "Files/Code/Code_Parse.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "Files/Code/Code_Convert.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/RValue.h"
#include "Files/Code/RefString.h"
#include "Files/Option/Option_Main.h"

namespace {

// The runner's C library reads "long" as 32 bits: saturate a 64-bit read.
int32_t ClampToInt32(long long v) {
  if (v > INT32_MAX) return INT32_MAX;
  if (v < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(v);
}

// A group after underscores must start with a digit of the base; letters
// count only in capitals.
bool StartsGroup(char c, int base) {
  if (c >= '0' && c <= '9') return c - '0' < base;
  if (c >= 'A' && c <= 'Z') return c - 'A' + 10 < base;
  return false;
}

// Picks the base from the first two characters and skips the prefix.
int BaseOf(const char*& p) {
  if (p[0] == '0' && p[1] == 'b') {
    p += 2;
    return 2;
  }
  if (p[0] == '0' && p[1] == 'x') {
    p += 2;
    return 16;
  }
  return 10;
}

// Unsigned multiplication wraps modulo 2^64, so a long group cannot cause signed overflow; n of 0
// gives 1.
uint64_t PowWrap(uint64_t base, long n) {
  uint64_t r = 1;
  while (n-- > 0) r *= base;
  return r;
}

}  // namespace

int32_t ReadGroupedInt32(const char** cursor, int base) {
  const char* p = *cursor;
  char* end = nullptr;
  errno = 0;
  int32_t value = ClampToInt32(std::strtoll(p, &end, base));
  p = end;
  while (*p == '_') {
    const char* q = p;
    while (*q == '_') ++q;
    // The cursor stays on the first underscore of this run, so "12_" yields 12 with "_" left over
    // for the caller to judge.
    if (!StartsGroup(*q, base)) break;
    long long g = std::strtoll(q, &end, base);
    // Leading zeros count towards the shift: "1_05" has n = 2, giving 1 * 100 + 5 = 105.
    long n = static_cast<long>(end - q);
    double scaled = static_cast<double>(value) * std::pow(static_cast<double>(base), static_cast<double>(n));
    int32_t head = DoubleToInt32Sat(scaled);
    // The sum is made in unsigned arithmetic, where passing the 32-bit range wraps instead of
    // being undefined.
    value = static_cast<int32_t>(static_cast<uint32_t>(head) + static_cast<uint32_t>(static_cast<uint64_t>(g)));
    p = end;
  }
  *cursor = p;
  return value;
}

int64_t ReadGroupedInt64(const char** cursor, int base) {
  const char* p = *cursor;
  char* end = nullptr;
  errno = 0;
  uint64_t value = static_cast<uint64_t>(std::strtoll(p, &end, base));
  p = end;
  while (*p == '_') {
    const char* q = p;
    while (*q == '_') ++q;
    if (!StartsGroup(*q, base)) break;
    long long g = std::strtoll(q, &end, base);
    long n = static_cast<long>(end - q);
    // Unlike the 32-bit reader this never goes through a double, which would lose low digits above
    // 2^53.
    value = value * PowWrap(static_cast<uint64_t>(base), n) + static_cast<uint64_t>(g);
    p = end;
  }
  *cursor = p;
  return static_cast<int64_t>(value);
}

bool TryParseInt32(const char* text, int32_t* out) {
  *out = 0;
  if (text == nullptr) return false;
  const char* p = text;
  int base = BaseOf(p);
  const char* start = p;
  *out = ReadGroupedInt32(&p, base);
  // A bare "0x" fails because no digit moved p past start. The whole text must be used here,
  // whatever g_StrictNumberParsing says.
  return p > start && *p == '\0';
}

bool TryParseInt64(const char* text, int64_t* out) {
  *out = 0;
  if (text == nullptr) return false;
  const char* p = text;
  int base = BaseOf(p);
  const char* start = p;
  *out = ReadGroupedInt64(&p, base);
  return p > start && (!g_StrictNumberParsing || *p == '\0');
}

bool TryParseReal(const char* text, double* out) {
  *out = 0.0;
  if (text == nullptr) return false;
  // strtod would stop at the 'b' of "0b101" and read 0, and it knows no digit groups.
  if (text[0] == '0' && (text[1] == 'b' || text[1] == 'x')) {
    int64_t v = 0;
    bool ok = TryParseInt64(text, &v);
    *out = static_cast<double>(v);
    return ok;
  }
  char* end = nullptr;
  const char* start = text;
  *out = std::strtod(text, &end);
  // strtod leaves end at text when it finds no number; only then is the reference form tried, so
  // "ref 12" reads as 12.
  if (end == text) {
    if (std::strncmp(text, "ref ", 4) != 0) return false;
    start = text + 4;
    *out = std::strtod(start, &end);
  }
  return end > start && (!g_StrictNumberParsing || *end == '\0');
}

// Numbers win over words, and the threshold is strict: "0.5" is false, "0.51" is true.
bool ParseBoolNoReport(const char* text, bool* out) {
  *out = false;
  if (text == nullptr) return false;
  double d = 0.0;
  if (TryParseReal(text, &d)) {
    *out = d > 0.5;
    return true;
  }
  if (strcasecmp(text, "true") == 0) {
    *out = true;
    return true;
  }
  return strcasecmp(text, "false") == 0;
}

double StringToReal(const char* text, bool report, bool* failed) {
  double d = 0.0;
  bool ok = TryParseReal(text, &d);
  // Stored before the report, so the caller's flag is right even when QVError unwinds.
  if (failed) *failed = !ok;
  if (!ok && report) QVError("unable to convert string \"%s\" to float", text ? text : "");
  return d;
}

int64_t StringToInt64(const char* text, bool report, bool* failed) {
  int64_t v = 0;
  bool ok = TryParseInt64(text, &v);
  if (failed) *failed = !ok;
  if (!ok && report) QVError("unable to convert string \"%s\" to int64", text ? text : "");
  return v;
}

// Returns the parsed value, not success: "false" and unreadable text both give false, and only
// *failed tells them apart.
bool TryParseBool(const char* text, bool report, bool* failed) {
  bool b = false;
  bool ok = ParseBoolNoReport(text, &b);
  if (failed) *failed = !ok;
  if (!ok) {
    if (report) QVError("unable to convert string \"%s\" to bool", text ? text : "");
    return false;
  }
  return b;
}

bool ConvertStringValueToReal(RValue** input, RValue* storage, uint8_t* typeA, uint8_t* typeB, uint8_t type,
                              VMExecContext* ctx, const char* message) {
  RValue* in = *input;
  const char* text = RValueStringText(in);
  double d = 0.0;
  bool ok = TryParseReal(text, &d);
  if (!ok) QVError("unable to convert string \"%s\" to float", text);
  // The text belongs to the input's string, so it is parsed and quoted in the error before this
  // release.
  FreeRValue(in);
  in->kind = VALUE_UNDEFINED;
  in->v64 = 0;
  storage->val = d;
  storage->flags = 0;
  storage->kind = VALUE_REAL;
  *input = storage;
  *typeA = type;
  *typeB = type;
  // Raised last, when the operand and both type bytes already agree, since the error may unwind.
  if (!ok) VMError(ctx, "%s", message ? message : "");
  return ok;
}
