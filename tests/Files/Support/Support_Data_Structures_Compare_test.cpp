// The three-way value comparison across kinds.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "support/BuiltinCall.h"
#include "Files/Code/RefString.h"
#include "Files/Support/Support_Data_Structures.h"
#include "Files/Support/Support_Data_Structures_Compare.h"
#include "support/ObjectTestSupport.h"

namespace {

// Builds pairs of values of different kinds and checks what RValueCompare answers: 0 for equal, -1
// for less, 1 for greater and -2 where there is no order. Small helpers make a value of each kind,
// a table runs the pairs, and a second test covers unset values, which are reported as errors
// unless the other side is a string.
RValue Kind(uint32_t kind, int64_t bits) {
  RValue v;
  v.v64 = bits;
  v.flags = 0;
  v.kind = kind;
  return v;
}
RValue Num(double d) { return objtest::Number(d); }
// The cast to unsigned keeps the upper half of v64 zero: -1 is stored as 0x00000000FFFFFFFF, so
// the comparison must take the low 32 bits as signed.
RValue I32(int32_t i) { return Kind(VALUE_INT32, static_cast<uint32_t>(i)); }
RValue I64(int64_t i) { return Kind(VALUE_INT64, i); }
// A bool holds its value as a double, 1 or 0; only the kind differs from a number.
RValue Bool(bool b) {
  RValue v = Num(b ? 1 : 0);
  v.kind = VALUE_BOOL;
  return v;
}

TEST(RValueCompare, TableOfKindPairs) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  RValue s12 = objtest::String("12");
  RValue letters = objtest::String("abc");
  RValue sTrue = objtest::String("true");
  RValue sA = objtest::String("a");
  RValue sB = objtest::String("b");
  RValue nullText = Kind(VALUE_STRING, 0);
  RValue empty = objtest::String("");
  // These two ints merely lend their addresses to the struct values.
  int objA = 0, objB = 0;
  RValue pa = Kind(VALUE_OBJECT, reinterpret_cast<int64_t>(&objA));
  RValue pb = Kind(VALUE_OBJECT, reinterpret_cast<int64_t>(&objB));
  // The order of two locals in memory is not fixed, so the expected sign is worked out at run
  // time. The struct at the lower address compares as the greater one.
  const bool aLower = reinterpret_cast<uintptr_t>(&objA) < reinterpret_cast<uintptr_t>(&objB);
  const struct {
    const char* what;
    RValue a, b;
    // Swapping the sides does not always flip the sign: letters against 12, and undefined against
    // a string, give 1 both ways. 16777217 is 2^24 + 1, which a float cannot hold; rounded to
    // float it equals 16777216.
    int32_t expected;
  } cases[] = {
      {"0.1+0.2 vs 0.3", Num(0.1 + 0.2), Num(0.3), 0},
      {"1 vs 2", Num(1), Num(2), -1},
      {"NaN vs NaN", Num(nan), Num(nan), -2},
      {"+inf vs +inf", Num(inf), Num(inf), 0},
      {"+inf vs -inf", Num(inf), Num(-inf), 1},
      {"\"12\" vs 12", s12, Num(12), 0},
      {"12 vs \"12\"", Num(12), s12, 0},
      {"\"12\" vs int32 12", s12, I32(12), 0},
      {"letters vs 12", letters, Num(12), 1},
      {"12 vs letters", Num(12), letters, 1},
      {"16777217 vs int32 16777216", Num(16777217), I32(16777216), 0},
      {"int32 max vs -1", I32(2147483647), I32(-1), 1},
      {"int64 vs int32", I64(-5), I32(-5), 0},
      {"int64 order", I64(1LL << 40), I64(1), 1},
      {"bool vs number", Bool(true), Num(1), 0},
      {"\"true\" vs bool", sTrue, Bool(true), 0},
      {"undefined vs undefined", objtest::Undefined(), objtest::Undefined(), 0},
      {"undefined vs number", objtest::Undefined(), Num(1), -2},
      {"number vs undefined", Num(1), objtest::Undefined(), -2},
      {"undefined vs string", objtest::Undefined(), sA, 1},
      {"string vs undefined", sA, objtest::Undefined(), 1},
      {"a vs b", sA, sB, -1},
      {"no text vs empty", nullText, empty, 0},
      {"no text vs text", nullText, sA, 1},
      {"same struct", pa, pa, 0},
      {"different structs", pa, pb, aLower ? 1 : -1},
      {"number vs pointer", Num(1), Kind(VALUE_PTR, 0), -1},
      {"pointer vs number", Kind(VALUE_PTR, 0), Num(1), 1},
      {"array vs number", Kind(VALUE_ARRAY, 0), Num(1), 1},
      {"null array vs undefined", Kind(VALUE_ARRAY, 0), objtest::Undefined(), 0},
  };
  for (const auto& c : cases) EXPECT_EQ(RValueCompare(&c.a, &c.b, 1e-08), c.expected) << c.what;
  // In doubles 0.1 + 0.2 is slightly above 0.3. The table's epsilon of 1e-08 hides that; with 0.0
  // the left side is greater.
  EXPECT_EQ(RValueCompare(&cases[0].a, &cases[0].b, 0.0), 1) << "no epsilon";
  // The nested-structure marks are not part of the kind.
  RValue marked = Num(3);
  marked.kind |= DS_MARK_MAP;
  RValue three = Num(3);
  EXPECT_EQ(RValueCompare(&marked, &three, 0.0), 0);
  // Freed only now, since the table's entries refer to the same texts.
  for (RValue* v : {&s12, &letters, &sTrue, &sA, &sB, &empty}) FreeRValue(v);
}

TEST(RValueCompare, UnsetValuesAreReportedAndCompareEqual) {
  test::BuiltinCaller errors;
  RValue unset;
  SetRValueUnset(&unset);
  RValue one = Num(1);
  EXPECT_EQ(RValueCompare(&unset, &one, 1e-08), 0);
  // The unset value is tried on both sides, and each call adds its own report; the two are joined
  // by a bar below.
  EXPECT_EQ(RValueCompare(&one, &unset, 1e-08), 0);
  EXPECT_EQ(errors.TakeErrors(), "Cannot compare unset variables|Cannot compare unset variables");
  RValue text = objtest::String("x");
  EXPECT_EQ(RValueCompare(&unset, &text, 1e-08), 1) << "no report against a string";
  // TakeErrors also emptied the list above, so any text here would come from the string
  // comparison.
  EXPECT_EQ(errors.TakeErrors(), "");
  FreeRValue(&text);
}

}  // namespace
