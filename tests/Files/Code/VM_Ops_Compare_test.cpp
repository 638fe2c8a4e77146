// set: tolerance, mixed numeric types, strings against numbers and strings,
// identity of arrays and structs, undefined, infinities and NaN.
#include <cmath>
#include <functional>
#include <limits>

#include "support/OpsTest.h"
#include "support/StateGuard.h"

namespace opstest {
namespace {

using CompareOps = OpsTest;

// Checks the interpreter's compare instructions by running them one at a time on a small operand
// stack and reading back the int32 they leave. A test pushes a, then b, and names an instruction
// whose first type letter belongs to b, on top, and whose second belongs to a: after s("10") and
// d(9), "set.d.s gt" asks whether "10" is greater than 9. RunTrapped must answer 0 before a result
// is read. Tables hold the expected results and reports, while refused operands go through
// RunFaults.
struct Case {
  const char* what;
  std::function<void(OpStack&)> push;  // a first, then b
  const char* instruction;
  int32_t expected;
  // The reports expected, in order; an empty list demands that the comparison stays quiet.
  std::vector<std::string> messages;
};

TEST_F(CompareOps, ComparisonsByPair) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Only the addresses of these two ints matter. arrayA and structA share the address of first, so
  // comparing them gives 1 although their kinds differ, while arrayB has an address of its own.
  static int first, second;
  const RValue arrayA = Bits(VALUE_ARRAY, reinterpret_cast<intptr_t>(&first));
  const RValue arrayB = Bits(VALUE_ARRAY, reinterpret_cast<intptr_t>(&second));
  const RValue structA = Bits(VALUE_OBJECT, reinterpret_cast<intptr_t>(&first));
  const RValue undefined = Bits(VALUE_UNDEFINED, 0);
  // 1 and 1.000001 differ by 0.000001 and count as equal, while 1.00002 is 0.00002 away and does
  // not. INT64_MAX and INT64_MAX - 1 round to the same double, so gt can give 1 only if they are
  // compared as integers. Text that is no number is quietly unequal to one under eq and ne, but an
  // ordering reports it and goes on with 0: "x" becomes 0, and 3 > 0 gives 1.
  const Case cases[] = {
      {"0.1 + 0.2 equals 0.3", [](OpStack& s) { s.d(0.1 + 0.2).d(0.3); }, "set.d.d eq", 1, {}},
      {"1 is not 1.00002", [](OpStack& s) { s.d(1).d(1.00002); }, "set.d.d eq", 0, {}},
      {"within tolerance is not less", [](OpStack& s) { s.d(1).d(1.000001); }, "set.d.d lt", 0, {}},
      {"within tolerance is less or equal both ways", [](OpStack& s) { s.d(1.000001).d(1); }, "set.d.d le", 1, {}},
      {"greater", [](OpStack& s) { s.d(3).d(2); }, "set.d.d gt", 1, {}},
      {"greater or equal", [](OpStack& s) { s.d(2).d(2); }, "set.d.d ge", 1, {}},
      {"not equal", [](OpStack& s) { s.d(2).d(3); }, "set.d.d ne", 1, {}},
      {"an unknown code gives false", [](OpStack& s) { s.d(2).d(2); }, "set.d.d 7", 0, {}},
      {"int32 3 less than int64 4", [](OpStack& s) { s.i(3).l(4); }, "set.l.i lt", 1, {}},
      {"int64 extremes subtract as integers", [](OpStack& s) { s.l(INT64_MAX).l(INT64_MAX - 1); }, "set.l.l gt", 1, {}},
      {"raw bool with a number", [](OpStack& s) { s.b(1).d(1); }, "set.d.b eq", 1, {}},
      {"bool value is a number", [](OpStack& s) { s.v(Value(VALUE_BOOL, 1)).i(1); }, "set.i.v eq", 1, {}},
      {"a number value against a raw double", [](OpStack& s) { s.v(Value(VALUE_REAL, 5)).d(4); }, "set.d.v gt", 1, {}},
      {"string 10 greater than 9", [](OpStack& s) { s.s("10").d(9); }, "set.d.s gt", 1, {}},
      {"string abc equal to 0 is false, quietly", [](OpStack& s) { s.s("abc").d(0); }, "set.d.s eq", 0, {}},
      {"string abc not equal to 0, quietly", [](OpStack& s) { s.s("abc").d(0); }, "set.d.s ne", 1, {}},
      {"string abc less than 1 reports, then compares 0 < 1",
       [](OpStack& s) { s.s("abc").d(1); },
       "set.d.s lt",
       1,
       {"unable to convert string \"abc\" to float"}},
      {"string against an int parses an integer",
       [](OpStack& s) { s.i(3).v(StringValue("x")); },
       "set.v.i gt",
       1,
       {"unable to convert string \"x\" to int64"}},
      {"string against a bool", [](OpStack& s) { s.b(1).s("true"); }, "set.s.b eq", 1, {}},
      {"string against a bool, ordering",
       [](OpStack& s) { s.b(1).s("what"); },
       "set.s.b gt",
       1,
       {"unable to convert string \"what\" to bool"}},
      {"equal texts", [](OpStack& s) { s.s("abc").v(StringValue("abc")); }, "set.v.s eq", 1, {}},
      {"texts of different lengths", [](OpStack& s) { s.s("abc").s("ab"); }, "set.s.s eq", 0, {}},
      {"texts order byte by byte", [](OpStack& s) { s.s("abd").s("abc"); }, "set.s.s gt", 1, {}},
      {"a null string is empty", [](OpStack& s) { s.s(nullptr).s(""); }, "set.s.s le", 1, {}},
      {"the same array", [&](OpStack& s) { s.v(arrayA).v(arrayA); }, "set.v.v eq", 1, {}},
      {"different arrays are not equal", [&](OpStack& s) { s.v(arrayA).v(arrayB); }, "set.v.v ne", 1, {}},
      {"a struct compares by address", [&](OpStack& s) { s.v(structA).v(arrayA); }, "set.v.v eq", 1, {}},
      {"undefined equals undefined", [&](OpStack& s) { s.v(undefined).v(undefined); }, "set.v.v eq", 1, {}},
      {"undefined is not 0", [&](OpStack& s) { s.v(undefined).d(0); }, "set.d.v ne", 1, {}},
      {"undefined is not less than 0", [&](OpStack& s) { s.v(undefined).d(0); }, "set.d.v lt", 0, {}},
      {"a string is not an array", [&](OpStack& s) { s.s("a").v(arrayA); }, "set.v.s eq", 0, {}},
      {"infinity equals infinity", [&](OpStack& s) { s.d(inf).d(inf); }, "set.d.d eq", 1, {}},
      {"infinity is greater than a number", [&](OpStack& s) { s.d(inf).d(1e300); }, "set.d.d gt", 1, {}},
      {"opposite infinities are unequal", [&](OpStack& s) { s.d(inf).d(-inf); }, "set.d.d eq", 0, {}},
      {"NaN is not equal to NaN", [&](OpStack& s) { s.d(nan).d(nan); }, "set.d.d eq", 0, {}},
      {"NaN makes not equal true", [&](OpStack& s) { s.d(nan).d(nan); }, "set.d.d ne", 1, {}},
      {"NaN is less than nothing", [&](OpStack& s) { s.d(nan).d(1); }, "set.d.d lt", 0, {}},
      {"NaN is not greater or equal", [&](OpStack& s) { s.v(Value(VALUE_REAL, nan)).d(1); }, "set.d.v ge", 0, {}},
      {"number values within tolerance are equal",
       [](OpStack& s) { s.v(Value(VALUE_REAL, 1)).v(Value(VALUE_REAL, 1.000001)); },
       "set.v.v eq",
       1,
       {}},
      {"infinite number values are equal",
       [&](OpStack& s) { s.v(Value(VALUE_REAL, inf)).v(Value(VALUE_REAL, inf)); },
       "set.v.v eq",
       1,
       {}},
      {"an int32 below a number value", [](OpStack& s) { s.i(2).v(Value(VALUE_REAL, 2.5)); }, "set.v.i lt", 1, {}},
  };
  for (const Case& c : cases) {
    // A fresh log for each case keeps the reports of one case out of the next one's list.
    ErrorLog log;
    OpStack s;
    c.push(s);
    // A run that does not answer 0 ends the test here, since there may be no result on the stack
    // to read.
    ASSERT_EQ(RunTrapped(s, c.instruction), 0) << c.what << " " << log.Joined();
    // Four bytes are one int32: both operands have been popped, whatever their sizes, and the
    // result alone remains.
    EXPECT_EQ(s.Depth(), 4) << c.what;
    EXPECT_EQ(s.I(), c.expected) << c.what;
    EXPECT_EQ(log.messages, c.messages) << c.what << " " << log.Joined();
  }
}

// Each comparison of two reals, a against b, where a is clearly below b,
// within the tolerance below or above it, and clearly above, as raw doubles
// and as number values.
TEST_F(CompareOps, EveryComparisonOfRealsOnEverySideOfTheTolerance) {
  // The four results follow a from 0.5 through 0.999999 and 1.000001 to 1.5, with b fixed at 1.
  struct Row {
    const char* comparison;
    int32_t below, withinBelow, withinAbove, above;
  };
  // Inside the tolerance a counts as equal to b, so le, eq and ge hold in both middle columns and
  // lt, ne and gt in neither.
  const Row rows[] = {
      {"lt", 1, 0, 0, 0}, {"le", 1, 1, 1, 0}, {"eq", 0, 1, 1, 0},
      {"ne", 1, 0, 0, 1}, {"ge", 0, 1, 1, 1}, {"gt", 0, 0, 0, 1},
  };
  for (const Row& row : rows) {
    const std::pair<double, int32_t> sides[] = {
        {0.5, row.below}, {0.999999, row.withinBelow}, {1.000001, row.withinAbove}, {1.5, row.above}};
    for (const auto& [a, expected] : sides) {
      for (const char* types : {"set.d.d ", "set.v.v "}) {
        OpStack s;
        // The fifth character tells the operand form: 'd' in "set.d.d " for raw doubles, 'v' in
        // "set.v.v " for number values.
        if (types[4] == 'd') s.d(a).d(1);
        else s.v(Value(VALUE_REAL, a)).v(Value(VALUE_REAL, 1));
        const std::string instruction = std::string(types) + row.comparison;
        ASSERT_EQ(RunTrapped(s, instruction.c_str()), 0) << instruction;
        EXPECT_EQ(s.I(), expected) << a << " " << instruction << " 1";
      }
    }
  }
}

TEST_F(CompareOps, TheToleranceIsTheGameSetting) {
  test::StateGuard guard;
  // 1 and 1.4 differ by 0.4, which is within 0.5 but far outside the default of 0.00001, so eq
  // gives 1 only if the handler uses this setting.
  g_CompareEpsilon = 0.5;
  OpStack s;
  s.d(1).d(1.4);
  ASSERT_EQ(RunTrapped(s, "set.d.d eq"), 0);
  EXPECT_EQ(s.I(), 1);
  EXPECT_EQ(kDefaultCompareEpsilon, 0.00001);
}

TEST_F(CompareOps, Faults) {
  // 16 is not the address of a real array, so an ordering has to be refused by the kind alone,
  // before anything is read through the pointer.
  const RValue array = Bits(VALUE_ARRAY, 16);
  // The number in the malformed report tells the operands apart: 1 for b and 2 for a. In the last
  // case b is a good string, so the fault is found in a.
  const FaultCase cases[] = {
      {"ordering arrays", [&](OpStack& s) { s.v(array).v(array); }, "set.v.v lt", {"illegal array use"}},
      {"ordering an array with a number", [&](OpStack& s) { s.d(1).v(array); }, "set.v.d ge", {"illegal array use"}},
      {"malformed b",
       [](OpStack& s) { s.d(1).v(Bits(VALUE_ACCESSOR, 0)); },
       "set.v.d eq",
       {"DoSet :1: Malformed variable"}},
      {"malformed a",
       [](OpStack& s) { s.v(Bits(VALUE_NULL, 0)).v(StringValue("released")); },
       "set.v.v eq",
       {"DoSet :2: Malformed variable"}},
  };
  RunFaults(cases, sizeof cases / sizeof cases[0]);
}

}  // namespace
}  // namespace opstest
