// and, or, xor, shl, shr, neg, not and conv: integer conversion of each
// operand type, shift counts, in-place unary results, every conversion pair
// and the faults.
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <functional>

#include "support/OpsTest.h"

namespace opstest {
namespace {

using BitwiseOps = OpsTest;
using ConvOps = OpsTest;

// The shape chooses which OpStack accessor Check reads the result with. RAW_D, RAW_I, RAW_L and
// RAW_F are bare slots; WIDE is a 16-byte RValue that carries its own kind. Raw bools have no
// shape of their own: they take 4 bytes and are read as RAW_I, as the and.b.b row does.
enum Shape { RAW_D, RAW_I, RAW_L, RAW_F, WIDE };

// One table row: operands to push, an instruction to run, and the state it must leave. Rows are
// positional aggregates, so a field added anywhere but the end shifts the meaning of the values
// after it. Only the fields the shape selects are compared; the others are filled with 0.
struct Case {
  const char* what;
  // Operands go on in reading order, so the last one pushed is on top, and the first type suffix
  // names it. In "shl.d.i", pushed as i(1).d(33.7), the double on top is the shift count and the
  // int32 below is shifted.
  std::function<void(OpStack&)> push;
  const char* instruction;
  Shape shape;
  uint32_t kind;  // WIDE
  // Read by RAW_D, by RAW_F after narrowing to float, and by WIDE for kinds other than int64 and
  // int32. That includes VALUE_BOOL, whose payload is compared as a double.
  double real;
  // RAW_I reads this too, narrowed to 32 bits.
  int64_t bits;  // RAW_L, WIDE int64/int32
  // Catches operands left behind or a result of the wrong width: and.d.d starts with 16 bytes and
  // must end with 8. Int32, float and bool take 4 bytes, double and int64 take 8.
  int64_t depth;  // bytes left on the stack
};

// Shared by the tests that loop over Case rows. An ASSERT in here returns from Check only, so the
// calling loop still goes on to its next row.
void Check(const Case& c, const OpStack& s) {
  EXPECT_EQ(s.Depth(), c.depth) << c.what;
  switch (c.shape) {
    case RAW_D: EXPECT_DOUBLE_EQ(s.D(), c.real) << c.what; break;
    case RAW_F: EXPECT_FLOAT_EQ(s.F(), static_cast<float>(c.real)) << c.what; break;
    case RAW_I: EXPECT_EQ(s.I(), static_cast<int32_t>(c.bits)) << c.what; break;
    case RAW_L: EXPECT_EQ(s.L(), c.bits) << c.what; break;
    case WIDE: {
      RValue v = s.V();
      // The kind decides which payload field is compared below, so a wrong kind leaves Check here
      // instead of comparing a field the result does not use.
      ASSERT_EQ(GetRValueKind(&v), c.kind) << c.what;
      EXPECT_EQ(v.flags, 0u) << c.what;
      // Integer kinds are compared as integers, since a double cannot hold every int64 exactly.
      // Bool and real both fall to the last branch.
      if (c.kind == VALUE_INT64) EXPECT_EQ(v.v64, c.bits) << c.what;
      else if (c.kind == VALUE_INT32) EXPECT_EQ(v.v32, static_cast<int32_t>(c.bits)) << c.what;
      else EXPECT_DOUBLE_EQ(v.val, c.real) << c.what;
      break;
    }
  }
}

// Doubles are truncated before the operation, so 5.9 and 3 is 5 & 3 = 1. A double paired with an
// int32 gives a double, paired with an int64 an int64. Bool pairs are uneven: 2 and 1 gives 1, so
// "and" is logical, while 3 xor 1 gives 2, so "xor" is bitwise. Beside a double, "and" takes the
// bool's whole number (7 & 5 = 5), but "or" ignores a 5 and leaves 4.
TEST_F(BitwiseOps, IntegerOperationsConvertEachOperandType) {
  // Shift counts wrap at the width of the operation: 33 on 32 bits is 33 & 31 = 1, so 3 becomes 6,
  // and 65 on 64 bits is also 1. An int64 count widens the shift, so 1 shl 33 gives 0x200000000,
  // while a double count keeps it at 32 bits: 33.7 becomes 33, then 1, and the result is 2. With
  // bit 15 set, shr fills with zeros: 0xFFFFFFF8 becomes 0x7FFFFFFC.
  const Case cases[] = {
      {"5 and 3 as doubles", [](OpStack& s) { s.d(5).d(3); }, "and.d.d", RAW_D, 0, 1, 0, 8},
      {"5.9 and 3 truncates first", [](OpStack& s) { s.d(5.9).d(3); }, "and.d.d", RAW_D, 0, 1, 0, 8},
      {"int32 or int32", [](OpStack& s) { s.i(12).i(3); }, "or.i.i", RAW_I, 0, 0, 15, 4},
      {"int32 xor double gives double", [](OpStack& s) { s.i(6).d(3); }, "xor.d.i", RAW_D, 0, 5, 0, 8},
      {"double and int64 gives int64", [](OpStack& s) { s.d(7).l(0x100000003ll); }, "and.l.d", RAW_L, 0, 0, 3, 8},
      {"int64 or int32", [](OpStack& s) { s.l(0x100000000ll).i(1); }, "or.i.l", RAW_L, 0, 0, 0x100000001ll, 8},
      {"bool and bool", [](OpStack& s) { s.b(2).b(1); }, "and.b.b", RAW_I, 0, 0, 1, 4},
      {"bool or bool, both zero", [](OpStack& s) { s.b(0).b(0); }, "or.b.b", RAW_I, 0, 0, 0, 4},
      {"bool xor bool is bitwise", [](OpStack& s) { s.b(3).b(1); }, "xor.b.b", RAW_I, 0, 0, 2, 4},
      {"bool and bool as a value", [](OpStack& s) { s.b(1).v(Value(VALUE_REAL, 0)); }, "and.v.b", WIDE, VALUE_REAL, 0,
       0, 16},
      {"double and bool", [](OpStack& s) { s.d(7).b(5); }, "and.b.d", RAW_D, 0, 5, 0, 8},
      {"double or bool counts only exactly 1", [](OpStack& s) { s.d(4).b(5); }, "or.b.d", RAW_D, 0, 4, 0, 8},
      {"string value is parsed", [](OpStack& s) { s.d(6).v(StringValue("3")); }, "and.v.d", WIDE, VALUE_REAL, 2, 0, 16},
      {"int32 values stay int32", [](OpStack& s) { s.v(Int32Value(6)).v(Int32Value(3)); }, "or.v.v", WIDE, VALUE_INT32,
       0, 7, 16},
      {"int32 shl 33 shifts by 1", [](OpStack& s) { s.i(3).i(33); }, "shl.i.i", RAW_I, 0, 0, 6, 4},
      {"int64 shl 65 shifts by 1", [](OpStack& s) { s.l(3).l(65); }, "shl.l.l", RAW_L, 0, 0, 6, 8},
      {"int32 shl by a double is a 32-bit shift", [](OpStack& s) { s.i(1).d(33.7); }, "shl.d.i", RAW_D, 0, 2, 0, 8},
      {"int32 shl by int64 is 64-bit", [](OpStack& s) { s.i(1).l(33); }, "shl.l.i", RAW_L, 0, 0, 0x200000000ll, 8},
      {"double shl", [](OpStack& s) { s.d(1.9).i(40); }, "shl.i.d", RAW_D, 0, 1099511627776.0, 0, 8},
      {"-8 shr 1 keeps the sign", [](OpStack& s) { s.i(-8).i(1); }, "shr.i.i", RAW_I, 0, 0, -4, 4},
      {"shr with bit 15 clears the sign", [](OpStack& s) { s.i(-8).i(1); }, "shr.i.i 0x8000", RAW_I, 0, 0, 0x7FFFFFFC,
       4},
      {"64-bit shr with bit 15", [](OpStack& s) { s.l(-8).i(1); }, "shr.i.l 0x8000", RAW_L, 0, 0, 0x7FFFFFFFFFFFFFFCll,
       8},
      {"int32 shl wraps without overflow", [](OpStack& s) { s.i(INT32_MAX).i(1); }, "shl.i.i", RAW_I, 0, 0, -2, 4},
  };
  for (const Case& c : cases) {
    // A new log and stack for each row keep one row's messages and leftover bytes out of the next
    // row's checks.
    ErrorLog log;
    OpStack s;
    c.push(s);
    // What follows reads the result, so a nonzero return ends the whole test and the later rows
    // are not run.
    ASSERT_EQ(RunTrapped(s, c.instruction), 0) << c.what << " " << log.Joined();
    // Checked apart from the return value, because an instruction can log an error and still
    // return 0, as the failed string parses of conv do.
    EXPECT_TRUE(log.messages.empty()) << c.what << " " << log.Joined();
    Check(c, s);
  }
}

TEST_F(BitwiseOps, NegAndNotChangeTheTopInPlace) {
  // "not" truncates and then flips the bits, which is -n - 1: 5.7 gives 5 and then -6, 2.9f gives
  // -3, and the string "4" gives -5. A raw bool is inverted logically instead, so 0 gives 1 and 5
  // gives 0. Negating INT32_MIN wraps back to INT32_MIN.
  const Case cases[] = {
      {"neg double", [](OpStack& s) { s.d(2.5); }, "neg.d", RAW_D, 0, -2.5, 0, 8},
      {"neg float", [](OpStack& s) { s.f(1.5f); }, "neg.f", RAW_F, 0, -1.5, 0, 4},
      {"neg int32 minimum wraps", [](OpStack& s) { s.i(INT32_MIN); }, "neg.i", RAW_I, 0, 0, INT32_MIN, 4},
      {"neg int64", [](OpStack& s) { s.l(5); }, "neg.l", RAW_L, 0, 0, -5, 8},
      {"neg raw string", [](OpStack& s) { s.s("2.5"); }, "neg.s", RAW_D, 0, -2.5, 0, 8},
      {"neg string value gives a number", [](OpStack& s) { s.v(StringValue("2.5")); }, "neg.v", WIDE, VALUE_REAL, -2.5,
       0, 16},
      {"neg bool value keeps the kind", [](OpStack& s) { s.v(Value(VALUE_BOOL, 1)); }, "neg.v", WIDE, VALUE_BOOL, -1, 0,
       16},
      {"neg int32 value", [](OpStack& s) { s.v(Int32Value(4)); }, "neg.v", WIDE, VALUE_INT32, 0, -4, 16},
      {"not of 1.0 is -2.0", [](OpStack& s) { s.v(Value(VALUE_REAL, 1.0)); }, "not.v", WIDE, VALUE_REAL, -2, 0, 16},
      {"not raw double", [](OpStack& s) { s.d(5.7); }, "not.d", RAW_D, 0, -6, 0, 8},
      {"not of a raw bool 0", [](OpStack& s) { s.b(0); }, "not.b", RAW_I, 0, 0, 1, 4},
      {"not of a raw bool 5", [](OpStack& s) { s.b(5); }, "not.b", RAW_I, 0, 0, 0, 4},
      {"not int32", [](OpStack& s) { s.i(0); }, "not.i", RAW_I, 0, 0, -1, 4},
      {"not int64 value", [](OpStack& s) { s.v(Bits(VALUE_INT64, 0)); }, "not.v", WIDE, VALUE_INT64, 0, -1, 16},
      {"not float", [](OpStack& s) { s.f(2.9f); }, "not.f", RAW_F, 0, -3, 0, 4},
      {"not string value", [](OpStack& s) { s.v(StringValue("4")); }, "not.v", WIDE, VALUE_REAL, -5, 0, 16},
  };
  for (const Case& c : cases) {
    ErrorLog log;
    OpStack s;
    c.push(s);
    ASSERT_EQ(RunTrapped(s, c.instruction), 0) << c.what << " " << log.Joined();
    // The rows that parse "2.5" and "4" also need this: a string that parses must leave no
    // message.
    EXPECT_TRUE(log.messages.empty()) << c.what << " " << log.Joined();
    Check(c, s);
  }
}

// The number between the colons is the operand's place from the top: 1 for the last one pushed, 2
// for the one below it. It is blank when the pair of types is unsupported, and also for an array
// as the shl count and for the bad operands of "not".
TEST_F(BitwiseOps, FaultsNameTheInstruction) {
  // These four are captured by reference in the rows' lambdas, so they must stay alive until
  // RunFaults has run them.
  const RValue array = Bits(VALUE_ARRAY, 0);
  const RValue pointer = Bits(VALUE_PTR, 8);
  const RValue undefined = Bits(VALUE_UNDEFINED, 0);
  const RValue reference = Bits(VALUE_REF, 1);
  // An unparsable string gives two messages in this order: the parser's own report, then the
  // instruction's fault.
  const std::string floatX = "unable to convert string \"x\" to float";
  // The same bad kind is worded differently by each instruction, so the texts cannot be shared: a
  // reference is "Malformed variable" to xor but "illegal reference use" to neg, and a pointer is
  // "illegal pointer use" to "or" but "Malformed variable" to "not".
  const FaultCase cases[] = {
      {"and array in b", [&](OpStack& s) { s.d(1).v(array); }, "and.v.d", {"DoAnd :1: illegal array use"}},
      {"or pointer in a", [&](OpStack& s) { s.v(pointer).d(1); }, "or.d.v", {"DoOr :2: illegal pointer use"}},
      {"xor reference is malformed",
       [&](OpStack& s) { s.d(1).v(reference); },
       "xor.v.d",
       {"DoXor :1: Malformed variable"}},
      {"shl names no operand for b", [&](OpStack& s) { s.d(1).v(array); }, "shl.v.d", {"DoShl :: illegal array use"}},
      {"shl a", [&](OpStack& s) { s.v(undefined).d(1); }, "shl.d.v", {"DoShl :2: undefined value"}},
      {"shr b", [&](OpStack& s) { s.d(1).v(undefined); }, "shr.v.d", {"DoShr :1: undefined value"}},
      {"xor of double and bool", [](OpStack& s) { s.d(1).b(1); }, "xor.b.d", {"DoXor :: Execution Error"}},
      {"and of int32 and bool", [](OpStack& s) { s.i(1).b(1); }, "and.b.i", {"DoAnd :: Execution Error"}},
      {"shift of a bool", [](OpStack& s) { s.b(1).i(1); }, "shl.i.b", {"DoShl :: Execution Error"}},
      {"and of an unparsable string",
       [](OpStack& s) { s.d(1).s("x"); },
       "and.s.d",
       {floatX, "DoAnd :: Execution Engine - Cannot operate on string type"}},
      {"neg array", [&](OpStack& s) { s.v(array); }, "neg.v", {"DoNeg :1: illegal array use"}},
      {"neg reference", [&](OpStack& s) { s.v(reference); }, "neg.v", {"DoNeg :1: illegal reference use"}},
      {"neg undefined", [&](OpStack& s) { s.v(undefined); }, "neg.v", {"DoNeg :1: undefined value"}},
      {"neg unparsable",
       [](OpStack& s) { s.v(StringValue("x")); },
       "neg.v",
       {floatX, "DoNeg :: Execution Engine - Cannot operate on string type"}},
      {"not array", [&](OpStack& s) { s.v(array); }, "not.v", {"DoNot :: illegal array use"}},
      {"not pointer", [&](OpStack& s) { s.v(pointer); }, "not.v", {"DoNot :: Malformed variable"}},
      {"not unparsable raw string",
       [](OpStack& s) { s.s("x"); },
       "not.s",
       {floatX, "DoNot :: Execution Engine - Cannot operate on string type"}},
  };
  // The count is taken from the array itself and would be wrong if cases were a pointer.
  RunFaults(cases, sizeof cases / sizeof cases[0]);
}

// In conv the first suffix is the source and the second the destination, so the depth ends at the
// destination's width. A number becomes true only above 0.5: 0.6 gives 1, while 0.5 and -1 give 0.
// Undefined and null convert to a false bool without a fault, though other destinations reject
// them.
TEST_F(ConvOps, EveryConversionPairOfTheTable) {
  // Some pairs lose more than their types suggest. A float goes to double through int32, so 2.7
  // gives 2, yet float to value keeps 0.5. An int64 or a reference gives an int its low 32 bits:
  // 0x100000005 gives 5, and (5 << 32) | 12 gives 12. A raw bool is normalised, so 7 gives 1.0.
  const Case cases[] = {
      {"double to float", [](OpStack& s) { s.d(2.5); }, "conv.d.f", RAW_F, 0, 2.5, 0, 4},
      {"double to int truncates", [](OpStack& s) { s.d(-2.7); }, "conv.d.i", RAW_I, 0, 0, -2, 4},
      {"double to int64", [](OpStack& s) { s.d(3e10); }, "conv.d.l", RAW_L, 0, 0, 30000000000ll, 8},
      // Out of range and NaN give the smallest integer; the range's own ends truncate.
      {"double past int range", [](OpStack& s) { s.d(3e9); }, "conv.d.i", RAW_I, 0, 0, INT32_MIN, 4},
      {"double below int range", [](OpStack& s) { s.d(-2147483649.0); }, "conv.d.i", RAW_I, 0, 0, INT32_MIN, 4},
      {"double just inside int range", [](OpStack& s) { s.d(2147483647.9); }, "conv.d.i", RAW_I, 0, 0, INT32_MAX, 4},
      {"NaN to int", [](OpStack& s) { s.d(std::nan("")); }, "conv.d.i", RAW_I, 0, 0, INT32_MIN, 4},
      {"double past int64 range", [](OpStack& s) { s.d(1e19); }, "conv.d.l", RAW_L, 0, 0, INT64_MIN, 8},
      {"NaN to int64", [](OpStack& s) { s.d(-std::nan("")); }, "conv.d.l", RAW_L, 0, 0, INT64_MIN, 8},
      {"double 0.6 to bool", [](OpStack& s) { s.d(0.6); }, "conv.d.b", RAW_I, 0, 0, 1, 4},
      {"double 0.5 to bool", [](OpStack& s) { s.d(0.5); }, "conv.d.b", RAW_I, 0, 0, 0, 4},
      {"double to value", [](OpStack& s) { s.d(1.25); }, "conv.d.v", WIDE, VALUE_REAL, 1.25, 0, 16},
      {"float 2.7 to double goes through int32", [](OpStack& s) { s.f(2.7f); }, "conv.f.d", RAW_D, 0, 2, 0, 8},
      {"float to value widens", [](OpStack& s) { s.f(0.5f); }, "conv.f.v", WIDE, VALUE_REAL, 0.5, 0, 16},
      {"int to double", [](OpStack& s) { s.i(-3); }, "conv.i.d", RAW_D, 0, -3, 0, 8},
      {"int to int64 sign-extends", [](OpStack& s) { s.i(-1); }, "conv.i.l", RAW_L, 0, 0, -1, 8},
      {"int 0 to bool", [](OpStack& s) { s.i(0); }, "conv.i.b", RAW_I, 0, 0, 0, 4},
      {"int 7 to value is a number", [](OpStack& s) { s.i(7); }, "conv.i.v", WIDE, VALUE_REAL, 7, 0, 16},
      {"int64 to int keeps the low bits", [](OpStack& s) { s.l(0x100000005ll); }, "conv.l.i", RAW_I, 0, 0, 5, 4},
      {"int64 to value stays int64", [](OpStack& s) { s.l(1ll << 40); }, "conv.l.v", WIDE, VALUE_INT64, 0, 1ll << 40,
       16},
      {"negative int64 to bool", [](OpStack& s) { s.l(-1); }, "conv.l.b", RAW_I, 0, 0, 0, 4},
      {"bool to double", [](OpStack& s) { s.b(7); }, "conv.b.d", RAW_D, 0, 1, 0, 8},
      {"bool to value", [](OpStack& s) { s.b(3); }, "conv.b.v", WIDE, VALUE_BOOL, 1, 0, 16},
      {"raw string to double", [](OpStack& s) { s.s("2.5"); }, "conv.s.d", RAW_D, 0, 2.5, 0, 8},
      {"raw string to int", [](OpStack& s) { s.s("0x10"); }, "conv.s.i", RAW_I, 0, 0, 16, 4},
      {"string true to bool", [](OpStack& s) { s.s("TRUE"); }, "conv.s.b", RAW_I, 0, 0, 1, 4},
      {"string 0.7 to bool", [](OpStack& s) { s.s("0.7"); }, "conv.s.b", RAW_I, 0, 0, 1, 4},
      {"number value to bool", [](OpStack& s) { s.v(Value(VALUE_REAL, 0.9)); }, "conv.v.b", RAW_I, 0, 0, 1, 4},
      {"undefined value to bool", [](OpStack& s) { s.v(Bits(VALUE_UNDEFINED, 0)); }, "conv.v.b", RAW_I, 0, 0, 0, 4},
      {"null value to bool", [](OpStack& s) { s.v(Bits(VALUE_NULL, 0)); }, "conv.v.b", RAW_I, 0, 0, 0, 4},
      {"int32 value to double", [](OpStack& s) { s.v(Int32Value(-9)); }, "conv.v.d", RAW_D, 0, -9, 0, 8},
      {"reference value to int", [](OpStack& s) { s.v(Bits(VALUE_REF, (5ll << 32) | 12)); }, "conv.v.i", RAW_I, 0, 0,
       12, 4},
      {"pointer value to bool", [](OpStack& s) { s.v(Bits(VALUE_PTR, 64)); }, "conv.v.b", RAW_I, 0, 0, 1, 4},
      {"pointer value to double", [](OpStack& s) { s.v(Bits(VALUE_PTR, 64)); }, "conv.v.d", RAW_D, 0, 64, 0, 8},
  };
  for (const Case& c : cases) {
    ErrorLog log;
    OpStack s;
    c.push(s);
    ASSERT_EQ(RunTrapped(s, c.instruction), 0) << c.what << " " << log.Joined();
    // Out-of-range and NaN doubles must be silent too: they give the smallest integer and no
    // message.
    EXPECT_TRUE(log.messages.empty()) << c.what << " " << log.Joined();
    Check(c, s);
  }
}

// String results need their own loop, because each one is a counted reference that the test must
// inspect and then release.
TEST_F(ConvOps, TextResultsAndStringMoves) {
  struct TextCase {
    const char* what;
    std::function<void(OpStack&)> push;
    const char* instruction;
    // True where the text comes back inside a 16-byte RValue (conv.s.v), false where it is a raw
    // 8-byte string pointer.
    bool wide;
    std::string text;
  };
  // Static, so the captureless lambda below can take its address, and the address printed here is
  // the one the conversion sees.
  static int marker;
  char address[32];
  // The expected text is the address as a signed 64-bit decimal. That needs at most 20 characters
  // and a terminator, which fits the 32 bytes.
  snprintf(address, sizeof address, "%" PRId64, static_cast<int64_t>(reinterpret_cast<intptr_t>(&marker)));
  const TextCase cases[] = {
      {"int32 value 5", [](OpStack& s) { s.v(Int32Value(5)); }, "conv.v.s", false, "5"},
      {"number 0.1", [](OpStack& s) { s.v(Value(VALUE_REAL, 0.1)); }, "conv.v.s", false, "0.1"},
      {"struct gives its address", [](OpStack& s) { s.v(Bits(VALUE_OBJECT, reinterpret_cast<intptr_t>(&marker))); },
       "conv.v.s", false, address},
      {"int64", [](OpStack& s) { s.l(-12345678901ll); }, "conv.l.s", false, "-12345678901"},
      {"bool", [](OpStack& s) { s.b(1); }, "conv.b.s", false, "true"},
      {"float", [](OpStack& s) { s.f(0.5f); }, "conv.f.s", false, "0.5"},
      {"raw string into a value moves", [](OpStack& s) { s.s("moved"); }, "conv.s.v", true, "moved"},
      {"string value to raw string moves", [](OpStack& s) { s.v(StringValue("kept")); }, "conv.v.s", false, "kept"},
  };
  for (const TextCase& c : cases) {
    ErrorLog log;
    OpStack s;
    c.push(s);
    ASSERT_EQ(RunTrapped(s, c.instruction), 0) << c.what << " " << log.Joined();
    RefCountedString* text;
    if (c.wide) {
      // The depth is asserted before the read, since at a wrong depth the pointer would be taken
      // from the wrong bytes and then dereferenced.
      ASSERT_EQ(s.Depth(), 16) << c.what;
      RValue v = s.V();
      ASSERT_EQ(GetRValueKind(&v), VALUE_STRING) << c.what;
      text = v.pRefString;
    } else {
      ASSERT_EQ(s.Depth(), 8) << c.what;
      text = s.S();
    }
    ASSERT_NE(text, nullptr) << c.what;
    EXPECT_EQ(text->Text(), c.text) << c.what;
    // Exactly one reference must remain, the one in the result slot. For the "moved" and "kept"
    // rows, 2 would mean the conversion added a reference without giving up the source's.
    EXPECT_EQ(text->refCount.load(), 1) << c.what;
    // The test now owns that last reference. The release comes after the checks because text may
    // not be used once it is given up.
    ReleaseRefString(text);
  }
}

// A failed parse is not a fault for conv, unlike for neg or "and" on the same kind of string: it
// logs one message, leaves zero as the result and still returns 0.
TEST_F(ConvOps, ParseFailuresReportAndGoOn) {
  struct Case2 {
    std::function<void(OpStack&)> push;
    const char* instruction;
    const char* message;
    // Read through I(), which serves both the bool and the int destinations, since each leaves 4
    // bytes.
    int32_t value;
  };
  // The message names the type the parser aimed for, not the destination: conv.s.i reports int64
  // although it leaves an int32.
  const Case2 cases[] = {
      {[](OpStack& s) { s.s("maybe"); }, "conv.s.b", "unable to convert string \"maybe\" to bool", 0},
      {[](OpStack& s) { s.s("zz"); }, "conv.s.i", "unable to convert string \"zz\" to int64", 0},
      {[](OpStack& s) { s.v(StringValue("zz")); }, "conv.v.i", "unable to convert string \"zz\" to int64", 0},
  };
  for (const Case2& c : cases) {
    ErrorLog log;
    OpStack s;
    c.push(s);
    ASSERT_EQ(RunTrapped(s, c.instruction), 0) << c.instruction;
    // Comparing the whole list also fails on a second message, such as a fault added after the
    // parse report.
    EXPECT_EQ(log.messages, std::vector<std::string>{c.message});
    EXPECT_EQ(s.I(), c.value);
  }
  // The double destination stands outside the table because its result is 8 bytes and is read with
  // D(), which the int32 field of Case2 cannot describe.
  ErrorLog log;
  OpStack s;
  s.s("nope");
  ASSERT_EQ(RunTrapped(s, "conv.s.d"), 0);
  EXPECT_EQ(log.messages, std::vector<std::string>{"unable to convert string \"nope\" to float"});
  EXPECT_EQ(s.D(), 0.0);
}

// Two kinds of failure are told apart: ":1:" marks a source kind that conv rejects, and "::" a
// source it accepts but has no conversion for to that destination.
TEST_F(ConvOps, FaultsOfSourcesAndPairs) {
  // The source is judged before the pair: null to value reports the null, while a real or a string
  // to value reports the missing pair. A pointer is a valid source, since it converts to bool and
  // double, and only its int64 destination fails.
  const FaultCase cases[] = {
      {"undefined to double",
       [](OpStack& s) { s.v(Bits(VALUE_UNDEFINED, 0)); },
       "conv.v.d",
       {"DoConv :1: illegal undefined/null use"}},
      {"null to value",
       [](OpStack& s) { s.v(Bits(VALUE_NULL, 0)); },
       "conv.v.v",
       {"DoConv :1: illegal undefined/null use"}},
      {"unset", [](OpStack& s) { s.v(Bits(VALUE_UNSET, 0)); }, "conv.v.i", {"DoConv :1: Could not find variable"}},
      {"array", [](OpStack& s) { s.v(Bits(VALUE_ARRAY, 0)); }, "conv.v.b", {"DoConv :1: illegal array use"}},
      {"accessor kind",
       [](OpStack& s) { s.v(Bits(VALUE_ACCESSOR, 0)); },
       "conv.v.d",
       {"DoConv :1: Malformed variable"}},
      {"value to value", [](OpStack& s) { s.v(Value(VALUE_REAL, 1)); }, "conv.v.v", {"DoConv :: Execution Error"}},
      {"string value to value", [](OpStack& s) { s.v(StringValue("a")); }, "conv.v.v", {"DoConv :: Execution Error"}},
      {"pointer to int64", [](OpStack& s) { s.v(Bits(VALUE_PTR, 8)); }, "conv.v.l", {"DoConv :: Execution Error"}},
  };
  RunFaults(cases, sizeof cases / sizeof cases[0]);
}

}  // namespace
}  // namespace opstest
