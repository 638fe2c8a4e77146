// The text-to-number parsers: every cursor stays inside its text, failures
// are quiet unless asked to report, and each number's own text parses back
// to the same number. First input byte: the base for the grouped readers
// (2 + byte % 35) and, in bit 7, strict parsing; the rest is the text, and
// its first bytes are also read as the numbers to print and parse back.
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

#include "FuzzTarget.h"
#include "Files/Code/Code_Parse.h"
#include "Files/Code/RValue.h"
#include "Files/Code/RefString.h"
#include "Files/Option/Option_Main.h"
#include "Files/ScriptObject/KRL_Convert.h"

namespace {

void ResetNumbersState() { g_StrictNumberParsing = 0; }

void ParseText(const char* text, size_t length, int base) {
  const char* end = text + length;
  const char* cursor = text;
  ReadGroupedInt32(&cursor, base);
  FUZZ_CHECK(cursor >= text && cursor <= end);
  cursor = text;
  ReadGroupedInt64(&cursor, base);
  FUZZ_CHECK(cursor >= text && cursor <= end);

  int32_t i32;
  int64_t i64;
  double d;
  bool b;
  TryParseInt32(text, &i32);
  TryParseInt64(text, &i64);
  TryParseReal(text, &d);
  ParseBoolNoReport(text, &b);
  bool failed = false;
  StringToReal(text, false, &failed);
  StringToInt64(text, false, &failed);
  TryParseBool(text, false, &failed);
  // Reporting parsers: a report is a clean refusal.
  fuzz::Guarded([&] { StringToReal(text, true, &failed); });
  fuzz::Guarded([&] { StringToInt64(text, true, &failed); });
  fuzz::Guarded([&] { TryParseBool(text, true, &failed); });

  RValue value, number;
  CreateRValueString(&value, text);
  for (uint8_t preferInt64 : {0, 1}) {
    SetRValueUnset(&number);
    fuzz::Guarded([&] { JS_ToNumber(&number, &value, preferInt64); });
    FreeRValue(&number);
  }
  FreeRValue(&value);
}

void CheckPrintedNumbers(const uint8_t* bytes, size_t size) {
  if (size < 8) return;
  int64_t i64;
  double d;
  memcpy(&i64, bytes, 8);
  memcpy(&d, bytes, 8);
  char text[64];
  int64_t back64 = 0;
  snprintf(text, sizeof text, "%" PRId64, i64);
  FUZZ_CHECK(TryParseInt64(text, &back64) && back64 == i64);
  int32_t back32 = 0;
  snprintf(text, sizeof text, "%" PRId32, static_cast<int32_t>(i64));
  FUZZ_CHECK(TryParseInt32(text, &back32) && back32 == static_cast<int32_t>(i64));
  if (!std::isfinite(d)) return;
  double real = 0.0;
  snprintf(text, sizeof text, "%.17g", d);
  FUZZ_CHECK(TryParseReal(text, &real) && memcmp(&real, &d, 8) == 0);
  char shortest[64];
  JS_NumberToText(d, shortest);
  FUZZ_CHECK(TryParseReal(shortest, &real) && (real == d || (d == 0 && real == 0)));
}

}  // namespace

KOVRA_FUZZ_TARGET(numbers) {
  if (size < 1) return;
  const int base = 2 + data[0] % 35;
  g_StrictNumberParsing = (data[0] & 0x80) != 0;
  // An exact-size copy ending at its terminator, so reading on is caught.
  size_t length = size - 1;
  if (const void* zero = memchr(data + 1, 0, length)) length = static_cast<const uint8_t*>(zero) - (data + 1);
  std::unique_ptr<char[]> text(new char[length + 1]);
  memcpy(text.get(), data + 1, length);
  text[length] = '\0';
  fuzz::Guarded([&] {
    ParseText(text.get(), length, base);
    CheckPrintedNumbers(data + 1, size - 1);
  });
  ResetNumbersState();
}
