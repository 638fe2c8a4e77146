// Conversions and comparisons of the language layer.
#include <cmath>
#include <limits>

#include "Files/Object/Object_Instance.h"
#include "Files/ScriptObject/UnicodeCategory.h"
#include "support/KRL_TestSupport.h"

namespace krltest {
namespace {

// The NaN given for text that is not a number. It differs in its bits from the quiet NaN below,
// and since a NaN never equals itself, the tests compare bits.
constexpr uint64_t kStringNaNBits = 0x7FFFFFFFFFFFFFFFull;
// The NaN given for an object that cannot be turned into a primitive.
constexpr uint64_t kQuietNaNBits = 0x7FF8000000000000ull;
const double kInf = std::numeric_limits<double>::infinity();

class ConvertTest : public LanguageTest {};

// A builtin that answers its own number: the text in arg 0 of the handler's
// result is chosen by which handler runs.
void Answer42(RValue* result, CInstance*, CInstance*, int32_t, RValue*) {
  result->val = 42.0;
  result->flags = 0;
  result->kind = VALUE_REAL;
}
void AnswerText(RValue* result, CInstance*, CInstance*, int32_t, RValue*) { SetRValueString(result, "from toString"); }
// Answers with another object, so a conversion that expects a primitive from this method does not
// get one.
void AnswerStruct(RValue* result, CInstance*, CInstance*, int32_t, RValue*) {
  RValue v;
  JS_NewStruct(&v);
  *result = v;
}

// Returns the object it was given, so that a struct with a method can be built within a single
// expression.
QVObjectBase* WithMethod(QVObjectBase* object, const char* name, TRoutine handler) {
  QVObjectBase::AddObject(object, name, CreateFunctionObject(handler, 0), ERV_BuiltinMember);
  return object;
}

// Hexadecimal text becomes a real if its value fits in 32 signed bits and a 64-bit integer
// otherwise. So 0x7FFFFFFF stays a real, while 0xFFFFFFFFFF, which is 2^40 - 1, does not. White
// space is dropped at both ends but not in the middle, and text with nothing else in it is 0.
TEST_F(ConvertTest, StringsToNumbers) {
  struct Case {
    const char* text;
    // When set, even a small hexadecimal value such as 0x10 comes back as a 64-bit integer.
    uint8_t preferInt64;
    uint32_t kind;
    double number;  // for VALUE_REAL results (unless nanBits)
    int64_t int64;  // for VALUE_INT64 results
    uint64_t nanBits;  // 0: not NaN
  } cases[] = {
      {"0x10", 0, VALUE_REAL, 16, 0, 0},
      {"0X1f", 0, VALUE_REAL, 31, 0, 0},
      {"0x10", 1, VALUE_INT64, 0, 16, 0},
      {"0xFFFFFFFFFF", 0, VALUE_INT64, 0, 1099511627775LL, 0},
      {"0x7FFFFFFF", 0, VALUE_REAL, 2147483647.0, 0, 0},
      {"0xFFFFFFFFFFFFFFFF", 0, VALUE_REAL, -1.0, 0, 0},  // wraps to -1, which fits 32 bits
      {"0xZ", 0, VALUE_REAL, 0, 0, kStringNaNBits},
      {"0x12 ", 0, VALUE_REAL, 18, 0, 0},
      {"0x12g", 0, VALUE_REAL, 0, 0, kStringNaNBits},
      {"  -Infinity  ", 0, VALUE_REAL, -kInf, 0, 0},
      {"+Infinity", 0, VALUE_REAL, kInf, 0, 0},
      {"Infinity", 0, VALUE_REAL, kInf, 0, 0},
      {"Infinityx", 0, VALUE_REAL, 0, 0, kStringNaNBits},
      {"", 0, VALUE_REAL, 0, 0, 0},
      {"   ", 0, VALUE_REAL, 0, 0, 0},
      {"12abc", 0, VALUE_REAL, 0, 0, kStringNaNBits},
      {"I", 0, VALUE_REAL, 0, 0, kStringNaNBits},
      {"1 2", 0, VALUE_REAL, 0, 0, kStringNaNBits},
      {" 42 ", 0, VALUE_REAL, 42, 0, 0},
      {"1e3", 0, VALUE_REAL, 1000, 0, 0},
      {".5", 0, VALUE_REAL, 0.5, 0, 0},
      {"-2.25", 0, VALUE_REAL, -2.25, 0, 0},
      {"\xE2\x80\xA8"
       "7\xC2\xA0",
       0, VALUE_REAL, 7, 0, 0},  // line separator, no-break space
      {"\xE3\x80\x80"
       "5\xEF\xBB\xBF",
       0, VALUE_REAL, 5, 0, 0},  // ideographic space, byte order mark
      {"\xE2\x80\x8B"
       "42",
       0, VALUE_REAL, 42, 0, 0},  // zero-width space (Cf)
      {"\xC2\xAD"
       "3\xD8\x80",
       0, VALUE_REAL, 3, 0, 0},  // soft hyphen, U+0600 (both Cf)
      {"4\xEE\x80\x80", 0, VALUE_REAL, 4, 0, 0},  // private use (Co)
      {"6\xCD\xB8", 0, VALUE_REAL, 0, 0, kStringNaNBits},  // unassigned U+0378 (Cn)
      {"\xC2\xA1"
       "6",
       0, VALUE_REAL, 0, 0, kStringNaNBits},  // inverted exclamation mark (Po)
      {"\xF0", 0, VALUE_REAL, 0, 0, kStringNaNBits},  // a cut sequence is read safely
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    RValue text = String(c.text);
    RValue out = Unset();
    EXPECT_EQ(JS_ToNumber(&out, &text, c.preferInt64), JS_DONE);
    ASSERT_EQ(out.kind, c.kind);
    if (c.kind == VALUE_INT64) {
      EXPECT_EQ(out.v64, c.int64);
    } else if (c.nanBits != 0) {
      // An ordinary comparison would fail for any NaN, the right one included.
      EXPECT_EQ(Bits(out.val), c.nanBits);
    } else {
      EXPECT_EQ(out.val, c.number);
    }
    FreeRValue(&text);
  }
  // Checked apart from the table, because -0 == 0 holds and a lost sign would go unnoticed there.
  RValue negativeZero = String("-0");
  RValue out = Unset();
  JS_ToNumber(&out, &negativeZero, 0);
  EXPECT_TRUE(std::signbit(out.val));
  FreeRValue(&negativeZero);
}

TEST_F(ConvertTest, OtherKindsToNumbers) {
  // A reference holds its number in the low 32 bits, with other data above. The value read must be
  // 7, without the upper half.
  RValue ref = OfKind(VALUE_REF, (int64_t{0x1000001} << 32) | 7);
  struct Case {
    const char* what;
    RValue value;
    double expected;
  } cases[] = {
      {"undefined", Undefined(), 0},
      {"null", OfKind(VALUE_NULL), 0},
      {"true", Bool(true), 1},
      {"int32", Int32(-5), -5},
      {"int64", OfKind(VALUE_INT64, 1LL << 40), 1099511627776.0},
      {"reference", ref, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RValue out = OfKind(VALUE_STRING, 0x1234);  // must be overwritten, never released
    EXPECT_EQ(JS_ToNumber(&out, &c.value, 0), JS_DONE);
    EXPECT_EQ(out.kind, static_cast<uint32_t>(VALUE_REAL));
    EXPECT_EQ(out.val, c.expected);
  }
  // Undefined gives sixteen zero bytes.
  RValue out = Number(3);
  // Nonzero flags, so that the check for zero bytes proves they were written.
  out.flags = 9;
  RValue undefined = Undefined();
  JS_ToNumber(&out, &undefined, 0);
  EXPECT_EQ(out.v64, 0);
  EXPECT_EQ(out.flags, 0u);
  EXPECT_EQ(out.kind, 0u);
  // Kinds without a number leave the result alone.
  RValue vec = OfKind(VALUE_VEC3, 99);
  // The result is given a known value first. The call reports success without writing, so callers
  // see whatever was in the cell before.
  out = Number(3);
  EXPECT_EQ(JS_ToNumber(&out, &vec, 0), JS_DONE);
  EXPECT_EQ(out.val, 3.0);
}

// An instance converts to its id. Other structs are asked through valueOf, and if that gives no
// primitive, the result is NaN while the call still succeeds.
TEST_F(ConvertTest, StructsToNumbersThroughTheirMethods) {
  auto* instance = new CInstance(100123, -1);
  RValue value = Struct(instance);
  RValue out = Unset();
  EXPECT_EQ(JS_ToNumber(&out, &value, 0), JS_DONE);
  EXPECT_EQ(out.val, 100123.0);

  value = Struct(WithMethod(NewLanguageStruct(), "valueOf", Answer42));
  EXPECT_EQ(JS_ToNumber(&out, &value, 0), JS_DONE);
  EXPECT_EQ(out.val, 42.0);

  // The number hint never tries toString.
  value = Struct(WithMethod(NewLanguageStruct(), "toString", AnswerText));
  EXPECT_EQ(JS_ToNumber(&out, &value, 0), JS_DONE);
  EXPECT_EQ(Bits(out.val), kQuietNaNBits);

  // valueOf that gives an object: no primitive, NaN.
  value = Struct(WithMethod(NewLanguageStruct(), "valueOf", AnswerStruct));
  EXPECT_EQ(JS_ToNumber(&out, &value, 0), JS_DONE);
  EXPECT_EQ(Bits(out.val), kQuietNaNBits);

  // A struct value holding no object has no primitive form.
  value = Struct(nullptr);
  // The one case here that fails outright instead of giving NaN, so callers must check the return
  // code before they use the result.
  EXPECT_EQ(JS_ToNumber(&out, &value, 0), JS_FAILED);
}

// The text is the shortest that still identifies the number, so 0.1 stays "0.1" and a third stops
// after sixteen digits. Small numbers are written out down to 1e-6 and use an exponent from 1e-7.
// The sign of -0 is dropped.
TEST_F(ConvertTest, NumbersToText) {
  struct Case {
    double value;
    const char* text;
  } cases[] = {
      {1e21, "1e+21"},
      {1.5e21, "1500000000000000000000"},
      {1e20, "100000000000000000000"},
      {-0.0, "0"},
      {0.0, "0"},
      {1e-6, "0.000001"},
      {1.5e-7, "1.5e-7"},
      {1e-7, "1e-7"},
      {0.001, "0.001"},
      {123.45, "123.45"},
      {1.5e300, "1.5e+300"},
      {1e22, "1e+22"},
      {-2.5, "-2.5"},
      {0.1, "0.1"},
      {1.0 / 3.0, "0.3333333333333333"},
      {5e-324, "5e-324"},
      {std::numeric_limits<double>::quiet_NaN(), "NaN"},
      {kInf, "Infinity"},
      {-kInf, "-Infinity"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    RValue value = Number(c.value);
    RValue out = Unset();
    EXPECT_EQ(JS_ToString(&out, &value), JS_DONE);
    EXPECT_EQ(Text(out), c.text);
    FreeRValue(&out);
  }
}

// The 64-bit row passes through a double: 9007199254740993 is 2^53 + 1, which a double cannot
// hold, so the text ends in 2. Kinds without a text form give a fixed placeholder and no failure.
TEST_F(ConvertTest, OtherKindsToText) {
  RValue text = String("kept");
  struct Case {
    const char* what;
    RValue value;
    const char* text;
  } cases[] = {
      {"int32", Int32(5), "5"},
      {"int64", OfKind(VALUE_INT64, 9007199254740993LL), "9007199254740992"},
      {"undefined", Undefined(), "undefined"},
      {"null", OfKind(VALUE_NULL), "null"},
      {"true", Bool(true), "true"},
      {"false", Bool(false), "false"},
      {"array", OfKind(VALUE_ARRAY), "[[unknown]]"},
      {"pointer", OfKind(VALUE_PTR, 1), "[[unknown]]"},
      {"unset", Unset(), "[[unknown]]"},
      {"string", text, "kept"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RValue out = String("old");  // released by the conversion
    EXPECT_EQ(JS_ToString(&out, &c.value), JS_DONE);
    EXPECT_EQ(Text(out), c.text);
    FreeRValue(&out);
  }
  // A string converted onto itself stays intact.
  EXPECT_EQ(JS_ToString(&text, &text), JS_DONE);
  // Source and result are the same cell, so releasing the old result first would destroy the text
  // before it was copied.
  EXPECT_EQ(Text(text), "kept");
  FreeRValue(&text);

  RValue value = Struct(WithMethod(NewLanguageStruct(), "toString", AnswerText));
  RValue out = Unset();
  EXPECT_EQ(JS_ToString(&out, &value), JS_DONE);
  EXPECT_EQ(Text(out), "from toString");
  FreeRValue(&out);
  // Without its own toString a struct answers through the root prototype.
  QVObjectBase* plain = NewLanguageStruct();
  // The member is there to be found in the default text, which lists members as name and value.
  QVObjectBase::AddReal(plain, "x", 1);
  value = Struct(plain);
  EXPECT_EQ(JS_ToString(&out, &value), JS_DONE);
  EXPECT_NE(Text(out).find("x : 1"), std::string::npos) << Text(out);
  FreeRValue(&out);
}

// The 32-bit forms cut off the fraction and then wrap modulo 2^32: 4294967301 is 2^32 + 5 and
// gives 5, and -1.5 becomes -1, which is 4294967295 when unsigned. Infinity gives 0 there, but the
// plain integer form keeps it.
TEST_F(ConvertTest, IntegerConversions) {
  struct Case {
    double in;
    double int32;
    double uint32;
    double integer;
  } cases[] = {
      {2147483648.0, -2147483648.0, 2147483648.0, 2147483648.0},
      {-1.5, -1, 4294967295.0, -1},
      {std::numeric_limits<double>::quiet_NaN(), 0, 0, 0},
      {4294967301.0, 5, 5, 4294967301.0},
      {-2147483649.0, 2147483647.0, 2147483647.0, -2147483649.0},
      {kInf, 0, 0, kInf},
      {3.9, 3, 3, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    RValue value = Number(c.in);
    RValue out = Unset();
    EXPECT_EQ(JS_ToInt32(&out, &value), JS_DONE);
    EXPECT_EQ(out.val, c.int32);
    EXPECT_EQ(JS_ToUint32(&out, &value), JS_DONE);
    EXPECT_EQ(out.val, c.uint32);
    EXPECT_EQ(JS_ToInteger(&value), c.integer);
  }
}

// Text is true whenever it is not empty, so "0" is true although the number 0 is not. A struct
// value is true even when its pointer is null.
TEST_F(ConvertTest, Booleans) {
  RValue empty = String("");
  RValue full = String("0");
  struct Case {
    const char* what;
    RValue value;
    bool expected;
  } cases[] = {
      {"0", Number(0), false},
      {"-0", Number(-0.0), false},
      {"NaN", Number(NAN), false},
      {"0.5", Number(0.5), true},
      {"int32 0", Int32(0), false},
      {"int64", OfKind(VALUE_INT64, 1LL << 40), true},
      {"ref 0", OfKind(VALUE_REF, int64_t{1} << 32), false},
      {"empty", empty, false},
      {"text 0", full, true},
      {"undefined", Undefined(), false},
      {"null", OfKind(VALUE_NULL), false},
      {"null struct", Struct(nullptr), true},
      {"bool", Bool(true), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The 64-bit row has only bit 40 set, so a test of the low half alone would call it false. The
    // reference row is the reverse: its upper half is set, but only its low half, 0, counts.
    EXPECT_EQ(JS_ToBoolean(&c.value), c.expected);
  }
  EXPECT_EQ(errors_.Count(), 0u);
  RValue array = OfKind(VALUE_ARRAY);
  // An array is not converted: the call reports its kind number and answers false.
  EXPECT_FALSE(JS_ToBoolean(&array));
  EXPECT_EQ(errors_.Last(), "unhandled type (2) for JS_ToBoolean");
  FreeRValue(&empty);
  FreeRValue(&full);
}

TEST_F(ConvertTest, Callability) {
  RValue function = Struct(CreateFunctionObject(Answer42, 0));
  RValue plain = Struct(NewLanguageStruct());
  EXPECT_TRUE(JS_IsCallable(&function));
  EXPECT_FALSE(JS_IsCallable(&plain));
  RValue nullStruct = Struct(nullptr);
  EXPECT_FALSE(JS_IsCallable(&nullStruct));
  RValue unset = Unset();
  EXPECT_FALSE(JS_IsCallable(&unset));
  // Up to here the answers were plain ones. Only kinds that the test does not handle are reported,
  // as the next value shows.
  EXPECT_EQ(errors_.Count(), 0u);
  RValue vec = OfKind(VALUE_VEC4);
  EXPECT_FALSE(JS_IsCallable(&vec));
  EXPECT_EQ(errors_.Last(), "unhandled type for JS_IsCallable 8");
}

// The callable test's verdict on every kind: what answers plainly, what is
// reported, and the kinds no value should carry, which only some callers report.
TEST_F(ConvertTest, CallableKindOfEveryValueKind) {
  // Objects are tried separately, because their verdict depends on what the pointer leads to and
  // not on the kind alone.
  RValue function = Struct(CreateFunctionObject(Answer42, 0));
  RValue plain = Struct(NewLanguageStruct());
  RValue nullStruct = Struct(nullptr);
  EXPECT_EQ(JS_CallableKind(&function), CallableKind::Method);
  EXPECT_EQ(JS_CallableKind(&plain), CallableKind::NotCallable);
  EXPECT_EQ(JS_CallableKind(&nullStruct), CallableKind::NotCallable);
  struct Case {
    uint32_t kind;
    CallableKind expected;
  } cases[] = {{VALUE_REAL, CallableKind::NotCallable},
               {VALUE_STRING, CallableKind::NotCallable},
               {VALUE_ARRAY, CallableKind::Unhandled},
               {VALUE_PTR, CallableKind::Unhandled},
               {VALUE_VEC3, CallableKind::Unhandled},
               {VALUE_UNDEFINED, CallableKind::NotCallable},
               {VALUE_INT32, CallableKind::NotCallable},
               {VALUE_VEC4, CallableKind::Unhandled},
               {VALUE_VEC44, CallableKind::Unhandled},
               {VALUE_INT64, CallableKind::NotCallable},
               {VALUE_ACCESSOR, CallableKind::Unhandled},
               {VALUE_NULL, CallableKind::NotCallable},
               {VALUE_BOOL, CallableKind::NotCallable},
               {VALUE_ITERATOR, CallableKind::Unhandled},
               {VALUE_REF, CallableKind::NotCallable},
               {VALUE_UNSET, CallableKind::NotCallable},
               {16, CallableKind::Unknown},
               {0x123456, CallableKind::Unknown}};
  for (const Case& c : cases) {
    RValue v = OfKind(c.kind);
    EXPECT_EQ(JS_CallableKind(&v), c.expected) << "kind " << c.kind;
  }
  // JS_CallableKind only classifies, and it is the caller that reports. JS_IsCallable below does
  // so for an unknown kind as well.
  EXPECT_EQ(errors_.Count(), 0u) << "classifying reports nothing";
  RValue unknown = OfKind(16);
  EXPECT_FALSE(JS_IsCallable(&unknown));
  EXPECT_EQ(errors_.Last(), "unhandled type for JS_IsCallable 16");
}

// The comparison has three answers: 1 for less, 0 for not less, and undefined when either side is
// NaN. Callers must therefore look at the kind before the value.
TEST_F(ConvertTest, Ordering) {
  RValue abc = String("abc");
  RValue abd = String("abd");
  RValue ab = String("ab");
  RValue eAcute = String("\xC3\xA9");  // U+00E9
  RValue euro = String("\xE2\x82\xAC");  // U+20AC
  RValue ten = String("10");
  struct Case {
    const char* what;
    const RValue* x;
    // Two texts are compared as text, where a prefix sorts first. If one side is a number, both
    // are compared as numbers: "10" < 9 is false, although as text "10" would come before "9".
    RValue y;
    double expected;  // -1: undefined
  } cases[] = {
      {"abc < abd", &abc, abd, 1}, {"ab < abc", &ab, abc, 1},         {"abc < ab", &abc, ab, 0},
      {"abc < abc", &abc, abc, 0}, {"code points", &eAcute, euro, 1}, {"10 < 9 numeric", &ten, Number(9), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RValue out = Unset();
    EXPECT_EQ(JS_Compare(&out, c.x, &c.y, true), JS_DONE);
    if (c.expected < 0) {
      EXPECT_EQ(out.kind, static_cast<uint32_t>(VALUE_UNDEFINED));
    } else {
      EXPECT_EQ(out.kind, static_cast<uint32_t>(VALUE_REAL));
      EXPECT_EQ(out.val, c.expected);
    }
  }
  struct NumberCase {
    double x;
    double y;
    double expected;
  } numbers[] = {
      {NAN, 1, -1}, {1, NAN, -1}, {1, 2, 1},     {2, 1, 0},     {0.0, -0.0, 0},
      {kInf, 5, 0}, {5, kInf, 1}, {5, -kInf, 0}, {-kInf, 5, 1}, {kInf, kInf, 0},
  };
  // The two zeros are equal, so neither is less, and the same holds for infinity against itself.
  for (const NumberCase& c : numbers) {
    SCOPED_TRACE(testing::Message() << c.x << " < " << c.y);
    RValue x = Number(c.x);
    RValue y = Number(c.y);
    RValue out = Unset();
    EXPECT_EQ(JS_Compare(&out, &x, &y, false), JS_DONE);
    if (c.expected < 0) {
      EXPECT_EQ(out.kind, static_cast<uint32_t>(VALUE_UNDEFINED));
    } else {
      EXPECT_EQ(out.val, c.expected);
    }
  }
  RValue array = OfKind(VALUE_ARRAY);
  RValue out = Unset();
  // An array has no primitive form, so the call itself fails and the message names the side that
  // could not be converted.
  EXPECT_EQ(JS_Compare(&out, &array, &abc, true), JS_FAILED);
  EXPECT_EQ(errors_.Last(), "Comparison failed to convert left argument to primitive value.");
  for (RValue* v : {&abc, &abd, &ab, &eAcute, &euro, &ten}) FreeRValue(v);
}

// Runs three relations over the same pairs. The abstract one converts between text, numbers and
// objects, so "1" equals 1 and a struct equals the 42 its valueOf gives. The strict one does not,
// but it still treats booleans and 32-bit integers as numbers.
TEST_F(ConvertTest, Equality) {
  RValue one = String("1");
  RValue a = String("a");
  // A second string made from the same characters, so that equality has to come from the text.
  RValue a2 = String("a");
  RValue object = Struct(WithMethod(NewLanguageStruct(), "valueOf", Answer42));
  struct Case {
    const char* what;
    RValue x;
    RValue y;
    bool abstract;
    bool strict;
    bool same;
  } cases[] = {
      {"1 == '1'", Number(1), one, true, false, false},
      {"'1' == 1", one, Number(1), true, false, false},
      {"true == 1", Bool(true), Number(1), true, true, false},
      {"1 == true", Number(1), Bool(true), true, true, false},
      {"undefined == null", Undefined(), OfKind(VALUE_NULL), true, false, false},
      {"null == 0", OfKind(VALUE_NULL), Number(0), false, false, false},
      {"int32 5 == 5", Int32(5), Number(5), true, true, false},
      {"texts", a, a2, true, true, true},
      {"NaN", Number(NAN), Number(NAN), false, false, false},
      {"+0 -0", Number(0.0), Number(-0.0), true, true, true},
      {"struct == 42", object, Number(42), true, false, false},
      {"42 == struct", Number(42), object, true, false, false},
      {"struct itself", object, object, true, true, true},
      {"bools", Bool(true), Bool(true), true, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Neither of the two possible answers, so a call that returns without writing its result fails
    // the check.
    double result = -1;
    EXPECT_EQ(JS_AbstractEquals(&result, &c.x, &c.y), JS_DONE);
    EXPECT_EQ(result, c.abstract ? 1.0 : 0.0);
    EXPECT_EQ(JS_StrictEquals(&c.x, &c.y), c.strict);
    EXPECT_EQ(JS_SameValue(&c.x, &c.y), c.same);
  }
  // Undefined, null and mixed kinds are ordinary input here, so none of them may be reported.
  EXPECT_EQ(errors_.Count(), 0u);
  for (RValue* v : {&one, &a, &a2}) FreeRValue(v);
}

// The two halves follow different rules. 0x85 is a control character but is not in the fixed set,
// so it is no white space, although control characters belong to the categories listed for the
// upper half.
TEST_F(ConvertTest, WhiteSpaceSet) {
  struct Case {
    uint32_t c;
    bool space;
  } cases[] = {
      // Up to U+00A0 a fixed set.
      {0x09, true},
      {0x0D, true},
      {0x20, true},
      {0xA0, true},
      {0x08, false},
      {0x0E, false},
      {0x85, false},
      {'a', false},
      // Above it the general category: Mc, Zs, Zl, Zp, Cc, Cf, Cs and Co are white space.
      {0x0903, true},  // Mc
      {0x1680, true},  // Zs
      {0x2000, true},  // Zs
      {0x200A, true},  // Zs
      {0x3000, true},  // Zs
      {0x2028, true},  // Zl
      {0x2029, true},  // Zp
      {0x00AD, true},  // Cf
      {0x0600, true},  // Cf
      {0x0603, true},  // Cf
      {0x200B, true},  // Cf
      {0xFEFF, true},  // Cf
      {0xE0001, true},  // Cf
      {0xD800, true},  // Cs, first of a range
      {0xDFFF, true},  // Cs, last of a range
      {0xE000, true},  // Co
      {0x10FFFD, true},  // Co
      {0x00A1, false},  // Po
      {0x0300, false},  // Mn
      {0x0378, false},  // Cn
      {0x4E00, false},  // Lo, inside a range
      {0x20AC, false},  // Sc
      {0xFFFF, false},  // Cn
      {0x10FFFF, false},  // Cn
      {0x110000, false},
      {0xFFFFFFFF, false},  // beyond the code points: Cn
  };
  // Code points are printed in hexadecimal, the way they are written in the table.
  for (const Case& c : cases) EXPECT_EQ(JS_IsWhiteSpace(c.c), c.space) << std::hex << c.c;
}

// Checks the lookup on its own, since the white space test depends on it. The pairs around range
// ends matter most: 0xD7A3 is the last syllable of its block, and 0xD7A4 right after it must
// already be unassigned. Values past 0x10FFFF are answered as unassigned too.
TEST(UnicodeCategoryTable, CategoriesOfKnownCodePoints) {
  struct Case {
    uint32_t c;
    int16_t category;
  } cases[] = {
      {0x0000, UNICODE_CC},   {0x0041, UNICODE_LU},   {0x0061, UNICODE_LL},  {0x01C5, UNICODE_LT},
      {0x02B0, UNICODE_LM},   {0xAC00, UNICODE_LO},   {0xD7A3, UNICODE_LO},  {0xD7A4, UNICODE_CN},
      {0x0300, UNICODE_MN},   {0x0488, UNICODE_ME},   {0x0039, UNICODE_ND},  {0x2160, UNICODE_NL},
      {0x00B2, UNICODE_NO},   {0x005F, UNICODE_PC},   {0x002D, UNICODE_PD},  {0x0028, UNICODE_PS},
      {0x0029, UNICODE_PE},   {0x00AB, UNICODE_PI},   {0x00BB, UNICODE_PF},  {0x0021, UNICODE_PO},
      {0x002B, UNICODE_SM},   {0x0024, UNICODE_SC},   {0x005E, UNICODE_SK},  {0x00A6, UNICODE_SO},
      {0x0020, UNICODE_ZS},   {0x2028, UNICODE_ZL},   {0x2029, UNICODE_ZP},  {0x00AD, UNICODE_CF},
      {0xDB80, UNICODE_CS},   {0xF8FF, UNICODE_CO},   {0x1F600, UNICODE_SO}, {0x2FFFF, UNICODE_CN},
      {0x10FFFF, UNICODE_CN}, {0x110000, UNICODE_CN},
  };
  for (const Case& c : cases) EXPECT_EQ(Unicode_GetCategory(c.c), c.category) << std::hex << c.c;
}

}  // namespace
}  // namespace krltest
