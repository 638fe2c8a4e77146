// add, sub, mul, div, rem and mod: the result type and size of each operand
// pair, the string pairs, division by zero and the operand messages.
#include <cmath>
#include <functional>
#include <limits>

#include "support/OpsTest.h"
#include "support/ReportCapture.h"

namespace opstest {
namespace {

using ArithOps = OpsTest;

// What a result is: a raw double, int32 or int64, or a 16-byte value.
enum Shape { RAW_D, RAW_I, RAW_L, WIDE };

// One arithmetic case with its expected result. Only the field that matches the shape is compared,
// so the rows fill the others with 0.
struct TypedCase {
  const char* what;
  std::function<void(OpStack&)> push;  // a first, then b
  // The suffixes name the operand types from the top of the stack down, so b comes before a:
  // "div.i.d" divides a double a by an int32 b.
  const char* instruction;
  Shape shape;
  uint32_t kind;  // WIDE only
  // An int32 expectation also travels in this field, since a double holds every int32 exactly,
  // INT32_MIN included.
  double real;  // RAW_D, RAW_I, WIDE numbers
  // Kept apart from real because a double cannot represent every int64 exactly.
  int64_t bits;  // RAW_L, WIDE int64
};

// Checks the size of the result before its content, because the depth in bytes is what shows which
// type the handler pushed: 4 for an int32, 8 for a double or int64, 16 for a value. A raw double
// and a raw int64 have the same depth and are told apart only by the number read back.
void CheckTyped(const TypedCase& c, const OpStack& s) {
  switch (c.shape) {
    case RAW_D:
      EXPECT_EQ(s.Depth(), 8) << c.what;
      EXPECT_DOUBLE_EQ(s.D(), c.real) << c.what;
      break;
    case RAW_I:
      EXPECT_EQ(s.Depth(), 4) << c.what;
      EXPECT_EQ(s.I(), static_cast<int32_t>(c.real)) << c.what;
      break;
    case RAW_L:
      EXPECT_EQ(s.Depth(), 8) << c.what;
      EXPECT_EQ(s.L(), c.bits) << c.what;
      break;
    case WIDE: {
      EXPECT_EQ(s.Depth(), 16) << c.what;
      RValue v = s.V();
      // The kind decides which field is read below, so a wrong one ends the check here. The
      // assertion leaves only this function, and the caller's loop goes on with the next case.
      ASSERT_EQ(GetRValueKind(&v), c.kind) << c.what;
      // The kind alone does not settle it: a computed value must also carry no flags.
      EXPECT_EQ(v.flags, 0u) << c.what;
      if (c.kind == VALUE_INT64) {
        EXPECT_EQ(v.v64, c.bits) << c.what;
      } else if (c.kind == VALUE_INT32) {
        EXPECT_EQ(v.v32, static_cast<int32_t>(c.real)) << c.what;
      } else {
        EXPECT_DOUBLE_EQ(v.val, c.real) << c.what;
      }
      break;
    }
  }
}

// Pins both the arithmetic and the type each pair yields. In this instruction set rem is the whole
// quotient and mod is the remainder: 7 rem 2 gives 3, while -7 mod 3 gives -1, with the sign of a.
// One value operand is enough to make the result a 16-byte value.
TEST_F(ArithOps, ResultTypeAndSizeFollowTheOperandPair) {
  const double inf = std::numeric_limits<double>::infinity();
  // Some numbers are picked to tell two readings apart. For 7 rem 2.9 the divisor is first cut to
  // 2, giving 3; dividing 7 by 2.9 first would give 2. A double plus an int64 stays a double, yet
  // 9.5 rem an int64 2 is the int64 4. Adding the string "2.7" to 1 gives 3, not 3.7. INT64_MAX
  // times 2 wraps to -2.
  const TypedCase cases[] = {
      {"int32 7 div 2 stays int32", [](OpStack& s) { s.i(7).i(2); }, "div.i.i", RAW_I, 0, 3, 0},
      {"7.0 div 2 is real", [](OpStack& s) { s.d(7).i(2); }, "div.i.d", RAW_D, 0, 3.5, 0},
      {"double divide by zero is IEEE", [](OpStack& s) { s.d(1).d(0); }, "div.d.d", RAW_D, 0, inf, 0},
      {"int32 minimum div -1 wraps", [](OpStack& s) { s.i(INT32_MIN).i(-1); }, "div.i.i", RAW_I, 0, INT32_MIN, 0},
      {"7 rem 2 as doubles", [](OpStack& s) { s.d(7).d(2); }, "rem.d.d", RAW_D, 0, 3, 0},
      {"-7 rem 2 truncates toward zero", [](OpStack& s) { s.d(-7).d(2); }, "rem.d.d", RAW_D, 0, -3, 0},
      {"int32 -7 rem 2", [](OpStack& s) { s.i(-7).i(2); }, "rem.i.i", RAW_I, 0, -3, 0},
      {"int32 rem double: 32-bit quotient as double", [](OpStack& s) { s.i(7).d(2.9); }, "rem.d.i", RAW_D, 0, 3, 0},
      {"double rem int64 gives int64", [](OpStack& s) { s.d(9.5).l(2); }, "rem.l.d", RAW_L, 0, 0, 4},
      {"int32 -7 mod 3 keeps the sign of a", [](OpStack& s) { s.i(-7).i(3); }, "mod.i.i", RAW_I, 0, -1, 0},
      {"5.5 mod 2", [](OpStack& s) { s.d(5.5).d(2); }, "mod.d.d", RAW_D, 0, 1.5, 0},
      {"int64 mod int32", [](OpStack& s) { s.l(-9).i(4); }, "mod.i.l", RAW_L, 0, 0, -1},
      {"int32 plus int64 is int64", [](OpStack& s) { s.i(1).l(0x100000000ll); }, "add.l.i", RAW_L, 0, 0, 0x100000001ll},
      {"double plus int64 is double", [](OpStack& s) { s.d(0.5).l(2); }, "add.l.d", RAW_D, 0, 2.5, 0},
      {"int32 add wraps", [](OpStack& s) { s.i(INT32_MAX).i(1); }, "add.i.i", RAW_I, 0, INT32_MIN, 0},
      {"sub is a minus b", [](OpStack& s) { s.i(2).i(5); }, "sub.i.i", RAW_I, 0, -3, 0},
      {"int64 mul wraps", [](OpStack& s) { s.l(INT64_MAX).l(2); }, "mul.l.l", RAW_L, 0, 0, -2},
      {"a script value makes the result a value", [](OpStack& s) { s.i(6).v(Value(VALUE_REAL, 1.5)); }, "mul.v.i", WIDE,
       VALUE_REAL, 9, 0},
      {"int32 values stay int32", [](OpStack& s) { s.v(Int32Value(40)).v(Int32Value(2)); }, "add.v.v", WIDE,
       VALUE_INT32, 42, 0},
      {"bool values count as numbers", [](OpStack& s) { s.v(Value(VALUE_BOOL, 1)).v(Value(VALUE_REAL, 2)); }, "add.v.v",
       WIDE, VALUE_REAL, 3, 0},
      {"int64 value with a double", [](OpStack& s) { s.v(Bits(VALUE_INT64, 10)).d(4); }, "div.d.v", WIDE, VALUE_REAL,
       2.5, 0},
      {"real plus a string holding 2.7 truncates it", [](OpStack& s) { s.d(1).s("2.7"); }, "add.s.d", RAW_D, 0, 3, 0},
      {"int32 plus a numeric string value", [](OpStack& s) { s.i(5).v(StringValue("12")); }, "add.v.i", WIDE,
       VALUE_INT32, 17, 0},
      {"sub parses a string value", [](OpStack& s) { s.d(10).v(StringValue("4")); }, "sub.v.d", WIDE, VALUE_REAL, 6, 0},
      {"rem parses a raw string", [](OpStack& s) { s.d(9).s("2"); }, "rem.s.d", RAW_D, 0, 4, 0},
      {"two number values", [](OpStack& s) { s.v(Value(VALUE_REAL, 1.5)).v(Value(VALUE_REAL, 2.25)); }, "add.v.v", WIDE,
       VALUE_REAL, 3.75, 0},
      {"a number value minus an int32", [](OpStack& s) { s.v(Value(VALUE_REAL, 2.5)).i(3); }, "sub.i.v", WIDE,
       VALUE_REAL, -0.5, 0},
      {"an int32 times a bool value", [](OpStack& s) { s.i(4).v(Value(VALUE_BOOL, 1)); }, "mul.v.i", WIDE, VALUE_REAL,
       4, 0},
      {"a number value divided by a zero value is IEEE",
       [&](OpStack& s) { s.v(Value(VALUE_REAL, -1)).v(Value(VALUE_REAL, 0)); }, "div.v.v", WIDE, VALUE_REAL, -inf, 0},
  };
  for (const TypedCase& c : cases) {
    // Each case gets its own log and stack, so a message or a leftover operand cannot carry over
    // into the next one.
    ErrorLog log;
    OpStack s;
    c.push(s);
    ASSERT_EQ(RunTrapped(s, c.instruction), 0) << c.what << " " << log.Joined();
    // A return of 0 does not prove a quiet run, because a reported parse failure can return 0 as
    // well; the log has to be empty too.
    EXPECT_TRUE(log.messages.empty()) << c.what << " " << log.Joined();
    CheckTyped(c, s);
  }
}

// A case whose result is text, returned either inside a 16-byte value or as a bare string pointer.
struct StringCase {
  const char* what;
  std::function<void(OpStack&)> push;
  const char* instruction;
  // True when an operand is a value, which makes the result a value; false when the result is an
  // 8-byte string pointer.
  bool wide;
  const char* text;
};

// Adding two strings joins them with a in front. In a product the count is a and the text is b, so
// 2 times "ab" gives "abab", and a count of zero or less gives an empty string.
TEST_F(ArithOps, StringPairsJoinAndRepeatText) {
  const StringCase cases[] = {
      {"two raw strings join", [](OpStack& s) { s.s("ab").s("cd"); }, "add.s.s", false, "abcd"},
      {"two string values join", [](OpStack& s) { s.v(StringValue("x")).v(StringValue("yz")); }, "add.v.v", true,
       "xyz"},
      {"a null raw string joins as empty", [](OpStack& s) { s.s(nullptr).s("q"); }, "add.s.s", false, "q"},
      {"2 times ab", [](OpStack& s) { s.d(2).s("ab"); }, "mul.s.d", false, "abab"},
      {"int32 3 times a value", [](OpStack& s) { s.i(3).v(StringValue("ha")); }, "mul.v.i", true, "hahaha"},
      {"0 times gives the empty string", [](OpStack& s) { s.v(Value(VALUE_REAL, 0)).v(StringValue("ab")); }, "mul.v.v",
       true, ""},
      {"a negative count gives the empty string", [](OpStack& s) { s.d(-2).s("ab"); }, "mul.s.d", false, ""},
  };
  for (const StringCase& c : cases) {
    ErrorLog log;
    OpStack s;
    c.push(s);
    ASSERT_EQ(RunTrapped(s, c.instruction), 0) << c.what << " " << log.Joined();
    RefCountedString* text = nullptr;
    if (c.wide) {
      ASSERT_EQ(s.Depth(), 16) << c.what;
      RValue v = s.V();
      ASSERT_EQ(GetRValueKind(&v), VALUE_STRING) << c.what;
      text = v.pRefString;
    } else {
      ASSERT_EQ(s.Depth(), 8) << c.what;
      text = s.S();
    }
    // Holds for the empty results too: they must be string objects of length 0, not null pointers.
    ASSERT_NE(text, nullptr) << c.what;
    EXPECT_STREQ(text->Text(), c.text) << c.what;
    EXPECT_EQ(text->Length(), static_cast<int32_t>(strlen(c.text))) << c.what;
    // The result must hold the only reference to its string. A higher count would mean the handler
    // left one behind, and the release below would then not free the text.
    EXPECT_EQ(text->refCount.load(), 1) << c.what;
    ReleaseRefString(text);
  }
}

// With the log collecting reports, add carries on after a failed parse. The sum equals the other
// operand, 1.5 or 3, so the parser's value counts as 0. The partner picks the parser: a double
// asks for a float, an int32 for an int64.
TEST_F(ArithOps, UnparsableStringInAddIsReportedAndTheParserValueUsed) {
  struct Case {
    std::function<void(OpStack&)> push;
    const char* instruction;
    const char* message;
    double real;
  };
  const Case cases[] = {
      {[](OpStack& s) { s.d(1.5).s("zz"); }, "add.s.d", "unable to convert string \"zz\" to float", 1.5},
      {[](OpStack& s) { s.i(3).s("q"); }, "add.s.i", "unable to convert string \"q\" to int64", 3},
  };
  for (const Case& c : cases) {
    ErrorLog log;
    OpStack s;
    c.push(s);
    ASSERT_EQ(RunTrapped(s, c.instruction), 0) << c.instruction;
    // Must stop the test on failure, because the next line indexes the first message.
    ASSERT_EQ(log.messages.size(), 1u) << log.Joined();
    EXPECT_EQ(log.messages[0], c.message);
    // The int32 case leaves an int32 and the other a double, so the result is read through the
    // accessor of its own type.
    EXPECT_EQ(std::string(c.instruction) == "add.s.i" ? static_cast<double>(s.I()) : s.D(), c.real);
  }
}

// In the numbered messages, :1: stands for b and :2: for a, while mul gives neither its name nor a
// position. The texts are matched as the handlers spell them, uneven blanks included, so tidying a
// message breaks a case here.
TEST_F(ArithOps, FaultsNameTheInstructionAndTheOperand) {
  const RValue array = Bits(VALUE_ARRAY, 0);
  const RValue pointer = Bits(VALUE_PTR, 0x1234);
  const RValue undefined = Bits(VALUE_UNDEFINED, 0);
  const RValue reference = Bits(VALUE_REF, 5);
  const RValue null = Bits(VALUE_NULL, 0);
  // The parser's own report, which comes before the handler's. Where add goes on with the parser's
  // value, sub, div, rem and mod follow this report with a second one, so those cases list two
  // messages.
  const std::string floatAbc = "unable to convert string \"abc\" to float";
  // Several rows mark the edge of a pair that works elsewhere. A raw string is accepted by add as
  // b over a double, but not as a below one; mul repeats text for a double count, but not for an
  // int64. A rem divisor of 0.5 counts as zero, and so does 1e-11 for mod, whereas div of doubles
  // by 0 gives infinity. With bad operands on both sides, the message is about b.
  const FaultCase cases[] = {
      {"rem by a double below 1", [](OpStack& s) { s.d(1).d(0.5); }, "rem.d.d", {"DoRem :: Divide by zero"}},
      {"rem by int32 0", [](OpStack& s) { s.i(1).i(0); }, "rem.i.i", {"DoRem :: Divide by zero"}},
      {"mod by 1e-11", [](OpStack& s) { s.d(1).d(1e-11); }, "mod.d.d", {"DoMod :: Divide by zero"}},
      {"mod by int32 0", [](OpStack& s) { s.i(1).i(0); }, "mod.i.i", {"DoMod :: Divide by zero"}},
      {"int32 div by 0", [](OpStack& s) { s.i(1).i(0); }, "div.i.i", {"DoDiv :: Divide by zero"}},
      {"int64 div by 0", [](OpStack& s) { s.l(1).l(0); }, "div.l.l", {"DoDiv :: Divide by zero"}},
      {"string plus real with the string below",
       [](OpStack& s) { s.s("x").d(1); },
       "add.d.s",
       {"DoAdd :: Execution Error"}},
      {"add of a raw bool", [](OpStack& s) { s.d(1).b(1); }, "add.b.d", {"DoAdd :: Execution Error"}},
      {"sub pair message has no blank", [](OpStack& s) { s.d(1).b(1); }, "sub.b.d", {"DoSub:: Execution Error"}},
      {"mul of int64 by a string", [](OpStack& s) { s.l(2).s("a"); }, "mul.s.l", {"DoMul :: Execution Error"}},
      {"array in b", [&](OpStack& s) { s.d(1).v(array); }, "add.v.d", {"DoAdd :1: illegal array use"}},
      {"array in a", [&](OpStack& s) { s.v(array).d(1); }, "add.d.v", {"DoAdd :2: illegal array use"}},
      {"undefined in b", [&](OpStack& s) { s.d(1).v(undefined); }, "sub.v.d", {"DoSub :1: undefined value"}},
      {"pointer in a", [&](OpStack& s) { s.v(pointer).d(1); }, "sub.d.v", {"DoSub :2: illegal pointer use"}},
      {"reference is malformed", [&](OpStack& s) { s.d(1).v(reference); }, "div.v.d", {"DoDiv :1: Malformed variable"}},
      {"null in a is malformed", [&](OpStack& s) { s.v(null).d(1); }, "mod.d.v", {"DoMod :2: Malformed variable"}},
      {"mul names no operand", [&](OpStack& s) { s.v(array).d(1); }, "mul.d.v", {"illegal array use"}},
      {"mul malformed text", [&](OpStack& s) { s.d(1).v(null); }, "mul.v.d", {"Variable is malformed"}},
      {"div of a string value in b",
       [](OpStack& s) { s.d(1).v(StringValue("abc")); },
       "div.v.d",
       {floatAbc, "DoDiv :1: Execution Engine - Cannot operate on string type"}},
      {"div of a raw string in b",
       [](OpStack& s) { s.d(1).s("abc"); },
       "div.s.d",
       {floatAbc, "DoDiv :: Execution Engine - Cannot operate on string type"}},
      {"div of a string value in a",
       [](OpStack& s) { s.v(StringValue("abc")).d(1); },
       "div.d.v",
       {floatAbc, "DoDiv :: Execution Engine - Cannot operate on string type"}},
      {"rem of a string value in b",
       [](OpStack& s) { s.d(1).v(StringValue("abc")); },
       "rem.v.d",
       {floatAbc, "DoRem :1: Execution Engine - Cannot operate on string type"}},
      {"sub of a raw string",
       [](OpStack& s) { s.d(1).s("abc"); },
       "sub.s.d",
       {floatAbc, "DoSub :: Execution Engine - Cannot operate on string type"}},
      {"mod of a string value",
       [](OpStack& s) { s.d(1).v(StringValue("abc")); },
       "mod.v.d",
       {floatAbc, "DoMod :: Execution Engine - Cannot operate on string type"}},
      {"b is examined before a",
       [&](OpStack& s) { s.v(array).v(undefined); },
       "add.v.v",
       {"DoAdd :1: undefined value"}},
      {"the other operand is released too",
       [&](OpStack& s) { s.v(StringValue("kept")).v(array); },
       "sub.v.v",
       {"DoSub :1: illegal array use"}},
  };
  RunFaults(cases, sizeof cases / sizeof cases[0]);
}

// A string that does not parse is reported as a script exception, which
// leaves the handler at once: by then its operands must have been released,
// or the strings they hold are never freed. The same holds for the other
// handlers that parse an operand: negation, ordering and conversion.
TEST_F(ArithOps, AnUnparsableStringThrownAsAnExceptionLeavesNoReference) {
  // The test keeps one reference to each string. Pushing a copy raises the count to 2, and the
  // handler has to bring it back to 1 even when it leaves by an exception.
  RValue item = StringValue("item"), x = StringValue("x");
  // A copy on the stack holds a reference of its own.
  auto copy = [](const RValue& held) {
    // Starts as undefined so that the assignment gets an initialized destination.
    RValue v = test::Undefined();
    AssignRValue(&v, &held);
    return v;
  };
  const std::string floatItem = "unable to convert string \"item\" to float";
  // The expected message shows which operand was parsed and how: a real partner asks for a float,
  // an int32 partner for an int64. In the div of two strings b fails first, so x is never parsed
  // but its reference must be dropped all the same.
  const struct {
    const char* what;
    std::function<void(OpStack&)> push;  // a first, then b
    const char* instruction;
    std::string message;
  } cases[] = {
      {"add of a real and a string", [&](OpStack& s) { s.v(test::Real(4)).v(copy(item)); }, "add.v.v", floatItem},
      {"add of an int32 and a string",
       [&](OpStack& s) { s.v(test::Int32(4)).v(copy(item)); },
       "add.v.v",
       "unable to convert string \"item\" to int64"},
      {"sub with the string in b", [&](OpStack& s) { s.v(test::Real(4)).v(copy(item)); }, "sub.v.v", floatItem},
      {"sub with the string in a",
       [&](OpStack& s) { s.v(copy(x)).v(test::Real(4)); },
       "sub.v.v",
       "unable to convert string \"x\" to float"},
      {"div of two strings, b failing first", [&](OpStack& s) { s.v(copy(x)).v(copy(item)); }, "div.v.v", floatItem},
      {"and of a real and a string", [&](OpStack& s) { s.v(test::Real(4)).v(copy(item)); }, "and.v.v", floatItem},
      {"neg of a string", [&](OpStack& s) { s.v(copy(item)); }, "neg.v", floatItem},
      {"ordering of a real and a string", [&](OpStack& s) { s.v(test::Real(4)).v(copy(item)); }, "set.v.v lt", floatItem},
      {"ordering of an int32 and a string",
       [&](OpStack& s) { s.v(copy(item)).v(test::Int32(4)); },
       "set.v.v lt",
       "unable to convert string \"item\" to int64"},
      {"conversion of a string to a real", [&](OpStack& s) { s.v(copy(item)); }, "conv.v.d", floatItem},
      {"conversion of a string to an int64",
       [&](OpStack& s) { s.v(copy(item)); },
       "conv.v.l",
       "unable to convert string \"item\" to int64"},
  };
  for (const auto& c : cases) {
    // No log is set up here, unlike in the other loops: the report has to arrive as an exception,
    // whose text is captured below.
    OpStack s;
    c.push(s);
    EXPECT_EQ(vmtest::ReportCapture::MessageOf([&] { RunTrapped(s, c.instruction); }), c.message) << c.what;
    // A count of 2 would mean the pushed copy outlived the exception. Both strings are checked
    // after every case, whichever was pushed, and without stopping the test, so the two releases
    // at the end are still reached.
    EXPECT_EQ(item.pRefString->refCount.load(), 1) << c.what;
    EXPECT_EQ(x.pRefString->refCount.load(), 1) << c.what;
  }
  FreeRValue(&item);
  FreeRValue(&x);
}

// With errors suppressed, a division by zero returns normally, raises the error flag and moves
// execution to the end of the code.
TEST_F(ArithOps, ASuppressedFaultAbandonsTheBlock) {
  // The starting numbers differ from the expected ones, so the handler must change both: pc goes
  // from 8 to the body length of 64, and depth from 2 to 0.
  body_.length = 64;
  ctx_.pc = 8;
  ctx_.depth = 2;
  g_ErrorSuppressed = true;
  OpStack s;
  s.i(1).i(0);
  ASSERT_EQ(RunTrapped(s, "div.i.i"), 0);
  EXPECT_TRUE(g_ErrorFlag);
  EXPECT_EQ(ctx_.pc, 64);
  EXPECT_EQ(ctx_.depth, 0);
}

}  // namespace
}  // namespace opstest
